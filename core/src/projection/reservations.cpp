// The reservation book. The six booking events set a row's status by its id without judging the
// status it had (the handlers keep the states consistent); the order events that move a seated
// booking on live with the orders' arms.
#include <string>

#include "projection/arms_bookings.hpp"
#include "util/try.hpp"

namespace corvanto::projection::arms {

namespace {

// A claim listed twice leaves one row.
void replace_claims(Replay& replay, const std::string& reservation_id,
                    const std::vector<records::ReservationResource>& claims) {
  // The old claims go first, so a resource the booking no longer names loses its row. The inserts
  // alone could only add: a booking moved from one resource to another would hold both. An empty
  // list leaves the booking with no claims.
  auto& drop = replay.statement("DELETE FROM reservation_resources WHERE reservation_id = ?1");
  bind_text(drop, 1, reservation_id);
  drop.exec();
  for (const auto& claim : claims) {
    auto& s = replay.statement(
        "INSERT OR REPLACE INTO reservation_resources (reservation_id, resource_kind, "
        "resource_id) VALUES (?1, ?2, ?3)");
    bind_text(s, 1, reservation_id);
    bind_text(s, 2, claim.resource_kind);
    bind_text(s, 3, claim.resource_id);
    s.exec();
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // readies it for the next claim.
    s.reset();
  }
}

// Fills parameters 2 to 12, which the insert and the update must therefore number alike. The
// caller binds 1 and everything from 13 up; the resources in `f` are left to replace_claims.
void bind_booking(SQLite::Statement& s, const records::ReservationFields& f) {
  bind_text(s, 2, f.party_name);
  bind_text(s, 3, f.customer_id);
  bind_text(s, 4, f.customer_display_name);
  bind_text(s, 5, f.customer_phone);
  bind_text(s, 6, f.phone);
  bind_number(s, 7, f.party_size);
  bind_text(s, 8, f.starts_at);
  s.bind(9, f.duration_min);
  bind_text(s, 10, f.note);
  bind_number(s, 11, f.deposit_minor);
  bind_text(s, 12, f.deposit_note);
}

// An id without a row matches nothing and raises no error. The text of `status` is bound by
// pointer, not copied, so it must outlive the statement's use of it; the callers pass string
// literals, which last as long as the program.
void set_status(Replay& replay, const records::Event& event, const std::string& reservation_id,
                const char* status) {
  auto& s = replay.statement("UPDATE reservations SET status = ?2, updated_at = ?3 WHERE id = ?1");
  bind_text(s, 1, reservation_id);
  s.bindNoCopy(2, status);
  bind_text(s, 3, event.created_at);
  s.exec();
}

}  // namespace

Applied reservation_created(Replay& replay, const records::Event& event,
                            const records::ReservationCreatedPayload& p) {
  // An id already in the table has its whole row replaced, so the status returns to 'booked' and
  // the order link to NULL. ?14 is used twice: a new row's updated_at equals its created_at.
  auto& s = replay.statement(
      "INSERT OR REPLACE INTO reservations (id, party_name, customer_id, customer_display_name, "
      "customer_phone, phone, party_size, starts_at, duration_min, note, deposit_minor, "
      "deposit_note, status, order_id, created_by_staff_id, created_at, updated_at) VALUES (?1, "
      "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 'booked', NULL, ?13, ?14, ?14)");
  bind_text(s, 1, p.reservation_id);
  bind_booking(s, p.fields);
  bind_text(s, 13, p.created_by_staff_id);
  bind_text(s, 14, event.created_at);
  s.exec();
  replace_claims(replay, p.reservation_id, p.fields.resources);
  return {};
}

// Every booking field is overwritten, so an absent optional clears its column instead of keeping
// the old value. Status, order link, creator and creation time stay as they were.
Applied reservation_updated(Replay& replay, const records::Event& event,
                            const records::ReservationUpdatedPayload& p) {
  auto& s = replay.statement(
      "UPDATE reservations SET party_name = ?2, customer_id = ?3, customer_display_name = ?4, "
      "customer_phone = ?5, phone = ?6, party_size = ?7, starts_at = ?8, duration_min = ?9, "
      "note = ?10, deposit_minor = ?11, deposit_note = ?12, updated_at = ?13 WHERE id = ?1");
  bind_text(s, 1, p.reservation_id);
  bind_booking(s, p.fields);
  // Parameter 13 is updated_at here, but the creating staff id in the insert above.
  bind_text(s, 13, event.created_at);
  s.exec();
  replace_claims(replay, p.reservation_id, p.fields.resources);
  return {};
}

// Only the status and updated_at change; the row, its claims and any order link remain.
Applied reservation_cancelled(Replay& replay, const records::Event& event,
                              const records::ReservationCancelledPayload& p) {
  set_status(replay, event, p.reservation_id, "cancelled");
  return {};
}

Applied reservation_no_show_recorded(Replay& replay, const records::Event& event,
                                     const records::ReservationNoShowRecordedPayload& p) {
  set_status(replay, event, p.reservation_id, "no_show");
  return {};
}

// Does not use set_status because the order link has to be written as well; one UPDATE sets both,
// so the row is never 'seated' with the previous order id.
Applied reservation_seated(Replay& replay, const records::Event& event,
                           const records::ReservationSeatedPayload& p) {
  auto& s = replay.statement(
      "UPDATE reservations SET status = 'seated', order_id = ?2, updated_at = ?3 WHERE id = ?1");
  bind_text(s, 1, p.reservation_id);
  bind_text(s, 2, p.order_id);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

Applied reservation_completed(Replay& replay, const records::Event& event,
                              const records::ReservationCompletedPayload& p) {
  set_status(replay, event, p.reservation_id, "completed");
  return {};
}

}  // namespace corvanto::projection::arms
