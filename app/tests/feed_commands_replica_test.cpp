// The back-office feed, hold and link commands on a till following a master over the LAN: each is
// the master's own, so the till refuses it before any other check and stores nothing on either side.
#include <gtest/gtest.h>

#include "pin/pin.hpp"
#include "replica/replica.hpp"
#include "replica_fixture.hpp"
#include "sign_in.hpp"
#include "util/digest.hpp"

namespace feed_commands_replica_test {

using corvanto::app::Json;

class FeedCommandsOnAReplica : public app_test::ReplicaOfLanMaster {
 protected:
  FeedCommandsOnAReplica() { start(); }
};

TEST_F(FeedCommandsOnAReplica, EachAnswersThatItIsTheMastersOperation) {
  follow("terminal");
  // Ana signs in on the till from its copy of the roster, so that a command naming its actor
  // reaches its handler.
  const std::string proof = corvanto::util::sha256_hex("1234");
  corvanto::app::replica_side(*state_)->store->with([&](corvanto::replica::Replica& r) {
    SQLite::Statement q(r.conn(), "INSERT INTO staff (id, name, role, pin_hash, active, source) "
                                  "VALUES ('s1', 'Ana', 'owner', ?1, 1, 'local')");
    q.bind(1, corvanto::pin::store_at_cost(proof, 1));
    q.exec();
  });
  ASSERT_EQ(ask("verify_staff_pin", {{"staffId", "s1"}, {"pinProof", proof}}).value.json(), "accepted");
  const Json cursor = {{"afterEpoch", 0}, {"afterSeq", 0}, {"limit", 10}};
  const Json record = {{"kind", "record"}, {"customerId", "bo-1"}, {"revision", 1}, {"archived", false},
                       {"fields", {{"kind", "individual"}, {"displayName", "Nika"}}}};
  const struct {
    const char* name;
    Json args;
  } cases[] = {
      {"customers_outbox", cursor},
      {"customer_orders_due", cursor},
      {"customer_order_summary", {{"orderId", "o-1"}}},
      {"loyalty_outbox", cursor},
      {"loyalty_settled_holds", Json::object()},
      {"purchasing_outbox", {{"scope", "north"}, {"afterEpoch", 0}, {"afterSeq", 0}, {"limit", 10}}},
      // The writes carry a change each, so a guard that only looked at an empty batch would not pass them.
      {"customers_apply_sync", {{"changes", Json::array({record})}}},
      {"loyalty_apply_sync", {{"changes", Json::array()}}},
      {"purchasing_apply_sync", {{"scope", "north"}, {"changes", Json::array()}}},
      {"purchasing_acknowledge", {{"acks", Json::array({{{"kind", "request"}, {"requestId", "r-1"}}})}}},
      {"loyalty_hold", {{"orderId", "o-1"}, {"programId", "club"}, {"rewardId", "three-off"}, {"actorStaffId", "s1"}}},
      {"loyalty_link", {{"customerId", "bo-1"}}},
  };
  const auto events = [&] { return venue.one("SELECT COUNT(*) FROM order_events"); };
  const auto before = events();
  for (const auto& c : cases) {
    const auto answer = ask(c.name, c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value.json(), (Json{{"kind", "internal"}, {"message", "master-only operation"}})) << c.name;
  }
  EXPECT_EQ(events(), before);
}

}  // namespace feed_commands_replica_test
