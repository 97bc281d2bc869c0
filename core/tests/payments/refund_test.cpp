// Refunds: how much of a tender can still go back, by which method, with cash rounding, on the
// tender's own business date, and who may give it.
#include <numeric>

#include <gtest/gtest.h>

#include "queries/daily_close.hpp"
#include "queries/day_summary.hpp"
#include "queries/order_totals.hpp"
#include "register/cashier.hpp"

namespace refund_test {

using corvanto::orders_till::approval;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::register_cashier::Cashier;
using corvanto::support::refusal_of;

// Tenders are laid down as rows rather than paid through commands, so a test can set any mix of
// amount, change and rounding. Refunds themselves go through the engine and add up within a test.
class Refunds : public ::testing::Test {
 protected:
  // One option of kind card and one of kind other, so that a test can name an option that does not
  // fit its method. The register has to be open before any tender is laid, since the rows carry
  // its session id.
  Refunds() {
    till.store("payments.methods", R"([{"id":"visa","label":"Visa","kind":"card"},
                                       {"id":"voucher","label":"Voucher","kind":"other"}])");
    session = till.open_register();
  }
  // What the drawer kept, and so what can go back, is `amount` less `change`. `rounding` is the
  // part of it that cash rounding added, or took off when negative.
  void tender(const std::string& id, const std::string& method, long long amount,
              long long change = 0, long long rounding = 0) {
    till.tender_row({.id = id,
                     .method = method,
                     .amount = amount,
                     .change = change,
                     .session_id = session,
                     .business_date = till.today(),
                     .rounding = rounding});
  }
  // Keys in `more` are merged last, so they replace the defaults, such as the empty reason, as
  // well as add to them.
  Json asked(const std::string& tender_id, long long amount, Json more = Json::object()) {
    Json payload = {{"originalTenderId", tender_id}, {"amountMinor", amount}, {"reason", ""}};
    payload.update(more);
    return payload;
  }
  corvanto::engine::Result<corvanto::engine::Handled> refund(const std::string& tender_id,
                                                             long long amount,
                                                             Json more = Json::object(),
                                                             const std::string& actor = "mia") {
    return till.send("refund.apply", asked(tender_id, amount, std::move(more)), actor);
  }
  // For refunds that must go through. It throws on a refusal because it has to return a payload,
  // and it expects the refund to be the only event.
  Json refunded(const std::string& tender_id, long long amount, Json more = Json::object()) {
    auto handled = refund(tender_id, amount, std::move(more));
    if (!handled) throw std::runtime_error(handled.error().display());
    EXPECT_EQ(handled->events.size(), 1u);
    return handled->events.at(0).payload;
  }
  // Gives the message alone; tests that also need the code or the permission call refusal_of on
  // refund() themselves.
  std::string refused(const std::string& tender_id, long long amount, Json more = Json::object(),
                      const std::string& actor = "mia") {
    auto refusal = refusal_of(refund(tender_id, amount, std::move(more), actor));
    return refusal.message;
  }

  Cashier till;
  std::string session;
};

TEST_F(Refunds, ATenderGoesBackInPartsUpToWhatItPaid) {
  tender("t-card", "card", 1000);
  EXPECT_EQ(refunded("t-card", 600).at("amountMinor"), 600);
  // 1000 less the 600 already returned leaves 400.
  EXPECT_EQ(refused("t-card", 500), "refund 500 exceeds refundable 400");
  auto last = refunded("t-card", 400, {{"reason", " as sent "}});
  // The reason is kept as typed, spaces included. No approver is recorded, since a manager refunds
  // in her own right.
  EXPECT_EQ(last.at("reason"), " as sent ");
  EXPECT_EQ(last.at("method"), "card");
  EXPECT_EQ(last.at("refundedByStaffId"), "mia");
  EXPECT_FALSE(last.contains("approvedByStaffId"));
  // A surcharge was paid with the tender, so it goes back with it.
  tender("t-fee", "card", 1030);
  EXPECT_EQ(refunded("t-fee", 1030).at("amountMinor"), 1030);
}

TEST_F(Refunds, CashGoesBackRoundedAsTheDrawerTookIt) {
  till.cash_rounding(10);
  // 994 owed, paid as 990 out of 1000.
  tender("t-cash", "cash", 1000, 10, -4);
  // The amount asked is rounded before it is held against the limit: 995 becomes 1000, while the
  // drawer kept 1000 − 10 = 990. 4 rounds down to 0 and is refused, and 994 becomes 990 with −4
  // recorded as the difference.
  EXPECT_EQ(refused("t-cash", 995), "refund 1000 exceeds refundable 990");
  EXPECT_EQ(refused("t-cash", 4), "a cash refund of 4 rounds to nothing");
  auto back = refunded("t-cash", 994);
  EXPECT_EQ(back.at("amountMinor"), 990);
  EXPECT_EQ(back.at("roundingMinor"), -4);
  tender("t-small", "cash", 100);
  // Half a step goes up: 5 becomes 10, with 5 recorded as rounding.
  back = refunded("t-small", 5);
  EXPECT_EQ(back.at("amountMinor"), 10);
  EXPECT_EQ(back.at("roundingMinor"), 5);
}

