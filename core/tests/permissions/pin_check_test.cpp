#include <gtest/gtest.h>

#include "db/transaction.hpp"
#include "permissions/pin_check.hpp"
#include "pin/pin.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

using namespace corvanto;
using namespace corvanto::permissions;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kRight = "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4";
constexpr std::string_view kWrong = "9af15b336e6a9619928537df30b2e6a2376569fcf9d7e773eccede65606529a0";

// A record of kRight with one iteration: the throttle tests verify many times.
std::string quick_record() {
  pin::Bytes salt{0x0f};
  return "pbkdf2$1$0f$" + pin::hex(pin::stretch(kRight, salt, 1));
}

const util::Instant kNow = *util::parse_rfc3339("2026-03-01T18:04:05.123Z");

void set_attempts(support::Venue& venue, const std::string& id, long long n, std::optional<std::string> at) {
  SQLite::Statement q(venue.conn(), "UPDATE staff SET pin_attempts = ?2, pin_attempt_at = ?3 WHERE id = ?1");
  q.bind(1, id);
  q.bind(2, static_cast<int64_t>(n));
  if (at) q.bind(3, *at); else q.bind(3);
  q.exec();
}

std::optional<Refusal> refusal_of(const auto& result) {
  if (result) return std::nullopt;
  if (const auto* refusal = result.error().rejection()) return *refusal;
  ADD_FAILURE() << "database error: " << result.error().display();
  return std::nullopt;
}

struct ThrottleFixture : ::testing::Test {
  support::Venue venue;
  void SetUp() override {
    venue.store("permissions", R"({"roles":{"manager":"full","host":{"label":"Host"}}})");
    venue.add_staff({"m", "Mia", "manager", true, quick_record()});
    venue.add_staff({"h", "Hal", "host", true, quick_record()});
    venue.add_staff({"x", "Xan", "manager", false, quick_record()});
    venue.add_staff({"n", "Ned", "manager"});  // no PIN
  }
};

}  // namespace

TEST_F(ThrottleFixture, RemainingWaitAfterFailures) {
  struct Case {
    long long attempts;
    std::optional<std::string> last_failure;
    std::optional<long long> remaining;
  };
  const std::string at_now = util::rfc3339_millis(kNow);
  const Case cases[] = {
      {0, std::nullopt, std::nullopt},
      {3, at_now, std::nullopt},
      {4, at_now, 1},
      {4, util::rfc3339_millis(kNow - 999ms), 1},  // elapsed seconds are whole, truncated
      {4, util::rfc3339_millis(kNow - 1s), std::nullopt},
      {5, at_now, 2},
      {6, at_now, 4},
      {7, at_now, 8},
      {8, at_now, 16},
      {40, at_now, 16},
      {8, util::rfc3339_millis(kNow - 10500ms), 6},
      {8, util::rfc3339_millis(kNow - 16s), std::nullopt},
      {8, util::rfc3339_millis(kNow + 100s), 16},  // a future stamp leaves the whole wait
      {8, "2026-03-01T19:04:05.123+01:00", 16},
      // Far from now either way: no year wraps round into the other direction.
      {8, "2300-01-01T00:00:00.000Z", 16},
      {8, "9999-12-31T23:59:59.999-23:59", 16},
      {8, "1000-01-01T00:00:00.000Z", std::nullopt},
      {8, std::nullopt, std::nullopt},
      {8, "yesterday", std::nullopt},  // a damaged stamp disables the wait
  };
  for (const Case& c : cases) {
    set_attempts(venue, "m", c.attempts, c.last_failure);
    EXPECT_EQ(pin_delay_remaining(venue.conn(), "m", kNow).value(), c.remaining)
        << c.attempts << " at " << c.last_failure.value_or("NULL");
  }
  EXPECT_EQ(pin_delay_remaining(venue.conn(), "nobody", kNow).value(), std::nullopt);
}

