// Order and receipt numbers: the scrambled daily order numbers, minted while the opening event
// is stored, and the running receipt number.
#include <set>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/orders/order_number.hpp"
#include "orders/till.hpp"
#include "engine/payments/receipt_number.hpp"
#include "records/order.hpp"

namespace numbers_test {

using corvanto::orders_till::Till;
namespace order_number = corvanto::order_number;
namespace receipt_number = corvanto::receipt_number;
namespace records = corvanto::records;

TEST(OrderNumberMapping, EachRangeIsUsedUpWithoutARepeatBeforeTheNumbersComeRound) {
  // The set sizes show that no number repeats and the smallest and largest that the range is
  // filled: counts 1 to 900 give 100 to 999, counts 901 to 9900 give 1000 to 9999. This has to
  // hold for each multiplier in the table, so a new one that does not fit fails here.
  for (std::int64_t m : order_number::kMultipliers) {
    std::set<std::int64_t> short_numbers, long_numbers;
    for (std::int64_t n = 1; n <= 900; ++n) short_numbers.insert(order_number::number_at(n, m));
    for (std::int64_t n = 901; n <= 9900; ++n) long_numbers.insert(order_number::number_at(n, m));
    EXPECT_EQ(short_numbers.size(), 900u) << m;
    EXPECT_EQ(*short_numbers.begin(), 100);
    EXPECT_EQ(*short_numbers.rbegin(), 999);
    EXPECT_EQ(long_numbers.size(), 9000u) << m;
    EXPECT_EQ(*long_numbers.begin(), 1000);
    EXPECT_EQ(*long_numbers.rbegin(), 9999);
    // The last count of a range lands on its lowest number whichever multiplier is used. Count
    // 9901 starts the four-digit range again and does not go back to three digits.
    EXPECT_EQ(order_number::number_at(900, m), 100);
    EXPECT_EQ(order_number::number_at(9900, m), 1000);
    EXPECT_EQ(order_number::number_at(9901, m), order_number::number_at(901, m));
  }
}

TEST(OrderNumberMapping, TheMultiplierDependsOnTheDateAlone) {
  EXPECT_EQ(order_number::multiplier_for("2026-03-14"), order_number::multiplier_for("2026-03-14"));
  // The 28 dates must meet at least five different multipliers. A single one for the whole month
  // would pass the check above but fail this one.
  std::set<std::int64_t> seen;
  for (int day = 1; day <= 28; ++day)
    seen.insert(order_number::multiplier_for(fmt::format("2026-02-{:02}", day)));
  EXPECT_GT(seen.size(), 4u) << "the dates of a month should spread over the table";
}

// Kept free of gtest's base class so that a test can build several days side by side, as the step
// count below does; OrderNumbers adds the base for the tests that need one.
struct NumberedDay {
  Till till;
  const std::string today = "2026-03-14";  // the fixture clock's business date

  NumberedDay() { till.start_engine(); }

  // Uses the same mapping as the engine, so these tests check which count and which date an
  // opening is given. The mapping itself is checked on its own above.
  std::int64_t expected(std::int64_t n, const std::string& date) {
    return order_number::number_at(n, order_number::multiplier_for(date));
  }
  std::int64_t number_of(const std::string& order_id) {
    return std::stoll(till.one("SELECT order_number FROM orders WHERE id = '" + order_id + "'"));
  }
  // Numbered orders of `date` laid down directly, as if opened earlier.
  void seed_numbered(int count, const std::string& date) {
    // The recursive query yields 1 to `count` and stores that plain count as the number, not the
    // scrambled one. After 898 seeded orders the next opening is therefore expected to be the
    // 899th.
    till.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(count) +
        ") INSERT INTO orders (id, business_date, order_type, channel, brand, status, "
        "opened_by_staff_id, opened_at, created_at, updated_at, order_number) SELECT 'seed-' || i, '" +
        date + "', 'dine_in', 'dine_in', 'main', 'closed', 'ana', 't', 't', 't', i FROM n");
  }
};

struct OrderNumbers : ::testing::Test, NumberedDay {};

