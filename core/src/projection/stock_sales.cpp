#include "projection/stock_sales.hpp"

#include <algorithm>
#include <optional>

#include <SQLiteCpp/Statement.h>

#include "util/int128.hpp"
#include "util/try.hpp"
#include "db/statement_cache.hpp"
#include "projection/range_watch.hpp"

namespace corvanto::stock {

namespace {

void bind_returned_text(SQLite::Statement& s, int index, const std::optional<std::string>& value) {
  if (value)
    s.bind(index, *value);
  else
    s.bind(index);
}

}  // namespace

db::Result<void> refresh_reservations(SQLite::Database& conn, std::span<const std::string> units,
                                      const std::string& at) {
  if (units.empty()) return {};
  const auto totals = TRY(held_of_units(conn, units));
  return db::guard([&] {
    db::KeptStatement update(conn,
                             "UPDATE stock_units SET reserved_milli = ?2, updated_at = ?3 "
                             "WHERE id = ?1 RETURNING on_hand_milli, reserved_milli");
    for (const auto& unit : units) {
      auto& u = *update;
      u.reset();
      u.bind(1, unit);
      const auto total = totals.find(unit);
      u.bind(2, total == totals.end() ? std::int64_t{0} : total->second);
      u.bind(3, at);
      RangeWatch::write(conn, u);
    }
  });
}

db::Result<void> recount_order(SQLite::Database& conn, const std::string& order_id,
                               const std::string& at) {
  const auto units = TRY(units_of_order(conn, order_id));
  return refresh_reservations(conn, units, at);
}

db::Result<void> shift_reservations(SQLite::Database& conn, const Held& before, const Held& after,
                                    const std::string& at) {
  std::map<std::string, i128> change;
  for (const auto& [unit, qty] : after) change[unit] += qty;
  for (const auto& [unit, qty] : before) change[unit] -= qty;
  return db::guard([&] {
    db::KeptStatement update(conn,
                             "UPDATE stock_units SET reserved_milli = reserved_milli + ?2, "
                             "updated_at = ?3 WHERE id = ?1 AND archived_at IS NULL "
                             "RETURNING on_hand_milli, reserved_milli");
    for (const auto& [unit, delta] : change) {
      if (delta == 0) continue;
      auto& u = *update;
      u.reset();
      u.bind(1, unit);
      u.bind(2, clamped_amount(delta));
      u.bind(3, at);
      RangeWatch::write(conn, u);
    }
  });
}

db::Result<Units> deplete_order(SQLite::Database& conn, const std::string& order_id, int sign,
                                const std::string& at) {
  return deplete_drawn(conn, TRY(drawn_by_order(conn, order_id)), sign, at);
}

db::Result<Units> deplete_drawn(SQLite::Database& conn, const Held& totals, int sign,
                                const std::string& at) {
  return db::guard([&] {
    // A sale writes no movement: its history is read from the settled lines' components.
    db::KeptStatement update(conn,
                             "UPDATE stock_units SET on_hand_milli = on_hand_milli + ?2, "
                             "updated_at = ?3 WHERE id = ?1 RETURNING on_hand_milli, reserved_milli");
    Units touched;
    for (const auto& [unit, total] : totals) {
      auto& u = *update;
      u.reset();
      u.bind(1, unit);
      const std::int64_t delta = clamped_amount(static_cast<i128>(sign) * total);
      u.bind(2, delta);
      u.bind(3, at);
      RangeWatch::write(conn, u, delta != 0);
      touched.push_back(unit);
    }
    return touched;
  });
}

db::Result<void> apply_line_costs(SQLite::Database& conn, std::span<const records::LineCost> costs) {
  if (costs.empty()) return {};  // most closes carry none while costing is off
  return db::guard([&] {
    SQLite::Statement update(
        conn, "UPDATE order_items SET cost_minor = ?2, cost_stamped = 1 WHERE id = ?1");
    for (const auto& cost : costs) {
      update.reset();
      update.bind(1, cost.order_item_id);
      if (cost.cost_minor)
        update.bind(2, *cost.cost_minor);
      else
        update.bind(2);
      update.exec();
    }
  });
}

db::Result<void> apply_void_made(SQLite::Database& conn, const std::string& void_id,
                                 const std::string& order_item_id, const std::string& reason,
                                 const std::string& staff_id, const std::string& at) {
  return db::guard([&] {
    std::optional<std::string> reference;
    {
      db::KeptStatement order(conn,
                              "SELECT o.order_number, o.order_number_suffix FROM order_items i "
                              "JOIN orders o ON o.id = i.order_id WHERE i.id = ?1");
      auto& q = *order;
      q.bind(1, order_item_id);
      if (!q.executeStep()) return;
      if (!q.getColumn(0).isNull()) {
        reference = "#" + std::to_string(q.getColumn(0).getInt64());
        if (!q.getColumn(1).isNull()) *reference += "-" + std::to_string(q.getColumn(1).getInt64());
      }
    }
    // Units in the order they first appear, whatever the line's status.
    std::vector<std::pair<std::string, i128>> totals;
    {
      db::KeptStatement drawn(
          conn, "SELECT components, amount_milli FROM order_item_stock WHERE order_item_id = ?1");
      auto& q = *drawn;
      q.bind(1, order_item_id);
      while (q.executeStep()) {
        const std::int64_t amount_milli = q.getColumn(1).getInt64();
        for (const auto& component : parse_components(q.getColumn(0).getString())) {
          auto same = std::ranges::find(totals, component.unit, &std::pair<std::string, i128>::first);
          if (same == totals.end()) {
            totals.emplace_back(component.unit, 0);
            same = totals.end() - 1;
          }
          same->second += component_quantity(component.per_milli, amount_milli);
        }
      }
    }
    db::KeptStatement update(conn,
                             "UPDATE stock_units SET on_hand_milli = on_hand_milli - ?2, "
                             "updated_at = ?3 WHERE id = ?1 RETURNING on_hand_milli, reserved_milli");
    db::KeptStatement insert(
        conn,
        "INSERT OR IGNORE INTO stock_movements (id, stock_unit_id, kind, delta_milli, reason, "
        "note, reference, staff_id, created_at) VALUES (?1, ?2, 'void', ?3, 'waste', ?4, ?5, ?6, ?7)");
    for (const auto& [unit, total] : totals) {
      const std::int64_t quantity = clamped_amount(total);
      auto& u = *update;
      u.reset();
      u.bind(1, unit);
      u.bind(2, quantity);
      u.bind(3, at);
      // A unit without a row gets neither change nor movement.
      if (!RangeWatch::write(conn, u, quantity != 0)) continue;
      auto& m = *insert;
      m.reset();
      m.bind(1, void_id + ":" + unit);
      m.bind(2, unit);
      m.bind(3, clamped_amount(-static_cast<i128>(quantity)));
      m.bind(4, reason);
      bind_returned_text(m, 5, reference);
      m.bind(6, staff_id);
      m.bind(7, at);
      m.exec();
    }
  });
}

db::Result<void> apply_return(SQLite::Database& conn, const std::string& order_id,
                              const records::ReturnAppliedPayload& returned,
                              const std::string& business_date, const std::string& at) {
  return db::guard([&] {
    std::optional<std::string> session_id;
    {
      SQLite::Statement q(conn,
                          "SELECT id FROM register_sessions WHERE closed_at IS NULL "
                          "ORDER BY opened_at DESC LIMIT 1");
      if (q.executeStep()) session_id = q.getColumn(0).getString();
    }

    SQLite::Statement insert_return(
        conn,
        "INSERT OR IGNORE INTO returns (id, order_id, business_date, sale_business_date, reason, "
        "beyond_window, staff_id, approved_by_staff_id, session_id, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert_return.bind(1, returned.return_id);
    insert_return.bind(2, order_id);
    insert_return.bind(3, business_date);
    insert_return.bind(4, returned.sale_business_date);
    insert_return.bind(5, returned.reason);
    insert_return.bind(6, returned.beyond_window ? 1 : 0);
    insert_return.bind(7, returned.returned_by_staff_id);
    bind_returned_text(insert_return, 8, returned.approved_by_staff_id);
    bind_returned_text(insert_return, 9, session_id);
    insert_return.bind(10, at);
    insert_return.exec();

    // The refunds of a return carry its reason, staff and approver.
    const std::optional<std::string> permission =
        returned.approved_by_staff_id ? std::optional<std::string>("order.refund") : std::nullopt;
    SQLite::Statement insert_refund(
        conn,
        "INSERT OR IGNORE INTO refunds (id, original_tender_id, business_date, method, method_id, "
        "amount_minor, reason, staff_id, approved_by_staff_id, approved_permission, session_id, "
        "return_id, created_at, rounding_minor) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    for (const auto& refund : returned.refunds) {
      insert_refund.reset();
      insert_refund.bind(1, refund.refund_id);
      insert_refund.bind(2, refund.original_tender_id);
      insert_refund.bind(3, business_date);
      insert_refund.bind(4, std::string(records::wire(refund.method)));
      bind_returned_text(insert_refund, 5, refund.method_id);
      insert_refund.bind(6, refund.amount_minor);
      insert_refund.bind(7, returned.reason);
      insert_refund.bind(8, returned.returned_by_staff_id);
      bind_returned_text(insert_refund, 9, returned.approved_by_staff_id);
      bind_returned_text(insert_refund, 10, permission);
      bind_returned_text(insert_refund, 11, session_id);
      insert_refund.bind(12, returned.return_id);
      insert_refund.bind(13, at);
      insert_refund.bind(14, refund.rounding_minor);
      insert_refund.exec();
    }

    std::optional<std::string> reference;
    {
      SQLite::Statement q(conn, "SELECT order_number FROM orders WHERE id = ?1");
      q.bind(1, order_id);
      if (q.executeStep() && !q.getColumn(0).isNull())
        reference = std::to_string(q.getColumn(0).getInt64());
    }
    SQLite::Statement restock(conn,
                              "UPDATE stock_units SET on_hand_milli = on_hand_milli + ?2, "
                              "updated_at = ?3 WHERE id = ?1 RETURNING on_hand_milli, reserved_milli");
    // The movement is kept even for a unit without a row: the return did put the goods back.
    SQLite::Statement insert_movement(
        conn,
        "INSERT OR IGNORE INTO stock_movements (id, stock_unit_id, kind, delta_milli, reference, "
        "note, staff_id, created_at) VALUES (?1, ?2, 'return', ?3, ?4, ?5, ?6, ?7)");
    SQLite::Statement insert_line(
        conn,
        "INSERT OR IGNORE INTO return_lines (return_id, order_item_id, qty_milli, restock) "
        "VALUES (?1, ?2, ?3, ?4)");
    for (const auto& line : returned.lines) {
      insert_line.reset();
      insert_line.bind(1, returned.return_id);
      insert_line.bind(2, line.order_item_id);
      insert_line.bind(3, line.qty_milli);
      insert_line.bind(4, line.restock ? 1 : 0);
      insert_line.exec();
      for (const auto& restocked : line.restocked) {
        restock.reset();
        restock.bind(1, restocked.stock_unit_id);
        restock.bind(2, restocked.qty_milli);
        restock.bind(3, at);
        RangeWatch::write(conn, restock, restocked.qty_milli != 0);
        insert_movement.reset();
        insert_movement.bind(1, restocked.movement_id);
        insert_movement.bind(2, restocked.stock_unit_id);
        insert_movement.bind(3, restocked.qty_milli);
        bind_returned_text(insert_movement, 4, reference);
        insert_movement.bind(5, returned.reason);
        insert_movement.bind(6, returned.returned_by_staff_id);
        insert_movement.bind(7, at);
        insert_movement.exec();
      }
    }
  });
}

}  // namespace corvanto::stock
