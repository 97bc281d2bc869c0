// Correcting the type of a paid order: what is left of it comes back as a return with each
// payment's remaining money, and the same goods are rung again on a new open order of the new type
// without going to the kitchen; the refusals store nothing.
#include <gtest/gtest.h>

#include "splits/split_floor.hpp"
#include "support/refusal.hpp"

namespace correct_type_test {

using corvanto::orders_till::approval;
using corvanto::orders_till::kMiaPin;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::split_floor::SplitFloor;
using corvanto::support::refusal_of;
using corvanto::support::Rows;

// Soup is 10 % eaten in and 5 % to go; bread is 10 % either way; cheese is no longer on the menu.
struct Paid : SplitFloor {
  // The menu is stored before any order is laid, since the rates expected on the new order differ
  // by goods: a corrected soup line goes from 1000 to 500 basis points, while cheese, which is not
  // stored here, can only keep the rate on its line.
  Paid() {
    store_soup_and_bread();
  }

  // A failed opening is recorded as a test failure and gives an empty id instead of throwing, so
  // the test carries on to its next step. The tests here call it only for its effect: a correction
  // needs an open session.
  std::string open_register() {
    auto opened = send("register.open", {{"openingFloatMinor", 0}}, "mia");
    EXPECT_TRUE(opened) << opened.error().display();
    return opened ? opened->events.at(0).payload.at("sessionId").get<std::string>() : "";
  }

  // A closed dine-in order with one soup of `total`, paid by card.
  void paid_order(const std::string& id, std::int64_t total, Json extra = Json::object()) {
    // The line and the tender take their ids from the order's, so "comp" has line "comp-l" and
    // "pre" has tender "pre-t". Later SQL and return payloads name those ids directly, so the
    // suffixes must not change alone.
    lay_order(id, Json::array(), {}, std::move(extra));
    lay_line(id, id + "-l", 1, total);
    lay_tender(id, id + "-t", total);
    close(id, total);
  }

  // Lays a payment with its own method and change. What the payment holds is `amount` less
  // `change`: 1800 in cash with 100 change holds 1700, and that is the most a refund can give back
  // to it.
  void tender(const std::string& order_id, const std::string& id, const char* method,
              std::int64_t amount, std::int64_t change = 0) {
    lay({event("tender.applied", order_id,
               {{"tenderId", id}, {"method", method}, {"amountMinor", amount}, {"tipMinor", 0},
                {"changeMinor", change}, {"appliedByStaffId", "ana"}})});
  }

  // `total` is written as given, so the caller has to pass the sum of the lines laid before it.
  void close(const std::string& id, std::int64_t total) {
    lay({event("order.closed", id, {{"totalMinor", total}, {"closedByStaffId", "ana"}})});
  }

