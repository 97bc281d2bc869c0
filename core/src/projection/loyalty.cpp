// The loyalty tables, kept from the loyalty events: memberships, the ledger and the reward holds.
// A hold row is written once; what became of it follows from its discount and its order.
#include <algorithm>

#include "projection/arms_customers.hpp"

namespace corvanto::projection::arms {

namespace {

// Replacing by id means an entry applied again takes the place of its earlier row and is not
// counted twice. The origin venue is fixed at null here; only entries synced from elsewhere are
// given one.
constexpr const char* kInsertEntry =
    "INSERT OR REPLACE INTO loyalty_entries (id, customer_id, program_id, kind, units, order_id, "
    "cause, reason, staff_id, business_date, created_at, origin_venue, visit) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, NULL, ?12)";

// Owns no text: its strings and optionals are references into the payload, the event or the
// caller's locals. Build it inside the call that uses it and do not store it.
struct Entry {
  const std::string& id;
  const std::string& customer_id;
  const std::string& program_id;
  const char* kind;
  // Signed, and written to the ledger as given, so a caller that takes units away must pass a
  // negative number.
  std::int64_t units;
  // These four optionals share one type and callers fill the struct by position, so swapping two
  // of them still compiles. The order is order, cause, reason, staff.
  const std::optional<std::string>& order_id;
  const std::optional<std::string>& cause;
  const std::optional<std::string>& reason;
  const std::optional<std::string>& staff_id;
  const std::string& business_date;
  bool visit = false;
};

// The creation time is the event's, while the business date comes from the payload, so the two
// need not fall on the same day.
void insert_entry(Replay& replay, const records::Event& event, const Entry& e) {
  auto& s = replay.statement(kInsertEntry);
  bind_text(s, 1, e.id);
  bind_text(s, 2, e.customer_id);
  bind_text(s, 3, e.program_id);
  s.bind(4, e.kind);
  s.bind(5, static_cast<std::int64_t>(e.units));
  bind_text(s, 6, e.order_id);
  bind_text(s, 7, e.cause);
  bind_text(s, 8, e.reason);
  bind_text(s, 9, e.staff_id);
  bind_text(s, 10, e.business_date);
  bind_text(s, 11, event.created_at);
  s.bind(12, e.visit ? 1 : 0);
  s.exec();
}

// One lasting empty value for the reference fields of Entry to point at when an entry has no
// order, cause, reason or staff member.
const std::optional<std::string> kNone;

}  // namespace

// Enrolling again replaces the ended row: new consent, code and date, no tier.
Applied loyalty_member_enrolled(Replay& replay, const records::Event& event,
                                const records::LoyaltyMemberEnrolledPayload& p) {
  // There is one row for each customer and program, and REPLACE deletes the old one before
  // inserting. Nothing of the earlier membership carries over, and the two nulls clear the leaving
  // time and the tier.
  static constexpr const char* sql =
      "INSERT OR REPLACE INTO loyalty_members (customer_id, program_id, code, consent_method, "
      "consent_text_version, consent_staff_id, enrolled_at, enrolled_business_date, left_at, "
      "tier_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, NULL)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.customer_id);
  bind_text(s, 2, p.program_id);
  bind_text(s, 3, p.code);
  bind_text(s, 4, p.consent_method);
  bind_text(s, 5, p.consent_text_version);
  bind_text(s, 6, p.recorded_by_staff_id);
  bind_text(s, 7, event.created_at);
  bind_text(s, 8, p.business_date);
  s.exec();
  return {};
}

Applied loyalty_member_code_set(Replay& replay, const records::Event&,
                                const records::LoyaltyMemberCodeSetPayload& p) {
  // Only an update: if the customer has no row for this program, nothing is written and the arm
  // still succeeds.
  static constexpr const char* sql =
      "UPDATE loyalty_members SET code = ?3 WHERE customer_id = ?1 AND program_id = ?2";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.customer_id);
  bind_text(s, 2, p.program_id);
  bind_text(s, 3, p.code);
  s.exec();
  return {};
}

// A positive balance is forfeited by one entry counted as expired; the code is freed.
Applied loyalty_member_left(Replay& replay, const records::Event& event,
                            const records::LoyaltyMemberLeftPayload& p) {
  // The row stays with its leaving time set, so the consent and enrolment details remain until the
  // customer enrols again.
  static constexpr const char* sql =
      "UPDATE loyalty_members SET left_at = ?3, code = NULL WHERE customer_id = ?1 AND "
      "program_id = ?2";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.customer_id);
  bind_text(s, 2, p.program_id);
  bind_text(s, 3, event.created_at);
  s.exec();
  // The payload gives the forfeited amount as a positive number and the ledger takes it negated:
  // 120 forfeited becomes an entry of -120. At zero or below no entry is written.
  if (p.forfeited > 0) {
    // Named optionals, because Entry refers to optionals and keeps no copy of what it is given.
    const std::optional<std::string> reason = p.reason, staff = p.staff_id;
    insert_entry(replay, event,
                 {p.entry_id, p.customer_id, p.program_id, "expired", -p.forfeited, kNone, kNone,
                  reason, staff, p.business_date});
  }
  return {};
}

Applied loyalty_earned(Replay& replay, const records::Event& event,
                       const records::LoyaltyEarnedPayload& p) {
  // A single rule triggered by a visit marks the whole entry, even when other rules added to its
  // units. With no rules at all the flag is false.
  const bool visit = std::ranges::any_of(p.rules, [](const auto& r) { return r.trigger == "visit"; });
  const std::optional<std::string> order = p.order_id;
  insert_entry(replay, event,
               {p.entry_id, p.customer_id, p.program_id, "earned", p.units, order, kNone, kNone,
                p.claimed_by_staff_id, p.business_date, visit});
  return {};
}

