/*
 * Works out what moving an order to another type would alter and drafts the event that records it;
 * the SQL here only reads. A change runs from order_change_type into plan_change, which checks the
 * order, plans its charges, compares price lists, walks the live lines for VAT and price, and only
 * then weighs the closed receipt, the discounts and the approval. That sequence decides which
 * refusal a caller sees when several apply. The preview adds up line totals through the same list
 * and repricing helpers, and for a closed order also probes plan_change and throws its draft away.
 * The helpers share no state but the connection, and failures and refusals alike travel back
 * through TRY.
 */
#include "engine/split/type_change.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "catalog/lookup.hpp"
#include "config/tax.hpp"
#include "db/nullable.hpp"
#include "engine/approvals.hpp"
#include "engine/lines/lines.hpp"
#include "engine/orders/orders.hpp"
#include "engine/split/child_orders.hpp"
#include "permissions/authorize.hpp"
#include "queries/order_parts.hpp"
#include "queries/order_totals.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::split {

namespace {

using records::RejectionCode;

// The catalog item of a stored line; none when its brand has no menu or the menu no longer has
// it. A storage failure is the caller's error, never "not on the menu".
Result<std::optional<catalog::FrozenItem>> menu_item_of(SQLite::Database& conn, const Line& line) {
  auto found = TRY(catalog::lookup(conn, line.brand, line.catalog_item_id));
  if (auto* item = std::get_if<catalog::Found>(&found)) return std::move(item->item);
  return std::nullopt;
}

// One order_item_modifiers row. `id` names the row a restamp is written for, while the group and
// modifier ids together are matched against the menu's option slugs; `delta` is the stored price
// difference in minor units.
struct StoredModifier {
  std::string id;
  std::string group_id;
  std::string modifier_id;
  std::int64_t delta = 0;
};

// A line without modifiers gives an empty vector. The query sets no ORDER BY, so callers must not
// depend on the sequence: repriced adds the deltas up and carries each row's id along.
db::Result<std::vector<StoredModifier>> stored_modifiers(SQLite::Database& conn,
                                                         const std::string& line_id) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT id, modifier_group_id, modifier_id, price_delta_minor FROM "
                        "order_item_modifiers WHERE order_item_id = ?1");
    q.bind(1, line_id);
    std::vector<StoredModifier> out;
    while (q.executeStep())
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                     q.getColumn(2).getString(), q.getColumn(3).getInt64()});
    return out;
  });
}

config::PricingContext pricing_context(OrderKind kind, Channel channel,
                                       const std::optional<std::string>& daypart,
                                       const std::optional<std::string>& customer_kind,
                                       const std::optional<std::string>& group) {
  // The three optional parts start empty and are filled only when known, so an unknown daypart,
  // customer kind or group stays absent instead of becoming an empty text.
  config::PricingContext context{records::wire(kind), records::wire(channel), std::nullopt,
                                 std::nullopt, std::nullopt};
  if (daypart) context.daypart = *daypart;
  if (customer_kind) context.customer_kind = *customer_kind;
  if (group) context.customer_group = *group;
  return context;
}

Result<std::optional<std::string>> selected_list(SQLite::Database& conn, OrderKind kind,
                                                 Channel channel,
                                                 const std::optional<std::string>& customer_kind,
                                                 const std::optional<std::string>& group,
                                                 util::Instant now) {
  // The clock handed over returns the caller's `now`, so the daypart belongs to the same instant
  // as the rest of the plan and not to the moment this line happens to run.
  auto daypart = TRY(config::daypart_now(conn, [now] { return now; }));
  return TRY(config::price_list_for(
      conn, pricing_context(kind, channel, daypart, customer_kind, group)));
}

Result<std::optional<config::PriceList>> loaded_list(SQLite::Database& conn,
                                                     const std::optional<std::string>& id) {
  // No list id is a normal case, not an error: repriced then falls back to the menu's own prices.
  if (!id) return std::nullopt;
  return TRY(config::price_list(conn, *id));
}

// What a closed order's receipt shows would change: a line's VAT stamp or amounts, a charge with
// an amount that comes or goes, or the total through the guest count the change writes.
struct ReceiptTouch {
  bool vat_stamp = false;
  bool repriced_total = false;
  bool charges = false;
  bool guests = false;
  // Only a closed order is refused for this; an open order may change in any of these ways.
  bool any() const { return vat_stamp || repriced_total || charges || guests; }
};

