// Item lookup (the frozen item) and barcode resolution.
#include <gtest/gtest.h>

#include "catalog/lookup.hpp"
#include "support/menu.hpp"
#include "util/log.hpp"

using namespace corvanto;
using records::Json;

namespace {

// These tests call the catalog functions on a database directly, with no engine running. A test
// can edit rows between two lookups and see what the next one answers.
class Lookup : public ::testing::Test {
 protected:
  // One brand "x" whose only section "s" holds the given items.
  void items(Json list) {
    support::store_menu(db, "x", support::brand_menu("x", Json::array({Json{{"id", "s"}, {"items", std::move(list)}}})));
  }
  // Keys in extra are added to a minimal item or replace its defaults; the name is the id unless
  // given.
  static Json item(std::string id, Json extra = Json::object()) {
    Json out{{"id", id}, {"name", id}, {"priceMinor", 100}};
    out.update(extra);
    return out;
  }
  // For tests that expect the item to exist. GoogleTest's ASSERT macros cannot be used in a
  // function that returns a value, so a miss is reported and a blank item returned, and the
  // caller's own checks then fail as well.
  catalog::FrozenItem frozen(const std::string& id) {
    auto outcome = catalog::lookup(db.conn(), "x", id);
    EXPECT_TRUE(outcome);
    auto* found = std::get_if<catalog::Found>(&*outcome);
    EXPECT_TRUE(found) << id;
    return found ? found->item : catalog::FrozenItem{};
  }
  support::Venue db;
};

}  // namespace

// A brand with a menu but without the item gives NotInMenu; a brand with no menu at all gives
// NoMenu.
TEST_F(Lookup, MissingItemsAndMissingMenusAreToldApart) {
  items(Json::array({item("a")}));
  EXPECT_TRUE(std::holds_alternative<catalog::NotInMenu>(*catalog::lookup(db.conn(), "x", "zz")));
  EXPECT_TRUE(std::holds_alternative<catalog::NoMenu>(*catalog::lookup(db.conn(), "y", "a")));
  // An indexed entry that no longer reads behaves like a missing item.
  db.conn().exec("UPDATE catalog_items SET payload = '{\"id\":\"a\"}'");
  // The capture starts just before the lookup, so the one expected message belongs to it. Column
  // 10 is the closing brace of the shortened payload.
  util::LogCapture logs;
  EXPECT_TRUE(std::holds_alternative<catalog::NotInMenu>(*catalog::lookup(db.conn(), "x", "a")));
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{
                                 "indexed catalog item x/a does not parse: missing field `name` at "
                                 "line 1 column 10"}));
}

