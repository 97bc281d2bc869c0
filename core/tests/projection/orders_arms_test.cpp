// What the order-level events write: the order row, its charges, write-offs and the reservation
// seated on the order.
#include <gtest/gtest.h>

#include "projection/rebuild.hpp"
#include "support/live_log.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace orders_arms_test {

using corvanto::support::Json;
using corvanto::support::Rows;

// The members are initialised in the order they are declared: venue owns the database, conn refers
// into it, and log is built on conn, so moving one above the member it needs would use something
// not yet built. Tests send events through log and read the tables back as text. The event that
// log.add returns carries created_at, which the expectations use as the timestamp the projection
// must have written.
struct OrderArms : ::testing::Test {
  corvanto::support::Venue venue;
  SQLite::Database& conn = venue.conn();
  corvanto::support::LiveLog log{conn};

  // Cells come back as strings. SQL null reads as "NULL" and empty text as "", so the expected
  // rows can tell an absent value from an empty one.
  Rows rows(const std::string& sql) { return corvanto::support::rows(conn, sql); }
  std::string one(const std::string& sql) { return corvanto::support::one(conn, sql); }

  // An order "o1" opened on 2025-03-01 with a dine-in table and nothing else.
  corvanto::records::Event open(const std::string& id = "o1", Json extra = Json::object()) {
    Json payload = {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"},
                    {"tableId", "T4"},        {"openedByStaffId", "ana"}};
    // update replaces defaults of the same name and adds the rest, so a test can pass only what
    // differs, for example a tabName or a whole charges list.
    payload.update(extra);
    return log.add("order.opened", payload, id);
  }

  // Writes the reservation straight into the table, with no event behind it. Its updated_at of
  // 't0' cannot match an event's created_at, so a row that still shows 't0' was not touched by the
  // event under test. A rebuild comparison should not lean on such rows, since the log knows
  // nothing of them.
  void seat(const std::string& reservation, const std::string& order, const std::string& status) {
    venue.exec("INSERT INTO reservations (id, party_name, starts_at, duration_min, status, "
               "order_id, created_by_staff_id, created_at, updated_at) VALUES ('" +
               reservation + "', 'Lee', '2025-03-01T19:00:00Z', 90, '" + status + "', '" + order +
               "', 'ana', 't0', 't0')");
  }
  Rows reservation(const std::string& id) {
    return rows("SELECT status, order_id, updated_at FROM reservations WHERE id = '" + id + "'");
  }

  // Expected rows must follow this column order: status, who closed it, when, receipt number,
  // receipt series, updated_at. Closing, reopening and writing off are all checked against it.
  Rows order_state(const std::string& id = "o1") {
    return rows("SELECT status, closed_by_staff_id, closed_at, receipt_number, receipt_series, "
                "updated_at FROM orders WHERE id = '" + id + "'");
  }
  // cost_stamped is read beside cost_minor because a null cost alone is ambiguous: null with 1
  // means the line was costed without a known cost, null with 0 means it was never costed.
  Rows line_costs() {
    return rows("SELECT id, cost_minor, cost_stamped FROM order_items ORDER BY id");
  }
};

