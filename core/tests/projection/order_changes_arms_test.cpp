// What bill splits, type changes, customers on orders and VAT exemptions write into the read
// tables. The orders and lines they change are laid down directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "projection/arms_changes.hpp"
#include "support/live_log.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace order_changes_arms_test {

namespace support = corvanto::support;
using support::Json;
using Rows = std::vector<std::vector<std::string>>;

// Members are built in declaration order and each needs the one before: conn refers to the
// connection owned by venue, and log is built on conn. Moving venue below either of them would use
// it before it exists. GoogleTest makes a new fixture for each test, so no rows carry over between
// tests.
struct OrderChangeArms : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  support::LiveLog log{conn};

  // The support:: qualifier is needed, because a plain rows(...) would resolve to this member and
  // not to the free function. Each value is compared as text, with SQL NULL reading as "NULL".
  Rows rows(const std::string& sql) { return support::rows(conn, sql); }

  // Group and option are the same for every row made here, so two modifiers differ only in id,
  // line and price delta. That lets a test tell matching by row id from matching by catalog
  // option.
  void add_modifier(const std::string& id, const std::string& line, std::int64_t delta) {
    venue.exec(
        "INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, "
        "modifier_id, name, price_delta_minor, created_at) VALUES ('" +
        id + "', '" + line + "', 'g', 'cheese', 'Cheese', " + std::to_string(delta) + ", 't')");
  }
  // The label 'Old' and the 1000 percent_bp are values no event here carries, so a charge row that
  // was not fully replaced shows up in the comparison.
  void add_charge(const std::string& order, const std::string& charge, int removed) {
    venue.exec(
        "INSERT INTO order_charges (order_id, charge_id, label, kind, basis, percent_bp, "
        "removed, created_at) VALUES ('" +
        order + "', '" + charge +
        "', 'Old', 'charge', "
        "'percent', 1000, " +
        std::to_string(removed) + ", 't')");
  }
  // A line with a total and some VAT taken out already.
  void priced_line(const std::string& id, const std::string& order,
                   std::optional<std::string> vat_bp, std::int64_t total) {
    // The row must exist before the UPDATE below can set its total. The 7 in vat_removed_minor is
    // a marker: it survives unless an event writes that column. The UPDATE leaves updated_at at
    // its starting "t", so a later change of that time comes from an event.
    support::add_line(venue, id, order, vat_bp);
    venue.exec("UPDATE order_items SET line_total_minor = " + std::to_string(total) +
               ", vat_removed_minor = 7 WHERE id = '" + id + "'");
  }
};

// Covers and customer are left out, so a check built here stores NULL for them unless the test
// adds the fields.
Json check(const char* id, const char* kind, std::int64_t amount, std::int64_t seq, Json lines) {
  return {{"checkId", id},
          {"kind", kind},
          {"amountMinor", amount},
          {"seq", seq},
          {"lines", std::move(lines)}};
}
Json share(const char* line, std::int64_t qty, std::int64_t amount) {
  return {{"orderItemId", line}, {"qty", qty}, {"amountMinor", amount}};
}

