// Price-label runs and shelf-label bindings through the engine: handlers, events and the read
// tables the projection keeps from them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/engine.hpp"
#include "engine/labels/labels.hpp"
#include "support/menu.hpp"

using namespace corvanto;
using records::Json;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// A well-formed key is 64 characters long. The cases below refuse one that is shorter, has an
// upper-case letter or starts with a space.
const std::string kKey(64, 'a');

// The parse result is used without a check, so the text passed in must be valid JSON.
Json J(std::string_view text) { return *records::parse(text); }

// Each test gets a venue with both label modules on, one manager, one staff member and one brand
// "b" with three items. Commands go through the engine as they would from a till, and the tests
// then look at the stored event or at the tables.
class Labels : public support::VenueTest {
 protected:
  Labels() {
    add_staff({"mgr", "Mia", "manager"});
    add_staff({"waiter", "Wes", "staff"});
    store("priceLabels.enabled", "true");
    store("shelfLabels.enabled", "true");
    // The second connection has a number for an id. It must neither spoil the list for "esl" nor
    // be reachable by the text "7".
    store("shelfLabels.connections", R"([{"id":"esl","kind":"cloud"}, {"id": 7}])");
    Json items = Json::array();
    // All three items cost 100 in the menu, so a label with another price can be told apart from
    // the catalog's.
    for (const char* id : {"X", "Y", "Z"}) items.push_back(Json{{"id", id}, {"name", id}, {"priceMinor", 100}});
    support::store_menu(*this, "b", support::brand_menu("b", Json::array({Json{{"id", "s"}, {"items", items}}})));
    start_engine();
  }

  // The counter gives each command its own id, while device and time stay fixed. The device is
  // always "till-1", which is why the expected events name it and why a registry row for it
  // changes the outcome.
  engine::Result<engine::Handled> send(const std::string& kind, Json payload,
                                       const std::string& staff = "mgr") {
    return engine().handle_from(records::Command{fmt::format("c-{}", ++commands), kind, "till-1",
                                                 staff, "2026-01-01T00:00:00.000Z", std::move(payload)},
                                std::nullopt);
  }
  // "accepted" means only that the command did not fail. A command that changed nothing and stored
  // no event gives the same answer, so use event() where that difference matters.
  std::string refusal(const std::string& kind, Json payload, const std::string& staff = "mgr") {
    auto result = send(kind, std::move(payload), staff);
    return result ? "accepted" : result.error().display();
  }
  // The payload of the one event a command stored; null when it stored none.
  Json event(const std::string& kind, Json payload) {
    auto result = send(kind, std::move(payload));
    // A refused command also ends in null below, but this check has failed the test by then, so a
    // null in a passing test means accepted with nothing recorded.
    EXPECT_TRUE(result) << result.error().display();
    if (!result || result->events.empty()) return nullptr;
    return result->events.at(0).payload;
  }
  // Keys in extra replace the defaults and new ones are added: label({{"copies", 2}}) is the
  // standard label plus copies. Without an override the name is "X" even when the item is "Y".
  static Json label(Json extra = Json::object()) {
    Json out{{"brand", "b"}, {"itemId", "X"}, {"layoutId", "l1"}, {"key", kKey}, {"name", "X"},
             {"priceMinor", 100}};
    out.update(extra);
    return out;
  }
  // The labels are nested as given, while extra changes only the run's own keys, such as how and
  // sheet.
  static Json run(Json labels, Json extra = Json::object()) {
    Json out{{"how", "printed"}, {"sheet", "a4-24"}, {"labels", std::move(labels)}};
    out.update(extra);
    return out;
  }
  // The code is passed on untouched, so a test can send spaces or lower case and see what the
  // engine makes of them.
  static Json bind(const std::string& code, const std::string& item, Json extra = Json::object()) {
    Json out{{"connectionId", "esl"}, {"code", code}, {"brand", "b"}, {"itemId", item}};
    out.update(extra);
    return out;
  }
  // The shape of an item reference, as sent for the second half and as found in the second,
  // previous and previousSecond parts of an event.
  static Json ref(const std::string& item) { return Json{{"brand", "b"}, {"itemId", item}}; }

  int commands = 0;
};

}  // namespace

