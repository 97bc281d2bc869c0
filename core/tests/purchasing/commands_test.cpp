// Suppliers, purchase orders and deliveries against them, through the engine on a real venue
// database: what is refused with which sentence, and what is stored.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "projection/rebuild.hpp"
#include "support/venue.hpp"

namespace corvanto {
namespace {

using records::Json;

// Fixed ids let separate commands address the same supplier, order and line. They are lower-case
// UUIDs because a purchasing id in any other shape is refused.
constexpr const char* kSupplier = "0190a1b2-0000-7000-8000-000000000001";
constexpr const char* kOrder = "0190a1b2-0000-7000-8000-0000000000a1";
constexpr const char* kLine = "0190a1b2-0000-7000-8000-0000000000b1";

// Every test gets its own venue and engine. The builders below only make payloads, while send,
// outcome and stored run them. Their default revisions assume one sequence: supplier saved from 0,
// order saved from 0, issued from 1, received at 2. A test that leaves this path has to pass the
// revision itself.
struct Purchasing : ::testing::Test {
  support::Venue venue;
  // Points at the engine that start_engine returns by reference, so the fixture does not delete
  // it. It is null until SetUp has run.
  engine::Engine* engine = nullptr;
  // Raised before each use, so after a send it is still the number of the last command. The
  // delivery test relies on this to find the events of the command it has just sent.
  int next_id = 0;
  std::string flour;  // the stock unit ordered, measured in grams

  void SetUp() override {
    venue.store("inventory.enabled", "true");
    venue.store("purchasing.enabled", "true");
    // Blanks and lower case are deliberate: the draft test expects EUR, which shows that the
    // setting is normalised when it is stamped on an order.
    venue.store("venue.currency", " eur ");
    venue.store("venue.currencyDigits", "2");
    venue.store("venue.name", "Corner Bistro");
    venue.store("venue.addresses", R"([{"line":"1 Quay St"}])");
    // Three levels of access for the refusal cases. The manager may do everything these tests ask
    // under this setting, the buyer can submit an order but is refused a delivery for lack of
    // inventory.write, and the waiter is refused at purchasing.read.
    venue.store("permissions",
                R"({"roles":{"manager":"full","waiter":"standard",)"
                R"("buyer":{"grants":["purchasing.write"]}}})");
    venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
    venue.add_staff({.id = "buy", .name = "Ben", .role = "buyer"});
    venue.add_staff({.id = "wt", .name = "Will", .role = "waiter"});
    engine = &venue.start_engine();
    // The stock unit is made by a real command, so its id is known only from the stored event. The
    // assertion comes first because a refused command has no events to read.
    auto tracked = send("inventory.track", {{"name", "Flour"}, {"unit", "g"}});
    ASSERT_TRUE(tracked) << tracked.error().display();
    flour = tracked->events.at(0).payload.at("stockUnitId").get<std::string>();
  }

  // Each command gets a fresh id (c-1, c-2 and so on), and the venue clock moves on one second
  // before it, so no two run at the same clock time. The time written in the command itself stays
  // constant.
  engine::Result<engine::Handled> send(std::string kind, Json payload, std::string actor = "mgr") {
    venue.clock.advance(std::chrono::seconds(1));
    return engine->handle_from(records::Command{"c-" + std::to_string(++next_id), std::move(kind),
                                                "till-1", std::move(actor),
                                                "2026-01-01T00:00:00.000Z", std::move(payload)},
                               std::nullopt);
  }
  // Folds success and refusal into one string so that a table of cases can hold either. A refusal
  // keeps its kind as a prefix, such as "Invariant: " or "IllegalState: ", so the tests check the
  // kind as well as the sentence.
  std::string outcome(std::string kind, Json payload, std::string actor = "mgr") {
    auto got = send(std::move(kind), std::move(payload), std::move(actor));
    return got ? "ok" : got.error().display();
  }
  // The one event a command stored, its payload.
  Json stored(std::string kind, Json payload, std::string actor = "mgr") {
    auto got = send(std::move(kind), std::move(payload), std::move(actor));
    EXPECT_TRUE(got) << got.error().display();
    // The last event is taken because a delivery stores two, inventory.received and then
    // purchasing.received, and callers want the second. A refusal is recorded as a failure and
    // gives an empty value, so the test goes on past this point.
    return got ? got->events.back().payload : Json{};
  }

