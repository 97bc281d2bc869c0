// The time clock against a venue in Europe/Riga: who may clock whom, typed local times across the
// clock changes, overlaps, and the minutes counted by a fixed clock.
#include <gtest/gtest.h>

#include "pin/pin.hpp"

#include "engine/timeclock/timeclock.hpp"
#include "support/dispatched.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"
#include "util/time.hpp"

namespace corvanto::engine::timeclock {
namespace {

using support::Json;
using records::RejectionCode;
using support::dispatched;

// Dereferences the parse result unchecked, so pass only valid RFC 3339 text.
util::Instant at(const char* text) { return *util::parse_rfc3339(text); }

// Tests build a command and pass it to run, which stores the resulting event so that the next
// command sees the changed shift, or to refusal, which stores no event. conn and log refer to
// venue and must be declared after it.
struct Venue : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  support::LiveLog log{conn};

  void SetUp() override {
    venue.clock.set(at("2025-03-01T14:00:00.000Z"));  // 16:00 in Riga
    venue.store("timeclock.enabled", "true");
    venue.store("venue.timezone", "Europe/Riga");
    // The PIN is stored from the proof text itself, so commands send "proof-ana" as pinProof
    // without hashing anything first.
    venue.add_staff({"ana", "Ana", "waiter", true, pin::store_at_cost("proof-ana", support::kPinCost)});
    venue.add_staff({"mgr", "Mia", "manager"});
    // Inactive but with a PIN on file, so a matching proof from someone who may not clock in can
    // be tested.
    venue.add_staff({"old", "Olaf", "waiter", false, pin::store_at_cost("proof-old", support::kPinCost)});
  }

  records::Command command(std::string type, std::string actor, Json payload) {
    // Every command has the same id and an empty time; the handlers get their time from the venue
    // clock, passed separately.
    return records::Command{"c", std::move(type), "till-1", std::move(actor), "", std::move(payload)};
  }

  // Runs a handler and stores its one draft as the engine would.
  template <class Handler>
  Json run(Handler handler, const records::Command& cmd) {
    auto drafts = handler(conn, cmd, venue.clock.now());
    EXPECT_TRUE(drafts) << (drafts ? "" : drafts.error().display());
    // EXPECT does not stop the test, so this return keeps the code below from reading drafts that
    // are not there.
    if (!drafts) return nullptr;
    EXPECT_EQ(drafts->size(), 1u);
    const auto& d = drafts->front();
    EXPECT_FALSE(d.order_id);
    // The event's date stays 1 March even when a test moves the clock on; the shift's own times
    // and date travel in the payload.
    log.add(d.type, d.payload, std::nullopt, "2025-03-01");
    return d.payload;
  }

