/*
 * Checks the unit cost and the pack cost separately, each only when given, and multiplies in 128
 * bits so that the checks themselves cannot wrap.
 */
#include "queries/purchasing/quote.hpp"

#include "util/int128.hpp"

namespace corvanto::purchasing {

std::optional<std::string_view> quote_fault(std::int64_t qty_milli,
                                            std::optional<std::int64_t> unit_cost_minor,
                                            std::optional<std::int64_t> pack_milli,
                                            std::optional<std::int64_t> pack_cost_minor) {
  constexpr i128 kSafe = 9007199254740991;  // 2^53 − 1
  const i128 qty = qty_milli;
  if (unit_cost_minor) {
    // Compared unsigned, so a negative cost is out of range too.
    const bool over = static_cast<std::uint64_t>(*unit_cost_minor) > 9007199254740ULL ||
                      qty * *unit_cost_minor > kSafe * 1000;
    if (over) return "purchase amount exceeds the supported range";
  }
  if (pack_milli && pack_cost_minor) {
    const i128 pack = *pack_milli, cost = *pack_cost_minor;
    // Multiplied through by the pack instead of divided, so no remainder is lost; for a pack of
    // 1000 the first cost bound comes to 9007199254740, as for a unit cost.
    if (pack <= 0 || cost < 0 || cost * 1000000 > pack * kSafe || qty * cost > pack * kSafe)
      return "purchase pack amount exceeds the supported range";
  }
  return std::nullopt;
}

}  // namespace corvanto::purchasing
