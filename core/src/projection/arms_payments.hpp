/*
 * Declares the arms that write tenders, refunds, returns, register sessions and cash movements to
 * the read tables. The event type list pairs each arm with its payload record, and the dispatch
 * decodes that payload before the call. Of these types only an applied tender and an applied
 * return are listed as having to name an order.
 */
#pragma once
// The write steps of payments, refunds, returns and the cash register.
#include "projection/replay.hpp"
#include "records/payments.hpp"
#include "records/register.hpp"

namespace corvanto::projection::arms {

Applied tender_applied(Replay&, const records::Event&, const records::TenderAppliedPayload&);
Applied tender_tip_set(Replay&, const records::Event&, const records::TenderTipSetPayload&);
Applied tender_tip_added(Replay&, const records::Event&, const records::TenderTipAddedPayload&);
Applied tender_fiscalized(Replay&, const records::Event&,
                          const records::TenderFiscalizedPayload&);
Applied tender_terminal_ref_recorded(Replay&, const records::Event&,
                                     const records::TenderTerminalRefRecordedPayload&);
// Listed without the order requirement, so event.order_id cannot be counted on here.
Applied refund_applied(Replay&, const records::Event&, const records::RefundAppliedPayload&);
Applied return_applied(Replay&, const records::Event&, const records::ReturnAppliedPayload&);
Applied register_opened(Replay&, const records::Event&, const records::RegisterOpenedPayload&);
Applied register_closed(Replay&, const records::Event&, const records::RegisterClosedPayload&);
Applied cash_moved(Replay&, const records::Event&, const records::CashMovedPayload&);

}  // namespace corvanto::projection::arms
