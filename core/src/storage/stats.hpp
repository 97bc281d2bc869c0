#pragma once
// What the settings screen shows about the venue database: its size, what fills it, how much it
// holds and since when it is in use; and what clearing the trading history answers.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::storage {

struct StorageSize {
  std::int64_t db_bytes = 0;
  std::int64_t wal_bytes = 0;          // the "-wal" file beside the database; 0 when missing
  std::int64_t total_bytes = 0;        // db_bytes + wal_bytes
  std::int64_t reclaimable_bytes = 0;  // free pages × page size: what compaction gives back
};

// Sums of the lengths of stored values.
struct ContentBytes {
  std::int64_t log_bytes = 0;
  std::int64_t images_bytes = 0;  // display copies and thumbnails
  std::int64_t catalog_bytes = 0;
  std::int64_t close_queue_bytes = 0;
};

struct DatabaseCounts {
  std::int64_t events = 0;
  std::int64_t orders = 0;
  std::int64_t tenders = 0;
  std::int64_t register_sessions = 0;
  std::int64_t staff = 0;
  std::int64_t active_devices = 0;
  std::int64_t cached_images = 0;
  std::int64_t pending_closes = 0;
  std::int64_t pending_offline_commands = 0;
  std::int64_t open_orders = 0;
  std::int64_t open_register_sessions = 0;
};

// What `since` rests on: the creation stamp, else the first stored event, else nothing.
enum class AgeBasis { Created, FirstActivity, Unused };

struct DatabaseStats {
  std::string db_file;  // last part of the path, invalid UTF-8 replaced; empty when none
  StorageSize size;
  ContentBytes content;
  DatabaseCounts counts;
  AgeBasis age_basis = AgeBasis::Unused;
  std::optional<std::string> since;
  std::optional<std::string> last_event_at;
  std::optional<std::string> first_business_date;
  std::optional<std::string> last_business_date;
  std::int64_t epoch = 0;
  std::optional<std::string> schema_app_version;
};

struct ClearedHistory {
  std::int64_t events = 0;
  std::int64_t orders = 0;
  std::int64_t new_epoch = 0;
};

// Gathers the statistics of the open database whose file is at `path`. Any failing statement
// ends it with that error; a file size that cannot be read counts 0.
db::Result<DatabaseStats> stats(SQLite::Database& conn, const std::filesystem::path& path);

// The JSON forms, members in their fixed order, nothing left out (absent values are null).
nlohmann::ordered_json to_json(const DatabaseStats& stats);
nlohmann::ordered_json to_json(const ClearedHistory& cleared);
std::string_view age_basis_name(AgeBasis basis);

}  // namespace corvanto::storage
