#pragma once
// Giving money back from a tender, and the stored tender the commands that change or refund one
// read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/payments.hpp"

namespace corvanto::engine::payments {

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
// The business date on which the tender was taken, from its "tender.applied" event. The stored
// `business_date` is its order's (a payment after the day rolled over still counts for the day of
// the sale), so the same-day rules of tips and refunds cannot read that. A tender without an event
// (laid down by an import) is taken as of its stored date.
db::Result<std::string> taken_on(SQLite::Database& conn, std::string_view tender_id,
                                 const StoredTender& tender);
// NOT_FOUND "tender <id> not found".
EngineError tender_not_found(std::string_view tender_id);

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

}  // namespace corvanto::engine::payments