// The virtual-machine steps and full-scan steps of every statement `work` runs on the connection
// `db`: a statement that reads a row per stored order shows here however fast the machine is.
struct Steps {
  long vm = 0;
  long full_scan = 0;
};
template <class Work>
Steps steps_of(sqlite3* db, Work&& work) {
  // Goes through the statements already prepared on the connection and resets their counters; the
  // last argument 1 asks for that. Otherwise steps from before the measurement would be charged to
  // `work`.
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
    sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
    sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
  }
  Steps steps;
  // SQLite calls the profile hook when a statement finishes, handing over the statement and the
  // pointer to `steps`. A connection has one such hook, so this replaces any set before.
  sqlite3_trace_v2(
      db, SQLITE_TRACE_PROFILE,
      [](unsigned, void* context, void* statement, void*) {
        auto* stmt = static_cast<sqlite3_stmt*>(statement);
        auto* counted = static_cast<Steps*>(context);
        // Reading resets the counter here too, so a prepared statement that runs several times
        // adds the steps of each run once.
        counted->vm += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
        counted->full_scan += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        return 0;
      },
      &steps);
  work();
  // The hook holds a pointer to the local `steps` and must be taken off before the function
  // returns.
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  return steps;
}

// A busy day must not slow the till down: opening an order reads no row per order the day
// already holds, so the open after 400 orders takes no more steps than the one after 20 (a
// count over the day's orders would add several steps for each of the 380 more).
TEST(OrderNumbersOfAFullDay, OpeningAnOrderReadsNothingPerOrderOfTheDay) {
  std::vector<Steps> opens;
  std::vector<std::string> numbers;
  for (int stored : {20, 400}) {
    // A new till for each size, so the second measurement does not inherit orders or prepared
    // statements from the first.
    NumberedDay day;
    day.seed_numbered(stored, day.today);
    day.till.open();  // the first open prepares the statements every later one reuses
    std::string order_id;
    sqlite3* db = day.till.with_conn([](SQLite::Database& conn) { return conn.getHandle(); });
    opens.push_back(steps_of(db, [&] { order_id = day.till.open(); }));
    // The opening that warms up the statements took count stored + 1, so the measured one is
    // stored + 2: the 22nd after 20 seeded orders.
    EXPECT_EQ(day.number_of(order_id), day.expected(stored + 2, day.today)) << stored;
  }
  EXPECT_EQ(opens[0].full_scan, 0);
  EXPECT_EQ(opens[1].full_scan, 0);
  // The limit is far below one step for each of the 380 additional orders, so even the cheapest
  // loop over them would break it.
  EXPECT_LT(opens[1].vm - opens[0].vm, 20) << opens[0].vm << " steps after 20 orders, "
                                           << opens[1].vm << " after 400";
}

TEST_F(OrderNumbers, SeveralHundredOpensOfOneDayFollowTheMappingWithoutARepeat) {
  std::set<std::int64_t> seen;
  for (std::int64_t n = 1; n <= 300; ++n) {
    const std::int64_t number = number_of(till.open());
    ASSERT_EQ(number, expected(n, today)) << "order " << n;
    // insert reports false in `second` for a number that is already in the set.
    EXPECT_TRUE(seen.insert(number).second);
  }
  const auto opened = till.events().back();
  EXPECT_NE(opened[4].find("\"orderNumber\":"), std::string::npos) << "stored in the event itself";
}

TEST_F(OrderNumbers, ThreeDigitNumbersComeFirstThenFourDigitOnes) {
  // Seeding up to 898 leaves three openings to cross the border: the 899th, the 900th, which is
  // 100 under any multiplier, and the 901st, the first with four digits.
  seed_numbered(898, today);
  EXPECT_EQ(number_of(till.open()), expected(899, today));
  EXPECT_EQ(number_of(till.open()), 100);  // the 900th
  const std::int64_t first_long = number_of(till.open());
  EXPECT_EQ(first_long, expected(901, today));
  EXPECT_GE(first_long, 1000);
}

TEST_F(OrderNumbers, RefusedOpensAndNumberlessOrdersDoNotAdvanceTheCount) {
  EXPECT_EQ(number_of(till.open()), expected(1, today));
  auto refused = till.send("order.open", {{"orderType", "take_away"}, {"channel", "takeaway"},
                                          {"brand", "main"}, {"guestCount", 0}});
  ASSERT_FALSE(refused);
  auto no_booking = till.send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"},
                                             {"brand", "main"}, {"reservationId", "r-none"}});
  ASSERT_FALSE(no_booking);
  // A platform order carries no number.
  till.exec("INSERT INTO orders (id, business_date, order_type, channel, brand, status, source, "
            "opened_by_staff_id, opened_at, created_at, updated_at) VALUES ('plat', '" + today +
            "', 'delivery', 'delivery', 'main', 'open', 'platform', 'intake-bridge', 't', 't', 't')");
  EXPECT_EQ(number_of(till.open()), expected(2, today));
  // A voided order keeps counting.
  till.exec("UPDATE orders SET status = 'voided' WHERE order_number IS NOT NULL");
  EXPECT_EQ(number_of(till.open()), expected(3, today));
}

