// Returns of goods: the per-line ledger, the stock put back, money back to the order's own
// tenders, the return window and the permission, checked last.
#include <gtest/gtest.h>

#include "engine/payments/payments.hpp"
#include "register/cashier.hpp"
#include "util/calendar_date.hpp"

namespace returns_test {

using corvanto::orders_till::approval;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::register_cashier::Cashier;
using corvanto::support::add_order;
using corvanto::support::refusal_of;

// The clock's business date is 2026-03-14. "o-sold" is closed with two lines: "l-3" (3 pieces)
// and "l-v" (voided); it was paid by card ("t-1", 1000). "o-else" is another closed order.
class Returns : public ::testing::Test {
 protected:
  // The session opens first because return.apply is refused without one. The rows are then written
  // directly, so each test starts from a finished sale without running the selling commands.
  Returns() {
    till.open_register();
    add_order(till, "o-sold", "pos", "closed");
    add_order(till, "o-else", "pos", "closed");
    add_order(till, "o-open");
    till.line("o-sold", "l-3", 900);
    // The quantity is set by SQL after the line exists. Three pieces make 3000 thousandths, the
    // limit the ledger tests count down from.
    till.exec("UPDATE order_items SET qty = 3 WHERE id = 'l-3'");
    till.line("o-sold", "l-v", 100, "voided");
    till.line("o-else", "l-else", 100);
    till.tender_row({.id = "t-1",
                     .order_id = "o-sold",
                     .method = "card",
                     .amount = 1000,
                     .business_date = "2026-03-14"});
    // This tender exists so that a refund can name a real payment that belongs to another order.
    till.tender_row({.id = "t-else",
                     .order_id = "o-else",
                     .method = "card",
                     .amount = 100,
                     .business_date = "2026-03-14"});
  }
  // Quantities travel in thousandths, so 1000 is one piece and 1 is the smallest amount a return
  // can name.
  static Json line(const std::string& id, long long qty_milli, bool restock = false) {
    return {{"orderItemId", id}, {"qtyMilli", qty_milli}, {"restock", restock}};
  }
  // Builds a return for "o-sold" that is valid but for what the test changes. The reason is padded
  // on purpose, so a test can see it come back trimmed.
  static Json ret(Json lines, Json refunds = Json::array(), Json more = Json::object()) {
    Json payload = {{"orderId", "o-sold"},
                    {"lines", std::move(lines)},
                    {"refunds", std::move(refunds)},
                    {"reason", " damaged "}};
    // Merged last, so keys in `more` replace the defaults (another orderId, a blank reason) or add
    // new ones such as an approval.
    payload.update(more);
    return payload;
  }
  // Sends a return that must succeed and gives back the payload of its single event. The default
  // actor may return goods without an approval; "ana" may not.
  Json returned(const Json& payload, const std::string& actor = "mia") {
    auto events = till.ok("return.apply", payload, actor);
    EXPECT_EQ(events.size(), 1u);
    // A fatal assertion cannot be used in a function that returns a value, so at() stops the test
    // by throwing if there is no event.
    return events.at(0).payload;
  }
  corvanto::records::Rejection refused(const Json& payload, const std::string& actor = "mia") {
    return refusal_of(till.send("return.apply", payload, actor));
  }
  Cashier till;
};

// Of 3000 thousandths sold, 1000 go back first and leave 2000. So 2001 is refused, 2000 is taken,
// and after that even 1 is too much.
TEST_F(Returns, TheLedgerOfALineAllowsWhatIsLeftAndNoMore) {
  auto first = returned(ret(Json::array({line("l-3", 1000)})));
  EXPECT_EQ(first.at("reason"), "damaged");
  EXPECT_EQ(first.at("lines"), Json::array({{{"orderItemId", "l-3"},
                                             {"qtyMilli", 1000},
                                             {"restock", false},
                                             {"restocked", Json::array()}}}));
  EXPECT_EQ(first.at("refunds"), Json::array());
  // The sale date comes from the order's own row, not from the clock's business date or the
  // tender's date.
  EXPECT_EQ(first.at("saleBusinessDate"), "2024-05-01");
  EXPECT_EQ(refused(ret(Json::array({line("l-3", 2001)}))).message,
            "more of that line than was sold and not yet returned");
  returned(ret(Json::array({line("l-3", 2000)})));
  // The sum is exactly 1000 + 2000, so the refused attempt for 2001 left nothing in the ledger.
  EXPECT_EQ(till.one("SELECT SUM(qty_milli) FROM return_lines WHERE order_item_id = 'l-3'"),
            "3000");
  EXPECT_EQ(refused(ret(Json::array({line("l-3", 1)}))).message,
            "more of that line than was sold and not yet returned");
  // Even a line returned in full leaves the order closed; a return does not reopen the sale.
  EXPECT_EQ(till.one("SELECT status FROM orders WHERE id = 'o-sold'"), "closed");
}

// Every payload goes to the same till, which works because a refusal leaves nothing behind for the
// next case. A zero quantity gets the same message as one that is too large. In the last case 600
// of the tender's 1000 is taken first, which leaves 400 for a refund of 500.
TEST_F(Returns, RefusalsInTheirOrder) {
  struct Case {
    Json payload;
    RejectionCode code;
    const char* message;
  };
  for (const auto& c :
       {Case{ret(Json::array({line("l-3", 1)}), Json::array(), {{"orderId", "o-9"}}),
             RejectionCode::NotFound, "order o-9 not found"},
        Case{ret(Json::array({line("l-3", 1)}), Json::array(), {{"orderId", "o-open"}}),
             RejectionCode::IllegalState, "only a paid, closed order can have goods returned"},
        Case{ret(Json::array()), RejectionCode::Invariant, "a return names at least one line"},
        Case{ret(Json::array({line("l-3", 1)}), Json::array(), {{"reason", " \n"}}),
             RejectionCode::Invariant, "a return needs a reason"},
        Case{ret(Json::array({line("l-3", 1), line("l-3", 1)})), RejectionCode::Invariant,
             "a line appears twice in one return"},
        Case{ret(Json::array({line("l-else", 1)})), RejectionCode::NotFound,
             "that line is not on this order"},
        Case{ret(Json::array({line("l-v", 1)})), RejectionCode::Invariant,
             "a voided line was never sold"},
        Case{ret(Json::array({line("l-3", 0)})), RejectionCode::Invariant,
             "more of that line than was sold and not yet returned"},
        Case{ret(Json::array({line("l-3", 1)}),
                 Json::array({{{"originalTenderId", "t-1"}, {"amountMinor", 0}}})),
             RejectionCode::Invariant, "a refund is more than nothing"},
        Case{ret(Json::array({line("l-3", 1)}),
                 Json::array({{{"originalTenderId", "t-else"}, {"amountMinor", 10}}})),
             RejectionCode::Invariant, "money goes back to a payment of this order"},
        // Two refunds of one tender: the second sees what the first took.
        Case{ret(Json::array({line("l-3", 1)}),
                 Json::array({{{"originalTenderId", "t-1"}, {"amountMinor", 600}},
                              {{"originalTenderId", "t-1"}, {"amountMinor", 500}}})),
             RejectionCode::Invariant, "refund 500 exceeds refundable 400"}}) {
    auto refusal = refused(c.payload);
    EXPECT_EQ(refusal.code, c.code) << c.message;
    EXPECT_EQ(refusal.message, c.message);
  }
  // Nothing is kept even where part of the payload was acceptable, as with the first refund of the
  // last case.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM returns"), "0");
}

TEST_F(Returns, ThePermissionIsCheckedLast) {
  // This return has two faults, a voided line and an actor without the right. The line's fault is
  // the one reported, so an approval is asked for only when the return could otherwise go through.
  EXPECT_EQ(refused(ret(Json::array({line("l-v", 1)})), "ana").message,
            "a voided line was never sold");
  auto unapproved = refused(ret(Json::array({line("l-3", 1)})), "ana");
  EXPECT_EQ(unapproved.code, RejectionCode::ApprovalRequired);
  EXPECT_EQ(unapproved.message, "returning goods requires approval");
  EXPECT_EQ(unapproved.permission, "order.refund");
  // The approval travels inside the payload, through the third argument of ret, and the event
  // names the approver.
  auto approved = returned(
      ret(Json::array({line("l-3", 1)}), Json::array(), {{"approval", approval("max", "3333")}}));
  EXPECT_EQ(approved.at("approvedByStaffId"), "max");
}

// Two refunds may name the same tender as long as they fit together: 300 + 700 uses up its 1000
// exactly. The method is read from the stored tender, and a methodId sent along is dropped.
TEST_F(Returns, MoneyGoesBackToTheOrdersOwnTenders) {
  auto back = returned(
      ret(Json::array({line("l-3", 1000)}),
          Json::array({{{"originalTenderId", "t-1"}, {"amountMinor", 300}, {"methodId", "ignored"}},
                       {{"originalTenderId", "t-1"}, {"amountMinor", 700}}})));
  ASSERT_EQ(back.at("refunds").size(), 2u);
  EXPECT_EQ(back.at("refunds")[0].at("method"), "card");
  EXPECT_FALSE(back.at("refunds")[0].contains("methodId"));
  EXPECT_EQ(back.at("refunds")[1].at("amountMinor"), 700);
  // Both refunds are stored against the original tender and tied to the return, which sets them
  // apart from refunds made without goods.
  EXPECT_EQ(till.one("SELECT COUNT(*) || '/' || SUM(amount_minor) FROM refunds WHERE "
                     "original_tender_id = 't-1' AND return_id IS NOT NULL"),
            "2/1000");
  // The tender is used up for later refunds too.
  EXPECT_EQ(refusal_of(till.send("refund.apply",
                                 {{"originalTenderId", "t-1"}, {"amountMinor", 1}, {"reason", ""}},
                                 "mia"))
                .message,
            "refund 1 exceeds refundable 0");
}

TEST_F(Returns, StockGoesBackInProportionWhenTheVenueKeepsStock) {
  // A weighed line of 3000 thousandths whose modifier draws 1500 thousandths of flour per piece
  // of the line's single piece: returning a third gives back 333 × 1.5 = 499.5, so 500.
  till.exec("UPDATE order_items SET qty = 1, qty_milli = 3000 WHERE id = 'l-3'");
  till.exec(R"(INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, modifier_id,
               name, price_delta_minor, stock_components, created_at) VALUES ('m-1', 'l-3', 'g',
               'm', 'Extra', 0, '[{"unit":"flour","perMilli":1500}]', 't'))");
  // The setting has to be the JSON boolean true. The string "true" leaves stock keeping off, and
  // the return then succeeds with an empty restocked list although restock was asked for.
  for (const auto& [stored, restocks] : {std::pair{R"("true")", false}, {"true", true}}) {
    till.store("inventory.enabled", stored);
    auto back = returned(ret(Json::array({line("l-3", 1000, true)})));
    const Json& restocked = back.at("lines")[0].at("restocked");
    EXPECT_EQ(back.at("lines")[0].at("restock"), true);
    if (!restocks) {
      EXPECT_EQ(restocked, Json::array());
      continue;
    }
    ASSERT_EQ(restocked.size(), 1u);
    EXPECT_EQ(restocked[0].at("stockUnitId"), "flour");
    EXPECT_EQ(restocked[0].at("qtyMilli"), 500);
  }
  // The other 2000 later: 667 × 1.5 = 1000.5, so 1001.
  till.exec("DELETE FROM return_lines");
  // The loop returned 1000 twice, which would leave only 1000 of the 3000. Clearing the ledger
  // makes room for 2000. The share is rounded to 667 before it is multiplied, and the half in
  // 1000.5 goes up.
  auto rest = returned(ret(Json::array({line("l-3", 2000, true)})));
  EXPECT_EQ(rest.at("lines")[0].at("restocked")[0].at("qtyMilli"), 1001);
}

