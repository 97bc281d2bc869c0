#pragma once
// The amounts a purchase or a delivery may name: what keeps every later product of quantity and
// cost inside the range of exact JSON integers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanto::purchasing {

// The sentence that refuses the quote, or none when it stays in range.
std::optional<std::string_view> quote_fault(std::int64_t qty_milli,
                                            std::optional<std::int64_t> unit_cost_minor,
                                            std::optional<std::int64_t> pack_milli,
                                            std::optional<std::int64_t> pack_cost_minor);

}  // namespace corvanto::purchasing
