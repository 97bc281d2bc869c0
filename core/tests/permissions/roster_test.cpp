#include <gtest/gtest.h>

#include "permissions/pin_check.hpp"
#include "pin/pin.hpp"
#include "engine/staff/staff.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

using namespace corvanto;
using namespace corvanto::staff;
using corvanto::permissions::RefusalCode;
using corvanto::permissions::refuse_naming;

namespace {

constexpr std::string_view kProof = "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4";

template <class T>
std::optional<Refusal> refusal_of(const std::expected<T, Failure>& result) {
  if (result) return std::nullopt;
  if (const auto* refusal = result.error().rejection()) return *refusal;
  ADD_FAILURE() << "database error: " << result.error().display();
  return std::nullopt;
}

Refusal refusal(RefusalCode code, std::string message) { return Refusal::make(code, std::move(message)); }

struct RosterFixture : ::testing::Test {
  support::Venue venue;
  void SetUp() override {
    venue.store("permissions", R"({"roles":{"admin":{"grants":["roles.write","staff.write"]},"lead":"full","waiter":"standard"}})");
    venue.add_staff({"a", "Ada", "admin"});
    venue.add_staff({"w", "Wes", "waiter"});
  }
  std::string column(const std::string& id, const std::string& col) {
    SQLite::Statement q(venue.conn(), "SELECT COALESCE(" + col + ", '<null>') FROM staff WHERE id = ?1");
    q.bind(1, id);
    return q.executeStep() ? q.getColumn(0).getString() : "<no row>";
  }
};

}  // namespace

TEST_F(RosterFixture, CreatingTrimsAndChecksWhatTheCreatorMayHandOut) {
  auto created = create(venue.conn(), "  Zoe ", " waiter\t", std::string("system"), "z");
  ASSERT_TRUE(created);
  EXPECT_EQ(to_json(created->payload).dump(), R"({"count":1,"staffId":"z","byStaffId":"system","change":"created"})");
  EXPECT_EQ(created->acting_staff_id, "system");
  EXPECT_EQ(column("z", "name") + "|" + column("z", "role") + "|" + column("z", "source") + "|" + column("z", "active") +
                "|" + column("z", "pin_hash"),
            "Zoe|waiter|local|1|<null>");

  auto first = create(venue.conn(), "Yan", "lead", std::nullopt, "y");
  ASSERT_TRUE(first);
  EXPECT_EQ(to_json(first->payload).dump(), R"({"count":1,"staffId":"y","change":"created"})");

  EXPECT_EQ(refusal_of(create(venue.conn(), "  ", "", std::nullopt, "q")), refusal(RefusalCode::Invariant, "name is required"));
  EXPECT_EQ(refusal_of(create(venue.conn(), "Q", " ", std::nullopt, "q")), refusal(RefusalCode::Invariant, "role is required"));
  EXPECT_EQ(refusal_of(create(venue.conn(), "Quinn", "lead", std::string("a"), "q")),
            (refuse_naming("you cannot give Quinn order.write — you do not hold it yourself", Permission::OrderWrite)));
  EXPECT_EQ(column("q", "name"), "<no row>");
}

