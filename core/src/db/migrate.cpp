#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "catalog/index.hpp"
#include "db/columns.hpp"
#include "db/introspect.hpp"
#include "db/migrations.hpp"
#include "pin/pin.hpp"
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
  TRY(backfill_phone_digits(conn));
  TRY(attribute_b2b_documents(conn));
  TRY(backfill_b2b_history(conn));
  TRY(backfill_unit_costs(conn));
  TRY(grant_labels_job(conn));
  // A bare PIN proof left by an older release is stretched now rather than at its owner's next
  // sign-in, so none stays on disk.
  TRY(pin::upgrade_legacy_records(conn));
  if (TRY(has_table(conn, "catalog_cache")) && TRY(has_table(conn, "catalog_barcodes")) &&
      TRY(has_table(conn, "catalog_items")))
    TRY(catalog::rebuild_catalog_index(conn));
  return {};
}

}  // namespace corvanto::db
