// The purchasing exchange with the back office through the engine on a real venue database: what
// the push feed offers for a scope, and which pulled changes and acknowledgements are stored.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "support/venue.hpp"

namespace purchasing_feed_test {

using corvanto::records::Json;
namespace records = corvanto::records;
namespace support = corvanto::support;

constexpr const char* kLocalSupplier = "0190a1b2-0000-7000-8000-000000000001";
constexpr const char* kServedSupplier = "0190a1b2-0000-7000-8000-000000000002";
constexpr const char* kRequest = "0190a1b2-0000-7000-8000-0000000000a1";
constexpr const char* kServedOrder = "0190a1b2-0000-7000-8000-0000000000a2";
constexpr const char* kLine = "0190a1b2-0000-7000-8000-0000000000b1";

// Fixture for the exchange tests. gtest builds a fresh fixture for each test, so venue, engine and
// command numbering start anew every time. send() drives the engine as a till would, while pull(),
// ack() and offered() call its feeds directly, as the back office exchange does.
class Exchange : public ::testing::Test {
 protected:
  support::Venue venue;
  // Points at the engine that venue.start_engine() hands out; null until SetUp has run, and not
  // deleted here.
  corvanto::engine::Engine* engine = nullptr;
  // Gives every command sent by a test its own id: c-1, c-2 and so on.
  int next_id = 0;
  // The stock unit id the engine assigned when SetUp tracked the flour. It is known only at run
  // time, which is why line() and order_change() are not static.
  std::string flour;

  void SetUp() override {
    venue.store("inventory.enabled", "true");
    venue.store("purchasing.enabled", "true");
    venue.store("venue.currency", "EUR");
    venue.store("venue.currencyDigits", "2");
    venue.store("permissions", R"({"roles":{"manager":"full"}})");
    venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
    engine = &venue.start_engine();
    // This is the first command of every test, c-1. The id is taken from the payload of the first
    // event it returns.
    flour = send("inventory.track", {{"name", "Flour"}, {"unit", "g"}}).at(0).payload.at("stockUnitId").get<std::string>();
  }

  // Runs one command as the manager on till-1 and returns the events it produced. A refused
  // command throws, which gtest reports as a failure of the running test, so callers can use the
  // events without checking.
  std::vector<records::Event> send(std::string kind, Json payload) {
    // The venue's clock moves on one second before each command, while the time written in the
    // command itself stays the same fixed text.
    venue.clock.advance(std::chrono::seconds(1));
    auto got = engine->handle_from(records::Command{"c-" + std::to_string(++next_id), std::move(kind), "till-1", "mgr",
                                                    "2026-01-01T00:00:00.000Z", std::move(payload)},
                                   std::nullopt);
    if (!got) throw std::runtime_error(got.error().display());
    return got->events;
  }
  // Turns literal JSON items into typed records through the codec, so a misspelt or missing key in
  // a test's data throws here and does not reach the feed.
  template <class T>
  static std::vector<T> read(std::initializer_list<Json> items) {
    // Starts from an explicit array because a default Json is null: with no items, as in pull({}),
    // the list must still read as an empty sequence.
    Json list = Json::array();
    for (const Json& item : items) list.push_back(item);
    auto read = records::read<std::vector<T>>(std::move(list));
    if (!read) throw std::runtime_error(read.error().text());
    return std::move(*read);
  }
  // How many events a pull stored.
  std::size_t pull(std::initializer_list<Json> changes, const std::string& scope = "north") {
    auto stored = engine->feeds().apply_purchasing_sync(scope, read<records::PurchasingSyncChange>(changes));
    if (!stored) throw std::runtime_error(stored.error().display());
    return stored->size();
  }
  std::size_t ack(std::initializer_list<Json> acks) {
    auto stored = engine->feeds().purchasing_acknowledge(read<records::PurchasingAck>(acks));
    if (!stored) throw std::runtime_error(stored.error().display());
    return stored->size();
  }
  // kind and id of each item offered to the scope after the cursor.
  support::Rows offered(const std::string& scope, std::int64_t epoch = 0, std::int64_t seq = 0,
                        std::int64_t limit = 100) {
    // The cursor is the pair of epoch and seq; zero for both asks from the start of the feed.
    auto items = engine->feeds().purchasing_outbox(scope, epoch, seq, limit);
    if (!items) throw std::runtime_error(items.error().display());
    support::Rows rows;
    for (const auto& item : *items) rows.push_back({item.kind, item.id});
    return rows;
  }

