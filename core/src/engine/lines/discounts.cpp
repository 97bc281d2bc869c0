// Discounts on a line or on the whole order. A discount never takes off more than is left to
// discount where it lies; its amount is fixed when it is applied and later changes to the line or
// the order do not recompute it.
#include "engine/lines/discounts.hpp"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/text.hpp"
#include "db/statement_cache.hpp"
#include "engine/approvals.hpp"
#include "engine/lines/line_context.hpp"
#include "engine/lines/line_totals.hpp"
#include "engine/orders/orders.hpp"
#include "queries/allocation.hpp"
#include "queries/order_totals.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::lines {
namespace {

using records::DiscountKind;
using records::RejectionCode;

constexpr std::string_view kDiscountThreshold = config::row::approvals_discount_threshold.key;

db::Result<std::int64_t> discount_sum(SQLite::Database& conn, const char* sql,
                                      std::string_view id) {
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    q.bind(1, std::string(id));
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

// What is left to discount and what is already taken there, with the line when there is one.
struct DiscountRoom {
  std::int64_t left = 0;
  std::int64_t taken = 0;
  std::optional<ItemCtx> line;
};

Result<DiscountRoom> discount_room(SQLite::Database& conn, std::string_view order_id,
                                   const std::optional<std::string>& order_item_id) {
  if (!order_item_id) {
    // The order total is already net of every discount that counts.
    return DiscountRoom{TRY(queries::order_total(conn, order_id)),
                        TRY(order_discounts(conn, order_id)), std::nullopt};
  }
  auto line = TRY(require_item_on_open_order(conn, *order_item_id));
  if (line.order_id != order_id)
    return std::unexpected(invariant("item belongs to a different order"));
  if (line.status != "pending" && line.status != "fired" && line.status != "no_kitchen")
    return std::unexpected(
        reject(RejectionCode::IllegalState, fmt::format("item is {}", line.status)));
  const std::int64_t taken = TRY(item_discounts(conn, *order_item_id));
  auto left = money::checked_sub(line.line_total_minor, taken);
  if (!left) return std::unexpected(invariant("line total is too large to be money"));
  return DiscountRoom{*left, taken, std::move(line)};
}

Result<std::int64_t> discount_amount(const DiscountRoom& room, DiscountKind kind,
                                     std::int64_t value) {
  if (room.left <= 0) return std::unexpected(invariant("nothing left to discount"));
  if (kind == DiscountKind::amount) {
    // A fixed amount is never cut down to fit.
    if (value > room.left)
      return std::unexpected(
          invariant(fmt::format("discount {} exceeds remaining value {}", value, room.left)));
    return value;
  }
  if (value > full_rate_bp) return std::unexpected(invariant("percent discount exceeds 100%"));
  return money::percent_of(room.left, value);
}

// Names the discounts already taken when only they bring the new one up to the threshold.
Result<std::string_view> discount_act(SQLite::Database& conn, bool on_line, std::int64_t taken,
                                      std::int64_t amount) {
  auto stored = TRY(config::value(conn, kDiscountThreshold));
  const auto threshold = stored ? config::parse_threshold(*stored) : std::nullopt;
  if (threshold && taken > 0 && amount < *threshold)
    return on_line ? "applying this discount on top of the ones already taken off this line"
                   : "applying this discount on top of the ones already taken off this order";
  return "applying this discount";
}

}  // namespace

// The shared fragments read their line as `oi` and their order as `o`: here either is just the
// id asked about, so an unknown one sums to 0.
db::Result<std::int64_t> item_discounts(SQLite::Database& conn, std::string_view order_item_id) {
  static const std::string sql =
      "SELECT " + queries::LINE_DISCOUNTS_SQL + " FROM (SELECT ?1 AS id) oi";
  return discount_sum(conn, sql.c_str(), order_item_id);
}

db::Result<std::int64_t> order_discounts(SQLite::Database& conn, std::string_view order_id) {
  static const std::string sql =
      "SELECT " + queries::ORDER_DISCOUNTS_SQL + " FROM (SELECT ?1 AS id) o";
  return discount_sum(conn, sql.c_str(), order_id);
}

Result<ResolvedDiscount> resolve_discount(SQLite::Database& conn, std::string_view order_id,
                                          const std::optional<std::string>& order_item_id,
                                          DiscountKind kind, std::int64_t value) {
  const auto room = TRY(discount_room(conn, order_id, order_item_id));
  return ResolvedDiscount{TRY(discount_amount(room, kind, value)), room.taken};
}

Result<Drafts> discount_apply(Context& ctx, const records::DiscountApplyPayload& payload) {
  TRY(orders::require_open_order(ctx.conn, payload.order_id));
  TRY(orders::refuse_while_split_into_checks(ctx.conn, payload.order_id));
  if (payload.value <= 0) return std::unexpected(invariant("discount value must be positive"));
  const auto room = TRY(discount_room(ctx.conn, payload.order_id, payload.order_item_id));
  const std::int64_t amount = TRY(discount_amount(room, payload.kind, payload.value));
  // A line discount lowers the lines the order-level discounts were taken from, exactly as if
  // the line's total had dropped by the same amount. The total an order discount is measured
  // against keeps its fixed charges after any discount, so it alone cannot stop order discounts
  // from piling up past what they can take.
  if (room.line)
    TRY(refuse_discounts_above_lines(
        ctx.conn, payload.order_id,
        {*payload.order_item_id, room.line->line_total_minor, room.line->line_total_minor - amount}));
  else
    TRY(refuse_discounts_above_lines(ctx.conn, payload.order_id, {},
                                     {.new_order_discount = amount}));

  auto sum = money::checked_add(room.taken, amount);
  if (!sum) return std::unexpected(invariant("order total is too large to be money"));
  const approvals::Guard guard{
      TRY(discount_act(ctx.conn, payload.order_item_id.has_value(), room.taken, amount)),
      Permission::OrderDiscount};
  auto approver = TRY(approvals::threshold_approval(ctx, kDiscountThreshold, *sum,
                                                    payload.approval, guard));

  records::DiscountAppliedPayload applied;
  applied.discount_id = util::uuid_v7();
  applied.order_item_id = payload.order_item_id;
  applied.kind = payload.kind;
  applied.value = payload.value;
  applied.amount_minor = amount;
  applied.reason = payload.reason;
  applied.applied_by_staff_id = ctx.actor();
  applied.approved_by_staff_id = std::move(approver);
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, applied));
  return drafts;
}