  // The revision inside the document stays 0 even when a later revision is saved. The separate
  // expectedRevision is what has to match: sending this document with expectedRevision 1 stores
  // revision 2.
  static Json supplier(std::string name = "Mill & Co", Json identifiers = Json::array()) {
    return {{"id", kSupplier}, {"revision", 0},       {"name", std::move(name)},
            {"email", ""},     {"phone", ""},         {"address", ""},
            {"identifiers", std::move(identifiers)}, {"archived", false}};
  }
  static Json archived_supplier() {
    Json doc = supplier();
    doc["archived"] = true;
    return doc;
  }
  Json save_supplier(Json doc = supplier(), std::int64_t expected = 0) {
    return stored("purchasing.supplier_save", {{"expectedRevision", expected}, {"supplier", doc}});
  }
  // Two packs of 6 kg at 900 a pack.
  Json flour_line() const {
    // The unit cost follows from the pack quote: 900 for 6000 milli is 900 * 1000 / 6000 = 150 per
    // 1000 milli. The name "x" and the blank supplierSku are there to be replaced, by the stock
    // unit's own name and by null.
    return {{"id", kLine},          {"stockUnitId", flour},  {"name", "x"},
            {"supplierSku", "  "},  {"measure", "g"},        {"qtyMilli", 12000},
            {"packMilli", 6000},    {"unitCostMinor", 150},  {"packCostMinor", 900}};
  }
  Json order(Json lines, std::int64_t expected = 0) const {
    return {{"id", kOrder},        {"expectedRevision", expected}, {"supplierId", kSupplier},
            {"reference", " PO-7 "}, {"note", ""},                   {"lines", std::move(lines)}};
  }
  // The reason may be null for every status used here except closed, which needs one that is not
  // blank.
  Json transition(std::string status, std::int64_t expected, Json reason = nullptr) const {
    return {{"id", kOrder}, {"expectedRevision", expected}, {"status", std::move(status)},
            {"reason", std::move(reason)}};
  }
  // A supplier, a saved draft and, unless told otherwise, the draft issued (revision 2).
  void issued_order(bool issue = true) {
    // The supplier has to be revision 1 and the draft revision 1 before the issue, which makes the
    // order revision 2. With issue false the order stays a draft at revision 1.
    save_supplier();
    stored("purchasing.order_save", order({flour_line()}));
    if (issue) stored("purchasing.order_transition", transition("issued", 1));
  }
  Json receive(std::int64_t qty, Json delivery_extra = Json::object(), std::int64_t expected = 2) const {
    Json delivery = {{"stockUnitId", flour}, {"qtyMilli", qty}};
    // A caller that writes {} to reach the third argument passes null, not an empty object.
    // Merging null would throw, so it is skipped. Keys in an object override the defaults, which
    // is how a case swaps the stock unit.
    if (delivery_extra.is_object()) delivery.update(delivery_extra);
    return {{"purchaseOrderId", kOrder},
            {"expectedRevision", expected},
            {"lines", {{{"purchaseLineId", kLine}, {"delivery", delivery}}}}};
  }
};

TEST_F(Purchasing, ASupplierIsSavedTrimmedAtTheNextRevisionAndFiledAsItsPayload) {
  auto saved = save_supplier(supplier("  Mill & Co  ", {{{"country", " ge "}, {"kind", " VAT "},
                                                         {"value", " 123 "}}}));
  EXPECT_EQ(saved.at("revision"), 1);
  EXPECT_EQ(saved.at("name"), "Mill & Co");
  EXPECT_EQ(saved.at("identifiers"),
            Json::parse(R"([{"country":"GE","kind":"VAT","value":"123"}])"));
  // The whole text is compared, so the order of keys counts: they are alphabetical. The ownerScope
  // was not sent and is still written, as null.
  EXPECT_EQ(venue.one("SELECT document FROM purchasing_suppliers"),
            R"({"address":"","archived":false,"email":"","id":")" + std::string(kSupplier) +
                R"(","identifiers":[{"country":"GE","kind":"VAT","value":"123"}],)"
                R"("name":"Mill & Co","ownerScope":null,"phone":"","revision":1})");
  // The first save left revision 1, so expecting 0 is stale. Expecting 1 then succeeds and gives
  // 2.
  EXPECT_EQ(outcome("purchasing.supplier_save", {{"expectedRevision", 0}, {"supplier", supplier()}}),
            "IllegalState: this document changed — reload before saving");
  EXPECT_EQ(save_supplier(supplier(), 1).at("revision"), 2);
}

