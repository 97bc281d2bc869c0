// Rewards on orders: the discount that carries the reward and the hold that reserves its cost.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/lines/lines.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/loyalty/loyalty.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payload.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "queries/loyalty/loyalty_reads.hpp"
#include "queries/order_totals.hpp"
#include "util/money.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::loyalty {

using records::RejectionCode;

// Searches this programme's own rewards, so an id that belongs to another programme is NotFound.
// The reward comes back by value and stays usable after the programme is gone.
Result<config::LoyaltyReward> require_reward(const config::LoyaltyProgram& program,
                                             const std::string& reward_id) {
  for (const auto& r : program.rewards)
    if (r.id == reward_id) return r;
  return std::unexpected(reject(RejectionCode::NotFound,
                                fmt::format("{} has no reward {}", program.name, reward_id)));
}

namespace {

// An exact, case-sensitive match on the whole id; an empty list names no item.
bool names_item(const std::vector<std::string>& ids, const std::string& id) {
  return std::ranges::find(ids, id) != ids.end();
}

// A whole number with an optional sign, blanks around it ignored; none for anything else.
std::optional<std::int64_t> whole_number(std::string_view text) {
  text = util::utf8::trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  // from_chars reads a minus sign but not a plus, hence the strip above. It also stops quietly at
  // the first foreign character, so "12a" would pass as 12 without the check on the end pointer.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

// Finds the line an item reward comes off and what one unit of it is worth now. With
// `order_item_id` only that line is judged; without it the cheapest qualifying unit wins, and a
// tie goes to the lowest line id because the rows come in id order and the comparison is strict.
Result<ItemTarget> item_target(SQLite::Database& conn, const std::string& order_id,
                               const config::LoyaltyProgram& program,
                               const config::LoyaltyReward& reward,
                               const std::optional<std::string>& order_item_id) {
  struct Line {
    std::string id, item, status;
    std::int64_t qty = 0, net = 0;
  };
  // The net is the line total less its own discounts still in force. A discount on the whole order
  // matches no line here and leaves the net unchanged.
  const auto lines = TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT i.id, i.catalog_item_id, i.status, i.qty, i.line_total_minor - "
                        "(SELECT COALESCE(SUM(d.amount_minor), 0) FROM discounts d WHERE "
                        "d.order_item_id = i.id AND d.removed = 0) FROM order_items i WHERE "
                        "i.order_id = ?1 ORDER BY i.id");
    q.bind(1, order_id);
    std::vector<Line> out;
    while (q.executeStep())
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                     q.getColumn(2).getString(), q.getColumn(3).getInt64(),
                     q.getColumn(4).getInt64()});
    return out;
  }));
  std::optional<ItemTarget> best;
  for (const auto& line : lines) {
    const bool live =
        line.status == "pending" || line.status == "fired" || line.status == "no_kitchen";
    // A line of 3 with a total of 1000 and 100 already off has a net of 900 and a unit of 300. The
    // division drops remainders, so a net of 2 over 3 units gives 0 and the line does not qualify;
    // the floor of 1 avoids dividing by a zero quantity.
    const std::int64_t unit = line.net / std::max<std::int64_t>(line.qty, 1);
    const bool candidate = live && line.net > 0 && names_item(reward.catalog_item_ids, line.item) &&
                           !names_item(program.exclusions.catalog_item_ids, line.item) && unit > 0;
    if (order_item_id) {
      if (line.id != *order_item_id) continue;
      // A line that fails the test and a line that is not on the order leave the loop alike and
      // meet the same refusal below.
      if (!candidate) break;
      return ItemTarget{line.id, unit};
    }
    if (candidate && (!best || unit < best->unit_value)) best = ItemTarget{line.id, unit};
  }
  if (order_item_id)
    return std::unexpected(invariant(fmt::format("{} does not come off that item.", reward.name)));
  if (!best)
    return std::unexpected(invariant(
        fmt::format("None of the items {} comes off is on this order.", reward.name)));
  return *best;
}