// Two orders are split so that the unsplit of one can be seen to spare the checks of the other.
TEST_F(OrderChangeArms, ChecksOfASplitAreReplacedByKeyAndUnsplitRemovesOnlyTheirOrders) {
  support::add_order(venue, "o1");
  support::add_order(venue, "o2");
  // Line l1 is listed twice on purpose. Only its second share is stored, and the surviving shares
  // add up to the check amount: 600 + 100 = 700.
  Json first =
      check("k1", "line", 700, 0, {share("l1", 1, 300), share("l1", 2, 600), share("l2", 1, 100)});
  // The optional fields are set on k1 alone, which leaves k2 to show that missing ones become
  // NULL.
  first["covers"] = 2;
  first["customerId"] = "c1";
  first["customerDisplayName"] = "Ada";
  const Json split = {{"checks", {first, check("k2", "line", 300, 1, {share("l1", 1, 300)})}},
                      {"splitByStaffId", "s1"}};
  log.add("order.split", split, "o1");
  // Applying the same split again leaves the same rows, with the later time.
  auto e = log.add("order.split", split, "o1");
  // An empty lines array and a null staff id are both accepted. The check is written, but it adds
  // no rows to check_lines.
  auto other = log.add(
      "order.split",
      {{"checks", {check("k9", "amount", 50, 0, Json::array())}}, {"splitByStaffId", nullptr}},
      "o2");

  // The times tell the events apart: k1 and k2 carry the created_at of the repeated split, k9 that
  // of its own.
  EXPECT_EQ(rows("SELECT id, order_id, kind, amount_minor, covers, seq, created_at, customer_id, "
                 "customer_display_name FROM checks ORDER BY id"),
            (Rows{{"k1", "o1", "line", "700", "2", "0", e.created_at, "c1", "Ada"},
                  {"k2", "o1", "line", "300", "NULL", "1", e.created_at, "NULL", "NULL"},
                  {"k9", "o2", "amount", "50", "NULL", "0", other.created_at, "NULL", "NULL"}}));
  // One row per check and line: the later share of a line listed twice wins.
  EXPECT_EQ(rows("SELECT check_id, order_item_id, qty, amount_minor FROM check_lines "
                 "ORDER BY check_id, order_item_id"),
            (Rows{{"k1", "l1", "2", "600"}, {"k1", "l2", "1", "100"}, {"k2", "l1", "1", "300"}}));
  // A bill split into checks stays an open order, untouched.
  EXPECT_EQ(rows("SELECT status, updated_at FROM orders WHERE id = 'o1'"), (Rows{{"open", "t"}}));

  // The checks go together with their lines. Every check_lines row belonged to k1 or k2, so that
  // table ends up empty while k9 stays in checks.
  log.add("order.unsplit", {{"unsplitByStaffId", "s1"}}, "o1");
  EXPECT_EQ(rows("SELECT id FROM checks"), (Rows{{"k9"}}));
  EXPECT_EQ(rows("SELECT check_id FROM check_lines"), Rows{});
  // Nothing left to take away is no error.
  log.add("order.unsplit", Json::object(), "o1");
}

// Splitting into orders changes only the parent; undoing it changes the parent and the children
// named in the payload. The order "other" appears in neither event and must keep its status and
// time.
TEST_F(OrderChangeArms, SplitIntoOrdersAndItsUndoingSetTheStatuses) {
  for (const char* id : {"p", "c1", "c2", "other"}) support::add_order(venue, id);
  auto split = log.add("order.split_into_orders",
                       {{"childOrderIds", {"c1", "c2"}}, {"splitByStaffId", "s1"}}, "p");
  // The query runs again on each call. Sorting by id fixes the positions used further down: 0 is
  // c1, 1 is c2, 2 is other and 3 is p.
  auto status = [&] { return rows("SELECT id, status, updated_at FROM orders ORDER BY id"); };
  EXPECT_EQ(status(), (Rows{{"c1", "open", "t"},
                            {"c2", "open", "t"},
                            {"other", "open", "t"},
                            {"p", "split", split.created_at}}));

  // The children are named in the opposite order from the split, which makes no difference to the
  // result.
  auto undone = log.add("order.split_undone",
                        {{"childOrderIds", {"c2", "c1"}}, {"unsplitByStaffId", nullptr}}, "p");
  const auto& at = undone.created_at;
  EXPECT_EQ(status(), (Rows{{"c1", "unsplit", at},
                            {"c2", "unsplit", at},
                            {"other", "open", "t"},
                            {"p", "open", at}}));

  // With no children listed only the parent reopens.
  venue.exec("UPDATE orders SET status = 'split' WHERE id = 'other'");
  log.add("order.split_undone", {{"childOrderIds", Json::array()}, {"unsplitByStaffId", "s1"}},
          "other");
  EXPECT_EQ(status()[2][1], "open");
  // c1 was closed by the earlier undo and is not named in this one, so it must not change.
  EXPECT_EQ(status()[0][1], "unsplit");
}

// The smallest payload the tests use: nothing added, dropped or repriced, and no table, guest
// count or price list. Tests add the fields they need. The channel is given separately from the
// type because the two are stored independently, as the last change in the test below shows with
// dine_in over the delivery channel.
Json type_change(const char* from, const char* to, const char* channel) {
  return {{"from", from},
          {"to", to},
          {"channel", channel},
          {"chargesAdded", Json::array()},
          {"chargesDropped", Json::array()},
          {"lines", Json::array()},
          {"repriced", false},
          {"changedByStaffId", "s1"}};
}

