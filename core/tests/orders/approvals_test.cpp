// Second-person approvals: who may approve, the money thresholds, the PIN throttle that holds
// across refused commands, and that a PIN proof is never echoed.
#include <gtest/gtest.h>

#include "engine/approvals.hpp"
#include "orders/till.hpp"

namespace approvals_test {

using corvanto::Permission;
using corvanto::orders_till::approval;
using corvanto::orders_till::kAnaPin;
using corvanto::orders_till::kMiaPin;
using corvanto::orders_till::proof;
using corvanto::orders_till::Till;
using corvanto::records::Approval;
using corvanto::records::RejectionCode;
namespace approvals = corvanto::engine::approvals;
namespace records = corvanto::records;

// The first field opens the refusal sentence, as in "removing this charge requires approval", and
// the second is the permission that the approver must hold. The refusals below spell that
// permission "order.remove_charge".
constexpr approvals::Guard kStrike{"removing this charge", Permission::OrderRemoveCharge};

// Builds the typed approval for direct calls to the approvals functions. The engine tests send the
// JSON form instead. The PIN goes through proof() here, so a case can name the plain PIN while the
// code under test receives the proof.
Approval given(const std::string& staff_id, const std::string& pin) {
  return Approval{staff_id, proof(pin)};
}

struct RefusalCase {
  const char* name;
  // Googletest finds this friend through argument-dependent lookup and prints the case's name when
  // a test fails, instead of dumping the struct's bytes.
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  std::optional<Approval> approval;
  const char* actor;
  const char* message;  // empty: accepted
  // When false, the refusal must carry no permission at all, so a permission attached to, say, a
  // wrong PIN fails the case.
  bool names_permission;
};

class ApprovalRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Runs one row of the table against a fresh till, so PIN attempts counted in one row cannot reach
// another.
TEST_P(ApprovalRefusals, RefuseWithTheirOwnSentence) {
  const auto& c = GetParam();
  Till till;
  auto result = approvals::verify_approval(till.conn(), c.approval, kStrike, c.actor,
                                           till.clock.now());
  // An accepted case has no refusal to take apart, so it ends here.
  if (std::string_view(c.message).empty()) {
    EXPECT_TRUE(result) << result.error().display();
    return;
  }
  auto refusal = corvanto::support::refusal_of(result);
  // Every refusal in the table shares this code; the message and the permission are what tell the
  // cases apart.
  EXPECT_EQ(refusal.code, RejectionCode::ApprovalRequired);
  EXPECT_EQ(refusal.message, c.message);
  EXPECT_EQ(refusal.permission, c.names_permission ? std::optional<std::string>("order.remove_charge")
                                                   : std::nullopt);
  EXPECT_EQ(refusal.reason, std::nullopt);
}

// The rows also fix the order of the checks. Ana approving herself is told that she may not
// approve this, not that a second person is needed, so the permission is tested before the
// identity. Mia holds the permission and gives her right PIN, yet is refused as her own approver.
INSTANTIATE_TEST_SUITE_P(
    Table, ApprovalRefusals,
    ::testing::Values(
        RefusalCase{"none_given", std::nullopt, "ana", "removing this charge requires approval", true},
        RefusalCase{"unknown_approver", given("ghost", "1"), "ana", "approver not found", false},
        RefusalCase{"inactive_approver", given("ivy", "4444"), "ana", "approver is inactive", false},
        RefusalCase{"approver_lacks_it", given("ana", kAnaPin), "mia", "approver may not approve this", true},
        RefusalCase{"own_approval", given("mia", kMiaPin), "mia", "an approval needs a second person", true},
        RefusalCase{"own_approval_lacking_it", given("ana", kAnaPin), "ana", "approver may not approve this", true},
        RefusalCase{"approver_without_pin", given("nia", "0000"), "ana", "approver has no PIN set", false},
        RefusalCase{"wrong_pin", given("mia", "9999"), "ana", "approver's PIN invalid", false},
        RefusalCase{"right_pin", given("mia", kMiaPin), "ana", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Attempts are counted per approver, and only once the earlier checks have passed. One wrong PIN
// brings no wait yet, which is why the right PIN is accepted at the same instant `now`.
TEST(ApprovalAttempts, OnlyAPinThatIsCheckedCountsAndARightOneClearsTheCount) {
  Till till;
  const auto now = till.clock.now();
  // Ivy is inactive and Mia is approving herself, so both are refused before their PINs are looked
  // at and both counts stay at 0.
  ASSERT_FALSE(approvals::verify_approval(till.conn(), given("ivy", "0000"), kStrike, "ana", now));
  ASSERT_FALSE(approvals::verify_approval(till.conn(), given("mia", kMiaPin), kStrike, "mia", now));
  EXPECT_EQ(till.pin_attempts("ivy"), 0);
  EXPECT_EQ(till.pin_attempts("mia"), 0);
  // With Ana as the actor, Mia passes the earlier checks. Her PIN is now compared, and the
  // mismatch takes her count from 0 to 1.
  ASSERT_FALSE(approvals::verify_approval(till.conn(), given("mia", "9999"), kStrike, "ana", now));
  EXPECT_EQ(till.pin_attempts("mia"), 1);
  ASSERT_TRUE(approvals::verify_approval(till.conn(), given("mia", kMiaPin), kStrike, "ana", now));
  EXPECT_EQ(till.pin_attempts("mia"), 0);
}

// A success carries an optional staff id: empty when the actor's own permission was enough, the
// approver's id when an approval was verified. Callers must therefore test the result first and
// the optional second.
TEST(AuthorizeOrApprove, TheActorsPermissionStandsInOnlyWhenNoApprovalIsGiven) {
  Till till;
  const auto now = till.clock.now();
  auto alone = approvals::authorize_or_approve(till.conn(), std::nullopt, kStrike, "mia", now);
  ASSERT_TRUE(alone);
  // The outer result succeeded; the inner optional is empty because nobody else approved.
  EXPECT_EQ(*alone, std::nullopt);

  // Ana lacks the permission and brings no approval, so she gets the same sentence and permission
  // as verify_approval gives for a missing approval.
  auto waiter = approvals::authorize_or_approve(till.conn(), std::nullopt, kStrike, "ana", now);
  auto refusal = corvanto::support::refusal_of(waiter);
  EXPECT_EQ(refusal.message, "removing this charge requires approval");
  EXPECT_EQ(refusal.permission, "order.remove_charge");

  // A manager who holds the permission is still refused by a colleague's wrong PIN.
  auto wrong = approvals::authorize_or_approve(till.conn(), given("max", "0000"), kStrike, "mia", now);
  EXPECT_EQ(corvanto::support::refusal_of(wrong).message, "approver's PIN invalid");
  // The failed attempt is charged to Max, whose PIN was tried, not to Mia, who sent the request.
  EXPECT_EQ(till.pin_attempts("max"), 1);

  auto approved = approvals::authorize_or_approve(till.conn(), given("mia", kMiaPin), kStrike, "ana", now);
  ASSERT_TRUE(approved);
  EXPECT_EQ(*approved, "mia");
}

struct ThresholdCase {
  const char* name;
  friend void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }
  // No value means that the setting is never written, which is a different case from a stored
  // empty text.
  std::optional<const char*> stored;
  std::int64_t amount;
  bool required;
};

class Thresholds : public ::testing::TestWithParam<ThresholdCase> {};

// Mia holds order.void, yet at or above a threshold she still needs a colleague.
TEST_P(Thresholds, AskForAnApprovalFromTheThresholdOn) {
  const auto& c = GetParam();
  Till till;
  // The absent case skips the write, so the lookup runs without a value stored by this test.
  if (c.stored) till.store("approvals.voidThresholdMinor", *c.stored);
  const approvals::Guard guard{"voiding an order", Permission::OrderVoid};
  // No approval is passed, so the outcome depends only on the stored text and the amount.
  auto result = approvals::threshold_approval(till.conn(), "approvals.voidThresholdMinor",
                                              c.amount, std::nullopt, guard, "mia", till.clock.now());
  if (!c.required) {
    ASSERT_TRUE(result) << result.error().display();
    // Below the threshold the call succeeds without naming an approver.
    EXPECT_EQ(*result, std::nullopt);
    return;
  }
  auto refusal = corvanto::support::refusal_of(result);
  EXPECT_EQ(refusal.message, "voiding an order requires approval");
  EXPECT_EQ(refusal.permission, "order.void");
}

// The comparison is inclusive: with "5000" stored, 4999 passes while 5000 and 5001 need approval.
// Signs are read, so "-1" asks for approval even at 0. Text that is not wholly an integer, or is
// one past the 64-bit maximum as in the last row, counts as no threshold, and even 1,000,000
// passes.
INSTANTIATE_TEST_SUITE_P(
    Table, Thresholds,
    ::testing::Values(ThresholdCase{"below", "5000", 4999, false},
                      ThresholdCase{"reached", "5000", 5000, true},
                      ThresholdCase{"above", "5000", 5001, true},
                      ThresholdCase{"plus_sign", "+5000", 5000, true},
                      ThresholdCase{"negative", "-1", 0, true},
                      ThresholdCase{"absent", std::nullopt, 1'000'000, false},
                      ThresholdCase{"leading_space", " 5000", 1'000'000, false},
                      ThresholdCase{"trailing_space", "5000 ", 1'000'000, false},
                      ThresholdCase{"json_string", "\"5000\"", 1'000'000, false},
                      ThresholdCase{"fraction", "5000.0", 1'000'000, false},
                      ThresholdCase{"empty", "", 1'000'000, false},
                      ThresholdCase{"lone_sign", "-", 1'000'000, false},
                      ThresholdCase{"two_signs", "+-5", 1'000'000, false},
                      ThresholdCase{"out_of_range", "9223372036854775808", 1'000'000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The amount of 100 needs no approval under either key, since one threshold is 5000 and the other
// is not stored here. An approval that is given must still hold up, and its giver is still named.
TEST(ThresholdApproval, AGivenApprovalIsVerifiedWhateverTheAmount) {
  Till till;
  till.store("approvals.compThresholdMinor", "5000");
  const approvals::Guard guard{"comping this item", Permission::OrderComp};
  const auto now = till.clock.now();
  // Below the threshold, and with no threshold at all.
  for (std::string key : {"approvals.compThresholdMinor", "approvals.discountThresholdMinor"}) {
    auto verified = approvals::threshold_approval(till.conn(), key, 100, given("mia", kMiaPin),
                                                  guard, "ana", now);
    ASSERT_TRUE(verified) << key;
    EXPECT_EQ(*verified, "mia");
    // The wrong PIN refuses a request that would have passed with no approval. The right PIN in
    // the next round clears the count again, so the loop never builds up to a wait.
    auto wrong = approvals::threshold_approval(till.conn(), key, 100, given("mia", "0000"), guard,
                                               "ana", now);
    EXPECT_EQ(corvanto::support::refusal_of(wrong).message, "approver's PIN invalid") << key;
  }
}

// --- Through the engine ---------------------------------------------------------------------------

struct ApprovalsThroughTheEngine : ::testing::Test {
  Till till;
  std::string order_id;

  // The engine must be running before the order is opened, and the order must exist before the
  // charge is added, because the charge hangs on the id that open() returns.
  ApprovalsThroughTheEngine() {
    till.start_engine();
    order_id = till.open();
    till.add_charge(order_id, "svc", "fixed_per_order", true, 300);
  }

  // Takes the approval as raw JSON and passes it on unchanged, so tests can send malformed shapes
  // as well as valid ones. The charge is removed only if the command succeeds, so one test can
  // retry it after refusals.
  corvanto::engine::Result<corvanto::engine::Handled> strike(records::Json approval_value) {
    return till.send("order.remove_charge", {{"orderId", order_id},
                                             {"chargeId", "svc"},
                                             {"reason", "unhappy"},
                                             {"approval", std::move(approval_value)}});
  }
};

// Each wrong PIN is counted although its command stores nothing; from the fourth on the approver
// must wait (1 s, then 2 s, ...) and the PIN is not even checked while the wait runs.
TEST_F(ApprovalsThroughTheEngine, WrongPinsAreCountedAcrossRefusedCommandsAndThrottled) {
  const long long events = till.event_count();
  // The clock stands still here. The fourth wrong PIN is itself still checked and reported as
  // wrong; the wait it causes first meets the next attempt.
  for (int i = 1; i <= 4; ++i) {
    auto refused = strike(approval("mia", "9999"));
    EXPECT_EQ(corvanto::support::refusal_of(refused).message, "approver's PIN invalid");
    EXPECT_EQ(till.pin_attempts("mia"), i);
  }
  EXPECT_EQ(till.event_count(), events);

  // Even the right PIN is refused during the wait. The code is Invariant, not ApprovalRequired,
  // and the count stays at 4 because nothing was compared.
  auto waiting = strike(approval("mia", kMiaPin));
  auto refusal = corvanto::support::refusal_of(waiting);
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message, "too many wrong PINs \u2014 wait 1s and try again");
  EXPECT_EQ(till.pin_attempts("mia"), 4);

  // Advancing by exactly the announced second is enough, so the wait is over at its boundary. The
  // PIN is checked again, fails, and takes the count to 5, which raises the wait to 2 s.
  till.clock.advance(std::chrono::seconds(1));
  auto wrong_again = strike(approval("mia", "9999"));
  EXPECT_EQ(corvanto::support::refusal_of(wrong_again).message, "approver's PIN invalid");
  EXPECT_EQ(till.pin_attempts("mia"), 5);
  auto still_waiting = strike(approval("mia", kMiaPin));
  EXPECT_EQ(corvanto::support::refusal_of(still_waiting).message,
            "too many wrong PINs \u2014 wait 2s and try again");

  till.clock.advance(std::chrono::seconds(2));
  // Once the longer wait is over, the right PIN clears the count, and the event names the approver
  // by staff id.
  auto struck = strike(approval("mia", kMiaPin));
  ASSERT_TRUE(struck) << struck.error().display();
  EXPECT_EQ(till.pin_attempts("mia"), 0);
  EXPECT_EQ(struck->events.at(0).payload["approvedByStaffId"], "mia");
}

// A decoding refusal keeps its words but never quotes what stood under "approval".
TEST_F(ApprovalsThroughTheEngine, ARefusalNeverEchoesAPinProof) {
  struct Case {
    records::Json approval_value;
    const char* message;
  };
  // The cases cover a wrong type inside the approval, a bare text in its place, a fractional
  // number and an unknown field. Field names may appear in the message; the values are masked with
  // `***` or left out.
  const Case cases[] = {
      {records::Json{{"staffId", "mia"}, {"pinProof", 482913}},
       "invalid order.remove_charge payload: invalid type: integer `***`, expected a string"},
      {records::Json("482913"),
       "invalid order.remove_charge payload: invalid type: string \"***\", expected struct Approval"},
      {records::Json{{"staffId", "mia"}, {"pinProof", 4829.13}},
       "invalid order.remove_charge payload: invalid type: floating point `***`, expected a string"},
      {records::Json{{"staffId", "mia"}, {"pin", "482913"}},
       "invalid order.remove_charge payload: unknown field `pin`, expected `staffId` or `pinProof`"},
  };
  for (const auto& c : cases) {
    auto refusal = corvanto::support::refusal_of(strike(c.approval_value));
    EXPECT_EQ(refusal.code, RejectionCode::Invariant);
    EXPECT_EQ(refusal.message, c.message);
    // The digits "4829" begin both 482913 and 4829.13, so one search covers all the values used.
    EXPECT_EQ(refusal.message.find("4829"), std::string::npos);
  }
  // Elsewhere in a payload the value found is still quoted.
  auto other = till.send("order.remove_charge", {{"orderId", 482913}, {"chargeId", "svc"}, {"reason", ""}});
  // The same number under "orderId" is quoted in full, which shows that the masking is tied to the
  // approval and not to the look of the value.
  EXPECT_EQ(corvanto::support::refusal_of(other).message,
            "invalid order.remove_charge payload: invalid type: integer `482913`, expected a string");
}

TEST_F(ApprovalsThroughTheEngine, TheProofIsNotStoredWithTheEvent) {
  ASSERT_TRUE(strike(approval("mia", kMiaPin)));
  const auto stored = till.events().back();
  EXPECT_EQ(stored[1], "order.charge_removed");
  // Two searches are needed: the first looks for the proof itself, the second for its field name,
  // which would also reveal a proof stored in some altered form.
  EXPECT_EQ(stored[4].find(proof(kMiaPin)), std::string::npos);
  EXPECT_EQ(stored[4].find("pinProof"), std::string::npos);
}

}  // namespace approvals_test
