/*
 * Fills in thumbnails by first listing the URL and content type of each row whose `thumb_bytes` is
 * NULL, then loading, rendering and updating those rows one by one. The load and update statements
 * are reused across the loop, so each is reset before it is bound again. No transaction is opened
 * here, so unless the caller has one open, each update commits by itself.
 */
#include "images/thumbs.hpp"

#include <SQLiteCpp/Statement.h>

#include "images/images.hpp"
#include "util/log.hpp"

namespace corvanto::images {

db::Result<std::int64_t> backfill_thumbs(SQLite::Database& conn) {
  return db::guard([&] {
    // The pictures are loaded one at a time: the cache may hold far more than fits in memory.
    std::vector<std::pair<std::string, std::string>> pending;
    {
      SQLite::Statement q(conn,
                          "SELECT url, content_type FROM image_cache WHERE thumb_bytes IS NULL");
      while (q.executeStep())
        pending.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
    }
    SQLite::Statement load(conn, "SELECT bytes FROM image_cache WHERE url = ?1");
    SQLite::Statement update(conn,
                             "UPDATE image_cache SET content_type = ?2, bytes = ?3, "
                             "thumb_bytes = ?4, thumb_content_type = ?5 WHERE url = ?1");
    std::int64_t completed = 0;
    for (const auto& [url, content_type] : pending) {
      load.bind(1, url);
      // A row listed above but gone by now gives no result and is passed over without being
      // counted.
      if (!load.executeStep()) {
        load.reset();
        continue;
      }
      auto blob = load.getColumn(0);
      const auto* data = static_cast<const std::uint8_t*>(blob.getBlob());
      // The blob pointer is valid only until the statement is stepped or reset, so the bytes are
      // copied before the reset below.
      Bytes bytes(data, data + blob.getBytes());
      load.reset();
      auto made = renditions(content_type, bytes);
      if (!made.thumb) continue;
      update.bind(1, url);
      update.bind(2, made.content_type);
      update.bind(3, made.bytes.data(), static_cast<int>(made.bytes.size()));
      update.bind(4, made.thumb->bytes.data(), static_cast<int>(made.thumb->bytes.size()));
      update.bind(5, made.thumb->content_type);
      update.exec();
      update.reset();
      ++completed;
    }
    if (completed > 0)
      util::logger("corvanto_pos_core::images")
          ->info("images: generated {} thumbnail(s) for previously cached photos", completed);
    return completed;
  });
}

}  // namespace corvanto::images
