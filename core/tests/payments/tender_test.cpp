// Taking a payment: what is owed, cash rounding and change, surcharges, the device's payment
// rights, and the tender that settles an order (or its last check) closing it.
#include <gtest/gtest.h>

#include "register/cashier.hpp"

namespace tender_test {

using corvanto::records::Json;
using corvanto::records::RefusalReason;
using corvanto::records::RejectionCode;
using corvanto::register_cashier::Cashier;
using corvanto::support::refusal_of;

// Reduces events to their types in order, so one comparison checks how many there are, which ones,
// and that the tender comes before the closing.
std::vector<std::string> kinds(const std::vector<corvanto::records::Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.type);
  return out;
}

// One cash payment against an order that owes `remaining`. `rounding` is signed: it is what has to
// be added to the amount owed to reach the rounded one, so 994 taken as 990 gives -4.
struct Rounding {
  const char* name;
  // googletest finds this by its name and prints the case's name on failure; without it the struct
  // would be shown as raw bytes.
  friend void PrintTo(const Rounding& c, std::ostream* os) { *os << c.name; }
  std::optional<long long> step;  // none: rounding switched off
  long long remaining;
  long long handed;
  long long rounding;
  long long change;
  // True when the payment also closes the order, which shows both as a second event and in the
  // order's status.
  bool closes;
};

class CashRounding : public ::testing::TestWithParam<Rounding> {};

// Each case pays a fresh order once in cash. The tip of 7 is reported separately and does not
// reduce the change: 1000 handed for 990 still gives back 10.
TEST_P(CashRounding, GivesRoundingAndChangeAndClosesWhenCovered) {
  const auto& c = GetParam();
  Cashier till;
  // Without a step the setting is left unset, which is how the "off" case differs from a stored
  // step of 1. Both give exact change.
  if (c.step) till.cash_rounding(*c.step);
  till.open_register();
  const auto order = till.order_of(c.remaining);
  auto events =
      till.ok("tender.apply",
              {{"orderId", order}, {"method", "cash"}, {"amountMinor", c.handed}, {"tipMinor", 7}});
  const auto& applied = events.at(0).payload;
  EXPECT_EQ(applied.at("roundingMinor"), c.rounding);
  EXPECT_EQ(applied.at("changeMinor"), c.change);
  EXPECT_EQ(applied.at("tipMinor"), 7);
  EXPECT_EQ(events.size(), c.closes ? 2u : 1u);
  EXPECT_EQ(till.one("SELECT status FROM orders WHERE id = " + corvanto::support::lit(order)),
            c.closes ? "closed" : "open");
}

