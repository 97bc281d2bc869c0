#include <sqlite3.h>

#include "db/allocator.hpp"
#include "db/db.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/transaction.hpp"
#include "util/try.hpp"

namespace corvanto::db {
namespace {

constexpr int kBusyTimeoutMs = 5000;

Result<void> exec(Connection& conn, std::string_view sql) {
  return guard([&] { conn.exec(std::string(sql)); });
}

// What every connection to the file runs before its first statement.
Result<void> settings(Connection& conn) {
  TRY(exec(conn, "PRAGMA journal_mode = WAL"));
  TRY(exec(conn, "PRAGMA foreign_keys = ON"));
  TRY(exec(conn, "PRAGMA secure_delete = ON"));
  return {};
}

// Creates the schema, runs `migrate`, then the late indexes and the order_item_stock view.
Result<void> lay_out(Connection& conn) {
  const bool fresh = TRY(guard([&] {
    return conn.execAndGet("SELECT count(*) FROM sqlite_master").getInt64() == 0;
  }));
  // A file from before the projection kept each kiosk's latest maintenance has it filled from
  // its log once, as the table is made.
  const bool maintenance_kept = fresh || TRY(has_table(conn, "kiosk_maintenance_latest"));
  // Outside any transaction: tables that exist stay as they are; the migration adds what they lack.
  TRY(exec(conn, schema::schema_text()));
  TRY(migrate(conn, fresh));
  // Indexes over columns that older tables gained only in the migration, and the view, which is
  // always made again so that it follows the current definition.
  const auto late = schema::late_indexes();
  TRY(exec(conn, schema::create_index_sql(late[0])));
  TRY(in_transaction(conn, [&] {
    conn.exec("DROP VIEW IF EXISTS order_item_stock");
    conn.exec(std::string(schema::order_item_stock_view));
  }));
  for (const auto& index : late.subspan(1)) TRY(exec(conn, schema::create_index_sql(index)));
  // Superseded by idx_orders_guest and idx_loyalty_entries_ledger, which also cover the reads of
  // a member's close.
  TRY(exec(conn, "DROP INDEX IF EXISTS idx_orders_customer; DROP INDEX IF EXISTS idx_loyalty_entries_member"));
  TRY(keep_grand_totals(conn));
  TRY(keep_order_number_counts(conn));
  TRY(keep_loyalty_day_units(conn));
  TRY(keep_customer_search(conn));
  TRY(keep_kiosk_unpaid_counts(conn));
  if (!maintenance_kept)
    TRY(in_transaction(conn, [&] { conn.exec(std::string(schema::kiosk_maintenance_latest_fill)); }));
  // Attachments that an earlier build kept in the outbox's own rows move to their table.
  TRY(in_transaction(conn, [&] {
    conn.exec("INSERT OR REPLACE INTO email_outbox_attachments (outbox_id, bytes) "
              "SELECT id, attachment FROM email_outbox WHERE attachment IS NOT NULL");
    conn.exec("UPDATE email_outbox SET attachment_size = length(attachment), attachment = NULL "
              "WHERE attachment IS NOT NULL");
  }));
  return {};
}

}  // namespace

Result<Connection> connect(const std::filesystem::path& path) {
  configure_sqlite();
  // SQLite takes a C string; a NUL inside the path would silently open a different file.
  if (path.native().find('\0') != std::string::npos)
    return std::unexpected(
        Error::other("the database path holds a NUL character", SQLITE_CANTOPEN));
  auto conn = TRY(guard([&] {
    Connection opened(path.native(),
                      SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI |
                          SQLite::OPEN_NOMUTEX,
                      kBusyTimeoutMs);
    sqlite3_extended_result_codes(opened.getHandle(), 1);
    return opened;
  }));
  // On failure the connection goes out of scope here and is closed.
  TRY(settings(conn));
  return conn;
}

Result<Connection> open(const std::filesystem::path& path) {
  auto conn = TRY(connect(path));
  TRY(lay_out(conn));
  return conn;
}

Result<void> init(Connection& conn) {
  TRY(settings(conn));
  return lay_out(conn);
}

}  // namespace corvanto::db