TEST_F(Labels, APriceLabelRunIsRecordedTrimmedAndKeptPerItem) {
  // Layout, name, barcode and sheet are trimmed, and a barcode of spaces alone is left out
  // altogether. The price of 999 is recorded as sent, although the menu says 100. Staff and device
  // are added from the command. Doubled braces in the expected text are literal ones for fmt.
  EXPECT_EQ(event("price_label.record",
                  run(Json::array({label({{"layoutId", " l1 "}, {"name", "  Cheese  "},
                                          {"barcode", "   "}, {"copies", 2}, {"priceMinor", 999}}),
                                   label({{"itemId", "Y"}, {"barcode", " 123 "}})}),
                      {{"sheet", " a4-24 "}})),
            J(fmt::format(R"({{"how":"printed","sheet":"a4-24","labels":[{{"brand":"b","itemId":"X",)"
                        R"("layoutId":"l1","key":"{0}","name":"Cheese","priceMinor":999,"copies":2}},)"
                        R"({{"brand":"b","itemId":"Y","layoutId":"l1","key":"{0}","name":"X",)"
                        R"("priceMinor":100,"barcode":"123"}}],"actorStaffId":"mgr","deviceId":"till-1"}})",
                        kKey)));
  // A marked run of spaces-only sheet records no sheet; the later label wins per item.
  EXPECT_EQ(event("price_label.record",
                  run(Json::array({label({{"name", "Later"}})}), {{"how", "marked"}, {"sheet", "  "}})),
            J(fmt::format(R"({{"how":"marked","labels":[{{"brand":"b","itemId":"X","layoutId":"l1",)"
                        R"("key":"{}","name":"Later","priceMinor":100}}],"actorStaffId":"mgr",)"
                        R"("deviceId":"till-1"}})",
                        kKey)));
  // X was in both runs and its row comes wholly from the later one: the 2 copies of the first run
  // are gone and are not carried over. Y was only in the first run and keeps its row. Its name is
  // "X" because the label said so, which shows that the table keeps the label's name and not the
  // menu's.
  EXPECT_EQ(rows("SELECT item_id, name, how, barcode, copies, printed_by_staff_id "
                 "FROM price_labels_printed ORDER BY item_id"),
            (Rows{{"X", "Later", "marked", "NULL", "NULL", "mgr"},
                  {"Y", "X", "printed", "123", "NULL", "mgr"}}));
}

// The limits are tested on both sides, so moving one by a single step breaks a row.
TEST_F(Labels, PriceLabelRunsAreCheckedInOrder) {
  // The labels are all for the same item. Repeats within a run are allowed and count towards its
  // size.
  auto many = [](std::size_t n) {
    Json labels = Json::array();
    for (std::size_t i = 0; i < n; ++i) labels.push_back(label());
    return labels;
  };
  const std::string s200(200, 's');
  struct Case {
    Json payload;
    std::string expected;
  };
  // Lengths are measured after trimming: a name of 200 characters with two spaces at each end is
  // 204 long as sent and still passes, while 201 real characters do not. The key is not trimmed,
  // so a leading space makes it wrong even at 64 characters. An empty name is allowed but a blank
  // layout is not. Copies may be left out, and if given must be 1 to 99. One unknown item refuses
  // the run, even between two good labels.
  const Case cases[] = {
      {run(many(1000)), "accepted"},
      {run(many(1001)), "Invariant: a run is at most 1000 labels"},
      {run(Json::array()), "Invariant: a run needs at least one label"},
      {run(many(1), {{"sheet", s200}}), "accepted"},
      {run(many(1), {{"sheet", s200 + "s"}}), "Invariant: that is not a sheet this venue can use"},
      {run({label({{"key", std::string(63, 'a')}})}), "Invariant: a label's key is not one Corvanto made"},
      {run({label({{"key", std::string(63, 'a') + "A"}})}), "Invariant: a label's key is not one Corvanto made"},
      {run({label({{"key", " " + std::string(63, 'a')}})}), "Invariant: a label's key is not one Corvanto made"},
      {run({label({{"layoutId", "  "}})}), "Invariant: that layout is not one this venue can use"},
      {run({label({{"name", ""}})}), "accepted"},
      {run({label({{"name", "  " + s200 + "  "}})}), "accepted"},
      {run({label({{"name", s200 + "n"}})}), "Invariant: a label's name is too long"},
      {run({label({{"barcode", std::string(64, '1')}})}), "accepted"},
      {run({label({{"barcode", std::string(65, '1')}})}), "Invariant: a label's barcode is too long"},
      {run({label({{"copies", 0}})}), "Invariant: a label is printed one to 99 times"},
      {run({label({{"copies", 100}})}), "Invariant: a label is printed one to 99 times"},
      {run({label({{"copies", 99}})}), "accepted"},
      {run({label(), label({{"itemId", "nope"}}), label()}), "NotFound: that item is not in the catalog"},
      {run({label({{"brand", "no-menu"}})}), "NotFound: that item is not in the catalog"},
  };
  // The payload is cut to 200 characters in the failure message because the largest has 1001
  // labels.
  for (const auto& c : cases)
    EXPECT_EQ(refusal("price_label.record", c.payload), c.expected) << c.payload.dump().substr(0, 200);
  // The refused run must leave no row for the unknown item.
  EXPECT_EQ(rows("SELECT count(*) FROM price_labels_printed WHERE item_id = 'nope'"), (Rows{{"0"}}));

  // The permission before the module switch, the switch before the payload.
  EXPECT_EQ(refusal("price_label.record", "junk", "waiter"), "Forbidden: this account may not catalog.write");
  // The leading space matters: " true" does not count as on. With the module off, the unreadable
  // payload is never reached.
  store("priceLabels.enabled", " true");
  EXPECT_EQ(refusal("price_label.record", "junk"),
            "Invariant: the Price labels module is switched off for this venue");
}