Result<Drafts> discount_remove(Context& ctx, const records::DiscountRemovePayload& payload) {
  struct Found {
    std::string order_id;
    bool removed = false;
  };
  auto found = TRY(db::guard([&]() -> std::optional<Found> {
    SQLite::Statement q(ctx.conn, "SELECT order_id, removed FROM discounts WHERE id = ?1");
    q.bind(1, payload.discount_id);
    if (!q.executeStep()) return std::nullopt;
    return Found{q.getColumn(0).getString(), q.getColumn(1).getInt64() != 0};
  }));
  if (!found)
    return std::unexpected(reject(RejectionCode::NotFound,
                                  fmt::format("discount {} not found", payload.discount_id)));
  if (found->removed)
    return std::unexpected(reject(RejectionCode::IllegalState, "discount already removed"));
  TRY(orders::require_open_order(ctx.conn, found->order_id));
  TRY(orders::refuse_while_split_into_checks(ctx.conn, found->order_id));
  // The parent's discount counts on the parent's lines, which the share pays for: taking its part
  // off the share alone would charge the guest for what the day never sold.
  TRY(orders::refuse_split(ctx.conn, queries::carried_to_share_child_sql().c_str(),
                           payload.discount_id, orders::kCarriedWithTheShare));
  Drafts drafts;
  drafts.push_back(draft(found->order_id, records::DiscountRemovedPayload{payload.discount_id}));
  return drafts;
}

Result<Drafts> rewards_leaving_with(SQLite::Database& conn, std::string_view order_id,
                                    std::string_view order_item_id) {
  return TRY(db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT id FROM discounts WHERE order_item_id = ?1 AND removed = 0 AND "
                           "json_extract(origin, '$.holdId') IS NOT NULL ORDER BY id");
    auto& q = *kept;
    q.bind(1, std::string(order_item_id));
    Drafts drafts;
    while (q.executeStep())
      drafts.push_back(draft(std::string(order_id),
                             records::DiscountRemovedPayload{q.getColumn(0).getString()}));
    return drafts;
  }));
}

}  // namespace corvanto::engine::lines