// With a step of 10, 994 becomes 990 and 1000 handed returns 10, while 995 goes up to 1000 and
// returns nothing. An amount of 3 rounds to 0, so all 50 handed come back. Rounding applies only
// when the rounded amount is reached: 998 is short of 1000 but covers the 996 owed, so it closes
// the order with no rounding and no change, and a part payment of 500 is not rounded.
INSTANTIATE_TEST_SUITE_P(Table, CashRounding,
                         ::testing::Values(Rounding{"down_to_990", 10, 994, 1000, -4, 10, true},
                                           Rounding{"up_to_1000", 10, 996, 1000, 4, 0, true},
                                           Rounding{"half_goes_up", 10, 995, 1000, 5, 0, true},
                                           Rounding{"step5_down", 5, 992, 1000, -2, 10, true},
                                           Rounding{"step5_up", 5, 993, 1000, 2, 5, true},
                                           Rounding{"below_target_still_covers", 10, 996, 998, 0, 0,
                                                    true},
                                           Rounding{"rounds_to_nothing", 10, 3, 50, -3, 50, true},
                                           Rounding{"off", std::nullopt, 994, 1000, 0, 6, true},
                                           Rounding{"step_of_one_is_off", 1, 994, 1000, 0, 6, true},
                                           Rounding{"part_payment", 10, 994, 500, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tender that must be refused, with the code and the full message expected. The message may hold
// the marks <O> and <C>, since the order ids are known only once the test has made the orders.
struct Refusal {
  const char* name;
  friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
  Json payload;  // "O" stands for the order of 1200, "C" for a closed one
  RejectionCode code;
  const char* message;
};

class TenderRefusals : public ::testing::TestWithParam<Refusal> {};

// Each case runs on a new till with an open order of 1200 and a closed order, and swaps the marks
// for the real ids before sending and comparing.
TEST_P(TenderRefusals, NameTheFirstFault) {
  const auto& c = GetParam();
  Cashier till;
  // One card option charges 3 % and the other has no surcharge, so a fee can be wrong in amount,
  // come from an option that has none, or name an option that is not in the list.
  till.store(
      "payments.methods",
      R"([{"id":"card-1","label":" Visa ","kind":"card","surcharge":{"basis":"percent","percentBp":300}},
                 {"id":"plain","label":"Bank","kind":"card"}])");
  till.open_register();
  const auto order = till.order_of(1200);
  const auto closed = till.order_of(100);
  // The order is closed by SQL, not by paying it, so the tenders table stays empty and the count
  // at the end can expect zero.
  till.exec("UPDATE orders SET status = 'closed' WHERE id = " + corvanto::support::lit(closed));
  Json payload = c.payload;
  // Orders that match neither mark, such as "o-9", are sent as they are and stay unknown to the
  // till.
  if (payload.value("orderId", "") == "O") payload["orderId"] = order;
  if (payload.value("orderId", "") == "C") payload["orderId"] = closed;
  auto refusal = refusal_of(till.send("tender.apply", payload));
  std::string message = c.message;
  // Both marks are three characters long, which is the length replaced. Messages without a mark
  // pass through unchanged.
  for (const auto& [mark, id] : {std::pair{std::string("<O>"), order}, {"<C>", closed}})
    if (auto at = message.find(mark); at != std::string::npos) message.replace(at, 3, id);
  EXPECT_EQ(refusal.code, c.code);
  EXPECT_EQ(refusal.message, message);
  // A refused tender must leave no row behind, whichever rule stopped it.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM tenders"), "0");
}

// The amount of a tender includes its surcharge, so a fee of 5 in a tender of 5 would leave
// nothing for the order, and 1231 with a fee of 31 pays 1200. The fee rows go from checks on the
// number alone, through the method and the option, to the amount the option asks for. Card and
// other payments may not exceed what is owed, not even by 1; cash may, because it can give change.
INSTANTIATE_TEST_SUITE_P(
    Table, TenderRefusals,
    ::testing::Values(
        Refusal{"deposit",
                {{"orderId", "O"}, {"method", "deposit"}, {"amountMinor", 1}},
                RejectionCode::Invariant,
                "a deposit is applied by collecting its pre-order, not tendered"},
        Refusal{"unknown_order",
                {{"orderId", "o-9"}, {"method", "cash"}, {"amountMinor", 1}},
                RejectionCode::NotFound,
                "order o-9 not found"},
        Refusal{"closed_order",
                {{"orderId", "C"}, {"method", "cash"}, {"amountMinor", 1}},
                RejectionCode::IllegalState,
                "order <C> is closed"},
        Refusal{"nothing_handed",
                {{"orderId", "O"}, {"method", "cash"}, {"amountMinor", 0}},
                RejectionCode::Invariant,
                "amount must be positive, tip non-negative"},
        Refusal{"negative_tip",
                {{"orderId", "O"}, {"method", "cash"}, {"amountMinor", 5}, {"tipMinor", -1}},
                RejectionCode::Invariant,
                "amount must be positive, tip non-negative"},
        Refusal{"platform_without_name",
                {{"orderId", "O"}, {"method", "platform"}, {"amountMinor", 5}},
                RejectionCode::Invariant,
                "platform is set exactly when method is platform"},
        Refusal{"card_with_platform",
                {{"orderId", "O"}, {"method", "card"}, {"platform", "x"}, {"amountMinor", 5}},
                RejectionCode::Invariant,
                "platform is set exactly when method is platform"},
        Refusal{"check_on_unsplit",
                {{"orderId", "O"}, {"checkId", "k"}, {"method", "card"}, {"amountMinor", 5}},
                RejectionCode::IllegalState,
                "this order is not split"},
        Refusal{"negative_fee",
                {{"orderId", "O"}, {"method", "card"}, {"amountMinor", 5}, {"surchargeMinor", -1}},
                RejectionCode::Invariant,
                "surcharge cannot be negative"},
        Refusal{"fee_is_everything",
                {{"orderId", "O"}, {"method", "card"}, {"amountMinor", 5}, {"surchargeMinor", 5}},
                RejectionCode::Invariant,
                "the surcharge cannot be the whole tender"},
        Refusal{"cash_fee",
                {{"orderId", "O"}, {"method", "cash"}, {"amountMinor", 5}, {"surchargeMinor", 1}},
                RejectionCode::Invariant,
                "a cash tender cannot carry a surcharge"},
        Refusal{"fee_without_option",
                {{"orderId", "O"}, {"method", "card"}, {"amountMinor", 5}, {"surchargeMinor", 1}},
                RejectionCode::Invariant,
                "a surcharge needs the payment option it came from"},
        Refusal{"fee_of_unknown_option",
                {{"orderId", "O"},
                 {"method", "card"},
                 {"methodId", "amex"},
                 {"amountMinor", 5},
                 {"surchargeMinor", 1}},
                RejectionCode::Invariant,
                "payment option \"amex\" is not configured \u2014 it cannot add a fee"},
        Refusal{"fee_of_option_without_one",
                {{"orderId", "O"},
                 {"method", "card"},
                 {"methodId", "plain"},
                 {"amountMinor", 5},
                 {"surchargeMinor", 1}},
                RejectionCode::Invariant,
                "payment option \"plain\" charges no fee"},
        // 3 % of 1200 is 36: the refusal states the fee it expected on the base it saw.
        Refusal{"wrong_fee",
                {{"orderId", "O"},
                 {"method", "card"},
                 {"methodId", "card-1"},
                 {"amountMinor", 1231},
                 {"surchargeMinor", 31}},
                RejectionCode::Invariant,
                "fee is 36 on 1200, not 31"},
        Refusal{"card_overpays",
                {{"orderId", "O"}, {"method", "card"}, {"amountMinor", 1500}},
                RejectionCode::Invariant,
                "card overpayment: 1500 against remaining 1200"},
        Refusal{"other_overpays",
                {{"orderId", "O"}, {"method", "other"}, {"amountMinor", 1201}},
                RejectionCode::Invariant,
                "other overpayment: 1201 against remaining 1200"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two ways to an open order with nothing left to pay: its total has dropped to zero, or its
// earlier payment still covers it.
struct OwingNothing {
  const char* name;
  friend void PrintTo(const OwingNothing& c, std::ostream* os) { *os << c.name; }
  bool comped;  // else paid in full and reopened
};

class OrdersOwingNothing : public ::testing::TestWithParam<OwingNothing> {};

// Nothing is owed: not the zero total of a comped order, nor a paid order reopened to be changed.
TEST_P(OrdersOwingNothing, TakeNoTender) {
  // Both ways must end in the same refusal, even for cash, which could otherwise be taken and
  // handed back as change.
  Cashier till;
  till.open_register();
  const auto order = till.order_of(800);
  if (GetParam().comped) {
    // Comping the order's lines takes its total from 800 to zero without any tender.
    till.exec("UPDATE order_items SET status = 'comped' WHERE order_id = " +
              corvanto::support::lit(order));
  } else {
    till.ok("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", 800}});
    // Reopening changes the order's state but keeps its tender, so the 800 already paid still
    // counts against the 800 total.
    till.ok("order.reopen", {{"orderId", order}, {"reason", "add a coffee"}}, "mia");
  }
  // The count before the attempt differs by case, 0 for the comped order and 1 for the reopened
  // one, so it is measured here and compared afterwards.
  const auto tenders = till.one("SELECT COUNT(*) FROM tenders");
  auto refusal = refusal_of(
      till.send("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", 100}}));
  EXPECT_EQ(refusal.code, RejectionCode::IllegalState);
  EXPECT_EQ(refusal.message, "order is already fully tendered");
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM tenders"), tenders);
}

INSTANTIATE_TEST_SUITE_P(Table, OrdersOwingNothing,
                         ::testing::Values(OwingNothing{"only_line_comped", true},
                                           OwingNothing{"paid_and_reopened", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Opens the register session for each test, since a tender is refused without one.
class Tenders : public ::testing::Test {
 protected:
  Tenders() { till.open_register(); }
  Cashier till;
};

TEST_F(Tenders, NoSessionNoPayment) {
  // The fixture's till already has a session, so this test needs a second one that was never
  // opened. Its order exists and the payment is otherwise valid, which leaves the session as the
  // only ground for refusal.
  Cashier closed_till;
  const auto order = closed_till.order_of(100);
  auto refusal = refusal_of(closed_till.send(
      "tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", 100}}));
  EXPECT_EQ(refusal.message, "no open register session");
}

// 300 basis points of 1000 are 30, so the customer pays 1030 and the order closes at 1030. The
// surcharge has no label of its own, so the event uses the option's label, trimmed, with "fee"
// added.
TEST_F(Tenders, APercentSurchargeIsPaidWithTheOrderAndClosedIntoItsTotal) {
  till.store(
      "payments.methods",
      R"([{"id":"card-1","label":" Visa ","kind":"card","surcharge":{"basis":"percent","percentBp":300}}])");
  // Settings are stored as JSON text, so a string value carries its own quotes inside the raw
  // literal.
  till.store("fiscal.path", R"("manual")");
  const auto order = till.order_of(1000);
  auto events = till.ok("tender.apply", {{"orderId", order},
                                         {"method", "card"},
                                         {"methodId", "card-1"},
                                         {"amountMinor", 1030},
                                         {"surchargeMinor", 30}});
  // Fatal on purpose: the lines below index both events.
  ASSERT_EQ(kinds(events), (std::vector<std::string>{"tender.applied", "order.closed"}));
  EXPECT_EQ(events[0].payload.at("surchargeLabel"), "Visa fee");
  EXPECT_EQ(events[0].payload.at("fiscalPath"), "manual");
  EXPECT_EQ(events[1].payload.at("totalMinor"), 1030);
  // The fee is a charge of the order from then on.
  EXPECT_EQ(
      till.one("SELECT amount_config_minor FROM order_charges WHERE basis = 'payment_surcharge'"),
      "30");
}

// The gate "below 5000" is strict: an order of 5000 owes no fee, and one of 4999 owes the fixed
// 50. The surcharge's own label is used trimmed, without the word "fee" added.
TEST_F(Tenders, AGatedSurchargeThatDoesNotApplyExpectsNoFee) {
  till.store(
      "payments.methods",
      R"([{"id":"card-1","label":"Visa","kind":"card","surcharge":{"basis":"fixed","amountMinor":50,
                  "label":"  Small order  ","gate":{"direction":"below","totalMinor":5000}}}])");
  const auto big = till.order_of(5000);
  auto refusal = refusal_of(till.send("tender.apply", {{"orderId", big},
                                                       {"method", "card"},
                                                       {"methodId", "card-1"},
                                                       {"amountMinor", 5050},
                                                       {"surchargeMinor", 50}}));
  EXPECT_EQ(refusal.message, "fee is 0 on 5000, not 50");
  const auto small = till.order_of(4999);
  // The fixed fee is due in full on a part payment too. The order stays open after it, hence the
  // single event.
  auto events = till.ok("tender.apply", {{"orderId", small},
                                         {"method", "card"},
                                         {"methodId", "card-1"},
                                         {"amountMinor", 100},
                                         {"surchargeMinor", 50}});
  EXPECT_EQ(events[0].payload.at("surchargeLabel"), "Small order");
  EXPECT_EQ(events.size(), 1u);
}