// Whether the order's total, by the one shared definition, differs once its guest count is
// `guests`: per-guest charges, and percent charges on them, follow it.
db::Result<bool> guests_move_total(SQLite::Database& conn, const std::string& order_id,
                                   std::int64_t guests) {
  // The total reads its order row as `o`; here that row is the order as the change leaves it.
  static const std::string sql = "SELECT " + queries::order_total_expr() +
                                 " <> (SELECT " + queries::order_total_expr() +
                                 " FROM orders o WHERE o.id = ?1) FROM (SELECT id, ?2 AS "
                                 "guest_count FROM orders WHERE id = ?1) o";
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    q.bind(1, order_id);
    q.bind(2, guests);
    // A missing order yields no row and a NULL comparison reads as 0, so both answer that the
    // total does not move.
    return q.executeStep() && q.getColumn(0).getInt64() != 0;
  });
}

// `kept_and_dropped` holds full views of the order's charges, and `dropped` names the ones among
// them that go. fixed_charges_change needs both, because the amounts are found only in the views.
struct ChargePlan {
  std::vector<queries::OrderChargeView> kept_and_dropped;
  std::vector<records::StampedCharge> added;
  std::vector<std::string> dropped;
  bool needs_approval = false;
  bool touches_receipt = false;
};

// Compares by charge id what the order carries with what the new channel stamps. With A and B on
// the order and B and C stamped, A is dropped, C is added, and B stays as it was first stamped,
// even if its configured amount has changed since.
Result<ChargePlan> plan_charges(SQLite::Database& conn, std::string_view order_id,
                                Channel channel) {
  auto existing = TRY(queries::order_charges(conn, std::string(order_id)));
  // Taken out before the comparison, so a payment surcharge is never planned as dropped and never
  // enters the discount sum.
  std::erase_if(existing, [](const auto& c) { return c.basis == "payment_surcharge"; });
  auto stamped = TRY(orders::stamp_charges(conn, channel));
  ChargePlan plan;
  for (const auto& charge : existing) {
    if (std::ranges::any_of(stamped, [&](const auto& s) { return s.charge_id == charge.charge_id; }))
      continue;
    plan.dropped.push_back(charge.charge_id);
    // A charge that comes to zero can go without an approval and without counting as a change to
    // the receipt.
    const bool live = charge.amount_minor != 0;
    if (live && charge.removal_requires_approval && charge.kind == "charge")
      plan.needs_approval = true;
    if (live) plan.touches_receipt = true;
  }
  for (auto& charge : stamped) {
    if (std::ranges::any_of(existing, [&](const auto& c) { return c.charge_id == charge.charge_id; }))
      continue;
    // The configured rate or amount is looked at, not the result, so a percent charge counts as
    // touching the receipt even where it would come to nothing.
    if (charge.percent_bp.value_or(0) != 0 || charge.amount_minor.value_or(0) != 0)
      plan.touches_receipt = true;
    plan.added.push_back(std::move(charge));
  }
  // Moved last, since both loops above still read `existing`.
  plan.kept_and_dropped = std::move(existing);
  return plan;
}

// A missing, zero or negative count is charged as one guest, so per-guest amounts never vanish or
// turn negative; a count of 4 stays 4.
std::int64_t guest_factor(std::optional<std::int64_t> guests) {
  return std::max<std::int64_t>(guests.value_or(1), 1);
}

