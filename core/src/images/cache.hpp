#pragma once
// The image cache table: pictures by the address they were fetched from, each a display copy and
// an optional thumbnail. Every function runs on the connection it is given; the writers are
// called by the engine under its lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "images/images.hpp"

namespace corvanto::images {

struct CachedImage {
  std::string content_type;
  Bytes bytes;
  bool operator==(const CachedImage&) const = default;
};

struct HeldThumb {
  std::string url;
  std::string content_type;
  Bytes bytes;
};

struct ImageCacheEntry {
  std::string url;
  std::string content_type;
  std::string fetched_at;
  std::int64_t bytes_len = 0;
  std::optional<std::int64_t> thumb_bytes_len;
  // {"url","contentType","fetchedAt","bytesLen","thumbBytesLen"}, all always present.
  std::string to_json_text() const;
};

// Inserts or replaces the row of the url.
db::Result<void> store(SQLite::Database& conn, std::string_view url, const Renditions& picture,
                       std::string_view fetched_at);

db::Result<std::optional<CachedImage>> get(SQLite::Database& conn, std::string_view url);
// The thumbnail when there is one, else the display copy.
db::Result<std::optional<CachedImage>> get_thumb(SQLite::Database& conn, std::string_view url);
// Each url once, in order of first appearance, empty urls skipped, urls not held left out.
db::Result<std::vector<HeldThumb>> get_thumbs(SQLite::Database& conn,
                                              const std::vector<std::string>& urls);
// Newest first, then by url.
db::Result<std::vector<ImageCacheEntry>> list(SQLite::Database& conn);
db::Result<std::vector<std::string>> missing(SQLite::Database& conn,
                                             const std::vector<std::string>& urls);
db::Result<bool> remove(SQLite::Database& conn, std::string_view url);
// Deletes every row whose url the list does not name (every row for an empty list).
db::Result<std::int64_t> prune(SQLite::Database& conn, const std::vector<std::string>& keep);
db::Result<std::int64_t> total_bytes(SQLite::Database& conn);
// SHA-256 over url, 0x1F, fetched_at, 0x1E of every row by url: changes only when rows are
// stored or removed.
db::Result<std::string> cache_digest(SQLite::Database& conn);

}  // namespace corvanto::images
