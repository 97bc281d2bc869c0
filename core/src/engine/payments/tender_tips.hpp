#pragma once
// Completing a tender afterwards: its tip, and its fiscal and card-terminal references.
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/payments.hpp"

namespace corvanto::engine::payments {

Result<Drafts> tender_add_tip(Context& ctx, const records::TenderAddTipPayload& payload);
Result<Drafts> tender_set_tip(Context& ctx, const records::TenderSetTipPayload& payload);
Result<Drafts> tender_fiscalize(Context& ctx, const records::TenderFiscalizePayload& payload);
Result<Drafts> tender_record_terminal_ref(Context& ctx,
                                          const records::TenderRecordTerminalRefPayload& payload);

}  // namespace corvanto::engine::payments