  template <class Handler>
  std::string refusal(Handler handler, const records::Command& cmd) {
    // Even a refused call can write to the database: a wrong PIN raises the person's attempt
    // count.
    auto drafts = handler(conn, cmd, venue.clock.now());
    if (drafts) return "<accepted>";
    auto* r = drafts.error().rejection();
    // A failure that is no rejection has no code, so its display text is returned and the
    // comparison shows it.
    return r ? std::string(records::wire(r->code)) + ": " + r->message : drafts.error().display();
  }

};

TEST_F(Venue, ClockInAndOutCountsWholeMinutes) {
  auto c_in = command("timeclock.clock_in", "ana", {{"pinProof", "proof-ana"}});
  auto in_payload = run(dispatched, c_in);
  EXPECT_EQ(in_payload["staffName"], "Ana");
  EXPECT_EQ(in_payload["actorStaffId"], "ana");
  EXPECT_EQ(in_payload["at"], "2025-03-01T14:00:00.000Z");
  EXPECT_EQ(in_payload["businessDate"], "2025-03-01");

  // The message gives venue-local time: 14:00Z is 16:00 in Riga.
  EXPECT_EQ(refusal(dispatched, c_in), "ILLEGAL_STATE: Ana is already clocked in, since 16:00.");
  venue.clock.set(at("2025-03-01T22:59:59.999Z"));
  auto out = run(dispatched, command("timeclock.clock_out", "ana", Json::object()));
  // The part minute is dropped; rounding would give 540.
  EXPECT_EQ(out["minutes"], 539);  // 8 h 59 min 59 s
  EXPECT_FALSE(out.contains("businessDate"));
  EXPECT_EQ(support::one(conn, "SELECT clocked_out_at FROM shifts"), "2025-03-01T22:59:59.999Z");
  EXPECT_EQ(refusal(dispatched, command("timeclock.clock_out", "ana", Json::object())),
            "ILLEGAL_STATE: Ana is not clocked in.");
}

TEST_F(Venue, WhoMayClockWhom) {
  // Each row is actor, payload and expected refusal. The first shows that even a manager, who may
  // clock Ana in without a PIN, is refused when sending hers.
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"mgr", {{"staffId", "ana"}, {"pinProof", "proof-ana"}},
       "FORBIDDEN: A PIN clocks in or out only the person it belongs to."},
      {"ana", {{"staffId", "mgr"}}, "FORBIDDEN: this account may not timeclock.write"},
      {"ana", {{"pinProof", "wrong"}}, "APPROVAL_REQUIRED: Wrong PIN."},
      {"old", {{"pinProof", "proof-old"}}, "APPROVAL_REQUIRED: Wrong PIN."},
      {"system", Json::object(), "NOT_FOUND: Nobody on the roster has that id."},
      {"mgr", {{"staffId", "old"}}, "ILLEGAL_STATE: Olaf is not active on the roster."},
      {"ana", {{"staffId", "ana"}, {"pinProof", nullptr}, {"note", "x"}},
       "INVARIANT: invalid timeclock.clock_in payload: unknown field `note`, expected `staffId` "
       "or `pinProof`"},
  };
  for (const auto& [actor, payload, expected] : cases)
    EXPECT_EQ(refusal(dispatched, command("timeclock.clock_in", actor, payload)), expected)
        << payload.dump();
  // Only Ana's own wrong proof counts; the manager's use of her proof did not touch her count.
  EXPECT_EQ(support::one(conn, "SELECT pin_attempts FROM staff WHERE id = 'ana'"), "1");
  // Olaf's proof matched, so nothing is counted, although the refusal he sees is the same "Wrong
  // PIN." as for a mismatch.
  EXPECT_EQ(support::one(conn, "SELECT pin_attempts FROM staff WHERE id = 'old'"), "0");

  // A manager clocks someone else in without a PIN.
  auto payload = run(dispatched, command("timeclock.clock_in", "mgr", {{"staffId", "ana"}}));
  EXPECT_EQ(payload["staffId"], "ana");
  EXPECT_EQ(payload["actorStaffId"], "mgr");
}

TEST_F(Venue, TheSwitchComesFirstAndIsExact) {
  // Only the exact text "true" switches the module on; other case, a trailing blank or "1" leaves
  // it off.
  for (const char* stored : {"TRUE", "true ", "1"}) {
    venue.store("timeclock.enabled", stored);
    // This command is also forbidden to Ana and its payload is not an object, so getting this
    // message proves that the switch is checked before both.
    EXPECT_EQ(refusal(dispatched, command("timeclock.correct", "ana", "garbage")),
              "INVARIANT: the Time clock module is switched off for this venue");
  }
  venue.store("timeclock.enabled", "true");
  // Permission before decoding.
  EXPECT_EQ(refusal(dispatched, command("timeclock.correct", "ana", "garbage")),
            "FORBIDDEN: this account may not timeclock.write");
}

