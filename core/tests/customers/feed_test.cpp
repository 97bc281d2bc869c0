// The customer feed to the back office through the real engine: which events it hands out, in log
// order after an exclusive cursor, within its limit, and what an erasure withholds.
#include <gtest/gtest.h>

#include "customers/guests.hpp"

namespace customers_feed_test {

using corvanto::guests::Guests;
using corvanto::support::lit;
using Kinds = std::vector<std::string>;

Kinds page(Guests& till, std::int64_t epoch, std::int64_t seq, std::int64_t limit) {
  Kinds kinds;
  auto events = till.engine().feeds().customer_outbox(epoch, seq, limit);
  EXPECT_TRUE(events) << events.error().display();
  for (const auto& e : events.value_or(std::vector<corvanto::records::Event>{}))
    kinds.push_back(e.type + " " + e.payload.value("customerId", std::string("?")));
  return kinds;
}

// An erasure as the log keeps one, with its origin in the form given.
void erased(Guests& till, std::int64_t epoch, std::int64_t seq, const std::string& customer, const std::string& origin) {
  till.exec("INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
            "actor_staff_id, device_id, payload, created_at) VALUES (" +
            std::to_string(epoch) + ", " + std::to_string(seq) + ", " + lit("erased-" + customer) + ", " +
            lit("erase-" + customer) + ", '2026-01-01', 'customer.erased', 1, NULL, 'system', 'master', " +
            "json_object('customerId', " + lit(customer) + ", 'origin', json(" + lit(origin) + ")), " +
            "'2026-01-01T10:00:00Z')");
  till.exec("UPDATE customers SET erased_at = '2026-01-01T10:00:00Z' WHERE id = " + lit(customer));
}

TEST(CustomerFeed, TheCustomerEventsThatAroseHereInLogOrderAfterTheCursor) {
  Guests till;
  const auto ann = till.customer("Ann");
  const auto bo = till.customer("Bo");
  till.ok("customer.update", {{"customerId", ann}, {"fields", {{"kind", "individual"}, {"displayName", "Ann B"}}}}, "mia");
  till.ok("customer.archive", {{"customerId", bo}, {"archived", true}}, "mia");
  const Kinds all = {"customer.created " + ann, "customer.created " + bo, "customer.updated " + ann,
                     "customer.archived " + bo};
  // The register's and the orders' events of the same log are not the feed's.
  EXPECT_EQ(page(till, 0, 0, 100), all);
  EXPECT_EQ(page(till, 0, 0, 0), Kinds{});
  EXPECT_EQ(page(till, 0, 0, -5), Kinds{});
  EXPECT_EQ(page(till, 0, 0, 2), Kinds(all.begin(), all.begin() + 2));

  // The cursor is exclusive, within one epoch as across epochs.
  const auto events = till.engine().feeds().customer_outbox(0, 0, 100).value();
  ASSERT_EQ(events.size(), 4u);
  ASSERT_EQ(events[0].epoch, events[1].epoch);
  EXPECT_EQ(page(till, events[0].epoch, events[0].seq, 100), Kinds(all.begin() + 1, all.end()));
  EXPECT_EQ(page(till, events[3].epoch, events[3].seq, 100), Kinds{});
  EXPECT_EQ(page(till, events[0].epoch - 1, 1'000'000, 100), all);

  // Ann erased here and Bo from the back office: each one's earlier events are withheld, Ann's
  // erasure is handed out, Bo's never goes back.
  const auto epoch = events[3].epoch;
  const auto top = std::stoll(till.one("SELECT MAX(seq) FROM order_events WHERE epoch = " + std::to_string(epoch)));
  erased(till, epoch, top + 1, ann, R"("local")");
  erased(till, epoch, top + 2, bo, R"("backoffice")");
  EXPECT_EQ(page(till, 0, 0, 100), Kinds{"customer.erased " + ann});
  // The origin's one-key object form reads as the plain one.
  till.exec("UPDATE order_events SET payload = json_set(payload, '$.origin', json('{\"local\": null}')) WHERE event_id = " +
            lit("erased-" + ann));
  till.exec("UPDATE order_events SET payload = json_set(payload, '$.origin', json('{\"backoffice\": null}')) WHERE event_id = " +
            lit("erased-" + bo));
  EXPECT_EQ(page(till, 0, 0, 100), Kinds{"customer.erased " + ann});
}

}  // namespace customers_feed_test
