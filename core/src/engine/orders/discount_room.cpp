#include "engine/orders/discount_room.hpp"

#include <algorithm>
#include <limits>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "db/statement_cache.hpp"
#include "engine/orders/order_reads.hpp"
#include "queries/order_totals.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::engine::orders {

namespace {

constexpr const char* kDiscountRoomTooLarge = "order total is too large to be money";

// What an order discount can take: the live lines net of their own discounts plus the fixed
// charges; and the live order-level discounts.
struct DiscountRoom {
  std::int64_t lines_and_charges = 0;
  std::int64_t order_discounts = 0;
};

db::Result<DiscountRoom> order_discount_room(SQLite::Database& conn, std::string_view order_id) {
  static const std::string sql =
      "SELECT " + queries::LIVE_LINES_NET_SQL + " + " + queries::FIXED_CHARGES_SQL +
      ", COALESCE((SELECT SUM(d.amount_minor) FROM discounts d WHERE d.order_id = o.id "
      "AND d.removed = 0 AND d.order_item_id IS NULL), 0) "
      "FROM orders o WHERE o.id = ?1";
  return db::guard([&] {
    db::KeptStatement kept(conn, sql.c_str());
    auto& q = *kept;
    q.bind(1, std::string(order_id));
    DiscountRoom room;
    if (q.executeStep()) room = {q.getColumn(0).getInt64(), q.getColumn(1).getInt64()};
    return room;
  });
}

bool shrinks(const LineTotalChange& change) {
  return !change.after || *change.after < change.before;
}

}  // namespace

bool counts_in_discount_room(std::string_view kind, std::string_view basis) {
  return kind == "charge" && basis != "percent" && basis != "payment_surcharge";
}

Result<void> refuse_discounts_above_lines(SQLite::Database& conn, std::string_view order_id,
                                          std::span<const LineTotalChange> changes,
                                          RoomChange also) {
  const std::int64_t new_order_discount = also.new_order_discount;
  // Lines that only grow cannot break either rule: the hot path of adding a line reads nothing.
  if (new_order_discount == 0 && also.fixed_charges >= 0 &&
      std::ranges::none_of(changes, shrinks))
    return {};
  auto room = TRY(order_discount_room(conn, order_id));
  i128 lines_and_charges = static_cast<i128>(room.lines_and_charges) + also.fixed_charges;
  for (const auto& change : changes) {
    // None for a line the command is adding.
    const auto line = TRY(order_line(conn, change.order_item_id, WithDiscounts::yes));
    const std::int64_t taken = line ? line->discounts_minor : 0;
    // A line without discounts (a negative one too) has none to exceed.
    if (change.after && taken > 0 && taken > *change.after)
      return std::unexpected(invariant(fmt::format(
          "line discount of {} exceeds the changed line total {}; remove the discount first",
          taken, *change.after)));
    if (line && !line->live()) continue;
    // A stored line counts net of its discounts now; afterwards it keeps them, or takes them
    // along when it leaves.
    if (line) lines_and_charges -= static_cast<i128>(change.before) - taken;
    if (change.after) lines_and_charges += static_cast<i128>(*change.after) - taken;
  }
  const auto discounts = util::money::checked_add(room.order_discounts, new_order_discount);
  if (!discounts) return std::unexpected(invariant(kDiscountRoomTooLarge));
  if (*discounts <= 0 || lines_and_charges >= *discounts) return {};
  // Below the discounts, which fit 64 bits; only a far negative figure needs keeping in range.
  const auto come_to = static_cast<std::int64_t>(
      std::max<i128>(lines_and_charges, std::numeric_limits<std::int64_t>::min()));
  if (new_order_discount > 0)
    return std::unexpected(invariant(
        fmt::format("order discounts of {} would exceed what the order's lines and charges come "
                    "to ({})",
                    *discounts, come_to)));
  return std::unexpected(invariant(fmt::format(
      "order discount of {} exceeds what the order's lines and charges would come to ({}); "
      "remove the discount first",
      *discounts, come_to)));
}

Result<void> refuse_discounts_above_lines(SQLite::Database& conn, std::string_view order_id,
                                          const LineTotalChange& change) {
  return refuse_discounts_above_lines(conn, order_id, std::span(&change, 1));
}

}  // namespace corvanto::engine::orders
