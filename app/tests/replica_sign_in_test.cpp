// Signing in on a till that follows a master: the PIN is checked on the till's own copy of the
// roster, so it works while the master is away, and the person signed in can take offline orders.
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "pin/pin.hpp"
#include "runtime/replica.hpp"
#include "util/digest.hpp"
#include "util/time.hpp"

namespace {

using namespace corvanto;
using app::Json;
using app_test::RecordingShell;
using app_test::ScratchDir;

std::string proof(std::string_view typed) { return util::sha256_hex(typed); }

Json rejected(std::string code, std::string message) {
  return Json{{"kind", "rejected"},
              {"rejection", {{"code", code}, {"message", message}, {"permission", nullptr}, {"reason", nullptr}}}};
}

// A till whose master is not there (nothing listens at its address), with a copy of the roster:
// Wes waits tables, Nia's role grants nothing, Ina has left; each PIN is the id's letter four times.
class ReplicaSignIn : public ::testing::Test {
 protected:
  ReplicaSignIn() {
    app::runtime::DeviceProfile profile{.role = "terminal",
                                        .master_url = "https://127.0.0.1:" + std::to_string(app_test::unused_port()),
                                        .device_id = std::string("till-2"),
                                        .device_token = std::string("token"),
                                        .master_cert_sha256 = std::string(64, 'a')};
    app::runtime::LinkPauses pauses{std::chrono::minutes(10), std::chrono::minutes(10), std::chrono::minutes(10)};
    auto started = app::runtime::start_replica(shell_, dir_.path(), profile, pauses);
    if (!started) throw std::runtime_error(started.error());
    side_ = started->side;
    state_ = std::make_unique<app::AppState>(dir_.path(), app::runtime::Runtime{std::move(*started)});
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, nullptr,
                                                    [](std::function<void()> task) { task(); });
    exec(R"(INSERT INTO venue_config (key, value) VALUES ('permissions',
            '{"roles":{"waiter":"standard","idle":{"grants":[]}}}'))");
    for (auto [id, role, active] : {std::tuple{"w", "waiter", 1}, {"n", "idle", 1}, {"i", "waiter", 0}})
      side_->store->with([&](replica::Replica& r) {
        SQLite::Statement q(r.conn(),
                            "INSERT INTO staff (id, name, role, pin_hash, active, source) VALUES (?1, ?1, ?2, ?3, ?4, 'local')");
        q.bind(1, id);
        q.bind(2, role);
        q.bind(3, pin::store_at_cost(proof(std::string(4, id[0])), 1));
        q.bind(4, active);
        q.exec();
      });
  }
  ~ReplicaSignIn() override {
    dispatcher_.reset();
    state_.reset();
  }

  void exec(const std::string& sql) {
    side_->store->with([&](replica::Replica& r) { r.conn().exec(sql); });
  }
  std::string one(const std::string& sql) {
    return side_->store->with([&](replica::Replica& r) {
      SQLite::Statement q(r.conn(), sql);
      return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getString() : std::string("<none>");
    });
  }
  app::Answer ask(std::string name, Json payload, std::string window = "main") {
    return app_test::dispatch(*dispatcher_, std::move(name), std::move(payload), std::move(window));
  }
  Json check(const std::string& id, const std::string& typed) {
    return ask("verify_staff_pin", {{"staffId", id}, {"pinProof", proof(typed)}}).value;
  }

  ScratchDir dir_;
  RecordingShell shell_;
  std::shared_ptr<app::runtime::ReplicaSide> side_;
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
};

