// What the back office's pull writes into the customer register, through the real engine: only
// what changes anything, as one command of the system on the master, with merges and erasures
// that follow the register of erased guests.
#include <gtest/gtest.h>

#include "customers/guests.hpp"
#include "erasure/register.hpp"

namespace customers_sync_test {

using corvanto::guests::Guests;
using corvanto::guests::Json;
using corvanto::support::lit;
using corvanto::support::Rows;
using Changes = std::vector<corvanto::records::CustomerSyncChange>;

class Pulled : public ::testing::Test, public Guests {
 protected:
  // The stored events' types and their customers, in order.
  Rows apply(std::initializer_list<Json> list) {
    Json changes = Json::array();
    for (const Json& change : list) changes.push_back(change);
    auto read = corvanto::records::read<Changes>(Json(changes));
    EXPECT_TRUE(read) << read.error().text();
    auto stored = engine().feeds().apply_customer_sync(read.value_or(Changes{}));
    EXPECT_TRUE(stored) << stored.error().display();
    Rows kinds;
    for (const auto& e : stored.value_or(std::vector<corvanto::records::Event>{}))
      kinds.push_back({e.type, e.payload.value("customerId", std::string("?"))});
    return kinds;
  }
  static Json record(const std::string& id, Json fields, std::int64_t revision, bool archived = false) {
    return {{"kind", "record"}, {"customerId", id}, {"fields", std::move(fields)}, {"archived", archived},
            {"revision", revision}};
  }
  static Json erased(const std::string& id) { return {{"kind", "erased"}, {"customerId", id}, {"revision", 1}}; }
  std::string events() { return one("SELECT COUNT(*) FROM order_events"); }
};

TEST_F(Pulled, ARecordIsStoredOnlyWhenItChangesTheCustomer) {
  const auto ann = customer("Ann", {{"vatTreatment", "standard"}});
  const std::string before = events();
  EXPECT_EQ(apply({}), Rows{});
  EXPECT_EQ(events(), before);

  // An id never seen here creates the guest.
  const Json nika = {{"kind", "individual"}, {"displayName", "Nika"}};
  EXPECT_EQ(apply({record("bo-1", nika, 3)}), (Rows{{"customer.synced", "bo-1"}}));
  EXPECT_EQ(one("SELECT display_name || '|' || archived FROM customers WHERE id = 'bo-1'"), "Nika|0");

  // Equal but for the revision, or leaving out a "standard" VAT treatment: nothing to store.
  EXPECT_EQ(apply({record("bo-1", nika, 4), record(ann, {{"kind", "individual"}, {"displayName", "Ann"}}, 9)}),
            Rows{});
  EXPECT_EQ(apply({record(ann, {{"kind", "individual"}, {"displayName", "Ann"}, {"vatTreatment", "standard"}}, 9)}),
            Rows{});

  // What changes is stored, the whole batch as one command of the system on the master.
  const auto after = std::stoll(one("SELECT MAX(seq) FROM order_events"));
  EXPECT_EQ(apply({record(ann, {{"kind", "individual"}, {"displayName", "Ann B"}}, 10), record("bo-1", nika, 5, true)}),
            (Rows{{"customer.synced", ann}, {"customer.synced", "bo-1"}}));
  EXPECT_EQ(rows("SELECT COUNT(DISTINCT command_id), MIN(actor_staff_id), MAX(actor_staff_id), MIN(device_id), "
                 "MAX(device_id) FROM order_events WHERE seq > " + std::to_string(after)),
            (Rows{{"1", "system", "system", "master", "master"}}));
  EXPECT_EQ(one("SELECT display_name FROM customers WHERE id = " + lit(ann)), "Ann B");
  EXPECT_EQ(one("SELECT archived FROM customers WHERE id = 'bo-1'"), "1");
}

TEST_F(Pulled, MergesAndErasuresFollowTheErasedGuests) {
  const auto ann = customer("Ann");
  const auto bo = customer("Bo");
  const auto cy = customer("Cy");
  ok("customer.erase", {{"customerId", cy}}, "mia");

  // Bo merged into the erased Cy is erased with Cy; Ann named twice is erased once; an unknown or
  // already erased guest, and a record for one, store nothing.
  const std::initializer_list<Json> batch = {
      {{"kind", "merged"}, {"customerId", bo}, {"mergedInto", cy}, {"revision", 2}},
      erased(ann), erased(ann), erased("nobody"), erased(cy),
      record(cy, {{"kind", "individual"}, {"displayName", "Cy again"}}, 2)};
  EXPECT_EQ(apply(batch), (Rows{{"customer.merged", bo}, {"customer.erased", bo}, {"customer.erased", ann}}));
  EXPECT_EQ(rows("SELECT json_extract(payload, '$.customerId'), json_extract(payload, '$.origin') FROM order_events "
                 "WHERE type = 'customer.erased' ORDER BY seq"),
            (Rows{{cy, "local"}, {bo, "backoffice"}, {ann, "backoffice"}}));
  EXPECT_EQ(apply(batch), Rows{});

  // The back office's erasures never go back to it.
  auto outbox = engine().feeds().customer_outbox(0, 0, 100);
  ASSERT_TRUE(outbox);
  Rows erasures;
  for (const auto& e : *outbox)
    if (e.type == "customer.erased") erasures.push_back({e.payload.value("customerId", std::string("?"))});
  EXPECT_EQ(erasures, (Rows{{cy}}));
}

// A guest erased before a backup was restored is in the register, not in the database: the
// back office's record of them does not bring them back.
TEST_F(Pulled, TheRegisterKeepsARestoredDatabaseFromTakingAnErasedGuestBack) {
  auto reg = corvanto::erasure::Register::in_dir(dir());
  ASSERT_TRUE(reg.record({"gone-1", "2026-01-01T00:00:00Z", corvanto::records::ErasureOrigin::backoffice}));
  ASSERT_TRUE(engine().erasures().set_register(std::move(reg)));
  const Json fields = {{"kind", "individual"}, {"displayName", "Back again"}};
  EXPECT_EQ(apply({record("gone-1", fields, 1)}), Rows{});
  EXPECT_EQ(one("SELECT COUNT(*) FROM customers WHERE id = 'gone-1'"), "0");
  EXPECT_EQ(apply({record("new-1", fields, 1)}), (Rows{{"customer.synced", "new-1"}}));
}

}  // namespace customers_sync_test
