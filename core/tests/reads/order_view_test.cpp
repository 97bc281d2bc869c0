// One order in full: header, lines, discounts, charges, tenders and the money figures.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/orders/orders.hpp"
#include "queries/order_totals.hpp"
#include "queries/order_view.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace order_view_test {

namespace q = corvanto::queries;
namespace rows = corvanto::reads_rows;
using Strings = std::vector<std::string>;

// Lists the top-level keys of a JSON object in the order they stand in the text. It needs
// `ordered_json`, because the default `nlohmann::json` sorts object keys and would hide a member
// written in the wrong place. Text that does not parse throws, which fails the calling test.
Strings keys_of(const std::string& text) {
  Strings keys;
  const auto parsed = nlohmann::ordered_json::parse(text);
  for (auto it = parsed.begin(); it != parsed.end(); ++it) keys.push_back(it.key());
  return keys;
}

// `conn` is bound from `venue`, so it must stay declared after it: members are initialised in
// declaration order. googletest builds a new fixture, and with it a new `Venue`, for each test,
// which is why several tests can insert an order named "o1".
struct OrderViewRead : ::testing::Test {
  corvanto::support::Venue venue;
  SQLite::Database& conn = venue.conn();

  // `get_order` answers in two layers: the outer result tells whether the read worked, the inner
  // one whether the order exists. Both are unwrapped here, so pass only ids the test has inserted;
  // the unknown and failing cases call `get_order` themselves. EXPECT is used because a failed
  // ASSERT returns without a value, which does not compile in a function that returns one.
  q::OrderView view(const std::string& id) {
    auto read = q::get_order(conn, id);
    EXPECT_TRUE(read) << read.error().message;
    EXPECT_TRUE(*read) << "no order " << id;
    return **read;
  }

  // Lines of 1000 (two modifiers, on a ticket whose print failed), 500 comped with a discount of
  // its own, 300 voided and 700 with a live and a removed discount; an order discount of 200.
  // Items net 1400; a 5 % charge discount takes 70; a 10 % service charge on 1330 adds 133, four
  // covers at 150 add 600 and a card surcharge 35: total 2098.
  void busy_order() {
    // The step of 5 is what turns the 97 due into 95 in cash; with no step it would stay 97.
    venue.store("payments.cashRounding", R"({"enabled":true,"incrementMinor":5})");
    rows::order(conn, "o1", {{"guest_count", 4}, {"table_id", "T4"}, {"order_number", 41},
                             {"customer_group_id", "staff"}, {"currency", "EUR"},
                             {"currency_digits", 2}});
    rows::line(conn, "l1", "o1", 1000, {{"qty", 2}, {"unit_price_minor", 500},
                                        {"created_at", "2024-05-01T10:00:01Z"}});
    // The later modifier goes in first, so the expected order m1, m2 cannot come from insertion
    // order.
    rows::modifier(conn, "m2", "l1", {{"created_at", "2024-05-01T10:00:03Z"}});
    rows::modifier(conn, "m1", "l1", {{"created_at", "2024-05-01T10:00:02Z"}});
    rows::line(conn, "l2", "o1", 500, {{"status", "comped"}, {"created_at", "2024-05-01T10:00:02Z"}});
    rows::line(conn, "l3", "o1", 300, {{"status", "voided"}, {"created_at", "2024-05-01T10:00:03Z"}});
    rows::line(conn, "l4", "o1", 700, {{"created_at", "2024-05-01T10:00:04Z"}});
    // Were this taken off too, the items would net 1350. The expected 1400 is l1 at 1000 plus l4
    // at 700, less 100 on l4, less 200 on the order.
    rows::discount(conn, "d-comped", "o1", 50, {{"order_item_id", "l2"}});
    rows::discount(conn, "d-line", "o1", 100, {{"order_item_id", "l4"},
                                              {"created_at", "2024-05-01T10:01:00Z"}});
    rows::discount(conn, "d-gone", "o1", 30, {{"order_item_id", "l4"}, {"removed", 1}});
    rows::discount(conn, "d-order", "o1", 200, {{"created_at", "2024-05-01T10:02:00Z"}});
    // The service charge goes in before the percentage discount, yet the discount must apply
    // first: 10 % of the full 1400 would be 140, not the expected 133.
    rows::charge(conn, "o1", "service", "percent", {{"percent_bp", 1000}});
    rows::charge(conn, "o1", "happy", "percent", {{"kind", "discount"}, {"percent_bp", 500}});
    rows::charge(conn, "o1", "cover", "fixed_per_guest",
                 {{"amount_config_minor", 150}, {"created_at", "2024-05-01T10:03:00Z"}});
    rows::charge(conn, "o1", "surcharge", "payment_surcharge",
                 {{"amount_config_minor", 35}, {"created_at", "2024-05-01T10:04:00Z"}});
    // A removed charge stays in the view's list with an amount of 0, so its 999 does not reach the
    // total. A removed discount such as d-gone is left out of the list altogether.
    rows::charge(conn, "o1", "parking", "fixed",
                 {{"amount_config_minor", 999}, {"removed", 1}, {"created_at", "2024-05-01T10:05:00Z"}});
    rows::ticket(conn, "t1", "o1", {{"print_failed_at", "2024-05-01T10:06:00Z"},
                                    {"fired_at", "2024-05-01T10:05:00Z"}});
    rows::ticket_item(conn, "t1", "l1", {{"kitchen_state", "ready"}});
    // Paid: 1000 by card, and 1003 in cash of which 2 is rounding: 2001. Due 97, to pay 95.
    rows::tender(conn, "card", "o1", 1000, {{"method", "card"}, {"tip_minor", 100},
                                            {"fiscal_path", "daisy"}});
    // The rounding comes off what this tender paid, and the card's tip of 100 is not counted as
    // paid: 1000 + (1003 - 2) = 2001.
    rows::tender(conn, "cash", "o1", 1003, {{"rounding_minor", 2},
                                            {"created_at", "2024-05-01T10:10:00Z"}});
    // Takes 300 - 1 = 299 off the handlers' paid figure and leaves the view's `paid_minor` alone.
    rows::refund(conn, "r1", "card", 300, {{"rounding_minor", 1}});
  }
};

