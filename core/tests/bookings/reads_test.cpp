// The reservation book's and the pre-orders' reads over what the engine stored.
#include <gtest/gtest.h>

#include "bookings/bookings.hpp"
#include "queries/pre_orders.hpp"
#include "queries/reservations.hpp"
#include "records/json_text.hpp"

namespace {

using bookings::Bookings;
using bookings::Json;
using corvanto::support::lit;
namespace queries = corvanto::queries;
namespace records = corvanto::records;

// Stores reservations and pre-orders through engine commands, then checks what the read queries
// return and how their results turn into JSON. The tests fix the rules callers depend on: which
// end of a window is included, the sort order, what an empty filter text means, and which JSON
// keys are left out when there is no value. Queries run on a connection from with_conn and give a
// result that has to be unwrapped first. A few values are written by SQL where a test needs only
// the stored column.
class BookingReads : public ::testing::Test, public Bookings {
 protected:
  // The base class switches on pre-orders and customers only; reservations have a switch of their
  // own.
  BookingReads() { store("reservations.enabled", "true"); }

  std::string book(const std::string& party, const std::string& starts_at,
                   Json resources = Json::array()) {
    Json fields{{"partyName", party}, {"startsAt", starts_at}, {"durationMin", 60}};
    // With no resources the key is left out of the command altogether, which the JSON checks on
    // "Late" build on.
    if (!resources.empty()) fields["resources"] = std::move(resources);
    return ok("reservation.create", {{"fields", fields}}, "mia")
        .at(0)
        .payload.at("reservationId")
        .get<std::string>();
  }
  std::vector<std::string> parties(const std::optional<std::string>& from,
                                   const std::optional<std::string>& to) {
    auto list = with_conn([&](auto& conn) { return queries::reservations(conn, from, to, {}); });
    std::vector<std::string> out;
    for (const auto& v : *list) out.push_back(v.fields.party_name);
    return out;
  }
};

TEST_F(BookingReads, TheBookIsReadInAHalfOpenWindowOfText) {
  // The table is sent before the staff member, but the read below gives staff first: resources
  // come back sorted, not in the order sent.
  book("Early", "2026-03-20T18:00", Json::array({Json{{"resourceKind", "table"}, {"resourceId", "t2"}},
                                                  Json{{"resourceKind", "staff"}, {"resourceId", "ana"}}}));
  book("Late", "2026-03-20T21:00");
  book("Next day", "2026-03-21T12:00");
  using V = std::vector<std::string>;
  // The start is included and the end is not: "Late" begins exactly at 21:00 and stays out.
  EXPECT_EQ(parties("2026-03-20T18:00", "2026-03-20T21:00"), (V{"Early"}));
  // Plain dates work as bounds because the comparison is one of text: "2026-03-20" sorts before
  // "2026-03-20T18:00", and "2026-03-21" before "2026-03-21T12:00".
  EXPECT_EQ(parties("2026-03-20", "2026-03-21"), (V{"Early", "Late"}));
  // An empty text is a real bound, unlike nullopt: no start sorts before "", so nothing is found.
  // As a lower bound, on the next line, it lets everything through.
  EXPECT_EQ(parties(std::nullopt, std::string()), V{});
  EXPECT_EQ(parties(std::string(), std::nullopt), (V{"Early", "Late", "Next day"}));
  auto list = with_conn([](auto& conn) { return queries::reservations(conn, {}, {}, {}); });
  EXPECT_EQ(list->at(0).fields.resources,
            (std::vector<records::ReservationResource>{{"staff", "ana"}, {"table", "t2"}}));
  EXPECT_FALSE(records::to_json(list->at(1)).contains("orderId"));
  EXPECT_FALSE(records::to_json(list->at(1)).at("fields").contains("resources"));
}

TEST_F(BookingReads, APreOrderReadsWithItsLinesDepositsAndHeldAmount) {
  open_register();
  const auto id = tarts(5, "2026-03-20T10:00:00Z");
  take(id, 5000);
  ok("pre_order.deposit_return", {{"preOrderId", id}, {"method", "cash"}, {"amountMinor", 2000}},
     "mia");
  auto view = with_conn([&](auto& conn) { return queries::pre_order(conn, id); });
  // Two layers: the outer one says that the read worked, the inner one that the pre-order exists.
  ASSERT_TRUE(view && *view);
  // 5000 taken less 2000 returned.
  EXPECT_EQ((*view)->held_minor, 3000);
  ASSERT_EQ((*view)->deposits.size(), 2u);
  // Deposits are listed in the order they happened, so the return comes second.
  EXPECT_EQ((*view)->deposits[1].kind, "returned");
  EXPECT_EQ((*view)->lines.at(0).catalog_item_id, "tart");
  const auto json = records::to_json(**view);
  // The order id appears in the JSON only once there is an order; before that the key is absent,
  // not null.
  EXPECT_FALSE(json.contains("orderId"));
  EXPECT_FALSE(json.at("deposits").at(0).contains("approvedByStaffId"));
  // An unknown id is not an error: the read succeeds and holds no pre-order.
  EXPECT_EQ(*with_conn([](auto& conn) { return queries::pre_order(conn, "nope"); }), std::nullopt);

  tarts(1, "2026-03-20T10:00:00Z");
  tarts(1, "2026-03-19T10:00:00Z");
  auto all = *with_conn([](auto& conn) { return queries::pre_orders(conn, {}, {}, {}, {}); });
  std::vector<std::int64_t> numbers;
  for (const auto& v : all) numbers.push_back(v.number);
  // Sorted by pickup, then by number: 3 is due a day earlier, while 1 and 2 share the same
  // instant.
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{3, 1, 2}));
  // An empty status is a filter that matches nothing; leaving the status out is what lists them
  // all.
  EXPECT_TRUE(with_conn([](auto& conn) {
                return queries::pre_orders(conn, std::string(), {}, {}, {});
              })->empty());
  EXPECT_EQ(with_conn([](auto& conn) {
              return queries::pre_orders(conn, std::string("open"), std::string("2026-03-20"),
                                         std::string("2026-03-21"), {});
            })->size(),
            2u);
}

