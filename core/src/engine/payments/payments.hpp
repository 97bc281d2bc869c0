#pragma once
// Money on an order: taking a payment (a tender), closing an order that is paid up or voiding
// one never used, giving money back from a tender, and completing a tender afterwards with a tip
// or its fiscal and card-terminal references.
//
// What an order or a check has been paid is always a sum of net payments, amount − change −
// rounding, over its tenders. An order never closes with less paid than its total, whether it
// closes by "order.close" or by the tender that settles it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/order.hpp"
#include "records/payments.hpp"
#include "records/stamped.hpp"

namespace corvanto::engine::tender {

using Drafts = std::vector<records::EventDraft>;

// A figure rounded to a multiple of the venue's cash rounding step, half away from zero; as it is
// without a step. Refused only when the result leaves 64 bits.
Result<std::int64_t> cash_rounded(std::int64_t amount, std::optional<std::int64_t> step);

// A stored tender as the commands that change or refund it read it.
struct StoredTender {
  std::string order_id;
  std::string business_date;
  std::string method;  // as stored; a refund refuses a name it does not know
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;
  std::int64_t change_minor = 0;
  std::int64_t rounding_minor = 0;
  std::int64_t tip_minor = 0;
  bool fiscalized = false;
  bool has_terminal_ref = false;
  std::int64_t refunded_minor = 0;  // its refunds so far, returns' refunds included
};
db::Result<std::optional<StoredTender>> stored_tender(SQLite::Database& conn,
                                                      std::string_view tender_id);
// NOT_FOUND "tender <id> not found".
EngineError tender_not_found(std::string_view tender_id);

// --- Taking a payment ---------------------------------------------------------------------------

// "tender.applied", and when it settles the order (or the last unsettled check of a split order)
// "order.closed" and the loyalty entries of the close behind it.
Result<Drafts> tender_apply(Context& ctx, const records::TenderApplyPayload& payload);
db::Result<std::int64_t> check_paid(SQLite::Database& conn, std::string_view check_id);
// How many checks of the order other than `check_id` still owe money.
db::Result<std::int64_t> checks_unsettled_besides(SQLite::Database& conn, std::string_view order_id,
                                                  std::string_view check_id);
// A deposit tender carries no tip; a tender that does not exist passes (the caller reports it).
Result<void> refuse_deposit_tender(SQLite::Database& conn, std::string_view tender_id);

// --- Closing ------------------------------------------------------------------------------------

// Closes an open order its tenders cover, voids one never used ("empty": no live line and no
// tender; "abandoned": no tender and never sent to the kitchen).
Result<Drafts> order_close(Context& ctx, const records::OrderClosePayload& payload);
// The close shared with the settling tender: refuses while `paid` is below `closing_total`
// ("order not fully tendered: <paid> of <total> minor units"), else "order.closed" with the
// receipt number, line costs and master mark, followed by the loyalty entries of the close.
Result<Drafts> close_step(Context& ctx, const std::string& order_id, std::int64_t closing_total,
                          std::int64_t paid);
// The live lines' costs when "costing.enabled" is stored as exactly `true`; otherwise none.
Result<std::vector<records::LineCost>> costs_at_close(SQLite::Database& conn,
                                                      std::string_view order_id);

// --- Money back ---------------------------------------------------------------------------------

struct OwnMethod {
  records::TenderMethod method = records::TenderMethod::cash;
  std::optional<std::string> method_id;
};

struct MoneyBack {
  std::string order_id;
  records::TenderMethod method = records::TenderMethod::cash;
  std::optional<std::string> method_id;
  std::int64_t amount = 0;    // after cash rounding
  std::int64_t rounding = 0;  // amount − asked
  bool operator==(const MoneyBack&) const = default;
};

// How much of `asked` goes back from the tender, by which method: reads only. `claimed` is what
// the same command already takes back from this tender; `own` is given only when the command
// names the method (a deposit's refund must).
Result<MoneyBack> money_back(SQLite::Database& conn, std::string_view tender_id, std::int64_t asked,
                             std::int64_t claimed, const std::optional<OwnMethod>& own);

// "refund.applied" and the loyalty reversal it causes; same business date as the tender only.
Result<Drafts> refund_apply(Context& ctx, const records::RefundApplyPayload& payload);

// --- Tips and references ------------------------------------------------------------------------

Result<Drafts> tender_add_tip(Context& ctx, const records::TenderAddTipPayload& payload);
Result<Drafts> tender_set_tip(Context& ctx, const records::TenderSetTipPayload& payload);
Result<Drafts> tender_fiscalize(Context& ctx, const records::TenderFiscalizePayload& payload);
Result<Drafts> tender_record_terminal_ref(Context& ctx,
                                          const records::TenderRecordTerminalRefPayload& payload);

}  // namespace corvanto::engine::tender
