// The roster through the engine: one "staff.updated" per effective change, with who acted on whom,
// committed together with the row change.
#include <gtest/gtest.h>

#include "pin/pin.hpp"
#include "support/refusal.hpp"
#include "support/staff_operations.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"

using namespace corvanto;
using namespace corvanto::support;
using StaffOps = SeededVenueTest<staff_operations_venue>;

namespace {

// The roster takes a PIN as the hex SHA-256 of its digits, here called the proof. This one stands
// for 2468; the last test uses the digest of 0000 as a wrong one.
const std::string kProof = util::sha256_hex("2468");

// The payloads of the stored "staff.updated" events with their acting staff ids.
Rows staff_events(Rows all) {
  // Columns are picked by position: 1 is the event type, 2 the acting staff id, 4 the payload
  // text. Reordering the columns of events() would break every comparison built on this. The log's
  // order is kept, so expected lists read as a sequence.
  Rows out;
  for (auto& row : all)
    if (row[1] == "staff.updated") out.push_back({row[2], row[4]});
  return out;
}

// The PIN columns are left out, so two equal snapshots say nothing about PIN changes. The fixed
// order makes snapshots comparable with ==.
Rows roster(Venue& venue) {
  return venue.rows("SELECT id, name, role, active, source, avatar_url FROM staff ORDER BY id");
}

}  // namespace

TEST_F(StaffOps, EachRosterChangeRecordsItsActorAndSubject) {
  // Subscribed before the first change, because the loop below expects the first event received to
  // have seq 1.
  auto listener = engine().subscribe();
  // The padded name and role check trimming: the lookup by 'Nia' and the stored role "waiter"
  // match only if the spaces were removed before the insert.
  ASSERT_TRUE(engine().roster().create("  Nia ", " waiter ", std::string("boss")));
  // The id is made by create, so it is read back here to build the expected payloads.
  const std::string nia = rows("SELECT id FROM staff WHERE name = 'Nia'").at(0).at(0);
  EXPECT_EQ(rows("SELECT role, active, source, pin_hash FROM staff WHERE id = '" + nia + "'"),
            (Rows{{"waiter", "1", "local", "NULL"}}));

  // The fields are id, name, role, active and avatar URL. nullopt marks a field the edit does not
  // touch, so this changes only the role and the picture of "w".
  staff::StaffEdit edit{"w", std::nullopt, "lead", std::nullopt, "http://pic/w"};
  ASSERT_TRUE(engine().roster().update_local(edit, "boss"));
  ASSERT_TRUE(engine().roster().set_pin(nia, kProof, std::string("boss")));
  ASSERT_TRUE(engine().roster().clear_pin(nia, "boss"));

  // Payloads are compared as exact text, with their keys in alphabetical order, so a new or
  // renamed key fails here. The plain edit carries no "change" key, unlike create, pin_set and
  // pin_cleared.
  EXPECT_EQ(staff_events(events()),
            (Rows{{"boss", R"({"byStaffId":"boss","change":"created","count":1,"staffId":")" + nia + R"("})"},
                  {"boss", R"({"byStaffId":"boss","count":1,"staffId":"w"})"},
                  {"boss", R"({"byStaffId":"boss","change":"pin_set","count":1,"staffId":")" + nia + R"("})"},
                  {"boss", R"({"byStaffId":"boss","change":"pin_cleared","count":1,"staffId":")" + nia + R"("})"}}));
  // DISTINCT folds the four events into one row, which proves that all of them carry the same
  // device id.
  EXPECT_EQ(rows("SELECT DISTINCT device_id FROM order_events"), (Rows{{"master"}}));
  // Each stored event was also sent to listeners, in order.
  for (int seq = 1; seq <= 4; ++seq) {
    auto sent = listener.try_receive();
    ASSERT_TRUE(sent) << seq;
    EXPECT_EQ(sent->seq, seq);
    EXPECT_EQ(sent->type, "staff.updated");
  }

  // The very first person of a venue is added without an actor, as "system".
  exec("UPDATE staff SET active = 0");
  // With everyone inactive, create accepts a missing actor. The new lead has no PIN, yet being
  // active and local is enough to turn the answer to false.
  EXPECT_EQ(engine().roster().no_one_can_sign_in(), true);
  ASSERT_TRUE(engine().roster().create("Owner", "lead", std::nullopt));
  EXPECT_EQ(staff_events(events()).back()[0], "system");
  EXPECT_EQ(engine().roster().no_one_can_sign_in(), false);
}

