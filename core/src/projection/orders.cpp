// The order row and what hangs off it. Every arm runs after the payload decoded and the order id
// was checked, so `*event.order_id` is always there. Stock calls do nothing until stock keeping
// exists; they sit where the order's stock changes so the arms are whole once it does.
#include <span>

#include "projection/apply.hpp"
#include "projection/arms_orders.hpp"
#include "projection/stock_sales.hpp"
#include "util/try.hpp"

namespace corvanto::projection::arms {
namespace {

// Closing and writing off take the order's stock out; what it reserved while open is released.
Applied take_order_stock_out(Replay& replay, const records::Event& event,
                             std::span<const records::LineCost> line_costs) {
  const std::string& order_id = *event.order_id;
  TRY(stock::apply_line_costs(replay.conn(), line_costs));
  const auto drawn = TRY(stock::drawn_by_order(replay.conn(), order_id));
  TRY(stock::deplete_drawn(replay.conn(), drawn, -1, event.created_at));
  TRY(stock::shift_reservations(replay.conn(), drawn, {}, event.created_at));
  return {};
}

// A child order's change of status may settle the bill it was split from, or unsettle it again:
// read before the change, followed after it.
struct SplitParent {
  std::string id;
  bool consumed = false;
};

db::Result<std::optional<SplitParent>> split_parent_of(Replay& replay, const std::string& order_id) {
  std::optional<std::string> parent;
  if (const auto* known = replay.known_order(order_id)) {
    parent = known->parent_order_id;
  } else {
    auto& q = replay.statement("SELECT parent_order_id FROM orders WHERE id = ?1");
    bind_text(q, 1, order_id);
    if (q.executeStep() && !q.getColumn(0).isNull()) parent = q.getColumn(0).getString();
    q.reset();
  }
  if (!parent) return std::optional<SplitParent>{};
  const bool consumed = TRY(stock::split_consumed(replay.conn(), *parent));
  return std::optional<SplitParent>{SplitParent{*parent, consumed}};
}

// The parent's lines leave stock as a close takes them once its last child settled (and come back
// if a child reopens), and a booking seated at the parent completes; then every unit the parent
// draws on is counted again, since its lines stopped (or started) holding stock all at once.
Applied follow_split_parent(Replay& replay, const std::optional<SplitParent>& before,
                            const records::Event& event) {
  if (!before) return {};
  const bool consumed = TRY(stock::split_consumed(replay.conn(), before->id));
  if (consumed != before->consumed) {
    TRY(stock::deplete_order(replay.conn(), before->id, consumed ? -1 : +1, event.created_at));
    if (consumed) {
      static constexpr const char* complete =
          "UPDATE reservations SET status = 'completed', updated_at = ?2 "
          "WHERE order_id = ?1 AND status = 'seated'";
      auto& r = replay.statement(complete);
      bind_text(r, 1, before->id);
      bind_text(r, 2, event.created_at);
      r.exec();
    }
  }
  TRY(stock::recount_order(replay.conn(), before->id, event.created_at));
  return {};
}

// Touches the order's updated_at only; the arms that change more say so themselves.
Applied touch_order(Replay& replay, const records::Event& event) {
  return touch_order_row(replay, *event.order_id, event.created_at);
}

}  // namespace

void insert_stamped_charge(Replay& replay, const std::string& order_id,
                           const records::StampedCharge& charge, const std::string& at) {
  static constexpr const char* sql =
      "INSERT OR REPLACE INTO order_charges (order_id, charge_id, label, kind, basis, percent_bp, "
      "amount_config_minor, applies_to_fixed, removal_requires_approval, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
  auto& c = replay.statement(sql);
  bind_text(c, 1, order_id);
  bind_text(c, 2, charge.charge_id);
  bind_text(c, 3, charge.label);
  bind_text(c, 4, charge.kind);
  bind_text(c, 5, charge.basis);
  bind_number(c, 6, charge.percent_bp);
  bind_number(c, 7, charge.amount_minor);
  c.bind(8, charge.applies_to_fixed_charges ? 1 : 0);
  c.bind(9, charge.removal_requires_approval ? 1 : 0);
  bind_text(c, 10, at);
  c.exec();
}

Applied order_opened(Replay& replay, const records::Event& event,
                     const records::OrderOpenedPayload& p) {
  static constexpr const char* insert_order =
      "INSERT INTO orders (id, business_date, status, order_number, order_type, channel, brand, "
      "table_id, tab_name, source, external_ref, opened_by_staff_id, guest_count, note, "
      "customer_note, reservation_id, price_list_id, parent_order_id, order_number_suffix, "
      "currency, currency_digits, opened_at, created_at, updated_at) VALUES (?1, ?2, 'open', ?3, "
      "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?21, "
      "?21)";
  const std::string order_type = variant_name(p.order_type);
  const std::string channel = variant_name(p.channel);
  const std::string source = p.source.value_or("pos");
  auto& s = replay.statement(insert_order);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, event.business_date);
  bind_number(s, 3, p.order_number);
  bind_text(s, 4, order_type);
  bind_text(s, 5, channel);
  bind_text(s, 6, p.brand);  // NOT NULL: an order without a brand fails here
  bind_text(s, 7, p.table_id);
  bind_text(s, 8, p.tab_name);
  bind_text(s, 9, source);
  bind_text(s, 10, p.external_ref);
  bind_text(s, 11, p.opened_by_staff_id);
  bind_number(s, 12, p.guest_count);
  bind_text(s, 13, p.note);
  bind_text(s, 14, p.customer_note);
  bind_text(s, 15, p.reservation_id);
  bind_text(s, 16, p.price_list_id);
  bind_text(s, 17, p.parent_order_id);
  bind_number(s, 18, p.order_number_suffix);
  bind_text(s, 19, p.currency);
  bind_number(s, 20, p.currency_digits);
  bind_text(s, 21, event.created_at);
  s.exec();

