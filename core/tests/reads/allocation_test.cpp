// Largest-remainder allocation, and the day's lines with their share of order-level discounts.
#include <numeric>

#include <gtest/gtest.h>

#include "queries/allocation.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace allocation_test {

using corvanto::queries::allocate;
using Shares = std::vector<std::int64_t>;

// The text in what is printed when a case fails. There is one expected share for each weight, in
// the same order.
struct AllocateCase {
  const char* what;
  std::int64_t total;
  Shares weights;
  Shares shares;
};

// Each weight first gets its exact share rounded down, and the units left over go one each to the
// largest fractions, the earlier weight winning a tie. For 100 over 1 and 2 the exact shares are
// 33.33 and 66.67; 33 and 66 leave one unit, which goes to the second.
TEST(Allocate, LargestRemainderTable) {
  // In the 64-bit case the sum of the weights overflows as well as the products. INT64_MAX is odd,
  // so its halves tie and the first weight gets the extra unit.
  const AllocateCase cases[] = {
      {"even weights: the extra unit to the first", 10, {1, 1, 1}, {4, 3, 3}},
      {"largest remainder wins over the earlier index", 100, {1, 2}, {33, 67}},
      {"a tie goes to the earlier weight", 1, {2, 2}, {1, 0}},
      {"ties over four", 3, {1, 1, 1, 1}, {1, 1, 1, 0}},
      {"weights adding up to zero", 5, {0, 0}, {0, 0}},
      {"nothing to share", 0, {3, 4}, {0, 0}},
      {"no weights", 7, {}, {}},
      {"a zero weight gets nothing", 2, {1, 0, 1}, {1, 0, 1}},
      {"scale does not matter", 100, {1000, 2000}, {33, 67}},
      {"a product beyond 64 bits stays exact", INT64_MAX, {INT64_MAX, INT64_MAX},
       {INT64_MAX / 2 + 1, INT64_MAX / 2}},
      {"a negative weight sum shares nothing", 10, {-3, 1}, {0, 0}},
      {"a negative total is the negation split", -10, {1, 1, 1}, {-4, -3, -3}},
  };
  for (const auto& c : cases) {
    const auto shares = allocate(c.total, c.weights);
    EXPECT_EQ(shares, c.shares) << c.what;
  }
}

// The weights add up to 7 and no total is a multiple of 7, so each run has a remainder to hand
// out. Only the sum is checked, not the single shares.
TEST(Allocate, SharesAlwaysAddUpWithNegativeWeights) {
  // Outside what the callers pass, the shares still add up to the total.
  const Shares weights = {5, -2, 4, 0};
  for (std::int64_t total : {-17, -1, 1, 13, 1000}) {
    const auto shares = allocate(total, weights);
    EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), std::int64_t{0}), total) << total;
  }
}

namespace rows = corvanto::reads_rows;

struct AllocatedLines : ::testing::Test {
  corvanto::support::Venue venue;
  // The reference is bound while members are initialised in order of declaration, so venue has to
  // stay above it.
  SQLite::Database& conn = venue.conn();

  // order id, line share pairs, in row order
  std::vector<std::pair<std::string, std::int64_t>> shares() {
    auto lines = corvanto::queries::allocated_lines(conn, rows::kDay);
    EXPECT_TRUE(lines) << lines.error().message;
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& l : *lines) out.emplace_back(l.order_id, l.order_discount);
    return out;
  }
};

TEST_F(AllocatedLines, OrderDiscountsFollowTheLinesNetValues) {
  rows::order(conn, "a");
  rows::line(conn, "a1", "a", 600, {{"created_at", "2024-05-01T10:00:01Z"}});
  rows::line(conn, "a2", "a", 400, {{"created_at", "2024-05-01T10:00:02Z"}});
  rows::discount(conn, "ad", "a", 100);

  rows::order(conn, "b");
  rows::line(conn, "b1", "b", 1000);
  rows::line(conn, "b2", "b", 500);
  rows::discount(conn, "bd", "b", 60);
  // This discount-kind charge of 40 joins the discount of 60. The 100 is split once by 1000 to
  // 500, giving 66.67 and 33.33, so 67 and 33.
  rows::charge(conn, "b", "promo", "fixed", {{"kind", "discount"}, {"amount_config_minor", 40}});

  // Worth 1000 in all: a discount of 1500 gives each line its full net value.
  rows::order(conn, "c");
  rows::line(conn, "c1", "c", 1000);
  rows::discount(conn, "cd", "c", 1500);

  // A line discount of 200 makes the first line weigh 800 against 800.
  rows::order(conn, "d");
  rows::line(conn, "d1", "d", 1000);
  rows::line(conn, "d2", "d", 800);
  rows::discount(conn, "dl", "d", 200, {{"order_item_id", "d1"}});
  rows::discount(conn, "dd", "d", 101);
  // A removed discount must not count; its 999 would otherwise dominate the shares of order d.
  rows::discount(conn, "gone", "d", 999, {{"removed", 1}});

  // For d, 101 over two equal weights of 800 is 50.5 each, and the tie gives the odd unit to the
  // first line: 51 and 50.
  EXPECT_EQ(shares(), (std::vector<std::pair<std::string, std::int64_t>>{
                          {"a", 60}, {"a", 40}, {"b", 67}, {"b", 33}, {"c", 1000},
                          {"d", 51}, {"d", 50}}));
  auto lines = *corvanto::queries::allocated_lines(conn, rows::kDay);
  // Entries 5 and 6 are the two lines of order d. A line's own discount is reported separately and
  // is not part of its order share.
  EXPECT_EQ(lines[5].line_discount, 200);
  EXPECT_EQ(lines[6].line_discount, 0);
}

TEST_F(AllocatedLines, OnlyLinesSoldOnTheDateCount) {
  rows::order(conn, "a");
  rows::line(conn, "live", "a", 500);
  rows::line(conn, "void", "a", 500, {{"status", "voided"}});
  rows::line(conn, "comp", "a", 500, {{"status", "comped"}});
  rows::line(conn, "share", "a", 500, {{"source", "share"}});
  // A source does not exclude a line by itself: kiosk counts, share does not. This line is the
  // second a:0 expected below.
  rows::line(conn, "sourced", "a", 500, {{"source", "kiosk"}});
  rows::order(conn, "voided", {{"status", "voided"}});
  rows::line(conn, "v1", "voided", 500);
  // The line itself is an ordinary one; the order's business date is what keeps it out.
  rows::order(conn, "other-day", {{"business_date", "2024-05-02"}});
  rows::line(conn, "o1", "other-day", 500);
  // A split parent's and a written-off order's lines count.
  rows::order(conn, "split", {{"status", "split"}});
  rows::line(conn, "s1", "split", 500);

  auto lines = corvanto::queries::allocated_lines(conn, rows::kDay);
  ASSERT_TRUE(lines);
  std::vector<std::string> ids;
  for (const auto& l : *lines) ids.push_back(l.order_id + ":" + std::to_string(l.order_discount));
  EXPECT_EQ(ids, (std::vector<std::string>{"a:0", "a:0", "split:0"}));
}

}  // namespace allocation_test
