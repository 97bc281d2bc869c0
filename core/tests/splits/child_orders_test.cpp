// Splitting an order into child orders and folding them back: lines moved and cut, shares per
// VAT group with the carried charges apportioned, numbering with suffixes, the refusals, and the
// parent's total after the undo.
#include <gtest/gtest.h>

#include "splits/split_floor.hpp"
#include "support/refusal.hpp"

namespace child_orders_test {

using corvanto::records::Json;
using corvanto::split_floor::charge;
using corvanto::split_floor::SplitFloor;
using corvanto::support::refusal_of;
using corvanto::support::Rows;

Json takes(std::vector<std::pair<std::string, int>> lines) {
  Json c = {{"lines", Json::array()}};
  for (const auto& [id, qty] : lines) c["lines"].push_back({{"orderItemId", id}, {"qty", qty}});
  return c;
}

Json owes(std::int64_t amount) { return {{"amountMinor", amount}}; }

// Order #42: line A 3 pieces for 900, line B 1 for 300 less a line discount of 30, an order
// discount of 60 and a fixed charge of 100: 1200 − 90 + 100 = 1210.
struct Table42 : SplitFloor {
  Table42() {
    lay_order("p", Json::array({charge("svc", "fixed_per_order", 100)}), {},
              {{"orderNumber", 42}});
    lay_line("p", "A", 3, 900);
    lay_line("p", "B", 1, 300, {{"catalogItemId", "wine"}});
    lay_discount("p", "dB", "B", 30);
    lay_discount("p", "dO", std::nullopt, 60);
  }
  auto split(Json children, const std::string& order = "p") {
    return send("order.split_orders", {{"orderId", order}, {"children", children}});
  }
  auto unsplit(const std::string& order) {
    return send("order.unsplit_orders", {{"orderId", order}});
  }
  std::vector<std::string> children() {
    std::vector<std::string> out;
    for (const auto& row : rows("SELECT id FROM orders WHERE parent_order_id = 'p' "
                                "ORDER BY order_number_suffix"))
      out.push_back(row.at(0));
    return out;
  }
};

TEST(ChildOrders, LinesMoveOrAreCutAndChargesAndDiscountsFollowByWhatEachChildTakes) {
  Table42 t;
  ASSERT_EQ(t.total_of("p"), 1210);
  auto split = t.split({takes({{"A", 1}}), takes({{"A", 2}, {"B", 1}})});
  ASSERT_TRUE(split) << split.error().display();
  std::vector<std::string> kinds;
  for (const auto& e : split->events) kinds.push_back(e.type);
  EXPECT_EQ(kinds, (std::vector<std::string>{"order.opened", "order.opened", "item.transferred",
                                             "item.transferred", "item.transferred",
                                             "discount.applied", "discount.applied",
                                             "discount.applied", "order.split_into_orders"}));
  const auto kids = t.children();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(t.rows("SELECT order_number, order_number_suffix, status FROM orders "
                   "WHERE parent_order_id = 'p' ORDER BY order_number_suffix"),
            (Rows{{"42", "1", "open"}, {"42", "2", "open"}}));
  EXPECT_EQ(t.one("SELECT status FROM orders WHERE id = 'p'"), "split");
  // The first part of A is cut off as a new line; the second takes the line itself.
  EXPECT_EQ(t.rows("SELECT order_id = '" + kids[0] + "', id = 'A', qty, line_total_minor "
                   "FROM order_items WHERE order_id != 'p' ORDER BY order_id = '" + kids[1] +
                   "', id"),
            (Rows{{"1", "0", "1", "300"}, {"0", "1", "2", "600"}, {"0", "0", "1", "300"}}));
  EXPECT_EQ(t.one("SELECT COUNT(*) FROM order_items WHERE order_id = 'p'"), "0");
  // Weights 300 and 870: the charge 100 → 26 + 74, the order discount 60 → 16 + 44; B's 30 rides
  // with B.
  EXPECT_EQ(t.rows("SELECT amount_config_minor, basis FROM order_charges WHERE order_id != 'p' "
                   "ORDER BY order_id = '" + kids[1] + "'"),
            (Rows{{"26", "fixed_per_order"}, {"74", "fixed_per_order"}}));
  EXPECT_EQ(t.rows("SELECT order_id = '" + kids[1] + "', order_item_id, amount_minor FROM "
                   "discounts WHERE order_id != 'p' ORDER BY order_id = '" + kids[1] +
                   "', amount_minor"),
            (Rows{{"0", "NULL", "16"}, {"1", "B", "30"}, {"1", "NULL", "44"}}));
  EXPECT_EQ(t.total_of(kids[0]) + t.total_of(kids[1]), 1210);
}

TEST(ChildOrders, UndoByAChildJoinsTheCutLineAgainAndTheParentOwesWhatItOwedBefore) {
  Table42 t;
  ASSERT_TRUE(t.split({takes({{"A", 1}}), takes({{"A", 2}, {"B", 1}})}));
  const auto kids = t.children();
  auto undone = t.unsplit(kids[0]);
  ASSERT_TRUE(undone) << undone.error().display();
  EXPECT_EQ(undone->events.back().type, "order.split_undone");
  EXPECT_EQ(undone->events.back().payload["childOrderIds"], (Json{kids[0], kids[1]}));
  EXPECT_EQ(t.rows("SELECT catalog_item_id, qty, line_total_minor FROM order_items "
                   "WHERE order_id = 'p' ORDER BY 1"),
            (Rows{{"soup", "3", "900"}, {"wine", "1", "300"}}));
  EXPECT_EQ(t.rows("SELECT status FROM orders WHERE parent_order_id = 'p'"),
            (Rows{{"unsplit"}, {"unsplit"}}));
  EXPECT_EQ(t.one("SELECT status FROM orders WHERE id = 'p'"), "open");
  // What the split carried to the children stays there and never counts on the parent again.
  EXPECT_EQ(t.total_of("p"), 1210);
  EXPECT_EQ(refusal_of(t.unsplit("p")).message, "this order is not split into orders");
  EXPECT_EQ(refusal_of(t.unsplit(kids[1])).message, "the parent order is open");
}

TEST(ChildOrders, APartSentToTheKitchenComesBackAsALineOfItsOwn) {
  Table42 t;
  ASSERT_TRUE(t.split({takes({{"A", 1}}), takes({{"A", 2}, {"B", 1}})}));
  const auto cut = t.one("SELECT id FROM order_items WHERE id NOT IN ('A', 'B')");
  t.exec("UPDATE order_items SET status = 'fired' WHERE id = '" + cut + "'");
  ASSERT_TRUE(t.unsplit("p"));
  EXPECT_EQ(t.rows("SELECT id = 'A', qty, status FROM order_items WHERE order_id = 'p' AND id != "
                   "'B' ORDER BY qty"),
            (Rows{{"0", "1", "fired"}, {"1", "2", "pending"}}));
}

// Folding back gives the parent every quantity and amount its lines had: a line cut 1 and 2 that
// an exemption took VAT out of, and two weighed lines of one cheese, which become one line of
// their weights together.
// Two matching parts of soup A fold back into one: the part a kitchen ticket names (the later
// one when both are on tickets) stays, with no ticket, the earlier line (A itself). Whatever
// named the folded part (ticket entries, comps, voids) names the kept one, so nothing names a
// line that is gone.
TEST(ChildOrders, TheLineOnAKitchenTicketIsTheOneTheOthersJoin) {
  struct Case {
    const char* what;
    std::vector<const char*> on_tickets;  // "A", or "cut" for the part cut off A
    const char* status;                   // both parts'; comped and voided ones have their rows
    const char* kept;
  };
  const std::vector<Case> cases = {
      {"no ticket", {}, "pending", "A"},
      {"the cut part on a ticket", {"cut"}, "pending", "cut"},
      {"A on a ticket", {"A"}, "pending", "A"},
      {"both on tickets", {"A", "cut"}, "pending", "cut"},
      {"both comped", {}, "comped", "A"},
      {"both voided on tickets", {"A", "cut"}, "voided", "cut"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Table42 t;
    t.clock.advance(std::chrono::minutes(1));  // the cut part is made after A
    ASSERT_TRUE(t.split({takes({{"A", 1}}), takes({{"A", 2}, {"B", 1}})}));
    const auto cut = t.one("SELECT id FROM order_items WHERE id NOT IN ('A', 'B')");
    for (const char* line : k.on_tickets) {
      const std::string id = std::string(line) == "cut" ? cut : line;
      t.exec("INSERT INTO kds_ticket_items (ticket_id, order_item_id) VALUES ('k-" + id + "', '" +
             id + "')");
    }
    const std::string status = k.status;
    if (status != "pending") {
      t.exec("UPDATE order_items SET status = '" + status + "' WHERE id IN ('A', '" + cut + "')");
      for (const std::string& id : {std::string("A"), cut})
        t.exec(status == "comped"
                   ? "INSERT INTO comps (id, order_item_id, amount_minor, reason, staff_id, "
                     "created_at) VALUES ('c-" + id + "', '" + id + "', 300, 'r', 'ana', 't')"
                   : "INSERT INTO voids (id, order_item_id, amount_minor, reason, staff_id, "
                     "was_fired, created_at) VALUES ('v-" + id + "', '" + id +
                         "', 300, 'r', 'ana', 1, 't')");
    }
    ASSERT_TRUE(t.unsplit("p"));
    const std::string kept = std::string(k.kept) == "cut" ? cut : k.kept;
    EXPECT_EQ(t.rows("SELECT id, qty, line_total_minor FROM order_items WHERE order_id = 'p' "
                     "AND id != 'B'"),
              (Rows{{kept, "3", "900"}}));
    EXPECT_EQ(t.one("SELECT COUNT(*) FROM kds_ticket_items WHERE order_item_id = '" + kept + "'"),
              std::to_string(k.on_tickets.size()));
    EXPECT_EQ(t.one("SELECT COUNT(*) FROM comps WHERE order_item_id = '" + kept + "'") + "/" +
                  t.one("SELECT COUNT(*) FROM voids WHERE order_item_id = '" + kept + "'"),
              status == "comped" ? "2/0" : status == "voided" ? "0/2" : "0/0");
    for (const char* table : {"kds_ticket_items", "comps", "voids"})
      EXPECT_EQ(t.one(std::string("SELECT COUNT(*) FROM ") + table +
                      " WHERE order_item_id NOT IN (SELECT id FROM order_items)"),
                "0")
          << table;
  }
}

// Two soups of one order go to two children and fold back into the first. The discount the
// parent gave the second, the one its child gave it and the kitchen calls naming it all name the
// first afterwards: the parent's discount still counts, and no call names a line that is gone.
TEST(ChildOrders, DiscountsAndKitchenCallsOnAFoldedLineNameTheLineItJoined) {
  SplitFloor f;
  f.lay_order("p");
  f.lay_line("p", "A", 1, 1000);
  f.lay_line("p", "C", 1, 1000);
  f.lay_discount("p", "dParent", "C", 100);
  ASSERT_EQ(f.total_of("p"), 1900);
  ASSERT_TRUE(f.send("order.split_orders",
                     {{"orderId", "p"}, {"children", {takes({{"A", 1}}), takes({{"C", 1}})}}}));
  const auto second = f.one("SELECT order_id FROM order_items WHERE id = 'C'");
  f.lay_discount(second, "dChild", "C", 50);
  auto flag = [&](const std::string& id, Json lines) {
    Json p = {{"flagId", id}, {"ticketId", "k1"}, {"reason", "where is it"},
              {"flaggedByStaffId", "ana"}, {"supersedes", Json::array()}};
    if (!lines.is_null()) p["orderItemIds"] = std::move(lines);
    f.lay({SplitFloor::event("ticket.flagged", "p", std::move(p))});
  };
  flag("both", {"C", "A"});
  flag("folded", {"C"});
  flag("other", {"A"});
  flag("ticket", nullptr);
  auto undone = f.send("order.unsplit_orders", {{"orderId", "p"}});
  ASSERT_TRUE(undone) << undone.error().display();
  ASSERT_EQ(f.rows("SELECT id, qty FROM order_items WHERE order_id = 'p'"), (Rows{{"A", "2"}}));
  // The parent's, the child's and the one the split carried to the child.
  EXPECT_EQ(f.rows("SELECT COUNT(*), COUNT(DISTINCT order_item_id), MIN(order_item_id) "
                   "FROM discounts"),
            (Rows{{"3", "1", "A"}}));
  EXPECT_EQ(f.total_of("p"), 1900);
  EXPECT_EQ(f.rows("SELECT id, order_item_ids FROM ticket_flags ORDER BY id"),
            (Rows{{"both", R"(["A"])"}, {"folded", R"(["A"])"}, {"other", R"(["A"])"},
                  {"ticket", "NULL"}}));
  f.expect_rebuild_equals_live();
}

TEST(ChildOrders, FoldingBackKeepsEveryQuantityAndAmountOfTheLines) {
  SplitFloor f;
  f.lay_order("p");
  f.lay_line("p", "A", 3, 1091, {{"vatRemovedMinor", 109}});
  const Json cheese = {{"catalogItemId", "cheese"}, {"measure", "kg"}, {"unitPriceMinor", 2000}};
  Json weighed = cheese;
  weighed["qtyMilli"] = 750;
  f.lay_line("p", "M", 1, 1500, weighed);
  weighed["qtyMilli"] = 500;
  f.lay_line("p", "N", 1, 1000, weighed);
  ASSERT_TRUE(f.send("order.split_orders",
                     {{"orderId", "p"},
                      {"children", {takes({{"A", 1}, {"M", 1}}), takes({{"A", 2}, {"N", 1}})}}}));
  auto undone = f.send("order.unsplit_orders", {{"orderId", "p"}});
  ASSERT_TRUE(undone) << undone.error().display();
  EXPECT_EQ(f.rows("SELECT catalog_item_id, qty, qty_milli, line_total_minor, vat_removed_minor "
                   "FROM order_items WHERE order_id = 'p' ORDER BY 1"),
            (Rows{{"cheese", "1", "1250", "2500", "0"}, {"soup", "3", "3000", "1091", "109"}}));
  f.expect_rebuild_equals_live();
}

TEST(ChildOrders, SharesCarryTheChargesApportionedAndShareLinesPerVatGroup) {
  SplitFloor f;
  f.lay_order("p", Json::array({charge("svc", "fixed_per_order", 301)}), {},
              {{"orderNumber", 42}});
  f.lay_line("p", "A", 1, 399);
  f.lay_line("p", "B", 1, 200, {{"vatBp", 2000}});
  ASSERT_EQ(f.total_of("p"), 900);
  // A child owing no more than its part of the charge (1 of 301) has nothing left for a share.
  EXPECT_EQ(refusal_of(f.send("order.split_orders",
                              {{"orderId", "p"}, {"children", {owes(1), owes(899)}}}))
                .message,
            "a share that does not cover its part of the charges is not a share");
  auto split = f.send("order.split_orders", {{"orderId", "p"}, {"children", {owes(600), owes(300)}}});
  ASSERT_TRUE(split) << split.error().display();
  const auto kid = f.one("SELECT id FROM orders WHERE order_number_suffix = 1");
  EXPECT_EQ(f.rows("SELECT o.order_number_suffix, c.amount_config_minor FROM order_charges c "
                   "JOIN orders o ON o.id = c.order_id WHERE o.parent_order_id = 'p' "
                   "ORDER BY 1"),
            (Rows{{"1", "201"}, {"2", "100"}}));
  // 399 and 200 over the groups 10 % : 20 % weighted 399 : 200.
  EXPECT_EQ(f.rows("SELECT o.order_number_suffix, i.name, i.vat_bp, i.line_total_minor, i.status, "
                   "i.source FROM order_items i JOIN orders o ON o.id = i.order_id "
                   "WHERE o.parent_order_id = 'p' ORDER BY 1, 3"),
            (Rows{{"1", "Share of #42", "1000", "266", "no_kitchen", "share"},
                  {"1", "Share of #42", "2000", "133", "no_kitchen", "share"},
                  {"2", "Share of #42", "1000", "134", "no_kitchen", "share"},
                  {"2", "Share of #42", "2000", "66", "no_kitchen", "share"}}));
  EXPECT_EQ(f.total_of(kid), 600);
  EXPECT_EQ(f.rows("SELECT order_id FROM order_items WHERE id IN ('A', 'B')"),
            (Rows{{"p"}, {"p"}}));
  // Undone, the share lines stay with their children and the parent's lines never left.
  ASSERT_TRUE(f.send("order.unsplit_orders", {{"orderId", "p"}}));
  EXPECT_EQ(f.total_of("p"), 900);
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM order_items WHERE source = 'share' AND order_id != 'p'"),
            "4");
}

// A carried charge follows the children's weights and each child still comes to its part: a fixed
// discount-kind charge over shares (1000 less 100, owed 600 and 300), and a cover of 150 for each
// of 2 guests over children that take lines of 900 and 300 and give no guest counts.
TEST(ChildOrders, CarriedChargesLeaveEachChildAtItsPart) {
  struct Case {
    const char* what;
    Json charges;
    std::optional<std::int64_t> guests;
    Json children;
    Rows carried;  // per child: its part of the charge, its total
  };
  const std::vector<Case> cases = {
      {"a fixed discount over shares",
       Json::array({charge("off", "fixed_per_order", 100, {{"kind", "discount"}})}),
       std::nullopt,
       {owes(600), owes(300)},
       {{"1", "67", "600"}, {"2", "33", "300"}}},
      {"covers over lines without guest counts",
       Json::array({charge("cover", "fixed_per_guest", 150)}),
       2,
       {takes({{"L1", 1}}), takes({{"L2", 1}})},
       {{"1", "225", "1125"}, {"2", "75", "375"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SplitFloor f;
    f.lay_order("p", k.charges, k.guests);
    if (k.guests) {
      f.lay_line("p", "L1", 1, 900);
      f.lay_line("p", "L2", 1, 300, {{"catalogItemId", "wine"}});
    } else {
      f.lay_line("p", "L1", 1, 1000);
    }
    auto split = f.send("order.split_orders", {{"orderId", "p"}, {"children", k.children}});
    ASSERT_TRUE(split) << split.error().display();
    Rows carried;
    for (const auto& row : f.rows("SELECT o.order_number_suffix, c.amount_config_minor, o.id "
                                  "FROM order_charges c JOIN orders o ON o.id = c.order_id "
                                  "WHERE o.parent_order_id = 'p' ORDER BY 1"))
      carried.push_back({row.at(0), row.at(1), std::to_string(f.total_of(row.at(2)))});
    EXPECT_EQ(carried, k.carried);
  }
}

TEST(ChildOrders, AChildOpenedForACustomerCarriesThem) {
  Table42 t;
  t.exec("INSERT INTO customers (id, kind, display_name, created_at, updated_at) VALUES "
         "('kim', 'individual', 'Kim', 't', 't')");
  Json first = owes(610);
  first["customerId"] = "kim";
  auto split = t.split({first, owes(600)});
  ASSERT_TRUE(split) << split.error().display();
  EXPECT_EQ(split->events.at(1).type, "order.customer_assigned");
  EXPECT_EQ(t.rows("SELECT order_number_suffix, customer_id FROM orders WHERE parent_order_id = "
                   "'p' ORDER BY 1"),
            (Rows{{"1", "kim"}, {"2", "NULL"}}));
}

TEST(ChildOrders, RefusalsNameTheirReasonAndStoreNothing) {
  Table42 t;
  t.exec("INSERT INTO customers (id, kind, display_name, archived, created_at, updated_at) "
         "VALUES ('old', 'individual', 'Old', 1, 't', 't')");
  Json archived = owes(610);
  archived["customerId"] = "old";
  Json mixed = owes(610);
  mixed["lines"] = takes({{"A", 3}})["lines"];
  struct Case {
    const char* what;
    Json children;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"one child", {owes(1210)}, "a split needs at least two orders"},
      {"a share with lines", {mixed, owes(600)},
       "one split cannot mix children that take lines with children that owe a share"},
      {"lines and shares", {takes({{"A", 3}, {"B", 1}}), owes(600)},
       "one split cannot mix children that take lines with children that owe a share"},
      {"a share of nothing", {owes(0), owes(1210)}, "every order in a split must come to something"},
      {"shares short of the total", {owes(610), owes(599)},
       "the shares claim 1209 against an order total of 1210"},
      {"an archived customer", {archived, owes(600)}, "that customer is archived"},
      {"an unclaimed line", {takes({{"A", 1}}), takes({{"A", 2}})},
       "line B is 1 on the order and 0 on the checks"},
  };
  const auto before = t.one("SELECT COUNT(*) FROM order_events");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal_of(t.split(c.children)).message, c.message);
  }
  EXPECT_EQ(t.one("SELECT COUNT(*) FROM order_events"), before);
}

TEST(ChildOrders, StateRefusalsBeforeAndAfterTheSplit) {
  const char* stranded =
      "money has already been taken against this order — splitting it now would strand that "
      "payment";
  {
    Table42 t;
    t.lay_tender("p", "t1", 100);
    EXPECT_EQ(refusal_of(t.split({owes(610), owes(600)})).message, stranded);
  }
  {
    Table42 t;
    ASSERT_TRUE(t.send("order.split", {{"orderId", "p"}, {"checks", {owes(610), owes(600)}}}));
    EXPECT_EQ(refusal_of(t.split({owes(610), owes(600)})).message,
              "this order is already split into checks — undo that first");
  }
  {
    Table42 t;
    t.exec("INSERT INTO loyalty_holds (id, customer_id, program_id, reward_id, reward_name, cost, "
           "discount_id, order_id, created_at) VALUES ('h', 'kim', 'p1', 'r', 'Coffee', 5, 'dO', "
           "'p', 't')");
    EXPECT_EQ(refusal_of(t.split({owes(610), owes(600)})).message,
              "A loyalty reward is on this order — remove it, split, then apply it to the guest's "
              "own order.");
  }
  Table42 t;
  ASSERT_TRUE(t.split({owes(610), owes(600)}));
  const auto kids = t.children();
  EXPECT_EQ(refusal_of(t.split({owes(305), owes(305)}, kids[0])).message,
            "this is already one part of a split bill — undo the split and split the whole bill "
            "again");
  EXPECT_EQ(refusal_of(t.split({owes(605), owes(605)})).message, "order p is split");
  t.lay_tender(kids[1], "t2", 10);
  EXPECT_EQ(refusal_of(t.unsplit("p")).message,
            "a part of this split has already been paid — undoing it would need a refund");
  EXPECT_EQ(refusal_of(t.unsplit("nope")).message, "this order is not split into orders");
}

// A share of the bill pays for the parent's lines, whose own discounts count there: the share's
// part of them, carried by the split, is taken off only with the split, or the guest would pay
// for more than the day sold. What the child gives itself afterwards is its own to take back. A
// share owes its part: closing it unpaid is refused, never taken for an unused order and voided.
TEST(ChildOrders, AShareKeepsWhatTheSplitCarriedAndIsNeverVoidedAsUnused) {
  SplitFloor f;
  f.lay_order("p", Json::array({charge("off", "fixed_per_order", 100, {{"kind", "discount"}})}));
  f.lay_line("p", "A", 1, 1000);
  f.lay_discount("p", "dO", std::nullopt, 100);
  ASSERT_EQ(f.total_of("p"), 800);
  ASSERT_TRUE(f.send("order.split_orders",
                     {{"orderId", "p"}, {"children", {owes(400), owes(400)}}}));
  const auto kid = f.one("SELECT id FROM orders WHERE parent_order_id = 'p' "
                         "AND order_number_suffix = 1");
  const auto carried = f.one("SELECT id FROM discounts WHERE order_id = '" + kid + "'");
  const std::string refused =
      "a discount that came with a share of the bill cannot be removed — undo the split first";
  EXPECT_EQ(refusal_of(f.send("discount.remove", {{"discountId", carried}})).message, refused);
  EXPECT_EQ(refusal_of(f.send("order.remove_charge",
                              {{"orderId", kid}, {"chargeId", "off"}, {"reason", "regular"}}))
                .message,
            refused);
  EXPECT_EQ(f.total_of(kid), 400);
  f.lay_discount(kid, "own", std::nullopt, 50);
  auto own = f.send("discount.remove", {{"discountId", "own"}});
  EXPECT_TRUE(own) << own.error().display();

  EXPECT_EQ(refusal_of(f.send("order.close", {{"orderId", kid}})).message,
            "order not fully tendered: 0 of 400 minor units");
  EXPECT_EQ(f.one("SELECT status FROM orders WHERE id = '" + kid + "'"), "open");
}

}  // namespace child_orders_test