TEST_F(Venue, TypedTimesInAZoneWithClockChanges) {
  const auto* riga = queries::find_zone("Europe/Riga");
  // Serves as "now" for typed_time. It lies after the dates typed below, so the check for future
  // times stays out of the way until the last two cases.
  const auto late = at("2025-12-01T00:00:00.000Z");
  auto refused = [&](const char* text, const date::time_zone* zone, util::Instant ref) {
    auto t = typed_time(text, zone, ref);
    return t ? std::string("<accepted>") : t.error().rejection()->message;
  };
  // Riga's clocks jump from 03:00 to 04:00 that night, so 03:30 has no instant to map to.
  EXPECT_EQ(refused("2025-03-30T03:30", riga, late),
            "2025-03-30T03:30 did not happen in Europe/Riga \u2014 the clocks went forward over it.");
  // Passed twice: the first of the two, under summer time.
  EXPECT_EQ(typed_time("2025-10-26T03:30", riga, late).value(), at("2025-10-26T00:30:00Z"));
  // Surrounding blanks are trimmed, including the no-break space, and seconds are optional. Summer
  // time is three hours ahead, so 08:30:15 becomes 05:30:15Z.
  EXPECT_EQ(typed_time(" \t2025-06-01T08:30:15\u00a0", riga, late).value(),
            at("2025-06-01T05:30:15Z"));
  EXPECT_EQ(typed_time("2025-06-01T08:30", nullptr, late).value(), at("2025-06-01T08:30:00Z"));
  // Typed times are local by definition, so a Z or an offset is refused, as are fractions of a
  // second and days that do not exist.
  for (const char* bad : {"2025-06-01 08:30", "2025-06-01T08:30:00.5", "2025-06-01T08:30Z",
                          "2025-06-01T08:30+02:00", "yesterday", "2025-02-30T08:30"})
    EXPECT_EQ(refused(bad, riga, late),
              fmt::format("'{}' is not a time \u2014 expected YYYY-MM-DDTHH:MM, venue-local", bad));
  EXPECT_EQ(refused("2025-12-01T02:01", riga, late), "That time has not happened yet.");
  // 02:00 in Riga is exactly "now" and is accepted; one minute later is refused.
  EXPECT_EQ(typed_time("2025-12-01T02:00", riga, late).value(), late);
}

TEST_F(Venue, AddedShiftsMayNotOverlap) {
  auto add = [&](const char* in, const char* out) {
    // The blanks around the reason are deliberate: the payload must hold it trimmed.
    return command("timeclock.add_shift", "mgr",
                   {{"staffId", "ana"}, {"in", in}, {"out", out}, {"reason", " paper sheet "}});
  };
  auto added = run(dispatched, add("2025-03-01T08:00", "2025-03-01T12:00"));
  EXPECT_EQ(added["in"], "2025-03-01T06:00:00.000Z");
  EXPECT_EQ(added["reason"], "paper sheet");
  run(dispatched, add("2025-03-01T12:00", "2025-03-01T14:00"));  // touching is no overlap
  // The new shift meets both stored ones, by one minute and by thirty; the message names the
  // earlier.
  EXPECT_EQ(refusal(dispatched, add("2025-03-01T11:59", "2025-03-01T12:30")),
            "INVARIANT: That would overlap Ana's shift from 08:00 to 12:00.");

  // A day later the same kind of refusal has to show dates, because the shift is no longer
  // today's.
  venue.clock.set(at("2025-03-02T14:00:00.000Z"));
  EXPECT_EQ(refusal(dispatched, add("2025-03-01T13:00", "2025-03-01T15:00")),
            "INVARIANT: That would overlap Ana's shift from 2025-03-01 12:00 to 2025-03-01 14:00.");
  // Equal times are refused too, so a shift of zero length cannot be stored.
  EXPECT_EQ(refusal(dispatched, add("2025-03-01T15:00", "2025-03-01T15:00")),
            "INVARIANT: A shift has to end after it starts.");
  // It is 16:00 in Riga, so the start has passed and only the end lies ahead; both ends are
  // checked.
  EXPECT_EQ(refusal(dispatched, add("2025-03-02T15:00", "2025-03-02T17:00")),
            "INVARIANT: That time has not happened yet.");

  // An open shift runs until now.
  run(dispatched, command("timeclock.clock_in", "ana", Json::object()));
  // Moves local time to 18:00. Without this, the 16:30 end below would be refused as not yet
  // happened before showing the overlap.
  venue.clock.set(at("2025-03-02T16:00:00.000Z"));
  EXPECT_EQ(refusal(dispatched, add("2025-03-02T15:00", "2025-03-02T16:30")),
            "INVARIANT: That would overlap Ana's shift from 16:00 to now.");
  run(dispatched, add("2025-03-02T14:00", "2025-03-02T15:00"));
}