// The window's last day still counts: 2026-02-12 is 30 days before the business date and inside,
// 2026-02-11 is 31 days and beyond. A stored 14 is read even with spaces around it, while a JSON
// string, zero or a negative number falls back to 30. A sale dated in the future or with an
// unreadable date is not marked.
TEST_F(Returns, AReturnBeyondTheWindowIsMarkedNotRefused) {
  struct Case {
    const char* sold_on;
    std::optional<const char*> window;
    long long window_days;
    bool beyond;
  };
  // Nine returns of 1 to 9 thousandths add up to 45, well within the 3000 sold.
  int n = 0;
  for (const auto& c :
       {Case{"2026-02-12", std::nullopt, 30, false}, Case{"2026-02-11", std::nullopt, 30, true},
        Case{"2026-02-28", "14", 14, false}, Case{"2026-02-27", " 14 ", 14, true},
        Case{"2026-02-11", R"("14")", 30, true}, Case{"2026-03-01", "0", 30, false},
        Case{"2026-01-01", "-5", 30, true}, Case{"2026-04-01", std::nullopt, 30, false},
        Case{"not a date", std::nullopt, 30, false}}) {
    // A case without a window erases the setting, so the value of an earlier case cannot leak into
    // it and the default of 30 applies.
    till.store_or_erase("returns.windowDays", c.window);
    till.exec(std::string("UPDATE orders SET business_date = '") + c.sold_on +
              "' WHERE id = 'o-sold'");
    // Each return takes one more thousandth, so the ledger never runs out.
    auto back = returned(ret(Json::array({line("l-3", 1 + n++)})));
    EXPECT_EQ(back.at("windowDays"), c.window_days) << c.sold_on;
    EXPECT_EQ(back.at("beyondWindow"), c.beyond) << c.sold_on;
    EXPECT_EQ(back.at("saleBusinessDate"), c.sold_on);
  }
}

// The result is the second date minus the first, so it turns negative when they are swapped.
// February 2024 has a 29th, which makes the third pair 2 days apart. Trailing characters make a
// date unreadable and give no value.
TEST(ReturnDays, CountWholeDaysBetweenCalendarDates) {
  using corvanto::util::days_between;
  EXPECT_EQ(days_between("2026-02-12", "2026-03-14"), 30);
  EXPECT_EQ(days_between("2026-03-14", "2026-03-13"), -1);
  EXPECT_EQ(days_between("2024-02-28", "2024-03-01"), 2);
  EXPECT_EQ(days_between("2026-03-14x", "2026-03-14"), std::nullopt);
}

// The order is unknown, the lines are empty and the reason is blank, each a ground for refusal by
// itself. The session message shows that the session is checked before them.
TEST(ReturnsWithoutSession, AreRefusedBeforeTheOrderIsRead) {
  Cashier till;
  auto refusal = refusal_of(till.send(
      "return.apply",
      {{"orderId", "o-9"}, {"lines", Json::array()}, {"refunds", Json::array()}, {"reason", ""}}));
  EXPECT_EQ(refusal.message, "no open register session");
}

}  // namespace returns_test