  // `extra` is merged last, so a key in it replaces the same key of the basic payload; the
  // approval of the final case goes in this way.
  auto correct(const std::string& order, const char* type, const std::string& actor = "mia",
               Json extra = Json::object()) {
    Json p = {{"orderId", order}, {"orderType", type}};
    p.update(extra);
    return send("order.correct_type", p, actor);
  }
};

TEST(CorrectType, RefundsWhatIsLeftAndRingsItAgainAsTheNewType) {
  Paid f;
  f.open_register();
  f.exec("INSERT INTO customers (id, kind, display_name, vat_treatment, archived, created_at, "
         "updated_at) VALUES ('kim', 'individual', 'Kim', 'standard', 0, 't', 't')");
  f.lay_order("o", Json::array(), 3, {{"tabName", "Window"}});
  const Json onion = {{"id", "m-old"},      {"groupId", "g"},  {"modifierId", "onion"},
                      {"name", "Onion"},    {"priceDeltaMinor", 50}, {"kind", "add"},
                      {"stockComponents", Json::array({{{"unit", "onion"}, {"perMilli", 100}}})}};
  // The modifier's price is part of the line total but not of the unit price: 2 × (400 + 50) =
  // 900. The new line must keep both figures, 400 and 900.
  f.lay_line("o", "l1", 2, 900,
             {{"unitPriceMinor", 400}, {"modifiers", Json::array({onion})}, {"course", 1},
              {"seat", 2}, {"note", "no salt"}, {"daypart", "lunch"}, {"prepArea", "hot"},
              {"stockComponents", Json::array({{{"unit", "soup"}, {"perMilli", 1000}}})}});
  f.lay_line("o", "l2", 3, 900, {{"catalogItemId", "bread"}, {"name", "Bread"}});
  // A weighed line counts as one piece, with its weight in thousandths: 1250 of 1000 at 2000 a
  // kilo makes 2500.
  f.lay_line("o", "l3", 1, 2500,
             {{"catalogItemId", "cheese"}, {"name", "Cheese"}, {"measure", "kg"},
              {"qtyMilli", 1250}, {"unitPriceMinor", 2000}, {"vatBp", 2000}});
  // This line is returned whole before the correction, so it must appear neither in the
  // correction's return nor on the new order.
  f.lay_line("o", "l4", 1, 400);
  f.tender("o", "t1", "card", 3000);
  // Card 3000 and cash 1800 − 100 together hold 4700, which is the four lines: 900 + 900 + 2500 +
  // 400.
  f.tender("o", "t2", "cash", 1800, 100);
  f.close("o", 4700);
  // The customer is set on the row alone, with no event laid for it, and must still be assigned to
  // the new order.
  f.exec("UPDATE orders SET customer_id = 'kim' WHERE id = 'o'");
  // Earlier the soup l4 came back whole and half of the bread, with 850 back on the card.
  auto earlier = f.send("return.apply",
                        {{"orderId", "o"},
                         {"lines",
                          {{{"orderItemId", "l4"}, {"qtyMilli", 1000}, {"restock", false}},
                           {{"orderItemId", "l2"}, {"qtyMilli", 1500}, {"restock", false}}}},
                         {"refunds", {{{"originalTenderId", "t1"}, {"amountMinor", 850}}}},
                         {"reason", "cold"}},
                        "mia");
  // The 850 is 400 for the whole soup l4 plus 450 for the bread, 1500 of 3000 thousandths of 900.
  ASSERT_TRUE(earlier) << earlier.error().display();

  auto corrected = f.correct("o", "take_away");
  ASSERT_TRUE(corrected) << corrected.error().display();
  const auto& events = corrected->events;
  std::vector<std::string> kinds;
  // The return and the new order share one command id, so both belong to the same command and not
  // to two sent one after the other.
  for (const auto& e : events) {
    kinds.push_back(e.type);
    EXPECT_EQ(e.command_id, events.front().command_id);
  }
  // The loyalty reversal of the return has no events while loyalty is not kept.
  EXPECT_EQ(kinds, (std::vector<std::string>{"return.applied", "order.opened",
                                             "order.customer_assigned", "item.added",
                                             "item.added", "item.added"}));
  // The return stays on the old order, while the opening and what follows it carry the new order's
  // id.
  EXPECT_EQ(events[0].order_id, "o");
  const auto fresh = *events[1].order_id;
  EXPECT_NE(fresh, "o");
  for (std::size_t i = 2; i < events.size(); ++i) EXPECT_EQ(events[i].order_id, fresh);

  const auto& returned = events[0].payload;
  EXPECT_EQ(returned.at("reason"), "order type changed to take_away");
  Json lines = Json::array();
  // What is left is the sold quantity less the earlier return: bread 3000 − 1500 = 1500, and l4
  // drops out at zero. These lines are restocked, although the earlier return was not.
  for (const auto& l : returned.at("lines"))
    lines.push_back({l.at("orderItemId"), l.at("qtyMilli"), l.at("restock")});
  EXPECT_EQ(lines, Json::parse(R"([["l1", 2000, true], ["l2", 1500, true], ["l3", 1250, true]])"));
  // Each payment gets back what it still holds: the card less the earlier 850, the cash less
  // its change.
  Json refunds = Json::array();
  for (const auto& r : returned.at("refunds"))
    refunds.push_back({r.at("originalTenderId"), r.at("method"), r.at("amountMinor")});
  // Card 3000 − 850 = 2150 and cash 1800 − 100 = 1700, together 3850, the worth of the goods still
  // on the order.
  EXPECT_EQ(refunds, Json::parse(R"([["t1", "card", 2150], ["t2", "cash", 1700]])"));

  const auto& opened = events[1].payload;
  EXPECT_EQ(opened.at("orderType"), "take_away");
  EXPECT_EQ(opened.at("channel"), "takeaway");
  EXPECT_EQ(opened.at("tabName"), "Window");
  // The tab name is carried over, but the three guests of the dine-in order are not.
  EXPECT_FALSE(opened.contains("guestCount"));
  EXPECT_EQ(events[2].payload.at("customerId"), "kim");

  const auto& soup = events[3].payload;
  EXPECT_NE(soup.at("orderItemId"), "l1");
  EXPECT_EQ(soup.at("qty"), 2);
  // A whole quantity is sent as `qty` alone; `qtyMilli` appears only where pieces cannot express
  // it, as for the bread and the cheese below. The stored row has 2000 thousandths all the same.
  EXPECT_FALSE(soup.contains("qtyMilli"));
  EXPECT_EQ(soup.at("unitPriceMinor"), 400);
  EXPECT_EQ(soup.at("lineTotalMinor"), 900);
  EXPECT_EQ(soup.at("vatBp"), 500);
  EXPECT_EQ(soup.at("toGo"), true);
  EXPECT_EQ(soup.at("noKitchen"), true);
  const Json carried = {{"course", 1},       {"seat", 2},       {"note", "no salt"},
                        {"daypart", "lunch"}, {"prepArea", "hot"},
                        {"stockComponents", {{{"unit", "soup"}, {"perMilli", 1000}}}}};
  for (const auto& [key, value] : carried.items()) EXPECT_EQ(soup.at(key), value) << key;
  auto modifier = soup.at("modifiers").at(0);
  // The copied modifier gets an id of its own, so the ids are taken off both sides before the rest
  // is compared.
  EXPECT_NE(modifier.at("id"), "m-old");
  modifier.erase("id");
  auto expected_modifier = onion;
  expected_modifier.erase("id");
  EXPECT_EQ(modifier, expected_modifier);
  // Half the bread is left: the stored line says so in thousandths.
  const auto& bread = events[4].payload;
  // `qty` is 1 for one and a half pieces, so the exact amount is in `qtyMilli` and the total
  // follows that: 900 × 1500 / 3000 = 450.
  EXPECT_EQ(bread.at("qty"), 1);
  EXPECT_EQ(bread.at("qtyMilli"), 1500);
  EXPECT_EQ(bread.at("lineTotalMinor"), 450);
  EXPECT_EQ(bread.at("vatBp"), 1000);
  // Cheese left the menu: its stored rate goes with it.
  const auto& cheese = events[5].payload;
  EXPECT_EQ(cheese.at("qty"), 1);
  EXPECT_EQ(cheese.at("qtyMilli"), 1250);
  EXPECT_EQ(cheese.at("measure"), "kg");
  EXPECT_EQ(cheese.at("lineTotalMinor"), 2500);
  EXPECT_EQ(cheese.at("vatBp"), 2000);

  // The new order's id is not known beforehand. The comparison sorts as 0 or 1, which puts the new
  // order first and "o" last.
  EXPECT_EQ(f.rows("SELECT status, order_type FROM orders ORDER BY id = 'o'"),
            (Rows{{"open", "take_away"}, {"closed", "dine_in"}}));
  EXPECT_EQ(f.rows("SELECT qty, qty_milli, status, to_go FROM order_items WHERE order_id = " +
                   corvanto::support::lit(fresh) + " ORDER BY rowid"),
            (Rows{{"2", "2000", "no_kitchen", "1"},
                  {"1", "1500", "no_kitchen", "1"},
                  {"1", "1250", "no_kitchen", "1"}}));
  // The new order owes 3850, exactly what the two refunds gave back.
  EXPECT_EQ(f.total_of(fresh), 900 + 450 + 2500);
  // Sums the earlier and the new refunds per payment: 3000 − (850 + 2150) = 0 and 1800 − 100 −
  // 1700 = 0, so no payment gives back more than it held.
  EXPECT_EQ(f.rows("SELECT t.id, t.amount_minor - t.change_minor - SUM(r.amount_minor) FROM "
                   "tenders t JOIN refunds r ON r.original_tender_id = t.id GROUP BY t.id"),
            (Rows{{"t1", "0"}, {"t2", "0"}}));
  // Nothing is left to correct a second time.
  EXPECT_EQ(refusal_of(f.correct("o", "delivery")).message,
            "everything on this order has been returned already");
}

TEST(CorrectType, RefusalsStoreNothing) {
  Paid f;
  f.paid_order("o", 500);
  // Order "o" could otherwise be corrected, as the end of this test shows, so the missing register
  // session is the only ground for this refusal.
  const auto before = f.event_count();
  auto nobody = refusal_of(f.correct("o", "take_away"));
  EXPECT_EQ(nobody.code, RejectionCode::Invariant);
  EXPECT_EQ(nobody.message, "no open register session");
  EXPECT_EQ(f.event_count(), before);

  f.open_register();
  f.paid_order("web", 500, {{"source", "platform"}});
  // Never closed, so it stands for the order that is not paid yet.
  f.lay_order("open", Json::array());
  f.paid_order("part", 500, {{"parentOrderId", "o"}});
  f.paid_order("disc", 500);
  f.lay_discount("disc", "d", std::nullopt, 50);
  f.paid_order("comp", 500);
  f.exec("INSERT INTO comps (id, order_item_id, amount_minor, reason, staff_id, created_at) "
         "VALUES ('c', 'comp-l', 500, 'late', 'mia', 't')");
  f.paid_order("exempt", 500);
  f.exec("UPDATE orders SET vat_exemption_basis = 'diplomat' WHERE id = 'exempt'");
  f.paid_order("pre", 500);
  f.exec("UPDATE tenders SET method = 'deposit' WHERE id = 'pre-t'");
  // Its one line is returned in full with no refund, so the 500 stays on the tender. The refusal
  // therefore turns on the goods left, not on the money left.
  f.paid_order("gone", 500);
  f.exec("INSERT INTO customers (id, kind, display_name, vat_treatment, archived, created_at, "
         "updated_at) VALUES ('old', 'individual', 'Old', 'standard', 1, 't', 't')");
  f.paid_order("arch", 500);
  f.exec("UPDATE orders SET customer_id = 'old' WHERE id = 'arch'");
  ASSERT_TRUE(f.send("return.apply", {{"orderId", "gone"},
                                      {"lines",
                                       {{{"orderItemId", "gone-l"}, {"qtyMilli", 1000},
                                         {"restock", false}}}},
                                      {"refunds", Json::array()},
                                      {"reason", "cold"}},
                     "mia"));
  // Counted after the whole setup, the return on "gone" included, so that any event a refused
  // correction stored would show in the later comparison.
  const auto laid = f.event_count();
  struct Case {
    const char* order;
    const char* type;
    const char* actor;
    RejectionCode code;
    const char* message;
  };
  constexpr auto illegal = RejectionCode::IllegalState;
  for (const auto& c : {
           Case{"nope", "take_away", "mia", RejectionCode::NotFound, "order nope not found"},
           Case{"web", "take_away", "mia", illegal,
                "a platform's order keeps the type it was sold as"},
           Case{"open", "take_away", "mia", illegal,
                "only a paid order is corrected — an open one changes type in place"},
           Case{"part", "take_away", "mia", illegal, "a part of a split order keeps its type"},
           Case{"o", "dine_in", "mia", RejectionCode::Invariant, "the order is already that type"},
           Case{"exempt", "take_away", "mia", illegal,
                "a VAT-exempt order is corrected by hand: refund it and ring it again"},
           Case{"disc", "take_away", "mia", illegal,
                "this order carries a discount or a comp — refund it and ring it again by hand"},
           Case{"comp", "delivery", "mia", illegal,
                "this order carries a discount or a comp — refund it and ring it again by hand"},
           Case{"gone", "take_away", "mia", illegal,
                "everything on this order has been returned already"},
           Case{"pre", "take_away", "mia", illegal, "a collected pre-order is corrected by hand"},
           Case{"arch", "take_away", "mia", illegal,
                "this order's customer is archived — refund it and ring it again by hand"},
       }) {
    auto refusal = refusal_of(f.correct(c.order, c.type, c.actor));
    EXPECT_EQ(refusal.code, c.code) << c.message;
    EXPECT_EQ(refusal.message, c.message);
  }
  // Terminal actors, straight through the dispatcher as their own commands reach it.
  for (const char* actor : {"kiosk", "kds"}) {
    // "o" is correctable and the session is open, so the actor alone decides these refusals.
    auto refused = refusal_of(f.with_conn([&](SQLite::Database& conn) {
      return corvanto::support::dispatched(
          conn,
          corvanto::support::till_command("order.correct_type",
                                          {{"orderId", "o"}, {"orderType", "take_away"}}, "dev-1",
                                          actor),
          f.clock.now());
    }));
    EXPECT_EQ(refused.code, RejectionCode::Forbidden);
    EXPECT_EQ(refused.message, "an order's type is changed at a terminal");
  }
  // The return is the step that asks for the refund right: a waiter is refused as the return
  // refuses her, and a manager's approval lets her through.
  const Json back = {{"orderId", "o"},
                     {"lines", {{{"orderItemId", "o-l"}, {"qtyMilli", 1000}, {"restock", true}}}},
                     {"refunds", {{{"originalTenderId", "o-t"}, {"amountMinor", 500}}}},
                     {"reason", "order type changed to take_away"}};
  // `back` is the return the correction would make for "o". Comparing the whole refusals shows
  // that the waiter is stopped by the same check either way.
  const auto waiter = refusal_of(f.correct("o", "take_away", "ana"));
  EXPECT_EQ(waiter, refusal_of(f.send("return.apply", back, "ana")));
  EXPECT_EQ(waiter.code, RejectionCode::ApprovalRequired);
  EXPECT_EQ(f.event_count(), laid);
  // Ten orders were laid in this test; an eleventh would mean that a refused correction had opened
  // its new order.
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM orders"), "10");
  // The same order and waiter now succeed, so the refusals before it left "o" correctable. The
  // approver is recorded on the return, the first event.
  auto approved = f.correct("o", "take_away", "ana", {{"approval", approval("mia", kMiaPin)}});
  ASSERT_TRUE(approved) << approved.error().display();
  EXPECT_EQ(approved->events.at(0).payload.at("approvedByStaffId"), "mia");
}

}  // namespace correct_type_test
