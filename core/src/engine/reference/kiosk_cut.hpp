#pragma once
// What a kiosk may hold. It stands where guests stand, so before an event, a snapshot or the
// reference data goes to one, the master's own copy for that device is cut: customers, bookings,
// pre-orders, deliveries, platform orders, purchasing, shifts and loyalty go; costs, customer
// details and identity documents are taken out of what stays. Each works in place, holds no lock
// and cannot fail.
#include <map>
#include <string>
#include <string_view>

#include "records/command.hpp"
#include "records/reference.hpp"

namespace corvanto::engine::kiosk {

// Withheld whole (the screens' "withheld" event: same numbers, null order, empty payload) or its
// payload edited and stripped of every cost member.
void withhold_event(records::Event& event);

// The snapshot's tables: the guest-facing areas emptied, cost and customer columns set to null.
void withhold_snapshot(std::map<std::string, records::Json>& tables);
void withhold_snapshot(records::Json& tables);

// Catalog documents without costs; the venue's commission terms and fiscal device left out.
void withhold_reference(records::ReferenceData& reference);

// Removes, at any depth, every member whose name holds "cost" in any ASCII case.
void strip_cost_keys(records::Json& value);
// Removes, at any depth, every member named exactly "costMinor".
void strip_cost(records::Json& value);
// The document after `strip_cost`, as compact text; text that does not parse becomes "{}".
std::string without_cost(std::string_view document);

}  // namespace corvanto::engine::kiosk
