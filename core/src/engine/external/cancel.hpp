#pragma once
// The endings of a platform order that is not handed over: the platform cancels it (on its own
// or at the venue's request, which a manager records and the intake service carries out), or the
// guest never collects it. The local order is voided only while it is still open, so a settled
// order keeps its tender.
#include "engine/context.hpp"
#include "records/platform.hpp"

namespace corvanto::engine::external::cancel {

Result<Drafts> external_order_cancel(Context& ctx,
                                     const records::ExternalOrderCancelPayload& payload);
Result<Drafts> external_order_request_cancel(Context& ctx,
                                             const records::ExternalCancelRequestPayload& payload);
Result<Drafts> external_order_cancel_failed(Context& ctx,
                                            const records::ExternalCancelFailedPayload& payload);
Result<Drafts> external_order_not_collect(Context& ctx,
                                          const records::ExternalOrderNotCollectPayload& payload);

}  // namespace corvanto::engine::external::cancel