// A venue set up by connecting to its back office: the served roster arrives before anyone has a
// PIN, so the set-up's answers are still written unsigned, until its manager chooses the first PIN.
TEST_F(StaffOps, AServedRosterWithoutPinsLeavesTheSetUpOpenUntilItsFirstPin) {
  // The seeded people are local, and one active local person is enough to end the set-up, so they
  // are switched off first.
  exec("UPDATE staff SET active = 0");
  ASSERT_TRUE(engine().roster().update({{"bo-tom", "Tom", "waiter", std::nullopt}, {"bo-ana", "Ana", "lead", std::nullopt}}));
  EXPECT_EQ(engine().roster().no_one_can_sign_in(), true);
  // No staff id is passed and nobody could sign in, so the settings are accepted and their event
  // is recorded under "system".
  const auto set_up = engine().settings().update_config({{"floor.enabled", "true"}, {"payments.tips", R"({"enabled":true})"}});
  ASSERT_TRUE(set_up) << set_up.error().display();
  EXPECT_EQ(rows("SELECT actor_staff_id FROM order_events WHERE type = 'config.updated'"), (Rows{{"system"}}));

  // The waiter cannot take the first PIN; the manager can, and then the set-up is over.
  EXPECT_EQ(refusal_of(engine().roster().set_pin("bo-tom", kProof, std::nullopt)), staff::first_pin_refusal());
  // The refused attempt must not have closed the set-up, or the manager's PIN below could no
  // longer be chosen without an actor.
  EXPECT_EQ(engine().roster().no_one_can_sign_in(), true);
  ASSERT_TRUE(engine().roster().set_pin("bo-ana", kProof, std::nullopt));
  EXPECT_EQ(engine().roster().no_one_can_sign_in(), false);
  // The same kind of unsigned call that passed above is now refused, because "bo-ana" has a PIN.
  // The stored value stays "true".
  EXPECT_EQ(refusal_of(engine().settings().update_config({{"floor.enabled", "false"}})),
            records::Rejection::make(records::RejectionCode::Forbidden,
                                     "floor.enabled is changed by a signed-in manager, not by a pull or a script"));
  EXPECT_EQ(rows("SELECT value FROM venue_config WHERE key = 'floor.enabled'"), (Rows{{"true"}}));

  // A person of the venue's own ends the set-up with or without a PIN.
  exec("UPDATE staff SET pin_hash = NULL");
  // Removing the PIN brings back the earlier state: active synced people without a PIN and no
  // active local person.
  EXPECT_EQ(engine().roster().no_one_can_sign_in(), true);
  exec("UPDATE staff SET active = 1 WHERE id = 'w'");
  EXPECT_EQ(engine().roster().no_one_can_sign_in(), false);
}