// Only the hold is written, with no ledger entry. The reward's name and cost are stored on the row
// itself, as the event gave them. The event must carry an order id, since it is dereferenced
// unchecked.
Applied loyalty_reserved(Replay& replay, const records::Event& event,
                         const records::LoyaltyReservedPayload& p) {
  static constexpr const char* sql =
      "INSERT OR REPLACE INTO loyalty_holds (id, customer_id, program_id, reward_id, reward_name, "
      "cost, discount_id, order_id, created_at, backoffice_hold) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.hold_id);
  bind_text(s, 2, p.customer_id);
  bind_text(s, 3, p.program_id);
  bind_text(s, 4, p.reward_id);
  bind_text(s, 5, p.reward_name);
  s.bind(6, static_cast<std::int64_t>(p.cost));
  bind_text(s, 7, p.discount_id);
  bind_text(s, 8, *event.order_id);
  bind_text(s, 9, event.created_at);
  s.bind(10, p.backoffice_hold ? 1 : 0);
  s.exec();
  return {};
}

// The units go in with the sign the payload gives them; unlike the forfeit on leaving, nothing is
// negated here. The cause is filled in, while reason and staff stay empty.
Applied loyalty_reversed(Replay& replay, const records::Event& event,
                         const records::LoyaltyReversedPayload& p) {
  const std::optional<std::string> order = p.order_id, cause = p.cause;
  insert_entry(replay, event,
               {p.entry_id, p.customer_id, p.program_id, "reversed", p.units, order, cause, kNone,
                kNone, p.business_date});
  return {};
}

// An adjustment drafted with an order (reward costs given back with a refund) keeps it.
Applied loyalty_adjusted(Replay& replay, const records::Event& event,
                         const records::LoyaltyAdjustedPayload& p) {
  const std::optional<std::string> reason = p.reason, staff = p.staff_id;
  // The order is taken from the event itself and may be absent, whereas earning and reversing take
  // it from their payloads.
  insert_entry(replay, event,
               {p.entry_id, p.customer_id, p.program_id, "adjusted", p.units, event.order_id,
                kNone, reason, staff, p.business_date});
  return {};
}

Applied loyalty_expired(Replay& replay, const records::Event& event,
                        const records::LoyaltyExpiredPayload& p) {
  // Forfeits on leaving are stored under the same "expired" kind, but with the payload's reason;
  // this fixed reason marks entries written by an expiry event. Being static, it outlives the
  // entry that refers to it.
  static const std::optional<std::string> expiry = std::string("expiry");
  insert_entry(replay, event,
               {p.entry_id, p.customer_id, p.program_id, "expired", p.units, kNone, kNone, expiry,
                kNone, p.business_date});
  return {};
}

// A membership new here is one consented to elsewhere; an existing one takes only the code and
// whether it has ended, and an erased guest's not even that.
Applied loyalty_member_synced(Replay& replay, const records::Event&,
                              const records::LoyaltyMemberSyncedPayload& p) {
  // A new row gets the first ten characters of the enrolment time as its business date, the date
  // part of an ISO timestamp. On an existing row the consent, enrolment and tier columns are not
  // touched. The leaving time is overwritten even with null, so a membership that is running again
  // loses its end.
  static constexpr const char* sql =
      "INSERT INTO loyalty_members (customer_id, program_id, code, consent_method, "
      "consent_staff_id, enrolled_at, enrolled_business_date, left_at) VALUES (?1, ?2, ?3, "
      "'elsewhere', 'system', ?4, substr(?4, 1, 10), ?5) ON CONFLICT (customer_id, program_id) DO "
      "UPDATE SET code = ?3, left_at = ?5 WHERE NOT EXISTS (SELECT 1 FROM customers WHERE id = ?1 "
      "AND erased_at IS NOT NULL)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.customer_id);
  bind_text(s, 2, p.program_id);
  bind_text(s, 3, p.code);
  bind_text(s, 4, p.enrolled_at);
  bind_text(s, 5, p.left_at);
  s.exec();
  return {};
}

// An entry already in the ledger stays as it is.
Applied loyalty_entry_synced(Replay& replay, const records::Event& event,
                             const records::LoyaltyEntrySyncedPayload& p) {
  // The entries written on this side use REPLACE, where the latest write wins; here the first one
  // does, so a repeated sync changes nothing. In SQLite, IGNORE also skips a row that breaks a NOT
  // NULL or CHECK constraint, without raising an error.
  static constexpr const char* sql =
      "INSERT OR IGNORE INTO loyalty_entries (id, customer_id, program_id, kind, units, "
      "business_date, created_at, origin_venue) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.entry_id);
  bind_text(s, 2, p.customer_id);
  bind_text(s, 3, p.program_id);
  bind_text(s, 4, p.kind);
  s.bind(5, static_cast<std::int64_t>(p.units));
  bind_text(s, 6, p.business_date);
  // This is the time of the sync event; the payload's business date is what ties the entry to its
  // day.
  bind_text(s, 7, event.created_at);
  bind_text(s, 8, p.origin_venue);
  s.exec();
  return {};
}

Applied loyalty_tier_changed(Replay& replay, const records::Event&,
                             const records::LoyaltyTierChangedPayload& p) {
  // The tier is set only here. Syncing an existing membership leaves it alone, and enrolling again
  // clears it.
  static constexpr const char* sql =
      "UPDATE loyalty_members SET tier_id = ?3 WHERE customer_id = ?1 AND program_id = ?2";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.customer_id);
  bind_text(s, 2, p.program_id);
  bind_text(s, 3, p.tier_id);
  s.exec();
  return {};
}

}  // namespace corvanto::projection::arms
