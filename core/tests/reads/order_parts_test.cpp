// Checks, charges, history and the even split preview of one order.
#include <gtest/gtest.h>

#include "queries/order_parts.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace order_parts_test {

namespace q = corvanto::queries;
namespace rows = corvanto::reads_rows;

// A fresh venue for each test, as settings are changed here as well as rows.
struct OrderParts : ::testing::Test {
  corvanto::support::Venue venue;
  SQLite::Database& conn = venue.conn();

  // Puts a check on order o1, whichever test calls it, so that order has to be the one under test.
  // The columns in o add to the defaults or replace them.
  void check(const std::string& id, std::int64_t amount, std::int64_t seq, const rows::Cols& o = {}) {
    rows::insert(conn, "checks",
                 {{"id", id}, {"order_id", "o1"}, {"kind", "items"}, {"amount_minor", amount},
                  {"seq", seq}, {"created_at", rows::kAt}},
                 o);
  }
};

// Each check stands for one state: nothing paid, paid exactly after rounding, and paid beyond its
// amount.
TEST_F(OrderParts, ChecksWithWhatIsPaidAndDueOnEach) {
  venue.store("payments.cashRounding", R"({"enabled":true,"incrementMinor":5})");
  rows::order(conn, "o1");
  rows::order(conn, "o2");
  check("k-unpaid", 1003, 1, {{"covers", 2}, {"customer_display_name", "Ann"}});
  check("k-paid", 1003, 2);
  check("k-over", 500, 3);
  // A rounding of -3 means 3 less was taken than owed, and it is added back: 1000 - 0 + 3 = 1003,
  // the full amount of the check.
  rows::tender(conn, "t1", "o1", 1000, {{"check_id", "k-paid"}, {"change_minor", 0},
                                        {"rounding_minor", -3}});
  rows::tender(conn, "t2", "o1", 600, {{"check_id", "k-over"}});
  rows::tender(conn, "t3", "o1", 999, {});  // on no check
  rows::insert(conn, "check_lines", {{"check_id", "k-unpaid"}, {"order_item_id", "l1"},
                                     {"qty", 2}, {"amount_minor", 1003}}, {});

  auto checks = q::order_checks(conn, "o1");
  ASSERT_TRUE(checks) << checks.error().message;
  ASSERT_EQ(checks->size(), 3u);
  // With a step of 5 the cash due on 1003 is 1005, while amountMinor stays unrounded. The 999 paid
  // on no check shows up nowhere, so paidMinor is 0.
  EXPECT_EQ(corvanto::records::to_text((*checks)[0]),
            R"({"id":"k-unpaid","orderId":"o1","kind":"items","amountMinor":1003,"paidMinor":0,)"
            R"("cashDueMinor":1005,"covers":2,"seq":1,"lines":[{"orderItemId":"l1","qty":2,)"
            R"("amountMinor":1003}],"customerId":null,"customerDisplayName":"Ann"})");
  EXPECT_EQ((*checks)[1].paid_minor, 1003);
  EXPECT_EQ((*checks)[1].cash_due_minor, 0);
  // 600 was paid on 500; what is due stops at zero and doesn't go to -100.
  EXPECT_EQ((*checks)[2].cash_due_minor, 0);
  EXPECT_TRUE(q::order_checks(conn, "o2")->empty());
  // The setting is read even for an order without checks.
  venue.break_settings();
  EXPECT_FALSE(q::order_checks(conn, "o2"));
}

