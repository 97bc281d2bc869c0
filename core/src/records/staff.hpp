#pragma once
// The payload of "staff.updated".
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

// The payload of "staff.updated": "count", then "staffId", "byStaffId", "change" when set.
struct StaffUpdatedPayload {
  long long count = 1;
  std::optional<std::string> staff_id;
  std::optional<std::string> by_staff_id;
  std::optional<std::string> change;  // "created", "pin_set", "pin_cleared"
  bool operator==(const StaffUpdatedPayload&) const = default;
};

constexpr auto describe(Tag<StaffUpdatedPayload>) {
  return record<StaffUpdatedPayload>("StaffUpdatedPayload", skip_unknown,
                                     field("count", &StaffUpdatedPayload::count),
                                     field("staffId", &StaffUpdatedPayload::staff_id).omit_none(),
                                     field("byStaffId", &StaffUpdatedPayload::by_staff_id).omit_none(),
                                     field("change", &StaffUpdatedPayload::change).omit_none());
}

}  // namespace corvanto::records
