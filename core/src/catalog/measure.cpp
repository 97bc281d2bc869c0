/*
 * Matches a sale word against two fixed lists, measured and counted. parse_measure accepts a word
 * from either and hands it on in lower case, the form is_measured_unit expects.
 */
#include "catalog/measure.hpp"

#include <algorithm>
#include <array>

#include "util/utf8.hpp"

namespace corvanto::types {
namespace {

// Entries must be lower case, since the word is lower-cased before the comparison.
constexpr std::array<std::string_view, 18> kMeasured = {
    "g", "kg", "lb", "oz", "jin", "l", "ml", "gal", "floz",
    "m", "cm", "ft", "yd", "sqm", "sqft", "h", "min", "day"};
constexpr std::array<std::string_view, 7> kCounted = {"pc",  "pack", "box",    "bottle",
                                                      "can", "bag",  "portion"};

}  // namespace

Measure parse_measure(std::string_view word) {
  auto trimmed = util::utf8::trim(word);
  if (trimmed.empty()) return {};
  std::string lower = util::utf8::ascii_lower(trimmed);
  if (std::ranges::find(kMeasured, lower) != kMeasured.end() ||
      std::ranges::find(kCounted, lower) != kCounted.end())
    return {Measure::Kind::unit, std::move(lower)};
  return {Measure::Kind::not_a_unit, {}};
}

// Compares the word as given: "KG" is false here until parse_measure has made it "kg".
bool is_measured_unit(std::string_view canonical_word) {
  return std::ranges::find(kMeasured, canonical_word) != kMeasured.end();
}

}  // namespace corvanto::types
