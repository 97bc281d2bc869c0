#include <algorithm>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/columns.hpp"
#include "db/introspect.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/transaction.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::db {
namespace {

auto migrate_log() { return util::logger("corvanto_pos_core::db"); }

}  // namespace

Result<void> add_missing_columns(Connection& conn, bool fresh) {
  for (const ColumnEntry& entry : column_list()) {
    if (!TRY(has_table(conn, entry.table))) continue;
    if (TRY(has_column(conn, entry.table, entry.column))) continue;
    // Identifiers and declarations come from the compiled-in list only.
    TRY(guard([&] {
      conn.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", entry.table, entry.column,
                            entry.declaration));
    }));
    if (!fresh) migrate_log()->info("db: added missing column {}.{}", entry.table, entry.column);
  }
  return {};
}

Result<void> widen_order_items_index(Connection& conn) {
  const auto key_columns = TRY(guard([&] {
    SQLite::Statement q(conn, "SELECT count(*) FROM pragma_index_info('idx_order_items_order')");
    q.executeStep();
    return q.getColumn(0).getInt();
  }));
  const bool interim = TRY(guard([&] {
    SQLite::Statement q(
        conn, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = "
              "'idx_order_items_order_total'");
    return q.executeStep();
  }));
  if (key_columns != 1 && !interim) return {};
  const auto& wide = *std::ranges::find(
      schema::indexes(), std::string_view("idx_order_items_order"), &schema::Index::name);
  TRY(in_transaction(conn, [&] {
    conn.exec("DROP INDEX IF EXISTS idx_order_items_order_total");
    if (key_columns == 1) {
      conn.exec("DROP INDEX idx_order_items_order");
      conn.exec(schema::create_index_sql(wide));
    }
  }));
  migrate_log()->info("db: idx_order_items_order now holds what an order total reads of a line");
  return {};
}

Result<void> migrate(Connection& conn, bool fresh) {
  TRY(add_missing_columns(conn, fresh));
  TRY(relax_external_order_brand(conn));
  TRY(rescale_stock(conn));
  TRY(attribute_b2b_documents(conn));
  TRY(backfill_b2b_history(conn));
  TRY(backfill_unit_costs(conn));
  TRY(grant_labels_job(conn));
  TRY(widen_order_items_index(conn));
  return {};
}

}  // namespace corvanto::db