  for (const auto& charge : p.charges)
    insert_stamped_charge(replay, *event.order_id, charge, event.created_at);
  return {};
}

// A field the event leaves out keeps the stored value; none of them can be cleared this way.
Applied order_updated(Replay& replay, const records::Event& event,
                      const records::OrderUpdatedPayload& p) {
  static constexpr const char* sql =
      "UPDATE orders SET table_id = COALESCE(?2, table_id), tab_name = COALESCE(?3, tab_name), "
      "guest_count = COALESCE(?4, guest_count), note = COALESCE(?5, note), "
      "brand = COALESCE(?6, brand), updated_at = ?7 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, p.table_id);
  bind_text(s, 3, p.tab_name);
  bind_number(s, 4, p.guest_count);
  bind_text(s, 5, p.note);
  bind_text(s, 6, p.brand);
  bind_text(s, 7, event.created_at);
  s.exec();
  return {};
}

Applied order_transferred(Replay& replay, const records::Event& event,
                          const records::OrderTransferredPayload& p) {
  static constexpr const char* sql =
      "UPDATE orders SET served_by_staff_id = ?2, updated_at = ?3 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, p.to_staff_id);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

Applied order_age_verified(Replay& replay, const records::Event& event,
                           const records::OrderAgeVerifiedPayload& p) {
  static constexpr const char* sql =
      "UPDATE orders SET age_verified_at = ?2, age_verified_method = ?3, age_verified_min = ?4, "
      "age_verified_by_staff_id = ?5, updated_at = ?2 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, event.created_at);
  bind_text(s, 3, p.method);
  s.bind(4, p.minimum_age);
  bind_text(s, 5, p.verified_by_staff_id);
  s.exec();
  return {};
}

Applied order_rush_set(Replay& replay, const records::Event& event,
                       const records::OrderRushSetPayload& p) {
  static constexpr const char* sql = "UPDATE orders SET rush_at = ?2, updated_at = ?3 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, *event.order_id);
  if (p.rush)
    bind_text(s, 2, event.created_at);
  else
    s.bind(2);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

// A struck charge stays on the order, marked removed, so the order's history still shows it.
Applied order_charge_removed(Replay& replay, const records::Event& event,
                             const records::OrderChargeRemovedPayload& p) {
  static constexpr const char* sql =
      "UPDATE order_charges SET removed = 1 WHERE order_id = ?1 AND charge_id = ?2";
  auto& s = replay.statement(sql);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, p.charge_id);
  s.exec();
  return touch_order(replay, event);
}

// At most one tier discount per order: set anew it keeps the first created_at, taken off it is
// only marked removed.
Applied order_tier_discount_set(Replay& replay, const records::Event& event,
                                const records::OrderTierDiscountSetPayload& p) {
  if (p.percent_bp > 0) {
    static constexpr const char* sql =
        "INSERT INTO order_charges (order_id, charge_id, label, kind, basis, percent_bp, "
        "amount_config_minor, applies_to_fixed, removal_requires_approval, created_at) "
        "VALUES (?1, 'loyalty_tier', ?2, 'discount', 'percent', ?3, NULL, 0, 0, ?4) "
        "ON CONFLICT (order_id, charge_id) DO UPDATE SET label = excluded.label, "
        "percent_bp = excluded.percent_bp, removed = 0";
    auto& s = replay.statement(sql);
    bind_text(s, 1, *event.order_id);
    bind_text(s, 2, p.label);
    s.bind(3, p.percent_bp);
    bind_text(s, 4, event.created_at);
    s.exec();
  } else {
    static constexpr const char* sql =
        "UPDATE order_charges SET removed = 1 WHERE order_id = ?1 AND charge_id = 'loyalty_tier'";
    auto& s = replay.statement(sql);
    bind_text(s, 1, *event.order_id);
    s.exec();
  }
  return touch_order(replay, event);
}

// An absent receipt number or series keeps the stored one (a close that minted none).
Applied order_closed(Replay& replay, const records::Event& event,
                     const records::OrderClosedPayload& p) {
  const auto parent = TRY(split_parent_of(replay, *event.order_id));
  static constexpr const char* close =
      "UPDATE orders SET status = 'closed', closed_by_staff_id = ?2, closed_at = ?3, "
      "updated_at = ?3, receipt_number = COALESCE(?4, receipt_number), "
      "receipt_series = COALESCE(?5, receipt_series) WHERE id = ?1";
  auto& s = replay.statement(close);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, p.closed_by_staff_id);
  bind_text(s, 3, event.created_at);
  bind_number(s, 4, p.receipt_number);
  bind_text(s, 5, p.receipt_series);
  s.exec();
  TRY(take_order_stock_out(replay, event, p.line_costs));

  static constexpr const char* complete =
      "UPDATE reservations SET status = 'completed', updated_at = ?2 "
      "WHERE order_id = ?1 AND status = 'seated'";
  auto& r = replay.statement(complete);
  bind_text(r, 1, *event.order_id);
  bind_text(r, 2, event.created_at);
  r.exec();
  return follow_split_parent(replay, parent, event);
}

