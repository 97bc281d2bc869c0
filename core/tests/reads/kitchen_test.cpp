// The kitchen display's tickets, an order's tickets and the missed prints.
#include <gtest/gtest.h>

#include "queries/kitchen.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace kitchen_test {

namespace q = corvanto::queries;
namespace rows = corvanto::reads_rows;
using Strings = std::vector<std::string>;

// Each test gets a fresh fixture, so with it a venue and database of its own, and rows left by one
// test can't reach the next. Tests fill the tables through the rows helpers and read them back
// through the queries. Defaults that matter here: a ticket is on station grill, in status new,
// fired at 10:00:00 on 2024-05-01, which is also the day kDay names.
struct Kitchen : ::testing::Test {
  corvanto::support::Venue venue;
  // A reference into venue, which has to be declared first because members are initialised in the
  // order of declaration.
  SQLite::Database& conn = venue.conn();

  // Makes the two rows a platform order consists of, tied together by the id "ext-" + id. The
  // columns in eo belong to the external order and stand in place of the defaults, as status
  // accepted does for new; date is the order's own business date.
  void platform_order(const std::string& id, const std::string& date, const rows::Cols& eo) {
    rows::insert(conn, "external_orders",
                 {{"id", "ext-" + id}, {"platform", "wolt"}, {"status", "new"},
                  {"payment_type", "online"}, {"total_minor", 0}, {"payload", "{}"},
                  {"received_at", rows::kAt}, {"updated_at", rows::kAt}},
                 eo);
    rows::order(conn, id, {{"business_date", date}, {"source", "platform"},
                           {"external_ref", "ext-" + id}, {"order_type", "delivery"}});
  }

  // Gives the ids in the order the query returned them, so comparing with a list checks the
  // sorting as well as the selection. No station means every station. The check is an EXPECT
  // because an ASSERT can't be used in a function that returns a value.
  Strings listed(const std::optional<std::string>& station = {}, bool include_served = false) {
    auto tickets = q::kds_tickets(conn, rows::kDay, station, include_served);
    EXPECT_TRUE(tickets) << tickets.error().message;
    Strings ids;
    for (const auto& t : *tickets) ids.push_back(t.id);
    return ids;
  }
};

// Each ticket is here for one rule: served, other station, voided order, other date, and the two
// ways a platform order of another date gets in. The ids tell which rule broke when a list
// differs.
TEST_F(Kitchen, WhichTicketsTheDisplayShows) {
  rows::order(conn, "today");
  rows::ticket(conn, "t-new", "today", {{"fired_at", "2024-05-01T10:05:00Z"}});
  // Keeps the default firing time of 10:00, so once served tickets are asked for it sorts ahead of
  // the two fired at 10:05.
  rows::ticket(conn, "t-served", "today", {{"status", "served"}});
  rows::ticket(conn, "t-bar", "today", {{"station", "bar"}, {"fired_at", "2024-05-01T10:05:00Z"}});
  // The ticket of this order is itself still new; it's the order's status that hides it.
  rows::order(conn, "voided", {{"status", "voided"}});
  rows::ticket(conn, "t-voided", "voided");
  // Not a platform order, so the other business date alone is enough to keep its ticket off the
  // screen.
  rows::order(conn, "yesterday", {{"business_date", "2024-04-30"}});
  rows::ticket(conn, "t-old", "yesterday");
  // Platform orders of another date stay on screen while scheduled, or accepted and open.
  platform_order("sched", "2024-04-30", {{"scheduled_for", "2024-05-02T12:00:00Z"}});
  rows::ticket(conn, "t-sched", "sched", {{"fired_at", "2024-04-30T09:00:00Z"}});
  // Stays out of every list below, even the one with served tickets: the exception for platform
  // orders of another date doesn't stretch to tickets already served.
  rows::ticket(conn, "t-sched-served", "sched", {{"status", "served"}});
  // No scheduled time here, so acceptance is what keeps this one on screen, whereas "sched" is
  // still new and gets in by its schedule.
  platform_order("acc", "2024-04-30", {{"status", "accepted"}});
  rows::ticket(conn, "t-acc", "acc", {{"fired_at", "2024-04-30T09:30:00Z"}});

  // Oldest firing first. t-bar and t-new share 10:05 and t-bar leads although it was inserted
  // later, so a tie isn't left to insertion order.
  EXPECT_EQ(listed(), (Strings{"t-sched", "t-acc", "t-bar", "t-new"}));
  EXPECT_EQ(listed({}, true), (Strings{"t-sched", "t-acc", "t-served", "t-bar", "t-new"}));
  // The station filter applies on top of the date rules: the platform tickets remain because they
  // are on grill too.
  EXPECT_EQ(listed("grill"), (Strings{"t-sched", "t-acc", "t-new"}));
  // A station nobody uses gives an empty list and no error.
  EXPECT_EQ(listed("nowhere"), Strings{});
}