TEST_F(RosterFixture, PulledRosterUpsertsDeactivatesAndSkipsSystemActors) {
  std::vector<StaffUpsert> pulled = {{"s1", "Sam", "waiter", std::nullopt}, {"s2", "Sue", "lead", "http://pic/2"}};
  EXPECT_EQ(take_pulled_roster(venue.conn(), pulled).value(), (Change{{2, {}, {}, {}}, "system"}));
  EXPECT_EQ(take_pulled_roster(venue.conn(), pulled).value(), std::nullopt);  // nothing changed
  pulled[0].avatar_url = "http://pic/1";
  EXPECT_EQ(take_pulled_roster(venue.conn(), pulled).value()->payload.count, 2);

  // A system actor's id is skipped with an error, yet counted; a local person's id is updated and stays local.
  // The pulled name is logged escaped, so it cannot forge a line of its own.
  util::LogCapture capture;
  std::vector<StaffUpsert> next = {{"system", "Root\n[error] forged", "lead", std::nullopt}, {"w", "Wesley", "lead", std::nullopt},
                                   {"s2", "Sue", "lead", "http://pic/2"}, {"s3\n", "Ev\x1B[2Je", "waiter", std::nullopt}};
  EXPECT_EQ(take_pulled_roster(venue.conn(), next).value()->payload.count, 4);
  EXPECT_EQ(capture.messages("corvanto_pos_core::staff"),
            (std::vector<std::string>{
                "staff: refusing pulled member \"Root\\n[error] forged\" — the id \"system\" belongs to a system actor",
                "staff: refusing pulled member \"s3\\n\" — name holds a control or bidirectional-override character"}));
  EXPECT_EQ(column("s3\n", "name"), "<no row>");
  EXPECT_EQ(column("system", "name"), "<no row>");
  // The venue's own person keeps the role it gave them: a pull hands out no permissions there.
  EXPECT_EQ(column("w", "name") + "|" + column("w", "source") + "|" + column("w", "role"), "Wesley|local|waiter");
  EXPECT_EQ(column("s1", "active"), "0");  // left out of the pull

  // An empty pull deactivates every active synced person, never a local one.
  EXPECT_EQ(take_pulled_roster(venue.conn(), {}).value()->payload.count, 0);
  EXPECT_EQ(column("s2", "active") + column("w", "active") + column("a", "active"), "011");
  EXPECT_EQ(take_pulled_roster(venue.conn(), {}).value(), std::nullopt);
  // A later pull that names a deactivated person brings them back.
  EXPECT_TRUE(take_pulled_roster(venue.conn(), {{"s1", "Sam", "waiter", "http://pic/1"}}).value());
  EXPECT_EQ(column("s1", "active"), "1");

  EXPECT_EQ(adopt_synced(venue.conn()).value(), (Change{{2, {}, {}, {}}, "system"}));
  EXPECT_EQ(adopt_synced(venue.conn()).value(), std::nullopt);
}

TEST_F(RosterFixture, APullReassignsNoneOfTheVenuesPeopleAndKeepsAnAdmin) {
  // Ada, the venue's admin, named by a pull as a waiter and a deactivated local person named at all.
  venue.add_staff({"x", "Xan", "lead", false});
  ASSERT_TRUE(take_pulled_roster(venue.conn(), {{"a", "Ada B", "waiter", std::nullopt}, {"x", "Xan", "lead", std::nullopt}}));
  EXPECT_EQ(column("a", "name") + "|" + column("a", "role") + "|" + column("a", "active"), "Ada B|admin|1");
  EXPECT_EQ(column("x", "active"), "0");

  // Once the only admin is a synced person, a pull that drops them, or makes them a waiter, is
  // refused whole; one that keeps an admin goes through.
  venue.add_staff({"s", "Sync", "admin", true, std::nullopt, "sync"});
  venue.exec("UPDATE staff SET role = 'waiter' WHERE id = 'a'");
  const Refusal leaves_nobody = refusal(
      RefusalCode::Invariant,
      "this would leave nobody who can manage permissions or staff — at least one active colleague has to keep both");
  EXPECT_EQ(refusal_of(take_pulled_roster(venue.conn(), {{"n", "New", "waiter", std::nullopt}})), leaves_nobody);
  EXPECT_EQ(refusal_of(take_pulled_roster(venue.conn(), {{"s", "Sync", "waiter", std::nullopt}})), leaves_nobody);
  EXPECT_EQ(column("s", "role") + "|" + column("s", "active") + "|" + column("n", "name"), "admin|1|<no row>");
  EXPECT_TRUE(take_pulled_roster(venue.conn(), {{"s", "Sync", "admin", std::nullopt}, {"n", "New", "waiter", std::nullopt}}));
  EXPECT_EQ(column("n", "name"), "New");
}