// What the fixed charges an order discount can take from come to after the change, less before:
// the dropped ones go, the added ones come, and the per-guest ones follow a new guest count.
Result<std::int64_t> fixed_charges_change(const ChargePlan& plan, std::int64_t guests_before,
                                          std::int64_t guests_after) {
  // Summed in 128 bits so that a product of two 64-bit values cannot overflow before the range
  // check. Example: dropping a fixed 500 gives -500, a kept 200 per guest going from 2 to 5 guests
  // gives +600, and an added 100 per guest gives +500, so the change is 600.
  i128 change = 0;
  for (const auto& charge : plan.kept_and_dropped) {
    // A charge already removed counted for nothing before, so there is nothing to take away now.
    if (charge.removed || !orders::counts_in_discount_room(charge.kind, charge.basis)) continue;
    // Dropped is tested first: the whole present amount goes, and the guest difference must not be
    // applied on top of it.
    if (std::ranges::find(plan.dropped, charge.charge_id) != plan.dropped.end())
      change -= charge.amount_minor;
    else if (charge.basis == "fixed_per_guest")
      change += static_cast<i128>(charge.unit_amount_minor.value_or(0)) *
                (guests_after - guests_before);
  }
  for (const auto& charge : plan.added) {
    if (!orders::counts_in_discount_room(charge.kind, charge.basis)) continue;
    // For a per-guest basis the stamped amount is that of one guest, so it is multiplied by the
    // new count; the order did not have this charge before, so there is no earlier part to
    // subtract.
    change += static_cast<i128>(charge.amount_minor.value_or(0)) *
              (charge.basis == "fixed_per_guest" ? guests_after : 1);
  }
  // Checked before the narrowing cast, which would otherwise wrap an oversized sum into a
  // plausible amount.
  if (change < std::numeric_limits<std::int64_t>::min() ||
      change > std::numeric_limits<std::int64_t>::max())
    return std::unexpected(invariant("order total is too large to be money"));
  return static_cast<std::int64_t>(change);
}

// A table of nothing but blanks is the same as no table, so the event never carries an empty table
// id.
std::optional<std::string> trimmed_table(const std::optional<std::string>& table) {
  if (!table) return std::nullopt;
  auto trimmed = util::utf8::trim(*table);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The header of an order already known to exist: a missing row is a storage failure.
Result<orders::OrderHeader> stored_header(SQLite::Database& conn, std::string_view order_id) {
  auto header = TRY(orders::order_header(conn, order_id));
  if (!header)
    return std::unexpected(
        EngineError(db::Error::from(SQLite::Exception("query returned no rows", 12))));
  return std::move(*header);
}

EngineError receipt_would_change() {
  auto refusal = records::Rejection::make(
      RejectionCode::IllegalState,
      "the receipt would change — refund it and ring the order again as the new type");
  // The reason is what sets this apart from the other IllegalState refusals;
  // order_type_change_preview looks for exactly this value.
  refusal.reason = records::RefusalReason::ReceiptWouldChange;
  return EngineError(std::move(refusal));
}

}  // namespace

std::optional<OrderKind> parse_kind(std::string_view text) {
  return records::from_wire<OrderKind>(text);
}

Channel next_channel(OrderKind old_kind, std::string_view stored_channel, OrderKind new_kind) {
  auto own = [](OrderKind kind) {
    switch (kind) {
      case OrderKind::dine_in: return Channel::dine_in;
      case OrderKind::take_away: return Channel::takeaway;
      case OrderKind::delivery: return Channel::delivery;
    }
    // Reached only by a value outside the three cases. A new kind needs its own case above, or its
    // orders land on `other`.
    return Channel::other;
  };
  // An order stored as "delivery" that moves from delivery to take-away goes to takeaway. One
  // stored as "dine_in" although its kind is delivery does not match here and keeps dine_in.
  if (stored_channel == records::wire(own(old_kind))) return own(new_kind);
  return records::from_wire<Channel>(stored_channel).value_or(own(new_kind));
}

// Pairs the list stamped on the order with the one the configuration picks for the new type now.
// The customer group comes from the order's stamp but the customer kind from the customer's
// present row; carried_customer takes both from the present customer.
Result<PriceLists> lists_for(SQLite::Database& conn, std::string_view order_id, OrderKind kind,
                             Channel channel, util::Instant now) {
  const auto stamp = TRY(stored_header(conn, order_id));
  std::optional<std::string> customer_kind;
  if (stamp.customer_id)
    customer_kind = TRY(db::guard([&]() -> std::optional<std::string> {
      SQLite::Statement q(conn, "SELECT kind FROM customers WHERE id = ?1");
      q.bind(1, *stamp.customer_id);
      // A customer id whose row is gone prices as if no kind were known, and does not fail the
      // change.
      if (!q.executeStep()) return std::nullopt;
      return q.getColumn(0).getString();
    }));
  auto selected =
      TRY(selected_list(conn, kind, channel, customer_kind, stamp.customer_group_id, now));
  return PriceLists{stamp.price_list_id, selected};
}

