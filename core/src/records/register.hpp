#pragma once
// The cash register: sessions, cash moved in and out, drawer openings and training mode. The
// register reads look into stored payloads by key: `sessionId` of "register.opened",
// "register.closed" and "drawer.opened" marks which stretch of the log belongs to a session, so
// those keys keep their names. Command payloads refuse unknown keys, except the drawer and
// training ones, which devices send with extras; event payloads ignore them.
#include <cstdint>
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

// Declared order is the order of decoding messages.
enum class CashMoveKind : std::uint8_t { pay_in, drop, payout, no_sale };

constexpr auto describe(Tag<CashMoveKind>) {
  return variants<CashMoveKind>("pay_in", "drop", "payout", "no_sale");
}

struct RegisterOpenPayload {
  std::int64_t opening_float_minor = 0;
  bool operator==(const RegisterOpenPayload&) const = default;
};

struct RegisterOpenedPayload {
  std::string session_id;
  std::int64_t opening_float_minor = 0;
  std::string opened_by_staff_id;
  std::string device_id;                       // the command's, not the storing device's
  std::optional<std::string> currency;         // none while the venue has no currency set
  std::optional<std::int64_t> currency_digits;
  bool operator==(const RegisterOpenedPayload&) const = default;
};

struct RegisterClosePayload {
  std::int64_t counted_minor = 0;
  std::optional<std::string> z_report_ref;
  std::optional<std::string> open_orders_note;
  bool operator==(const RegisterClosePayload&) const = default;
};

// The figures are worked out by the closing command and stored as carried.
struct RegisterClosedPayload {
  std::string session_id;
  std::int64_t counted_minor = 0;
  std::int64_t expected_minor = 0;
  std::int64_t over_short_minor = 0;  // counted − expected
  std::optional<std::string> z_report_ref;
  std::string closed_by_staff_id;
  std::optional<std::string> open_orders_note;  // trimmed; none when blank
  std::optional<std::int64_t> open_orders_count;  // only when orders were still open
  std::optional<std::int64_t> open_orders_minor;
  std::optional<std::int64_t> grand_payments_minor;  // older events have neither grand total
  std::optional<std::int64_t> grand_refunds_minor;
  bool operator==(const RegisterClosedPayload&) const = default;
};

struct CashMovePayload {
  CashMoveKind kind = CashMoveKind::pay_in;
  std::int64_t amount_minor = 0;
  std::string reason;
  bool operator==(const CashMovePayload&) const = default;
};

struct CashMovedPayload {
  std::string movement_id;
  std::string session_id;
  CashMoveKind kind = CashMoveKind::pay_in;
  std::int64_t amount_minor = 0;
  std::string reason;
  std::string moved_by_staff_id;
  bool operator==(const CashMovedPayload&) const = default;
};

struct DrawerRecordOpenPayload {
  std::string trigger;
  bool operator==(const DrawerRecordOpenPayload&) const = default;
};

// Without a session open the opening belongs to no session's count.
struct DrawerOpenedPayload {
  std::string trigger;
  std::optional<std::string> session_id;
  bool operator==(const DrawerOpenedPayload&) const = default;
};

struct TrainingStartedPayload {
  std::string device_id;
  std::string started_by_staff_id;
  bool operator==(const TrainingStartedPayload&) const = default;
};

// Both times as the device reports them.
struct TrainingEndPayload {
  std::string started_at;
  std::string ended_at;
  bool operator==(const TrainingEndPayload&) const = default;
};

struct TrainingEndedPayload {
  std::string device_id;
  std::string started_at;
  std::string ended_at;
  bool operator==(const TrainingEndedPayload&) const = default;
};

