#pragma once
// The own settings of the reservation book, the pre-order desk and the supply page, read as the
// engine answers them to those pages, each with the default its page starts from.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"

namespace corvanto::config {

// "reservations.bookableKinds": the kinds "table" and "staff" the stored list names, always table
// first; nothing when it names neither or is no list, where the page goes by its floor plan.
std::optional<std::vector<std::string>> bookable_kinds(std::string_view text);

// The booking pages' minutes: a whole number above 0, else 90 for a booking's length and 15 for
// the slot.
Read<std::int64_t> booking_duration_minutes(SQLite::Database& db, std::string_view key);
Read<std::int64_t> booking_slot_minutes(SQLite::Database& db, std::string_view key);

}  // namespace corvanto::config
