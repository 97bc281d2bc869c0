// The shifts table, kept from the time clock's events. The payload's own business date is stored,
// not the event's: a shift belongs to the day of its start.
#include "projection/arms.hpp"

namespace corvanto::projection::arms {

namespace {
constexpr const char* kInsertShift =
    "INSERT OR REPLACE INTO shifts (id, staff_id, staff_name, business_date, clocked_in_at, "
    "clocked_out_at, in_device_id, out_device_id, corrected, voided_at, void_reason, "
    "created_by_staff_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, NULL, NULL, ?9)";
}  // namespace

Applied clocked_in(Replay& replay, const Event&, const records::ShiftClockedInPayload& p) {
  auto& s = replay.statement(kInsertShift);
  bind_text(s, 1, p.shift_id);
  bind_text(s, 2, p.staff_id);
  bind_text(s, 3, p.staff_name);
  bind_text(s, 4, p.business_date);
  bind_text(s, 5, p.at);
  s.bind(6);
  bind_text(s, 7, p.device_id);
  s.bind(8);
  bind_text(s, 9, p.actor_staff_id);
  s.exec();
  return {};
}

Applied clocked_out(Replay& replay, const Event&, const records::ShiftClockedOutPayload& p) {
  static constexpr const char* sql =
      "UPDATE shifts SET clocked_out_at = ?2, out_device_id = ?3 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.shift_id);
  bind_text(s, 2, p.at);
  bind_text(s, 3, p.device_id);
  s.exec();
  return {};
}

Applied corrected(Replay& replay, const Event&, const records::ShiftCorrectedPayload& p) {
  static constexpr const char* sql =
      "UPDATE shifts SET clocked_in_at = ?2, clocked_out_at = ?3, business_date = ?4, "
      "corrected = 1 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.shift_id);
  bind_text(s, 2, p.after.in);
  bind_text(s, 3, p.after.out);
  bind_text(s, 4, p.business_date);
  s.exec();
  return {};
}

// Added by hand: one device stands for both ends, and the shift is not marked corrected.
Applied shift_added(Replay& replay, const Event&, const records::ShiftAddedPayload& p) {
  auto& s = replay.statement(kInsertShift);
  bind_text(s, 1, p.shift_id);
  bind_text(s, 2, p.staff_id);
  bind_text(s, 3, p.staff_name);
  bind_text(s, 4, p.business_date);
  bind_text(s, 5, p.in);
  bind_text(s, 6, p.out);
  bind_text(s, 7, p.device_id);
  bind_text(s, 8, p.device_id);
  bind_text(s, 9, p.actor_staff_id);
  s.exec();
  return {};
}

// A voided shift keeps its times; the labour figures leave it out by voided_at.
Applied shift_voided(Replay& replay, const Event& event, const records::ShiftVoidedPayload& p) {
  static constexpr const char* sql =
      "UPDATE shifts SET voided_at = ?2, void_reason = ?3 WHERE id = ?1";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.shift_id);
  bind_text(s, 2, event.created_at);
  bind_text(s, 3, p.reason);
  s.exec();
  return {};
}

}  // namespace corvanto::projection::arms
