// A day that uses every split and type-change command, refusals included: rebuilding the read
// tables from the log gives exactly the rows live application left.
#include <gtest/gtest.h>

#include "splits/split_floor.hpp"

namespace split_day_rebuild_test {

using corvanto::records::Json;
using corvanto::split_floor::charge;
using corvanto::split_floor::SplitFloor;

Json claim(const std::string& line, int qty) { return {{"orderItemId", line}, {"qty", qty}}; }

TEST(SplitDay, RebuildGivesTheLiveReadTables) {
  SplitFloor f;
  auto ok = [&](const std::string& kind, Json payload, const std::string& actor = "ana") {
    auto handled = f.send(kind, std::move(payload), actor);
    EXPECT_TRUE(handled) << kind << ": " << handled.error().display();
    return handled;
  };
  // Checks: split by lines, undo, split by amounts.
  f.lay_order("c", Json::array({charge("guest", "fixed_per_guest", 100)}), 3);
  f.lay_line("c", "c1", 3, 900);
  f.lay_line("c", "c2", 1, 300);
  f.lay_discount("c", "cd", "c2", 50);
  ok("order.split", {{"orderId", "c"},
                     {"checks", {{{"lines", {claim("c1", 2)}}, {"covers", 2}},
                                 {{"lines", {claim("c1", 1), claim("c2", 1)}}, {"covers", 1}}}}});
  ok("order.unsplit", {{"orderId", "c"}});
  ok("order.split", {{"orderId", "c"}, {"checks", {{{"amountMinor", 650}}, {{"amountMinor", 800}}}}});

  // Child orders taking lines, one line cut, then folded back.
  f.lay_order("p", Json::array({charge("svc", "percent", 1000)}), {}, {{"orderNumber", 7}});
  f.lay_line("p", "p1", 3, 600);
  f.lay_line("p", "p2", 2, 400, {{"catalogItemId", "wine"}});
  f.lay_discount("p", "pd", std::nullopt, 100);
  f.lay_discount("p", "pl", "p2", 40);
  ok("order.split_orders",
     {{"orderId", "p"},
      {"children", {{{"lines", {claim("p1", 1), claim("p2", 1)}}, {"guestCount", 1}},
                    {{"lines", {claim("p1", 2), claim("p2", 1)}}, {"guestCount", 2}}}}});
  const auto kid = f.one("SELECT id FROM orders WHERE parent_order_id = 'p' AND "
                         "order_number_suffix = 2");
  ok("order.unsplit_orders", {{"orderId", kid}});

  // Child orders owing shares, left split.
  f.lay_order("s", Json::array({charge("fee", "fixed_per_order", 90)}));
  f.lay_line("s", "s1", 1, 500);
  f.lay_line("s", "s2", 1, 210, {{"vatBp", 2000}});
  ok("order.split_orders", {{"orderId", "s"},
                            {"children", {{{"amountMinor", 400}}, {{"amountMinor", 400}}}}});

  // A type change, and a refused one that stores nothing.
  f.lay_order("t", Json::array(), 2, {{"tableId", "T9"}});
  f.lay_line("t", "t1", 1, 450);
  ok("order.change_type", {{"orderId", "t"}, {"orderType", "take_away"}});
  EXPECT_FALSE(f.send("order.change_type", {{"orderId", "t"}, {"orderType", "take_away"}}));
  EXPECT_FALSE(f.send("order.unsplit", {{"orderId", "t"}}));

  // A paid order rung as the wrong type: returned and rung again as take-away.
  ok("register.open", {{"openingFloatMinor", 0}}, "mia");
  f.lay_order("k", Json::array(), 2);
  f.lay_line("k", "k1", 2, 600);
  f.lay_tender("k", "kt", 600);
  f.lay({SplitFloor::event("order.closed", "k",
                           {{"totalMinor", 600}, {"closedByStaffId", "ana"}})});
  ok("order.correct_type", {{"orderId", "k"}, {"orderType", "take_away"}}, "mia");
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM order_items WHERE status = 'no_kitchen' AND order_id "
                  "IN (SELECT id FROM orders WHERE order_type = 'take_away' AND status = 'open')"),
            "1");

  EXPECT_EQ(f.one("SELECT COUNT(DISTINCT type) FROM order_events WHERE type IN ('order.split', "
                  "'order.unsplit', 'order.split_into_orders', 'order.split_undone', "
                  "'order.type_changed', 'item.transferred', 'item.share_added')"),
            "7");
  f.expect_rebuild_equals_live();
}

}  // namespace split_day_rebuild_test