Result<std::vector<Line>> live_lines(SQLite::Database& conn, std::string_view order_id) {
  auto lines = TRY(orders::order_lines(conn, order_id));
  std::erase_if(lines, [](const Line& line) { return line.status == "voided"; });
  // plan_change walks this order, so the restamps in the event follow it too.
  std::ranges::sort(lines, {}, &Line::stored_seq);
  return lines;
}

// Takes the unit price and each modifier's delta from the list, or from the menu when there is
// none, and has priced_line total their sum over the line's stored amount. With no list, a menu
// price of 1000 and one option at 150, the unit price becomes 1000 and priced_line is given 1150.
Result<std::optional<Repricing>> repriced(SQLite::Database& conn, std::string_view order_id,
                                          const Line& line,
                                          const std::optional<config::PriceList>& list,
                                          std::optional<std::int64_t> vat_bp) {
  if (line.status == "comped") return std::nullopt;
  auto item = TRY(menu_item_of(conn, line));
  if (!item) return std::nullopt;
  auto modifiers = TRY(stored_modifiers(conn, line.id));
  std::int64_t stored_deltas = 0;
  for (const auto& m : modifiers) stored_deltas += m.delta;
  if (line.measure) {
    // Recomputes the total from the stored prices, to compare it with the stored total. The
    // natural rate goes first because an exempt line is stamped with a rate of 0 and keeps its
    // real rate there.
    auto stored = TRY(lines::priced_line(
        conn, order_id, line.vat_bp_natural ? line.vat_bp_natural : line.vat_bp,
        line.unit_price_minor + stored_deltas, line.amount_milli, line.basis(), std::nullopt));
    if (stored.total != line.line_total_minor) return std::nullopt;
  }
  Repricing out;
  out.unit_price_minor =
      list ? list->price_for(line.catalog_item_id, item->price_minor) : item->price_minor;
  std::int64_t deltas = 0;
  for (const auto& m : modifiers) {
    auto option = std::ranges::find_if(item->options, [&](const auto& o) {
      return o.group_slug == m.group_id && o.option_slug == m.modifier_id;
    });
    // A modifier whose option has left the item falls back to its stored delta, so an extra
    // already sold is not silently made free. The list may still adjust that base.
    const std::int64_t base = option == item->options.end() ? m.delta : option->price_delta_minor;
    const std::int64_t delta = list ? list->delta_for(line.catalog_item_id, base) : base;
    out.modifiers.push_back({m.id, delta});
    deltas += delta;
  }
  auto priced = TRY(lines::priced_line(conn, order_id, vat_bp, out.unit_price_minor + deltas,
                                       line.amount_milli, line.basis(), std::nullopt));
  out.line_total_minor = priced.total;
  out.vat_removed_minor = priced.vat_removed;
  return out;
}

Result<void> require_not_left(SQLite::Database& conn, std::string_view order_id) {
  struct Delivery {
    bool dispatched = false;
    std::optional<std::string> courier;
  };
  auto delivery = TRY(db::guard([&]() -> std::optional<Delivery> {
    SQLite::Statement q(conn,
                        "SELECT dispatched_at, courier_status FROM order_deliveries WHERE "
                        "order_id = ?1");
    q.bind(1, std::string(order_id));
    if (!q.executeStep()) return std::nullopt;
    return Delivery{!q.getColumn(0).isNull(), db::optional_text(q.getColumn(1))};
  }));
  // Without a delivery row there is no dispatch and no courier to hold the order.
  if (!delivery) return {};
  if (delivery->dispatched) return std::unexpected(illegal_state("the order has already left"));
  // The statuses after which a courier no longer holds the order. Any other non-null text counts
  // as a booking, so a status added later blocks the change until it is listed here.
  static constexpr std::string_view settled[] = {"refused", "not_delivered", "delivered",
                                                 "cancelled"};
  if (delivery->courier && std::ranges::find(settled, *delivery->courier) == std::end(settled))
    return std::unexpected(
        illegal_state("a courier is booked for this order — cancel the courier first"));
  return {};
}

Result<orders::OrderHeader> require_retypable(SQLite::Database& conn, std::string_view order_id) {
  auto order = TRY(orders::require_order(conn, order_id));
  if (order.from_platform())
    return std::unexpected(illegal_state("a platform's order keeps the type it was sold as"));
  return order;
}

