/*
 * Turns stored settings text into the main terminal's network switches, its two ports and the
 * long-shift threshold. For ports and hours, absent or unusable text gives the default, while an
 * error from the store leaves through TRY and is never replaced by one.
 */
#include "config/network.hpp"
#include "config/rows.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include "config/text.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

// COUNT(*) yields one row even for an empty table, so column 0 is read without testing the step. A
// row whose role is NULL is not counted, since NULL NOT IN (...) is not true in SQL.
Read<std::int64_t> active_devices_besides_master(SQLite::Database& db) {
  return corvanto::db::guard([&] {
    SQLite::Statement query(db,
                            "SELECT COUNT(*) FROM device_registry WHERE active = 1 AND role NOT IN "
                            "('master', 'agent')");
    query.executeStep();
    return query.getColumn(0).getInt64();
  });
}

// Ports below 1024 need privileges the program never has, so they mean the default.
Read<std::uint16_t> port(SQLite::Database& db, std::string_view key, std::uint16_t fallback) {
  auto text = TRY(value(db, key));
  if (!text) return fallback;
  auto number = parse_whole_trimmed<std::uint16_t>(*text);
  if (!number || *number < 1024) return fallback;
  return *number;
}

}  // namespace

Read<bool> lan_enabled(SQLite::Database& db) {
  auto text = TRY(value(db, row::lan_enabled.key));
  if (text) return switch_text_on(*text);
  return TRY(active_devices_besides_master(db)) > 0;
}

Read<std::uint16_t> lan_port(SQLite::Database& db) { return port(db, row::lan_port.key, kDefaultLanPort); }

Read<bool> lan_advertise(SQLite::Database& db) { return switch_on(db, row::lan_advertise.key, true); }

Read<bool> agent_enabled(SQLite::Database& db) { return switch_on(db, row::agent_enabled.key, false); }

Read<std::uint16_t> agent_port(SQLite::Database& db) { return port(db, row::agent_port.key, kDefaultAgentPort); }

Read<std::int64_t> timeclock_long_shift_hours(SQLite::Database& db) {
  constexpr std::int64_t fallback = 14;
  auto text = TRY(value(db, row::timeclock_long_shift_hours.key));
  if (!text) return fallback;
  auto hours = parse_whole_trimmed<std::int64_t>(*text);
  // A stored 0 or negative number gives 14; 1 is the lowest threshold kept.
  if (!hours || *hours < 1) return fallback;
  return *hours;
}

}  // namespace corvanto::config