TEST_F(Lookup, FreezesTheItemWithItsDerivedValues) {
  // "full" holds values that need converting and "plain" holds ones that fall away. Between them
  // they cover both sides of the preparation limit: 600 is kept and 601 is dropped.
  items(Json::array({
      item("full", {{"name", {{"en", "Cheese"}, {"ka", "Q"}}},
                    {"taxRate", "std"},
                    {"prepMinutes", 600},
                    {"soldBy", "  KG "},
                    {"priceBasis", 0},
                    {"packagingClass", "box"},
                    {"minimumAge", 18},
                    {"active", false},
                    {"stockComponents", {{{"unit", "a"}, {"per", 2}}, {{"unit", "b"}}, {{"unit", "c"}, {"perMilli", 5}, {"per", 9}}}},
                    {"modifications",
                     {{{"slug", "size"}, {"type", "choose-one"}, {"defaults", {"s"}},
                       {"options", {{{"slug", "s"}}, {{"slug", "l"}, {"priceDeltaMinor", 50}}}}},
                      {{"slug", "extra"}, {"defaults", {"ham"}},
                       {"options", {{{"slug", "ham"}, {"stockComponents", {{{"unit", "ham"}}}}}}}}}}}),
      item("plain", {{"prepMinutes", 601}, {"soldBy", "portion"}, {"packagingClass", ""}, {"active", "no"}}),
  }));
  auto full = frozen("full");
  EXPECT_EQ(full.section_id, "s");
  // One name is picked for use, while name_i18n keeps the whole object as JSON text. For a plain
  // string that text includes the quotes, as the check on "plain" shows.
  EXPECT_EQ(full.name, "Cheese");
  EXPECT_EQ(full.name_i18n, R"({"en":"Cheese","ka":"Q"})");
  // A basis of 0 is raised to 1.
  EXPECT_EQ(full.price_basis, 1);
  EXPECT_EQ(full.tax_rate, "std");
  // The unit is trimmed and lower-cased before it is matched, so "  KG " becomes "kg".
  EXPECT_EQ(full.measure, "kg");
  EXPECT_EQ(full.prep_minutes, 600u);
  EXPECT_TRUE(full.packaged && full.age_restricted);
  EXPECT_FALSE(full.active);
  // Amounts are in thousandths: a per of 2 gives 2000 and no amount gives 1000, one whole unit.
  // Where both are present perMilli wins, so 5 with a per of 9 stays 5.
  EXPECT_EQ(full.stock_components,
            (std::vector<catalog::StockDraw>{{"a", 2000}, {"b", 1000}, {"c", 5}}));
  // Options are flattened into one list in menu order. The last value is true for "ham", a default
  // in a group without a type, but false for "s", although its choose-one group lists it as a
  // default.
  EXPECT_EQ(full.options, (std::vector<catalog::FrozenOption>{{"size", "s", 0, false},
                                                              {"size", "l", 50, false},
                                                              {"extra", "ham", 0, true}}));
  // Only options that use stock are listed, so neither size appears.
  EXPECT_EQ(full.option_components,
            (std::vector<catalog::OptionComponents>{{"extra", "ham", {{"ham", 1000}}}}));

  // Captures from here on, so the check at the end speaks only for "plain". Its "portion" unit and
  // its overlong preparation time are both dropped without a warning.
  util::LogCapture logs;
  auto plain = frozen("plain");
  EXPECT_EQ(plain.name_i18n, R"("plain")");
  EXPECT_FALSE(plain.prep_minutes || plain.measure || plain.packaged);
  EXPECT_TRUE(plain.active);  // only the JSON value false makes an item inactive
  EXPECT_TRUE(logs.messages().empty());
}

TEST_F(Lookup, AnUnknownUnitSellsByThePieceWithAWarningAtEachLookup) {
  items(Json::array({item("a", {{"soldBy", "bushel"}})}));
  util::LogCapture logs;
  // The lookup is repeated on purpose: the second one must warn again, even if the lookup reuses
  // earlier work.
  EXPECT_FALSE(frozen("a").measure);
  EXPECT_FALSE(frozen("a").measure);
  const std::string warning =
      "catalog item x/a: soldBy \"bushel\" is not a known measure; sold by the piece";
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{warning, warning}));
}

// A dish is looked up on every line added; whatever the lookup keeps, an item whose stored text
// or section changed is what the next lookup answers.
TEST_F(Lookup, AChangedItemIsAnsweredAsStoredNow) {
  items(Json::array({item("a")}));
  EXPECT_EQ(frozen("a").price_minor, 100);
  // The row is changed with plain SQL, so nothing announces the change. The lookup has to notice
  // it from what is stored.
  db.conn().exec("UPDATE catalog_items SET payload = json_set(payload, '$.priceMinor', 250)");
  EXPECT_EQ(frozen("a").price_minor, 250);
  // Now only the section changes and the payload stays the same, so comparing the payload alone
  // would miss it.
  db.conn().exec("UPDATE catalog_items SET section_id = 't'");
  EXPECT_EQ(frozen("a").section_id, "t");
}