TEST_F(RosterFixture, EditingLocalAndSyncedPeople) {
  venue.add_staff({"s", "Sync", "waiter", true, std::nullopt, "sync"});
  EXPECT_EQ(refusal_of(edit(venue.conn(), {"s", std::string("Sync"), {}, {}, {}}, "system")),
            refusal(RefusalCode::IllegalState, "name/role/avatar are adapter-owned for synced staff"));
  EXPECT_TRUE(edit(venue.conn(), {"s", {}, {}, false, {}}, "system"));
  EXPECT_EQ(column("s", "active"), "0");
  EXPECT_EQ(refusal_of(edit(venue.conn(), {"nobody", {}, {}, true, {}}, "system")),
            refusal(RefusalCode::NotFound, "staff nobody not found"));

  // Blank names and roles are refused as on creation.
  EXPECT_EQ(refusal_of(edit(venue.conn(), {"w", std::string("  "), {}, {}, {}}, "system")),
            refusal(RefusalCode::Invariant, "name is required"));
  EXPECT_EQ(refusal_of(edit(venue.conn(), {"w", {}, std::string(""), {}, {}}, "system")),
            refusal(RefusalCode::Invariant, "role is required"));
  EXPECT_EQ(column("w", "name") + "|" + column("w", "role"), "Wes|waiter");

  EXPECT_EQ(edit(venue.conn(), {"w", {}, {}, {}, {}}, "a").value(), (Change{{1, "w", "a", {}}, "a"}));
  EXPECT_TRUE(edit(venue.conn(), {"w", std::string(" Wesley "), {}, {}, std::string("http://pic")}, "system"));
  EXPECT_EQ(column("w", "name") + "|" + column("w", "avatar_url"), "Wesley|http://pic");
  EXPECT_TRUE(edit(venue.conn(), {"w", {}, {}, {}, {}}, "system"));
  EXPECT_EQ(column("w", "avatar_url"), "http://pic");
  EXPECT_TRUE(edit(venue.conn(), {"w", {}, {}, {}, std::string("")}, "system"));
  EXPECT_EQ(column("w", "avatar_url"), "<null>");

  // Promotion is checked against what the editor holds.
  EXPECT_EQ(refusal_of(edit(venue.conn(), {"w", {}, std::string("lead"), {}, {}}, "a")),
            (refuse_naming("you cannot give Wesley order.void — you do not hold it yourself", Permission::OrderVoid)));
}

TEST_F(RosterFixture, TheLastAdminCannotBeDeactivatedOrDemoted) {
  const Refusal leaves_nobody = refusal(
      RefusalCode::Invariant,
      "this would leave nobody who can manage permissions or staff — at least one active colleague has to keep both");
  EXPECT_EQ(refusal_of(edit(venue.conn(), {"a", {}, {}, false, {}}, "system")), leaves_nobody);
  EXPECT_EQ(refusal_of(edit(venue.conn(), {"a", {}, std::string("waiter"), {}, {}}, "system")), leaves_nobody);
  venue.add_staff({"b", "Bo", "lead"});
  EXPECT_TRUE(edit(venue.conn(), {"a", {}, {}, false, {}}, "system"));
  EXPECT_EQ(refusal_of(edit(venue.conn(), {"b", {}, {}, false, {}}, "system")), leaves_nobody);
}

// A roster served by a back office arrives in its order, with no PINs: the manager chooses the
// first PIN without anyone to ask, however far down the list, and a waiter listed first does not.
TEST_F(RosterFixture, WithoutAnyPinTheFirstIsChosenBySomeoneWhoMayStaffWrite) {
  const Refusal no_manager = refuse_naming("setting a first PIN needs someone who may staff.write", Permission::StaffWrite);
  venue.conn().exec("DELETE FROM staff");
  venue.add_staff({"t", "Tom", "waiter"});
  venue.add_staff({"z", "Zoe", "waiter", false});
  venue.add_staff({"m", "Mia", "lead", false});
  venue.add_staff({"n", "Nia", "lead"});
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "t", kProof, std::nullopt)), no_manager);
  // Switched off, a manager is nobody who may.
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "m", kProof, std::nullopt)), no_manager);
  ASSERT_TRUE(set_pin(venue.conn(), "n", kProof, std::nullopt));
  EXPECT_EQ(column("t", "pin_hash"), "<null>");
  // Once someone has a PIN, the rest are given theirs by a manager.
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "t", kProof, std::nullopt)), no_manager);
  EXPECT_TRUE(set_pin(venue.conn(), "t", kProof, std::string("n")));
}

