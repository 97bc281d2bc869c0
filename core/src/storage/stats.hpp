#pragma once
// What the settings screen shows about the venue database: its size, what fills it, how much it
// holds and since when it is in use; and what clearing the trading history answers. The JSON is
// written by hand (to_json below); the descriptions beside the records give the front end their
// types, and a test holds the two to the same text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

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

constexpr auto describe(records::Tag<StorageSize>) {
  using namespace records;
  using S = StorageSize;
  return record<S>("StorageSize", skip_unknown, field("dbBytes", &S::db_bytes), field("walBytes", &S::wal_bytes),
                   field("totalBytes", &S::total_bytes), field("reclaimableBytes", &S::reclaimable_bytes));
}

constexpr auto describe(records::Tag<ContentBytes>) {
  using namespace records;
  using C = ContentBytes;
  return record<C>("ContentBytes", skip_unknown, field("logBytes", &C::log_bytes),
                   field("imagesBytes", &C::images_bytes), field("catalogBytes", &C::catalog_bytes),
                   field("closeQueueBytes", &C::close_queue_bytes));
}

constexpr auto describe(records::Tag<DatabaseCounts>) {
  using namespace records;
  using C = DatabaseCounts;
  return record<C>("DatabaseCounts", skip_unknown, field("events", &C::events), field("orders", &C::orders),
                   field("tenders", &C::tenders), field("registerSessions", &C::register_sessions),
                   field("staff", &C::staff), field("activeDevices", &C::active_devices),
                   field("cachedImages", &C::cached_images), field("pendingCloses", &C::pending_closes),
                   field("pendingOfflineCommands", &C::pending_offline_commands),
                   field("openOrders", &C::open_orders), field("openRegisterSessions", &C::open_register_sessions));
}

constexpr auto describe(records::Tag<AgeBasis>) {
  return records::variants<AgeBasis>("created", "first_activity", "unused");
}

constexpr auto describe(records::Tag<DatabaseStats>) {
  using namespace records;
  using D = DatabaseStats;
  return record<D>("DatabaseStats", skip_unknown, field("dbFile", &D::db_file), field("size", &D::size),
                   field("content", &D::content), field("counts", &D::counts), field("ageBasis", &D::age_basis),
                   field("since", &D::since), field("lastEventAt", &D::last_event_at),
                   field("firstBusinessDate", &D::first_business_date),
                   field("lastBusinessDate", &D::last_business_date), field("epoch", &D::epoch),
                   field("schemaAppVersion", &D::schema_app_version));
}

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