TEST_F(OrderChangeArms, TypeChangeRestampsTheOrderItsChargesLinesAndModifiersById) {
  support::add_order(venue, "o");
  // The change treats these three differently: the table is cleared because the event names none,
  // while the guest count and the price list stay.
  venue.exec(
      "UPDATE orders SET table_id = 'T1', guest_count = 3, price_list_id = 'pl-a' "
      "WHERE id = 'o'");
  add_charge("o", "service", 0);
  add_charge("o", "packing", 1);  // struck, and configured again for the new channel
  priced_line("l1", "o", "1800", 1000);
  priced_line("l2", "o", "1800", 500);
  // Gives l2 a natural rate to lose. Its entry in the event has no vatBpNatural, and without this
  // value a NULL afterwards would prove nothing.
  venue.exec("UPDATE order_items SET vat_bp_natural = 2000 WHERE id = 'l2'");
  // Both modifiers are the same catalog option; only the row named by id is repriced.
  add_modifier("m1", "l1", 50);
  add_modifier("m2", "l2", 50);

  Json change = type_change("dine_in", "take_away", "takeaway");
  change["chargesDropped"] = {"service"};
  // Packing leaves out kind and appliesToFixedCharges, which are stored as "charge" and 0. Its old
  // row had percent 1000 and removed 1; the new one has percent NULL, amount 100 and removed 0, so
  // nothing of the old row is merged in. Bag gives the opposite choice for each field.
  change["chargesAdded"] = {{{"chargeId", "packing"},
                             {"label", "Packing"},
                             {"basis", "fixed_per_order"},
                             {"amountMinor", 100},
                             {"removalRequiresApproval", false}},
                            {{"chargeId", "bag"},
                             {"label", "Bag"},
                             {"kind", "discount"},
                             {"basis", "percent"},
                             {"percentBp", 500},
                             {"appliesToFixedCharges", true},
                             {"removalRequiresApproval", true}}};
  // Three cases: l1 carries everything, l2 only the to-go flag, and "gone" has no row, which must
  // pass without an error and without creating one.
  change["lines"] = {{{"orderItemId", "l1"},
                      {"toGo", true},
                      {"vatBp", 1000},
                      {"vatBpNatural", nullptr},
                      {"unitPriceMinor", 450},
                      {"lineTotalMinor", 900},
                      {"modifiers", {{{"id", "m1"}, {"priceDeltaMinor", -30}}}}},
                     {{"orderItemId", "l2"}, {"toGo", true}},
                     {{"orderItemId", "gone"}, {"toGo", true}, {"vatBp", 0}}};
  change["priceListId"] = "pl-b";  // not repriced: the list stays
  auto e = log.add("order.type_changed", change, "o");

  // The previous type comes from the change, and both type_changed_at and updated_at take the time
  // of the event.
  EXPECT_EQ(rows("SELECT order_type, channel, table_id, guest_count, previous_order_type, "
                 "type_changed_at, updated_at, price_list_id FROM orders"),
            (Rows{{"take_away", "takeaway", "NULL", "3", "dine_in", e.created_at, e.created_at,
                   "pl-a"}}));
  EXPECT_EQ(rows("SELECT charge_id, label, kind, basis, percent_bp, amount_config_minor, "
                 "applies_to_fixed, removal_requires_approval, removed, created_at "
                 "FROM order_charges ORDER BY charge_id"),
            (Rows{{"bag", "Bag", "discount", "percent", "500", "NULL", "1", "1", "0", e.created_at},
                  {"packing", "Packing", "charge", "fixed_per_order", "NULL", "100", "0", "0", "0",
                   e.created_at}}));
  // Prices only where given; rates as given, absent clearing them; the update time stays.
  EXPECT_EQ(rows("SELECT id, to_go, vat_bp, vat_bp_natural, unit_price_minor, line_total_minor, "
                 "vat_removed_minor, updated_at FROM order_items ORDER BY id"),
            (Rows{{"l1", "1", "1000", "NULL", "450", "900", "7", "t"},
                  {"l2", "1", "NULL", "NULL", "500", "500", "7", "t"}}));
  // Only m1 is named under l1, so m2 keeps 50 although it is the same option.
  EXPECT_EQ(rows("SELECT id, price_delta_minor FROM order_item_modifiers ORDER BY id"),
            (Rows{{"m1", "-30"}, {"m2", "50"}}));

  // Back to dine-in at a table for four, repriced to no list.
  Json back = type_change("take_away", "dine_in", "dine_in");
  back["tableId"] = "T2";
  back["guestCount"] = 4;
  // With repriced true the price list is written even when the payload has none, so pl-a becomes
  // NULL. With repriced false, as in the first change, a list in the payload is ignored.
  back["repriced"] = true;
  log.add("order.type_changed", back, "o");
  EXPECT_EQ(rows("SELECT order_type, table_id, guest_count, previous_order_type, price_list_id "
                 "FROM orders"),
            (Rows{{"dine_in", "T2", "4", "take_away", "NULL"}}));

  // A count given to a type other than dine-in, or none given, leaves the count alone.
  Json away = type_change("dine_in", "delivery", "delivery");
  // The 9 must not be stored, since the new type is delivery; the 4 from the previous change is
  // still there at the end.
  away["guestCount"] = 9;
  away["repriced"] = true;
  away["priceListId"] = "pl-c";
  log.add("order.type_changed", away, "o");
  // No table, count or list is given and repriced is false, so this change leaves the count at 4
  // and the list at pl-c, and the table is NULL.
  log.add("order.type_changed", type_change("delivery", "dine_in", "delivery"), "o");
  EXPECT_EQ(rows("SELECT order_type, channel, table_id, guest_count, price_list_id FROM orders"),
            (Rows{{"dine_in", "delivery", "NULL", "4", "pl-c"}}));
}

