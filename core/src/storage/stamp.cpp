/*
 * Writes the creation stamp at most once, with both checks and the insert in one transaction so
 * that they act on the same state.
 */
#include "storage/stamp.hpp"

#include <SQLiteCpp/Statement.h>

#include "db/transaction.hpp"

namespace corvanto::storage {

db::Result<void> stamp_created(SQLite::Database& conn, std::string_view instant) {
  return db::in_transaction(conn, [&] {
    SQLite::Statement stamped(conn, "SELECT 1 FROM sync_state WHERE key = ?1");
    stamped.bind(1, "db.created_at");
    if (stamped.executeStep()) return;
    // COUNT(*) yields one row even for an empty table, so the result of the step needs no check.
    SQLite::Statement events(conn, "SELECT COUNT(*) FROM order_events");
    events.executeStep();
    if (events.getColumn(0).getInt64() > 0) return;
    SQLite::Statement insert(conn, "INSERT INTO sync_state (key, value) VALUES (?1, ?2)");
    insert.bind(1, "db.created_at");
    insert.bind(2, std::string(instant));
    insert.exec();
  });
}

}  // namespace corvanto::storage