// The list's rows are the whole list cut to what it draws: the same pre-orders in the same order
// for every filter, each with its held amount, its line count and no more than its first two lines.
TEST_F(BookingReads, TheListsRowsAreTheWholeListCutToWhatItDraws) {
  open_register();
  // Three lines, one more than a row shows, so that the cut to two and the full line count can be
  // told apart. The cheese is 1.5 kg at 1299, 1948.5 rounded up to 1949.
  const auto many = pre_order(Json::array({line("tart", 1000, 2000, 2), line("cake", 450, 450),
                                           line("cheese", 1299, 1949, 1, 1500)}),
                              fields("2026-03-20T09:00:00Z", "Ana"));
  take(many, 1500);
  ok("pre_order.deposit_return", {{"preOrderId", many}, {"method", "cash"}, {"amountMinor", 500}},
     "mia");
  const auto later = tarts(1, "2026-03-21T10:00:00Z");
  const auto called_off = tarts(2, "2026-03-20T08:00:00Z");
  ok("pre_order.cancel", {{"preOrderId", called_off}}, "mia");
  // Written directly to the row, so that one pre-order has a deposit note and a customer to filter
  // by while the others have neither.
  exec("UPDATE pre_orders SET deposit_note_minor = 700, customer_id = 'c-1' WHERE id = " +
       lit(later));

  // Builds the expected row from the full view. The line count is taken from all the lines, before
  // they are cut to two.
  auto cut = [](const queries::PreOrderView& v) {
    queries::PreOrderRow r{v.pre_order_id, v.number, v.fields.customer_name, v.fields.pickup_at,
                           v.fields.deposit_note_minor, v.total_minor, v.held_minor, v.status,
                           {}, static_cast<std::int64_t>(v.lines.size())};
    for (std::size_t i = 0; i < v.lines.size() && i < 2; ++i)
      r.first_lines.push_back({v.lines[i].qty, v.lines[i].name});
    return r;
  };
  using Opt = std::optional<std::string>;
  // Each entry ends with the number of rows expected. In the window entry only the 09:00 pickup
  // fits: 08:00 is before the start, and the one at 10:00 on the 21st falls exactly on the
  // excluded end.
  const std::tuple<Opt, Opt, Opt, Opt, std::size_t> filters[] = {
      {{}, {}, {}, {}, 3},
      {"open", {}, {}, {}, 2},
      {"cancelled", {}, {}, {}, 1},
      {{}, "2026-03-20T08:30:00Z", "2026-03-21T10:00:00Z", {}, 1},
      {{}, {}, {}, "c-1", 1},
      {"", {}, {}, {}, 0},
  };
  for (const auto& [status, from, to, customer, count] : filters) {
    auto whole = with_conn([&](auto& conn) { return queries::pre_orders(conn, status, from, to, customer); });
    auto rows = with_conn([&](auto& conn) { return queries::pre_order_rows(conn, status, from, to, customer); });
    ASSERT_TRUE(whole && rows);
    // Without the count, two reads that both wrongly came back empty would still compare as equal.
    ASSERT_EQ(rows->size(), count) << status.value_or("-") << from.value_or("-") << customer.value_or("-");
    std::vector<queries::PreOrderRow> expected;
    for (const auto& v : *whole) expected.push_back(cut(v));
    EXPECT_EQ(*rows, expected);
  }

  auto rows = *with_conn([](auto& conn) { return queries::pre_order_rows(conn, std::string("open"), {}, {}, {}); });
  ASSERT_EQ(rows.size(), 2u);
  // 1500 taken less 500 returned. This row comes first because its pickup is a day earlier than
  // the other open one.
  EXPECT_EQ(rows[0].held_minor, 1000);
  EXPECT_EQ(rows[0].line_count, 3);
  ASSERT_EQ(rows[0].first_lines.size(), 2u);
  EXPECT_EQ(rows[0].first_lines[0].qty, 2);
  const auto json = records::to_json(rows[0]);
  // The key is absent when no note is stored; the second row, which has one, shows it.
  EXPECT_FALSE(json.contains("depositNoteMinor"));
  EXPECT_FALSE(json.contains("deposits"));
  EXPECT_EQ(records::to_json(rows[1]).at("depositNoteMinor"), 700);
}