TEST_F(Labels, LabelCodesAreTrimmedUpperCasedAndChecked) {
  using engine::labels::shelf_labels::normalize_label_code;
  // Folds both outcomes into one string, so a good code and a refusal can be checked the same way.
  auto code = [](std::string_view text) {
    auto out = normalize_label_code(text);
    return out ? *out : out.error().display();
  };
  EXPECT_EQ(code("  ab-12_c\t"), "AB-12_C");
  // The check runs on the upper-cased text. The sharp s becomes SS, so a code of six letters turns
  // into seven plain ones and passes.
  EXPECT_EQ(code("straße"), "STRASSE");
  EXPECT_EQ(code(std::string(64, 'a')), std::string(64, 'A'));
  // The message quotes the code as normalised, not as typed.
  EXPECT_EQ(code(std::string(65, 'a')), "Invariant: " + std::string(65, 'A') + " is not a label code");
  EXPECT_EQ(code("a b"), "Invariant: A B is not a label code");
  EXPECT_EQ(code("a.b"), "Invariant: A.B is not a label code");
  // Upper-casing covers accented letters, but the result must still be made of plain characters,
  // so É is refused.
  EXPECT_EQ(code("café"), "Invariant: CAFÉ is not a label code");
  // A no-break space is trimmed like an ordinary one, which leaves nothing and gives the blank
  // message and not the one for a bad code.
  EXPECT_EQ(code(" \u00a0 "), "Invariant: a label code cannot be blank");
}

