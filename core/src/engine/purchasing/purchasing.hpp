#pragma once
// The amounts a purchase or a delivery may name: what keeps every later product of quantity and
// cost inside the range of exact JSON integers.
#include <cstdint>
#include <optional>

#include "engine/error.hpp"

namespace corvanto::engine::purchasing {

Result<void> bounded_quote(std::int64_t qty_milli, std::optional<std::int64_t> unit_cost_minor,
                           std::optional<std::int64_t> pack_milli,
                           std::optional<std::int64_t> pack_cost_minor);

}  // namespace corvanto::engine::purchasing