TEST_F(ThrottleFixture, GateRefusesWithTheRemainingSeconds) {
  set_attempts(venue, "m", 6, util::rfc3339_millis(kNow - 1s));
  auto refusal = refusal_of(pin_throttle_gate(venue.conn(), "m", kNow));
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, (Refusal::make(RefusalCode::Invariant, "too many wrong PINs — wait 3s and try again")));
  EXPECT_TRUE(pin_throttle_gate(venue.conn(), "m", kNow + 3s));
}

TEST_F(ThrottleFixture, CountedChecksWaitAfterTheFourthFailure) {
  util::Instant t = kNow;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(verify_proof_counting(venue.conn(), "m", kWrong, Permission::OrderVoid, t).value(), false);
  EXPECT_EQ(venue.pin_attempts("m"), 3);
  // The fourth check is still taken at once.
  EXPECT_EQ(verify_proof_counting(venue.conn(), "m", kWrong, Permission::OrderVoid, t).value(), false);
  EXPECT_EQ(venue.pin_attempts("m"), 4);
  EXPECT_EQ(venue.pin_attempt_at("m"), "2026-03-01T18:04:05.123Z");
  // Within the next second even the right PIN is refused, and the refusal is not counted.
  auto refused = verify_proof_counting(venue.conn(), "m", kRight, Permission::OrderVoid, t + 900ms);
  EXPECT_EQ(refusal_of(refused), (Refusal::make(RefusalCode::Invariant, "too many wrong PINs — wait 1s and try again")));
  EXPECT_EQ(venue.pin_attempts("m"), 4);
  // Each further failure doubles the wait, up to 16 s.
  std::vector<long long> waits;
  for (int i = 0; i < 6; ++i) {
    t += 20s;
    EXPECT_EQ(verify_proof_counting(venue.conn(), "m", kWrong, Permission::OrderVoid, t).value(), false);
    waits.push_back(pin_delay_remaining(venue.conn(), "m", t).value().value_or(0));
  }
  EXPECT_EQ(waits, (std::vector<long long>{2, 4, 8, 16, 16, 16}));
  EXPECT_EQ(venue.pin_attempts("m"), 10);
  // A success after the wait resets everything.
  EXPECT_EQ(verify_proof_counting(venue.conn(), "m", kRight, Permission::OrderVoid, t + 16s).value(), true);
  EXPECT_EQ(venue.pin_attempts("m"), 0);
  EXPECT_EQ(venue.pin_attempt_at("m"), std::nullopt);
}

TEST_F(ThrottleFixture, MatchingPinWithoutThePermissionStillResetsTheCount) {
  set_attempts(venue, "h", 2, util::rfc3339_millis(kNow));
  EXPECT_EQ(verify_proof_counting(venue.conn(), "h", kRight, Permission::OrderVoid, kNow).value(), false);
  EXPECT_EQ(venue.pin_attempts("h"), 0);
  EXPECT_EQ(venue.pin_attempt_at("h"), std::nullopt);
}

TEST_F(ThrottleFixture, NoPinOrNoRowAnswersNoAndCountsNothing) {
  for (const char* id : {"n", "nobody"}) {
    EXPECT_EQ(verify_proof_counting(venue.conn(), id, kWrong, Permission::OrderWrite, kNow).value(), false) << id;
    EXPECT_EQ(verify_proof(venue.conn(), id, kWrong, Permission::OrderWrite).value(), false) << id;
  }
  EXPECT_EQ(venue.pin_attempts("n"), 0);
}

TEST_F(ThrottleFixture, UncountedCheckNeedsTheRightPinAndAnActiveHolder) {
  set_attempts(venue, "m", 8, util::rfc3339_millis(kNow));  // a running wait does not concern it
  EXPECT_EQ(verify_proof(venue.conn(), "m", kRight, Permission::DataReset).value(), true);
  EXPECT_EQ(verify_proof(venue.conn(), "m", kWrong, Permission::DataReset).value(), false);
  EXPECT_EQ(verify_proof(venue.conn(), "h", kRight, Permission::DataReset).value(), false);
  EXPECT_EQ(verify_proof(venue.conn(), "x", kRight, Permission::DataReset).value(), false);  // inactive
  EXPECT_EQ(venue.pin_attempts("m"), 8);
}

