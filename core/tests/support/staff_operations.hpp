#pragma once
// The venue the staff, role and roster operations start from, with the engine running:
//   "a"    Ada, role "admin": only "roles.write" and "staff.write" (and the implied "staff.read")
//   "w"    Wes, role "waiter": the "standard" bundle
//   "boss" Bo,  role "lead": the "full" bundle
#include <string>

#include "records/rejection.hpp"
#include "support/venue.hpp"

namespace corvanto::support {

inline constexpr const char* kStaffOperationsRoles =
    R"({"roles":{"admin":{"grants":["roles.write","staff.write"]},"lead":"full","waiter":"standard"}})";

inline void staff_operations_venue(Venue& venue) {
  venue.store("permissions", kStaffOperationsRoles);
  venue.add_staff({"a", "Ada", "admin"});
  venue.add_staff({"w", "Wes", "waiter"});
  venue.add_staff({"boss", "Bo", "lead"});
  venue.start_engine();
}

inline records::Rejection invariant(std::string message) {
  return records::Rejection::make(records::RejectionCode::Invariant, std::move(message));
}
inline records::Rejection forbidden(std::string message, std::string permission) {
  return records::Rejection{records::RejectionCode::Forbidden, std::move(message), std::move(permission),
                            std::nullopt};
}

}  // namespace corvanto::support