// 996 owed and paid with exactly 996 under a step of 10: below the rounded 1000, so the drawer
// took 996. Rounding may not lift the refund of all of it above that.
TEST_F(Refunds, AllATenderStillHoldsCanGoBackWhateverTheRounding) {
  till.cash_rounding(10);
  tender("t-exact", "cash", 996);
  // 997 is more than the tender holds, so it is rounded as usual and fails as 1000.
  EXPECT_EQ(refused("t-exact", 997), "refund 1000 exceeds refundable 996");
  // Exactly what is left goes back unrounded, with a rounding of 0, although 996 would otherwise
  // become 1000.
  auto back = refunded("t-exact", 996);
  EXPECT_EQ(back.at("amountMinor"), 996);
  EXPECT_EQ(back.at("roundingMinor"), 0);
  tender("t-rest", "cash", 996);
  EXPECT_EQ(refunded("t-rest", 500).at("amountMinor"), 500);
  // The same holds for a remainder: after 500 went back, 496 are left, and they are returned as
  // 496 instead of being rounded to 500 and refused.
  back = refunded("t-rest", 496);
  EXPECT_EQ(back.at("amountMinor"), 496);
  EXPECT_EQ(refused("t-rest", 10), "refund 10 exceeds refundable 0");
}

// The rounding of a cash refund is the day's too: 4 kept when 996 was paid as 1000, and 4 more
// when 994 of it went back as 990.
TEST_F(Refunds, ACashRefundsRoundingCountsInTheDaysFigures) {
  till.cash_rounding(10);
  const auto order = till.order_of(996);
  auto paid = till.ok("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", 1000}});
  ASSERT_EQ(paid.at(0).payload.at("roundingMinor"), 4);
  auto back = refunded(paid.at(0).payload.at("tenderId").get<std::string>(), 994);
  ASSERT_EQ(back.at("roundingMinor"), -4);
  const auto day = till.today();
  till.with_conn([&](SQLite::Database& conn) {
    const auto summary = corvanto::queries::day_summary(conn, day);
    ASSERT_TRUE(summary);
    // The sale's rounding less the refund's: 4 − (−4) = 8. Adding the two would give 0 and hide
    // what the drawer gained.
    EXPECT_EQ(summary->rounding_minor, 8);
    const auto close = corvanto::queries::daily_close(conn, day);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->rounding_minor, 8);
    // Refunds count at the 994 asked for, not the 990 handed out; the 4 between them is already in
    // the rounding.
    EXPECT_EQ(close->refunds_minor, 994);
  });
}

// `refunds` are given one after another and may be empty; `total` is what the order comes to
// afterwards, with whatever is left of the fee.
struct FeeBack {
  const char* name;
  friend void PrintTo(const FeeBack& c, std::ostream* os) { *os << c.name; }
  std::vector<long long> refunds;
  long long total;
};

class SurchargeRefunds : public ::testing::TestWithParam<FeeBack> {};