// Compares the whole ticket as text, so a renamed key, a changed key order or a null that turns
// into a missing key fails here.
TEST_F(Kitchen, ATicketWithItsLinesFlagsAndOrderFacts) {
  // The type changed at 10:30, between the firing of t1 at 10:00 and of t2 at 11:00. That makes t1
  // show dine_in as its earlier type and t2 show none.
  rows::order(conn, "o1", {{"order_type", "takeaway"}, {"source", "kiosk"}, {"note", "no nuts"},
                           {"order_number", 12}, {"previous_order_type", "dine_in"},
                           {"type_changed_at", "2024-05-01T10:30:00Z"}});
  // Has no qty_milli, so the view derives it from the pieces: qty 2 becomes 2000.
  rows::line(conn, "l1", "o1", 900,
             {{"qty", 2}, {"note", "rare"}, {"created_at", "2024-05-01T10:00:01Z"}});
  // A weighed line keeps its stored 1250 beside a qty of 1. Being voided doesn't take it off the
  // ticket; it's listed with that status.
  rows::line(conn, "l2", "o1", 500, {{"status", "voided"}, {"qty_milli", 1250},
                                     {"measure", "kg"}, {"created_at", "2024-05-01T10:00:02Z"}});
  rows::modifier(conn, "mod1", "l1");
  rows::ticket(conn, "t1", "o1");
  // l2 is put on the ticket before l1, yet the items come out l1 first, so the order of attaching
  // doesn't decide.
  rows::ticket_item(conn, "t1", "l2", {{"kitchen_state", "in_progress"}, {"hold_minutes", 5}});
  rows::ticket_item(conn, "t1", "l1");
  // Inserted before f1 but raised a minute later, and shown after it.
  rows::insert(conn, "ticket_flags",
               {{"id", "f2"}, {"ticket_id", "t1"}, {"reason", "allergy"},
                {"order_item_ids", R"(["l1"])"}, {"raised_at", "2024-05-01T10:02:00Z"},
                {"raised_by_staff_id", "s1"}},
               {});
  // The item ids are valid JSON but hold a number where an id should be text. The flag is still
  // shown, only without orderItemIds.
  rows::insert(conn, "ticket_flags",
               {{"id", "f1"}, {"ticket_id", "t1"}, {"reason", "call"}, {"order_item_ids", "[1]"},
                {"raised_at", "2024-05-01T10:01:00Z"}, {"raised_by_staff_id", "s1"}},
               {});
  // A ticket fired after the type change shows no earlier type.
  rows::ticket(conn, "t2", "o1", {{"fired_at", "2024-05-01T11:00:00Z"}});

  auto tickets = q::kds_tickets(conn, rows::kDay, {}, false);
  ASSERT_TRUE(tickets) << tickets.error().message;
  ASSERT_EQ(tickets->size(), 2u);
  EXPECT_EQ(corvanto::records::to_text((*tickets)[0]),
            R"({"id":"t1","orderId":"o1","station":"grill","status":"new","course":null,)"
            R"("firedAt":"2024-05-01T10:00:00Z","startedAt":null,"readyAt":null,"servedAt":null,)"
            R"("tableId":null,"tabName":null,"orderType":"takeaway","source":"kiosk",)"
            R"("orderNumber":12,"platform":null,"customerName":null,"acceptedAt":null,)"
            R"("prepTimeMinutes":null,"scheduledFor":null,"prepLeadMinutes":null,)"
            R"("typeChangedFrom":"dine_in","recalledAt":null,"rushAt":null,"nextCourse":null,)"
            R"("flags":[{"id":"f1","reason":"call","raisedAt":"2024-05-01T10:01:00Z",)"
            R"("raisedByStaffId":"s1"},{"id":"f2","reason":"allergy","orderItemIds":["l1"],)"
            R"("raisedAt":"2024-05-01T10:02:00Z","raisedByStaffId":"s1"}],)"
            R"("note":null,"customerNote":"no nuts","items":[)"
            R"({"orderItemId":"l1","catalogItemId":"soup","name":"Soup","qty":2,"qtyMilli":2000,)"
            R"("measure":null,"note":"rare","status":"pending","kitchenState":"new","toGo":true,)"
            R"("brand":"main","holdMinutes":null,"modifiers":[{"id":"mod1","groupId":"g1",)"
            R"("modifierId":"m-mod1","name":"Extra mod1","priceDeltaMinor":50,"kind":"add"}]},)"
            R"({"orderItemId":"l2","catalogItemId":"soup","name":"Soup","qty":1,"qtyMilli":1250,)"
            R"("measure":"kg","note":null,"status":"voided","kitchenState":"in_progress",)"
            R"("toGo":true,"brand":"main","holdMinutes":5,"modifiers":[]}]})");
  EXPECT_EQ((*tickets)[1].type_changed_from, std::nullopt);
}

