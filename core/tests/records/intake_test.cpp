#include <gtest/gtest.h>

#include "fixtures.hpp"

using namespace corvanto::records;

namespace {

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

std::string text_walk(const Json& value) {
  return longest_string_over(value, text_limit).value_or("-");
}

TEST(TextWalk, CountsCharactersAndNamesTheHolder) {
  EXPECT_EQ(text_walk(Json{{"note", repeat("a", 4000)}}), "-");
  EXPECT_EQ(text_walk(Json{{"note", repeat("a", 4001)}}), "note");
  EXPECT_EQ(text_walk(Json{{"note", repeat("é", 4000)}}), "-");  // 8000 bytes
  EXPECT_EQ(text_walk(Json{{"note", repeat("é", 4001)}}), "note");
  EXPECT_EQ(text_walk(Json{{"lines", {"short", repeat("a", 4001)}}}), "value");
  EXPECT_EQ(text_walk(Json(repeat("a", 4001))), "value");
  EXPECT_EQ(text_walk(Json{{"outer", {{"inner", repeat("a", 4001)}}}}), "inner");
  EXPECT_EQ(text_walk(Json{{"note", repeat("a", 4001)}, {"Note", repeat("a", 4001)}}), "Note");
  EXPECT_EQ(text_walk(Json{{repeat("k", 5000), "short"}}), "-");
}

std::string money_walk(std::string_view text) {
  auto value = parse(text);
  EXPECT_TRUE(value) << text;
  return amount_out_of_bounds(*value, false).value_or("-");
}

TEST(MoneyWalk, JudgesTheWrittenNumber) {
  struct Row {
    const char* payload;
    const char* path;
  } rows[] = {
      {R"({"unitPriceMinor":9007199254740991})", "-"},
      {R"({"unitPriceMinor":-9007199254740991})", "-"},
      {R"({"unitPriceMinor":9007199254740992})", "unitPriceMinor"},
      {R"({"unitPriceMinor":-9007199254740992})", "unitPriceMinor"},
      {R"({"unitPriceMinor":100000000000000000000000})", "unitPriceMinor"},
      {R"({"qtyMilli":1500.0})", "qtyMilli"},
      {R"({"qtyMilli":1500})", "-"},
      {R"({"qtyMilli":1e2})", "qtyMilli"},
      {R"({"amountMinor":-0})", "amountMinor"},
      {R"({"amountMinor":0})", "-"},
      {R"({"amountMinor":"1.5","tipMinor":null,"feeMinor":true})", "-"},
      {R"({"amountsMinor":[1,2.5]})", "value"},
      {R"({"totalMinor":{"inner":0.5}})", "-"},
      {R"({"totalMinor":{"innerMilli":0.5}})", "innerMilli"},
      {R"({"total_minor":0.5})", "total_minor"},
      {R"({"qty_milli":0.5})", "qty_milli"},
      {R"({"Minor":0.5})", "Minor"},
      {R"({"_milli":0.5})", "_milli"},
      {R"({"priceminor":0.5,"MinorPrice":0.5,"price_Minor":1})", "-"},
      {R"(0.5)", "-"},
      {R"([0.5,{"a":1.5}])", "-"},
      {R"({"bMinor":0.5,"aMinor":0.25})", "aMinor"},
  };
  for (const auto& row : rows) EXPECT_EQ(money_walk(row.payload), row.path) << row.payload;
}

TEST(PayloadIntake, StepsInOrderWithTheirMessages) {
  using fixture::RejectPayload;
  auto refused = [](const Json& payload) {
    auto result = decode_payload<RejectPayload>("external_order.reject", payload);
    EXPECT_FALSE(result);
    if (result) return std::string("ok");
    EXPECT_EQ(result.error().code, RejectionCode::Invariant);
    EXPECT_FALSE(result.error().permission || result.error().reason);
    return result.error().message;
  };
  EXPECT_EQ(refused(Json{{"externalOrderId", "a"}}),
            "invalid external_order.reject payload: missing field `reason`");
  EXPECT_EQ(refused(Json{{"externalOrderId", "a"}, {"reason", "r"}, {"note", 1}}),
            "invalid external_order.reject payload: unknown field `note`, expected "
            "`externalOrderId` or `reason`");
  EXPECT_EQ(refused(Json(3)),
            "invalid external_order.reject payload: invalid type: integer `3`, expected struct "
            "ExternalOrderRejectPayload");
  // Both walks cover undeclared members, and the text walk decides first.
  EXPECT_EQ(refused(Json{{"externalOrderId", "a"}, {"feeMinor", 0.5}}),
            "external_order.reject: `feeMinor` is too large to be money (or is not a whole "
            "number)");
  EXPECT_EQ(refused(Json{{"reason", repeat("a", 4001)}, {"feeMinor", 0.5}}),
            "external_order.reject: `reason` is over 4000 characters");
  // Of two amounts refused, the first in the walk's order names the refusal.
  EXPECT_EQ(refused(Json{{"externalOrderId", "a"}, {"zMinor", 1e300}, {"aMinor", 0.5}}),
            "external_order.reject: `aMinor` is too large to be money (or is not a whole "
            "number)");

  Command command{"c", "external_order.reject", "d", "s", "i",
                  Json{{"externalOrderId", "a"}, {"reason", "r"}}};
  const Command before = command;
  auto decoded = decode_payload<RejectPayload>(command);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (RejectPayload{"a", "r"}));
  EXPECT_EQ(command, before);

  // A record that skips undeclared members still meets the walks.
  auto skipping = decode_payload<fixture::RejectedPayload>(
      "x.y", Json{{"externalOrderId", "a"}, {"reason", "r"}, {"extraMinor", 0.5}});
  ASSERT_FALSE(skipping);
  EXPECT_EQ(skipping.error().message,
            "x.y: `extraMinor` is too large to be money (or is not a whole number)");
}

TEST(PayloadIntake, TextCapsWithALabel) {
  EXPECT_TRUE(require_text_caps("email", Json{{"body", "short"}}));
  auto refused = require_text_caps("b2b document", Json{{"details", {{"body", repeat("a", 4001)}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "b2b document: `body` is over 4000 characters");
  EXPECT_EQ(refused.error().code, RejectionCode::Invariant);
}

}  // namespace
