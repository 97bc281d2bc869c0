/*
 * Checks the rules that guard an order's quantities, totals and VAT, and the lookups that decide
 * whether an order, customer, reservation or register session can be used. The first tests feed
 * tables of numbers to functions that need no database; the later ones share a fixture whose venue
 * they fill with rows before calling the engine on its connection. Many results pass through one
 * helper that turns a value or a refusal into text, so a single table can hold both outcomes.
 * Refusals and storage failures are different kinds of error, and the tests keep them apart.
 */
#include <limits>

#include <gtest/gtest.h>

#include "engine/lines/lines.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payments.hpp"
#include "support/orders.hpp"

using namespace corvanto;
using namespace corvanto::support;

namespace {

// The ends of the 64-bit range, used where one more step has no room left. The functions under
// test must refuse there or work in wider numbers, and never wrap round.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The value as text, or "<CODE> <message>" of the refusal.
template <class T>
std::string shown(const engine::Result<T>& result) {
  if (!result) {
    const records::Rejection* r = result.error().rejection();
    // An error that is no rejection, such as a storage failure, has no code to show, so its
    // display text is used. It then differs from the refusals expected here and the comparison
    // fails with a readable message.
    if (!r) return result.error().display();
    return std::string(records::wire(r->code)) + " " + r->message;
  }
  // The choice must be made at compile time: a void result has no value to dereference, so the
  // other branch would not compile for it.
  if constexpr (std::is_void_v<T>)
    return "ok";
  else
    return std::to_string(*result);
}

TEST(LineQty, PieceLimits) {
  EXPECT_EQ(shown(engine::lines::require_line_qty(1)), "ok");
  // Both ends are allowed, 1 and 9999. The upper one matches the limit of 9999000 thousandths for
  // measured goods in the next test.
  EXPECT_EQ(shown(engine::lines::require_line_qty(9999)), "ok");
  EXPECT_EQ(shown(engine::lines::require_line_qty(10000)), "INVARIANT qty may not exceed 9999 on one line");
  EXPECT_EQ(shown(engine::lines::require_line_qty(0)), "INVARIANT qty must be positive");
  EXPECT_EQ(shown(engine::lines::require_line_qty(-3)), "INVARIANT qty must be positive");
}

TEST(LineQty, ResolvesThousandths) {
  // By the piece, the thousandths may be left out and come from the quantity, 3 giving 3000; if
  // given they must agree, so 2999 is refused. By measure, the quantity must be 1 and the
  // thousandths are the amount, from 1 to 9999000. A count of 10000 is refused even when its
  // thousandths agree.
  struct Row {
    bool measured;
    std::int64_t qty;
    std::optional<std::int64_t> milli;
    std::string want;
  } rows[] = {
      {false, 3, std::nullopt, "3000"},
      {false, 3, 3000, "3000"},
      {false, 3, 2999, "INVARIANT this item is sold by the piece: qtyMilli must be qty × 1000"},
      {false, 9999, std::nullopt, "9999000"},
      {false, 10000, 10000000, "INVARIANT qty may not exceed 9999 on one line"},
      {false, 0, 0, "INVARIANT qty must be positive"},
      {true, 1, 1500, "1500"},
      {true, 1, 9999000, "9999000"},
      {true, 1, 9999001, "INVARIANT qtyMilli may not exceed 9999000 on one line"},
      {true, 1, 0, "INVARIANT qtyMilli must be positive"},
      {true, 1, -5, "INVARIANT qtyMilli must be positive"},
      {true, 1, std::nullopt, "INVARIANT this item is sold by a measure: qtyMilli is required"},
      // The quantity is judged before the amount is looked at.
      {true, 2, std::nullopt,
       "INVARIANT a measured line is one line: qty must be 1 and qtyMilli the amount"},
      {true, 2, -1, "INVARIANT a measured line is one line: qty must be 1 and qtyMilli the amount"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(shown(engine::lines::resolve_line_qty(r.measured, r.qty, r.milli)), r.want)
        << r.measured << " " << r.qty;
}

TEST(LineTotal, RoundsHalfAwayFromZeroAndRefusesOverflow) {
  // The total is (unit + delta) × milli / (1000 × basis), rounded to the nearest whole with halves
  // going away from zero. So 199 × 333 = 66267 gives 66.267 and then 66, while 500 × 1 gives 0.5
  // and becomes 1, and -500 becomes -1.
  struct Row {
    // Each step can overflow by itself. A basis of 10^16 times 1000 is past 64 bits, and so is
    // 2^62 × 4; kMax with a delta of 1 fails at the first addition, before any multiplying.
    std::int64_t unit, delta, milli, basis;
    // The last row is the largest product that still works: kMax - 500 plus half the divisor, 500,
    // is exactly kMax, and dividing by 1000 gives 9223372036854775.
    std::string want;
  } rows[] = {
      {250, 0, 1500, 1, "375"},
      {199, 0, 333, 1, "66"},
      {-199, 0, 333, 1, "-66"},
      {500, 0, 1, 1, "1"},    // p 500, d 1000
      {499, 0, 1, 1, "0"},    // p 499
      {-500, 0, 1, 1, "-1"},  // p -500
      {-499, 0, 1, 1, "0"},
      {200, 50, 2000, 1, "500"},
      {1000, 0, 250, 0, "250"},       // basis 0 means 1
      {1000, 0, 250, -5, "250"},      // so does a negative one
      {1000, 0, 250, 100, "3"},       // 2.5 per 100 units: 250000 / 100000 = 2.5 -> 3
      {1000, 0, 1500, 2, "750"},
      {1, 0, 1, 10'000'000'000'000'000, "INVARIANT price basis is too large"},
      {std::int64_t{1} << 62, 0, 4, 1, "INVARIANT line total is too large to be money"},
      {kMax, 1, 1000, 1, "INVARIANT line total is too large to be money"},
      {kMin, -1, 1000, 1, "INVARIANT line total is too large to be money"},
      // The product fits but adding half the divisor does not.
      {kMax, 0, 1, 1, "INVARIANT line total is too large to be money"},
      {kMin, 0, 1, 1, "INVARIANT line total is too large to be money"},
      {kMax - 500, 0, 1, 1, "9223372036854775"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(shown(engine::lines::line_total_milli(r.unit, r.delta, r.milli, r.basis)), r.want)
        << r.unit << " " << r.milli << " " << r.basis;
}

TEST(CheckedSum, AddsLeftToRightAndStopsAtTheFirstProblem) {
  using engine::Result;
  // This message says line total where the sum's own refusal says order total, so the text shows
  // which problem was met first.
  auto refusal = engine::reject(records::RejectionCode::Invariant, "line total is too large to be money");
  EXPECT_EQ(shown(engine::orders::checked_sum({Result<std::int64_t>(100), Result<std::int64_t>(-30)})), "70");
  // With nothing to add the sum is 0 and no refusal. The list's type is spelled out because bare
  // braces would not say which overload is meant.
  EXPECT_EQ(shown(engine::orders::checked_sum(std::initializer_list<Result<std::int64_t>>{})), "0");
  // kMax + 1 overflows at the second item, so the sum is refused before the third item's own error
  // is reached.
  EXPECT_EQ(shown(engine::orders::checked_sum({Result<std::int64_t>(kMax), Result<std::int64_t>(1),
                                       Result<std::int64_t>(std::unexpected(refusal))})),
            "INVARIANT order total is too large to be money");
  // Here the second item's refusal comes first and is passed on unchanged. Adding kMax to 1 would
  // overflow as well, but the sum never gets that far.
  EXPECT_EQ(shown(engine::orders::checked_sum({Result<std::int64_t>(1),
                                       Result<std::int64_t>(std::unexpected(refusal)),
                                       Result<std::int64_t>(kMax)})),
            "INVARIANT line total is too large to be money");
  // Two halves of 2^62 each fit, but together they are one more than kMax, the smallest overflow
  // there is.
  std::int64_t reaching[] = {std::int64_t{1} << 62, std::int64_t{1} << 62};  // 2^63
  EXPECT_EQ(shown(engine::orders::checked_sum(std::span<const std::int64_t>(reaching))),
            "INVARIANT order total is too large to be money");
  // It is the running sum that must fit, so order counts: kMax + kMin is -1, and adding 5 gives 4.
  // With the 5 in second place the sum would pass kMax and be refused.
  std::int64_t fits[] = {kMax, kMin, 5};
  EXPECT_EQ(shown(engine::orders::checked_sum(std::span<const std::int64_t>(fits))), "4");
}

TEST(NetOfVat, RoundsHalfAwayInWideArithmetic) {
  // The net is gross × 10000 / (10000 + rate), with the rate in hundredths of a percent: 1200 ×
  // 10000 / 12000 = 1000. Negative amounts mirror positive ones, so a refund cancels its sale
  // exactly.
  EXPECT_EQ(engine::lines::money::net_of_vat(1200, 2000), 1000);
  EXPECT_EQ(engine::lines::money::net_of_vat(-1200, 2000), -1000);
  EXPECT_EQ(engine::lines::money::net_of_vat(1, 2000), 1);   // 0.833 -> 1
  EXPECT_EQ(engine::lines::money::net_of_vat(-1, 2000), -1);
  EXPECT_EQ(engine::lines::money::net_of_vat(3, 20000), 1);  // exactly 1
  // A rate of zero or below takes nothing out and returns the gross unchanged.
  EXPECT_EQ(engine::lines::money::net_of_vat(1050, 0), 1050);
  EXPECT_EQ(engine::lines::money::net_of_vat(1050, -100), 1050);
  // x × 10000 does not fit 64 bits; the result does.
  EXPECT_EQ(engine::lines::money::net_of_vat(kMax, 10000), 4611686018427387904);
  // Half of kMin is exact, while half of kMax ends in .5 and is rounded away from zero. That is
  // why both results have the same digits.
  EXPECT_EQ(engine::lines::money::net_of_vat(kMin, 10000), -4611686018427387904);
}

class ChecksDb : public testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so every test starts with its own
  // venue. That is what lets the last one drop tables.
  Venue venue;
};

TEST_F(ChecksDb, OpenOrder) {
  add_order(venue, "o1");
  add_order(venue, "o2", "pos", "closed");
  // The status is compared exactly, capitals included, so Open does not count as open. The refusal
  // repeats the stored text as it stands.
  add_order(venue, "o3", "pos", "Open");
  EXPECT_EQ(shown(engine::orders::require_open_order(venue.conn(), "o1")), "ok");
  EXPECT_EQ(shown(engine::orders::require_open_order(venue.conn(), "o2")), "ILLEGAL_STATE order o2 is closed");
  EXPECT_EQ(shown(engine::orders::require_open_order(venue.conn(), "o3")), "ILLEGAL_STATE order o3 is Open");
  EXPECT_EQ(shown(engine::orders::require_open_order(venue.conn(), "zz")), "NOT_FOUND order zz not found");
}

TEST_F(ChecksDb, CustomerAndReservation) {
  venue.exec(
      "INSERT INTO customers (id, kind, display_name, legal_name, id_number, vat_treatment, "
      "archived, group_id, erased_at, created_at, updated_at) VALUES "
      "('c1', 'company', 'Acme', 'Acme Ltd', '123', 'exempt', 1, 'g1', NULL, 't', 't'), "
      "('c2', 'person', 'Gone', NULL, NULL, 'standard', 1, NULL, '2024-01-01', 't', 't')");
  // An archived customer is still returned, with the flag set for the caller to judge. Only
  // erasure is refused, as the second customer shows; both rows are archived, so it is erased_at
  // that makes the difference.
  auto acme = engine::orders::require_customer(venue.conn(), "c1");
  ASSERT_TRUE(acme);
  // The empty fourth member stands for a column that the insert above leaves out, so a missing
  // value comes through as none and not as empty text.
  EXPECT_EQ(*acme, (engine::orders::CustomerRow{"company", "Acme", "Acme Ltd", std::nullopt, "123",
                                        "exempt", true, "g1"}));
  auto gone = engine::orders::require_customer(venue.conn(), "c2");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().display(), "Invariant: this guest's details were erased");
  EXPECT_EQ(engine::orders::require_customer(venue.conn(), "c9").error().display(),
            "NotFound: customer c9 not found");

  venue.exec(
      "INSERT INTO reservations (id, party_name, starts_at, duration_min, status, "
      "created_by_staff_id, created_at, updated_at) VALUES ('r1', 'Ann', 't', 90, 'no_show', "
      "'s1', 't', 't')");
  // The lookup asks only whether the reservation exists. A no_show booking is returned with its
  // status, so a caller that cares must check it.
  auto booking = engine::orders::require_reservation(venue.conn(), "r1");
  ASSERT_TRUE(booking);
  EXPECT_EQ(booking->status, "no_show");
  EXPECT_EQ(engine::orders::require_reservation(venue.conn(), "r9").error().display(),
            "NotFound: reservation r9 not found");
}

TEST_F(ChecksDb, PaidChecksAndSession) {
  add_order(venue, "o1");
  // An order without tenders has paid 0; that is a value and not an error.
  EXPECT_EQ(engine::orders::order_paid(venue.conn(), "o1").value(), 0);
  venue.exec(
      "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, change_minor, "
      "rounding_minor, staff_id, created_at) VALUES "
      "('t1', 'o1', 'd', 'cash', 2000, 150, 3, 's1', 't'), "
      "('t2', 'o1', 'd', 'card', 500, 0, 0, 's1', 't'), "
      "('t3', 'o2', 'd', 'card', 999, 0, 0, 's1', 't')");
  // Change and rounding are taken off what was handed over: 2000 - 150 - 3 = 1847, plus 500 by
  // card, makes 2347. The third tender belongs to another order and must not count.
  EXPECT_EQ(engine::orders::order_paid(venue.conn(), "o1").value(), 2347);
  EXPECT_EQ(engine::payments::checks_of(venue.conn(), "o1").value(), 0);
  venue.exec(
      "INSERT INTO checks (id, order_id, kind, amount_minor, seq, created_at) VALUES "
      "('k1', 'o1', 'even', 100, 1, 't'), ('k2', 'o1', 'even', 100, 2, 't')");
  // This is the number of checks, 2, and not their amounts, which would add up to 200.
  EXPECT_EQ(engine::payments::checks_of(venue.conn(), "o1").value(), 2);

  // Having no open session is an ordinary answer, an empty value inside a successful result, so
  // callers must test both layers.
  EXPECT_EQ(engine::payments::open_session(venue.conn()).value(), std::nullopt);
  venue.exec(
      "INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, "
      "opened_at, opening_float_minor, closed_at) VALUES "
      "('rs1', '2024-04-30', 'd', 's', '2024-04-30T08:00:00Z', 100, NULL), "
      "('rs2', '2024-05-01', 'd', 's', '2024-05-01T08:00:00Z', 200, NULL), "
      "('rs3', '2024-05-02', 'd', 's', '2024-05-02T08:00:00Z', 300, '2024-05-02T20:00:00Z')");
  // Two sessions have no closing time, and the one opened later is the answer. The third was
  // opened later still but is closed, so it is passed over.
  EXPECT_EQ(engine::payments::open_session(venue.conn()).value(),
            (engine::payments::OpenSession{"rs2", "2024-05-01", 200}));
}

TEST_F(ChecksDb, HeadlineVatRate) {
  // With no rate stored the answer is 0, the same as for text that can't be used, so a caller
  // cannot tell the two apart.
  EXPECT_EQ(shown(engine::lines::headline_vat_bp(venue.conn())), "0");
  // Blanks around the number are trimmed, including the no-break and ideographic spaces, and one
  // leading plus is accepted. Anything else that is not a positive whole number within range gives
  // 0 instead of an error: a percent sign, quotes, an inner space, a negative number or twenty
  // nines.
  struct Row {
    const char* text;
    std::int64_t want;
  } rows[] = {{" 2000 ", 2000}, {"2000", 2000}, {"+2000", 2000}, {"\t900\n", 900},
              {"\u00a0" "2100\u3000", 2100}, {"20%", 0}, {"0", 0}, {"-5", 0},
              {"", 0}, {"+", 0}, {"+-5", 0}, {"20 00", 0}, {"\"2000\"", 0},
              {"99999999999999999999", 0}, {"1", 1}};
  for (const Row& r : rows) {
    venue.store("venue.vatRateBp", r.text);
    EXPECT_EQ(shown(engine::lines::headline_vat_bp(venue.conn())), std::to_string(r.want)) << r.text;
  }
}

TEST_F(ChecksDb, NaturalVatRateOfALine) {
  // The first rate is the answer unless it is 0; then the second one is used, so 0 and 2000 give
  // 2000 while 900 and 2000 give 900. A line with no first rate has no answer, even when the
  // second is there.
  add_order(venue, "o1");
  add_line(venue, "l1", "o1", "0", "2000");
  add_line(venue, "l2", "o1", "900", "2000");
  add_line(venue, "l3", "o1", std::nullopt, "2000");
  add_line(venue, "l4", "o1", "0", std::nullopt);
  EXPECT_EQ(engine::lines::line_natural_vat_bp(venue.conn(), "l1").value(), 2000);
  EXPECT_EQ(engine::lines::line_natural_vat_bp(venue.conn(), "l2").value(), 900);
  EXPECT_EQ(engine::lines::line_natural_vat_bp(venue.conn(), "l3").value(), std::nullopt);
  EXPECT_EQ(engine::lines::line_natural_vat_bp(venue.conn(), "l4").value(), std::nullopt);
  // An unknown line is a storage error here and not a NotFound refusal, unlike an unknown order in
  // require_open_order.
  auto missing = engine::lines::line_natural_vat_bp(venue.conn(), "l9");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_storage());
}

TEST_F(ChecksDb, VatExemptionOfAnOrder) {
  add_order(venue, "plain");
  add_order(venue, "doc");
  add_order(venue, "doc_keeps");
  add_order(venue, "cust");
  add_order(venue, "both");
  venue.exec("UPDATE orders SET vat_exemption_basis = 'diplomat', vat_exemption_removes_vat = 1 "
             "WHERE id IN ('doc', 'both')");
  // This order has a basis but not the flag that removes VAT, so it is exempt on paper while its
  // prices keep their VAT.
  venue.exec("UPDATE orders SET vat_exemption_basis = 'export' WHERE id = 'doc_keeps'");
  venue.exec("UPDATE orders SET customer_vat_exempt = 1 WHERE id IN ('cust', 'both')");
  using engine::lines::VatExemption;
  auto of = [&](const char* id) { return engine::lines::order_vat_exemption(venue.conn(), id).value(); };
  EXPECT_EQ(of("plain"), std::nullopt);
  // An unknown order gives the same empty answer as one without an exemption, so this call can't
  // be used to check that an order exists.
  EXPECT_EQ(of("missing"), std::nullopt);
  EXPECT_EQ(of("doc"), (VatExemption{true, false}));
  EXPECT_EQ(of("doc_keeps"), (VatExemption{false, false}));
  EXPECT_EQ(of("cust"), (VatExemption{false, true}));
  // When an order has both its own basis and an exempt customer, the basis decides and the
  // customer's mark is not reported.
  EXPECT_EQ(of("both"), (VatExemption{true, false}));
  EXPECT_FALSE(engine::lines::order_customer_exempt(venue.conn(), "plain").value());
  EXPECT_TRUE(engine::lines::order_customer_exempt(venue.conn(), "cust").value());
  // The customer mark was never set on this order, yet the answer is true: a basis that leaves VAT
  // in the price counts here as well.
  EXPECT_TRUE(engine::lines::order_customer_exempt(venue.conn(), "doc_keeps").value());
}

TEST_F(ChecksDb, PricedLineTakesVatOutUnderAnExemptionThatRemovesIt) {
  add_order(venue, "plain");
  add_order(venue, "exempt");
  add_order(venue, "cust");
  venue.exec("UPDATE orders SET vat_exemption_basis = 'diplomat', vat_exemption_removes_vat = 1 "
             "WHERE id = 'exempt'");
  venue.exec("UPDATE orders SET customer_vat_exempt = 1 WHERE id = 'cust'");
  using engine::lines::PricedLine;
  auto priced = [&](const char* order, std::optional<std::int64_t> rate, std::int64_t unit,
                    std::int64_t milli, std::optional<std::int64_t> given = std::nullopt) {
    return engine::lines::priced_line(venue.conn(), order, rate, unit, milli, 1, given);
  };
  // The second member is the VAT taken out. It is empty when nothing was to be removed, and that
  // includes a customer's exemption by itself.
  EXPECT_EQ(priced("plain", 2000, 1200, 1000).value(), (PricedLine{1200, std::nullopt}));
  EXPECT_EQ(priced("cust", 2000, 1200, 1000).value(), (PricedLine{1200, std::nullopt}));
  EXPECT_EQ(priced("exempt", 2000, 1200, 1000).value(), (PricedLine{1000, 200}));
  // The line is totalled first and the VAT taken out of that: 1200 × 2.5 = 3000 gross, 2500 net
  // and 500 VAT. The two parts add up to the gross again.
  EXPECT_EQ(priced("exempt", 2000, 1200, 2500).value(), (PricedLine{2500, 500}));
  // At a zero rate the removal still applies but takes out nothing, so the VAT is a 0 that is
  // present, unlike the empty value of a plain order.
  EXPECT_EQ(priced("exempt", 0, 1200, 1000).value(), (PricedLine{1200, 0}));
  // The unit price is 0, so the whole gross is the -1200 passed last. Net and VAT both keep its
  // sign.
  EXPECT_EQ(priced("exempt", 2000, 0, 1000, -1200).value(), (PricedLine{-1000, -200}));
  // No line rate: the headline rate, read leniently.
  EXPECT_EQ(priced("exempt", std::nullopt, 1200, 1000).value(), (PricedLine{1200, 0}));
  venue.store("venue.vatRateBp", " 2000 ");
  EXPECT_EQ(priced("exempt", std::nullopt, 1200, 1000).value(), (PricedLine{1000, 200}));
  venue.store("venue.vatRateBp", "20%");
  EXPECT_EQ(priced("exempt", std::nullopt, 1200, 1000).value(), (PricedLine{1200, 0}));
  // A gross total that is no money is refused before the order is read.
  auto too_large = engine::lines::priced_line(venue.conn(), "exempt", 2000, std::int64_t{1} << 62, 4, 1,
                                       std::nullopt);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().display(), "Invariant: line total is too large to be money");
}

TEST_F(ChecksDb, StorageFailuresAreErrorsNotRefusals) {
  // Without the table the query itself fails, and that must not look like an order that was not
  // found.
  venue.exec("DROP TABLE orders");
  auto open = engine::orders::require_open_order(venue.conn(), "o1");
  ASSERT_FALSE(open);
  EXPECT_TRUE(open.error().is_storage());
  EXPECT_FALSE(engine::lines::order_vat_exemption(venue.conn(), "o1"));
  venue.exec("DROP TABLE venue_config");
  // The lenient reading covers bad or absent text only. When the table can't be read the error is
  // passed on, and not turned into a rate of 0 that would go on into prices.
  EXPECT_TRUE(engine::lines::headline_vat_bp(venue.conn()).error().is_storage());
}

}  // namespace