// A wrong PIN must stay counted when the command that carried it is refused and its
// transaction rolled back.
TEST_F(ThrottleFixture, WrongPinStaysCountedWhenTheCommandIsRefused) {
  // The usual flow: the handler checks before the command's transaction exists.
  EXPECT_EQ(verify_proof_counting(venue.conn(), "m", kWrong, Permission::OrderVoid, kNow).value(), false);
  {
    SQLite::Transaction tx(venue.conn());
    venue.conn().exec("UPDATE staff SET name = 'changed' WHERE id = 'm'");
  }  // rolled back, as a refused command's transaction is
  EXPECT_EQ(venue.pin_attempts("m"), 1);

  // Inside an open transaction the attempt is never written into it...
  venue.conn().exec("BEGIN");
  auto counted = verify_proof_counting(venue.conn(), "m", kWrong, Permission::OrderVoid, kNow);
  ASSERT_FALSE(counted);
  EXPECT_TRUE(counted.error().is_storage());
  EXPECT_FALSE(record_pin_attempt(venue.conn(), PinAttempt{"m", false, kNow}));
  // ...the caller takes it and records it after the rollback.
  auto attempt = check_pin_counted(venue.conn(), "m", kWrong, kNow).value();
  ASSERT_TRUE(attempt);
  EXPECT_FALSE(attempt->succeeded);
  venue.conn().exec("ROLLBACK");
  EXPECT_TRUE(record_pin_attempt(venue.conn(), *attempt));
  EXPECT_EQ(venue.pin_attempts("m"), 2);
}

// Inside a command's own transaction the attempt is made durable before the command goes on, so
// the command's rollback keeps it; once the command has written, the attempt is refused rather
// than committing the command's writes half-done.
TEST_F(ThrottleFixture, InsideACommandTransactionTheAttemptOutlastsItsRollback) {
  auto name_of_m = [&] {
    SQLite::Statement q(venue.conn(), "SELECT name FROM staff WHERE id = 'm'");
    q.executeStep();
    return q.getColumn(0).getString();
  };
  const std::string name = name_of_m();
  {
    db::CommandTransaction command(venue.conn());
    ASSERT_TRUE(command.begin());
    EXPECT_EQ(verify_proof_counting(venue.conn(), "m", kWrong, Permission::OrderVoid, kNow).value(), false);
    // The command goes on inside a transaction of its own.
    EXPECT_EQ(sqlite3_get_autocommit(venue.conn().getHandle()), 0);
    venue.conn().exec("UPDATE staff SET name = 'changed' WHERE id = 'm'");
    EXPECT_FALSE(record_pin_attempt(venue.conn(), PinAttempt{"m", false, kNow}));
  }  // rolled back, as a refused command's transaction is
  EXPECT_EQ(venue.pin_attempts("m"), 1);
  EXPECT_EQ(name_of_m(), name);
}

TEST_F(ThrottleFixture, NothingLoggedCarriesAProof) {
  util::LogCapture capture;
  (void)verify_proof_counting(venue.conn(), "m", kWrong, Permission::OrderVoid, kNow);
  (void)verify_proof(venue.conn(), "m", kWrong, Permission::OrderVoid);
  for (const std::string& line : capture.messages()) EXPECT_EQ(line.find(std::string(kWrong)), std::string::npos) << line;
}

TEST_F(ThrottleFixture, DatabaseErrorsAreReturned) {
  venue.conn().exec("CREATE TRIGGER no_updates BEFORE UPDATE ON staff BEGIN SELECT RAISE(ABORT, 'read only'); END");
  auto counted = verify_proof_counting(venue.conn(), "m", kWrong, Permission::OrderVoid, kNow);
  ASSERT_FALSE(counted);
  EXPECT_TRUE(counted.error().is_storage());
  venue.conn().exec("DROP TABLE staff");
  EXPECT_FALSE(pin_delay_remaining(venue.conn(), "m", kNow));
  EXPECT_FALSE(verify_proof(venue.conn(), "m", kRight, Permission::OrderVoid));
}
