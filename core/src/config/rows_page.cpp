#include "config/rows.hpp"

namespace corvanto::config {

// The settings only the page reads, each a row of its own here; none yet.
const std::span<const TextRow* const> kPageRows{};

}  // namespace corvanto::config
