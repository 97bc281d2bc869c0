/*
 * Checks the sums of an order as the queries compute them from stored rows: its net, its total,
 * and the amount of a single charge row. The fixture opens a venue with one order, its helpers
 * insert lines, discounts and charges, and its readers then run the queries on the same
 * connection. The amounts build on each other: counted lines less discounts, then less charge
 * discounts, give the net, and the charges on top give the total. Rows must therefore all be laid
 * down before a sum is read. All amounts are whole minor units.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "queries/order_totals.hpp"
#include "support/cases.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace order_totals_test {

using corvanto::support::lit;

// One order "o1" whose lines, discounts and charges each case lays down.
struct Totals : corvanto::support::Venue {
  // The venue base is complete before this body runs, so the order can be written to it at once.
  // The helpers below name "o1" directly and rely on this row.
  Totals() { corvanto::support::add_order(*this, "o1"); }

  // The quantity is fixed at 1, so the same figure serves as unit price and line total.
  void line(const std::string& id, std::int64_t total, const std::string& status = "pending") {
    exec("INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, "
         "unit_price_minor, line_total_minor, status, created_at, updated_at) VALUES (" +
         lit(id) + ", 'o1', 'c1', 'main', 'Dish', 1, " + std::to_string(total) + ", " +
         std::to_string(total) + ", " + lit(status) + ", 't', 't')");
  }
  // Without a line id the discount belongs to the whole order. The value column stays 0, so the
  // sums the tests expect can only come from amount_minor.
  void discount(std::optional<std::string> line_id, std::int64_t amount, bool removed = false) {
    exec("INSERT INTO discounts (id, order_id, order_item_id, kind, value, amount_minor, reason, "
         "staff_id, removed, created_at) VALUES ('d" + std::to_string(++n_) + "', 'o1', " +
         lit(line_id) + ", 'amount', 0, " + std::to_string(amount) + ", 'r', 's1', " +
         (removed ? "1" : "0") + ", 't')");
  }
  // kind "charge" or "discount"; basis and either a rate in basis points or an amount.
  void charge(const std::string& kind, const std::string& basis, std::optional<std::int64_t> bp,
              std::optional<std::int64_t> amount, bool applies_to_fixed = false,
              bool removed = false) {
    // An absent rate or amount is stored as NULL, which keeps "not set" apart from a real 0.
    auto num = [](std::optional<std::int64_t> v) { return v ? std::to_string(*v) : "NULL"; };
    exec("INSERT INTO order_charges (order_id, charge_id, label, kind, basis, percent_bp, "
         "amount_config_minor, applies_to_fixed, removed, created_at) VALUES ('o1', 'c" +
         std::to_string(++n_) + "', 'L', " + lit(kind) + ", " + lit(basis) + ", " + num(bp) +
         ", " + num(amount) + ", " + (applies_to_fixed ? "1" : "0") + ", " +
         (removed ? "1" : "0") + ", 't')");
  }
  // value() throws when the query fails, so a test stops there and doesn't compare a made-up
  // number.
  std::int64_t total() { return corvanto::queries::order_total(conn(), "o1").value(); }
  std::int64_t net() { return corvanto::queries::order_items_net(conn(), "o1").value(); }
  // Each charge row's amount as the charge list reads it, in insertion order.
  std::vector<std::string> charge_amounts() {
    // Puts the amount expression into a query of its own. The join brings in the order because a
    // per-guest amount depends on its guest count. Nothing filters on the removed flag, so removed
    // charges are listed too.
    std::vector<std::string> out;
    for (auto& row : rows("SELECT " + corvanto::queries::charge_amount_expr() +
                          " FROM order_charges c JOIN orders o ON o.id = c.order_id "
                          "ORDER BY c.rowid"))
      out.push_back(row.at(0));
    return out;
  }

 private:
  // Shared by discounts and charges, so ids never repeat within a test but may skip numbers within
  // one table.
  int n_ = 0;
};

TEST(OrderTotals, AnOrderWithNothingOnItIsZeroAndAnUnknownOrderIsTheNoRowsError) {
  Totals t;
  EXPECT_EQ(t.total(), 0);
  EXPECT_EQ(t.net(), 0);
  // An unknown order must fail, since a 0 would look just like the empty order above.
  auto missing = corvanto::queries::order_total(t.conn(), "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, 12);
  EXPECT_FALSE(corvanto::queries::order_items_net(t.conn(), "nope"));
}

TEST(OrderTotals, VoidedAndCompedLinesAndTheirDiscountsDoNotCount) {
  Totals t;
  t.line("a", 1000);
  t.line("b", 700, "voided");
  t.line("c", 300, "comped");
  // A fired line counts just as a pending one does; of these four lines only the voided and the
  // comped one drop out.
  t.line("f", 200, "fired");
  t.discount("a", 100);
  t.discount("b", 50);             // on a voided line: not subtracted
  t.discount(std::nullopt, 40);    // order level: always subtracted
  t.discount("a", 500, true);      // removed
  // A discount that names a missing line is ignored; it does not turn into an order-level one.
  t.discount("gone", 60);          // its line does not exist
  EXPECT_EQ(t.net(), 1000 + 200 - 100 - 40);
  // With no charges on the order, the total equals the net.
  EXPECT_EQ(t.total(), 1060);
}

// Each case states net and total separately, so an error shows whether it lies in the discounts or
// in the charges. A per-guest charge counts at least one guest: 150 is billed once when the count
// is missing or 0, and 450 for three guests.
TEST(OrderTotals, ChargesAndChargeDiscountsFollowTheirBases) {
  struct Case {
    const char* name;
    std::int64_t lines;
    std::optional<std::int64_t> guests;
    // A plain function pointer, so the lambdas in the table can't capture anything and work only
    // on the order they are given.
    void (*lay)(Totals&);
    std::int64_t net;
    std::int64_t total;
  };
  const std::vector<Case> cases = {
      // Percent rates round half up: 154.25 → 154, 154.5 → 155.
      {"percent 1234", 1234, {}, [](Totals& t) { t.charge("charge", "percent", 1250, {}); }, 1234,
       1234 + 154},
      {"percent 1236", 1236, {}, [](Totals& t) { t.charge("charge", "percent", 1250, {}); }, 1236,
       1236 + 155},
      {"per guest, no count", 1000, {},
       [](Totals& t) { t.charge("charge", "fixed_per_guest", {}, 150); }, 1000, 1150},
      {"per guest, 0 guests", 1000, 0,
       [](Totals& t) { t.charge("charge", "fixed_per_guest", {}, 150); }, 1000, 1150},
      {"per guest, 3 guests", 1000, 3,
       [](Totals& t) { t.charge("charge", "fixed_per_guest", {}, 150); }, 1000, 1450},
      // A percent charge covers fixed charges only when told to, and never payment surcharges.
      {"percent over fixed", 1000, {},
       [](Totals& t) {
         t.charge("charge", "fixed_per_order", {}, 200);
         t.charge("charge", "payment_surcharge", {}, 30);
         // The base is 1000 of lines plus the fixed 200, so 10 % gives 120. Had the surcharge of
         // 30 been included, it would be 123.
         t.charge("charge", "percent", 1000, {}, true);
       },
       1000, 1000 + 200 + 30 + 120},
      {"percent not over fixed", 1000, {},
       [](Totals& t) {
         t.charge("charge", "fixed_per_order", {}, 200);
         t.charge("charge", "percent", 1000, {});
       },
       1000, 1000 + 200 + 100},
      // Charge discounts do not compound; a percent charge takes its base after them.
      {"charge discounts", 1000, 2,
       [](Totals& t) {
         // Both percentages are taken from the same 1000, giving 100 and 50; compounding would
         // make the second one 45. With 25 for each of two guests the net is 800, and the 10 %
         // charge on it is 80.
         t.charge("discount", "percent", 1000, {});
         t.charge("discount", "percent", 500, {});
         t.charge("discount", "fixed_per_guest", {}, 25);
         t.charge("charge", "percent", 1000, {});
       },
       1000 - 100 - 50 - 50, 800 + 80},
      {"removed ones", 1000, {},
       [](Totals& t) {
         // The first flag is applies_to_fixed and the second is removed, so both charges here are
         // stored but must not count.
         t.charge("discount", "fixed_per_order", {}, 300, false, true);
         t.charge("charge", "fixed_per_order", {}, 300, false, true);
       },
       1000, 1000},
      // Discounts above the lines: nothing but the charges, a percent discount on 0.
      {"discounts above lines", 500, {},
       [](Totals& t) {
         // 500 less 800 is held at 0 and does not go negative. Both percentages then yield nothing
         // and only the fixed 90 remains.
         t.discount(std::nullopt, 800);
         t.charge("discount", "percent", 1000, {});
         t.charge("charge", "fixed_per_order", {}, 90);
         t.charge("charge", "percent", 1000, {});
       },
       0, 90},
  };
  for (const auto& c : cases) {
    Totals t;
    if (c.lines) t.line("a", c.lines);
    // The update needs no WHERE because the venue holds a single order. The test is for presence,
    // so a count of 0 is written as well.
    if (c.guests) t.exec("UPDATE orders SET guest_count = " + std::to_string(*c.guests));
    c.lay(t);
    EXPECT_EQ(t.net(), c.net) << c.name;
    EXPECT_EQ(t.total(), c.total) << c.name;
  }
}

TEST(OrderTotals, AChargeAmountIsReadWhateverItsRemovedFlag) {
  Totals t;
  t.line("a", 2000);
  t.exec("UPDATE orders SET guest_count = 2");
  // Discount amounts are read as positive numbers; it is the row's kind that says they are
  // subtracted.
  t.charge("discount", "percent", 1000, {});             // 200 of the lines
  t.charge("charge", "percent", 1250, {}, false, true);  // removed, still 1800 × 12.5 %
  t.charge("charge", "fixed_per_guest", {}, 100);
  // A fixed charge without a configured amount reads as 0, not as NULL.
  t.charge("charge", "fixed_per_order", {}, std::nullopt);
  EXPECT_EQ(t.charge_amounts(), (std::vector<std::string>{"200", "225", "200", "0"}));
  // The removed charge shows 225 in the list, but the total leaves it out.
  EXPECT_EQ(t.total(), 1800 + 200);
}

// The order total's steps, from the case file the front end's tests read too
// (testdata/money_rules.json).
TEST(OrderTotals, SharedCases) {
  for (const auto& c : corvanto::support::shared_cases("money_rules.json", "orderTotal")) {
    const auto name = c.at("name").get<std::string>();
    Totals t;
    int n = 0;
    for (const auto& line : c.at("lines")) t.line("l" + std::to_string(++n), line.get<std::int64_t>());
    for (const auto& amount : c.at("orderDiscounts")) t.discount(std::nullopt, amount.get<std::int64_t>());
    // A null count leaves the order's guest count as the fixture made it, which is a different
    // case from 0.
    if (!c.at("guests").is_null())
      t.exec("UPDATE orders SET guest_count = " + std::to_string(c.at("guests").get<int>()));
    for (const auto& charge : c.at("charges")) {
      // A key that is absent from the case becomes NULL in the row. A key that is present must
      // hold a number, or get() throws.
      auto number = [&](const char* key) -> std::optional<std::int64_t> {
        if (!charge.contains(key)) return std::nullopt;
        return charge.at(key).get<std::int64_t>();
      };
      // The removed flag is not passed on, so every charge in a shared case is active.
      t.charge(charge.at("kind").get<std::string>(), charge.at("basis").get<std::string>(),
               number("percentBp"), number("amountMinor"), charge.value("appliesToFixed", false));
    }
    EXPECT_EQ(t.total(), c.at("total").get<std::int64_t>()) << name;
  }
}

// The projection keys a payment's fee by its tender and the totals read the tender back out of
// the key: the two halves must meet, whatever the tender id holds.
TEST(OrderTotals, TheSurchargeKeyReadsBackItsTender) {
  // No order is needed here: the database only evaluates the expression on a literal key.
  corvanto::support::Venue venue;
  // The tender "a:b" contains the separator itself, so the SQL side has to strip just the leading
  // "surcharge:"; cutting at the last colon would return "b".
  for (const std::string tender : {"t-1", "0193c1f2-7a4e-7000-8000-000000000001", "a:b", ""}) {
    const auto key = corvanto::queries::surcharge_charge_id(tender);
    EXPECT_TRUE(key.starts_with("surcharge:")) << key;
    EXPECT_EQ(venue.one("SELECT " + corvanto::queries::surcharge_tender_id_sql(lit(key))), tender);
  }
}

}  // namespace order_totals_test