TEST_F(StaffOps, PulledRostersAndAdoptionRecordOnlyWhenRowsChange) {
  util::LogCapture logs;
  // The middle entry uses the reserved id "system". It is skipped with a log message while its
  // neighbours are stored, so one bad member does not fail the pull.
  const std::vector<staff::StaffUpsert> pulled = {
      {"s1", "Sam", "waiter", std::nullopt},
      {"system", "Intruder", "lead", std::nullopt},
      {"s2", "Sue", "lead", "http://pic/2"},
  };
  auto first = engine().roster().update(pulled);
  ASSERT_TRUE(first);
  // A pull records one event for the whole list, not one per person. Its count is the length of
  // the list, 3 here, although only s1 and s2 were stored.
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].payload, records::Json::parse(R"({"count":3})"));
  EXPECT_EQ(logs.messages("corvanto_pos_core::staff"),
            std::vector<std::string>{
                "staff: refusing pulled member \"Intruder\" — the id \"system\" belongs to a system actor"});
  EXPECT_EQ(rows("SELECT id, source FROM staff WHERE source = 'sync' ORDER BY id"), (Rows{{"s1", "sync"}, {"s2", "sync"}}));

  EXPECT_EQ(engine().roster().update(pulled).value().size(), 0u);  // nothing changed
  // An empty list is a real roster, not a missing one: it deactivates both synced people and
  // records a count of 0. Their rows stay, which the adoption below relies on.
  auto dropped = engine().roster().update({});
  ASSERT_EQ(dropped.value().size(), 1u);
  EXPECT_EQ(dropped.value()[0].payload, records::Json::parse(R"({"count":0})"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM staff WHERE source = 'sync' AND active = 1"), (Rows{{"0"}}));

  // Adoption returns how many rows it took over. It finds s1 and s2 though both are inactive; the
  // second call finds none and records nothing.
  EXPECT_EQ(engine().roster().adopt_synced(), 2);
  EXPECT_EQ(engine().roster().adopt_synced(), 0);
  // Five calls leave three events: the repeated pull and the repeated adoption add none.
  EXPECT_EQ(staff_events(events()),
            (Rows{{"system", R"({"count":3})"}, {"system", R"({"count":0})"}, {"system", R"({"count":2})"}}));
}

TEST_F(StaffOps, RefusedRosterOperationsLeaveNoRowAndNoEvent) {
  struct Case {
    const char* what;
    std::string setup;  // SQL run first, when not empty
    // Kept as a callable so that the operation runs only after its setup SQL and the snapshot.
    std::function<engine::Result<void>()> run;
    records::Rejection expected;
  };
  // The cases share one venue and their setups add up: "w" stays synced after the rename case, and
  // "boss" stays inactive for the last two. A new case has to fit the state left by those before
  // it.
  const std::vector<Case> cases = {
      {"a blank name, before the role", "", [&] { return engine().roster().create("  ", "", std::string("boss")); },
       invariant("name is required")},
      {"a creator handing out more than they hold", "",
       [&] { return engine().roster().create("Nia", "waiter", std::string("a")); },
       forbidden("you cannot give Nia order.write — you do not hold it yourself", "order.write")},
      {"an unknown person", "", [&] { return engine().roster().update_local({"ghost"}, "boss"); },
       records::Rejection::make(records::RejectionCode::NotFound, "staff ghost not found")},
      {"a synced person renamed", "UPDATE staff SET source = 'sync' WHERE id = 'w'",
       [&] { return engine().roster().update_local({"w", "Wes"}, "boss"); },
       records::Rejection::make(records::RejectionCode::IllegalState,
                                "name/role/avatar are adapter-owned for synced staff")},
      {"the last admin deactivated", "UPDATE staff SET active = 0 WHERE id = 'boss'",
       [&] { return engine().roster().update_local({"a", std::nullopt, std::nullopt, false, std::nullopt}, "a"); },
       invariant("this would leave nobody who can manage permissions or staff — at least one active colleague has to keep both")},
      {"a second PIN", "UPDATE staff SET pin_hash = '" + pin::store_at_cost(kProof, kPinCost) + "' WHERE id = 'w'",
       [&] { return engine().roster().set_pin("w", kProof, std::string("boss")); },
       records::Rejection::make(records::RejectionCode::Forbidden,
                                "this person already has a PIN — a manager resets it before a new one can be set")},
      {"clearing the PIN of nobody", "", [&] { return engine().roster().clear_pin("ghost", "boss"); },
       records::Rejection::make(records::RejectionCode::NotFound, "staff ghost not found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.setup.empty()) exec(c.setup);
    // Taken after the setup, so that change is not blamed on the operation. SELECT * also covers
    // the PIN columns, which roster() leaves out.
    const Rows before = rows("SELECT * FROM staff ORDER BY id");
    EXPECT_EQ(refusal_of(c.run()), c.expected);
    EXPECT_EQ(rows("SELECT * FROM staff ORDER BY id"), before);
  }
  // Setups are plain SQL and write no events, so one check after the loop covers all the cases.
  EXPECT_TRUE(events().empty());
}

TEST_F(StaffOps, ARowChangeWhoseEventCannotBeStoredIsUndone) {
  // RAISE(ABORT) undoes only the failing insert; row changes made earlier in the transaction
  // survive it. The unchanged rows below therefore show that the operation itself rolls back.
  exec("CREATE TEMP TRIGGER no_events BEFORE INSERT ON order_events BEGIN SELECT RAISE(ABORT, 'log is full'); END");
  const Rows before = roster(*this);
  auto created = engine().roster().create("Nia", "waiter", std::string("boss"));
  ASSERT_FALSE(created);
  // A failed write must surface as a storage error, not as a refusal, which would blame the
  // request.
  EXPECT_TRUE(created.error().is_storage()) << created.error().display();
  EXPECT_FALSE(engine().roster().update_local({"w", "Wesley"}, "boss"));
  EXPECT_FALSE(engine().roster().update({{"s1", "Sam", "waiter", std::nullopt}}));
  EXPECT_FALSE(engine().roster().set_permissions("boss", {{"lead", "full", {}, std::nullopt},
                                                          {"admin", std::nullopt, {Permission::RolesWrite, Permission::StaffWrite}, std::nullopt}},
                                                 "standard"));
  EXPECT_EQ(roster(*this), before);
  // set_permissions changes the stored role document rather than staff rows, so the roster
  // comparison would not notice a leftover.
  EXPECT_EQ(setting("permissions"), kStaffOperationsRoles);

  // The sequence was not used up by the failed appends.
  exec("DROP TRIGGER no_events");
  ASSERT_TRUE(engine().roster().create("Nia", "waiter", std::string("boss")));
  // Four appends failed before this one, and it still gets seq 1.
  EXPECT_EQ(rows("SELECT seq, type FROM order_events"), (Rows{{"1", "staff.updated"}}));
}

TEST_F(StaffOps, PinChecksCountWithoutRecordingAndProofsStayOutOfTheLog) {
  // Opened before the first call that is given the proof, so the search at the end covers every
  // message from here on.
  util::LogCapture logs;
  ASSERT_TRUE(engine().roster().set_pin("w", kProof, std::string("boss")));
  // A wrong proof raises the counter from 0 to 1, and the right one sets it back to 0.
  EXPECT_EQ(engine().roster().verify_pin_counting("w", util::sha256_hex("0000")), false);
  EXPECT_EQ(rows("SELECT pin_attempts FROM staff WHERE id = 'w'"), (Rows{{"1"}}));
  EXPECT_EQ(engine().roster().verify_pin_counting("w", kProof), true);
  EXPECT_EQ(rows("SELECT pin_attempts FROM staff WHERE id = 'w'"), (Rows{{"0"}}));
  EXPECT_EQ(engine().roster().verify_pin_counting("a", kProof), false);  // no PIN: nothing counted
  EXPECT_EQ(rows("SELECT pin_attempts FROM staff WHERE id = 'a'"), (Rows{{"0"}}));

  // A PIN kept in the older form (the proof itself) is rewritten as a record once accepted.
  exec("UPDATE staff SET pin_hash = '" + kProof + "' WHERE id = 'a'");
  ASSERT_TRUE(engine().roster().upgrade_pin_storage("a", kProof));
  const std::string upgraded = rows("SELECT pin_hash FROM staff WHERE id = 'a'")[0][0];
  // The stored text must no longer be the proof, yet must still verify against it, so the person
  // keeps the same PIN.
  EXPECT_NE(upgraded, kProof);
  EXPECT_TRUE(pin::verify(upgraded, kProof));

  EXPECT_EQ(staff_events(events()).size(), 1u);  // only the PIN set
  for (const auto& line : logs.messages()) EXPECT_EQ(line.find(kProof), std::string::npos) << line;
  for (const auto& row : events()) EXPECT_EQ(row[4].find(kProof), std::string::npos);
}