TEST_F(RosterFixture, PinsAreSetOnceClearedAndUpgraded) {
  const Refusal no_manager = refuse_naming("setting a first PIN needs someone who may staff.write", Permission::StaffWrite);
  // Nobody has a PIN: only someone who may staff.write (Ada) chooses one without a manager.
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "w", kProof, std::nullopt)), no_manager);
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "w", kProof, std::string("w"))), no_manager);
  auto first = set_pin(venue.conn(), "a", kProof, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(to_json(first->payload).dump(), R"({"count":1,"staffId":"a","byStaffId":"a","change":"pin_set"})");
  EXPECT_EQ(column("w", "pin_hash"), "<null>");
  // From then on a first PIN is given by someone who may staff.write, whom the change names.
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "w", kProof, std::nullopt)), no_manager);
  auto set = set_pin(venue.conn(), "w", kProof, std::string("a"));
  ASSERT_TRUE(set);
  EXPECT_EQ(to_json(set->payload).dump(), R"({"count":1,"staffId":"w","byStaffId":"a","change":"pin_set"})");
  EXPECT_EQ(set->acting_staff_id, "a");
  EXPECT_TRUE(pin::verify(*venue.pin_hash("w"), kProof));
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "w", kProof, std::string("a"))),
            refusal(RefusalCode::Forbidden, "this person already has a PIN — a manager resets it before a new one can be set"));
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "nobody", kProof, std::string("a"))),
            refusal(RefusalCode::NotFound, "staff nobody not found"));

  auto cleared = clear_pin(venue.conn(), "w", "a");
  ASSERT_TRUE(cleared);
  EXPECT_EQ(to_json(cleared->payload).dump(), R"({"count":1,"staffId":"w","byStaffId":"a","change":"pin_cleared"})");
  EXPECT_EQ(cleared->acting_staff_id, "a");
  EXPECT_TRUE(clear_pin(venue.conn(), "w", "a"));  // again, without complaint
  EXPECT_EQ(refusal_of(clear_pin(venue.conn(), "nobody", "a")), refusal(RefusalCode::NotFound, "staff nobody not found"));
  EXPECT_EQ(refusal_of(set_pin(venue.conn(), "w", kProof, std::nullopt)), no_manager);
  EXPECT_TRUE(set_pin(venue.conn(), "w", kProof, std::string("a")));

  // An older stored proof is rewritten only after the proof was accepted.
  venue.add_staff({"o", "Old", "waiter", true, std::string(kProof)});
  std::string other(kProof);
  other[0] = '1';
  EXPECT_TRUE(upgrade_pin_storage(venue.conn(), "o", other));
  EXPECT_EQ(venue.pin_hash("o"), std::string(kProof));
  EXPECT_TRUE(upgrade_pin_storage(venue.conn(), "o", kProof));
  EXPECT_TRUE(pin::parse(*venue.pin_hash("o")));
  EXPECT_TRUE(pin::verify(*venue.pin_hash("o"), kProof));
}

TEST_F(RosterFixture, CountedPinCheckOfThePersonThemselves) {
  const util::Instant now = *util::parse_rfc3339("2026-03-01T18:04:05.123Z");
  venue.add_staff({"x", "Xan", "waiter", false, std::string(kProof)});
  venue.add_staff({"o", "Old", "waiter", true, std::string(kProof)});
  EXPECT_EQ(verify_pin_counting(venue.conn(), "x", "bad", now).value(), false);  // inactive: not counted
  EXPECT_EQ(venue.pin_attempts("x"), 0);
  EXPECT_EQ(verify_pin_counting(venue.conn(), "w", "bad", now).value(), false);  // no PIN: not counted
  EXPECT_EQ(venue.pin_attempts("w"), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verify_pin_counting(venue.conn(), "o", "bad", now).value(), false);
  EXPECT_EQ(refusal_of(verify_pin_counting(venue.conn(), "o", kProof, now)),
            refusal(RefusalCode::Invariant, "too many wrong PINs — wait 1s and try again"));
  EXPECT_EQ(verify_pin_counting(venue.conn(), "o", kProof, now + std::chrono::seconds(1)).value(), true);
  EXPECT_EQ(venue.pin_attempts("o"), 0);
  EXPECT_EQ(no_one_can_sign_in(venue.conn()).value(), false);
  venue.conn().exec("UPDATE staff SET active = 0");
  EXPECT_EQ(no_one_can_sign_in(venue.conn()).value(), true);
}
