// The orders a replica holds offline: which commands may be held, under which local order, how
// the held rows read as views, and their discard.
#include <gtest/gtest.h>

#include "offline/buffer.hpp"
#include "offline/views.hpp"
#include "support/menu.hpp"
#include "support/venue.hpp"

namespace corvanto::offline {
namespace {

using records::Json;
using support::instant;

// The commands share their device, user and time, so a test varies just the kind, the payload and
// the id. With the default id, a command that names no order yields the local id "offline-c-1".
records::Command command(std::string kind, Json payload, std::string id = "c-1") {
  return {std::move(id), std::move(kind), "till-2", "ana", "2026-03-14T12:00:00Z", std::move(payload)};
}

TEST(OfflineBuffer, HoldsOnlyNewOrdersAndTheirLinesAndSend) {
  struct Case {
    const char* kind;
    Json payload;
    bool bufferable;
    const char* local_order_id;
  };
  // An opening order has no orderId yet, so its local id is "offline-" plus the command's own id:
  // c-1 gives "offline-c-1". A line or a send names its order and keeps that id, here
  // "offline-c-0", so the two sources cannot be mistaken for each other.
  const Case cases[] = {
      {"order.open", Json::object(), true, "offline-c-1"},
      {"item.add", Json{{"orderId", "offline-c-0"}}, true, "offline-c-0"},
      {"order.send", Json{{"orderId", "offline-c-0"}}, true, "offline-c-0"},
      // An order the master booked cannot be changed behind its back.
      {"item.add", Json{{"orderId", "o-17"}}, false, "o-17"},
      {"tender.apply", Json{{"orderId", "offline-c-0"}}, false, "offline-c-0"},
      // An order id that is not JSON text is no order id.
      {"item.add", Json{{"orderId", 7}}, false, "offline-c-1"},
      {"order.send", Json::array(), false, "offline-c-1"},
  };
  for (const Case& c : cases) {
    const auto cmd = command(c.kind, c.payload);
    EXPECT_EQ(bufferable(cmd, order_id_of(cmd)), c.bufferable) << c.kind << " " << c.payload.dump();
    EXPECT_EQ(local_order_id(cmd), c.local_order_id) << c.kind << " " << c.payload.dump();
  }
}

class OfflineViews : public ::testing::Test {
 protected:
  // One row of offline_commands. Everything after the command has a default, so two values give a
  // pending row without results. The tests fill it by position, so moving a member would shift
  // their values into other columns and still compile.
  struct Held {
    std::string local_order_id;
    records::Command command;
    std::string status = "pending";
    std::optional<std::string> error = std::nullopt;
    std::optional<std::string> order_id = std::nullopt;
    std::optional<std::string> replayed_at = std::nullopt;
    std::optional<std::string> rejection = std::nullopt;
    std::optional<std::string> price_list_id = std::nullopt;
    std::optional<std::string> charges = std::nullopt;
  };

  // Rows go in as the replica's buffer and replay leave them; nothing on a master writes them.
  void hold(const Held& h) {
    venue_.with_conn([&](SQLite::Database& conn) {
      // The creation time is the same literal in every row, so the order in which views come back
      // cannot be derived from it.
      SQLite::Statement q(conn,
                          "INSERT INTO offline_commands (local_order_id, command, status, error, "
                          "created_at, order_id, replayed_at, rejection, price_list_id, charges) "
                          "VALUES (?1, ?2, ?3, ?4, '2026-03-14T11:00:00.000Z', ?5, ?6, ?7, ?8, ?9)");
      q.bind(1, h.local_order_id);
      q.bind(2, records::to_text(h.command));
      q.bind(3, h.status);
      int at = 4;
      // These six follow the numbering of ?4 to ?9 in the statement: error is 4, order_id 5, up to
      // charges at 9. An absent value is bound as NULL by the one-argument bind. List and
      // placeholders must change together.
      for (const auto* v : {&h.error, &h.order_id, &h.replayed_at, &h.rejection, &h.price_list_id, &h.charges}) {
        if (*v)
          q.bind(at, **v);
        else
          q.bind(at);
        ++at;
      }
      q.exec();
    });
  }

