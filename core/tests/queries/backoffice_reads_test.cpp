// The roster, shift and label reads the back office lists.
#include <string_view>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "queries/label_reads.hpp"
#include "queries/shifts.hpp"
#include "queries/staff_list.hpp"
#include "records/codec.hpp"
#include "support/venue.hpp"

namespace backoffice_reads_test {

using namespace corvanto;
using support::Member;
using support::Venue;

// Writes one row to the order log. The seq also builds event_id and command_id, so calls within
// one test pass a fresh number each time. The business date is fixed at 2026-03-14 whatever
// created_at says, so a test can place an event's time far from its date. The values are pasted
// between single quotes, so none may contain one; braces in a JSON payload are fine because the
// payload is an argument, not the format text.
void event(Venue& v, int seq, const std::string& type, const std::string& actor, const std::string& payload,
           const std::string& created_at) {
  v.exec(fmt::format(
      "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
      "actor_staff_id, device_id, payload, created_at) VALUES (1, {0}, 'e{0}', 'c{0}', '2026-03-14', "
      "'{1}', 1, NULL, '{2}', 'master', '{3}', '{4}')",
      seq, type, actor, payload, created_at));
}

TEST(StaffList, ListsEveryoneByNameWithPinAndLastActWithoutTheRecord) {
  Venue v;
  // The lower-case name makes the sort visible: Yann comes first although this row is added first.
  v.add_staff(Member{"z", "zoe", "waiter", true, std::nullopt, "local", "1234"});
  v.add_staff(Member{"y", "Yann", "waiter", false});
  // Two acts by the same member, an hour apart. The roster must show the later one, and Yann, who
  // has no event at all, must show null.
  event(v, 1, "staff.updated", "z", "{}", "2026-03-14T10:00:00.000Z");
  event(v, 2, "staff.updated", "z", "{}", "2026-03-14T11:00:00.000Z");
  auto list = v.with_conn([](SQLite::Database& c) { return queries::staff_list(c); });
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // Upper case sorts before lower case; an inactive member is listed.
  EXPECT_EQ(records::to_json((*list)[0]),
            nlohmann::json::parse(R"({"id":"y","name":"Yann","role":"waiter","active":false,"hasPin":false,
              "source":"local","avatarUrl":null,"lastActiveAt":null})"));
  EXPECT_EQ((*list)[1].last_active_at, "2026-03-14T11:00:00.000Z");
  EXPECT_TRUE((*list)[1].has_pin);
  // Searches the whole JSON text rather than one key, so a stored PIN record that leaked under
  // another name would fail here too.
  EXPECT_EQ(records::to_json((*list)[1]).dump().find("pbkdf2"), std::string::npos);
}

// Whether a PIN needs upgrading depends on the form of the stored text alone. The active flag has
// no say, and a member without a PIN has nothing to upgrade.
TEST(PinNeedsUpgrade, OnlyAStoredTextThatIsNoRecord) {
  struct Case {
    const char* id;
    std::optional<std::string> stored;
    bool active;
    bool needs;
  };
  // A bare run of 64 characters has the length of a hex digest but none of the $-separated fields
  // a record has.
  const std::string legacy(64, 'a');
  // The bad-salt row starts like a record, but "zz" is not hex, so it has to count as no record. A
  // check of the prefix alone would get this row wrong.
  const Case cases[] = {
      {"legacy", legacy, true, true},
      {"inactive-legacy", legacy, false, true},
      {"record", pin::store_at_cost(std::string(64, 'b'), 1), true, false},
      {"bad-salt", "pbkdf2$1$zz$" + std::string(64, 'a'), true, true},
      {"none", std::nullopt, true, false},
  };
  Venue v;
  // All members are stored before the first read, so a read that ignored its id would mix up their
  // answers.
  for (const Case& c : cases) v.add_staff(Member{c.id, c.id, "waiter", c.active, c.stored});
  for (const Case& c : cases) {
    auto needs = v.with_conn([&](SQLite::Database& conn) { return queries::pin_needs_upgrade(conn, c.id); });
    ASSERT_TRUE(needs);
    EXPECT_EQ(*needs, c.needs) << c.id;
  }
  // An unknown id is an ordinary false, not an error; value() would throw if the query had failed.
  EXPECT_EQ(v.with_conn([](SQLite::Database& c) { return queries::pin_needs_upgrade(c, "nobody"); }).value(), false);
}

class Shifts : public ::testing::Test {
 protected:
  // Inserts one shift. The optional times bring their own quotes, so a missing one becomes a bare
  // NULL and not the text 'NULL'. The staff id is also stored as the creator.
  void shift(const std::string& id, const std::string& staff, const std::string& date, const std::string& in,
             std::optional<std::string> out, std::optional<std::string> voided = {}) {
    v.exec(fmt::format(
        "INSERT INTO shifts (id, staff_id, staff_name, business_date, clocked_in_at, clocked_out_at, "
        "in_device_id, out_device_id, corrected, voided_at, void_reason, created_by_staff_id) "
        "VALUES ('{}', '{}', 'Name', '{}', '{}', {}, 'master', NULL, 0, {}, NULL, '{}')",
        id, staff, date, in, out ? "'" + *out + "'" : "NULL", voided ? "'" + *voided + "'" : "NULL", staff));
  }
  // Reduces a result to its shift ids, in list order. A failed query is recorded and then yields
  // an empty vector, so the caller's comparison fails without reading a value that isn't there.
  // ASSERT_TRUE can't be used here because the function returns something.
  std::vector<std::string> ids(const db::Result<std::vector<queries::ShiftView>>& list) {
    EXPECT_TRUE(list);
    std::vector<std::string> out;
    if (list)
      for (const auto& s : *list) out.push_back(s.head.shift_id);
    return out;
  }
  Venue v;
  // Fourteen hours after the 08:00 clock-in of the open shifts dated 2026-03-14, which puts them
  // right on the default threshold.
  const util::Instant now = support::instant("2026-03-14T22:00:00Z");
};

// After the open shift, the rest run from the newest clock-in to the oldest. The voided shift has
// no clock-out either, yet it is sorted by its time and is not treated as open.
TEST_F(Shifts, OpenShiftsComeFirstAndWindowsKeepThem) {
  // Lasts 59 minutes and 59 seconds, so the expected 59 shows that part minutes are dropped, not
  // rounded.
  shift("old", "a", "2026-02-01", "2026-02-01T08:00:30Z", "2026-02-01T09:00:29Z");
  shift("feb2", "b", "2026-02-02", "2026-02-02T08:00:00Z", "2026-02-02T10:00:00Z");
  shift("open", "a", "2026-03-14", "2026-03-14T08:00:00Z", std::nullopt);
  shift("void", "b", "2026-02-01", "2026-02-01T07:00:00Z", std::nullopt, "2026-02-01T07:05:00Z");
  auto& conn = v.conn();
  EXPECT_EQ(ids(queries::shifts(conn, {}, {}, {}, now)), (std::vector<std::string>{"open", "feb2", "old", "void"}));
  // The window covers 1 February only. It drops feb2 but keeps the open shift, whose own date is
  // 14 March.
  EXPECT_EQ(ids(queries::shifts(conn, "2026-02-01", "2026-02-01", {}, now)),
            (std::vector<std::string>{"open", "old", "void"}));
  // The staff filter, unlike the date window, does apply to open shifts; this one stays because it
  // belongs to "a".
  EXPECT_EQ(ids(queries::shifts(conn, {}, {}, "a", now)), (std::vector<std::string>{"open", "old"}));
  EXPECT_EQ(ids(queries::open_shifts(conn, now)), (std::vector<std::string>{"open"}));
  auto all = queries::shifts(conn, {}, {}, {}, now);
  EXPECT_EQ(all->at(2).minutes, 59);
  // A voided shift without a clock-out has no length, and it is not flagged as forgotten although
  // its clock-in is weeks before now.
  EXPECT_EQ(all->at(3).minutes, std::nullopt);
  EXPECT_FALSE(all->at(3).probably_forgotten);
}

TEST_F(Shifts, ForgottenOnlyPastTheThreshold) {
  shift("s", "a", "2026-03-14", "2026-03-14T08:00:00Z", std::nullopt);
  auto& conn = v.conn();
  EXPECT_FALSE(queries::open_shifts(conn, now)->at(0).probably_forgotten);  // exactly 14 hours
  // The comparison is strict: 14 hours is still fine, and one second more raises the flag.
  EXPECT_TRUE(queries::open_shifts(conn, now + std::chrono::seconds(1))->at(0).probably_forgotten);
  // The stored setting takes effect on the next read over the same connection. The shift is then
  // 15 hours old, which is past the default but under 20.
  v.store("timeclock.longShiftHours", "20");
  EXPECT_FALSE(queries::open_shifts(conn, now + std::chrono::hours(1))->at(0).probably_forgotten);
}

TEST_F(Shifts, LabourListCarriesTheReasonsInLogOrder) {
  shift("s1", "a", "2026-03-10", "2026-03-10T08:00:00Z", "2026-03-10T12:00:00Z");
  shift("s2", "a", "2026-03-11", "2026-03-11T08:00:00Z", std::nullopt);
  shift("gone", "a", "2026-03-10", "2026-03-10T07:00:00Z", "2026-03-10T07:30:00Z", "2026-03-10T09:00:00Z");
  event(v, 1, "timeclock.shift_added", "m", R"({"shiftId":"s1","reason":"forgot"})", "2026-03-10T13:00:00Z");
  event(v, 2, "timeclock.corrected", "m", R"({"shiftId":"s1","reason":"late"})", "2026-03-12T13:00:00Z");
  // A correction without a reason adds no entry, so s1 ends up with two reasons from three events.
  event(v, 3, "timeclock.corrected", "m", R"({"shiftId":"s1"})", "2026-03-12T14:00:00Z");
  event(v, 4, "timeclock.corrected", "m", R"({"shiftId":"gone","reason":"x"})", "2026-03-12T15:00:00Z");
  // No start date means everything up to and including the end date. That leaves out s2 by its
  // date and "gone" because it is voided. The window looks at the shift's date, not the event's:
  // the log rows are all dated 2026-03-14 and their reasons still appear.
  auto rows = queries::labour_shifts(v.conn(), std::nullopt, "2026-03-10");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(records::to_json((*rows)[0]), nlohmann::json::parse(R"({"shiftId":"s1","staffId":"a",
      "staffName":"Name","businessDate":"2026-03-10","clockedInAt":"2026-03-10T08:00:00Z",
      "clockedOutAt":"2026-03-10T12:00:00Z","reasons":[
        {"kind":"added","reason":"forgot","at":"2026-03-10T13:00:00Z"},
        {"kind":"corrected","reason":"late","at":"2026-03-12T13:00:00Z"}]})"));
  // Both ends of the window are inclusive. An open shift is listed too, with a null clock-out and
  // an empty list of reasons.
  rows = queries::labour_shifts(v.conn(), "2026-03-11", "2026-03-11");
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(records::to_json((*rows)[0])["clockedOutAt"], nullptr);
  EXPECT_TRUE((*rows)[0].reasons.empty());

  // Over several shifts, each keeps its own reasons, wherever it falls in the list.
  shift("s3", "b", "2026-03-12", "2026-03-12T08:00:00Z", "2026-03-12T16:00:00Z");
  // With s3 added, s2 sits without events between two shifts that have some, so reasons attached
  // to the wrong neighbour would show.
  event(v, 5, "timeclock.shift_added", "m", R"({"shiftId":"s3","reason":"paper"})", "2026-03-12T17:00:00Z");
  event(v, 6, "timeclock.corrected", "m", R"({"shiftId":"s3","reason":"typo"})", "2026-03-13T09:00:00Z");
  rows = queries::labour_shifts(v.conn(), std::nullopt, "2026-03-12");
  ASSERT_TRUE(rows);
  std::vector<std::pair<std::string, std::vector<std::string>>> reasons;
  for (const auto& r : *rows) {
    // The reference points into the vector's newest element. The next emplace_back may move it, so
    // it is used only within this pass of the loop.
    auto& texts = reasons.emplace_back(r.head.shift_id, std::vector<std::string>{}).second;
    for (const auto& reason : r.reasons) texts.push_back(reason.kind + ":" + reason.reason);
  }
  EXPECT_EQ(reasons, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                         {"s1", {"added:forgot", "corrected:late"}},
                         {"s2", {}},
                         {"s3", {"added:paper", "corrected:typo"}}}));
}

