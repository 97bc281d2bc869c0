// The back office's customer order history through the real engine: which events of which orders
// are due after a cursor, and what one finished order's summary says.
#include <gtest/gtest.h>

#include "customers/guests.hpp"

namespace customers_order_feed_test {

using corvanto::guests::Guests;
using corvanto::guests::Json;
using corvanto::support::lit;

class OrderFeed : public ::testing::Test, public Guests {
 protected:
  std::vector<std::string> due(std::int64_t epoch, std::int64_t seq, std::int64_t limit) {
    auto rows = engine().feeds().customer_orders_due(epoch, seq, limit);
    EXPECT_TRUE(rows) << rows.error().display();
    std::vector<std::string> ids;
    for (const auto& row : rows.value_or(std::vector<corvanto::records::CustomerOrderDue>{})) {
      EXPECT_EQ(row.revision, row.epoch * 1'000'000'000 + row.seq);
      ids.push_back(row.order_id);
    }
    return ids;
  }
  Json summary(const std::string& order_id) {
    auto read = engine().feeds().customer_order_summary(order_id);
    EXPECT_TRUE(read) << read.error().display();
    return read && *read ? corvanto::records::to_json(**read) : Json(nullptr);
  }
};

TEST_F(OrderFeed, OnlyTheFinishedOrdersOfGuestsStillKnownAreDueInLogOrder) {
  const auto ann = customer("Ann");
  const auto bo = customer("Bo");
  const auto first = order_for(ann, 500);
  pay(first, 500);
  const auto anonymous = order_of(300);
  pay(anonymous, 300);
  const auto open = order_for(ann, 700);
  const auto second = order_for(bo, 200);
  pay(second, 200);
  EXPECT_EQ(due(0, 0, 100), (std::vector<std::string>{first, second}));
  EXPECT_EQ(due(0, 0, 1), (std::vector<std::string>{first}));
  EXPECT_EQ(due(0, 0, 0), std::vector<std::string>{});

  const auto rows = engine().feeds().customer_orders_due(0, 0, 100).value();
  EXPECT_EQ(due(rows[0].epoch, rows[0].seq, 100), (std::vector<std::string>{second}));
  EXPECT_EQ(due(rows[1].epoch, rows[1].seq, 100), std::vector<std::string>{});
  EXPECT_EQ(due(rows[0].epoch - 1, 1'000'000, 100), (std::vector<std::string>{first, second}));

  // Bo erased: even the order closed before the erasure is no longer due.
  ok("customer.erase", {{"customerId", bo}}, "mia");
  EXPECT_EQ(due(0, 0, 100), (std::vector<std::string>{first}));
  EXPECT_EQ(summary(open), nullptr);
  EXPECT_EQ(summary(anonymous), nullptr);
  EXPECT_EQ(summary("no-such-order"), nullptr);
}

TEST_F(OrderFeed, TheSummaryCountsQuantitiesInThousandthsAndNeverANegativeDiscount) {
  const auto ann = customer("Ann");
  const auto order = order_for(ann, 1000);
  line(order, order + "-kg", 800);
  line(order, order + "-three", 900);
  line(order, order + "-gift", 150, "comped");
  line(order, order + "-gone", 999, "voided");
  exec("UPDATE order_items SET qty_milli = 1250 WHERE id = " + lit(order + "-kg"));
  exec("UPDATE order_items SET qty = 3, qty_milli = NULL, created_at = 's' WHERE id = " + lit(order + "-three"));
  exec("UPDATE order_items SET name = substr(id, length(" + lit(order) + ") + 2) WHERE order_id = " + lit(order));
  pay(order, 2700);
  const Json s = summary(order);
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["customerId"], ann);
  EXPECT_EQ(s["status"], "closed");
  EXPECT_FALSE(s["closedAt"].get<std::string>().empty());
  EXPECT_EQ(s["totalMinor"], 2700);
  EXPECT_EQ(s["refundedMinor"], 0);
  // The comped line is listed and counts toward the discount; the voided one is not listed.
  EXPECT_EQ(s["discountMinor"], 150);
  // In the order they were taken, then by id; a measured line in thousandths, pieces times 1000.
  Json quantities = Json::array();
  for (const auto& l : s["lines"]) quantities.push_back({l["name"], l["quantity"]});
  EXPECT_EQ(quantities, Json::parse(R"([["three", 3000], ["gift", 1000], ["kg", 1250], ["line", 1000]])"));

  // Lines adding up to less than the item net give no negative discount.
  exec("UPDATE order_items SET line_total_minor = -300 WHERE id = " + lit(order + "-gift"));
  EXPECT_EQ(summary(order)["discountMinor"], 0);

  // A voided order that was never closed is summarised with no closing time.
  const auto voided = order_for(ann, 400);
  exec("UPDATE orders SET status = 'voided', closed_at = NULL WHERE id = " + lit(voided));
  EXPECT_EQ(summary(voided)["closedAt"], "");
}

// An order stored without its currency is read in the venue's, at that currency's own digits: a
// yen amount is never taken for hundredths.
TEST_F(OrderFeed, AnUnstampedOrderCarriesTheVenueCurrencyWithItsIsoDigits) {
  const auto ann = customer("Ann");
  const auto order = order_for(ann, 1200);
  pay(order, 1200);
  struct Case {
    const char* currency;
    Json digits;
  };
  for (const Case& c : {Case{"JPY", 0}, Case{"KWD", 3}, Case{"EUR", 2}}) {
    store("venue.currency", c.currency);
    exec("UPDATE orders SET currency = NULL, currency_digits = NULL WHERE id = " + lit(order));
    const Json s = summary(order);
    EXPECT_EQ(s["currency"], c.currency);
    EXPECT_EQ(s["currencyDigits"], c.digits) << c.currency;
  }
  // A stamped order keeps its own stamp.
  exec("UPDATE orders SET currency = 'GEL', currency_digits = 2 WHERE id = " + lit(order));
  store("venue.currency", "JPY");
  EXPECT_EQ(summary(order)["currency"], "GEL");
  EXPECT_EQ(summary(order)["currencyDigits"], 2);
}

}  // namespace customers_order_feed_test
