#pragma once
// The own settings of the reservation book, the pre-order desk and the supply page, read as the
// engine answers them to those pages, each with the default its page starts from.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/error.hpp"

namespace corvanto::config {

// "reservations.bookableKinds": the kinds "table" and "staff" the stored list names, always table
// first; nothing when it names neither or is no list, where the page goes by its floor plan.
std::optional<std::vector<std::string>> bookable_kinds(std::string_view text);

// One of these pages' plain values as they use it; nothing for any other key.
//   reservations.defaultDurationMin, reservations.slotMin: whole minutes above 0, else 90 and 15
//   preorders.printSlip: on unless the text is exactly "false"
//   supply.city: the text trimmed, "" when none is stored
std::optional<records::Json> booking_scalar(std::string_view key, const std::optional<std::string>& text);

}  // namespace corvanto::config