TEST_F(Lookup, TheCatalogLanguagePicksTheName) {
  struct Case {
    Json name;
    const char* languages;  // nullptr: no setting
    const char* expected;
  };
  // "ka-GE" finds the name under "ka", and "EN-us" serves as English, so region and case do not
  // matter. A blank translation is passed over. Without a match English is used, then the first
  // usable text, here the German one. If no entry is text, or the name is neither text nor an
  // object, the id "a" stands in. An empty string is a name and stays empty.
  const Case cases[] = {
      {{{"en", "Cheese"}, {"ka", "Kveli"}}, R"(["ka-GE"])", "Kveli"},
      {{{"en", "Cheese"}, {"ka", "  "}}, R"(["ka-GE"])", "Cheese"},
      {{{"de", "Käse"}, {"fr", "Fromage"}}, R"(["ka"])", "Käse"},
      {{{"de", 1}, {"fr", nullptr}}, R"(["ka"])", "a"},
      {{{"EN-us", "Cheese"}}, nullptr, "Cheese"},
      {{{"en", "Cheese"}, {"ka", "Kveli"}}, R"("ka")", "Cheese"},  // not an array: no preference
      {"", R"(["ka"])", ""},
      {nullptr, nullptr, "a"},
      {42, nullptr, "a"},
  };
  for (const auto& c : cases) {
    // The setting is removed on each round, or a row without one would inherit the language of the
    // row before.
    db.conn().exec("DELETE FROM venue_config WHERE key = 'catalog.languages'");
    if (c.languages) db.store("catalog.languages", c.languages);
    items(Json::array({Json{{"id", "a"}, {"name", c.name}, {"priceMinor", 1}}}));
    EXPECT_EQ(frozen("a").name, c.expected) << c.name.dump();
  }
}

TEST(MinimumAge, TruthinessFollowsTheValue) {
  // Text is trimmed first, so " 0 " counts as zero and "  " as empty. Arrays and objects count as
  // true even when empty.
  const std::pair<std::optional<Json>, bool> cases[] = {
      {Json(18), true},  {Json(true), true},  {Json("18"), true}, {Json::array(), true},
      {Json::object(), true}, {Json(0), false}, {Json("0"), false}, {Json(" 0 "), false},
      {Json("  "), false}, {Json(nullptr), false}, {std::nullopt, false}, {Json(false), false}};
  for (const auto& [value, restricted] : cases)
    EXPECT_EQ(catalog::minimum_age_truthy(value), restricted) << (value ? value->dump() : "absent");
}

TEST(BarcodeResolution, CodesResolveWithoutTheirSpacesAndAmbiguityListsEveryItem) {
  support::Venue db;
  // Builds a menu with a single item that carries the given codes.
  auto menu_with = [](std::string brand, std::string id, Json codes) {
    return support::brand_menu(brand, Json::array({Json{{"items", Json::array({Json{
        {"id", id}, {"name", id}, {"priceMinor", 1}, {"barcodes", std::move(codes)}}})}}}));
  };
  // Both brands use 555, which makes it ambiguous. "b" is stored first, yet the answer lists "a"
  // first, so the order does not follow storage.
  support::store_menu(db, "b", menu_with("b", "z", {"4006381333931", "555"}));
  support::store_menu(db, "a", menu_with("a", "y", {"555"}));

  // Spaces, the tab and the line break are removed inside the code as well as around it.
  auto hit = catalog::resolve_barcode(db.conn(), " 4006 381\t333931\n");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->to_json_text(), R"({"kind":"one","value":{"brand":"b","catalog_item_id":"z"}})");
  EXPECT_EQ(catalog::resolve_barcode(db.conn(), "555")->to_json_text(),
            R"({"kind":"ambiguous","value":[["a","y"],["b","z"]]})");
  EXPECT_EQ(catalog::resolve_barcode(db.conn(), "999")->to_json_text(), R"({"kind":"none"})");

  // White space only answers without reading: even a closed database is not asked.
  SQLite::Database closed(":memory:");
  // The ideographic space counts as white space too. This database has no tables, so an answer of
  // "none" shows that no query was run on it.
  EXPECT_EQ(catalog::resolve_barcode(closed, " \u3000 ")->to_json_text(), R"({"kind":"none"})");
  // A real code does reach the database, and the failed query comes back as an error and not as
  // "none".
  EXPECT_FALSE(catalog::resolve_barcode(closed, "555"));
}