  std::vector<OfflineOrderView> views(std::string_view now = "2026-03-14T12:00:00.000Z") {
    auto got = venue_.with_conn([&](SQLite::Database& conn) { return order_views(conn, instant(now)); });
    // A fatal ASSERT cannot be used in a function that returns a value, so a failure is recorded
    // here and an empty list goes back, on which a caller's size check then stops.
    EXPECT_TRUE(got) << got.error().message;
    return got ? *got : std::vector<OfflineOrderView>{};
  }

  static std::string refusal_text(const char* message) {
    return records::to_text(records::Rejection::make(records::RejectionCode::Invariant, message));
  }

  support::Venue venue_;
};

TEST_F(OfflineViews, APendingOrderWithItsLinesAndTotals) {
  support::store_menu(venue_, "main",
                      support::brand_menu("main", Json::array({Json{
                                                      {"id", "mains"},
                                                      {"items", Json::array({Json{{"id", "soup"},
                                                                                  {"name", Json{{"en", "Soup"}}},
                                                                                  {"priceMinor", 500}}})}}})));
  EXPECT_TRUE(views().empty());
  hold({"offline-a", command("order.open", {{"brand", "main"}, {"tableId", "t4"}, {"tabName", "Ann"},
                                             {"guestCount", 3}}, "a")});
  // The second order is held between the rows of the first, so the lines of offline-a must be
  // gathered by local order id, not by standing next to each other.
  hold({"offline-b", command("order.open", {{"brand", "main"}}, "b")});
  hold({"offline-a", command("item.add", {{"orderId", "offline-a"}, {"brand", "main"},
                                           {"catalogItemId", "soup"}, {"qty", 2}, {"unitPriceMinor", 500},
                                           {"modifiers", Json::array({Json{{"priceDeltaMinor", 150}},
                                                                      Json{{"priceDeltaMinor", -50}}})}})});
  // Not in the cached catalog: named by its id; no quantity: one.
  hold({"offline-a", command("item.add", {{"orderId", "offline-a"}, {"brand", "main"},
                                           {"catalogItemId", "gone"}, {"unitPriceMinor", 300}})});

  const auto got = views();
  ASSERT_EQ(got.size(), 2u);
  const OfflineOrderView& a = got[0];
  EXPECT_EQ(a.local_order_id, "offline-a");
  EXPECT_EQ(got[1].local_order_id, "offline-b") << "in the order each first entered the buffer";
  EXPECT_EQ(a.status, "pending");
  EXPECT_EQ(a.table_id, "t4");
  EXPECT_EQ(a.tab_name, "Ann");
  EXPECT_EQ(a.guest_count, 3);
  EXPECT_EQ(a.order_id, std::nullopt);
  EXPECT_FALSE(a.sent_to_kitchen);
  ASSERT_EQ(a.items.size(), 2u);
  // Per unit 500 + 150 - 50 = 600, times 2 gives the total 1200, while the unit price shown stays
  // 500 without the modifiers. The second line has no modifiers and no quantity, so 1 x 300 = 300.
  EXPECT_EQ(a.items[0], (OfflineItemView{"Soup", 2, 500, 1200, std::nullopt}));
  EXPECT_EQ(a.items[1], (OfflineItemView{"gone", 1, 300, 300, std::nullopt}));
}

TEST_F(OfflineViews, GuestCountIsAWholeNumberOfZeroOrMore) {
  // A value of the wrong type or range is dropped rather than converted: 2.5 is not rounded, the
  // text "4" is not parsed, and the order itself is still listed.
  const std::pair<Json, std::optional<std::int64_t>> cases[] = {
      {0, 0}, {12, 12}, {-1, std::nullopt}, {2.5, std::nullopt}, {"4", std::nullopt}, {nullptr, std::nullopt}};
  int n = 0;
  for (const auto& [given, expected] : cases)
    hold({"offline-" + std::to_string(n++), command("order.open", {{"brand", "main"}, {"guestCount", given}})});
  const auto got = views();
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].guest_count, cases[i].second) << cases[i].first;
}

