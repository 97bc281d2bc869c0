#pragma once
// Thumbnails for the image cache: pictures cached before thumbnails existed get their display
// copy and thumbnail made at open.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::images {

struct Renditions {
  std::string content_type;  // of the display copy
  std::vector<std::uint8_t> bytes;
  std::string thumb_content_type;
  std::vector<std::uint8_t> thumb_bytes;
};

// The display copy and thumbnail of a picture, or nothing when none can be made.
std::optional<Renditions> renditions(std::string_view content_type,
                                     std::span<const std::uint8_t> bytes);

// Makes the renditions of every cached picture without a thumbnail and stores them; gives how
// many pictures it completed. A picture without renditions stays as it is and is tried again at
// the next run.
db::Result<std::int64_t> backfill_thumbs(SQLite::Database& conn);

}  // namespace corvanto::images
