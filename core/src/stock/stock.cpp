#include "stock/stock.hpp"

#include <optional>

#include <SQLiteCpp/Statement.h>

namespace corvanto::stock {

namespace {

void bind_returned_text(SQLite::Statement& s, int index, const std::optional<std::string>& value) {
  if (value)
    s.bind(index, *value);
  else
    s.bind(index);
}

}  // namespace

db::Result<Units> units_of_line(SQLite::Database&, const std::string&) { return Units{}; }

db::Result<Units> units_of_order(SQLite::Database&, const std::string&) { return Units{}; }

db::Result<void> refresh_reservations(SQLite::Database&, std::span<const std::string>,
                                      const std::string&) {
  return {};
}

db::Result<Units> deplete_order(SQLite::Database&, const std::string&, int, const std::string&) {
  return Units{};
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

db::Result<void> apply_void_made(SQLite::Database&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, const std::string&) {
  return {};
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

    // Putting the restocked quantities back on hand, and the "return" stock movements that
    // record it (referenced by the order's number), come with stock keeping.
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
    }
  });
}

db::Result<std::vector<records::LineCost>> line_costs(SQLite::Database&, const std::string&) {
  return std::vector<records::LineCost>{};
}

}  // namespace corvanto::stock