// The money figures are checked twice: against numbers worked out by hand, and against the
// functions that compute the same figures on their own. Agreement alone would not do, since two
// figures that agree can both be wrong.
TEST_F(OrderViewRead, TheFiguresOfABusyOrderAgreeWithTheHandlers) {
  busy_order();
  const auto v = view("o1");
  EXPECT_EQ(v.total_minor, 2098);
  EXPECT_EQ(v.paid_minor, 2001);
  EXPECT_EQ(v.cash_due_minor, 95);
  EXPECT_EQ(v.total_minor, *q::order_total(conn, "o1"));
  // The view counts what the tenders took; the handlers' paid figure also takes refunds off.
  const auto refunded = std::stoll(corvanto::support::one(
      conn, "SELECT COALESCE(SUM(r.amount_minor - r.rounding_minor), 0) FROM refunds r "
            "JOIN tenders t ON t.id = r.original_tender_id WHERE t.order_id = 'o1'"));
  // If the join matched no refund, the sum would be 0 and the next check would no longer show that
  // the two paid figures differ.
  EXPECT_GT(refunded, 0);
  // 2001 - 299 = 1702 on both sides.
  EXPECT_EQ(v.paid_minor - refunded, *corvanto::engine::orders::order_paid(conn, "o1"));

  Strings lines, modifiers, discounts, charges;
  // Each list is boiled down to short strings, so one comparison covers membership, order and
  // value, and a failure prints the whole list.
  for (const auto& l : v.items) lines.push_back(l.id + ":" + l.status);
  for (const auto& m : v.items[0].modifiers) modifiers.push_back(m.id);
  for (const auto& d : v.discounts) discounts.push_back(d.id);
  for (const auto& c : v.charges) charges.push_back(c.charge_id + "=" + std::to_string(c.amount_minor));
  // Comped and voided lines stay in the list with their status, though they add nothing to the
  // total.
  EXPECT_EQ(lines, (Strings{"l1:pending", "l2:comped", "l3:voided", "l4:pending"}));
  EXPECT_EQ(modifiers, (Strings{"m1", "m2"}));
  // A discount on a comped line is listed, though the total does not take it off.
  EXPECT_EQ(discounts, (Strings{"d-comped", "d-line", "d-order"}));
  // happy and service share the default `created_at` and service was inserted first, so neither
  // time nor insertion order puts happy ahead. The other three follow by `created_at`.
  EXPECT_EQ(charges, (Strings{"happy=70", "service=133", "cover=600", "surcharge=35", "parking=0"}));

  EXPECT_EQ(v.items[0].fired_at, "2024-05-01T10:05:00Z");
  EXPECT_EQ(v.items[0].kitchen_state, "ready");
  EXPECT_TRUE(v.items[0].ticket_print_failed);
  // Quantities are shown in thousandths: the row's `qty` of 2 becomes 2000.
  EXPECT_EQ(v.items[0].qty_milli, 2000);
  // l2 is on no ticket, so it has no fired time at all rather than an empty text.
  EXPECT_EQ(v.items[1].fired_at, std::nullopt);
  EXPECT_FALSE(v.items[1].ticket_print_failed);
  EXPECT_FALSE(v.items[1].to_go);

  // ASSERT, because the lines below index into the list and must not run if a tender is absent.
  ASSERT_EQ(v.tenders.size(), 2u);
  // The 300 still includes the 1 of rounding, which is reported beside it and not taken off.
  EXPECT_EQ(v.tenders[0].refunded_minor, 300);
  EXPECT_EQ(v.tenders[0].refunded_rounding_minor, 1);
  EXPECT_EQ(v.tenders[1].refunded_minor, 0);

  // Every key in its place; customerGroupId only because it is set, no vatExemption.
  EXPECT_EQ(keys_of(corvanto::records::to_text(v)),
            (Strings{"id", "parentOrderId", "orderNumberSuffix", "businessDate", "orderNumber",
                     "receiptNumber", "receiptSeries", "orderType", "channel", "brand", "tableId",
                     "tabName", "status", "source", "platform", "platformVenueId", "externalRef",
                     "openedByStaffId", "servedByStaffId", "closedByStaffId", "openedAt",
                     "closedAt", "guestCount", "note", "customerNote", "ageVerifiedAt",
                     "ageVerifiedMethod", "ageVerifiedMin", "ageVerifiedByStaffId", "customerId",
                     "customerDisplayName", "vatExempt", "customerGroupId", "rushAt",
                     "totalMinor", "paidMinor", "cashDueMinor", "items", "discounts", "charges",
                     "tenders", "currency", "currencyDigits"}));
  // Just the number of keys is checked for lines and tenders: a member added or dropped shows up
  // here, a change of order does not.
  EXPECT_EQ(keys_of(corvanto::records::to_text(v.items[0])).size(), 26u);
  EXPECT_EQ(keys_of(corvanto::records::to_text(v.tenders[0])).size(), 15u);
}