// Tenders, the receipt number and the lines' statuses stay; a reservation completed at close
// stays completed.
Applied order_reopened(Replay& replay, const records::Event& event,
                       const records::OrderReopenedPayload&) {
  const std::string& order_id = *event.order_id;
  const auto parent = TRY(split_parent_of(replay, order_id));
  static constexpr const char* reopen =
      "UPDATE orders SET status = 'open', closed_by_staff_id = NULL, closed_at = NULL, "
      "updated_at = ?2 WHERE id = ?1";
  auto& s = replay.statement(reopen);
  bind_text(s, 1, order_id);
  bind_text(s, 2, event.created_at);
  s.exec();

  static constexpr const char* uncost =
      "UPDATE order_items SET cost_minor = NULL, cost_stamped = 0 WHERE order_id = ?1";
  auto& c = replay.statement(uncost);
  bind_text(c, 1, order_id);
  c.exec();

  TRY(stock::deplete_order(replay.conn(), order_id, +1, event.created_at));
  const auto drawn = TRY(stock::drawn_by_order(replay.conn(), order_id));
  TRY(stock::shift_reservations(replay.conn(), {}, drawn, event.created_at));
  return follow_split_parent(replay, parent, event);
}

// On-hand stock is not touched: nothing was taken out while the order was open.
Applied order_voided(Replay& replay, const records::Event& event,
                     const records::OrderVoidedPayload&) {
  const std::string& order_id = *event.order_id;
  const auto parent = TRY(split_parent_of(replay, order_id));
  static constexpr const char* void_order =
      "UPDATE orders SET status = 'voided', updated_at = ?2 WHERE id = ?1";
  auto& s = replay.statement(void_order);
  bind_text(s, 1, order_id);
  bind_text(s, 2, event.created_at);
  s.exec();

  // An order is voided only while open, so its live lines were reserving.
  const auto drawn = TRY(stock::drawn_by_order(replay.conn(), order_id));
  TRY(stock::shift_reservations(replay.conn(), drawn, {}, event.created_at));

  static constexpr const char* unseat =
      "UPDATE reservations SET status = 'booked', order_id = NULL, updated_at = ?2 "
      "WHERE order_id = ?1 AND status = 'seated'";
  auto& r = replay.statement(unseat);
  bind_text(r, 1, order_id);
  bind_text(r, 2, event.created_at);
  r.exec();
  return follow_split_parent(replay, parent, event);
}

