#include "engine/kiosk_admission.hpp"

#include <fmt/format.h>

#include "engine/dispatch.hpp"

namespace corvanto::engine {

std::expected<records::Command, records::Rejection> admit_kiosk(records::Command command,
                                                                std::string_view kiosk_device_id) {
  using records::RejectionCode;
  const DispatchEntry* entry = find_entry(command.type);
  const auto use = entry ? entry->senders.kiosk : KioskUse::no;
  if (use == KioskUse::pays) {
    auto refusal = records::Rejection::make(
        RejectionCode::Forbidden,
        "paying at the kiosk is not available here — no terminal this kiosk owns has an automatic "
        "driver; the guest pays at the counter");
    refusal.reason = records::RefusalReason::KioskPaymentUnavailable;
    return std::unexpected(std::move(refusal));
  }
  if (use != KioskUse::yes)
    return std::unexpected(records::Rejection::make(
        RejectionCode::Forbidden,
        fmt::format("a kiosk may open, fill, send and void its own order, and nothing else — {}",
                    command.type)));
  command.staff_id = "kiosk";
  command.device_id = std::string(kiosk_device_id);
  return command;
}

// None of the kinds a kiosk may send has a handler in this build yet, so there is nothing for the
// kiosk rules to guard; they arrive with the kiosk's order handling.
Result<void> kiosk_ceiling(SQLite::Database&, const records::Command&) { return {}; }

}  // namespace corvanto::engine