// The steps build on each other: the label is bound, has its layout cleared, is unbound and is
// then found free.
TEST_F(Labels, BindingFollowsTheLabelThroughItsStates) {
  // Free → single, keyed by the normalised code; a lower-case unbind finds it.
  EXPECT_EQ(event("shelf_label.bind", bind(" l1 ", "X", {{"layoutId", " Standard "}})),
            J(R"({"connectionId":"esl","code":"L1","brand":"b","itemId":"X","layoutId":"Standard",)"
            R"("actorStaffId":"mgr","deviceId":"till-1"})"));
  // Rebinding without a layout keeps it; "standard" clears it.
  EXPECT_EQ(event("shelf_label.bind", bind("L1", "X", {{"layoutId", nullptr}})), nullptr);
  // The keyword is matched by case. " Standard " was stored above as a layout of that name, while
  // lower-case "standard" removes the layout, so the event carries no layoutId.
  EXPECT_EQ(event("shelf_label.bind", bind("L1", "X", {{"layoutId", "standard"}})),
            J(R"({"connectionId":"esl","code":"L1","brand":"b","itemId":"X","actorStaffId":"mgr",)"
            R"("deviceId":"till-1"})"));
  // The event names the item that was on the label, which the command itself did not say.
  EXPECT_EQ(event("shelf_label.unbind", {{"connectionId", "esl"}, {"code", "l1"}}),
            J(R"({"connectionId":"esl","code":"L1","brand":"b","itemId":"X","actorStaffId":"mgr",)"
            R"("deviceId":"till-1"})"));
  // The binding went with the first unbind, so the second finds nothing. The message shows the
  // normalised L1.
  EXPECT_EQ(refusal("shelf_label.unbind", {{"connectionId", "esl"}, {"code", "l1"}}),
            "NotFound: label L1 is not bound");
  // A second item without a split is side by side.
  EXPECT_EQ(event("shelf_label.bind", bind("L2", "X", {{"second", ref("Y")}})),
            J(R"({"connectionId":"esl","code":"L2","brand":"b","itemId":"X","second":{"brand":"b",)"
            R"("itemId":"Y"},"split":"sideBySide","actorStaffId":"mgr","deviceId":"till-1"})"));
  // The query has no filter, so it also proves that the row for L1 is gone.
  EXPECT_EQ(rows("SELECT code, layout_id, second_item_id, split FROM shelf_label_bindings"),
            (Rows{{"L2", "NULL", "Y", "sideBySide"}}));
}

// A bind that leaves out second or split works on what the label already shows. The event has
// "previous" when the first item is replaced and "previousSecond" when the second half goes. A
// change of split alone has neither.
TEST_F(Labels, AStackedLabelKeepsOrChangesItsHalves) {
  ASSERT_NE(event("shelf_label.bind", bind("S", "X", {{"second", ref("Y")}, {"split", "stacked"}})), nullptr);
  // X alone: nothing changes, nothing is recorded.
  EXPECT_EQ(event("shelf_label.bind", bind("S", "X")), nullptr);
  // Z alone: the first half changes, the second half and split carry over.
  EXPECT_EQ(event("shelf_label.bind", bind("S", "Z")),
            J(R"({"connectionId":"esl","code":"S","brand":"b","itemId":"Z","previous":{"brand":"b",)"
            R"("itemId":"X"},"second":{"brand":"b","itemId":"Y"},"split":"stacked",)"
            R"("actorStaffId":"mgr","deviceId":"till-1"})"));
  // Puts X back in the first half, so the next steps start from X and Y stacked.
  ASSERT_NE(event("shelf_label.bind", bind("S", "X")), nullptr);
  // Only the split changes.
  EXPECT_EQ(event("shelf_label.bind", bind("S", "X", {{"split", "sideBySide"}})),
            J(R"({"connectionId":"esl","code":"S","brand":"b","itemId":"X","second":{"brand":"b",)"
            R"("itemId":"Y"},"split":"sideBySide","actorStaffId":"mgr","deviceId":"till-1"})"));
  // Y alone would show Y twice.
  EXPECT_EQ(refusal("shelf_label.bind", bind("S", "Y")),
            "Invariant: the two halves of a label show two different items");
  // "none" makes it single and says what the second half was.
  EXPECT_EQ(event("shelf_label.bind", bind("S", "X", {{"split", "none"}})),
            J(R"({"connectionId":"esl","code":"S","brand":"b","itemId":"X","previousSecond":)"
            R"({"brand":"b","itemId":"Y"},"actorStaffId":"mgr","deviceId":"till-1"})"));
  // Going back to single clears brand, item and split together, so no half-filled second half is
  // left behind.
  EXPECT_EQ(rows("SELECT item_id, second_brand, second_item_id, split FROM shelf_label_bindings"),
            (Rows{{"X", "NULL", "NULL", "NULL"}}));
}

