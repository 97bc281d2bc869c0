/*
 * Fills one DatabaseStats from a series of small queries on the open connection, plus two file
 * sizes asked of the file system. TRY leaves at the first failing query, so the caller gets either
 * a complete record or an error, never a half-filled one.
 */
#include "storage/stats.hpp"

#include <system_error>

#include <SQLiteCpp/Statement.h>

#include "db/db.hpp"
#include "storage/scalar.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::storage {
namespace {

// The error_code overload reports a missing file without throwing. The code must be checked before
// the size is used, since a failed call returns the largest unsigned value.
std::int64_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

// "/data/venue.db" gives "venue.db"; a path ending in a slash, or in "." or "..", gives an empty
// name.
std::string file_name_of(const std::filesystem::path& path) {
  auto name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  // Malformed bytes become U+FFFD so that the name can go into JSON text.
  return util::utf8::lossy(name.native());
}

// Binds the key as a parameter, which text() has no means to do. A missing row and a stored NULL
// both come back as nothing.
db::Result<std::optional<std::string>> sync_value(SQLite::Database& conn, const char* key) {
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT value FROM sync_state WHERE key = ?1");
    q.bind(1, key);
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

}  // namespace

db::Result<DatabaseStats> stats(SQLite::Database& conn, const std::filesystem::path& path) {
  DatabaseStats s;
  const std::int64_t page_size = TRY(pragma(conn, "page_size"));
  s.size.db_bytes = file_size_or_zero(path);
  // The suffix goes after the whole file name, as SQLite does it: "venue.db" is paired with
  // "venue.db-wal".
  s.size.wal_bytes = file_size_or_zero(std::filesystem::path(path.native() + "-wal"));
  s.counts.events = TRY(scalar(conn, "SELECT COUNT(*) FROM order_events"));
  auto created = TRY(sync_value(conn, "db.created_at"));
  // MIN over an empty table still gives a row, holding NULL, which text() turns into nothing.
  auto first_activity = TRY(text(conn, "SELECT MIN(created_at) FROM order_events"));
  // A creation stamp wins even when the first event is older.
  if (created) {
    s.age_basis = AgeBasis::Created;
    s.since = std::move(created);
  } else if (first_activity) {
    // With neither a stamp nor an event, the basis keeps its default of Unused and `since` stays
    // empty.
    s.age_basis = AgeBasis::FirstActivity;
    s.since = std::move(first_activity);
  }
  s.db_file = file_name_of(path);
  const std::int64_t free_pages = TRY(pragma(conn, "freelist_count"));

  // SUM over no rows is NULL, hence the COALESCE to 0. LENGTH counts bytes for a blob and
  // characters for text.
  s.content.log_bytes =
      TRY(scalar(conn, "SELECT COALESCE(SUM(LENGTH(payload)), 0) FROM order_events"));
  // Each sum has its own COALESCE: if no image had a thumbnail, a NULL second sum would otherwise
  // make the whole addition NULL.
  s.content.images_bytes = TRY(scalar(
      conn,
      "SELECT COALESCE(SUM(LENGTH(bytes)), 0) + COALESCE(SUM(LENGTH(thumb_bytes)), 0) "
      "FROM image_cache"));
  s.content.catalog_bytes =
      TRY(scalar(conn, "SELECT COALESCE(SUM(LENGTH(payload)), 0) FROM catalog_cache"));
  s.content.close_queue_bytes =
      TRY(scalar(conn, "SELECT COALESCE(SUM(LENGTH(payload)), 0) FROM close_queue"));

  auto& c = s.counts;
  c.orders = TRY(scalar(conn, "SELECT COUNT(*) FROM orders"));
  c.tenders = TRY(scalar(conn, "SELECT COUNT(*) FROM tenders"));
  c.register_sessions = TRY(scalar(conn, "SELECT COUNT(*) FROM register_sessions"));
  c.staff = TRY(scalar(conn, "SELECT COUNT(*) FROM staff"));
  c.active_devices = TRY(scalar(conn, "SELECT COUNT(*) FROM device_registry WHERE active = 1"));
  c.cached_images = TRY(scalar(conn, "SELECT COUNT(*) FROM image_cache"));
  c.pending_closes = TRY(scalar(conn, "SELECT COUNT(*) FROM close_queue WHERE status = 'pending'"));
  c.pending_offline_commands =
      TRY(scalar(conn, "SELECT COUNT(*) FROM offline_commands WHERE status = 'pending'"));
  // The same condition as in outstanding(); the two must change together, or this count and the
  // reset report will differ.
  c.open_orders = TRY(scalar(
      conn, "SELECT COUNT(*) FROM orders WHERE status NOT IN ('closed', 'voided', 'written_off')"));
  c.open_register_sessions =
      TRY(scalar(conn, "SELECT COUNT(*) FROM register_sessions WHERE closed_at IS NULL"));

  s.last_event_at = TRY(text(conn, "SELECT MAX(created_at) FROM order_events"));
  s.first_business_date = TRY(text(conn, "SELECT MIN(business_date) FROM order_events"));
  s.last_business_date = TRY(text(conn, "SELECT MAX(business_date) FROM order_events"));
  s.epoch = TRY(db::venue_epoch(conn));
  s.schema_app_version =
      TRY(text(conn, "SELECT value FROM sync_state WHERE key = 'schema.app_version'"));

  s.size.total_bytes = s.size.db_bytes + s.size.wal_bytes;
  // With 25 free pages of 4096 bytes this is 102400. Free pages lie inside the database file, so
  // they are already part of the total.
  s.size.reclaimable_bytes = free_pages * page_size;
  return s;
}

}  // namespace corvanto::storage
