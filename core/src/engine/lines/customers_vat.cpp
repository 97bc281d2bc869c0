/*
 * Guards an order's VAT by looking for a tender that names the order.
 */
#include "engine/lines/customers_vat.hpp"

#include <SQLiteCpp/Statement.h>

#include "util/try.hpp"

namespace corvanto::engine::lines {

Result<void> refuse_vat_change_after_tender(SQLite::Database& conn, std::string_view order_id) {
  const bool tendered = TRY(db::guard([&] {
    // One row settles it, whatever the tender's amount or state. An order with no tenders, even an
    // unknown one, passes.
    SQLite::Statement q(conn, "SELECT 1 FROM tenders WHERE order_id = ?1 LIMIT 1");
    q.bind(1, std::string(order_id));
    return q.executeStep();
  }));
  if (!tendered) return {};
  return std::unexpected(reject(records::RejectionCode::IllegalState,
                                "a payment has been taken \u2014 the order's VAT can no longer "
                                "change"));
}

}  // namespace corvanto::engine::lines