// The view read through a statement cache must equal the one read without it. The first round
// starts with an empty cache, the second with whatever the first left there, so rows or bindings
// carried over from an earlier read would show as a difference.
TEST_F(OrderViewRead, KeptStatementsGiveTheSameViewAndLeaveNoReadOpen) {
  busy_order();
  corvanto::db::StatementCache kept;
  const auto fresh = view("o1");
  for (int round = 0; round < 2; ++round) {
    auto read = q::get_order(conn, "o1", kept);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, fresh);
  }
  // A write on the connection in its own transaction, and the next kept read sees it.
  {
    // The inner scope ends the transaction before the next read. IMMEDIATE takes the write lock at
    // the start instead of at the first write, and without `commit` the destructor would roll the
    // tender back.
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
    rows::tender(conn, "more", "o1", 97);
    tx.commit();
  }
  // The new 97 lifts the paid figure from 2001 to 2098, the whole total. A stale read would still
  // give 95.
  EXPECT_EQ((*q::get_order(conn, "o1", kept))->cash_due_minor, 0);
  // The same cache has just served o1, and an unknown id must still come back absent instead of
  // with that order's rows.
  EXPECT_FALSE(*q::get_order(conn, "nope", kept));
}

TEST_F(OrderViewRead, AnEmptyOrderAndAnUnknownOne) {
  rows::order(conn, "bare", {{"order_type", "takeaway"}});
  const auto v = view("bare");
  EXPECT_EQ(v.total_minor, 0);
  EXPECT_EQ(v.paid_minor, 0);
  EXPECT_EQ(v.cash_due_minor, 0);
  EXPECT_TRUE(v.items.empty() && v.discounts.empty() && v.charges.empty() && v.tenders.empty());
  // The row names just `opened_by_staff_id`, so "s1" here shows that the opener stands in when
  // nobody is set as serving.
  EXPECT_EQ(v.served_by_staff_id, "s1");

  // An unknown id is absent without reading a setting; a known one needs them.
  venue.break_settings();
  auto missing = q::get_order(conn, "nope");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  // Here the outer result is false, meaning the read failed. For `missing` it was true with an
  // empty inner value, meaning there is no such order.
  EXPECT_FALSE(q::get_order(conn, "bare"));
}