Result<OrderKind> require_new_type(SQLite::Database& conn, std::string_view order_id,
                                   const orders::OrderHeader& order, OrderKind wanted) {
  if (order.is_part()) return std::unexpected(illegal_state("a part of a split order keeps its type"));
  auto current = parse_kind(order.order_type);
  // Stored text that parses to no kind is reported as a broken invariant, unlike the illegal_state
  // refusals around it.
  if (!current)
    return std::unexpected(invariant(fmt::format("unknown order type {}", order.order_type)));
  if (wanted == *current) return std::unexpected(invariant("the order is already that type"));
  // Only leaving delivery needs this check; an order becoming a delivery has nothing under way
  // yet.
  if (*current == OrderKind::delivery) TRY(require_not_left(conn, order_id));
  return *current;
}

Result<std::optional<records::OrderCustomerAssignedPayload>> carried_customer(
    SQLite::Database& conn, std::string_view order_id, OrderKind kind, Channel channel,
    const std::optional<std::string>& new_price_list, std::string_view staff_id,
    util::Instant now) {
  const auto customer_id = TRY(stored_header(conn, order_id)).customer_id;
  if (!customer_id) return std::nullopt;
  struct Standing {
    bool archived = false;
    bool erased = false;
  };
  auto standing = TRY(db::guard([&]() -> std::optional<Standing> {
    SQLite::Statement q(conn,
                        "SELECT archived != 0, erased_at IS NOT NULL FROM customers WHERE id = ?1");
    q.bind(1, *customer_id);
    if (!q.executeStep()) return std::nullopt;
    return Standing{q.getColumn(0).getInt64() != 0, q.getColumn(1).getInt64() != 0};
  }));
  // A customer row that no longer exists is treated like an erased one. This comes before the
  // archived check, so a customer who is both erased and archived is left behind quietly and does
  // not block the correction.
  if (!standing || standing->erased) return std::nullopt;
  if (standing->archived)
    return std::unexpected(
        illegal_state("this order's customer is archived — refund it and ring it again by hand"));
  auto customer = TRY(orders::require_customer(conn, *customer_id));
  auto selected =
      TRY(selected_list(conn, kind, channel, customer.kind, customer.group_id, now));
  auto assigned = orders::customer_assignment(*customer_id, customer, std::string(staff_id));
  // The flag matters on its own, because the customer may select no list at all. If the new order
  // has list A and the customer selects none, the flag is true and the id is empty, which means
  // "move to no list" and not "leave the list alone".
  assigned.price_list_reselected = selected != new_price_list;
  if (assigned.price_list_reselected) assigned.price_list_id = selected;
  return assigned;
}