// With a fiscal path configured, a platform tender carries it only when the platform is "direct";
// for the other platform the key is absent, not empty. Both tenders go to one order, and 2 × 100
// of 1000 keeps it open for the second.
TEST_F(Tenders, OnlyAPlatformsDirectOrdersGoThroughTheFiscalDevice) {
  till.store("fiscal.path", R"("daisy")");
  const auto order = till.order_of(1000);
  for (const auto& [platform, fiscal] : {std::pair{"wolt", false}, {"direct", true}}) {
    auto events = till.ok(
        "tender.apply",
        {{"orderId", order}, {"method", "platform"}, {"platform", platform}, {"amountMinor", 100}});
    EXPECT_EQ(events.at(0).payload.contains("fiscalPath"), fiscal) << platform;
    EXPECT_EQ(events.at(0).payload.at("platform"), platform);
  }
}

// After 700 of 1200 the card may take at most 500, so 501 is refused and changes nothing. Cash may
// then exceed the rest: 2000 against 500 returns 1500. The closing event states the order's total
// of 1200, not the money handed over.
TEST_F(Tenders, PartPaymentsAddUpAndTheLastCloses) {
  const auto order = till.order_of(1200);
  EXPECT_EQ(till.ok("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", 700}})
                .size(),
            1u);
  auto refusal = refusal_of(
      till.send("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", 501}}));
  EXPECT_EQ(refusal.message, "card overpayment: 501 against remaining 500");
  auto last =
      till.ok("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", 2000}});
  ASSERT_EQ(kinds(last), (std::vector<std::string>{"tender.applied", "order.closed"}));
  EXPECT_EQ(last[0].payload.at("changeMinor"), 1500);
  EXPECT_EQ(last[1].payload.at("totalMinor"), 1200);
}

