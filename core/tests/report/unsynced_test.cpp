// The unsynced-orders report: the events a former master kept after the take-over, read from its
// log and written out for people, byte for byte as the fixture holds it.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "report/unsynced.hpp"
#include "support/venue.hpp"

namespace corvanto {
namespace {

using records::Json;

// Builds one event of a test log, always in epoch 4. The event and command ids come from seq, so
// seq 121 gives "e-121" and "c-121", and events in one list stay distinct as long as their seqs
// do. Tests pass order as nullopt for an event that belongs to no order, and created_at only where
// the time text itself matters.
records::Event event(std::int64_t seq, std::optional<std::string> order, std::string kind, Json payload,
                     std::string created_at = "2026-03-14T19:02:03.120Z") {
  records::Event e;
  e.epoch = 4;
  e.seq = seq;
  e.event_id = "e-" + std::to_string(seq);
  e.command_id = "c-" + std::to_string(seq);
  e.type = std::move(kind);
  e.business_date = "2026-03-14";
  e.order_id = std::move(order);
  e.payload = std::move(payload);
  e.created_at = std::move(created_at);
  return e;
}

// Reads in binary mode so that line ends reach the comparison unchanged. A file that can't be
// opened gives an empty string, not an error, so the caller has to check for that.
std::string fixture(const std::string& name) {
  const char* data = std::getenv("CORVANTO_TEST_DATA");
  std::ifstream in(std::string(data ? data : "testdata") + "/report/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(UnsyncedReport, NoEventsIsTheHeaderAndAnEmptyLine) {
  // The epoch and seq in the header come from the arguments, as there is no event here to take
  // them from.
  EXPECT_EQ(report::render_unsynced({}, 7, 120),
            "UNSYNCED ORDERS REPORT\n"
            "Lost writes from this device (old master), epoch 7, after seq 120.\n"
            "These events were accepted here during the partition and were NEVER applied by the new master.\n"
            "Re-key what still matters on the new master; this file is the only record.\n"
            "0 event(s) total.\n"
            "\n");
}

// Every description, the grouping (A, B, A again, then events of no order), the time column's
// cuts and the fall-backs of missing and mistyped fields.
TEST(UnsyncedReport, TheEdgeListReadsAsTheFixture) {
  // Seqs start at 121, just past the cursor of 120 given to the renderer. Two created_at values
  // probe the time column: "19:02" is too short to hold a date and a time, and in 140 the two-byte
  // é sits at bytes 18 and 19, so a cut after the seconds digits at byte 19 would split it.
  const std::vector<records::Event> events = {
      event(121, "A", "order.opened", {{"orderType", "dine_in"}, {"tableId", "T4"}, {"openedByStaffId", "s1"}},
            "2026-03-14T19:02:03Z"),
      event(122, "B", "order.opened", {{"orderType", "dine_in"}, {"tableId", ""}, {"tabName", "Bar"}, {"openedByStaffId", "s1"}}),
      event(123, "A", "item.modifiers_changed",
            {{"modifiers", Json::array({{{"kind", "remove"}, {"name", "Onion"}}, {{"kind", "add"}, {"name", "Cheese"}}})},
             {"lineTotalMinor", 1200}}),
      event(124, "A", "item.modifiers_changed", {{"modifiers", Json::array()}, {"lineTotalMinor", 1200}}),
      event(125, std::nullopt, "register.opened", nullptr),
      event(126, "B", "order.transferred", {{"fromStaffId", "s1"}, {"toStaffId", "s2"}}),
      event(127, "B", "order.transferred", {{"fromStaffId", "s2"}, {"toStaffId", "s3"}, {"reason", "shift end"}}),
      event(128, "B", "item.added", Json::object()),
      event(129, "A", "item.added", {{"qty", 2}, {"name", "Flat white"}, {"lineTotalMinor", 960}}, "19:02"),
      event(130, "C", "item.voided", {{"orderItemId", "i-9"}, {"reason", "wrong table"}, {"amountMinor", 450}}),
      event(131, "C", "item.comped", {{"reason", "cold"}, {"amountMinor", 300}}),
      event(132, "C", "item.removed", {{"qty", 1}, {"name", "Soup"}, {"amountMinor", 550}}),
      event(133, "C", "item.qty_changed", {{"qty", 3}, {"lineTotalMinor", 1440}}),
      event(134, "C", "discount.applied", {{"amountMinor", 200}, {"reason", "regular"}}),
      event(135, "C", "order.written_off", {{"amountMinor", 1290}, {"reason", "walked out"}}),
      event(136, "C", "ticket.fired", {{"station", "grill"}}),
      event(137, "C", "order.closed", {{"totalMinor", 1290}}),
      event(138, "D", "order.voided", {{"reason", "test order"}}),
      // Mistyped fields: a quantity that is not an integer, a name that is not text, a total too
      // large for 64 bits.
      event(139, "D", "item.added", {{"qty", 1.5}, {"name", 7}, {"lineTotalMinor", 18446744073709551615ull}}),
      event(140, std::nullopt, "external_order.courier_assign", {{"b", "x"}, {"a", 1}}, "2026-03-14T19:02:0\u00e9Z"),
      event(141, "D", "order.opened", {{"orderType", "takeaway"}}),
  };
  const std::string expected = fixture("unsynced_edges.txt");
  // Stops here when the file is absent, so the failure names the cause instead of showing the
  // whole report as a difference.
  ASSERT_FALSE(expected.empty()) << "fixture missing";
  // The whole text is compared, so a change to wording, padding or grouping in the renderer needs
  // the fixture changed with it.
  EXPECT_EQ(report::render_unsynced(events, 4, 120), expected);
}

TEST(UnsyncedReport, TheFileIsNamedForTheEpochAndTheTime) {
  EXPECT_EQ(report::unsynced_file_name(4, 1773515000), "unsynced-orders-epoch4-1773515000.txt");
  // A time before zero is written as 0, which keeps a second minus sign out of the name.
  EXPECT_EQ(report::unsynced_file_name(4, -5), "unsynced-orders-epoch4-0.txt");
}

TEST(UnsyncedReport, TheEventsAreThoseOfTheEpochAfterTheCursorAndAnUnreadablePayloadIsNull) {
  support::Venue venue;
  // Each row tests one rule against epoch 4 and cursor 1: (3, 9) is past the cursor but in another
  // epoch, (4, 1) is on the cursor and so left out, and (4, 2) and (4, 3) are kept.
  venue.exec(
      "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
      "actor_staff_id, device_id, payload, created_at) VALUES "
      "(3, 9, 'x-1', 'c-1', '2026-03-14', 'order.opened', 1, 'A', 's1', 'd1', '{}', 't'),"
      "(4, 1, 'x-2', 'c-2', '2026-03-14', 'order.opened', 1, 'A', 's1', 'd1', '{}', 't'),"
      "(4, 2, 'x-3', 'c-3', '2026-03-14', 'order.closed', 1, 'A', 's1', 'd1', '{\"totalMinor\":5}', 't'),"
      "(4, 3, 'x-4', 'c-4', '2026-03-14', 'odd.kind', 1, NULL, 's1', 'd1', 'not json', 't')");
  auto events = venue.with_conn([](SQLite::Database& conn) { return report::unsynced_events(conn, 4, 1); });
  ASSERT_TRUE(events) << events.error().message;
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ((*events)[0].seq, 2);
  EXPECT_EQ((*events)[0].payload, (Json{{"totalMinor", 5}}));
  // One payload that doesn't parse neither fails the read nor drops its event.
  EXPECT_EQ((*events)[1].payload, Json(nullptr));
  // An SQL NULL order id comes back as an empty optional, not as empty text.
  EXPECT_FALSE((*events)[1].order_id);
  // The one-letter time is too short to cut and is printed whole, and the null payload of an
  // unknown kind is printed as "null". The empty line closes this report just as it closes the one
  // without events.
  EXPECT_TRUE(report::render_unsynced(*events, 4, 1).ends_with("  t  odd.kind             null\n\n"));
}

}  // namespace
}  // namespace corvanto