// Steps SQLite took through whole tables, by statements that read the log, while `read` ran.
template <class Read>
int log_scan_steps(SQLite::Database& conn, Read read) {
  // The callback adds to this local through its address, so the trace must be off again before the
  // function returns.
  int steps = 0;
  sqlite3_trace_v2(
      conn.getHandle(), SQLITE_TRACE_PROFILE,
      [](unsigned, void* context, void* statement, void*) {
        auto* stmt = static_cast<sqlite3_stmt*>(statement);
        // Other statements, such as reads of shifts or settings, may scan their tables freely;
        // only those naming the log are counted. The final 0 reads the counter without resetting
        // it.
        if (std::string_view(sqlite3_sql(stmt)).find("order_events") != std::string_view::npos)
          *static_cast<int*>(context) += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
        return 0;
      },
      &steps);
  read();
  // The connection outlives this call, and a trace left on it would write to a dead local.
  sqlite3_trace_v2(conn.getHandle(), 0, nullptr, nullptr);
  return steps;
}

// However long the log, a labour list reads only its own shifts' events.
TEST_F(Shifts, LabourListReadsOnlyTheEventsOfItsShifts) {
  shift("s1", "a", "2026-03-10", "2026-03-10T08:00:00Z", "2026-03-10T12:00:00Z");
  // Twenty events that concern no shift. A scan of the whole log would step over them and push the
  // count above 0.
  for (int seq = 1; seq <= 20; ++seq)
    event(v, seq, "order.opened", "a", "{}", "2026-03-10T09:00:00Z");
  event(v, 21, "timeclock.corrected", "m", R"({"shiftId":"s1","reason":"late"})",
        "2026-03-12T13:00:00Z");
  std::size_t reasons = 0;
  EXPECT_EQ(log_scan_steps(v.conn(),
                           [&] {
                             auto rows = queries::labour_shifts(v.conn(), "2026-03-10", "2026-03-10");
                             // ASSERT leaves only the lambda, not the test. The reason count then
                             // stays 0 and the last check fails as well.
                             ASSERT_TRUE(rows);
                             ASSERT_EQ(rows->size(), 1u);
                             reasons = (*rows)[0].reasons.size();
                           }),
            0);
  // Guards the zero above: a read that never touched the log would also count no steps, but it
  // would find no reason.
  EXPECT_EQ(reasons, 1u);
}