// Group, exemption, price list and line rates are left out. An assignment without them stores no
// group and an exemption of 0.
Json assigned(const char* customer, const char* name) {
  return {{"customerId", customer},
          {"kind", "individual"},
          {"displayName", name},
          {"assignedByStaffId", "s1"}};
}

TEST_F(OrderChangeArms, CustomerAssignmentSetsTheCustomerAndOnlyTheRatesOfItsLines) {
  support::add_order(venue, "o");
  venue.exec("UPDATE orders SET price_list_id = 'pl-a' WHERE id = 'o'");
  priced_line("l1", "o", "1800", 1000);

  Json exempt = assigned("c1", "Ada");
  exempt["groupId"] = "trade";
  exempt["vatExempt"] = true;
  exempt["priceListId"] = "pl-x";  // not reselected: ignored
  // Only the two rates may reach the line. The total 1 and removed VAT 2 differ from the stored
  // 1000 and 7, so writing them would fail the comparison. The entry for "missing" matches no row
  // and is no error.
  exempt["restampedLines"] = {{{"orderItemId", "l1"},
                               {"vatBp", 0},
                               {"vatBpNatural", 1800},
                               {"lineTotalMinor", 1},
                               {"vatRemovedMinor", 2}},
                              {{"orderItemId", "missing"}, {"vatBp", 0}}};
  auto e = log.add("order.customer_assigned", exempt, "o");
  // Later checks index into this column order: 2 is the group and 4 the price list.
  auto order = [&] {
    return rows(
        "SELECT customer_id, customer_display_name, customer_group_id, "
        "customer_vat_exempt, price_list_id, updated_at FROM orders");
  };
  auto line = [&] {
    return rows(
        "SELECT vat_bp, vat_bp_natural, line_total_minor, vat_removed_minor, updated_at "
        "FROM order_items");
  };
  EXPECT_EQ(order(), (Rows{{"c1", "Ada", "trade", "1", "pl-a", e.created_at}}));
  // Unlike a type change, a restamp for a customer also moves the line's updated_at to the event
  // time.
  EXPECT_EQ(line(), (Rows{{"0", "1800", "1000", "7", e.created_at}}));

  // Empty id and name, as a kiosk receives them, leave no customer; a reselection without a list
  // clears it.
  Json withheld = assigned("", "");
  withheld["priceListReselected"] = true;
  e = log.add("order.customer_assigned", withheld, "o");
  EXPECT_EQ(order(), (Rows{{"NULL", "NULL", "NULL", "0", "NULL", e.created_at}}));

  // Assigns the customer again so that the clearing below has something to remove. Without the
  // restamped lines, l1 stays at rate 0 with natural rate 1800, the state the clearing must undo.
  exempt.erase("restampedLines");
  log.add("order.customer_assigned", exempt, "o");
  // An ASSERT stops the test here if the assignment did not take; otherwise the clearing could
  // pass on an order that was already empty.
  ASSERT_EQ(order()[0][2], "trade");
  // Clearing writes the given rate but always ends with no natural rate: the 5 is dropped for
  // NULL, and the total 9 is ignored as in an assignment.
  e = log.add(
      "order.customer_cleared",
      {{"customerId", "c1"},
       {"priceListReselected", true},
       {"priceListId", "pl-b"},
       {"restampedLines",
        {{{"orderItemId", "l1"}, {"vatBp", 1800}, {"vatBpNatural", 5}, {"lineTotalMinor", 9}}}},
       {"clearedByStaffId", "s1"}},
      "o");
  EXPECT_EQ(order(), (Rows{{"NULL", "NULL", "NULL", "0", "pl-b", e.created_at}}));
  EXPECT_EQ(line(), (Rows{{"1800", "NULL", "1000", "7", e.created_at}}));

  // Not reselected: the list stays.
  log.add("order.customer_cleared", {{"customerId", "c1"}, {"clearedByStaffId", "s1"}}, "o");
  EXPECT_EQ(order()[0][4], "pl-b");
}

