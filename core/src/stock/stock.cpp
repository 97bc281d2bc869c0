#include "stock/stock.hpp"

#include <SQLiteCpp/Statement.h>

namespace corvanto::stock {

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

}  // namespace corvanto::stock