// Once an order has checks, each tender has to name one of them. Paying a check settles only that
// check, and the order closes with the payment that leaves no check owing.
TEST_F(Tenders, ASplitOrderClosesWithItsLastCheck) {
  const auto order = till.order_of(1000);
  till.check("k-1", order, 600, 1);
  till.check("k-2", order, 400, 2);
  auto refusal = refusal_of(
      till.send("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", 1000}}));
  EXPECT_EQ(refusal.message,
            "this order is split \u2014 a tender has to say which check it settles");
  EXPECT_EQ(refusal_of(till.send("tender.apply", {{"orderId", order},
                                                  {"checkId", "k-9"},
                                                  {"method", "cash"},
                                                  {"amountMinor", 1}}))
                .message,
            "no such check");
  // This check really exists, so its refusal differs from the one for the unknown "k-9": the till
  // looks the check up first and then compares its order.
  const auto other = till.order_of(10);
  till.check("k-other", other, 10, 1);
  EXPECT_EQ(refusal_of(till.send("tender.apply", {{"orderId", order},
                                                  {"checkId", "k-other"},
                                                  {"method", "cash"},
                                                  {"amountMinor", 1}}))
                .message,
            "that check belongs to another order");

  auto first =
      till.ok("tender.apply",
              {{"orderId", order}, {"checkId", "k-1"}, {"method", "card"}, {"amountMinor", 600}});
  EXPECT_EQ(kinds(first), (std::vector<std::string>{"tender.applied"}));
  // The order as a whole still owes 400, but what is owed is counted per check, so nothing more
  // can go to "k-1".
  EXPECT_EQ(refusal_of(till.send("tender.apply", {{"orderId", order},
                                                  {"checkId", "k-1"},
                                                  {"method", "cash"},
                                                  {"amountMinor", 1}}))
                .message,
            "this check is already fully tendered");
  auto last =
      till.ok("tender.apply",
              {{"orderId", order}, {"checkId", "k-2"}, {"method", "card"}, {"amountMinor", 400}});
  EXPECT_EQ(kinds(last), (std::vector<std::string>{"tender.applied", "order.closed"}));
  // The closing event carries the total of the whole order, 600 + 400, not the 400 of the check
  // just paid.
  EXPECT_EQ(last[1].payload.at("totalMinor"), 1000);
}