  // 12000 thousandths of a gram-measured unit at a unit cost of 2. The venue's own order and the
  // back office's order both carry this line, under the same id.
  Json line() const {
    return {{"id", kLine},        {"stockUnitId", flour}, {"name", "Flour"}, {"supplierSku", nullptr},
            {"measure", "g"},     {"qtyMilli", 12000},    {"packMilli", nullptr},
            {"unitCostMinor", 2}, {"packCostMinor", nullptr}};
  }
  // Carries no owner scope, so a scope found on the stored supplier comes from the pull.
  static Json supplier_change(std::int64_t revision, const char* id = kServedSupplier) {
    return {{"kind", "supplier"}, {"id", id},       {"revision", revision}, {"name", "Mill"}, {"email", ""},
            {"phone", ""},        {"address", ""},  {"identifiers", Json::array()}, {"archived", false}};
  }
  // The back office's order that answers kRequest. Its embedded supplier stays at revision 1 and
  // has a null ownerScope, whatever revision the order itself is given.
  Json order_change(std::int64_t revision, const char* status = "issued") const {
    return {{"kind", "order"},    {"id", kServedOrder},  {"revision", revision}, {"status", status},
            {"number", "BO-1"},   {"requestId", kRequest},
            {"supplier", {{"id", kServedSupplier}, {"revision", 1}, {"name", "Mill"}, {"email", ""},
                          {"phone", ""}, {"address", ""}, {"identifiers", Json::array()}, {"archived", false},
                          {"ownerScope", nullptr}}},
            {"buyerName", "Bistro"}, {"note", ""}, {"closureNote", nullptr}, {"currency", "EUR"},
            {"currencyDigits", 2},   {"lines", Json::array({line()})}};
  }
  // Names kServedOrder as the resulting order in every state, a declined one included.
  static Json request_change(const char* state, Json reason = nullptr) {
    return {{"kind", "request"}, {"requestId", kRequest}, {"state", state}, {"purchaseOrderId", kServedOrder},
            {"reason", std::move(reason)}};
  }