Result<Drafts> plan_change(SQLite::Database& conn, const records::OrderChangeTypePayload& payload,
                           std::string_view staff_id, util::Instant now) {
  const auto& order_id = payload.order_id;
  const auto order = TRY(require_retypable(conn, order_id));
  if (order.status != "open" && order.status != "closed")
    return std::unexpected(illegal_state(fmt::format("order {} is {}", order_id, order.status)));
  const OrderKind wanted = payload.order_type;
  const OrderKind current = TRY(require_new_type(conn, order_id, order, wanted));
  const Channel channel = next_channel(current, order.channel, wanted);

  // Planned before the guest count is checked, since the covers check needs the charges the new
  // channel adds.
  auto charges = TRY(plan_charges(conn, order_id, channel));
  // A count of 0 or below is ignored rather than refused; one past the bound never is.
  if (payload.guest_count && *payload.guest_count > 0) {
    // The upper bound holds for every target type, although the count is used only for dine-in.
    TRY(orders::require_guest_count(payload.guest_count));
    if (wanted == OrderKind::dine_in)
      TRY(orders::require_covers_are_money(conn, order_id, *payload.guest_count, charges.added));
  }
  auto exemption = TRY(lines::order_vat_exemption(conn, order_id));
  auto lists = TRY(lists_for(conn, order_id, wanted, channel, now));
  // Repricing needs both the request and a different list. When the lists are equal the lines keep
  // their prices, even if the menu has moved since they were rung.
  const bool reprice = payload.prices == records::MovePrices::reprice && lists.stored != lists.selected;
  std::optional<config::PriceList> list;
  if (reprice) list = TRY(loaded_list(conn, lists.selected));

  const bool to_go = wanted != OrderKind::dine_in;
  ReceiptTouch touch;
  touch.charges = charges.touches_receipt;
  std::vector<records::LineVatRestamp> restamps;
  const auto old_lines = TRY(live_lines(conn, order_id));
  std::vector<lines::LineTotalChange> totals;
  for (const auto& line : old_lines) {
    auto item = TRY(menu_item_of(conn, line));
    // Starts from the line's present rates, so whatever the steps below leave alone is restated
    // unchanged.
    records::LineVatRestamp restamp{line.id, to_go, line.vat_bp, line.vat_bp_natural};
    std::optional<Repricing> priced;
    if (item) {
      auto rate = TRY(config::tax_bp_for(conn, item->tax_rate, to_go));
      // Under an exemption the charged rate is 0 and the menu rate is kept beside it: a rate of
      // 900 gives 0 and 900. Without an exemption it gives 900 and no natural rate.
      if (exemption) {
        restamp.vat_bp = 0;
        restamp.vat_bp_natural = rate;
      } else {
        restamp.vat_bp = rate;
        restamp.vat_bp_natural = std::nullopt;
      }
      if (reprice) {
        priced = TRY(repriced(conn, order_id, line, list, rate));
        // A result that changes nothing is discarded, so the line does not enter the event for it.
        // One with modifiers is kept even at equal totals, because their deltas may have shifted
        // against each other.
        if (priced && priced->unit_price_minor == line.unit_price_minor &&
            priced->line_total_minor == line.line_total_minor && priced->modifiers.empty())
          priced.reset();
      }
    }
    // A line whose item left the menu keeps its stored rates: only its to-go flag follows.
    const bool stamp_changes =
        restamp.vat_bp != line.vat_bp || restamp.vat_bp_natural != line.vat_bp_natural;
    touch.vat_stamp = touch.vat_stamp || stamp_changes;
    if (priced) {
      // The unit price counts as well as the total, since rounding of a measured amount can leave
      // the total equal while the printed price differs.
      touch.repriced_total = touch.repriced_total ||
                             priced->line_total_minor != line.line_total_minor ||
                             priced->unit_price_minor != line.unit_price_minor;
      restamp.unit_price_minor = priced->unit_price_minor;
      restamp.line_total_minor = priced->line_total_minor;
      totals.push_back({line.id, line.line_total_minor, priced->line_total_minor});
      restamp.vat_removed_minor = priced->vat_removed_minor;
      restamp.modifiers = std::move(priced->modifiers);
    }
    // Lines with nothing to change are left out of the event. `priced` still tests true here, as
    // moving its modifiers out does not empty the optional.
    if (stamp_changes || priced || line.to_go != to_go) restamps.push_back(std::move(restamp));
  }
  // Has to wait for the whole walk, which is what shows whether a rate moves. If each line has the
  // same rate in both types, the exempt order may still change.
  if (exemption && exemption->removes_vat && touch.vat_stamp)
    return std::unexpected(illegal_state(
        "this order is sold without VAT at the rates it was rung at — take the exemption off "
        "first"));
  // Stays empty for other types and for an ignored count; the discount check below then uses the
  // stored count on both sides.
  std::optional<std::int64_t> guests;
  if (wanted == OrderKind::dine_in && payload.guest_count && *payload.guest_count > 0)
    guests = payload.guest_count;
  if (order.status == "closed" && guests)
    touch.guests = TRY(guests_move_total(conn, order_id, *guests));
  if (order.status == "closed" && touch.any()) return std::unexpected(receipt_would_change());

  // Repriced lines and the charges that go or come must still cover the discounts taken.
  const auto guests_before = guest_factor(order.guest_count);
  // Without a new guest count both factors are equal, so kept per-guest charges add 0 and only
  // dropped and added charges shift the room for discounts.
  TRY(lines::refuse_discounts_above_lines(
      conn, order_id, totals,
      {.fixed_charges = TRY(fixed_charges_change(charges, guests_before,
                                                 guests ? guest_factor(guests) : guests_before))}));

  // Asked for last, so a change that is refused for another reason returns before any approval is
  // looked at.
  std::optional<std::string> approver;
  if (charges.needs_approval)
    approver = TRY(approvals::authorize_or_approve(
        conn, payload.approval, {"dropping a charge", Permission::OrderRemoveCharge}, staff_id, now));

  records::OrderTypeChangedPayload changed;
  changed.from = current;
  changed.to = wanted;
  changed.channel = channel;
  // The charges and the restamps are moved out from here on, so a check that still reads them must
  // stay above.
  changed.charges_added = std::move(charges.added);
  changed.charges_dropped = std::move(charges.dropped);
  changed.lines = std::move(restamps);
  // The id is empty both when prices are kept and when the new type selects no list; `repriced`
  // tells the two apart.
  if (reprice) changed.price_list_id = lists.selected;
  changed.repriced = reprice;
  // A table or guest count sent along with any other type is dropped without a refusal.
  if (wanted == OrderKind::dine_in) {
    changed.table_id = trimmed_table(payload.table_id);
    changed.guest_count = guests;
  }
  changed.changed_by_staff_id = std::string(staff_id);
  changed.approved_by_staff_id = approver;
  return Drafts{draft(order_id, changed)};
}

