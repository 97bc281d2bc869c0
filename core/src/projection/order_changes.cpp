// An order's type, the customer on it and its VAT exemption, with the line restamps each of them
// carries. Only stamps and prices change here, never quantities, so nothing calls into stock.
#include "projection/apply.hpp"
#include "projection/arms.hpp"

namespace corvanto::projection {

namespace {

constexpr const char* kChangeSetPriceList = "UPDATE orders SET price_list_id = ?2 WHERE id = ?1";

// A price list chosen again; none clears the order's list. Not chosen again: the list stays,
// whatever id the payload carries.
void apply_price_list_reselection(Replay& replay, const records::Event& event, bool reselected,
                                  const std::optional<std::string>& price_list_id) {
  if (!reselected) return;
  auto& s = replay.statement(kChangeSetPriceList);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, price_list_id);
  s.exec();
}

void restamp_exempt_lines_with(Replay& replay, const std::vector<records::RestampedLine>& lines,
                               const std::string& at) {
  static constexpr const char* sql =
      "UPDATE order_items SET vat_bp = ?2, vat_bp_natural = ?3, "
      "line_total_minor = COALESCE(?4, line_total_minor), "
      "vat_removed_minor = COALESCE(?5, vat_removed_minor), updated_at = ?6 WHERE id = ?1";
  for (const auto& line : lines) {
    auto& s = replay.statement(sql);
    bind_text(s, 1, line.order_item_id);
    bind_number(s, 2, line.vat_bp);
    bind_number(s, 3, line.vat_bp_natural);
    bind_number(s, 4, line.line_total_minor);
    bind_number(s, 5, line.vat_removed_minor);
    bind_text(s, 6, at);
    s.exec();
  }
}

}  // namespace

db::Result<void> restamp_exempt_lines(SQLite::Database& conn,
                                      const std::vector<records::RestampedLine>& lines,
                                      const std::string& at) {
  return db::guard([&] {
    Replay replay(conn);
    restamp_exempt_lines_with(replay, lines, at);
  });
}