// 1000 of a 2000 order paid by card with its 3 % fee of 30: the fee goes back with the part of
// the payment refunded, so the order owes its 2000 again once the payment is all refunded.
TEST_P(SurchargeRefunds, TakeTheFeeOffInProportion) {
  const auto& c = GetParam();
  Cashier till;
  till.store("payments.methods",
             R"([{"id":"visa","label":"Visa","kind":"card","surcharge":{"basis":"percent","percentBp":300}}])");
  till.open_register();
  const auto order = till.order_of(2000);
  // The amount includes the fee: 1000 of the order plus 30. Against a total of 2030 it leaves the
  // order open, so it can still be refunded and paid again.
  auto paid = till.ok("tender.apply", {{"orderId", order}, {"method", "card"}, {"methodId", "visa"},
                                       {"amountMinor", 1030}, {"surchargeMinor", 30}});
  const auto tender = paid.at(0).payload.at("tenderId").get<std::string>();
  for (long long amount : c.refunds)
    till.ok("refund.apply", {{"originalTenderId", tender}, {"amountMinor", amount}, {"reason", ""}},
            "mia");
  till.with_conn([&](SQLite::Database& conn) {
    // Refunding 515 of 1030 returns half the fee, so 2000 + 15 = 2015. In the case of 500 and then
    // 530 the whole fee must be gone, with nothing left over from splitting it.
    EXPECT_EQ(corvanto::queries::order_total(conn, order).value(), c.total);
  });
  const long long refunded = std::accumulate(c.refunds.begin(), c.refunds.end(), 0LL);
  // Pays what is still owed: the total less what remains of the first payment. For the half case
  // that is 2015 − 1030 + 515 = 1500. It names no payment option, so no new fee joins the total,
  // and it must close the order exactly.
  auto rest = till.send("tender.apply", {{"orderId", order}, {"method", "card"},
                                         {"amountMinor", c.total - 1030 + refunded}});
  ASSERT_TRUE(rest) << rest.error().display();
  EXPECT_EQ(rest->events.back().type, "order.closed");
  EXPECT_EQ(rest->events.back().payload.at("totalMinor"), c.total);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SurchargeRefunds,
    ::testing::Values(FeeBack{"none", {}, 2030}, FeeBack{"all", {1030}, 2000},
                      FeeBack{"half", {515}, 2015}, FeeBack{"all_in_two_parts", {500, 530}, 2000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Refunds, ADepositNamesTheWayItGoesBackAndOthersMayNot) {
  tender("t-dep", "deposit", 500);
  tender("t-card", "card", 500);
  EXPECT_EQ(refused("t-dep", 100),
            "a refund of a deposit paid earlier names the method the money goes back by");
  EXPECT_EQ(refused("t-dep", 100, {{"method", "platform"}}),
            "a deposit paid earlier cannot go back by platform");
  EXPECT_EQ(refused("t-dep", 100, {{"method", "deposit"}}),
            "a deposit paid earlier cannot go back by deposit");
  EXPECT_EQ(refused("t-dep", 100, {{"method", "card"}, {"methodId", "voucher"}}),
            "payment option voucher is not card");
  // The option is of kind card and so fits the named method; both are recorded on the refund.
  auto back = refunded("t-dep", 100, {{"method", "card"}, {"methodId", "visa"}});
  EXPECT_EQ(back.at("method"), "card");
  EXPECT_EQ(back.at("methodId"), "visa");
  // Refused even though the method named is the tender's own.
  EXPECT_EQ(refused("t-card", 100, {{"method", "card"}}),
            "only a deposit's refund names its own method");
  // A payment option without its method is not looked at.
  back = refunded("t-card", 100, {{"methodId", "voucher"}});
  EXPECT_EQ(back.at("method"), "card");
  EXPECT_FALSE(back.contains("methodId"));
}

TEST_F(Refunds, CommandChecksComeInTheirOrder) {
  tender("t-card", "card", 1000);
  // Laid down without the helper, which would date it today.
  till.tender_row({.id = "t-old", .method = "card", .amount = 100, .business_date = "2000-01-01"});
  EXPECT_EQ(refused("t-card", 0), "amount must be positive");
  auto missing = refusal_of(refund("t-none", 10));
  EXPECT_EQ(missing.code, RejectionCode::NotFound);
  EXPECT_EQ(missing.message, "tender t-none not found");
  auto old = refusal_of(refund("t-old", 10));
  EXPECT_EQ(old.code, RejectionCode::IllegalState);
  EXPECT_EQ(old.message, "refunds are same-business-date only in v1");
  // The tender's own limits come before the permission.
  EXPECT_EQ(refused("t-card", 1001, Json::object(), "ana"), "refund 1001 exceeds refundable 1000");
  auto unapproved = refusal_of(refund("t-card", 10, Json::object(), "ana"));
  EXPECT_EQ(unapproved.code, RejectionCode::ApprovalRequired);
  EXPECT_EQ(unapproved.message, "refunding a tender requires approval");
  EXPECT_EQ(unapproved.permission, "order.refund");
  auto approved =
      till.ok("refund.apply", asked("t-card", 10, {{"approval", approval("mia", "2222")}}));
  EXPECT_EQ(approved.at(0).payload.at("approvedByStaffId"), "mia");
  // The command names only the tender; the event's order is the one that tender belongs to.
  EXPECT_EQ(approved.at(0).order_id, "o-paid");
  // An approval sent by someone who holds the right anyway is still checked and recorded.
  EXPECT_EQ(refused("t-card", 10, {{"approval", approval("max", "0000")}}),
            "approver's PIN invalid");
  EXPECT_EQ(refunded("t-card", 10, {{"approval", approval("max", "3333")}}).at("approvedByStaffId"),
            "max");

  // 980 of the tender are still refundable, so the closed register is the only reason left to
  // refuse.
  till.ok("register.close", {{"countedMinor", 0}});
  EXPECT_EQ(refused("t-card", 10), "no open register session");
}

}  // namespace refund_test
