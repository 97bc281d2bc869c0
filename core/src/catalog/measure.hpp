#pragma once
// The unit words an item may be sold by. Only what the catalog needs of the inventory's units:
// recognising a word and telling measured units from count units.
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::types {

// The outcome of reading a unit word: no unit (an empty word), a unit (its lower-case word), or
// not a unit.
struct Measure {
  enum class Kind { none, unit, not_a_unit } kind = Kind::none;
  std::string word;  // the canonical lower-case word when kind is unit
};

// Trims the word and compares it without regard to ASCII letter case.
Measure parse_measure(std::string_view word);

// Weight, volume, length, area and time; false for count units and for no unit.
bool is_measured_unit(std::string_view canonical_word);

}  // namespace corvanto::types
