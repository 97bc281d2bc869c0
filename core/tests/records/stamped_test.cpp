#include <gtest/gtest.h>

#include "records/order_kind.hpp"
#include "records/stamped.hpp"

namespace stamped_test {
using corvanto::records::Channel;
using corvanto::records::ItemModifier;
using corvanto::records::Json;
using corvanto::records::LineCost;
using corvanto::records::StampedCharge;
using corvanto::records::StampedModifier;
using corvanto::records::StampedStockComponent;
using corvanto::records::read;
using corvanto::records::read_text;
using corvanto::records::to_json;
using corvanto::records::to_text;
using corvanto::records::components_of_text;
using Kind = corvanto::records::OrderKind;

template <class T>
std::string error_of(std::string_view text) {
  auto got = read<T>(Json::parse(text));
  return got ? std::string("ok") : got.error().text();
}

TEST(StampedStockComponent, ReadsEveryFormAndWritesTheCurrentOne) {
  struct Case {
    const char* text;
    std::int64_t per_milli;
  };
  for (const auto& c : {Case{R"({"unit":"u"})", 1000}, Case{R"({"unit":"u","per":2})", 2000},
                        Case{R"({"unit":"u","per":2,"perMilli":250})", 250},
                        Case{R"({"unit":"u","perMilli":5,"extra":true})", 5}}) {
    for (bool from_text : {false, true}) {
      auto got = from_text ? read_text<StampedStockComponent>(c.text)
                           : read<StampedStockComponent>(Json::parse(c.text));
      ASSERT_TRUE(got) << c.text << ": " << got.error().text();
      EXPECT_EQ(got->per_milli, c.per_milli) << c.text;
      EXPECT_EQ(to_text(*got), R"({"unit":"u","perMilli":)" + std::to_string(c.per_milli) + "}");
      EXPECT_EQ(to_json(*got), Json::parse(to_text(*got)));
    }
  }
  EXPECT_EQ(error_of<StampedStockComponent>(R"({"perMilli":5})"), "missing field `unit`");
  EXPECT_TRUE(components_of_text("not json").empty());
  EXPECT_EQ(components_of_text(R"([{"unit":"a","per":3}])"),
            (std::vector<StampedStockComponent>{{"a", 3000}}));
}

TEST(StampedRecords, ReadingRules) {
  // Defaults, required keys and null on defaulted fields.
  auto charge = read<StampedCharge>(
      Json::parse(R"({"chargeId":"c","label":"L","basis":"percent","percentBp":1000,
                      "removalRequiresApproval":true,"unknown":1})"));
  ASSERT_TRUE(charge);
  EXPECT_EQ(charge->kind, "charge");
  EXPECT_FALSE(charge->applies_to_fixed_charges);
  EXPECT_EQ(error_of<StampedCharge>(R"({"chargeId":"c","label":"L","basis":"percent"})"),
            "missing field `removalRequiresApproval`");

  auto modifier = read<StampedModifier>(Json::parse(
      R"({"id":"m","groupId":"g","modifierId":"o","name":"N","priceDeltaMinor":50,"kind":"add"})"));
  ASSERT_TRUE(modifier);
  EXPECT_TRUE(modifier->stock_components.empty());
  EXPECT_EQ(to_json(*modifier).contains("stockComponents"), false);
  EXPECT_EQ(error_of<StampedModifier>(R"({"id":"m","groupId":"g","modifierId":"o","name":"N",
                                          "priceDeltaMinor":50,"stockComponents":null})"),
            "invalid type: null, expected a sequence");

  EXPECT_EQ(error_of<ItemModifier>(
                R"({"groupId":"g","modifierId":"o","name":"N","priceDeltaMinor":0,"x":1})"),
            "unknown field `x`, expected one of `groupId`, `modifierId`, `name`, "
            "`priceDeltaMinor`, `kind`");

  auto cost = read<LineCost>(Json::parse(R"({"orderItemId":"l"})"));
  ASSERT_TRUE(cost);
  EXPECT_FALSE(cost->cost_minor);
  EXPECT_EQ(to_text(*cost), R"({"orderItemId":"l"})");
}

TEST(OrderKindAndChannel, SpellTakeAwayApartAndReadTheTaggedForm) {
  EXPECT_EQ(read<Kind>(Json::parse(R"({"delivery":null})")), Kind::delivery);
  EXPECT_EQ(read<Channel>(Json("takeaway")), Channel::takeaway);
  EXPECT_EQ(error_of<Kind>(R"("takeaway")"),
            "unknown variant `takeaway`, expected one of `dine_in`, `take_away`, `delivery`");
  EXPECT_EQ(error_of<Channel>(R"("take_away")"),
            "unknown variant `take_away`, expected one of `dine_in`, `takeaway`, `delivery`, "
            "`bar`, `other`");
  EXPECT_EQ(error_of<Kind>(R"({"delivery":null,"dine_in":null})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(to_json(Kind::take_away), Json("take_away"));
}

}  // namespace stamped_test
