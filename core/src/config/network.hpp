#pragma once
// The main terminal's network services and the time clock's long-shift threshold.
#include <cstdint>

#include "config/store.hpp"

namespace corvanto::config {

// The ports the main terminal serves on when the venue has set none: the devices' server (also
// the port a master address means when it names none) and the assistant's door.
inline constexpr std::uint16_t kDefaultLanPort = 7355;
inline constexpr std::uint16_t kDefaultAgentPort = 7356;

// "lan.enabled"; when never written, on while some active device other than the main terminal
// and the assistant is registered.
Read<bool> lan_enabled(SQLite::Database& db);
// "lan.port", kDefaultLanPort when absent, unusable or below 1024.
Read<std::uint16_t> lan_port(SQLite::Database& db);
// "lan.advertise", on when absent.
Read<bool> lan_advertise(SQLite::Database& db);
// "agent.enabled", off when absent.
Read<bool> agent_enabled(SQLite::Database& db);
// "agent.port", kDefaultAgentPort when absent, unusable or below 1024.
Read<std::uint16_t> agent_port(SQLite::Database& db);
// "timeclock.longShiftHours", 14 when absent, unusable or below 1.
Read<std::int64_t> timeclock_long_shift_hours(SQLite::Database& db);

}  // namespace corvanto::config
