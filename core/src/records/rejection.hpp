#pragma once
// Why a command was refused: {"code", "message", "permission", "reason"}, all four always
// written, permission and reason null when unset.
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.hpp"

namespace corvanto::records {

enum class RejectionCode {
  NotFound,
  IllegalState,
  Invariant,
  ApprovalRequired,
  Stale,
  Unauthenticated,
  Forbidden,
  MasterOutdated,
};

constexpr auto describe(Tag<RejectionCode>) {
  return variants<RejectionCode>("NOT_FOUND", "ILLEGAL_STATE", "INVARIANT", "APPROVAL_REQUIRED",
                                 "STALE", "UNAUTHENTICATED", "FORBIDDEN", "MASTER_OUTDATED");
}

// The code's name in the engine's error text and in debug text ("Forbidden").
std::string_view display_name(RejectionCode code);

// A mark on a refusal that screens act on without parsing the sentence.
enum class RefusalReason {
  KioskOff,
  KioskUnpaidCap,
  KioskPaymentUnavailable,
  KioskPaused,
  KioskClosed,
  MaintenanceCodeIsAPin,
  DevicePaymentOff,
  DeviceJobOff,
  PlatformBasket,
  ReceiptWouldChange,
};

constexpr auto describe(Tag<RefusalReason>) {
  return variants<RefusalReason>("kiosk_off", "kiosk_unpaid_cap", "kiosk_payment_unavailable",
                                 "kiosk_paused", "kiosk_closed", "maintenance_code_is_a_pin",
                                 "device_payment_off", "device_job_off", "platform_basket",
                                 "receipt_would_change");
}

std::string_view display_name(RefusalReason reason);

struct Rejection {
  RejectionCode code = RejectionCode::Invariant;
  std::string message;
  // A permission's dotted name: the one the actor lacks ("FORBIDDEN") or the approver must hold
  // ("APPROVAL_REQUIRED"); unset on every other refusal.
  std::optional<std::string> permission;
  std::optional<RefusalReason> reason;

  // Most refusals: a code and one plain sentence, no permission, no reason.
  static Rejection make(RejectionCode code, std::string message) {
    return Rejection{code, std::move(message), std::nullopt, std::nullopt};
  }

  bool operator==(const Rejection&) const = default;
};

constexpr auto describe(Tag<Rejection>) {
  return record<Rejection>("Rejection", skip_unknown,
                           field("code", &Rejection::code),
                           field("message", &Rejection::message),
                           field("permission", &Rejection::permission).defaulted(),
                           field("reason", &Rejection::reason).defaulted());
}

}  // namespace corvanto::records