// A payment refunded off a check no longer counts on it: the check is owed again, the split can
// be undone, and paying the checks closes the order.
TEST_F(Tenders, ARefundedCheckPaymentLeavesTheCheckOwed) {
  const auto order = till.order_of(1000);
  till.check("k-1", order, 600, 1);
  till.check("k-2", order, 400, 2);
  auto paid = till.ok("tender.apply", {{"orderId", order}, {"checkId", "k-1"}, {"method", "card"},
                                       {"amountMinor", 600}});
  // The till makes the tender's id, so the refund has to take it from the event.
  const auto tender = paid.at(0).payload.at("tenderId").get<std::string>();
  EXPECT_EQ(refusal_of(till.send("order.unsplit", {{"orderId", order}})).message,
            "a check has already been paid — undoing the split would need a refund");
  // The refund equals the tender, so what counts on "k-1" drops from 600 to 0. A smaller refund
  // would leave too little owed for the second card payment of 600.
  till.ok("refund.apply", {{"originalTenderId", tender}, {"amountMinor", 600}, {"reason", ""}}, "mia");

  // The same amount is taken again without an overpayment. Only the first event comes back,
  // because "k-2" still owes its 400.
  auto again = till.ok("tender.apply", {{"orderId", order}, {"checkId", "k-1"},
                                        {"method", "card"}, {"amountMinor", 600}});
  EXPECT_EQ(kinds(again), (std::vector<std::string>{"tender.applied"}));
  auto last = till.ok("tender.apply", {{"orderId", order}, {"checkId", "k-2"},
                                       {"method", "card"}, {"amountMinor", 400}});
  EXPECT_EQ(kinds(last), (std::vector<std::string>{"tender.applied", "order.closed"}));
  EXPECT_EQ(last[1].payload.at("totalMinor"), 1000);
}

