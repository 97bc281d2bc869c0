#pragma once
// The database's destructive upkeep: clearing the trading history (also the training copy's),
// emptying a venue's setup, and compaction. Each runs on a connection the caller opened for it,
// with nothing else writing the file.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "storage/stats.hpp"

namespace corvanto::storage {

constexpr auto describe(records::Tag<ClearedHistory>) {
  using namespace records;
  using C = ClearedHistory;
  return record<C>("ClearedHistory", skip_unknown, field("events", &C::events), field("orders", &C::orders),
                   field("newEpoch", &C::new_epoch));
}

// What clearing the trading history answers: the counts, and the backup (and its report) taken
// before.
struct ClearOutcome {
  ClearedHistory cleared;
  std::string backup_name;
  std::optional<std::string> report_path;  // none when the report could not be written
};

constexpr auto describe(records::Tag<ClearOutcome>) {
  using namespace records;
  using C = ClearOutcome;
  return record<C>("ClearOutcome", skip_unknown, field("cleared", &C::cleared),
                   field("backupName", &C::backup_name), field("reportPath", &C::report_path));
}

// In one transaction: empties `read_tables` (the projection's, in its order: this area lies below
// the projection and is handed them), the event log, the daily-close queue, the offline buffer
// and a replica's stream position, and raises the venue epoch by one. The setup (staff,
// configuration, devices, catalog, caches) stays. Nothing remains of a failed clearing.
db::Result<ClearedHistory> clear_trading_history(SQLite::Database& conn, std::span<const std::string> read_tables);

// In one transaction: empties every table but sync_state, whose rows all go but "db.created_at",
// and raises the venue epoch by one. The schema stays.
db::Result<void> reset_venue_setup(SQLite::Database& conn);

// A setting's key and the text it is stored with.
using TrainingSetting = std::pair<std::string_view, std::string_view>;

// Turns a copy of the venue into one staff may practise on: its history cleared, every service
// that reaches outside the till switched off (`settings`, `config::kTrainingSettings`), its
// off-site backup settings, mail and business documents gone.
db::Result<ClearedHistory> prepare_training_copy(SQLite::Database& conn, std::span<const std::string> read_tables,
                                                 std::span<const TrainingSetting> settings);

// "VACUUM": gives the free pages back to the file system.
db::Result<void> compact(SQLite::Database& conn);

}  // namespace corvanto::storage