TEST_F(BookingReads, TheProductionListSumsPerBrandAndItemSortedByName) {
  // The production day is a local day: Ljubljana is one hour ahead of UTC on these dates, so it
  // runs from 23:00Z to 23:00Z.
  store("venue.timezone", "Europe/Ljubljana");
  const auto morning = pre_order(Json::array({line("tart", 1000, 2000, 2), line("cheese", 1299, 1949, 1, 1500)}),
                                 fields("2026-03-20T08:00:00Z", "Ana"));
  pre_order(Json::array({line("tart", 1000, 3000, 3), line("cheese", 1299, 325, 1, 250),
                         line("cake", 450, 450)}),
            fields("2026-03-19T23:30:00Z", "Bo"));  // 00:30 local on the 20th
  // 23:00Z is local midnight exactly and already belongs to the 21st, so these four tarts must not
  // be counted.
  const auto late = tarts(4, "2026-03-20T23:00:00Z");  // the 21st locally
  const auto called_off = tarts(9, "2026-03-20T09:00:00Z");
  ok("pre_order.cancel", {{"preOrderId", called_off}}, "mia");
  auto rows = *with_conn([](auto& conn) { return queries::pre_order_production(conn, "2026-03-20"); });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].catalog_item_id, "cake");
  EXPECT_EQ(rows[1].catalog_item_id, "cheese");
  // Each measured line has qty 1, so qty counts the two portions, while qtyMilli adds up the
  // weight: 1500 + 250 = 1750, or 1.75 kg.
  EXPECT_EQ(rows[1].qty, 2);
  EXPECT_EQ(rows[1].qty_milli, 1750);
  EXPECT_EQ(rows[2].catalog_item_id, "tart");
  // 2 + 3 from the two pre-orders of that day; the 4 of the next day and the 9 cancelled ones stay
  // out.
  EXPECT_EQ(rows[2].qty, 5);
  ASSERT_EQ(rows[2].sources.size(), 2u);
  EXPECT_EQ(rows[2].sources[0].customer_name, "Bo");  // the earlier pickup first
  EXPECT_EQ(rows[2].sources[1].pre_order_id, morning);
  // Tarts are sold by the piece, so there is no weight to report and the key is left out.
  EXPECT_FALSE(records::to_json(rows[2]).contains("qtyMilli"));
  // A date in another format gives an empty list, not a failed read.
  EXPECT_TRUE(with_conn([](auto& conn) { return queries::pre_order_production(conn, "20.3.2026"); })
                  ->empty());
  (void)late;
}

}  // namespace