constexpr auto describe(Tag<RegisterOpenPayload>) {
  return record<RegisterOpenPayload>(
      "RegisterOpenPayload", refuse_unknown,
      field("openingFloatMinor", &RegisterOpenPayload::opening_float_minor));
}
constexpr auto describe(Tag<RegisterOpenedPayload>) {
  using P = RegisterOpenedPayload;
  return record<P>("RegisterOpenedPayload", skip_unknown, field("sessionId", &P::session_id),
                   field("openingFloatMinor", &P::opening_float_minor),
                   field("openedByStaffId", &P::opened_by_staff_id),
                   field("deviceId", &P::device_id),
                   field("currency", &P::currency).defaulted().omit_none(),
                   field("currencyDigits", &P::currency_digits).defaulted().omit_none());
}
constexpr auto describe(Tag<RegisterClosePayload>) {
  using P = RegisterClosePayload;
  return record<P>("RegisterClosePayload", refuse_unknown,
                   field("countedMinor", &P::counted_minor),
                   field("zReportRef", &P::z_report_ref).defaulted().omit_none(),
                   field("openOrdersNote", &P::open_orders_note).defaulted().omit_none());
}
constexpr auto describe(Tag<RegisterClosedPayload>) {
  using P = RegisterClosedPayload;
  return record<P>("RegisterClosedPayload", skip_unknown, field("sessionId", &P::session_id),
                   field("countedMinor", &P::counted_minor),
                   field("expectedMinor", &P::expected_minor),
                   field("overShortMinor", &P::over_short_minor),
                   field("zReportRef", &P::z_report_ref).defaulted().omit_none(),
                   field("closedByStaffId", &P::closed_by_staff_id),
                   field("openOrdersNote", &P::open_orders_note).defaulted().omit_none(),
                   field("openOrdersCount", &P::open_orders_count).defaulted().omit_none(),
                   field("openOrdersMinor", &P::open_orders_minor).defaulted().omit_none(),
                   field("grandPaymentsMinor", &P::grand_payments_minor).defaulted().omit_none(),
                   field("grandRefundsMinor", &P::grand_refunds_minor).defaulted().omit_none());
}
constexpr auto describe(Tag<CashMovePayload>) {
  using P = CashMovePayload;
  return record<P>("CashMovePayload", refuse_unknown, field("kind", &P::kind),
                   field("amountMinor", &P::amount_minor), field("reason", &P::reason));
}
constexpr auto describe(Tag<CashMovedPayload>) {
  using P = CashMovedPayload;
  return record<P>("CashMovedPayload", skip_unknown, field("movementId", &P::movement_id),
                   field("sessionId", &P::session_id), field("kind", &P::kind),
                   field("amountMinor", &P::amount_minor), field("reason", &P::reason),
                   field("movedByStaffId", &P::moved_by_staff_id));
}
constexpr auto describe(Tag<DrawerRecordOpenPayload>) {
  return record<DrawerRecordOpenPayload>("DrawerRecordOpenPayload", skip_unknown,
                                         field("trigger", &DrawerRecordOpenPayload::trigger));
}
constexpr auto describe(Tag<DrawerOpenedPayload>) {
  using P = DrawerOpenedPayload;
  return record<P>("DrawerOpenedPayload", skip_unknown, field("trigger", &P::trigger),
                   field("sessionId", &P::session_id).defaulted().omit_none());
}
constexpr auto describe(Tag<TrainingStartedPayload>) {
  using P = TrainingStartedPayload;
  return record<P>("TrainingStartedPayload", skip_unknown, field("deviceId", &P::device_id),
                   field("startedByStaffId", &P::started_by_staff_id));
}
constexpr auto describe(Tag<TrainingEndPayload>) {
  using P = TrainingEndPayload;
  return record<P>("TrainingEndPayload", skip_unknown, field("startedAt", &P::started_at),
                   field("endedAt", &P::ended_at));
}
constexpr auto describe(Tag<TrainingEndedPayload>) {
  using P = TrainingEndedPayload;
  return record<P>("TrainingEndedPayload", skip_unknown, field("deviceId", &P::device_id),
                   field("startedAt", &P::started_at), field("endedAt", &P::ended_at));
}

}  // namespace corvanto::records
