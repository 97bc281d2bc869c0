/*
 * Turns a refusal's code or reason into its readable name by using the enumerator's value as an
 * index into a fixed table.
 */
#include "records/rejection.hpp"

#include <array>

namespace corvanto::records {

std::string_view display_name(RejectionCode code) {
  static constexpr std::array<std::string_view, 8> names = {
      "NotFound", "IllegalState",    "Invariant", "ApprovalRequired",
      "Stale",    "Unauthenticated", "Forbidden", "MasterOutdated"};
  return names[static_cast<std::size_t>(code)];
}

std::string_view display_name(RefusalReason reason) {
  // Keep the enumerators' order: PlatformBasket has value 8 and reads names[8].
  static constexpr std::array<std::string_view, 10> names = {
      "KioskOff",         "KioskUnpaidCap",        "KioskPaymentUnavailable", "KioskPaused",
      "KioskClosed",      "MaintenanceCodeIsAPin", "DevicePaymentOff",        "DeviceJobOff",
      "PlatformBasket",   "ReceiptWouldChange"};
  return names[static_cast<std::size_t>(reason)];
}

}  // namespace corvanto::records
