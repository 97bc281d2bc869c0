/*
 * Puts the limits of a quote in one place for order lines and delivery lines alike: a fault text
 * from quote_fault becomes an Invariant refusal with that text, and no fault means success.
 */
#include "engine/purchasing/purchasing.hpp"
#include "queries/purchasing/quote.hpp"

namespace corvanto::engine::purchasing {

Result<void> bounded_quote(std::int64_t qty_milli, std::optional<std::int64_t> unit_cost_minor,
                           std::optional<std::int64_t> pack_milli,
                           std::optional<std::int64_t> pack_cost_minor) {
  if (auto fault =
          corvanto::purchasing::quote_fault(qty_milli, unit_cost_minor, pack_milli, pack_cost_minor))
    return std::unexpected(reject(records::RejectionCode::Invariant, std::string(*fault)));
  return {};
}

}  // namespace corvanto::engine::purchasing