TEST_F(Venue, CorrectingAndVoiding) {
  run(dispatched, command("timeclock.clock_in", "ana", Json::object()));
  const std::string id = support::one(conn, "SELECT id FROM shifts");
  // Fills in the shift id and a default reason, so each call states only what it tests.
  auto fix = [&](Json payload) {
    payload["shiftId"] = id;
    if (!payload.contains("reason")) payload["reason"] = "forgot";
    return command("timeclock.correct", "mgr", payload);
  };
  // Local time is now 20:00, which leaves every time typed below in the past.
  venue.clock.set(at("2025-03-01T18:00:00.000Z"));
  // Neither time is given here either, so this also fixes the order: the reason is checked before
  // the times.
  EXPECT_EQ(refusal(dispatched, fix({{"reason", "  "}})), "INVARIANT: A reason is required.");
  EXPECT_EQ(refusal(dispatched, fix(Json::object())),
            "INVARIANT: Give a new in time, out time or both.");
  // 16:00 local equals the stored 14:00Z, and a correction that changes nothing is refused.
  EXPECT_EQ(refusal(dispatched, fix({{"in", "2025-03-01T16:00"}})),
            "INVARIANT: That is what the shift already says.");

  auto fixed = run(dispatched, fix({{"in", "2025-03-01T15:30"}, {"out", "2025-03-01T19:00"}}));
  // The shift was still open, so its old end is null; the correction both moves the start and
  // closes it.
  EXPECT_EQ(fixed["before"], (Json{{"in", "2025-03-01T14:00:00.000Z"}, {"out", nullptr}}));
  EXPECT_EQ(fixed["after"],
            (Json{{"in", "2025-03-01T13:30:00.000Z"}, {"out", "2025-03-01T17:00:00.000Z"}}));
  EXPECT_EQ(support::rows(conn, "SELECT clocked_in_at, clocked_out_at, corrected FROM shifts"),
            (std::vector<std::vector<std::string>>{
                {"2025-03-01T13:30:00.000Z", "2025-03-01T17:00:00.000Z", "1"}}));

  auto void_cmd = command("timeclock.void_shift", "mgr", {{"shiftId", id}, {"reason", "dup"}});
  run(dispatched, void_cmd);
  EXPECT_EQ(refusal(dispatched, void_cmd),
            "ILLEGAL_STATE: That shift is already voided.");
  // 18:00 would be a real change to the stored end, so only the voiding can cause this refusal.
  EXPECT_EQ(refusal(dispatched, fix({{"out", "2025-03-01T18:00"}})),
            "ILLEGAL_STATE: That shift was voided, and a voided shift is not changed.");
  EXPECT_EQ(refusal(dispatched,
                    command("timeclock.void_shift", "mgr", {{"shiftId", "x"}, {"reason", "r"}})),
            "NOT_FOUND: That shift is not on record.");
  // The voided time is free again.
  run(dispatched, command("timeclock.add_shift", "mgr",
                                 {{"staffId", "ana"}, {"in", "2025-03-01T15:30"},
                                  {"out", "2025-03-01T19:00"}, {"reason", "again"}}));
}

TEST_F(Venue, AStoredTimeThatDoesNotParseIsAnInternalError) {
  // Written straight into the table, since a clock-in would store a valid time. It has no end, so
  // it counts as Ana's open shift.
  conn.exec("INSERT INTO shifts (id, staff_id, staff_name, business_date, clocked_in_at, "
            "in_device_id, created_by_staff_id) VALUES ('s', 'ana', 'Ana', 'd', 'garbage', 't', 'a')");
  auto drafts = dispatched(conn, command("timeclock.clock_in", "ana", Json::object()), venue.clock.now());
  ASSERT_FALSE(drafts);
  // Bad stored data is not the sender's mistake, so it must surface as an internal error and not
  // as a rejection.
  EXPECT_FALSE(drafts.error().is_rejected());
  EXPECT_TRUE(drafts.error().display().find("a shift time on record does not parse") !=
              std::string::npos);
}

}  // namespace
}  // namespace corvanto::engine::timeclock