// The cases share one venue and build on each other. The first four are refused and store nothing,
// so the fifth still saves from revision 0. It leaves revision 1, which every later case expects.
TEST_F(Purchasing, ASupplierSaveIsRefusedInItsOrder) {
  Json twenty = Json::array(), twenty_one;
  for (int i = 0; i < 20; ++i) twenty.push_back({{"country", "GE"}, {"kind", "VAT"}, {"value", std::to_string(i)}});
  twenty_one = twenty;
  // The value "x" differs from 0 to 19, so the list breaks only the limit of twenty and not the
  // rule against duplicates.
  twenty_one.push_back({{"country", "GE"}, {"kind", "VAT"}, {"value", "x"}});
  struct Case {
    Json payload;
    std::string expect;
  };
  const std::string dup = "Invariant: supplier identifiers need a country, type and value, without duplicates";
  auto with = [](Json doc, const char* key, Json value) {
    doc[key] = std::move(value);
    return doc;
  };
  // The identifier cases fix how duplicates are compared. The country is upper-cased first, so GE
  // and ge with the same kind and value clash, while the kind keeps its case, so VAT and vat are
  // two identifiers. A three-letter country gets the same sentence as a duplicate.
  const Case cases[] = {
      {{{"expectedRevision", 0}, {"supplier", supplier()}, {"note", "x"}},
       "Invariant: invalid purchasing.supplier_save payload: unknown field `note`, expected "
       "`expectedRevision` or `supplier`"},
      {{{"expectedRevision", 0}, {"supplier", with(supplier(), "id", "not-a-uuid")}},
       "Invariant: a purchasing id must be a UUID"},
      {{{"expectedRevision", 0}, {"supplier", with(supplier(), "ownerScope", "north")}},
       "IllegalState: the backoffice manages this supplier"},
      {{{"expectedRevision", 0}, {"supplier", supplier(" \t ")}}, "Invariant: a supplier needs a name"},
      {{{"expectedRevision", 0}, {"supplier", supplier("M", twenty)}}, "ok"},
      {{{"expectedRevision", 1}, {"supplier", supplier("M", twenty_one)}},
       "Invariant: too many supplier identifiers"},
      {{{"expectedRevision", 1},
        {"supplier", supplier("M", {{{"country", "GE"}, {"kind", "VAT"}, {"value", "1"}},
                                    {{"country", "ge"}, {"kind", "VAT"}, {"value", "1"}}})}},
       dup},
      {{{"expectedRevision", 1},
        {"supplier", supplier("M", {{{"country", "GEO"}, {"kind", "VAT"}, {"value", "1"}}})}},
       dup},
      {{{"expectedRevision", 1},
        {"supplier", supplier("M", {{{"country", "GE"}, {"kind", "VAT"}, {"value", "1"}},
                                    {{"country", "GE"}, {"kind", "vat"}, {"value", "1"}}})}},
       "ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outcome("purchasing.supplier_save", c.payload), c.expect) << c.payload;
  // Shared with a back office, nothing is read first, not even the payload.
  venue.store("purchasing.authority", "backoffice");
  EXPECT_EQ(outcome("purchasing.supplier_save", Json::object()),
            "IllegalState: the backoffice owns purchasing approval");
}

TEST_F(Purchasing, ADraftIsStampedWithTheVenueAndItsLinesNormalised) {
  save_supplier();
  auto draft = stored("purchasing.order_save", order({flour_line()}));
  // Pins the number of members in the payload, so adding or dropping a field has to be
  // acknowledged here.
  EXPECT_EQ(draft.size(), 17u);
  EXPECT_EQ(draft.at("status"), "draft");
  EXPECT_EQ(draft.at("revision"), 1);
  EXPECT_EQ(draft.at("reference"), "PO-7");
  EXPECT_EQ(draft.at("buyerName"), "Corner Bistro");
  // The addresses are carried as the text of the setting, not as a parsed array, hence the
  // comparison with a string.
  EXPECT_EQ(draft.at("deliveryAddresses"), R"([{"line":"1 Quay St"}])");
  EXPECT_EQ(draft.at("currency"), "EUR");
  EXPECT_EQ(draft.at("currencyDigits"), 2);
  EXPECT_EQ(draft.at("supplier").at("revision"), 1);
  // These members must be present and null: at() throws on an absent key, so leaving one out also
  // fails the test.
  for (const char* key : {"ownerScope", "closureNote", "requestId", "requestOutcome", "submittedByName"})
    EXPECT_TRUE(draft.at(key).is_null()) << key;
  const auto& line = draft.at("lines").at(0);
  // The line was sent with the name "x". The stored name comes from the stock unit, so a client
  // cannot relabel what is ordered.
  EXPECT_EQ(line.at("name"), "Flour");
  EXPECT_TRUE(line.at("supplierSku").is_null());
  const auto document = venue.one("SELECT document FROM purchase_orders");
  EXPECT_TRUE(document.starts_with(R"({"buyerName":"Corner Bistro",)")) << document;
}

TEST_F(Purchasing, AnOrderSaveIsRefusedWithEachSentence) {
  save_supplier();
  stored("inventory.track", {{"name", "Stock pot"}, {"unit", "l"}});
  // Tracked without a unit, so it has no measure. Its case below sends a null measure to match,
  // which leaves the expanded mode as the ground for refusal.
  auto expanded = stored("inventory.track", {{"name", "Soup"}});
  venue.store("inventory.recipes", "true");
  stored("inventory.update_unit", {{"stockUnitId", expanded.at("stockUnitId")},
                                   {"components", {{{"unit", flour}, {"perMilli", 100}}}},
                                   {"yieldMilli", 1000}, {"mode", "expanded"}});
  // An archived unit gets the same refusal as an id that does not exist.
  auto archived = stored("inventory.track", {{"name", "Rye"}, {"unit", "g"}});
  stored("inventory.untrack", {{"stockUnitId", archived.at("stockUnitId")}});

  // Starts from a line that is accepted and overlays the changes, so each case departs from a
  // valid order only in the fields it names.
  auto line = [&](std::initializer_list<std::pair<const char*, Json>> changes) {
    Json l = flour_line();
    for (const auto& [key, value] : changes) l[key] = value;
    return l;
  };
  Json many = Json::array();
  // The counter is padded to twelve digits, which gives 201 distinct and well-formed ids. Only the
  // number of lines is out of range.
  for (int i = 0; i < 201; ++i) many.push_back(line({{"id", fmt::format("0190a1b2-0000-7000-8000-{:012}", i)}}));
  struct Case {
    Json lines;
    std::string expect;
  };
  // Worked numbers: 2500 in packs of 1000 is two and a half packs, so it is refused. A pack of
  // 3000 at 1000 gives 1000 * 1000 / 3000 = 333.3, so a unit cost of 333 matches and 334 does not.
  // A unit cost of 9007199254741 times 1000 is 9007199254741000, just above 2^53 - 1 =
  // 9007199254740991.
  const Case cases[] = {
      {Json::array(), "a purchase order needs 1 to 200 lines"},
      {many, "a purchase order needs 1 to 200 lines"},
      {{line({{"id", "0190A1B2-0000-7000-8000-0000000000B1"}})}, "ok"},  // either case
      {{line({{"id", "0190a1b2000070008000000000000b1"}})}, "a purchasing id must be a UUID"},
      {{flour_line(), line({{"qtyMilli", 6000}})}, "duplicate purchase line id"},
      {{line({{"qtyMilli", 0}})}, "purchase quantity must be a positive safe integer"},
      {{line({{"qtyMilli", 2500}, {"packMilli", 1000}, {"packCostMinor", nullptr}})},
       "order a whole number of packs"},
      {{line({{"packMilli", nullptr}})}, "a pack quote needs a pack size"},
      {{line({{"qtyMilli", 3000}, {"packMilli", 3000}, {"packCostMinor", 1000}, {"unitCostMinor", 334}})},
       "unit cost does not match the pack quote"},
      {{line({{"qtyMilli", 3000}, {"packMilli", 3000}, {"packCostMinor", 1000}, {"unitCostMinor", 333}})},
       "ok"},
      {{line({{"packMilli", nullptr}, {"packCostMinor", nullptr}, {"unitCostMinor", 9007199254741}})},
       "purchase amount exceeds the supported range"},
      {{line({{"stockUnitId", "unit:none"}})}, "purchase line is not an active stock unit"},
      {{line({{"stockUnitId", archived.at("stockUnitId")}})}, "purchase line is not an active stock unit"},
      {{line({{"stockUnitId", expanded.at("stockUnitId")}, {"measure", nullptr}})},
       "a made-to-order unit cannot be purchased"},
      {{line({{"measure", "kg"}})}, "the stock unit's measure changed — reload the line"},
      {{line({{"measure", nullptr}})}, "the stock unit's measure changed — reload the line"},
  };
  // All cases save the same order, so the revision has to move on after each accepted one or the
  // next would be stale. Two are accepted, which leaves 2 for the checks after the loop.
  std::int64_t revision = 0;
  for (const auto& c : cases) {
    const auto got = outcome("purchasing.order_save", order(c.lines, revision));
    EXPECT_EQ(got, c.expect == "ok" ? "ok" : "Invariant: " + c.expect) << c.lines;
    if (got == "ok") ++revision;
  }
  // Status is not a field of a save, so an order can be issued only through order_transition.
  Json with_status = order({flour_line()}, revision);
  with_status["status"] = "issued";
  EXPECT_EQ(outcome("purchasing.order_save", with_status),
            "Invariant: invalid purchasing.order_save payload: unknown field `status`, expected one "
            "of `id`, `expectedRevision`, `supplierId`, `reference`, `note`, `lines`");
  venue.store("venue.currencyDigits", "5");
  EXPECT_EQ(outcome("purchasing.order_save", order({flour_line()}, revision)),
            "Invariant: configure the venue currency and its minor-unit digits before purchasing");
  // Put back so that the last refusal comes from the archived supplier and not from the currency
  // settings.
  venue.store("venue.currencyDigits", "2");
  save_supplier(archived_supplier(), 1);
  EXPECT_EQ(outcome("purchasing.order_save", order({flour_line()}, revision)),
            "Invariant: this supplier is archived");
}

TEST_F(Purchasing, TransitionsFollowTheTableAndSharing) {
  issued_order(false);
  EXPECT_EQ(outcome("purchasing.order_transition", transition("issued", 0)),
            "IllegalState: this document changed — reload before saving");
  auto issued = stored("purchasing.order_transition", transition("issued", 1));
  EXPECT_EQ(issued.at("revision"), 2);
  EXPECT_EQ(issued.at("status"), "issued");
  // The order carries its own copy of the supplier, with the revision that copy was taken from.
  EXPECT_EQ(issued.at("supplier").at("revision"), 1);
  EXPECT_EQ(outcome("purchasing.order_transition", transition("draft", 2)),
            "IllegalState: invalid purchase-order transition");
  EXPECT_EQ(outcome("purchasing.order_save", order({flour_line()}, 2)),
            "IllegalState: only a local draft can be edited");
  // A reason of only blanks counts as none. The refusal leaves the order at revision 2, so the
  // next line can close it with the same expected revision.
  EXPECT_EQ(outcome("purchasing.order_transition", transition("closed", 2, " \t")),
            "Invariant: closing the outstanding balance needs a reason");
  EXPECT_EQ(stored("purchasing.order_transition", transition("closed", 2, " all in ")).at("closureNote"),
            "all in");
  // A unit left only on a closed order can be archived again.
  EXPECT_EQ(outcome("inventory.untrack", {{"stockUnitId", flour}}), "ok");
}

// The order of the steps matters: each refusal leaves the draft at revision 1, so every attempt up
// to the accepted one expects 1. The submission makes it 2 and stamps the scope, and from then on
// the venue can no longer cancel the order itself.
TEST_F(Purchasing, ASharedVenueSubmitsRequestsUnderItsScope) {
  issued_order(false);
  EXPECT_EQ(outcome("purchasing.order_transition", transition("submitted", 1)),
            "IllegalState: a request is submitted only while purchasing is shared with a backoffice");
  venue.store("purchasing.authority", "backoffice");
  // A scope of only blanks is treated as not named, and even cancelling is held back until there
  // is one.
  venue.store("purchasing.scope", "  ");
  EXPECT_EQ(outcome("purchasing.order_transition", transition("cancelled", 1)),
            "IllegalState: purchasing is shared with a backoffice that has not named its scope — sync again");
  venue.store("purchasing.scope", "north");
  EXPECT_EQ(outcome("purchasing.order_transition", transition("issued", 1)),
            "IllegalState: the backoffice approves orders — submit this as a request");
  auto submitted = stored("purchasing.order_transition", transition("submitted", 1), "buy");
  EXPECT_EQ(submitted.at("ownerScope"), "north");
  EXPECT_EQ(submitted.at("submittedByName"), "Ben");
  EXPECT_EQ(submitted.at("updatedByStaffId"), "buy");
  EXPECT_EQ(outcome("purchasing.order_transition", transition("cancelled", 2)),
            "IllegalState: the backoffice owns this order");
}

TEST_F(Purchasing, OnlyTheBackOfficeConnectionSharesPurchasing) {
  // Replaces the roles from SetUp. The manager now holds venue.write without backoffice.write and
  // the buyer the reverse, so the loop shows that these two settings depend on backoffice.write
  // alone.
  venue.store("permissions",
              R"({"roles":{"manager":{"grants":["venue.write","purchasing.write"]},)"
              R"("buyer":{"grants":["backoffice.write"]}}})");
  for (const char* key : {"purchasing.authority", "purchasing.scope"}) {
    auto refused = engine->settings().update_config_as("mgr", {{key, "backoffice"}});
    ASSERT_FALSE(refused) << key;
    EXPECT_EQ(refused.error().display(),
              "Forbidden: changing the venue's settings needs someone who may backoffice.write")
        << key;
    EXPECT_TRUE(engine->settings().update_config_as("buy", {{key, "north"}})) << key;
  }
}

TEST_F(Purchasing, ADraftIsCancelledEvenWithItsSupplierArchived) {
  issued_order(false);
  save_supplier(archived_supplier(), 1);
  // Issuing needs an active supplier. The refused attempt leaves the draft at revision 1, which
  // the cancellation then expects.
  EXPECT_EQ(outcome("purchasing.order_transition", transition("issued", 1)),
            "Invariant: this supplier is archived");
  EXPECT_EQ(stored("purchasing.order_transition", transition("cancelled", 1)).at("status"), "cancelled");
}

TEST_F(Purchasing, ADeliveryBooksStockAndRecordsItsReceipt) {
  issued_order();
  // Before the first delivery the amount on hand is NULL, not 0. The delivery turns it into 6000.
  EXPECT_EQ(venue.one("SELECT on_hand_milli FROM stock_units WHERE id = '" + flour + "'"), "NULL");
  auto got = send("purchasing.receive", receive(6000));
  ASSERT_TRUE(got) << got.error().display();
  ASSERT_EQ(got->events.size(), 2u);
  EXPECT_EQ(got->events[0].type, "inventory.received");
  EXPECT_EQ(got->events[1].type, "purchasing.received");
  const auto receive_id = got->events[0].payload.at("receiveId").get<std::string>();
  // The shared receiveId ties the stock booking to the purchase receipt, and a later unreceive
  // uses it to reverse both.
  EXPECT_EQ(got->events[1].payload.at("receiveId"), receive_id);
  EXPECT_EQ(got->events[1].payload.at("purchaseRevision"), 2);
  // Both events carry the id of the one command. No send may come between the delivery and this
  // check, or next_id would name another command.
  EXPECT_EQ(venue.one("SELECT count(*) FROM order_events WHERE command_id = 'c-" +
                      std::to_string(next_id) + "'"),
            "2");
  EXPECT_EQ(venue.one("SELECT on_hand_milli FROM stock_units WHERE id = '" + flour + "'"), "6000");
  // The subquery picks out a single event, so this has to run before the second delivery below.
  // The final 1 means that the receipt has the same business date as its event.
  EXPECT_EQ(venue.rows("SELECT receive_id, reversed, business_date = (SELECT business_date FROM "
                       "order_events WHERE type = 'purchasing.received') FROM purchase_receipts"),
            (support::Rows{{receive_id, "0", "1"}}));
  const auto document = venue.one("SELECT document FROM purchase_receipts");
  EXPECT_TRUE(document.starts_with(R"({"backoffice":null,"currency":"EUR","currencyDigits":2,"lines":[{"delivery":{"qtyMilli":6000,"stockUnitId":")"))
      << document;
  // The order is untouched: the same revision books the rest.
  EXPECT_EQ(outcome("purchasing.receive", receive(6000)), "ok");
  // Two deliveries of 6000 fill the 12000 ordered, so even one milli more is too much.
  EXPECT_EQ(outcome("purchasing.receive", receive(1)),
            "Invariant: delivery exceeds the outstanding purchase quantity");
}

TEST_F(Purchasing, ADeliveryIsRefusedWithEachSentence) {
  issued_order();
  stored("purchasing.receive", receive(6000));
  // With 6000 already delivered, 6000 is outstanding. Each of these lines asks for 4000 and would
  // fit alone, but together they make 8000, so lines naming the same purchase line have to be
  // added up.
  Json two_lines = receive(4000);
  two_lines["lines"].push_back(two_lines["lines"][0]);
  Json unknown_line = receive(1000);
  unknown_line["lines"][0]["purchaseLineId"] = "0190a1b2-0000-7000-8000-0000000000ff";
  Json with_note = receive(1000);
  with_note["note"] = "x";
  // An active unit, also in grams, so its case fails only because it is not the unit on the
  // purchase line.
  auto other = stored("inventory.track", {{"name", "Salt"}, {"unit", "g"}});
  struct Case {
    Json payload;
    std::string actor;
    std::string expect;
  };
  const Case cases[] = {
      {two_lines, "mgr", "Invariant: delivery exceeds the outstanding purchase quantity"},
      {receive(1000, {{"brand", "b1"}}), "mgr", "Invariant: delivery must name the purchase line's stock unit"},
      {receive(1000, {{"stockUnitId", other.at("stockUnitId")}}), "mgr",
       "Invariant: delivery must name the purchase line's stock unit"},
      {receive(0), "mgr", "Invariant: invalid delivery quantity or cost"},
      {unknown_line, "mgr", "Invariant: no such purchase line"},
      {receive(1000, {}, 1), "mgr", "IllegalState: this document changed — reload before saving"},
      {with_note, "mgr",
       "Invariant: invalid purchasing.receive payload: unknown field `note`, expected one of "
       "`purchaseOrderId`, `expectedRevision`, `reference`, `lines`"},
      {receive(1000), "buy", "Forbidden: this account may not inventory.write"},
      {receive(1000), "wt", "Forbidden: this account may not purchasing.read"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome("purchasing.receive", c.payload, c.actor), c.expect) << c.payload;
  EXPECT_EQ(outcome("purchasing.order_transition", transition("cancelled", 2)),
            "IllegalState: this order has deliveries — close its outstanding balance");
  // Closing makes the order revision 3. The delivery after it expects 3, so it is refused for the
  // order's status and not as stale.
  stored("purchasing.order_transition", transition("closed", 2, "short"));
  EXPECT_EQ(outcome("purchasing.receive", receive(1000, {}, 3)),
            "IllegalState: receive against an issued purchase order");
}

TEST_F(Purchasing, AReversedDeliveryNoLongerCountsAndTheRebuildKeepsEveryRow) {
  issued_order();
  auto receipt = stored("purchasing.receive", receive(6000));
  stored("inventory.unreceive", {{"receiveId", receipt.at("receiveId")}});
  // A reversed receipt is marked and kept, not deleted. It stops counting towards the order, so
  // the full 12000 can be delivered again.
  EXPECT_EQ(venue.one("SELECT reversed FROM purchase_receipts"), "1");
  EXPECT_EQ(outcome("purchasing.receive", receive(12000)), "ok");
  stored("purchasing.order_transition", transition("closed", 2, "done"));

  // Every column is compared, and the fixed order of rows makes the results before and after the
  // rebuild comparable one to one.
  const char* tables[] = {"SELECT * FROM purchasing_suppliers ORDER BY id",
                          "SELECT * FROM purchase_orders ORDER BY id",
                          "SELECT * FROM purchase_receipts ORDER BY receive_id"};
  std::vector<support::Rows> before;
  for (const char* sql : tables) before.push_back(venue.rows(sql));
  auto rebuilt = venue.with_conn([](SQLite::Database& c) { return projection::rebuild(c); });
  ASSERT_TRUE(rebuilt);
  for (std::size_t i = 0; i < std::size(tables); ++i) EXPECT_EQ(venue.rows(tables[i]), before[i]) << tables[i];
  // One reversed receipt and one standing one. This also makes sure that the comparison of
  // receipts was not between two empty results.
  EXPECT_EQ(before[2].size(), 2u);
}

}  // namespace
}  // namespace corvanto