TEST_F(OrderNumbers, AnotherDateStartsAgainWithItsOwnMultiplier) {
  std::string other;
  // Two dates may share a multiplier, and then the first numbers of both days would be equal. The
  // loop looks for a date with a different one, so that the comparison at the end means something.
  for (int day = 15; day <= 31 && other.empty(); ++day) {
    const std::string date = fmt::format("2026-03-{:02}", day);
    if (order_number::multiplier_for(date) != order_number::multiplier_for(today)) other = date;
  }
  ASSERT_FALSE(other.empty());
  // Five orders today would make the next one the sixth if the count ran on across dates.
  seed_numbered(5, today);
  till.clock.set(other + "T12:00:00.000Z");
  const std::string order_id = till.open();
  EXPECT_EQ(number_of(order_id), expected(1, other));
  EXPECT_NE(expected(1, other), expected(1, today));
  EXPECT_EQ(till.one("SELECT business_date FROM orders WHERE id = '" + order_id + "'"), other);
}

// One command opening two orders (as ringing an order up again may) gets two numbers: each is
// counted after the one before it was stored.
TEST(OrderNumbersInOneCommand, TwoOpeningsOfOneCommandGetTwoNumbers) {
  Till till;
  // The handler passed in replaces the usual one for this engine. It ignores its payload, which is
  // why an empty object is enough to send.
  till.start_engine([](corvanto::engine::Context& ctx) -> corvanto::engine::Result<corvanto::engine::Drafts> {
    corvanto::engine::Drafts drafts;
    for (const char* id : {"o-a", "o-b"}) {
      records::OrderOpenedPayload opened;
      opened.brand = "main";
      opened.opened_by_staff_id = ctx.actor();
      records::EventDraft draft{"order.opened", id, records::to_json(opened)};
      // The draft leaves without a number and is marked to receive one when it is stored. Numbers
      // worked out while the drafts were being built would be the same for both, as neither order
      // is stored yet.
      draft.minted = records::Minted::order_number;
      drafts.push_back(std::move(draft));
    }
    return drafts;
  });
  ASSERT_TRUE(till.send("order.open", records::Json::object()));
  EXPECT_EQ(till.rows("SELECT id, order_number FROM orders ORDER BY id"),
            (corvanto::support::Rows{
                {"o-a", std::to_string(order_number::number_at(1, order_number::multiplier_for("2026-03-14")))},
                {"o-b", std::to_string(order_number::number_at(2, order_number::multiplier_for("2026-03-14")))}}));
}

// --- Receipt numbers ----------------------------------------------------------------------------

struct ReceiptCase {
  const char* name;
  friend void PrintTo(const ReceiptCase& c, std::ostream* os) { *os << c.name; }
  // Empty means the setting is not stored at all, which is a different case from a document
  // without numbering.
  std::optional<const char*> setting;   // the "receipt" document
  // Empty means no order has a receipt number yet; this is where the configured start comes in.
  std::optional<long long> highest;     // the highest receipt number in the venue
  // Empty means that minting succeeds but gives no number, which is not an error.
  std::optional<receipt_number::Receipt> expected;
};

class ReceiptNumbers : public ::testing::TestWithParam<ReceiptCase> {};

TEST_P(ReceiptNumbers, FollowTheNumberingSetting) {
  const auto& c = GetParam();
  Till till;
  if (c.setting) till.store("receipt", *c.setting);
  corvanto::support::add_order(till, "o-1");
  if (c.highest) {
    corvanto::support::add_order(till, "o-old", "pos", "closed");
    till.exec("UPDATE orders SET receipt_number = " + std::to_string(*c.highest) +
              " WHERE id = 'o-old'");
  }
  // Called directly on the connection, without the engine or a command, so the setting and the
  // stored orders alone decide the result.
  auto minted = receipt_number::mint(till.conn(), "o-1");
  ASSERT_TRUE(minted) << minted.error().message;
  EXPECT_EQ(*minted, c.expected);
}

