#pragma once
// The parts of one order the order screen asks for beside its view: its checks with what is paid
// and due on each, its stamped charges at their present amounts, its history, and how its total
// would divide evenly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/bill_split.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

struct CheckView {
  std::string id;
  std::string order_id;
  std::string kind;
  std::int64_t amount_minor = 0;
  std::int64_t paid_minor = 0;
  std::int64_t cash_due_minor = 0;
  std::optional<std::int64_t> covers;
  std::int64_t seq = 0;
  std::vector<records::StampedCheckLine> lines;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_display_name;
  bool operator==(const CheckView&) const = default;
};

struct OrderChargeView {
  std::string charge_id;
  std::string label;
  std::string kind;
  std::string basis;
  std::optional<std::int64_t> percent_bp;
  std::optional<std::int64_t> unit_amount_minor;
  std::int64_t amount_minor = 0;  // 0 once removed
  bool removed = false;
  bool removal_requires_approval = false;
  bool operator==(const OrderChargeView&) const = default;
};

struct OrderEventView {
  std::int64_t seq = 0;
  std::string event_type;
  std::string actor_staff_id;
  std::string created_at;
  std::string payload;  // the stored JSON text, as a string
  bool operator==(const OrderEventView&) const = default;
};

// What is still due in cash: nothing when paid up; else rounded half up to the cash rounding
// step when the step is 2 or more.
std::int64_t cash_due(std::int64_t due, std::optional<std::int64_t> step);

db::Result<std::vector<CheckView>> order_checks(SQLite::Database& conn, const std::string& order_id);
db::Result<std::vector<OrderChargeView>> order_charges(SQLite::Database& conn,
                                                       const std::string& order_id);
class Prepared;
db::Result<std::vector<OrderChargeView>> order_charges(Prepared& statements,
                                                       const std::string& order_id);
// Every stored event naming the order, in log order (epoch, then seq).
db::Result<std::vector<OrderEventView>> order_events(SQLite::Database& conn,
                                                     const std::string& order_id);

// The largest number of parts the preview divides a total into; more parts is no split a screen
// could show, and each part costs memory.
inline constexpr std::int64_t kMaxEvenSplitParts = 1000;

// The order's total in `parts` parts differing by at most one unit, the larger ones first; no
// parts for a count of 0 or less, and at most kMaxEvenSplitParts. The no-rows error for an
// unknown order.
db::Result<std::vector<std::int64_t>> even_split_preview(SQLite::Database& conn,
                                                         const std::string& order_id,
                                                         std::int64_t parts);

constexpr auto describe(records::Tag<CheckView>) {
  using namespace records;
  using R = CheckView;
  return record<R>("CheckView", skip_unknown, field("id", &R::id), field("orderId", &R::order_id),
                   field("kind", &R::kind), field("amountMinor", &R::amount_minor),
                   field("paidMinor", &R::paid_minor), field("cashDueMinor", &R::cash_due_minor),
                   field("covers", &R::covers), field("seq", &R::seq), field("lines", &R::lines),
                   field("customerId", &R::customer_id),
                   field("customerDisplayName", &R::customer_display_name));
}
constexpr auto describe(records::Tag<OrderChargeView>) {
  using namespace records;
  using R = OrderChargeView;
  return record<R>("OrderChargeView", skip_unknown, field("chargeId", &R::charge_id),
                   field("label", &R::label), field("kind", &R::kind), field("basis", &R::basis),
                   field("percentBp", &R::percent_bp),
                   field("unitAmountMinor", &R::unit_amount_minor),
                   field("amountMinor", &R::amount_minor), field("removed", &R::removed),
                   field("removalRequiresApproval", &R::removal_requires_approval));
}
constexpr auto describe(records::Tag<OrderEventView>) {
  using namespace records;
  using R = OrderEventView;
  return record<R>("OrderEventView", skip_unknown, field("seq", &R::seq),
                   field("eventType", &R::event_type), field("actorStaffId", &R::actor_staff_id),
                   field("createdAt", &R::created_at), field("payload", &R::payload));
}

}  // namespace corvanto::queries