namespace arms {

Applied order_type_changed(Replay& replay, const Event& event,
                           const records::OrderTypeChangedPayload& p) {
  const std::string& order_id = *event.order_id;
  const std::string to = variant_name(p.to);
  const std::string channel = variant_name(p.channel);
  const std::string from = variant_name(p.from);
  {
    // A type without a table clears it; the guest count changes only on a dine-in order that was
    // given one.
    static constexpr const char* sql =
        "UPDATE orders SET order_type = ?2, channel = ?3, table_id = ?4, "
        "guest_count = CASE WHEN ?2 = 'dine_in' THEN COALESCE(?5, guest_count) "
        "ELSE guest_count END, "
        "previous_order_type = ?6, type_changed_at = ?7, updated_at = ?7 WHERE id = ?1";
    auto& s = replay.statement(sql);
    bind_text(s, 1, order_id);
    bind_text(s, 2, to);
    bind_text(s, 3, channel);
    bind_text(s, 4, p.table_id);
    bind_number(s, 5, p.guest_count);
    bind_text(s, 6, from);
    bind_text(s, 7, event.created_at);
    s.exec();
  }
  for (const auto& charge_id : p.charges_dropped) {
    // Deleted, not struck: the new channel does not have the charge at all.
    static constexpr const char* sql =
        "DELETE FROM order_charges WHERE order_id = ?1 AND charge_id = ?2";
    auto& s = replay.statement(sql);
    bind_text(s, 1, order_id);
    bind_text(s, 2, charge_id);
    s.exec();
  }
  // A replaced row comes back unstruck.
  for (const auto& charge : p.charges_added)
    insert_stamped_charge(replay, *event.order_id, charge, event.created_at);
  for (const auto& line : p.lines) {
    // Both rates are taken as given, null clearing them; prices only where given. The line's
    // update time is left alone.
    static constexpr const char* sql =
        "UPDATE order_items SET to_go = ?2, vat_bp = ?3, vat_bp_natural = ?4, "
        "unit_price_minor = COALESCE(?5, unit_price_minor), "
        "line_total_minor = COALESCE(?6, line_total_minor), "
        "vat_removed_minor = COALESCE(?7, vat_removed_minor) WHERE id = ?1";
    auto& s = replay.statement(sql);
    bind_text(s, 1, line.order_item_id);
    s.bind(2, line.to_go ? 1 : 0);
    bind_number(s, 3, line.vat_bp);
    bind_number(s, 4, line.vat_bp_natural);
    bind_number(s, 5, line.unit_price_minor);
    bind_number(s, 6, line.line_total_minor);
    bind_number(s, 7, line.vat_removed_minor);
    s.exec();
    for (const auto& modifier : line.modifiers) {
      static constexpr const char* modifier_sql =
          "UPDATE order_item_modifiers SET price_delta_minor = ?2 WHERE id = ?1";
      auto& m = replay.statement(modifier_sql);
      bind_text(m, 1, modifier.id);
      m.bind(2, static_cast<std::int64_t>(modifier.price_delta_minor));
      m.exec();
    }
  }
  apply_price_list_reselection(replay, event, p.repriced, p.price_list_id);
  return {};
}

// An empty customer id or name (what a kiosk receives) leaves the order without a customer.
Applied order_customer_assigned(Replay& replay, const Event& event,
                                const records::OrderCustomerAssignedPayload& p) {
  {
    static constexpr const char* sql =
        "UPDATE orders SET customer_id = NULLIF(?2, ''), customer_display_name = NULLIF(?3, ''), "
        "customer_vat_exempt = ?4, updated_at = ?5, customer_group_id = ?6 WHERE id = ?1";
    auto& s = replay.statement(sql);
    bind_text(s, 1, *event.order_id);
    bind_text(s, 2, p.customer_id);
    bind_text(s, 3, p.display_name);
    s.bind(4, p.vat_exempt ? 1 : 0);
    bind_text(s, 5, event.created_at);
    bind_text(s, 6, p.group_id);
    s.exec();
  }
  apply_price_list_reselection(replay, event, p.price_list_reselected, p.price_list_id);
  for (const auto& line : p.restamped_lines) {
    // Only the rates: a customer never changes a line's total here.
    static constexpr const char* sql =
        "UPDATE order_items SET vat_bp = ?2, vat_bp_natural = ?3, updated_at = ?4 WHERE id = ?1";
    auto& s = replay.statement(sql);
    bind_text(s, 1, line.order_item_id);
    bind_number(s, 2, line.vat_bp);
    bind_number(s, 3, line.vat_bp_natural);
    bind_text(s, 4, event.created_at);
    s.exec();
  }
  return {};
}

Applied order_customer_cleared(Replay& replay, const Event& event,
                               const records::OrderCustomerClearedPayload& p) {
  {
    static constexpr const char* sql =
        "UPDATE orders SET customer_id = NULL, customer_display_name = NULL, "
        "customer_vat_exempt = 0, updated_at = ?2, customer_group_id = NULL WHERE id = ?1";
    auto& s = replay.statement(sql);
    bind_text(s, 1, *event.order_id);
    bind_text(s, 2, event.created_at);
    s.exec();
  }
  apply_price_list_reselection(replay, event, p.price_list_reselected, p.price_list_id);
  for (const auto& line : p.restamped_lines) {
    static constexpr const char* sql =
        "UPDATE order_items SET vat_bp = ?2, vat_bp_natural = NULL, updated_at = ?3 WHERE id = ?1";
    auto& s = replay.statement(sql);
    bind_text(s, 1, line.order_item_id);
    bind_number(s, 2, line.vat_bp);
    bind_text(s, 3, event.created_at);
    s.exec();
  }
  return {};
}

// The check record is kept as its own text, keys in declared order, for the order view to read
// back.
Applied order_vat_exemption_applied(Replay& replay, const Event& event,
                                    const records::OrderVatExemptionAppliedPayload& p) {
  std::optional<std::string> verification;
  if (p.verification) verification = records::to_text(*p.verification);
  static constexpr const char* sql =
      "UPDATE orders SET vat_exemption_basis = ?2, vat_exemption_reference = ?3, "
      "vat_exemption_removes_vat = ?4, vat_exemption_verification = ?5, updated_at = ?6 "
      "WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, p.basis);
  bind_text(s, 3, p.reference);
  s.bind(4, p.removes_vat ? 1 : 0);
  bind_text(s, 5, verification);
  bind_text(s, 6, event.created_at);
  s.exec();
  restamp_exempt_lines_with(replay, p.restamped_lines, event.created_at);
  return {};
}

// Also ends an exemption that came with the order's customer.
Applied order_vat_exemption_removed(Replay& replay, const Event& event,
                                    const records::OrderVatExemptionRemovedPayload& p) {
  static constexpr const char* sql =
      "UPDATE orders SET vat_exemption_basis = NULL, vat_exemption_reference = NULL, "
      "vat_exemption_removes_vat = 0, vat_exemption_verification = NULL, "
      "customer_vat_exempt = 0, updated_at = ?2 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, *event.order_id);
  bind_text(s, 2, event.created_at);
  s.exec();
  restamp_exempt_lines_with(replay, p.restamped_lines, event.created_at);
  return {};
}

}  // namespace arms
}  // namespace corvanto::projection
