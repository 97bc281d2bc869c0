// An order a till took while its master was away reaches the master later, in its replay: the
// master dates it by when it was taken, and a day closed meanwhile is settled again.
#include <gtest/gtest.h>

#include "queries/business_days.hpp"
#include "register/cashier.hpp"

namespace corvanto::offline {
namespace {

using records::Json;

class TakenDate : public ::testing::Test, public register_cashier::Cashier {
 protected:
  // "order.open" naming `device` and carrying the instant it was taken, sent over the network by
  // that device or, without `sent`, from one of the master's windows; the order's business date.
  std::string open_taken(const std::string& device, std::optional<std::string> taken_at, bool sent = true) {
    Json payload{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}};
    if (taken_at) payload["takenAt"] = *taken_at;
    records::Command command{"open-" + std::to_string(++opened_), "order.open", device, "ana",
                             "2026-03-14T12:00:00Z", std::move(payload)};
    std::optional<engine::Sender> sender;
    if (sent) sender = engine::Sender{device, "terminal"};
    auto handled = engine().handle_from(std::move(command), sender);
    if (!handled) throw std::runtime_error(handled.error().display());
    order_id_ = *handled->events.at(0).order_id;
    return one("SELECT business_date FROM orders WHERE id = '" + order_id_ + "'");
  }
  int opened_ = 0;
  std::string order_id_;
};

// The clock stands at 2026-03-14 12:00 UTC; the day rolls over at 06:00.
TEST_F(TakenDate, AnOrderFromATillIsDatedByWhenItWasTaken) {
  struct Case {
    const char* device;
    std::optional<std::string> taken_at;
    const char* date;
    bool sent = true;
  };
  const Case cases[] = {
      {"dev-1", "2026-03-14T05:30:00.000Z", "2026-03-13"},
      {"dev-1", "2026-03-12T23:00:00.000Z", "2026-03-12"},
      {"dev-1", "2026-03-14T07:00:00.000Z", "2026-03-14"},
      {"dev-1", std::nullopt, "2026-03-14"},
      // Never later than now, and nothing but an instant.
      {"dev-1", "2026-03-15T07:00:00.000Z", "2026-03-14"},
      {"dev-1", "last night", "2026-03-14"},
      // The master's own windows date by the master's clock, whatever device their command names.
      {"master", "2026-03-14T05:30:00.000Z", "2026-03-14", false},
      {"dev-1", "2026-03-12T23:00:00.000Z", "2026-03-14", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(open_taken(c.device, c.taken_at, c.sent), c.date)
        << c.device << " " << c.taken_at.value_or("-") << (c.sent ? " sent" : " from a window");
}

TEST_F(TakenDate, AClosedDayThatReceivesAnOrderIsSettledLateByTheSessionThatPaysIt) {
  clock.set("2026-03-14T05:00:00.000Z");
  open_register();
  ok("register.close", {{"countedMinor", 0}});
  clock.set("2026-03-14T12:00:00.000Z");
  const std::string session = open_register();
  EXPECT_EQ(today(), "2026-03-14");

  // Taken at 05:30 on the till, replayed at noon.
  ASSERT_EQ(open_taken("dev-1", "2026-03-14T05:30:00.000Z"), "2026-03-13");
  line(order_id_, "l-1", 500);
  ok("tender.apply", {{"orderId", order_id_}, {"method", "cash"}, {"amountMinor", 500}});
  auto late = with_conn([&](SQLite::Database& conn) { return queries::dates_settled_late(conn, session); });
  ASSERT_TRUE(late);
  EXPECT_EQ(*late, std::vector<std::string>{"2026-03-13"});
}

}  // namespace
}  // namespace corvanto::offline