// What blocks undoing a split is the money still held on its checks, not whether a tender row
// exists.
TEST_F(Tenders, ASplitWhosePaymentsWereRefundedCanBeUndone) {
  const auto order = till.order_of(1000);
  till.check("k-1", order, 600, 1);
  till.check("k-2", order, 400, 2);
  auto paid = till.ok("tender.apply", {{"orderId", order}, {"checkId", "k-2"}, {"method", "card"},
                                       {"amountMinor", 400}});
  const auto tender = paid.at(0).payload.at("tenderId").get<std::string>();
  // Of the 400 paid, 300 remain after this refund, so the check still counts as paid and the split
  // stays.
  till.ok("refund.apply", {{"originalTenderId", tender}, {"amountMinor", 100}, {"reason", ""}}, "mia");
  EXPECT_EQ(refusal_of(till.send("order.unsplit", {{"orderId", order}})).message,
            "a check has already been paid — undoing the split would need a refund");
  // The two refunds add up to 100 + 300 = 400, which leaves nothing on the check and lets the next
  // command succeed.
  till.ok("refund.apply", {{"originalTenderId", tender}, {"amountMinor", 300}, {"reason", ""}}, "mia");
  till.ok("order.unsplit", {{"orderId", order}});
  // Undoing the split removes both checks, including the one that was never paid.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM checks"), "0");
}

// The checks cover 600 + 300 = 900 of an order of 1000. Paying the last one sets off the closing,
// and the closing compares the payments with the order's total, not with the sum of the checks.
TEST_F(Tenders, ChecksThatFallShortOfTheTotalDoNotCloseTheOrder) {
  const auto order = till.order_of(1000);
  till.check("k-1", order, 600, 1);
  till.check("k-2", order, 300, 2);
  till.ok("tender.apply",
          {{"orderId", order}, {"checkId", "k-1"}, {"method", "card"}, {"amountMinor", 600}});
  auto refusal = refusal_of(till.send(
      "tender.apply",
      {{"orderId", order}, {"checkId", "k-2"}, {"method", "card"}, {"amountMinor", 300}}));
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message, "order not fully tendered: 900 of 1000 minor units");
  // Only the first tender remains. The closing belongs to the same command as the payment, so when
  // it fails the payment of 300 is undone with it.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM tenders"), "1");
}

// The list names option ids, so a tender passes only if it names a listed option and uses the
// method of that option's kind. Both options are configured for the till; only "card-1" is on the
// device's list.
TEST_F(Tenders, ADeviceTakesOnlyThePaymentsItsListNames) {
  till.store("payments.methods", R"([{"id":"card-1","label":"Visa","kind":"card"},
                                     {"id":"cash-1","label":"Cash","kind":"cash"}])");
  corvanto::support::add_device(till, "dev-1", std::nullopt, R"({"options":["card-1"]})");
  const auto order = till.order_of(1000);
  struct Case {
    Json payload;
    bool taken;
  };
  // In order: an option not listed, a card without an option, the listed card option used for
  // cash, a platform payment that has no option, and the one match. Since the refused ones take
  // nothing and the last pays 100 of 1000, one order serves them all.
  for (const auto& c : {Case{{{"method", "cash"}, {"methodId", "cash-1"}}, false},
                        Case{{{"method", "card"}}, false},
                        Case{{{"method", "cash"}, {"methodId", "card-1"}}, false},
                        Case{{{"method", "platform"}, {"platform", "direct"}}, false},
                        Case{{{"method", "card"}, {"methodId", "card-1"}}, true}}) {
    Json payload = c.payload;
    payload["orderId"] = order;
    payload["amountMinor"] = 100;
    auto handled = till.send("tender.apply", payload);
    EXPECT_EQ(handled.has_value(), c.taken) << payload.dump();
    // A tender that was taken holds no refusal to read, so the checks below are skipped for it.
    if (handled) continue;
    auto refusal = refusal_of(handled);
    EXPECT_EQ(refusal.code, RejectionCode::Forbidden);
    EXPECT_EQ(refusal.message, "this device does not take this payment");
    EXPECT_EQ(refusal.reason, RefusalReason::DevicePaymentOff);
  }
  // An empty list takes nothing, whatever else is wrong with the tender.
  till.exec(R"(UPDATE device_registry SET payments = '{"options":[]}')");
  // The order "o-none" does not exist, yet the refusal is about the device, so the device's rights
  // are checked before the order is looked up. "card-1" is still a configured option; only the
  // device's list has changed.
  EXPECT_EQ(refusal_of(till.send("tender.apply", {{"orderId", "o-none"},
                                                  {"method", "card"},
                                                  {"methodId", "card-1"},
                                                  {"amountMinor", 1}}))
                .message,
            "this device does not take this payment");
}

}  // namespace tender_test
