// Reading menu items: shapes and types only, legacy price keys as aliases, both readers alike.
#include <gtest/gtest.h>

#include "catalog/item.hpp"
#include "records/json_text.hpp"

using namespace corvanto;
using catalog::CatalogItem;
using records::Json;

namespace {

// Reads the text with both readers and checks they agree.
std::expected<CatalogItem, std::string> read_both(const std::string& text) {
  // The error handed back is this reader's, so the messages expected below are those of the text
  // reader.
  auto from_text = catalog::read_item_text(text);
  auto parsed = records::parse(text);
  // Text that does not parse has no value to give the second reader, so the comparison is skipped
  // and only the text reader's answer counts.
  if (parsed) {
    auto from_value = catalog::read_item(*parsed);
    // Only success or failure and the item itself are compared. The two error messages are not, so
    // a difference in wording or position between the readers would pass here.
    EXPECT_EQ(from_text.has_value(), from_value.has_value()) << text;
    if (from_text && from_value) {
      EXPECT_EQ(*from_text, *from_value) << text;
    }
  }
  // The struct error is reduced to its text so that a test can compare it with a plain string.
  if (!from_text) return std::unexpected(from_text.error().text);
  return *from_text;
}

}  // namespace

// Only id, name and price are given. Every other field must read as its default without an error.
TEST(CatalogItem, TheMinimalItemReadsWithEveryDefault) {
  auto item = read_both(R"({"id":"tea","name":"Tea","priceMinor":250})");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(item->id, "tea");
  EXPECT_EQ(item->name, Json("Tea"));
  EXPECT_EQ(item->price_minor, 250);
  // A missing inStock means in stock, while an explicit null is refused, as a row in the case
  // table below shows.
  EXPECT_TRUE(item->in_stock);
  EXPECT_TRUE(item->barcodes.empty() && item->modifications.empty() &&
              item->stock_components.empty());
  // These fields are optionals, so each check asks whether a value is there and not whether it is
  // truthy. An item with "active":false would hold a value and fail here.
  EXPECT_FALSE(item->tax_rate || item->packaging_class || item->prep_minutes || item->sold_by ||
               item->price_basis || item->minimum_age || item->active);
}

TEST(CatalogItem, TheFullWorkedExampleReads) {
  // The price and the option's delta use the legacy Tetri keys and must land in the same fields as
  // the Minor ones. The costMinor key matches none of the fields checked in these tests, and the
  // item still reads.
  auto item = read_both(R"({
    "id":"cheese","name":{"en":"Cheese","ka":"ყველი"},"priceTetri":450,"inStock":false,
    "taxRate":"std","barcodes":["4006381333931",{"code":"2 0012","kind":"ean13"}],
    "modifications":[{"slug":"size","type":"choose-one","defaults":["s"],
      "options":[{"slug":"s"},{"slug":"l","priceDeltaTetri":50}]}],
    "stockComponents":[{"unit":"cheese-kg","per":2}],"packagingClass":"box","prepMinutes":12,
    "soldBy":"kg","priceBasis":1,"minimumAge":18,"active":true,"costMinor":100})");
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(item->price_minor, 450);
  EXPECT_FALSE(item->in_stock);
  // The size is asserted first because the indexed reads after it would run past the end of a
  // shorter list.
  ASSERT_EQ(item->barcodes.size(), 2u);
  // A barcode may be a bare string, which has no kind, or an object with a code and an optional
  // kind. The space in "2 0012" is kept as written, since reading does not normalise codes.
  EXPECT_EQ(item->barcodes[0], (catalog::Barcode{"4006381333931", std::nullopt}));
  EXPECT_EQ(item->barcodes[1], (catalog::Barcode{"2 0012", "ean13"}));
  ASSERT_EQ(item->modifications.size(), 1u);
  const auto& group = item->modifications[0];
  EXPECT_EQ(group.type, "choose-one");
  // An option without a delta costs nothing extra: "s" gives 0, while "l" gives 50 through its
  // legacy key.
  EXPECT_EQ(group.options[0].price_delta_minor, 0);
  EXPECT_EQ(group.options[1].price_delta_minor, 50);
  // The component gave only "per", so the middle value stays unset and 2 stays 2. Scaling to
  // thousandths happens at lookup, where a per of 2 becomes 2000.
  EXPECT_EQ(item->stock_components[0], (catalog::StockComponentSpec{"cheese-kg", std::nullopt, 2}));
  // The age is kept as the JSON value it came as. Whether it restricts the item is decided later
  // by catalog::minimum_age_truthy.
  EXPECT_EQ(item->minimum_age, Json(18));
  EXPECT_EQ(item->active, Json(true));
}

