#include "preorders/after_collect.hpp"

namespace corvanto::preorders {

// Pre-orders cannot be collected in this build ("pre_order.collect" is not dispatched yet), so
// there is never an order to close here.
std::expected<std::vector<records::EventDraft>, Failure> after_collect(SQLite::Database&,
                                                                        const records::Command&) {
  return std::vector<records::EventDraft>{};
}

}  // namespace corvanto::preorders
