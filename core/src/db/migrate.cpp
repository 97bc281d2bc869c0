#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/columns.hpp"
#include "db/introspect.hpp"
#include "db/migrations.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::db {
namespace {

auto migrate_log() { return util::logger("corvanto_pos_core::db"); }

}  // namespace

Result<void> add_missing_columns(Connection& conn) {
  for (const ColumnEntry& entry : column_list()) {
    if (!TRY(has_table(conn, entry.table))) continue;
    if (TRY(has_column(conn, entry.table, entry.column))) continue;
    // Identifiers and declarations come from the compiled-in list only.
    TRY(guard([&] {
      conn.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", entry.table, entry.column,
                            entry.declaration));
    }));
    migrate_log()->info("db: added missing column {}.{}", entry.table, entry.column);
  }
  return {};
}

Result<void> migrate(Connection& conn) {
  TRY(add_missing_columns(conn));
  TRY(relax_external_order_brand(conn));
  TRY(rescale_stock(conn));
  TRY(attribute_b2b_documents(conn));
  TRY(backfill_b2b_history(conn));
  TRY(backfill_unit_costs(conn));
  TRY(grant_labels_job(conn));
  return {};
}

}  // namespace corvanto::db