TEST_F(OrderChangeArms, VatExemptionKeepsItsCheckRecordInDeclaredOrderAndRestampsLines) {
  support::add_order(venue, "o");
  // Applying an exemption must leave this flag at 1, and removing one must set it to 0.
  venue.exec("UPDATE orders SET customer_vat_exempt = 1 WHERE id = 'o'");
  priced_line("l1", "o", "1800", 1180);
  priced_line("l2", "o", std::nullopt, 300);

  // The verification keys are deliberately out of order; they are stored as outcome, source,
  // checkedAt, detail. The detail is a string that happens to hold JSON, so its quotes are stored
  // escaped and it is not nested as an object. For l1 the figures agree: 1000 + 180 = 1180, the
  // total before.
  const Json applied = {{"basis", "ge-172-5"},
                        {"reference", "CERT-1"},
                        {"removesVat", true},
                        {"verification",
                         {{"detail", R"({"id":1})"},
                          {"checkedAt", "2025-03-01T09:00:00Z"},
                          {"outcome", "verified"},
                          {"source", "registry"}}},
                        {"restampedLines",
                         {{{"orderItemId", "l1"},
                           {"vatBp", 0},
                           {"vatBpNatural", 1800},
                           {"lineTotalMinor", 1000},
                           {"vatRemovedMinor", 180}},
                          {{"orderItemId", "l2"}, {"vatBp", 0}}}},
                        {"appliedByStaffId", "s1"},
                        {"approvedByStaffId", "m1"}};
  auto e = log.add("order.vat_exemption_applied", applied, "o");
  auto order = [&] {
    return rows(
        "SELECT vat_exemption_basis, vat_exemption_reference, vat_exemption_removes_vat, "
        "vat_exemption_verification, customer_vat_exempt, updated_at FROM orders");
  };
  auto lines = [&] {
    return rows(
        "SELECT id, vat_bp, vat_bp_natural, line_total_minor, vat_removed_minor, "
        "updated_at FROM order_items ORDER BY id");
  };
  EXPECT_EQ(
      order(),
      (Rows{{"ge-172-5", "CERT-1", "1",
             R"({"outcome":"verified","source":"registry","checkedAt":"2025-03-01T09:00:00Z",)"
             R"("detail":"{\"id\":1}"})",
             "1", e.created_at}}));
  // Here totals and removed VAT are written, but only where given: l2 sends just a rate and keeps
  // its 300 and 7.
  EXPECT_EQ(lines(), (Rows{{"l1", "0", "1800", "1000", "180", e.created_at},
                           {"l2", "0", "NULL", "300", "7", e.created_at}}));

  // Taking it back also ends the exemption that came with the customer; a line without a
  // natural rate is left without one.
  e = log.add(
      "order.vat_exemption_removed",
      {{"restampedLines",
        {{{"orderItemId", "l1"}, {"vatBp", 1800}, {"lineTotalMinor", 1180}, {"vatRemovedMinor", 0}},
         {{"orderItemId", "l2"}}}},
       {"removedByStaffId", "s1"}},
      "o");
  EXPECT_EQ(order(), (Rows{{"NULL", "NULL", "0", "NULL", "0", e.created_at}}));
  // A given 0 is not the same as a missing value: l1 gets vat_removed_minor 0, while l2, which
  // sent only its id, keeps 7. Rates work the other way, and a missing one becomes NULL.
  EXPECT_EQ(lines(), (Rows{{"l1", "1800", "NULL", "1180", "0", e.created_at},
                           {"l2", "NULL", "NULL", "300", "7", e.created_at}}));

  // Without a check record the column stays empty.
  log.add(
      "order.vat_exemption_applied",
      {{"basis", "other"}, {"reference", "R"}, {"removesVat", false}, {"appliedByStaffId", "s1"}},
      "o");
  EXPECT_EQ(order()[0][3], "NULL");
  // Column 2 is vat_exemption_removes_vat, the stored form of removesVat false.
  EXPECT_EQ(order()[0][2], "0");
}