TEST_F(ReplicaSignIn, VerdictsComeFromTheTillsOwnCopy) {
  EXPECT_EQ(check("w", "wwww"), "accepted");
  EXPECT_EQ(state_->sign_ins.current("main", std::nullopt), "w");
  EXPECT_EQ(check("n", "nnnn"), "nothing_granted");
  // No match, for any reason; on a till the failure is counted even for someone who has left.
  for (auto [id, typed] : {std::pair{"w", "0000"}, {"i", "iiii"}, {"ghost", "1234"}})
    EXPECT_EQ(check(id, typed), "wrong_pin") << id;
  EXPECT_EQ(one("SELECT group_concat(id || pin_attempts, ' ') FROM (SELECT * FROM staff ORDER BY id)"), "i1 n0 w1");
  // A record kept in the older form is accepted here and left as it is: only the master rewrites.
  exec("UPDATE staff SET pin_hash = '" + proof("wwww") + "' WHERE id = 'w'");
  EXPECT_EQ(check("w", "wwww"), "accepted");
  EXPECT_EQ(one("SELECT pin_hash FROM staff WHERE id = 'w'"), proof("wwww"));
  EXPECT_EQ(one("SELECT pin_attempts || ' ' || IFNULL(pin_attempt_at, '-') FROM staff WHERE id = 'w'"), "0 -");
}

TEST_F(ReplicaSignIn, WrongPinsAreThrottledAsOnTheMaster) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(check("w", "0000"), "wrong_pin");
  // A failure stamped in the future holds the wait still, so no clock runs in the test.
  exec("UPDATE staff SET pin_attempt_at = '2999-01-01T00:00:00.000Z' WHERE id = 'w'");
  const Json wait1 = rejected("INVARIANT", "too many wrong PINs — wait 1s and try again");
  EXPECT_EQ(check("w", "wwww"), wait1);
  EXPECT_EQ(check("w", "0000"), wait1);
  EXPECT_EQ(one("SELECT pin_attempts FROM staff WHERE id = 'w'"), "4") << "a refused check counts nothing";
  EXPECT_FALSE(state_->sign_ins.current("main", std::nullopt));
  exec("UPDATE staff SET pin_attempts = 9");
  EXPECT_EQ(check("w", "wwww"), rejected("INVARIANT", "too many wrong PINs — wait 16s and try again"));
  exec("UPDATE staff SET pin_attempt_at = '2000-01-01T00:00:00.000Z' WHERE id = 'w'");
  EXPECT_EQ(check("w", "wwww"), "accepted");
  EXPECT_EQ(one("SELECT pin_attempts || ' ' || IFNULL(pin_attempt_at, '-') FROM staff WHERE id = 'w'"), "0 -");
}

// The person signed in on the till takes a new order while the master is away: it is kept in the
// offline buffer under its own command id. Nobody signed in, nothing is taken.
TEST_F(ReplicaSignIn, ThePersonSignedInTakesOfflineOrders) {
  const Json command{{"commandId", "c-1"}, {"type", "order.open"}, {"deviceId", "till-2"}, {"staffId", "w"},
                     {"issuedAt", "2026-01-01T00:00:00Z"},
                     {"payload", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}}};
  EXPECT_EQ(ask("submit_command", {{"command", command}}).value,
            rejected("UNAUTHENTICATED", "sign in on this screen first"));
  EXPECT_EQ(check("w", "wwww"), "accepted");
  const app::Answer taken = ask("submit_command", {{"command", command}});
  ASSERT_TRUE(taken.ok) << taken.value.text();
  EXPECT_EQ(taken.value.json().at("bufferedLocalOrderId"), "offline-c-1");
  EXPECT_EQ(one("SELECT local_order_id || ' ' || status FROM offline_commands"), "offline-c-1 pending");
  // It keeps when it was taken, for the master to date it by when it is replayed.
  EXPECT_EQ(one("SELECT json_extract(command, '$.payload.takenAt') = created_at FROM offline_commands"), "1");
}

}  // namespace

namespace {

// The till's business day comes from its copy of the venue's clock settings, master or no master.
TEST_F(ReplicaSignIn, TheTillKnowsItsBusinessDayWithoutItsMaster) {
  exec("INSERT INTO venue_config (key, value) VALUES ('businessDate.rolloverHour', '0')");
  const app::Answer today = ask("get_business_date", Json::object());
  ASSERT_TRUE(today.ok) << today.value.text();
  const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  EXPECT_EQ(today.value, util::rfc3339_millis(now).substr(0, 10)) << "UTC, rolling over at midnight";
}

}  // namespace