// The write-off counts for the order's own business day, even when written off on a later one.
// A reservation seated on the order is left as it is.
Applied order_written_off(Replay& replay, const records::Event& event,
                          const records::OrderWrittenOffPayload& p) {
  const std::string& order_id = *event.order_id;
  const auto parent = TRY(split_parent_of(replay, order_id));
  const std::string business_date = TRY(reporting_date(replay, order_id, event));
  static constexpr const char* insert =
      "INSERT INTO write_offs (id, order_id, business_date, amount_minor, reason, staff_id, "
      "approved_by_staff_id, approved_permission, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
  auto& w = replay.statement(insert);
  bind_text(w, 1, p.write_off_id);
  bind_text(w, 2, order_id);
  bind_text(w, 3, business_date);
  w.bind(4, p.amount_minor);
  bind_text(w, 5, p.reason);
  bind_text(w, 6, p.written_off_by_staff_id);
  bind_approval(w, 7, p.approved_by_staff_id, "order.write_off");
  bind_text(w, 9, event.created_at);
  w.exec();

  static constexpr const char* close =
      "UPDATE orders SET status = 'written_off', closed_by_staff_id = ?2, closed_at = ?3, "
      "updated_at = ?3 WHERE id = ?1";
  auto& s = replay.statement(close);
  bind_text(s, 1, order_id);
  bind_text(s, 2, p.written_off_by_staff_id);
  bind_text(s, 3, event.created_at);
  s.exec();
  TRY(take_order_stock_out(replay, event, p.line_costs));
  return follow_split_parent(replay, parent, event);
}

}  // namespace corvanto::projection::arms

namespace corvanto::projection {
namespace {
thread_local int touching_updated_at = 0;
}  // namespace

bool writing_only_updated_at() { return touching_updated_at > 0; }

Applied touch_order_row(Replay& replay, const std::string& order_id, const std::string& at) {
  auto& s = replay.statement("UPDATE orders SET updated_at = ?2 WHERE id = ?1");
  bind_text(s, 1, order_id);
  bind_text(s, 2, at);
  struct Touching {
    Touching() { ++touching_updated_at; }
    ~Touching() { --touching_updated_at; }
  } touching;
  s.exec();
  return {};
}

}  // namespace corvanto::projection
