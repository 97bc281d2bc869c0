/*
 * Looks for the exact type "customer.erased" and stops at the first match; an empty batch gives
 * false.
 */
#include "erasure/carries.hpp"

#include <algorithm>

namespace corvanto::erasure {

bool carries_erasure(std::span<const records::Event> events) {
  return std::ranges::any_of(events, [](const auto& e) { return e.type == "customer.erased"; });
}

}  // namespace corvanto::erasure
