// The engine's catalog, image-cache and media-store operations. The menu and the image cache are
// written only here, on the main terminal, under the engine lock.
#include <SQLiteCpp/Statement.h>

#include "catalog/index.hpp"
#include "db/transaction.hpp"
#include "engine/catalog.hpp"
#include "engine/payload.hpp"
#include "images/cache.hpp"
#include "images/images.hpp"
#include "media/store.hpp"
#include "records/catalog.hpp"
#include "records/json_text.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {
namespace {

// Absent is kept apart from changed, but update_catalog treats both as a menu to index and record.
enum class CacheRow { unchanged, changed, absent };

db::Result<CacheRow> compare_cache_row(SQLite::Database& conn, std::string_view brand,
                                       std::string_view etag, const std::string& payload) {
  return db::guard([&] {
    SQLite::Statement q(conn, "SELECT etag, payload FROM catalog_cache WHERE brand = ?1");
    q.bind(1, std::string(brand));
    if (!q.executeStep()) return CacheRow::absent;
    // Both must match: a new etag over the same payload still counts as a change and gets its
    // event.
    const bool same =
        q.getColumn(0).getString() == etag && q.getColumn(1).getString() == payload;
    return same ? CacheRow::unchanged : CacheRow::changed;
  });
}

db::Result<void> write_cache_row(SQLite::Database& conn, std::string_view brand,
                                 std::string_view etag, const std::string& payload,
                                 const std::string& now) {
  // One row is kept per brand, replaced in place by the next menu.
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) "
                        "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(brand) DO UPDATE SET "
                        "etag = ?2, payload = ?3, fetched_at = ?4");
    q.bind(1, std::string(brand));
    q.bind(2, std::string(etag));
    q.bind(3, payload);
    q.bind(4, now);
    q.exec();
  });
}

}  // namespace

Result<std::vector<records::Event>> CatalogCache::update_catalog(std::string_view brand,
                                                           std::string_view etag,
                                                           std::string_view payload,
                                                           const std::optional<std::string>& actor) {
  // Parsing and rewriting happen before the lock: a large menu must not hold up commands.
  auto normalised = catalog::normalise_menu(payload);
  if (!normalised)
    return std::unexpected(reject(records::RejectionCode::Invariant,
                                  "menu payload is not JSON: " + normalised.error()));
  // The result is used unchecked because this text has just come out of normalise_menu as JSON.
  const records::Json menu = *records::parse(*normalised);

  auto guard = lock();
  const std::string now_text = util::rfc3339_millis(clock());
  // The row, the index and the event that records the change commit together, so the log
  // never misses a menu the cache holds.
  return change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    // The comparison has to precede the write, after which the row would look unchanged each time.
    const CacheRow row = TRY(compare_cache_row(conn, brand, etag, *normalised));
    // Written even when nothing changed, so fetched_at shows the latest fetch.
    TRY(write_cache_row(conn, brand, etag, *normalised, now_text));
    // The index is checked for an unchanged menu too, so sending the same menu again repairs an
    // index that has fallen out of step with it.
    const bool level = TRY(catalog::index_is_level(conn, std::string(brand), menu));
    // The rebuild is given only the connection, not the menu, so the new row must already be
    // written for it to be seen.
    if (row != CacheRow::unchanged || !level) TRY(catalog::rebuild_catalog_index(conn));
    // An index repaired without a menu change is committed but records no event.
    if (row == CacheRow::unchanged) return std::nullopt;
    const records::CatalogUpdatedPayload event{std::string(brand), std::string(etag)};
    return Recorded{draft(std::nullopt, event), actor.value_or("system")};
  });
}

Result<void> CatalogCache::cache_image(std::string_view url, std::string_view content_type,
                                 std::span<const std::uint8_t> bytes) {
  // Decoding and resizing happen before the lock is taken.
  const images::Renditions picture = images::renditions(content_type, bytes);
  auto guard = lock();
  const std::string now = util::rfc3339_millis(clock());
  TRY(images::store(guard->conn, url, picture, now));
  return {};
}

// The lock is held for the whole removal, which keeps it from interleaving with cache_image or
// prune_images.
Result<bool> CatalogCache::delete_image(std::string_view url) {
  auto guard = lock();
  return TRY(images::remove(guard->conn, url));
}

Result<std::int64_t> CatalogCache::prune_images(const std::vector<std::string>& keep) {
  auto guard = lock();
  return TRY(images::prune(guard->conn, keep));
}

// The exchange succeeds only while no store is set. A later call changes nothing and its store is
// dropped, so readers never see the store swapped under them.
void CatalogCache::set_media_store(media::MediaStore store) {
  std::shared_ptr<const media::MediaStore> none;
  media_store_.compare_exchange_strong(
      none, std::make_shared<const media::MediaStore>(std::move(store)));
}

// Null until a store has been set, so callers must check. The shared pointer keeps the store alive
// for as long as the caller holds it, with no engine lock needed.
std::shared_ptr<const media::MediaStore> CatalogCache::media_store() const { return media_store_.load(); }

}  // namespace corvanto::engine