TEST_F(OfflineViews, ARefusalMakesTheOrderRejectedWhatEverElseWaits) {
  const std::string charges =
      R"([{"chargeId":"svc","label":"Service","kind":"charge","basis":"percent","percentBp":1000,)"
      R"("removalRequiresApproval":false}])";
  // The opening was replayed, so this row alone carries the master's order id, the price list and
  // the charges that the view must pick up.
  hold({"offline-a", command("order.open", {{"brand", "main"}}, "a"), "replayed", std::nullopt, "o-1",
        "2026-03-14T11:59:00.000Z", std::nullopt, "pl-lunch", charges});
  hold({"offline-a", command("item.add", {{"orderId", "offline-a"}, {"catalogItemId", "x"}}), "rejected",
        "refused by the master", std::nullopt, std::nullopt, refusal_text("item x is off")});
  hold({"offline-a", command("order.send", {{"orderId", "offline-a"}}), "rejected", std::nullopt,
        std::nullopt, std::nullopt, refusal_text("nothing to send")});
  // A later pending row does not take "rejected" back.
  hold({"offline-a", command("item.add", {{"orderId", "offline-a"}, {"catalogItemId", "y"}})});

  const auto got = views();
  ASSERT_EQ(got.size(), 1u);
  const OfflineOrderView& a = got[0];
  // The rows read replayed, rejected, rejected, pending; a refusal outweighs both the earlier
  // success and the later wait.
  EXPECT_EQ(a.status, "rejected");
  EXPECT_EQ(a.order_id, "o-1");
  EXPECT_EQ(a.price_list_id, "pl-lunch");
  EXPECT_EQ(a.charges, (std::vector<OfflineChargeView>{{"svc", "Service", "charge", "percent", 1000, std::nullopt}}));
  // The refused send still counts: the flag follows from a held order.send, not from its success.
  EXPECT_TRUE(a.sent_to_kitchen);
  // The error text of the line's row is gathered on the order, while its structured rejection
  // stays on the line.
  EXPECT_EQ(a.errors, std::vector<std::string>{"refused by the master"});
  ASSERT_EQ(a.refusals.size(), 1u) << "the send's refusal; the line keeps its own";
  EXPECT_EQ(a.refusals[0].message, "nothing to send");
  ASSERT_EQ(a.items.size(), 2u);
  ASSERT_TRUE(a.items[0].refusal);
  EXPECT_EQ(a.items[0].refusal->message, "item x is off");
  EXPECT_FALSE(a.items[1].refusal);
}

TEST_F(OfflineViews, AReplayedOrderStaysListedTenMinutesWithItsMasterId) {
  hold({"offline-a", command("order.open", {{"brand", "main"}}, "a"), "replayed", std::nullopt, "o-1",
        "2026-03-14T12:00:00.000Z"});
  // This later row has no order id of its own; the view must take o-1 from the opening row and the
  // time from this one.
  hold({"offline-a", command("item.add", {{"orderId", "offline-a"}}), "replayed", std::nullopt,
        std::nullopt, "2026-03-14T12:01:00.000Z"});
  // Replayed, but with no master order id recorded: never listed.
  hold({"offline-b", command("order.open", {{"brand", "main"}}, "b"), "replayed", std::nullopt,
        std::nullopt, "2026-03-14T12:01:00.000Z"});
  struct Case {
    const char* now;
    bool listed;
  };
  // Counted from the latest replay, 12:01:00.
  for (const Case& c : {Case{"2026-03-14T12:10:59.000Z", true}, Case{"2026-03-14T12:11:00.000Z", true},
                        Case{"2026-03-14T12:11:01.000Z", false}}) {
    // 12:01:00 plus ten minutes is 12:11:00, still listed, and one second more is not. Counting
    // from the opening's 12:00:00 would already drop the order at 12:10:59.
    const auto got = views(c.now);
    ASSERT_EQ(got.size(), c.listed ? 1u : 0u) << c.now;
    if (c.listed) {
      EXPECT_EQ(got[0].status, "replayed");
      EXPECT_EQ(got[0].order_id, "o-1");
    }
  }
}

TEST_F(OfflineViews, DiscardForgetsOneLocalOrderAndMayBeRepeated) {
  hold({"offline-a", command("order.open", {{"brand", "main"}}, "a")});
  hold({"offline-a", command("item.add", {{"orderId", "offline-a"}}), "rejected"});
  hold({"offline-b", command("order.open", {{"brand", "main"}}, "b")});
  // The second round finds no row of offline-a and must succeed all the same, leaving offline-b
  // alone. Pending and rejected rows go together.
  for (int round = 0; round < 2; ++round) {
    auto done = venue_.with_conn([](SQLite::Database& conn) { return discard(conn, "offline-a"); });
    ASSERT_TRUE(done) << done.error().message;
    const auto got = views();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].local_order_id, "offline-b");
  }
}

}  // namespace
}  // namespace corvanto::offline