TEST_F(OrderArms, OpeningWritesTheOrderRowAndItsCharges) {
  auto opened = log.add(
      "order.opened",
      {{"orderType", "take_away"},
       {"channel", "takeaway"},
       {"brand", "main"},
       {"tabName", "P-0042"},
       {"guestCount", 2},
       {"note", "no nuts"},
       {"priceListId", "lunch"},
       {"customerNote", "ring twice"},
       {"reservationId", "r9"},
       {"source", "online"},
       {"externalRef", "ext-7"},
       {"orderNumber", 41},
       {"parentOrderId", "p1"},
       {"orderNumberSuffix", 2},
       {"currency", "EUR"},
       {"currencyDigits", 2},
       {"openedByStaffId", "kiosk"},
       {"newerKey", {1, 2}},
       {"charges",
        {{{"chargeId", "svc"}, {"label", "Service"}, {"basis", "percent"}, {"percentBp", 1000},
          {"appliesToFixedCharges", true}, {"removalRequiresApproval", true}},
         {{"chargeId", "bag"}, {"label", "Bag"}, {"kind", "charge"}, {"basis", "fixed_per_order"},
          {"amountMinor", 20}, {"removalRequiresApproval", false}},
         // The same charge id again replaces the row it stamped first.
         {{"chargeId", "svc"}, {"label", "Service 12%"}, {"kind", "discount"},
          {"basis", "percent"}, {"percentBp", 1200}, {"removalRequiresApproval", false}}}}},
      "o1", "2025-02-28");
  // Opening sets opened_at, created_at and updated_at from this one event time, which is why it
  // appears three times in the order row below.
  const std::string& at = opened.created_at;
  // The date is the one passed to log.add, not the day of created_at. The payload's unknown
  // newerKey does not stop the event from applying, and the two columns at the end stay null
  // because nobody has closed or taken over the order yet.
  EXPECT_EQ(rows("SELECT id, business_date, status, order_number, order_type, channel, brand, "
                 "table_id, tab_name, source, external_ref, opened_by_staff_id, guest_count, "
                 "note, customer_note, reservation_id, price_list_id, parent_order_id, "
                 "order_number_suffix, currency, currency_digits, opened_at, created_at, "
                 "updated_at, closed_at, served_by_staff_id FROM orders"),
            (Rows{{"o1", "2025-02-28", "open", "41", "take_away", "takeaway", "main", "NULL",
                   "P-0042", "online", "ext-7", "kiosk", "2", "no nuts", "ring twice", "r9",
                   "lunch", "p1", "2", "EUR", "2", at, at, at, "NULL", "NULL"}}));
  // Three charges went in and two rows come out. The second svc replaces the first as a whole
  // instead of merging with it: applies_to_fixed drops from true back to 0 because the later entry
  // leaves it out. The bag charge has no percentBp, so that column is null and not zero.
  EXPECT_EQ(rows("SELECT order_id, charge_id, label, kind, basis, percent_bp, "
                 "amount_config_minor, applies_to_fixed, removal_requires_approval, removed, "
                 "created_at FROM order_charges ORDER BY charge_id"),
            (Rows{{"o1", "bag", "Bag", "charge", "fixed_per_order", "NULL", "20", "0", "0", "0", at},
                  {"o1", "svc", "Service 12%", "discount", "percent", "1200", "NULL", "0", "0",
                   "0", at}}));

  // The bare order: no source is a till order, and nothing optional is made up.
  open("o2");
  EXPECT_EQ(rows("SELECT source, order_number, tab_name, guest_count, currency FROM orders "
                 "WHERE id = 'o2'"),
            (Rows{{"pos", "NULL", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(one("SELECT count(*) FROM order_charges WHERE order_id = 'o2'"), "0");
}

TEST_F(OrderArms, OpeningFailsWithoutABrandOrOrderIdAndOnARepeatedOrder) {
  // next only builds the event, and store then tries to apply it and hands back the outcome. That
  // split lets a test look at a failure.
  auto no_brand = log.next(
      "order.opened", {{"orderType", "dine_in"}, {"channel", "bar"}, {"openedByStaffId", "s"}},
      "o1");
  auto failed = log.store(no_brand);
  ASSERT_FALSE(failed);
  // A missing brand is caught by the table's own constraint, not while the payload is read, hence
  // the "db:" prefix. Only the start of the message is compared.
  EXPECT_TRUE(failed.error().display().starts_with("db: NOT NULL constraint failed: orders.brand"))
      << failed.error().display();

  // The order id argument is left out here, so the event fails on that before a row is written.
  // This payload does have a brand, which keeps the two failures apart.
  auto no_order = log.next(
      "order.opened",
      {{"orderType", "dine_in"}, {"channel", "bar"}, {"brand", "b"}, {"openedByStaffId", "s"}});
  failed = log.store(no_order);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(),
            fmt::format("order.opened (epoch 1, seq {}) has no orderId", no_order.seq));
  // Neither failed event may leave a row behind. This has to be checked before o1 is opened
  // successfully below.
  EXPECT_EQ(one("SELECT count(*) FROM orders"), "0");

  open("o1");
  auto again = log.next("order.opened", {{"orderType", "dine_in"}, {"channel", "bar"},
                                         {"brand", "b"}, {"openedByStaffId", "s"}},
                        "o1");
  failed = log.store(again);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().display().starts_with("db: UNIQUE constraint failed"))
      << failed.error().display();
}

TEST_F(OrderArms, HeaderChangesHandOverAgeAndRush) {
  open("o1", {{"tabName", "Lee"}, {"guestCount", 2}, {"note", "window"}});
  // There is no WHERE clause, so the result would gain a second row if one of these events
  // inserted an order instead of updating it.
  auto header = [&] {
    return rows("SELECT table_id, tab_name, guest_count, note, brand, updated_at FROM orders");
  };

  // Only the note: everything else stays, and an empty note is a note.
  auto noted = log.add("order.updated", {{"note", ""}, {"updatedByStaffId", "bo"}}, "o1");
  EXPECT_EQ(header(), (Rows{{"T4", "Lee", "2", "", "main", noted.created_at}}));
  // Null reads as absent and keeps the stored value.
  auto moved = log.add("order.updated",
                       {{"tableId", "T9"}, {"tabName", "Lee+1"}, {"guestCount", 3},
                        {"brand", "bar"}, {"note", nullptr}, {"updatedByStaffId", "bo"}},
                       "o1");
  // The note stays "" from the previous update. If null were written through, this column would
  // read "NULL".
  EXPECT_EQ(header(), (Rows{{"T9", "Lee+1", "3", "", "bar", moved.created_at}}));

  auto handed = log.add("order.transferred",
                        {{"fromStaffId", "ana"}, {"toStaffId", "cy"},
                         {"transferredByStaffId", "bo"}, {"reason", "shift end"}},
                        "o1");
  // A handover changes who serves the order and leaves who opened it alone. Staff member bo, who
  // made the transfer, appears in neither column.
  EXPECT_EQ(rows("SELECT served_by_staff_id, opened_by_staff_id, updated_at FROM orders"),
            (Rows{{"cy", "ana", handed.created_at}}));

  auto checked = log.add("order.age_verified",
                         {{"minimumAge", 18}, {"method", "id_document"}, {"verifiedByStaffId", "cy"}},
                         "o1");
  EXPECT_EQ(rows("SELECT age_verified_at, age_verified_method, age_verified_min, "
                 "age_verified_by_staff_id, updated_at FROM orders"),
            (Rows{{checked.created_at, "id_document", "18", "cy", checked.created_at}}));

  // Rush is kept as a time and not as a flag: true stores the event's created_at in rush_at, and
  // false puts it back to null. Both directions also move updated_at.
  auto rushed = log.add("order.rush_set", {{"rush", true}, {"setByStaffId", "cy"}}, "o1");
  EXPECT_EQ(rows("SELECT rush_at, updated_at FROM orders"),
            (Rows{{rushed.created_at, rushed.created_at}}));
  auto calmed = log.add("order.rush_set", {{"rush", false}, {"setByStaffId", "cy"}}, "o1");
  EXPECT_EQ(rows("SELECT rush_at, updated_at FROM orders"), (Rows{{"NULL", calmed.created_at}}));

  // An event for an order without a row changes nothing and succeeds.
  log.add("order.updated", {{"note", "x"}, {"updatedByStaffId", "bo"}}, "ghost");
  EXPECT_EQ(one("SELECT count(*) FROM orders"), "1");
}

TEST_F(OrderArms, StrikingAChargeAndTheTierDiscount) {
  open("o1", {{"charges",
               {{{"chargeId", "svc"}, {"label", "Service"}, {"basis", "percent"},
                 {"percentBp", 1000}, {"removalRequiresApproval", true}}}}});
  auto struck = log.add("order.charge_removed",
                        {{"chargeId", "svc"}, {"label", "Service"}, {"amountMinor", 120},
                         {"reason", ""}, {"removedByStaffId", "bo"}},
                        "o1");
  // A struck charge keeps its row and only has removed set to 1. Code that reads charges must
  // therefore look at that column, as the row's presence does not mean the charge applies.
  EXPECT_EQ(one("SELECT removed FROM order_charges WHERE charge_id = 'svc'"), "1");
  EXPECT_EQ(one("SELECT updated_at FROM orders"), struck.created_at);

  // The tier discount lives in one row per order under the fixed charge id loyalty_tier, so
  // setting it again finds the same row whichever tier is meant.
  auto tier = [&] {
    return rows("SELECT label, kind, basis, percent_bp, amount_config_minor, applies_to_fixed, "
                "removal_requires_approval, removed, created_at FROM order_charges "
                "WHERE charge_id = 'loyalty_tier'");
  };
  // Taking off a tier discount the order never had only moves updated_at.
  auto cleared = log.add("order.tier_discount_set", {{"label", "Gold"}, {"percentBp", 0}}, "o1");
  // A rate of 0 means removal. With no tier row to mark, none may be created just to be marked as
  // removed.
  EXPECT_TRUE(tier().empty());
  EXPECT_EQ(one("SELECT updated_at FROM orders"), cleared.created_at);

  auto first = log.add("order.tier_discount_set",
                       {{"programId", "p"}, {"tierId", "gold"}, {"label", "Gold"}, {"percentBp", 500}},
                       "o1");
  EXPECT_EQ(tier(), (Rows{{"Gold", "discount", "percent", "500", "NULL", "0", "0", "0",
                           first.created_at}}));
  log.add("order.tier_discount_set", {{"label", "Gold"}, {"percentBp", 0}}, "o1");
  // Index 7 is the removed column in the tier query. The row survives the removal, which is what
  // lets the next event restore it.
  EXPECT_EQ(tier()[0][7], "1");
  // Set anew: restored with the new label and rate, first created_at kept.
  log.add("order.tier_discount_set", {{"label", "Platinum"}, {"percentBp", 700}}, "o1");
  // Four things are pinned at once: the label and rate are new (500 became 700), removed is back
  // to 0, and created_at is still that of the first setting.
  EXPECT_EQ(tier(), (Rows{{"Platinum", "discount", "percent", "700", "NULL", "0", "0", "0",
                           first.created_at}}));
  // Restoring the tier discount must clear removed on its own row only, so the service charge
  // struck earlier stays struck.
  EXPECT_EQ(one("SELECT removed FROM order_charges WHERE charge_id = 'svc'"), "1");
}

TEST_F(OrderArms, ClosingAndReopening) {
  open("o1");
  // The three lines cover the three costing cases of the close below: l1 is named with a cost, l2
  // is named without one, and l3 is not named.
  corvanto::support::add_line(venue, "l1", "o1");
  corvanto::support::add_line(venue, "l2", "o1");
  corvanto::support::add_line(venue, "l3", "o1");
  seat("r1", "o1", "seated");
  // Same order but not seated, to show that closing picks reservations by status as well as by
  // order.
  seat("r2", "o1", "cancelled");

  auto closed = log.add("order.closed",
                        {{"totalMinor", 1500},
                         {"closedByStaffId", "bo"},
                         {"receiptNumber", 17},
                         {"receiptSeries", "A"},
                         {"lineCosts", {{{"orderItemId", "l1"}, {"costMinor", 180}},
                                        {{"orderItemId", "l2"}}}},
                         {"closedOnDeviceId", "till-1"},
                         {"closedOnMaster", true}},
                        "o1");
  EXPECT_EQ(order_state(),
            (Rows{{"closed", "bo", closed.created_at, "17", "A", closed.created_at}}));
  // A line without a cost is still marked costed.
  EXPECT_EQ(line_costs(), (Rows{{"l1", "180", "1"}, {"l2", "NULL", "1"}, {"l3", "NULL", "0"}}));
  // Closing completes the seated reservation and keeps its link to the order, unlike voiding,
  // which cuts the link.
  EXPECT_EQ(reservation("r1"), (Rows{{"completed", "o1", closed.created_at}}));
  EXPECT_EQ(reservation("r2"), (Rows{{"cancelled", "o1", "t0"}}));

  // Reopening clears the close and the costs; the receipt and the completed reservation stay.
  auto reopened = log.add("order.reopened", {{"reason", ""}, {"reopenedByStaffId", "bo"}}, "o1");
  EXPECT_EQ(order_state(), (Rows{{"open", "NULL", "NULL", "17", "A", reopened.created_at}}));
  // The cost and its stamp are cleared together. If the stamp stayed at 1, a reopened line would
  // look costed with an unknown cost.
  EXPECT_EQ(line_costs(), (Rows{{"l1", "NULL", "0"}, {"l2", "NULL", "0"}, {"l3", "NULL", "0"}}));
  EXPECT_EQ(reservation("r1")[0][0], "completed");

  // A close that minted no receipt number keeps the stored one.
  auto again = log.add("order.closed", {{"totalMinor", 1500}, {"closedByStaffId", "cy"}}, "o1");
  EXPECT_EQ(order_state(), (Rows{{"closed", "cy", again.created_at, "17", "A", again.created_at}}));
  // This close carries no lineCosts, so the lines stay unstamped. The costs of the first close do
  // not come back.
  EXPECT_EQ(line_costs()[0], (std::vector<std::string>{"l1", "NULL", "0"}));
}

TEST_F(OrderArms, VoidingReleasesTheSeatedReservation) {
  open("o1");
  open("o2");
  // r1 meets both conditions for release. r2 is on the voided order but no longer seated, and r3
  // is seated but on another order, so each of those two breaks exactly one condition.
  seat("r1", "o1", "seated");
  seat("r2", "o1", "completed");
  seat("r3", "o2", "seated");
  auto voided = log.add("order.voided", {{"reason", "kiosk_abandoned"}, {"voidedByStaffId", "kiosk"}},
                        "o1");
  EXPECT_EQ(rows("SELECT status, updated_at FROM orders WHERE id = 'o1'"),
            (Rows{{"voided", voided.created_at}}));
  // The reservation goes back to booked and loses its order, so it no longer points at a voided
  // one.
  EXPECT_EQ(reservation("r1"), (Rows{{"booked", "NULL", voided.created_at}}));
  EXPECT_EQ(reservation("r2"), (Rows{{"completed", "o1", "t0"}}));
  EXPECT_EQ(reservation("r3"), (Rows{{"seated", "o2", "t0"}}));
  EXPECT_EQ(one("SELECT status FROM orders WHERE id = 'o2'"), "open");
}

TEST_F(OrderArms, WritingOffCountsForTheOrdersOwnDay) {
  open("o1");  // business date 2025-03-01
  open("o2");
  corvanto::support::add_line(venue, "l1", "o1");
  seat("r1", "o1", "seated");
  // The event is dated 2025-03-02 while the order belongs to 2025-03-01. The write-off row must
  // take the order's day, and the two dates differ so that a mix-up shows.
  auto written = log.add("order.written_off",
                         {{"writeOffId", "w1"},
                          {"amountMinor", 700},
                          {"reason", "walked out"},
                          {"writtenOffByStaffId", "bo"},
                          {"approvedByStaffId", "mgr"},
                          {"lineCosts", {{{"orderItemId", "l1"}, {"costMinor", 90}}}}},
                         "o1", "2025-03-02");
  auto plain = log.add("order.written_off",
                       {{"writeOffId", "w2"}, {"amountMinor", 300}, {"reason", "r"},
                        {"writtenOffByStaffId", "bo"}},
                       "o2", "2025-03-02");
  // An order without a row is booked to the event's own day.
  log.add("order.written_off",
          {{"writeOffId", "w3"}, {"amountMinor", 5}, {"reason", "r"}, {"writtenOffByStaffId", "bo"}},
          "ghost", "2025-03-02");
  // approved_permission depends on the approver: w1 names one and gets order.write_off, w2 names
  // none and has both columns null. w3 is left out because its order has no row and its day is
  // checked on its own.
  EXPECT_EQ(rows("SELECT id, order_id, business_date, amount_minor, reason, staff_id, "
                 "approved_by_staff_id, approved_permission, created_at FROM write_offs "
                 "WHERE id <> 'w3' ORDER BY id"),
            (Rows{{"w1", "o1", "2025-03-01", "700", "walked out", "bo", "mgr", "order.write_off",
                   written.created_at},
                  {"w2", "o2", "2025-03-01", "300", "r", "bo", "NULL", "NULL", plain.created_at}}));
  EXPECT_EQ(one("SELECT business_date FROM write_offs WHERE id = 'w3'"), "2025-03-02");
  // A write-off fills the same closing columns as a close, under its own status. No receipt number
  // is given, so both receipt columns stay null.
  EXPECT_EQ(order_state(), (Rows{{"written_off", "bo", written.created_at, "NULL", "NULL",
                                  written.created_at}}));
  EXPECT_EQ(line_costs(), (Rows{{"l1", "90", "1"}}));
  // A reservation seated on a written-off order is left as it is.
  EXPECT_EQ(reservation("r1"), (Rows{{"seated", "o1", "t0"}}));

  // A repeated write-off id fails and leaves nothing of the event.
  auto repeated = log.next("order.written_off",
                           {{"writeOffId", "w1"}, {"amountMinor", 1}, {"reason", "r"},
                            {"writtenOffByStaffId", "cy"}},
                           "o2");
  ASSERT_FALSE(log.store(repeated));
  // Had the failed event still updated the order, this would read cy. The value bo comes from the
  // earlier write-off w2.
  EXPECT_EQ(one("SELECT closed_by_staff_id FROM orders WHERE id = 'o2'"), "bo");
}

TEST_F(OrderArms, ARebuildGivesTheRowsOfLiveApplication) {
  // From here on the events cover the order's life in sequence, since the final rows depend on it:
  // receipt number 3 comes from the first close and must survive the reopening and the second
  // close, which carries none.
  open("o1", {{"charges",
               {{{"chargeId", "svc"}, {"label", "Service"}, {"basis", "percent"},
                 {"percentBp", 1000}, {"removalRequiresApproval", true}},
                {{"chargeId", "cover"}, {"label", "Cover"}, {"basis", "fixed_per_guest"},
                 {"amountMinor", 150}, {"removalRequiresApproval", false}}}}});
  log.add("order.updated", {{"guestCount", 4}, {"updatedByStaffId", "bo"}}, "o1");
  log.add("order.transferred",
          {{"fromStaffId", "ana"}, {"toStaffId", "cy"}, {"transferredByStaffId", "cy"}}, "o1");
  log.add("order.age_verified",
          {{"minimumAge", 18}, {"method", "known_guest"}, {"verifiedByStaffId", "cy"}}, "o1");
  log.add("order.rush_set", {{"rush", true}, {"setByStaffId", "cy"}}, "o1");
  log.add("order.charge_removed",
          {{"chargeId", "cover"}, {"label", "Cover"}, {"amountMinor", 600}, {"reason", "regulars"},
           {"removedByStaffId", "cy"}},
          "o1");
  log.add("order.tier_discount_set", {{"label", "Gold"}, {"percentBp", 500}}, "o1");
  log.add("order.closed", {{"totalMinor", 2000}, {"closedByStaffId", "cy"}, {"receiptNumber", 3}},
          "o1");
  log.add("order.reopened", {{"reason", "wrong card"}, {"reopenedByStaffId", "mgr"}}, "o1");
  log.add("order.closed", {{"totalMinor", 2000}, {"closedByStaffId", "cy"}}, "o1");
  open("o2");
  log.add("order.voided", {{"reason", "test"}, {"voidedByStaffId", "bo"}}, "o2");
  open("o3");
  log.add("order.written_off",
          {{"writeOffId", "w1"}, {"amountMinor", 900}, {"reason", "left"},
           {"writtenOffByStaffId", "bo"}, {"approvedByStaffId", "mgr"}},
          "o3", "2025-03-02");
  // This event has no order id and an empty payload. It is in the log so that the rebuild has to
  // pass over it without counting it as skipped.
  log.add("order.bill_requested", Json::object());

  auto tables = [&] {
    Rows all;
    // SELECT * brings in columns the other tests do not name, and the fixed sort order keeps the
    // comparison independent of the order in which rows were inserted.
    for (const char* sql : {"SELECT * FROM orders ORDER BY id",
                            "SELECT * FROM order_charges ORDER BY order_id, charge_id",
                            "SELECT * FROM write_offs ORDER BY id"}) {
      // The query text goes in as a heading row, so a row cannot be mistaken for one of the next
      // table and a mismatch shows which table it is in.
      all.push_back({sql});
      for (auto& row : rows(sql)) all.push_back(std::move(row));
    }
    return all;
  };
  // The snapshot has to be taken before the rebuild, because the same tables are read again
  // afterwards.
  const Rows live = tables();
  // Guards the final comparison: two empty snapshots would be equal as well.
  ASSERT_EQ(one("SELECT count(*) FROM orders"), "3");
  auto report = corvanto::projection::rebuild(conn);
  ASSERT_TRUE(report) << report.error().display();
  // A rebuild can succeed and still skip events, so the count is checked apart from the result.
  EXPECT_EQ(report->skipped, 0u);
  EXPECT_EQ(tables(), live);
}

}  // namespace orders_arms_test