  // A draft of the venue's own, submitted to the back office as a request of "north".
  void submitted_request() {
    // An expectedRevision of 0 goes with a document that does not exist yet; the transition below
    // expects 1, the revision after one save.
    send("purchasing.supplier_save",
         {{"expectedRevision", 0},
          {"supplier", {{"id", kLocalSupplier}, {"revision", 0}, {"name", "Local Mill"}, {"email", ""},
                        {"phone", ""}, {"address", ""}, {"identifiers", Json::array()}, {"archived", false}}}});
    send("purchasing.order_save", {{"id", kRequest}, {"expectedRevision", 0}, {"supplierId", kLocalSupplier},
                                   {"reference", "PO-1"}, {"note", ""}, {"lines", Json::array({line()})}});
    // Both settings change between the save and the transition: supplier and draft are created as
    // the venue's own, and the submission then runs with the back office in authority for "north".
    venue.store("purchasing.authority", "backoffice");
    venue.store("purchasing.scope", "north");
    send("purchasing.order_transition", {{"id", kRequest}, {"expectedRevision", 1}, {"status", "submitted"},
                                         {"reason", nullptr}});
  }
};

TEST_F(Exchange, APullStoresOnlyNewerDocumentsOfItsScope) {
  submitted_request();
  // A scope of nothing but blanks counts as missing, and it is refused even though there is no
  // change to apply.
  const auto refused = engine->feeds().apply_purchasing_sync("   ", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Invariant: a purchasing pull needs its scope");
  // Submitting the request has already written events, so the empty pull is measured against this
  // count and not against zero.
  const std::string before = venue.one("SELECT COUNT(*) FROM order_events");
  EXPECT_EQ(pull({}), 0u);
  EXPECT_EQ(venue.one("SELECT COUNT(*) FROM order_events"), before);

  // A new supplier whatever its revision, then only a newer one; never the venue's own supplier.
  EXPECT_EQ(pull({supplier_change(1), supplier_change(3, kLocalSupplier)}), 1u);
  // The same revision again is not newer, so a repeated pull stores nothing.
  EXPECT_EQ(pull({supplier_change(1)}), 0u);
  // Both are above the stored revision 1 and come in rising order, so both are stored and the row
  // ends at 3.
  EXPECT_EQ(pull({supplier_change(2), supplier_change(3)}), 2u);
  // Joins revision and owner scope into one text: 3 from the last change, north from the scope of
  // the pull.
  EXPECT_EQ(venue.one("SELECT json_extract(document, '$.revision') || json_extract(document, '$.ownerScope') "
                      "FROM purchasing_suppliers WHERE id = '" + std::string(kServedSupplier) + "'"),
            "3north");
  // Of another scope it is left alone.
  EXPECT_EQ(pull({supplier_change(9)}, "south"), 0u);

  // An order only in a status the back office settles, filed under the scope.
  EXPECT_EQ(pull({order_change(1, "submitted"), order_change(1, "draft")}), 0u);
  EXPECT_EQ(pull({order_change(1)}), 1u);
  // The change's number BO-1 is filed as the order's reference, and the null owner scope of its
  // supplier is filled with the scope of the pull.
  EXPECT_EQ(venue.one("SELECT json_extract(document, '$.status') || '|' || json_extract(document, '$.reference') || "
                      "'|' || json_extract(document, '$.supplier.ownerScope') || '|' || "
                      "json_extract(document, '$.updatedByStaffId') FROM purchase_orders WHERE id = '" +
                      std::string(kServedOrder) + "'"),
            "issued|BO-1|north|system");

  // The answer to the request: stored once, again when the reason differs.
  EXPECT_EQ(pull({request_change("approved")}), 1u);
  // The first repeats the stored answer; the second has a state that is no answer yet. Neither is
  // stored.
  EXPECT_EQ(pull({request_change("approved"), request_change("pending")}), 0u);
  EXPECT_EQ(pull({request_change("approved", "half the flour")}), 1u);
  // Everything the pulls stored is the system's, on the master.
  EXPECT_EQ(venue.rows("SELECT DISTINCT actor_staff_id, device_id FROM order_events WHERE type LIKE '%_synced'"),
            (support::Rows{{"system", "master"}}));
}

TEST_F(Exchange, ThePushOffersTheScopesRequestsReceiptsAndReversalsAndTakesTheirAcknowledgements) {
  submitted_request();
  // The order arrives at revision 1, which is the revision the receipt below must expect.
  pull({supplier_change(1), order_change(1)});
  // Takes in 6000 of the 12000 ordered.
  const auto received = send("purchasing.receive",
                             {{"purchaseOrderId", kServedOrder},
                              {"expectedRevision", 1},
                              {"lines", {{{"purchaseLineId", kLine}, {"delivery", {{"stockUnitId", flour},
                                                                                   {"qtyMilli", 6000}}}}}}});
  const auto receive_id = received.at(0).payload.at("receiveId").get<std::string>();
  std::string reversal;
  // The command may return several events; the id of the reversing one is what the feed uses as
  // the reversal's id.
  for (const auto& e : send("inventory.unreceive", {{"receiveId", receive_id}}))
    if (e.type == "inventory.receive_reversed") reversal = e.event_id;

  const support::Rows all = {{"request", kRequest}, {"receipt", receive_id}, {"reversal", reversal}};
  // Asks the feed directly because offered() keeps only kind and id, while the checks below also
  // need the staff, the contents and the cursor of each item.
  auto items = engine->feeds().purchasing_outbox("north", 0, 0, 100).value();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].staff_id, "mgr");
  EXPECT_EQ(items[0].staff_name, "Mia");
  EXPECT_EQ(items[0].order->id, kRequest);
  EXPECT_EQ(items[1].receipt->purchase_order_id, kServedOrder);
  EXPECT_EQ(items[2].receipt_id, receive_id);
  EXPECT_EQ(offered("north"), all);
  EXPECT_EQ(offered("south"), support::Rows{});
  // A limit of zero is valid and gives an empty page, not an error.
  EXPECT_EQ(offered("north", 0, 0, 0), support::Rows{});
  // The cursor is exclusive: handing back an item's own epoch and seq continues with the one after
  // it.
  EXPECT_EQ(offered("north", items[0].epoch, items[0].seq), support::Rows(all.begin() + 1, all.end()));
  EXPECT_EQ(offered("north", items[2].epoch, items[2].seq), support::Rows{});

  // The request is marked taken once; the receipt's answer whenever it differs, order included.
  const Json request = {{"kind", "request"}, {"requestId", kRequest}};
  const auto receipt = [&](std::initializer_list<const char*> reasons) {
    Json listed = Json::array();
    for (const char* r : reasons) listed.push_back(r);
    return Json{{"kind", "receipt"}, {"receiveId", receive_id}, {"needsReconciliation", true}, {"reasons", listed}};
  };
  // An acknowledgement for an unknown request is passed over without failing the call, so one of
  // the two counts.
  EXPECT_EQ(ack({request, {{"kind", "request"}, {"requestId", "unknown"}}}), 1u);
  EXPECT_EQ(ack({request}), 0u);
  EXPECT_EQ(ack({receipt({"short", "late"})}), 1u);
  EXPECT_EQ(ack({receipt({"short", "late"})}), 0u);
  // The same two reasons swapped are a different answer, so it is stored again.
  EXPECT_EQ(ack({receipt({"late", "short"})}), 1u);
  EXPECT_EQ(venue.one("SELECT json_extract(document, '$.requestOutcome.state') FROM purchase_orders WHERE id = '" +
                      std::string(kRequest) + "'"),
            "received");
  // An answer pulled later replaces "received"; an acknowledgement after it changes nothing.
  EXPECT_EQ(pull({request_change("declined", "over budget")}), 1u);
  EXPECT_EQ(ack({request}), 0u);
}

}  // namespace purchasing_feed_test
