#include "startup/startup.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "catalog/index.hpp"
#include "db/transaction.hpp"
#include "erasure/scrub.hpp"
#include "images/thumbs.hpp"
#include "pin/pin.hpp"
#include "projection/phone_digits.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::startup {
namespace {

using db::Connection;

// Looks again at every open at phones without digits; a phone holding no digit stays NULL.
db::Result<void> backfill_phone_digits(Connection& conn) {
  if (!TRY(db::has_column(conn, "customers", "phone_digits"))) return {};
  return db::in_transaction(conn, [&] {
    std::vector<std::pair<std::string, std::optional<std::string>>> digits;
    {
      SQLite::Statement q(
          conn, "SELECT id, phone FROM customers WHERE phone IS NOT NULL AND phone_digits IS NULL");
      while (q.executeStep())
        digits.emplace_back(q.getColumn(0).getString(),
                            projection::phone_digits(q.getColumn(1).getString()));
    }
    SQLite::Statement update(conn, "UPDATE customers SET phone_digits = ?2 WHERE id = ?1");
    for (const auto& [id, value] : digits) {
      update.bind(1, id);
      if (value)
        update.bind(2, *value);
      else
        update.bind(2);
      update.exec();
      update.reset();
    }
  });
}

// A bare PIN proof left by an older release is stretched now rather than at its owner's next
// sign-in, so none stays on disk.
db::Result<void> stretch_bare_pins(Connection& conn) {
  TRY(pin::upgrade_legacy_records(conn));
  return {};
}

db::Result<void> rebuild_catalog_index(Connection& conn) {
  for (const char* table : {"catalog_cache", "catalog_barcodes", "catalog_items"})
    if (!TRY(db::has_table(conn, table))) return {};
  return catalog::rebuild_catalog_index(conn);
}

// Tiles fall back to the full picture, so a failure here must not keep the venue closed.
db::Result<void> backfill_thumbs(Connection& conn) {
  if (auto thumbs = images::backfill_thumbs(conn); !thumbs)
    util::logger("corvanto_pos_core::db")
        ->warn("db: image thumbnail backfill failed, tiles fall back to full size: {}",
               thumbs.error());
  return {};
}

// The start-up list, in the order the fix-ups run.
constexpr db::Result<void> (*kFixUps[])(Connection&) = {
    backfill_phone_digits,
    stretch_bare_pins,
    rebuild_catalog_index,
    erasure::scrub_at_open,
    backfill_thumbs,
};

}  // namespace

db::Result<Connection> open(const std::filesystem::path& path) {
  auto conn = TRY(db::open(path));
  // On failure the connection goes out of scope here and is closed.
  for (auto fix_up : kFixUps) TRY(fix_up(conn));
  return conn;
}

}  // namespace corvanto::startup