// Limits what a member redeems here in one business day while other venues draw on the same
// points. Without sharing it passes at once, and the local balance checked by apply_reward is the
// only limit.
Result<void> check_offline_cap(SQLite::Database& conn, const config::LoyaltyProgram& program,
                               const std::string& customer_id, const std::string& order_id,
                               std::int64_t cost) {
  if (!TRY(loyalty_shared(conn))) return {};
  std::int64_t cap = 0;
  if (auto stored = TRY(config::read(conn, config::row::loyalty_offline_redeem_cap)))
    cap = whole_number(*stored).value_or(0);
  // A cap that is unset, unreadable, zero or negative falls back to the programme's cheapest
  // reward with a cost: costs of 80, 50 and 0 give 50. With no such reward the cap stays 0, and a
  // positive cost is refused.
  if (cap <= 0) {
    cap = 0;
    for (const auto& r : program.rewards)
      if (r.cost > 0 && (cap == 0 || r.cost < cap)) cap = r.cost;
  }
  // The day is the business date of the order in hand, not the clock's. Holds still reserved count
  // like redeemed ones, so rewards on several open orders add up before the first of them closes.
  static const std::string spent_sql =
      "SELECT COALESCE(SUM(h.cost), 0) FROM loyalty_holds h JOIN orders o ON o.id = h.order_id "
      "WHERE h.customer_id = ?1 AND h.program_id = ?2 AND o.business_date = (SELECT business_date "
      "FROM orders WHERE id = ?3) AND " +
      loyalty_reads::hold_state_sql("h") + " IN ('held', 'redeemed')";
  const std::int64_t spent = TRY(db::guard([&] {
    SQLite::Statement q(conn, spent_sql);
    q.bind(1, customer_id);
    q.bind(2, program.id);
    q.bind(3, order_id);
    q.executeStep();
    return q.getColumn(0).getInt64();
  }));
  // Reaching the cap exactly is allowed: with a cap of 100 and 60 spent, a cost of 40 passes and
  // 41 does not. The sum is widened so that it cannot overflow.
  if (corvanto::i128(spent) + cost <= cap) return {};
  return std::unexpected(invariant(fmt::format(
      "A member may redeem {} a day at this venue while points are shared between venues; {} "
      "is already spent today.",
      cap, spent)));
}

namespace {

// A hold the back office already placed: loyalty shared, the id fit to be a key, never used here
// before, and placed at this terminal's own asking; any other id would let a page spend units the
// member lacks.
Result<void> check_backoffice_hold(Context& ctx, const std::string& hold_id) {
  if (!TRY(loyalty_shared(ctx.conn)))
    return std::unexpected(invariant("A backoffice hold needs loyalty shared with the backoffice."));
  // The limit of 100 counts bytes, not characters.
  if (util::utf8::trim(hold_id).empty() || hold_id.size() > 100)
    return std::unexpected(invariant("The hold id is blank or too long."));
  const bool used = TRY(db::guard([&] {
    SQLite::Statement q(ctx.conn, "SELECT EXISTS (SELECT 1 FROM loyalty_holds WHERE id = ?1)");
    q.bind(1, hold_id);
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  }));
  if (used) return std::unexpected(invariant("This hold was used already."));
  // A context without a register of placed holds refuses the id too.
  if (!ctx.placed_holds || !ctx.placed_holds->placed(hold_id, ctx.now))
    return std::unexpected(reject(RejectionCode::Forbidden, "this hold was not placed by this terminal"));
  return {};
}

}  // namespace