Result<void> require_type_changer(Context& ctx) {
  if (ctx.actor() == "kiosk" || ctx.actor() == "kds")
    return std::unexpected(
        reject(RejectionCode::Forbidden, "an order's type is changed at a terminal"));
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  return {};
}

Result<Drafts> order_change_type(Context& ctx, const records::OrderChangeTypePayload& payload) {
  // Runs before any planning, so an order split into checks is turned away whichever type is asked
  // for.
  TRY(orders::refuse_while_split_into_checks(ctx.conn, payload.order_id));
  return plan_change(ctx.conn, payload, ctx.actor(), ctx.now);
}

Result<OrderTypeChangePreview> order_type_change_preview(SQLite::Database& conn,
                                                         std::string_view order_id,
                                                         std::string_view order_type,
                                                         util::Instant now) {
  auto fail = [](std::string why) { return std::unexpected(EngineError::internal(std::move(why))); };
  auto wanted = parse_kind(order_type);
  if (!wanted) return fail(fmt::format("no order type {}", order_type));
  auto order = TRY(orders::order_header(conn, order_id));
  if (!order) return fail(fmt::format("order {} not found", order_id));
  auto current = parse_kind(order->order_type);
  if (!current) return fail(fmt::format("unknown order type {}", order->order_type));
  const Channel channel = next_channel(*current, order->channel, *wanted);
  auto lists = TRY(lists_for(conn, order_id, *wanted, channel, now));

  OrderTypeChangePreview preview;
  auto lines = TRY(live_lines(conn, order_id));
  for (const auto& line : lines)
    if (line.status != "comped") preview.items_kept_minor += line.line_total_minor;
  // With the same list on both sides nothing is repriced, and the two sums stay equal.
  preview.items_repriced_minor = preview.items_kept_minor;
  if (lists.stored != lists.selected) {
    auto list = TRY(loaded_list(conn, lists.selected));
    preview.items_repriced_minor = 0;
    for (const auto& line : lines) {
      if (line.status == "comped") continue;
      auto priced = TRY(repriced(conn, order_id, line, list,
                                 line.vat_bp_natural ? line.vat_bp_natural : line.vat_bp));
      // A line that cannot be repriced counts at its kept total, so both sums cover the same
      // lines. With lines of 1000 and 500, where the first reprices to 900 and the second has left
      // the menu, the sums are 1500 kept and 1400 repriced.
      preview.items_repriced_minor += priced ? priced->line_total_minor : line.line_total_minor;
    }
  }
  if (order->status == "closed") {
    // Asks with kept prices, no table and no guest count, so the answer reflects only what the
    // type itself does to VAT and charges.
    records::OrderChangeTypePayload probe;
    probe.order_id = std::string(order_id);
    probe.order_type = *wanted;
    probe.prices = records::MovePrices::keep;
    // The name "preview" never reaches the approval step: on a closed order a charge that needs
    // approval also touches the receipt, and plan_change refuses for that first.
    auto planned = plan_change(conn, probe, "preview", now);
    // Any other refusal or failure of the probe reads as false; only the receipt reason sets the
    // flag.
    const auto* refusal = planned ? nullptr : planned.error().rejection();
    preview.receipt_would_change =
        refusal && refusal->reason == records::RefusalReason::ReceiptWouldChange;
  }
  // A different list alone is not enough. If one line rises by 100 and another falls by 100, the
  // sums match and no change is reported.
  preview.price_list_changes = lists.stored != lists.selected &&
                               preview.items_repriced_minor != preview.items_kept_minor;
  return preview;
}

}  // namespace corvanto::engine::split
