/*
 * Reads the staff table for the roster and checks a PIN proof against what is stored for a person.
 * The roster query yields only whether a PIN is set; the two PIN functions fetch the stored text
 * and leave its interpretation to the pin module.
 */
#include "queries/staff_list.hpp"

#include <SQLiteCpp/Statement.h>

#include "pin/pin.hpp"
#include "queries/row.hpp"

namespace corvanto::queries {

db::Result<std::vector<StaffView>> staff_list(SQLite::Database& conn) {
  // The actor index keeps the latest-act look-up to one seek per person.
  return row::all(
      conn,
      "SELECT s.id, s.name, s.role, s.active, s.pin_hash IS NOT NULL, s.source, "
      "s.avatar_url, (SELECT MAX(e.created_at) FROM order_events e "
      "WHERE e.actor_staff_id = s.id) "
      "FROM staff s ORDER BY s.name",
      [](const SQLite::Statement& q) {
        // For someone with no events, MAX runs over no rows and gives NULL, so last_active_at is
        // none.
        return StaffView{row::text(q, 0), row::text(q, 1), row::text(q, 2), row::flag(q, 3),
                         row::flag(q, 4), row::text(q, 5), row::opt_text(q, 6), row::opt_text(q, 7)};
      });
}

db::Result<bool> pin_needs_upgrade(SQLite::Database& conn, std::string_view staff_id) {
  return db::guard([&] {
    SQLite::Statement q(conn, "SELECT pin_hash FROM staff WHERE id = ?1");
    q.bind(1, std::string(staff_id));
    if (!q.executeStep() || q.getColumn(0).isNull()) return false;
    return !pin::parse(q.getColumn(0).getString()).has_value();
  });
}

db::Result<bool> verify_pin(SQLite::Database& conn, std::string_view staff_id, std::string_view proof) {
  return db::guard([&] {
    SQLite::Statement q(conn, "SELECT pin_hash FROM staff WHERE id = ?1 AND active = 1");
    q.bind(1, std::string(staff_id));
    // These cases all end as the same false; a database failure comes back as an error instead.
    if (!q.executeStep() || q.getColumn(0).isNull()) return false;
    return pin::verify(q.getColumn(0).getString(), proof);
  });
}

}  // namespace corvanto::queries