// Checks the order, programme, reward and member, then returns two drafts that point at each
// other: the discount names the hold in its origin, and the hold names the discount it pays for.
// refuse_split_with_reward relies on that second link.
Result<Drafts> apply_reward(Context& ctx, const records::LoyaltyApplyRewardPayload& payload) {
  TRY(orders::require_open_order(ctx.conn, payload.order_id));
  const auto program = TRY(require_program(ctx.conn, payload.program_id));
  if (!program.active)
    return std::unexpected(illegal_state(fmt::format("{} is switched off.", program.name)));
  const auto reward = TRY(require_reward(program, payload.reward_id));
  if (reward.cost <= 0 || reward.value <= 0)
    return std::unexpected(invariant(
        fmt::format("{} is not set up: it needs a cost and a value.", reward.name)));
  // An order without a customer and an order that is not found both come out as none.
  const auto customer_id = TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(ctx.conn, "SELECT customer_id FROM orders WHERE id = ?1");
    q.bind(1, payload.order_id);
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!customer_id) return std::unexpected(invariant("Attach the member to the order first."));
  TRY(require_member(ctx.conn, *customer_id, program.id));
  if (payload.hold_id) {
    // The back office reserved the units already: neither the balance here nor the cap applies.
    TRY(check_backoffice_hold(ctx, *payload.hold_id));
  } else {
    const auto b = TRY(corvanto::loyalty::balance(ctx.conn, *customer_id, program.id));
    if (b.available < reward.cost)
      return std::unexpected(invariant(fmt::format("{} costs {} and the member has {} to spend.",
                                                   reward.name, reward.cost, b.available)));
    TRY(check_offline_cap(ctx.conn, program, *customer_id, payload.order_id, reward.cost));
  }

  records::DiscountAppliedPayload discount;
  // An item reward becomes a fixed amount on one line and takes off at most one unit's value: a
  // reward of 500 on a unit of 300 gives 300.
  if (!reward.catalog_item_ids.empty()) {
    const auto target =
        TRY(item_target(ctx.conn, payload.order_id, program, reward, payload.order_item_id));
    discount.order_item_id = target.order_item_id;
    discount.kind = records::DiscountKind::amount;
    if (reward.kind == config::DiscountKind::amount) {
      discount.value = std::min(reward.value, target.unit_value);
    } else {
      // Percent values are basis points, held to 10000 here so the discount cannot exceed the
      // unit. Adding 5000 rounds halves up: 2500 on a unit of 50 is 12.5 and gives 13.
      const std::int64_t p = std::min<std::int64_t>(reward.value, 10000);
      discount.value = std::int64_t((corvanto::i128(target.unit_value) * p + 5000) / 10000);
    }
  } else if (reward.kind == config::DiscountKind::amount) {
    discount.kind = records::DiscountKind::amount;
    discount.value = std::min(reward.value, TRY(queries::order_total(ctx.conn, payload.order_id)));
  } else {
    discount.kind = records::DiscountKind::percent;
    discount.value = reward.value;
  }
  // Reached by an order total of 0, or by a percentage that rounds away: 1000 basis points of a
  // unit worth 1 give 0.
  if (discount.value <= 0)
    return std::unexpected(invariant("Nothing on this order for the reward to come off."));
  const auto resolved = TRY(lines::resolve_discount(ctx.conn, payload.order_id,
                                                    discount.order_item_id, discount.kind,
                                                    discount.value));
  // A hold the back office placed keeps its own id, which ties the discount and the reservation
  // here to the units reserved there.
  const std::string hold_id = payload.hold_id.value_or(util::uuid_v7());
  discount.discount_id = util::uuid_v7();
  discount.amount_minor = resolved.amount;
  discount.reason = reward.name;
  discount.applied_by_staff_id = ctx.actor();
  discount.origin = records::DiscountOrigin{"loyalty", program.id, reward.id, hold_id};
  records::LoyaltyReservedPayload reserved{hold_id,     *customer_id, program.id,
                                           reward.id,   reward.name,  reward.cost,
                                           discount.discount_id, payload.hold_id.has_value()};
  return Drafts{draft(payload.order_id, discount), draft(payload.order_id, reserved)};
}

}  // namespace corvanto::engine::loyalty