// Amounts are worked out from the order as it is now, not read from the stored configuration.
TEST_F(OrderParts, ChargesAtTheirPresentAmounts) {
  rows::order(conn, "o1", {{"guest_count", 4}});
  rows::line(conn, "l1", "o1", 2000);
  rows::charge(conn, "o1", "cover", "fixed_per_guest", {{"amount_config_minor", 300}});
  // applies_to_fixed puts the cover charge into the base: 10% of 2000 + 1200 is 320, where the
  // lines alone would give 200. The configured 7 has no meaning for a percentage and is left empty
  // in the view.
  rows::charge(conn, "o1", "service", "percent",
               {{"percent_bp", 1000}, {"applies_to_fixed", 1}, {"amount_config_minor", 7},
                {"created_at", "2024-05-01T10:00:01Z"}});
  // A removed charge is still listed, with its configured 500 but a present amount of 0.
  rows::charge(conn, "o1", "gone", "fixed", {{"amount_config_minor", 500}, {"removed", 1},
                                             {"removal_requires_approval", 0},
                                             {"created_at", "2024-05-01T10:00:02Z"}});
  auto charges = q::order_charges(conn, "o1");
  ASSERT_TRUE(charges) << charges.error().message;
  EXPECT_EQ(*charges,
            (std::vector<q::OrderChargeView>{
                {"cover", "Label cover", "charge", "fixed_per_guest", {}, 300, 1200, false, true},
                {"service", "Label service", "charge", "percent", 1000, {}, 320, false, true},
                {"gone", "Label gone", "charge", "fixed", {}, 500, 0, true, false}}));
  EXPECT_TRUE(q::order_charges(conn, "nope")->empty());
}

// seq starts again in a new epoch, so events are sorted by epoch first: 7 of epoch 1 comes before
// 1 of epoch 2, although it was inserted later.
TEST_F(OrderParts, HistoryInLogOrderAcrossEpochs) {
  auto event = [&](std::int64_t epoch, std::int64_t seq, const std::string& order_id) {
    const std::string id = std::to_string(epoch) + "-" + std::to_string(seq);
    rows::insert(conn, "order_events",
                 {{"epoch", epoch}, {"seq", seq}, {"event_id", id}, {"command_id", id},
                  {"business_date", rows::kDay}, {"type", "item.added"}, {"v", 1},
                  {"order_id", order_id}, {"actor_staff_id", "s1"}, {"device_id", "d"},
                  {"payload", R"({"n":)" + std::to_string(seq) + "}"}, {"created_at", rows::kAt}},
                 {});
  };
  event(2, 1, "o1");
  event(1, 7, "o1");
  event(1, 8, "other");
  auto history = q::order_events(conn, "o1");
  ASSERT_TRUE(history);
  ASSERT_EQ(history->size(), 2u);
  EXPECT_EQ((*history)[0].seq, 7);
  // The payload is handed out as a string holding JSON, hence the escaped quotes, and not as a
  // nested object.
  EXPECT_EQ(corvanto::records::to_text((*history)[1]),
            R"({"seq":1,"eventType":"item.added","actorStaffId":"s1",)"
            R"("createdAt":"2024-05-01T10:00:00Z","payload":"{\"n\":1}"})");
}

// Parts differ by at most one minor unit and add up to the total, with the remainder spread from
// the front: 1001 in 3 is 333 each with 2 left over, giving 334, 334, 333.
TEST_F(OrderParts, EvenSplitPreview) {
  struct Case {
    std::int64_t total, parts;
    std::vector<std::int64_t> split;
  };
  const Case cases[] = {{1000, 3, {334, 333, 333}}, {1001, 3, {334, 334, 333}},
                        {0, 4, {0, 0, 0, 0}},       {1000, 0, {}},
                        {1000, -2, {}},             {5, 1, {5}}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "o" + std::to_string(++n);
    rows::order(conn, id);
    // A total of zero is an order without lines; it still splits into that many zeros.
    if (c.total) rows::line(conn, id + "-l", id, c.total);
    auto split = q::even_split_preview(conn, id, c.parts);
    ASSERT_TRUE(split);
    EXPECT_EQ(*split, c.split) << c.total << " in " << c.parts;
  }
  // Here o1 is the order of the first case. A huge number of parts is cut to the maximum, which
  // bounds the size of the list, and isn't refused.
  EXPECT_EQ(q::even_split_preview(conn, "o1", 1'000'000)->size(),
            static_cast<std::size_t>(q::kMaxEvenSplitParts));
  // An unknown order is an error here, whereas order_charges answers it with an empty list.
  EXPECT_FALSE(q::even_split_preview(conn, "nope", 2));
}

}  // namespace order_parts_test
