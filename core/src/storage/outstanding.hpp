#pragma once
// Work still unfinished in a database about to be emptied, and the plain-text report written
// beside the backup taken before a clearing or a reset: what was deleted, by whom, when, why,
// and how to bring it back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "storage/stats.hpp"

namespace corvanto::storage {

struct Outstanding {
  std::vector<std::string> pending_close_dates;  // ascending
  std::int64_t pending_closes = 0;
  std::int64_t pending_offline_commands = 0;
  std::int64_t open_orders = 0;
  std::int64_t open_register_sessions = 0;

  bool any() const {
    return pending_closes > 0 || pending_offline_commands > 0 || open_orders > 0 || open_register_sessions > 0;
  }
};

// Only reads; the first failing statement is the answer.
db::Result<Outstanding> outstanding(SQLite::Database& conn);

// The report's text, every line ending in a line feed. `stats` are those taken before the act.
std::string render_reset_report(std::string_view action, std::string_view time, std::string_view version,
                                std::string_view staff_id, std::string_view reason, const DatabaseStats& stats,
                                const Outstanding& outstanding);

}  // namespace corvanto::storage
