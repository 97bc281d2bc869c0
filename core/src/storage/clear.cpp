#include "storage/clear.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "db/db.hpp"
#include "storage/scalar.hpp"
#include "util/try.hpp"

namespace corvanto::storage {

namespace {

// A table name as an SQL identifier: in double quotes, each quote inside doubled.
std::string quoted_identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void store_epoch(SQLite::Database& conn, std::int64_t epoch) {
  SQLite::Statement q(conn,
                      "INSERT INTO sync_state (key, value) VALUES ('venue_epoch', ?1)\n"
                      "  ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  q.bind(1, std::to_string(epoch));
  q.exec();
}

}  // namespace

db::Result<ClearedHistory> clear_trading_history(SQLite::Database& conn, std::span<const std::string> read_tables) {
  ClearedHistory cleared;
  cleared.events = TRY(scalar(conn, "SELECT COUNT(*) FROM order_events"));
  cleared.orders = TRY(scalar(conn, "SELECT COUNT(*) FROM orders"));
  const std::int64_t epoch = TRY(db::venue_epoch(conn));
  cleared.new_epoch = epoch + 1;
  auto done = db::guard([&] {
    SQLite::Transaction tx(conn);
    for (const auto& table : read_tables) conn.exec("DELETE FROM " + quoted_identifier(table));
    conn.exec("DELETE FROM order_events");
    conn.exec("DELETE FROM close_queue");
    conn.exec("DELETE FROM offline_commands");
    // With the log and the read tables both empty, a replica's note that its log began after a
    // snapshot no longer holds.
    conn.exec("DELETE FROM sync_state WHERE key IN ('replica_cursor', 'replica_log_from')");
    store_epoch(conn, cleared.new_epoch);
    tx.commit();
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return cleared;
}

db::Result<void> reset_venue_setup(SQLite::Database& conn) {
  const std::int64_t epoch = TRY(db::venue_epoch(conn));
  return db::guard([&] {
    std::vector<std::string> tables;
    {
      SQLite::Statement q(conn,
                          "SELECT name FROM pragma_table_list WHERE schema = 'main'\n"
                          "  AND type IN ('table', 'virtual') AND name NOT LIKE 'sqlite_%' AND name <> 'sync_state'");
      while (q.executeStep()) tables.push_back(q.getColumn(0).getString());
    }
    SQLite::Transaction tx(conn);
    // Rows go in any order; the foreign keys are checked once, at the commit.
    conn.exec("PRAGMA defer_foreign_keys = ON;");
    for (const auto& table : tables) conn.exec("DELETE FROM " + quoted_identifier(table));
    conn.exec("DELETE FROM sync_state WHERE key <> 'db.created_at'");
    store_epoch(conn, epoch + 1);
    tx.commit();
  });
}

db::Result<ClearedHistory> prepare_training_copy(SQLite::Database& conn, std::span<const std::string> read_tables,
                                                 std::span<const TrainingSetting> settings) {
  auto cleared = TRY(clear_trading_history(conn, read_tables));
  auto done = db::guard([&] {
    SQLite::Transaction tx(conn);
    SQLite::Statement put(conn,
                          "INSERT INTO venue_config (key, value) VALUES (?1, ?2)\n"
                          "  ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    for (const auto& [key, value] : settings) {
      put.bind(1, std::string(key));
      put.bind(2, std::string(value));
      put.exec();
      put.reset();
    }
    conn.exec("DELETE FROM venue_config WHERE key LIKE 'backup.%'");
    conn.exec("DELETE FROM email_outbox_attachments");
    conn.exec("DELETE FROM email_outbox");
    conn.exec("DELETE FROM b2b_documents");
    conn.exec("DELETE FROM b2b_account_answers");
    tx.commit();
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return cleared;
}

db::Result<void> compact(SQLite::Database& conn) {
  return db::guard([&] { conn.exec("VACUUM"); });
}

}  // namespace corvanto::storage