// A platform's ready-soon request is stored as JSON text; text that doesn't parse costs the ticket
// that one field and nothing else.
TEST_F(Kitchen, ReadySoonIsShownOnlyWhenItReads) {
  platform_order("p1", rows::kDay,
                 {{"ready_soon", R"({"requestId":"r","requestedBy":"s1","deviceId":"d",)"
                                 R"("sentAt":"2024-05-01T10:00:00Z"})"},
                  {"customer_name", "Eve"}});
  rows::ticket(conn, "t1", "p1");
  platform_order("p2", rows::kDay, {{"ready_soon", "{not json"}});
  // Fired one second after t1, which fixes the positions the checks below rely on.
  rows::ticket(conn, "t2", "p2", {{"fired_at", "2024-05-01T10:00:01Z"}});
  auto tickets = q::kds_tickets(conn, rows::kDay, {}, false);
  ASSERT_TRUE(tickets);
  ASSERT_TRUE((*tickets)[0].ready_soon);
  EXPECT_EQ((*tickets)[0].ready_soon->request_id, "r");
  EXPECT_EQ((*tickets)[0].customer_name, "Eve");
  // Looks in the text because the key has to be absent, which a null value would not be.
  EXPECT_EQ(corvanto::records::to_text((*tickets)[1]).find("readySoon"), std::string::npos);
}

// The next course is chosen from the whole order first, and only then are its pieces for the
// ticket's own station counted.
TEST_F(Kitchen, NextCourseCountsThePiecesOfTheFollowingCourseForTheStation) {
  venue.store("stations", R"([{"id":"A"},{"id":"B"}])");
  rows::order(conn, "o1");
  rows::order(conn, "o2");
  rows::ticket(conn, "a1", "o1", {{"station", "A"}, {"course", 1}});
  rows::ticket(conn, "a2", "o2", {{"station", "A"}, {"course", 1}});
  // o1: course 2 has 2 + 1 pieces for A and 4 for B; a pending weighed line counts its qty.
  rows::line(conn, "x1", "o1", 0, {{"course", 2}, {"qty", 2}, {"prep_area", "A"}});
  rows::line(conn, "x2", "o1", 0, {{"course", 2}, {"qty", 1}, {"qty_milli", 1500}, {"prep_area", "A"}});
  rows::line(conn, "x3", "o1", 0, {{"course", 2}, {"qty", 4}, {"prep_area", "B"}});
  // Already fired, so no longer to come. The qty of 9 here and on x5 would stand out at once if
  // either were counted.
  rows::line(conn, "x4", "o1", 0, {{"course", 2}, {"qty", 9}, {"prep_area", "A"}, {"status", "fired"}});
  rows::line(conn, "x5", "o1", 0, {{"course", 1}, {"qty", 9}, {"prep_area", "A"}});
  // o2: course 2 goes to B only, course 3 to A: nothing next for A.
  rows::line(conn, "y1", "o2", 0, {{"course", 2}, {"qty", 1}, {"prep_area", "B"}});
  // Course 3 does have a piece for A, but the course that follows is 2, so the view must not skip
  // ahead to it.
  rows::line(conn, "y2", "o2", 0, {{"course", 3}, {"qty", 1}, {"prep_area", "A"}});

  auto tickets = q::kds_tickets(conn, rows::kDay, {}, false);
  ASSERT_TRUE(tickets) << tickets.error().message;
  ASSERT_EQ(tickets->size(), 2u);
  // Course 2 with 3 pieces: 2 from x1 and 1 from x2, whose 1500 thousandths don't count as more
  // than its one piece.
  EXPECT_EQ((*tickets)[0].next_course, (q::KdsNextCourse{2, 3}));
  EXPECT_EQ((*tickets)[1].next_course, std::nullopt);
}

