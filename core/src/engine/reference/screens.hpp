#pragma once
// What kitchen screens ("kds") and customer displays ("display") may hold. They stand where guests
// and kitchen staff can see them, so before an event or a snapshot goes to one, a copy is cut:
// customer identity and records, staff shifts, pre-orders, the venue's own delivery details, the
// documents behind a VAT exemption, and on kitchen screens everything about loyalty.
//
// The caller picks the filter by the device's role; other roles get neither function (the kiosk
// has a filter of its own that reuses strip_vat_exemption_document).
#include <map>
#include <string>
#include <string_view>

#include "records/command.hpp"

namespace corvanto::engine::screens {

// Kept in place of an event the screen may not see: same epoch and sequence number, so the
// screen still sees every number, with nothing to apply.
inline constexpr std::string_view withheld_kind = "withheld";

// Filters the caller's own copy in place; "kds" gets the kitchen rules, any other role the
// display rules.
void withhold_event(std::string_view role, records::Event& event);

// The snapshot's `tables` (table name to an array of row objects), filtered in place: withheld
// tables keep their name with an empty array; `orders` rows lose their exemption documents.
void withhold_snapshot(std::string_view role, std::map<std::string, records::Json>& tables);
// The same over `tables` held as a JSON object; anything else is left alone.
void withhold_snapshot(std::string_view role, records::Json& tables);

// In a JSON object: "reference" becomes "" (added when missing) and "verification" goes.
void strip_vat_exemption_document(records::Json& payload);

}  // namespace corvanto::engine::screens
