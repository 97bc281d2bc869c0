/*
 * Stores, reads and clears cached pictures with one SQL statement per step, one row for each url.
 * Lookups tell a url that is not held (an empty optional) from a database failure (an error).
 * Blobs are copied into vectors before their statement goes away, so results do not depend on the
 * connection. The listing, the size total and the digest work from lengths and times and never
 * load the pictures.
 */
#include "images/cache.hpp"

#include <set>

#include <SQLiteCpp/Statement.h>

#include "records/json_text.hpp"
#include "util/digest.hpp"

namespace corvanto::images {
namespace {

// SQLite's blob pointer holds only until the statement is stepped, reset or destroyed, hence the
// copy.
Bytes blob_of(const SQLite::Column& column) {
  const auto* data = static_cast<const std::uint8_t*>(column.getBlob());
  return Bytes(data, data + column.getBytes());
}

void bind_blob(SQLite::Statement& q, int index, const Bytes& bytes) {
  q.bind(index, bytes.data(), static_cast<int>(bytes.size()));
}

// Each non-empty url once, in order of first appearance.
std::vector<std::string> distinct(const std::vector<std::string>& urls) {
  std::vector<std::string> out;
  // The views point into the caller's strings, not into `out`, whose strings may move as it grows.
  std::set<std::string_view> seen;
  for (const auto& url : urls)
    if (!url.empty() && seen.insert(url).second) out.push_back(url);
  return out;
}

}  // namespace

std::string ImageCacheEntry::to_json_text() const {
  std::string out = "{\"url\":";
  records::append_string(out, url);
  out += ",\"contentType\":";
  records::append_string(out, content_type);
  out += ",\"fetchedAt\":";
  records::append_string(out, fetched_at);
  out += ",\"bytesLen\":" + std::to_string(bytes_len);
  // A picture without a thumbnail writes null here, so the key stays present.
  out += ",\"thumbBytesLen\":" + (thumb_bytes_len ? std::to_string(*thumb_bytes_len) : "null");
  return out + "}";
}

db::Result<void> store(SQLite::Database& conn, std::string_view url, const Renditions& picture,
                       std::string_view fetched_at) {
  return db::guard([&] {
    // The url is the conflict key: a second store overwrites every other column of the row instead
    // of failing or adding a row.
    SQLite::Statement q(conn,
                        "INSERT INTO image_cache (url, content_type, bytes, fetched_at, "
                        "thumb_bytes, thumb_content_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                        "ON CONFLICT(url) DO UPDATE SET content_type = ?2, bytes = ?3, "
                        "fetched_at = ?4, thumb_bytes = ?5, thumb_content_type = ?6");
    q.bind(1, std::string(url));
    q.bind(2, picture.content_type);
    bind_blob(q, 3, picture.bytes);
    q.bind(4, std::string(fetched_at));
    if (picture.thumb) {
      bind_blob(q, 5, picture.thumb->bytes);
      q.bind(6, picture.thumb->content_type);
    } else {
      // Bound without a value, both columns become NULL, so a new picture without a thumbnail also
      // removes the thumbnail of the one it replaces.
      q.bind(5);
      q.bind(6);
    }
    q.exec();
  });
}

db::Result<std::optional<CachedImage>> get(SQLite::Database& conn, std::string_view url) {
  return db::guard([&]() -> std::optional<CachedImage> {
    SQLite::Statement q(conn, "SELECT content_type, bytes FROM image_cache WHERE url = ?1");
    q.bind(1, std::string(url));
    if (!q.executeStep()) return std::nullopt;
    return CachedImage{q.getColumn(0).getString(), blob_of(q.getColumn(1))};
  });
}

db::Result<std::optional<CachedImage>> get_thumb(SQLite::Database& conn, std::string_view url) {
  return db::guard([&]() -> std::optional<CachedImage> {
    // The type is chosen by whether thumb_bytes is NULL, the same condition coalesce uses for the
    // bytes, so a type is never paired with the other copy's bytes.
    SQLite::Statement q(conn,
                        "SELECT CASE WHEN thumb_bytes IS NULL THEN content_type "
                        "ELSE thumb_content_type END, coalesce(thumb_bytes, bytes) "
                        "FROM image_cache WHERE url = ?1");
    q.bind(1, std::string(url));
    if (!q.executeStep()) return std::nullopt;
    return CachedImage{q.getColumn(0).getString(), blob_of(q.getColumn(1))};
  });
}

db::Result<std::vector<HeldThumb>> get_thumbs(SQLite::Database& conn,
                                              const std::vector<std::string>& urls) {
  std::vector<HeldThumb> out;
  for (const auto& url : distinct(urls)) {
    auto held = get_thumb(conn, url);
    // One failed lookup gives up the whole call; the thumbnails gathered so far are dropped.
    if (!held) return std::unexpected(std::move(held).error());
    if (*held) out.push_back({url, std::move((*held)->content_type), std::move((*held)->bytes)});
  }
  return out;
}

db::Result<std::vector<ImageCacheEntry>> list(SQLite::Database& conn) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT url, content_type, fetched_at, length(bytes), length(thumb_bytes) "
                        "FROM image_cache ORDER BY fetched_at DESC, url ASC");
    std::vector<ImageCacheEntry> out;
    while (q.executeStep()) {
      ImageCacheEntry entry{q.getColumn(0).getString(), q.getColumn(1).getString(),
                            q.getColumn(2).getString(), q.getColumn(3).getInt64(), std::nullopt};
      // length() of a NULL thumbnail is NULL, not 0, which keeps "no thumbnail" apart from a
      // length.
      if (!q.getColumn(4).isNull()) entry.thumb_bytes_len = q.getColumn(4).getInt64();
      out.push_back(std::move(entry));
    }
    return out;
  });
}