TEST_F(Labels, ASecondHalfThatLeftTheMenuIsDropped) {
  ASSERT_NE(event("shelf_label.bind", bind("S", "X", {{"second", ref("Y")}, {"split", "stacked"}})), nullptr);
  // Removes Y from the item index directly, with no menu update, while brand "b" still has its
  // other items.
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec("DELETE FROM catalog_items WHERE catalog_item_id = 'Y'");
  });
  // The same bind as in the previous test, where it recorded nothing. Here the missing second half
  // is itself a change, so an event is stored and the label becomes single.
  EXPECT_EQ(event("shelf_label.bind", bind("S", "X")),
            J(R"({"connectionId":"esl","code":"S","brand":"b","itemId":"X","previousSecond":)"
            R"({"brand":"b","itemId":"Y"},"actorStaffId":"mgr","deviceId":"till-1"})"));
  // A second half whose brand has no menu at all is kept, and then refused.
  ASSERT_NE(event("shelf_label.bind", bind("T", "X", {{"second", ref("Z")}})), nullptr);
  // No command can produce this state, since binding checks the second item, so the row is edited
  // by hand.
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec("UPDATE shelf_label_bindings SET second_brand = 'gone' WHERE code = 'T'");
  });
  EXPECT_EQ(refusal("shelf_label.bind", bind("T", "X")), "NotFound: that item is not in the catalog");
}

TEST_F(Labels, BindRefusalsComeInStepOrder) {
  struct Case {
    Json payload;
    std::string expected;
  };
  // The rows run in order against one venue. L stays free until the last row, so "stacked" without
  // a second item has no earlier half to fall back on and is refused. Connection ids are matched
  // exactly: "ESL" is not "esl", and the text "7" does not match the number 7. A layout may have
  // 200 characters but not 201. The last row leaves L bound for the unbind further down.
  const Case cases[] = {
      {bind(" ", "X"), "Invariant: a label code cannot be blank"},
      {bind("L", "X", {{"connectionId", "ESL"}}), "NotFound: that label connection is not set up on this venue"},
      {bind("L", "X", {{"connectionId", "7"}}), "NotFound: that label connection is not set up on this venue"},
      {bind("L", "X", {{"layoutId", std::string(201, 'l')}}), "Invariant: that layout is not one this venue can use"},
      {bind("L", "nope"), "NotFound: that item is not in the catalog"},
      {bind("L", "X", {{"split", "none"}, {"second", ref("Y")}}), "Invariant: a label that is not split shows one item"},
      {bind("L", "X", {{"split", "stacked"}}), "Invariant: a split label shows two items — name the second"},
      {bind("L", "X", {{"second", ref("nope")}}), "NotFound: that item is not in the catalog"},
      {bind("L", "X", {{"layoutId", std::string(200, 'l')}}), "accepted"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal("shelf_label.bind", c.payload), c.expected) << c.payload.dump();

  // A payload that is not even an object still gets the permission message, so permission is
  // checked before the payload is read.
  EXPECT_EQ(refusal("shelf_label.bind", "junk", "waiter"), "Forbidden: this account may not catalog.write");
  // Settings that do not parse act like an empty list: the user is told that the connection is not
  // set up and sees no parse error.
  store("shelfLabels.connections", "not json");
  EXPECT_EQ(refusal("shelf_label.bind", bind("M", "X")),
            "NotFound: that label connection is not set up on this venue");
  // Unbinding does not ask for the connection any more.
  EXPECT_EQ(refusal("shelf_label.unbind", {{"connectionId", "esl"}, {"code", "L"}}), "accepted");
  // With the module off, the refusal comes before the payload is looked at.
  store("shelfLabels.enabled", "false");
  EXPECT_EQ(refusal("shelf_label.bind", "junk"),
            "Invariant: the Shelf labels module is switched off for this venue");
}

TEST_F(Labels, BindingNeedsTheLabelsJobButUnbindingDoesNot) {
  // The till has no registry row yet and may bind. The refusal below therefore comes from the row
  // and its policy.
  ASSERT_NE(event("shelf_label.bind", bind("L", "X")), nullptr);
  // The policy gives the till only the "orders" job. The staff member is still the manager, so
  // what is refused is the device and not the person.
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec("INSERT INTO device_registry (id, name, role, policy) VALUES "
              "('till-1', 'Till', 'terminal', '{\"jobs\":[\"orders\"]}')");
  });
  auto refused = send("shelf_label.bind", bind("L", "Y"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Forbidden: this device is not set up for this");
  // The same restricted till may still take a label off. This also shows that the refused bind
  // left the label bound, as there was something to unbind.
  EXPECT_EQ(refusal("shelf_label.unbind", {{"connectionId", "esl"}, {"code", "L"}}), "accepted");
}