TEST(LabelReads, ListRowsAsStoredWithTheirReadingRules) {
  Venue v;
  v.exec(
      "INSERT INTO price_labels_printed VALUES "
      "('b', 'i2', 'l', 'k', 'Tea', 250, NULL, 'marked', 't', 's', 12),"
      "('b', 'i1', 'l', 'k', 'Cake', 300, '400', 'printed', 't', 's', 0),"
      "('a', 'i9', 'l', 'k', 'Bun', 100, NULL, 'printed', 't', 's', NULL)");
  auto printed = queries::price_labels_printed(v.conn());
  ASSERT_TRUE(printed);
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  for (const auto& p : *printed) seen.emplace_back(p.item_id, p.copies);
  // Rows sort by brand, then by item. A copy count stored as NULL or 0 reads as 1, while 12 is
  // kept.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{{"i9", 1}, {"i1", 1}, {"i2", 12}}));
  EXPECT_EQ(records::to_json(printed->at(0))["barcode"], nullptr);

  v.exec(
      "INSERT INTO shelf_label_bindings VALUES "
      "('c1', 'A9', 'b', 'i', NULL, 'b2', NULL, 'none', 't', 's'),"
      "('c1', 'A10', 'b', 'i', 'l', 'b2', 'i2', 'sideBySide', 't', 's'),"
      "('c0', 'Z', 'b', 'i', NULL, NULL, NULL, 'stacked', 't', 's')");
  // Codes sort as text, so A10 comes before A9.
  auto bound = queries::shelf_label_bindings(v.conn());
  ASSERT_TRUE(bound);
  ASSERT_EQ(bound->size(), 3u);
  EXPECT_EQ(bound->at(0).code, "Z");
  EXPECT_EQ(records::to_json(bound->at(0))["split"], "stacked");
  EXPECT_EQ(records::to_json(bound->at(1)),
            nlohmann::json::parse(R"({"connectionId":"c1","code":"A10","brand":"b","itemId":"i","layoutId":"l",
              "second":{"brand":"b2","itemId":"i2"},"split":"sideBySide","boundAt":"t","boundByStaffId":"s"})"));
  // A9 has a second brand but no second item. Half a pair reads as no second article, and a stored
  // split of 'none' reads as null.
  EXPECT_EQ(records::to_json(bound->at(2))["second"], nullptr);
  EXPECT_EQ(records::to_json(bound->at(2))["split"], nullptr);

  // A brand with no cached menu is a successful read of nothing, not an error.
  EXPECT_EQ(queries::menu_payload(v.conn(), "b").value(), std::nullopt);
  v.exec("INSERT INTO catalog_cache VALUES ('b', 'e', '{ \"x\" : 1 }', 't')");
  // The odd spacing must survive, which shows that the payload is passed on as stored and not
  // parsed and written again.
  EXPECT_EQ(queries::menu_payload(v.conn(), "b").value(), "{ \"x\" : 1 }");
}

}  // namespace backoffice_reads_test
