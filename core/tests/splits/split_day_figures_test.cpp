// The day's figures after a bill split into shares add up against its tenders: a discount the
// split carried to a child counts once, on the parent's lines it was taken from, and never again
// on a line the child rang up later.
#include <gtest/gtest.h>

#include "queries/daily_close.hpp"
#include "queries/day_summary.hpp"
#include "splits/split_floor.hpp"

namespace split_day_figures_test {

using corvanto::records::Json;
using corvanto::split_floor::charge;
using corvanto::split_floor::SplitFloor;

// Soup 1000 less 100 (a discount, or a fixed discount-kind charge), split into shares of 450 and
// 450; the first child then rings up wine for 300, and the second may take a discount of its own
// on its share. Paid 750 and what the second comes to, both closed.
TEST(SplitDayFigures, ACarriedDiscountCountsOnceAndTheDayAddsUpToItsTenders) {
  struct Case {
    const char* what;
    Json charges;
    bool discount;
    std::int64_t on_the_share;  // the second child's own discount after the split
  };
  const std::vector<Case> cases = {
      {"a discount", Json::array(), true, 0},
      {"a discount-kind charge",
       Json::array({charge("off", "fixed_per_order", 100, {{"kind", "discount"}})}), false, 0},
      {"a discount on a share after the split", Json::array(), true, 150},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SplitFloor f;
    f.lay_order("p", k.charges, {}, {{"orderNumber", 8}});
    f.lay_line("p", "S", 1, 1000);
    if (k.discount) f.lay_discount("p", "d", std::nullopt, 100);
    ASSERT_EQ(f.total_of("p"), 900);
    auto split = f.send("order.split_orders",
                        {{"orderId", "p"},
                         {"children", {{{"amountMinor", 450}}, {{"amountMinor", 450}}}}});
    ASSERT_TRUE(split) << split.error().display();
    const auto first = f.one("SELECT id FROM orders WHERE order_number_suffix = 1");
    const auto second = f.one("SELECT id FROM orders WHERE order_number_suffix = 2");
    f.lay_line(first, "W", 1, 300, {{"catalogItemId", "wine"}});
    if (k.on_the_share > 0) f.lay_discount(second, "d2", std::nullopt, k.on_the_share);
    const std::int64_t second_pays = 450 - k.on_the_share;
    ASSERT_EQ(f.total_of(first), 750);
    ASSERT_EQ(f.total_of(second), second_pays);
    for (const auto& [order, amount] :
         {std::pair{first, std::int64_t{750}}, std::pair{second, second_pays}}) {
      f.lay_tender(order, "t-" + order, amount);
      f.lay({SplitFloor::event("order.closed", order,
                               {{"totalMinor", amount}, {"closedByStaffId", "ana"}})});
    }

    const auto date = f.one("SELECT business_date FROM orders WHERE id = 'p'");
    auto close = f.with_conn(
        [&](SQLite::Database& conn) { return corvanto::queries::daily_close(conn, date); });
    ASSERT_TRUE(close) << close.error().message;
    std::int64_t revenue = 0, charges = 0, paid = 0, gross = 0, item_discounts = 0, net = 0;
    for (const auto& r : close->revenue) revenue += r.gross_minor;
    for (const auto& c : close->charges) charges += c.amount_minor;
    for (const auto& p : close->payments) paid += p.amount_minor;
    for (const auto& i : close->item_sales) {
      gross += i.gross_minor;
      item_discounts += i.discount_minor;
      net += i.net_minor;
    }
    EXPECT_EQ(paid, 1200 - k.on_the_share);
    EXPECT_EQ(revenue, 1200 - k.on_the_share);
    EXPECT_EQ(close->discounts_minor, 100 + k.on_the_share);
    EXPECT_EQ(revenue + charges + close->rounding_minor + close->unsettled_minor,
              paid - close->refunds_minor);
    EXPECT_EQ(gross - close->discounts_minor, revenue);
    EXPECT_EQ(item_discounts, close->discounts_minor);
    EXPECT_EQ(net, revenue);

    auto summary = f.with_conn(
        [&](SQLite::Database& conn) { return corvanto::queries::day_summary(conn, date); });
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->revenue, close->revenue);
    EXPECT_EQ(summary->discounts_minor, close->discounts_minor);
  }
}

// A discount a share gave itself goes nowhere when the split is undone: the parent owes what it
// owed before, and the day's revenue is that, not less the folded child's discount.
TEST(SplitDayFigures, AnUndoneShareTakesItsOwnDiscountWithIt) {
  SplitFloor f;
  f.lay_order("p", Json::array(), {}, {{"orderNumber", 8}});
  f.lay_line("p", "S", 1, 1000);
  ASSERT_TRUE(f.send("order.split_orders",
                     {{"orderId", "p"},
                      {"children", {{{"amountMinor", 500}}, {{"amountMinor", 500}}}}}));
  const auto second = f.one("SELECT id FROM orders WHERE order_number_suffix = 2");
  f.lay_discount(second, "d2", std::nullopt, 150);
  ASSERT_TRUE(f.send("order.unsplit_orders", {{"orderId", "p"}}));
  ASSERT_EQ(f.total_of("p"), 1000);
  const auto date = f.one("SELECT business_date FROM orders WHERE id = 'p'");
  auto summary = f.with_conn(
      [&](SQLite::Database& conn) { return corvanto::queries::day_summary(conn, date); });
  ASSERT_TRUE(summary) << summary.error().message;
  std::int64_t revenue = 0;
  for (const auto& r : summary->revenue) revenue += r.gross_minor;
  EXPECT_EQ(revenue, 1000);
  EXPECT_EQ(summary->unsettled_minor, 1000);
}

}  // namespace split_day_figures_test
