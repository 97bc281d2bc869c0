#pragma once
// The main terminal's network services and the time clock's long-shift threshold.
#include <cstdint>

#include "config/store.hpp"

namespace corvanto::config {

// "lan.enabled"; when never written, on while some active device other than the main terminal
// and the assistant is registered.
Read<bool> lan_enabled(SQLite::Database& db);
// "lan.port", 7355 when absent, unusable or below 1024.
Read<std::uint16_t> lan_port(SQLite::Database& db);
// "lan.advertise", on when absent.
Read<bool> lan_advertise(SQLite::Database& db);
// "agent.enabled", off when absent.
Read<bool> agent_enabled(SQLite::Database& db);
// "agent.port", 7356 when absent, unusable or below 1024.
Read<std::uint16_t> agent_port(SQLite::Database& db);
// "timeclock.longShiftHours", 14 when absent, unusable or below 1.
Read<std::int64_t> timeclock_long_shift_hours(SQLite::Database& db);

}  // namespace corvanto::config