// Halves go up: with a step of 10, 1005 lies midway and gives 1010, while 1004 gives 1000. With a
// step of 5, 1002 falls to 1000 and 1003 rises to 1005. No step and a step of 1 both leave the
// amount as it is, and a negative due becomes 0 with or without a step.
TEST(CashDue, RoundsHalfUpToTheStepAndNeverBelowZero) {
  struct Case {
    std::int64_t due;
    std::optional<std::int64_t> step;
    std::int64_t cash;
  };
  for (const auto& c : {Case{1002, 5, 1000}, Case{1003, 5, 1005}, Case{1004, 10, 1000},
                        Case{1005, 10, 1010}, Case{1003, {}, 1003}, Case{1003, 1, 1003},
                        Case{0, 5, 0}, Case{-50, {}, 0}, Case{-50, 5, 0}}) {
    EXPECT_EQ(q::cash_due(c.due, c.step), c.cash) << c.due << " step " << c.step.value_or(0);
  }
}

TEST_F(OrderViewRead, OverpaidLeavesNothingDue) {
  rows::order(conn, "o1");
  rows::line(conn, "l1", "o1", 1003);
  // Change comes off the amount handed over: 2000 - 997 = 1003, exactly the price of the line.
  rows::tender(conn, "cash", "o1", 2000, {{"change_minor", 997}});
  EXPECT_EQ(view("o1").paid_minor, 1003);
  EXPECT_EQ(view("o1").cash_due_minor, 0);
  // Now 1053 is paid on 1003, so the due of -50 must show as 0.
  rows::tender(conn, "more", "o1", 50);
  EXPECT_EQ(view("o1").cash_due_minor, 0);
}