db::Result<std::vector<std::string>> missing(SQLite::Database& conn,
                                             const std::vector<std::string>& urls) {
  return db::guard([&] {
    SQLite::Statement q(conn, "SELECT 1 FROM image_cache WHERE url = ?1");
    std::vector<std::string> out;
    for (const auto& url : distinct(urls)) {
      q.bind(1, url);
      if (!q.executeStep()) out.push_back(url);
      // The one statement serves all urls. SQLite refuses to bind to a statement that has been
      // stepped and not reset, so this must come before the next round.
      q.reset();
    }
    return out;
  });
}

db::Result<bool> remove(SQLite::Database& conn, std::string_view url) {
  return db::guard([&] {
    SQLite::Statement q(conn, "DELETE FROM image_cache WHERE url = ?1");
    q.bind(1, std::string(url));
    // False means the url was not held; that is not an error.
    return q.exec() > 0;
  });
}

// Returns the number of rows deleted.
db::Result<std::int64_t> prune(SQLite::Database& conn, const std::vector<std::string>& keep) {
  return db::guard([&]() -> std::int64_t {
    if (keep.empty()) return conn.exec("DELETE FROM image_cache");
    std::string sql = "DELETE FROM image_cache WHERE url NOT IN (";
    // One placeholder per url: three urls give "NOT IN (?,?,?)". The urls themselves are bound,
    // never pasted into the SQL. Parameters count from 1, hence i + 1 below. A url listed twice
    // only takes a second placeholder.
    for (std::size_t i = 0; i < keep.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    SQLite::Statement q(conn, sql);
    for (std::size_t i = 0; i < keep.size(); ++i) q.bind(static_cast<int>(i + 1), keep[i]);
    return q.exec();
  });
}

db::Result<std::int64_t> total_bytes(SQLite::Database& conn) {
  return db::guard([&] {
    // Without the inner coalesce, a row with no thumbnail would add up to NULL and sum() would
    // skip its display copy too. The outer one turns the NULL sum of an empty table into 0. Rows
    // of 100 bytes with a 20-byte thumbnail and 50 bytes without give 170.
    SQLite::Statement q(conn,
                        "SELECT coalesce(sum(length(bytes) + coalesce(length(thumb_bytes), 0)), 0) "
                        "FROM image_cache");
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

db::Result<std::string> cache_digest(SQLite::Database& conn) {
  return db::guard([&] {
    // The fixed order makes two caches with the same rows agree, whatever order they were filled
    // in. The picture bytes are not hashed: storing a url again under the same fetched_at leaves
    // the digest as it was.
    SQLite::Statement q(conn, "SELECT url, fetched_at FROM image_cache ORDER BY url");
    std::string input;
    while (q.executeStep()) {
      input += q.getColumn(0).getString();
      // The separators keep neighbouring fields apart, so characters moving from one field to the
      // next change the input.
      input += '\x1f';
      input += q.getColumn(1).getString();
      input += '\x1e';
    }
    return util::sha256_hex(input);
  });
}

}  // namespace corvanto::images