// Calls the restamp function directly with a failure in the middle, to see what it returns and
// which rows it has already written.
TEST_F(OrderChangeArms, RestampStopsAtTheFirstFailingLine) {
  support::add_order(venue, "o");
  for (const char* id : {"l1", "l2", "l3"}) priced_line(id, "o", "1800", 100);
  // SQLite's RAISE(ABORT) undoes the statement that failed but not the ones before it, so the
  // update of l1 stands.
  venue.exec(
      "CREATE TRIGGER refuse_l2 BEFORE UPDATE ON order_items WHEN NEW.id = 'l2' "
      "BEGIN SELECT RAISE(ABORT, 'l2 is locked'); END");
  // Only the line id and its new rate are given; the other members keep their defaults.
  std::vector<corvanto::records::RestampedLine> stamps = {{"l1", 0}, {"l2", 0}, {"l3", 0}};
  auto done = corvanto::projection::restamp_exempt_lines(conn, stamps, "now");
  // Must be an ASSERT, because the error read next exists only if the call failed.
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "l2 is locked");
  // l1 was written, l2 refused, and l3 never reached, though the trigger would have let it
  // through. Undoing the rows already written is not done by the function itself.
  EXPECT_EQ(rows("SELECT id, vat_bp FROM order_items ORDER BY id"),
            (Rows{{"l1", "0"}, {"l2", "1800"}, {"l3", "1800"}}));
}

// Covers a missing order id, a missing field, an unknown nested field and a null payload. One
// order is shared by all the cases, so a write by any of them would show in the final check.
TEST_F(OrderChangeArms, BadEventsFailBeforeAnyRowIsWritten) {
  support::add_order(venue, "o");
  // An empty order_id means the event belongs to no order, and it also selects the form of the
  // expected message below.
  struct Case {
    const char* kind;
    Json payload;
    std::optional<std::string> order_id;
    const char* display;  // the error, after the kind's "(epoch 1, seq N)"
  } cases[] = {
      {"order.type_changed", type_change("dine_in", "delivery", "delivery"), std::nullopt,
       "has no orderId"},
      {"order.split_into_orders", {{"splitByStaffId", "s"}}, "o", "missing field `childOrderIds`"},
      {"order.vat_exemption_applied",
       {{"basis", "b"},
        {"reference", "r"},
        {"removesVat", true},
        {"appliedByStaffId", "s"},
        {"verification", {{"outcome", "verified"}, {"who", "x"}}}},
       "o",
       "unknown field `who`, expected one of `outcome`, `source`, `checkedAt`, `detail`"},
      {"order.customer_assigned", nullptr, "o",
       "invalid type: null, expected struct "
       "OrderCustomerAssignedPayload"},
  };
  // The event goes to apply straight from the test, so the failure comes back as a result to
  // inspect.
  for (const auto& c : cases) {
    auto e = log.next(c.kind, c.payload, c.order_id);
    auto applied = corvanto::projection::apply(conn, e);
    ASSERT_FALSE(applied) << c.kind;
    const std::string where = fmt::format("(epoch 1, seq {})", e.seq);
    // A payload that cannot be read gives "bad payload for KIND (epoch 1, seq N): DETAIL". An
    // event without an order id gives "KIND (epoch 1, seq N) has no orderId", with no prefix and
    // no colon.
    const std::string expected =
        c.order_id ? fmt::format("bad payload for {} {}: {}", c.kind, where, c.display)
                   : fmt::format("{} {} {}", c.kind, where, c.display);
    EXPECT_EQ(applied.error().display(), expected);
  }
  // These are the values the order started with; the type change, the split and the customer would
  // each have altered at least updated_at.
  EXPECT_EQ(rows("SELECT order_type, status, updated_at FROM orders"),
            (Rows{{"dine_in", "open", "t"}}));
}

}  // namespace order_changes_arms_test