// A kiosk order's note was written by the guest, so with no customer note of its own it is shown
// as one and the staff note is left empty. Where both notes are set, each stays in its place, and
// a note on a "pos" order stays a staff note.
TEST_F(OrderViewRead, NotesOfPlatformOrdersShowAsTheCustomers) {
  struct Case {
    const char* source;
    std::optional<std::string> note, customer_note, shown_note, shown_customer;
  };
  const Case cases[] = {
      {"pos", "staff", {}, "staff", {}},
      {"pos", "staff", "guest", "staff", "guest"},
      {"kiosk", "guest words", {}, {}, "guest words"},
      {"platform", "staff", "guest", "staff", "guest"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "o" + std::to_string(++n);
    rows::Cols cols{{"source", c.source}};
    // An unset note is left out of the insert, so the column takes the table's own default.
    if (c.note) cols.push_back({"note", *c.note});
    if (c.customer_note) cols.push_back({"customer_note", *c.customer_note});
    rows::order(conn, id, cols);
    const auto v = view(id);
    EXPECT_EQ(v.note, c.shown_note) << id;
    EXPECT_EQ(v.customer_note, c.shown_customer) << id;
  }
}

// Exemption can come from a basis on the order or from the customer flag. Both set `vat_exempt`,
// but just the basis gives a `vat_exemption` block.
TEST_F(OrderViewRead, VatExemptionShownFromEitherSource) {
  rows::order(conn, "basis", {{"vat_exemption_basis", "diplomatic"}, {"vat_exemption_removes_vat", 1},
                              {"vat_exemption_verification",
                               R"({"outcome":"verified","source":"registry"})"}});
  rows::order(conn, "bad-verification", {{"vat_exemption_basis", "ngo"},
                                         {"vat_exemption_reference", "R-1"},
                                         {"vat_exemption_verification", "{oops"}});
  rows::order(conn, "customer", {{"customer_vat_exempt", 1}});
  rows::order(conn, "neither");

  EXPECT_EQ(corvanto::records::to_text(*view("basis").vat_exemption),
            R"({"basis":"diplomatic","reference":"","removesVat":true,)"
            R"("verification":{"outcome":"verified","source":"registry"}})");
  EXPECT_TRUE(view("basis").vat_exempt);
  // Verification text that is not valid JSON is dropped from the block and does not fail the read.
  // A valid one, as in "basis", is written as a nested object and not as a quoted string.
  EXPECT_EQ(corvanto::records::to_text(*view("bad-verification").vat_exemption),
            R"({"basis":"ngo","reference":"R-1","removesVat":false})");
  EXPECT_TRUE(view("customer").vat_exempt);
  EXPECT_FALSE(view("customer").vat_exemption);
  EXPECT_FALSE(view("neither").vat_exempt);
  const auto text = corvanto::records::to_text(view("neither"));
  // Absent values are written in two ways: `vatExemption` and `priceListId` lose their key, while
  // `rushAt` keeps its key with null. Readers of the text can tell these apart, so both forms are
  // checked.
  EXPECT_EQ(text.find("vatExemption\""), std::string::npos);
  EXPECT_EQ(text.find("priceListId"), std::string::npos);
  EXPECT_NE(text.find(R"("rushAt":null)"), std::string::npos);
}

TEST_F(OrderViewRead, StockMovesOnlyWithInventoryOnExactly) {
  rows::order(conn, "o1");
  rows::line(conn, "empty", "o1", 100, {{"stock_components", "[]"}});
  rows::line(conn, "own", "o1", 100, {{"stock_components", R"([{"unit":"u1","milli":1000}])"}});
  rows::line(conn, "by-modifier", "o1", 100);
  // The line itself has no stock components; one on its modifier is enough to make it move stock,
  // even without a `milli` amount.
  rows::modifier(conn, "m1", "by-modifier", {{"stock_components", R"([{"unit":"u2"}])"}});
  // Reads the view afresh on each call, so a setting stored between two calls takes effect.
  auto flags = [&] {
    std::vector<bool> out;
    for (const auto& l : view("o1").items) out.push_back(l.moves_stock);
    return out;
  };
  // Lines by created_at, then id: by-modifier, empty, own.
  EXPECT_EQ(flags(), (std::vector<bool>{false, false, false}));
  // Settings are stored as JSON text. This one is the string "true", not the boolean, and must not
  // switch inventory on.
  venue.store("inventory.enabled", R"("true")");
  EXPECT_EQ(flags(), (std::vector<bool>{false, false, false}));
  venue.store("inventory.enabled", "true");
  // "empty" stays false even with inventory on, because a list with no components moves nothing.
  EXPECT_EQ(flags(), (std::vector<bool>{true, false, true}));
}

TEST_F(OrderViewRead, ALineFiredAgainShowsItsNewestTicketAndItsReturns) {
  rows::order(conn, "o1");
  rows::line(conn, "l1", "o1", 100, {{"qty", 2}});
  rows::line(conn, "l2", "o1", 100, {{"created_at", "2024-05-01T10:00:01Z"}});
  rows::ticket(conn, "t1", "o1", {{"status", "served"}});
  rows::ticket_item(conn, "t1", "l1", {{"kitchen_state", "served"}});
  rows::ticket(conn, "t2", "o1", {{"fired_at", "2024-05-01T10:30:00Z"}});
  // No `kitchen_state` is given, so "new" below has to come from this second firing and not from
  // the "served" item on t1.
  rows::ticket_item(conn, "t2", "l1");
  rows::insert(conn, "returns", {{"id", "ret"}, {"order_id", "o1"}, {"business_date", rows::kDay},
                                 {"sale_business_date", rows::kDay}, {"reason", "cold"},
                                 {"staff_id", "s1"}, {"created_at", rows::kAt}}, {});
  rows::insert(conn, "return_lines", {{"return_id", "ret"}, {"order_item_id", "l1"},
                                      {"qty_milli", 1000}, {"restock", 0}}, {});
  const auto v = view("o1");
  ASSERT_EQ(v.items.size(), 2u);
  EXPECT_EQ(v.items[0].kitchen_state, "new");
  EXPECT_EQ(v.items[0].fired_at, "2024-05-01T10:30:00Z");
  // One of the two portions came back: 1000 of 2000 thousandths. The line without a return gives
  // 0, not an absent value.
  EXPECT_EQ(v.items[0].returned_milli, 1000);
  EXPECT_EQ(v.items[1].returned_milli, 0);
}

TEST_F(OrderViewRead, AColumnThatCannotBeReadFailsTheWholeView) {
  rows::order(conn, "o1");
  rows::line(conn, "l1", "o1", 100);
  // SQLite keeps text it cannot convert even in an integer column. Read as a plain integer it
  // would give 0, so the test asks for an error instead of a quietly wrong total.
  conn.exec("UPDATE order_items SET line_total_minor = 'lots' WHERE id = 'l1'");
  EXPECT_FALSE(q::get_order(conn, "o1"));
}

}  // namespace order_view_test