// Reading judges form, not sense: a negative price, an empty id, repeated slugs and a default
// naming no option all read. Rules about meaning therefore cannot be assumed to hold for an item
// just because it was read.
TEST(CatalogItem, ShapesAndTypesDecideWhetherAnItemReads) {
  struct Case {
    const char* text;
    bool reads;
    // Rows that read leave this empty, as the loop compares it only after a refusal.
    const char* error = "";  // the whole refusal
  };
  // Columns count from 1. In the price rows they name the last character of the offending value:
  // 34 characters come before it, so 1.5 ends at column 37 and the quoted "12" at column 38. A
  // current key beside its legacy alias counts as a duplicate in either order, is reported under
  // the current name and carries no position. Null is fine for name and the optional fields but
  // not for inStock, barcodes or a group's type. An array is read by position, with id, name and
  // price first.
  const Case cases[] = {
      {R"({"id":"a","name":"A","priceMinor":1,"priceTetri":2})", false,
       "duplicate field `priceMinor`"},
      {R"({"id":"a","name":"A","priceTetri":2,"priceMinor":1})", false,
       "duplicate field `priceMinor`"},
      {R"({"id":1,"name":"A","priceMinor":1})", false,
       "id: invalid type: integer `1`, expected a string at line 1 column 7"},
      {R"({"id":"a","name":"A","priceMinor":1.5})", false,
       "priceMinor: invalid type: floating point `1.5`, expected i64 at line 1 column 37"},
      {R"({"id":"a","name":"A","priceMinor":1e2})", false,
       "priceMinor: invalid type: floating point `100.0`, expected i64 at line 1 column 37"},
      {R"({"id":"a","name":"A","priceMinor":9223372036854775808})", false,
       "priceMinor: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 53"},
      {R"({"id":"a","name":"A","priceMinor":"12"})", false,
       "priceMinor: invalid type: string \"12\", expected i64 at line 1 column 38"},
      {R"({"id":"a","name":"A","priceMinor":-5})", true},
      {R"({"id":"a","name":"A"})", false, "missing field `priceMinor` at line 1 column 21"},
      {R"({"name":"A"})", false, "missing field `id` at line 1 column 12"},
      {R"({"id":"a","name":null,"priceMinor":1})", true},
      {R"({"id":"a","name":"A","priceMinor":1,"inStock":null})", false,
       "inStock: invalid type: null, expected a boolean at line 1 column 50"},
      {R"({"id":"a","name":"A","priceMinor":1,"taxRate":null,"packagingClass":null,"soldBy":null,"prepMinutes":null,"priceBasis":null,"minimumAge":null,"active":null})", true},
      {R"({"id":"a","name":"A","priceMinor":1,"barcodes":null})", false,
       "barcodes: invalid type: null, expected a sequence at line 1 column 51"},
      {R"({"id":"a","name":"A","priceMinor":1,"barcodes":[]})", true},
      {R"({"id":"a","name":"A","priceMinor":1,"barcodes":[123]})", false,
       "barcodes.0: data did not match any variant of untagged enum Barcode at line 1 column 48"},
      {R"({"id":"a","name":"A","priceMinor":1,"barcodes":[{"code":"1","x":2}]})", true},
      {R"({"id":"a","name":"A","priceMinor":1,"barcodes":[{"kind":"x"}]})", false,
       "barcodes.0: data did not match any variant of untagged enum Barcode at line 1 column 60"},
      {R"({"id":"a","name":"A","priceMinor":1,"barcodes":[{"code":5}]})", false,
       "barcodes.0: data did not match any variant of untagged enum Barcode at line 1 column 57"},
      {R"({"id":"a","name":"A","priceMinor":1,"modifications":[{"slug":"g"}]})", false,
       "modifications.0: missing field `options` at line 1 column 65"},
      {R"({"id":"a","name":"A","priceMinor":1,"modifications":[{"slug":"g","options":[]}]})", true},
      {R"({"id":"a","name":"A","priceMinor":1,"modifications":[{"slug":"g","type":null,"options":[]}]})", false,
       "modifications.0.type: invalid type: null, expected a string at line 1 column 76"},
      {R"({"id":"a","name":"A","priceMinor":1,"modifications":[{"slug":"g","options":[{"slug":"o","priceDeltaMinor":1,"priceDeltaTetri":2}]}]})", false,
       "duplicate field `priceDeltaMinor`"},
      {R"({"id":"a","name":"A","priceMinor":1,"stockComponents":[{"unit":"u"}]})", true},
      {R"({"id":"","name":"A","priceMinor":1,"modifications":[{"slug":"g","defaults":["zz"],"options":[{"slug":"o"},{"slug":"o"}]},{"slug":"g","options":[]}]})", true},
      {R"(["a","A",100])", true},
      {R"(["a","A"])", false,
       "invalid length 2, expected struct CatalogItem with 14 elements at line 1 column 9"},
      {R"("a")", false,
       "invalid type: string \"a\", expected struct CatalogItem at line 1 column 3"},
  };
  for (const auto& c : cases) {
    auto item = read_both(c.text);
    EXPECT_EQ(item.has_value(), c.reads) << c.text;
    if (!item) {
      // The whole message is compared, so a change of wording or column in the reader shows up
      // here.
      EXPECT_EQ(item.error(), c.error) << c.text;
    }
  }
}

// This goes to the text reader alone, because a parsed object holds a key once and could not show
// the repeat. Column 48 is the closing quote of the second key: 36 characters come before it and
// the quoted key takes 12.
TEST(CatalogItem, AKeyRepeatedInTextIsRefusedWithItsPosition) {
  auto item = catalog::read_item_text(R"({"id":"a","name":"A","priceMinor":1,"priceMinor":2})");
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error().text, "duplicate field `priceMinor` at line 1 column 48");
}
