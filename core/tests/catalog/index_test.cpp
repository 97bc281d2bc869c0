// The catalog cache's stored form and the index flattened from it.
#include <gtest/gtest.h>

#include "catalog/index.hpp"
#include "support/menu.hpp"
#include "util/log.hpp"

using namespace corvanto;
using records::Json;
using Rows = std::vector<std::vector<std::string>>;

TEST(CatalogCache, StoredTextIsCompactSortedAndUsesTheCurrentPriceKeys) {
  auto text = catalog::normalise_menu(R"({ "brands": [ { "sections": [ { "items": [
      {"priceTetri": 450, "id": "a", "name": "A",
       "modifications": [{"slug": "g", "options": [{"slug": "o", "priceDeltaTetri": 50},
                                                   {"priceDeltaTetri": 1, "slug": "p", "priceDeltaMinor": 2}]}]},
      {"priceMinor": 300, "priceTetri": 999, "id": "b"} ], "id": "s1" } ], "brand": "x" } ],
      "etc": {"z": 1, "a": [1.5, true, null]} })");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"brands":[{"brand":"x","sections":[{"id":"s1","items":[{"id":"a","modifications":)"
            R"([{"options":[{"priceDeltaMinor":50,"slug":"o"},{"priceDeltaMinor":2,"slug":"p"}],)"
            R"("slug":"g"}],"name":"A","priceMinor":450},{"id":"b","priceMinor":300}]}]}],)"
            R"("etc":{"a":[1.5,true,null],"z":1}})");
  // Any JSON is a menu; a text that is not JSON is refused with the reader's words.
  EXPECT_EQ(*catalog::normalise_menu(" {} "), "{}");
  auto bad = catalog::normalise_menu("{\"brands\":");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("line 1"), std::string::npos);
}

TEST(CatalogIndex, FlattensEveryItemAndCodeOfTheRowsOwnBrand) {
  support::Venue db;
  Json menu = support::brand_menu(
      "x", Json::array({Json{{"id", "s1"},
                             {"items", Json::array({Json{{"id", "a"}, {"name", "A"}, {"priceMinor", 1},
                                                         {"barcodes", {" 400 638\u00a0133 ", "   "}}},
                                                    Json{{"id", "broken"}, {"name", "B"}}})},
                             {"sections", Json::array({Json{
                                              {"id", "s2"},
                                              {"items", Json::array({Json{{"id", "a"},
                                                                          {"name", "A2"},
                                                                          {"priceMinor", 2},
                                                                          {"barcodes", {{{"code", "777"}}}}},
                                                                     Json{{"id", "c"},
                                                                          {"name", "C"},
                                                                          {"priceMinor", 3},
                                                                          {"barcodes", {"777"}}}})}}})}},
                        Json{{"items", Json::array({Json{{"id", "d"}, {"name", "D"}, {"priceMinor", 4}}})}}}));
  menu["brands"].push_back(Json{{"brand", "y"}, {"sections", Json::array({Json{
      {"id", "other"}, {"items", Json::array({Json{{"id", "z"}, {"name", "Z"}, {"priceMinor", 9}}})}}})}});
  util::LogCapture logs;
  support::store_menu(db, "x", menu);

  // The repeated item keeps its last occurrence; the item without a price is left out and logged.
  EXPECT_EQ(db.rows("SELECT brand, catalog_item_id, section_id, json_extract(payload, '$.name') "
                    "FROM catalog_items ORDER BY catalog_item_id"),
            (Rows{{"x", "a", "s2", "A2"}, {"x", "c", "s2", "C"}, {"x", "d", "", "D"}}));
  EXPECT_EQ(db.rows("SELECT barcode, brand, catalog_item_id FROM catalog_barcodes "
                    "ORDER BY barcode, catalog_item_id"),
            (Rows{{"400638133", "x", "a"}, {"777", "x", "a"}, {"777", "x", "c"}}));
  EXPECT_EQ(logs.messages("corvanto_pos_core::catalog"),
            (std::vector<std::string>{"catalog_cache item in brand x does not parse, so it is not "
                                      "indexed: missing field `priceMinor`"}));

  // A menu whose only entry names another brand indexes nothing for its row.
  support::store_menu(db, "y2", support::brand_menu("y", Json::array({Json{{"items", Json::array({Json{
                                          {"id", "q"}, {"name", "Q"}, {"priceMinor", 1}}})}}})));
  EXPECT_EQ(db.rows("SELECT count(*) FROM catalog_items WHERE brand = 'y2'"), (Rows{{"0"}}));
}

TEST(CatalogIndex, LevelTestLooksForItemsAndCodes) {
  support::Venue db;
  Json with_codes = support::brand_menu(
      "x", Json::array({Json{{"sections", Json::array({Json{{"items", Json::array({Json{
               {"id", "a"}, {"name", "A"}, {"priceMinor", 1}, {"barcodes", {{{"code", " 1 "}}}}}})}}})}}}));
  EXPECT_EQ(catalog::index_is_level(db.conn(), "x", with_codes), false);  // no items yet
  support::store_menu(db, "x", with_codes);
  EXPECT_EQ(catalog::index_is_level(db.conn(), "x", with_codes), true);
  db.conn().exec("DELETE FROM catalog_barcodes");
  EXPECT_EQ(catalog::index_is_level(db.conn(), "x", with_codes), false);
  Json blank_codes = with_codes;
  blank_codes["brands"][0]["sections"][0]["sections"][0]["items"][0]["barcodes"] = {"  ", 12};
  EXPECT_EQ(catalog::index_is_level(db.conn(), "x", blank_codes), true);
}

TEST(CatalogIndex, SectionPathRunsFromTheTopDownToTheTarget) {
  support::Venue db;
  support::store_menu(db, "x", support::brand_menu(
                   "x", Json::array({Json{{"id", "food"},
                                          {"sections", Json::array({Json{{"id", "hot"},
                                                                         {"sections", Json::array({Json{{"id", "soup"}}})}},
                                                                    Json{{"sections", Json::array({Json{{"id", "hidden"}}})}}})}},
                                     Json{{"id", "drinks"}}})));
  using Path = std::vector<std::string>;
  EXPECT_EQ(catalog::section_path(db.conn(), "x", "soup"), (Path{"food", "hot", "soup"}));
  EXPECT_EQ(catalog::section_path(db.conn(), "x", "drinks"), (Path{"drinks"}));
  EXPECT_EQ(catalog::section_path(db.conn(), "x", "hidden"), Path{});  // under a section with no id
  EXPECT_EQ(catalog::section_path(db.conn(), "x", "nope"), Path{});
  EXPECT_EQ(catalog::section_path(db.conn(), "no-menu", "soup"), Path{});
}