// Once a number exists, the next is the highest plus one and the start is ignored: 41 gives 42
// even with a start of 500. Without one the start is used, and 0 or -3 is raised to 1. An empty
// prefix becomes no series at all, not an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiptNumbers,
    ::testing::Values(
        ReceiptCase{"no_setting", std::nullopt, 41, std::nullopt},
        ReceiptCase{"no_numbering", R"({"footer":"thanks"})", 41, std::nullopt},
        ReceiptCase{"prefix_a", R"({"numbering":{"mode":"local","prefix":"A","start":1}})", 41,
                    receipt_number::Receipt{"A", 42}},
        ReceiptCase{"empty_prefix", R"({"numbering":{"mode":"local","prefix":"","start":1}})", 41,
                    receipt_number::Receipt{std::nullopt, 42}},
        ReceiptCase{"start_ignored_once_counting",
                    R"({"numbering":{"mode":"local","prefix":"A","start":500}})", 41,
                    receipt_number::Receipt{"A", 42}},
        ReceiptCase{"start_500", R"({"numbering":{"mode":"local","prefix":"A","start":500}})",
                    std::nullopt, receipt_number::Receipt{"A", 500}},
        ReceiptCase{"start_0", R"({"numbering":{"mode":"local","prefix":"A","start":0}})",
                    std::nullopt, receipt_number::Receipt{"A", 1}},
        ReceiptCase{"start_negative", R"({"numbering":{"mode":"local","prefix":"A","start":-3}})",
                    std::nullopt, receipt_number::Receipt{"A", 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The next receipt number comes from the highest by index, not by reading every order.
TEST(ReceiptNumbersOfAFullDay, MintingReadsNoRowPerNumberedOrder) {
  std::vector<Steps> mints;
  for (int stored : {20, 400}) {
    Till till;
    till.store("receipt", R"({"numbering":{"mode":"local","prefix":"A","start":1}})");
    corvanto::support::add_order(till, "o-1");
    till.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(stored) +
        ") INSERT INTO orders (id, business_date, order_type, channel, brand, status, "
        "opened_by_staff_id, opened_at, created_at, updated_at, receipt_number) SELECT 'r-' || i, "
        "'2026-03-14', 'dine_in', 'dine_in', 'main', 'closed', 'ana', 't', 't', 't', i FROM n");
    // Minting returns the number without storing it on the order, so this first call does not use
    // one up and the measured call still gets stored + 1, which is 21 after 20 orders.
    ASSERT_TRUE(receipt_number::mint(till.conn(), "o-1"));  // prepares the statements
    std::optional<receipt_number::Receipt> minted;
    mints.push_back(steps_of(till.conn().getHandle(), [&] {
      auto next = receipt_number::mint(till.conn(), "o-1");
      // Inside the lambda ASSERT_TRUE leaves only the lambda. `minted` then stays empty, and the
      // comparison after it fails as well.
      ASSERT_TRUE(next) << next.error().message;
      minted = *next;
    }));
    EXPECT_EQ(minted, (receipt_number::Receipt{"A", stored + 1})) << stored;
  }
  EXPECT_EQ(mints[1].full_scan, 0);
  EXPECT_LT(mints[1].vm - mints[0].vm, 20) << mints[0].vm << " steps over 20 orders, "
                                           << mints[1].vm << " over 400";
}

TEST(ReceiptNumberOfAnOrderClosedAgain, KeepsItsNumberAndSeriesWhateverThePrefixNow) {
  Till till;
  till.store("receipt", R"({"numbering":{"mode":"local","prefix":"B","start":1}})");
  corvanto::support::add_order(till, "o-1");
  corvanto::support::add_order(till, "o-2", "pos", "closed");
  // o-1 already has number 17 in series A, while the prefix is now B and the highest number is 90.
  // Minting afresh would give B 91; the order has to get back A 17.
  till.exec("UPDATE orders SET receipt_number = 17, receipt_series = 'A' WHERE id = 'o-1'");
  till.exec("UPDATE orders SET receipt_number = 90 WHERE id = 'o-2'");
  auto minted = receipt_number::mint(till.conn(), "o-1");
  ASSERT_TRUE(minted);
  EXPECT_EQ(*minted, (receipt_number::Receipt{"A", 17}));
}

}  // namespace numbers_test