// The station list matters only for counting a next course. With no course on any ticket, a
// setting that can't be read must not take the display down.
TEST_F(Kitchen, WithoutCoursesTheSettingsAreNotRead) {
  rows::order(conn, "o1");
  rows::ticket(conn, "t1", "o1");
  venue.store("stations", "not a station list");
  EXPECT_TRUE(q::kds_tickets(conn, rows::kDay, {}, false));
}

TEST_F(Kitchen, OrderTicketsInFiringOrder) {
  rows::order(conn, "o1");
  // The ready time is passed on as stored, without being parsed, which is why a plain "x" comes
  // back unchanged.
  rows::ticket(conn, "t2", "o1", {{"fired_at", "2024-05-01T10:00:00Z"}, {"ready_at", "x"}});
  rows::ticket(conn, "t1", "o1", {{"fired_at", "2024-05-01T10:00:00Z"}, {"station", "bar"}});
  // Has the lowest id but the latest firing time, so sorting by id alone would put it first and
  // fail.
  rows::ticket(conn, "t0", "o1", {{"fired_at", "2024-05-01T11:00:00Z"}});
  auto tickets = q::order_tickets(conn, "o1");
  ASSERT_TRUE(tickets);
  EXPECT_EQ(*tickets, (std::vector<q::OrderTicketView>{
                          {"bar", "new", "2024-05-01T10:00:00Z", {}, {}},
                          {"grill", "new", "2024-05-01T10:00:00Z", "x", {}},
                          {"grill", "new", "2024-05-01T11:00:00Z", {}, {}}}));
  // An unknown order is answered with an empty list, not with an error.
  EXPECT_TRUE(q::order_tickets(conn, "nope")->empty());
}

TEST_F(Kitchen, MissedPrintsOfOpenOrdersOnly) {
  rows::order(conn, "open");
  rows::order(conn, "closed", {{"status", "closed"}});
  // Created b before a, so the expected {"b", "a"} shows that the lines aren't sorted by id.
  rows::line(conn, "b", "open", 100);
  rows::line(conn, "a", "open", 100);
  rows::ticket(conn, "t1", "open", {{"print_failed_at", "2024-05-01T10:01:00Z"}, {"course", 1},
                                    {"print_failed_printer", "kitchen-1"}});
  rows::ticket_item(conn, "t1", "b");
  rows::ticket_item(conn, "t1", "a");
  // This print failed too, and earlier than the other; only the closed order keeps it out of the
  // answer.
  rows::ticket(conn, "t2", "closed", {{"print_failed_at", "2024-05-01T10:00:00Z"}});
  rows::ticket(conn, "t3", "open");  // printed, or recovered
  auto misses = q::kitchen_print_misses(conn);
  ASSERT_TRUE(misses);
  EXPECT_EQ(*misses, (std::vector<q::KitchenPrintMiss>{{"t1", "open", "grill", 1, {"b", "a"},
                                                        rows::kAt, "2024-05-01T10:01:00Z",
                                                        "kitchen-1"}}));
}

}  // namespace kitchen_test
