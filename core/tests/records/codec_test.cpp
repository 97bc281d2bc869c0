/*
 * Checks how JSON is read into records and written back, using the record types of the fixtures
 * header. Reading has two routes: from a value parsed beforehand and straight from text, and the
 * two can word or choose an error differently. A table of inputs and expected messages covers the
 * errors of both routes. The tests after it cover written output, round trips, the path to a
 * failing member, enumerations and records flattened into others.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "records/sorted_text.hpp"

using namespace fixture;
namespace records = corvanto::records;

namespace {

// The error text of a read from a parsed value (the text itself must parse) or from text.
template <class T>
std::string value_error(std::string_view text) {
  // A parse failure gets a prefix of its own, so it cannot pass for the read error a row expects.
  auto value = records::parse(text);
  if (!value) return "does not parse: " + value.error().text();
  // Moved, so the read works on the parsed value itself and not on a copy; `value` is not used
  // afterwards.
  auto read = records::read<T>(std::move(*value));
  return read ? std::string("ok") : read.error().text();
}

// Unlike the route through a parsed value, this one still knows where it is in the text, so its
// messages end with a line and column. It can also report syntax faults, which the other route
// would meet before any record is read.
template <class T>
std::string text_error(std::string_view text) {
  auto read = records::read_text<T>(text);
  return read ? std::string("ok") : read.error().text();
}

struct Case {
  const char* what;
  // A `std::function` hides the record type, so readers of different records fit in one table.
  std::function<std::string(std::string_view)> reader;
  // For a VALUE row this must be well-formed JSON; a row about broken syntax or a repeated key
  // belongs to TEXT.
  const char* input;
  // Either "ok" or the complete message. Columns count from 1 and point at the last character
  // read: `{"externalOrderId":"a"}` has 23 characters, and the missing `reason` is noticed at the
  // closing brace, column 23. Empty text gives column 0.
  const char* expected;
};

#define VALUE(T) value_error<T>
#define TEXT(T) text_error<T>

// In the array form, elements fill the fields in declaration order, and the length in a message is
// the position reached, not the number of elements given. For `ReceiveLike`, `["a","b"]` fails
// with length 4: the third and fourth fields may be left off, and the fifth is the first one that
// is required. An optional field is not always one that may be left off: `DecisionRequest` needs
// an element for each of its three fields, though its object form accepts the id alone.
const std::vector<Case>& cases() {
  // Built on the first call and kept until the program ends, so a reference to it can be returned.
  // Numbers are judged by how they are written: `5.0` and `1e3` are whole but count as floating
  // point and are refused for an integer, and so is `-0`. One above the largest i64,
  // 9223372036854775808, is an "invalid value" and not an "invalid type", since it is still an
  // integer.
  static const std::vector<Case> table = {
      // Not an object or array.
      {"null", VALUE(RejectPayload), "null",
       "invalid type: null, expected struct ExternalOrderRejectPayload"},
      {"true", VALUE(RejectPayload), "true",
       "invalid type: boolean `true`, expected struct ExternalOrderRejectPayload"},
      {"7", VALUE(RejectPayload), "7",
       "invalid type: integer `7`, expected struct ExternalOrderRejectPayload"},
      {"string", VALUE(RejectPayload), R"("a\"b\\c\td\u0001é")",
       "invalid type: string \"a\\\"b\\\\c\\td\\u{1}é\", expected struct "
       "ExternalOrderRejectPayload"},
      {"null text", TEXT(RejectPayload), "null",
       "invalid type: null, expected struct ExternalOrderRejectPayload at line 1 column 4"},
      {"string text", TEXT(RejectPayload), "\"x\"",
       "invalid type: string \"x\", expected struct ExternalOrderRejectPayload at line 1 column 3"},

      // The array form.
      {"empty array", VALUE(RejectPayload), "[]",
       "invalid length 0, expected struct ExternalOrderRejectPayload with 2 elements"},
      {"empty array text", TEXT(RejectPayload), "[]",
       "invalid length 0, expected struct ExternalOrderRejectPayload with 2 elements at line 1 "
       "column 2"},
      {"one text", VALUE(RejectPayload), R"(["a"])",
       "invalid length 1, expected struct ExternalOrderRejectPayload with 2 elements"},
      {"one text, text", TEXT(RejectPayload), R"(["a"])",
       "invalid length 1, expected struct ExternalOrderRejectPayload with 2 elements at line 1 "
       "column 5"},
      {"two texts", VALUE(RejectPayload), R"(["a","b"])", "ok"},
      {"three elements", VALUE(RejectPayload), R"(["a","b","c"])",
       "invalid length 3, expected fewer elements in array"},
      {"three elements text", TEXT(RejectPayload), R"(["a","b","c"])",
       "trailing characters at line 1 column 10"},
      {"trailing comma", TEXT(RejectPayload), R"(["a","b",])", "trailing comma at line 1 column 10"},
      {"one field: plural", VALUE(RedactPayload), "[]",
       "invalid length 0, expected struct ExternalOrderRedactPayload with 1 elements"},
      {"defaulted before required", VALUE(ReceiveLike), R"(["a","b"])",
       "invalid length 4, expected struct ExternalOrderReceivePayload with 5 elements"},
      {"defaulted before required, text", TEXT(ReceiveLike), R"(["a","b"])",
       "invalid length 4, expected struct ExternalOrderReceivePayload with 5 elements at line 1 "
       "column 9"},
      {"defaulted filled", VALUE(ReceiveLike), R"(["a","b",null,true,"delivery"])", "ok"},
      {"all defaulted: empty", VALUE(Promotion), "[]", "ok"},
      {"all defaulted: too long", VALUE(Promotion), R"([null,1,2])",
       "invalid length 3, expected fewer elements in array"},
      {"optional needs element", VALUE(DecisionRequest), R"(["a",5])",
       "invalid length 2, expected struct ExternalDecisionRequest with 3 elements"},
      {"optional given null", VALUE(DecisionRequest), R"(["a",null,null])", "ok"},
      {"optional absent from object", VALUE(DecisionRequest), R"({"id":"a"})", "ok"},
      {"defaulted left off", VALUE(CancelRequestPayload), R"(["a"])", "ok"},

      // Presence.
      {"missing", VALUE(RejectPayload), R"({"externalOrderId":"a"})", "missing field `reason`"},
      {"missing text", TEXT(RejectPayload), R"({"externalOrderId":"a"})",
       "missing field `reason` at line 1 column 23"},
      {"null is not missing", VALUE(RejectPayload), R"({"externalOrderId":"a","reason":null})",
       "invalid type: null, expected a string"},
      {"null is not missing, text", TEXT(RejectPayload), R"({"externalOrderId":"a","reason":null})",
       "invalid type: null, expected a string at line 1 column 36"},
      {"defaulted bool refuses null", VALUE(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","isPreOrder":null,"orderType":"delivery"})",
       "invalid type: null, expected a boolean"},

      // Undeclared keys.
      {"one key", VALUE(RedactPayload), R"({"externalOrderId":"a","note":1})",
       "unknown field `note`, expected `externalOrderId`"},
      {"two keys", VALUE(RejectPayload), R"({"externalOrderId":"a","note":1,"reason":"r"})",
       "unknown field `note`, expected `externalOrderId` or `reason`"},
      {"three keys", VALUE(CancelRequestPayload), R"({"note":1})",
       "unknown field `note`, expected one of `externalOrderId`, `reason`, `approval`"},
      {"unknown text", TEXT(RedactPayload), R"({"note":1})",
       "unknown field `note`, expected `externalOrderId` at line 1 column 7"},
      {"skipped", VALUE(RejectedPayload), R"({"externalOrderId":"a","note":[1,{}],"reason":"r"})",
       "ok"},
      {"skipped value must be well-formed", TEXT(RejectedPayload),
       R"({"externalOrderId":"a","note":[1,}],"reason":"r"})",
       "expected value at line 1 column 34"},
      {"letter case, refused", VALUE(RedactPayload), R"({"ExternalOrderId":"a"})",
       "unknown field `ExternalOrderId`, expected `externalOrderId`"},
      {"letter case, skipped", VALUE(RejectedPayload), R"({"ExternalOrderId":"a","reason":"r"})",
       "missing field `externalOrderId`"},

      // Which fault is reported.
      {"key order from a value", VALUE(RejectPayload), R"({"reason":2,"externalOrderId":1})",
       "invalid type: integer `1`, expected a string"},
      {"text order from text", TEXT(RejectPayload), R"({"reason":2,"externalOrderId":1})",
       "invalid type: integer `2`, expected a string at line 1 column 11"},
      {"member fault before missing", VALUE(RejectPayload), R"({"reason":2})",
       "invalid type: integer `2`, expected a string"},
      {"duplicate", TEXT(RejectPayload), R"({"externalOrderId":"a","externalOrderId":"b"})",
       "duplicate field `externalOrderId` at line 1 column 40"},
      {"duplicate of a skipping record", TEXT(RejectedPayload),
       R"({"reason":"a","reason":"b","externalOrderId":"x"})",
       "duplicate field `reason` at line 1 column 22"},
      {"duplicate inside a skipped value", TEXT(RejectedPayload),
       R"({"externalOrderId":"a","note":[{"k":1,"k":2}],"reason":"r"})",
       "duplicate field `k` at line 1 column 41"},

      // Integers.
      {"fraction", VALUE(Item), R"({"name":"a","qty":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {"5.0", VALUE(Item), R"({"name":"a","qty":5.0})",
       "invalid type: floating point `5.0`, expected i64"},
      {"1e3", VALUE(Item), R"({"name":"a","qty":1e3})",
       "invalid type: floating point `1000.0`, expected i64"},
      {"-0", VALUE(Item), R"({"name":"a","qty":-0})",
       "invalid type: floating point `-0.0`, expected i64"},
      {"above i64", VALUE(Item), R"({"name":"a","qty":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"above i64 text", TEXT(Item), R"({"name":"a","qty":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 37"},
      {"i64 min", VALUE(Item), R"({"name":"a","qty":-9223372036854775808})", "ok"},
      {"fraction text", TEXT(Item), R"({"name":"a","qty":1.5})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 21"},
      {"integer into f64", VALUE(Item), R"({"name":"a","weight":2})", "ok"},
      {"string into f64", VALUE(Item), R"({"name":"a","weight":"2"})",
       "invalid type: string \"2\", expected f64"},
      {"negative into u32", VALUE(Order), R"({"items":[],"totalMinor":0,"covers":-1})",
       "invalid value: integer `-1`, expected u32"},

      // Lists and nested records.
      {"element lacks a field", VALUE(Order),
       R"({"items":[{"name":"a"},{"qty":1},{"name":"c"}],"totalMinor":0})",
       "missing field `name`"},
      {"element lacks a field, text", TEXT(Order),
       R"({"items":[{"name":"a"},{"qty":1},{"name":"c"}],"totalMinor":0})",
       "missing field `name` at line 1 column 32"},
      {"null list", VALUE(Order), R"({"items":null,"totalMinor":0})",
       "invalid type: null, expected a sequence"},
      {"nested as text", VALUE(Order), R"({"items":[],"remake":"x","totalMinor":0})",
       "invalid type: string \"x\", expected struct ExternalRemake"},
      {"nested null", VALUE(Order), R"({"items":[],"remake":null,"totalMinor":0})", "ok"},
      {"map of integers", VALUE(Order), R"({"items":[],"totalMinor":0,"counts":{"a":1.5}})",
       "invalid type: floating point `1.5`, expected i64"},
      {"map expected", TEXT(Order), R"({"items":[],"totalMinor":0,"counts":[]})",
       "invalid type: sequence, expected a map at line 1 column 36"},

      // Enumerations.
      {"unknown variant", VALUE(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":"takeaway"})",
       "unknown variant `takeaway`, expected one of `dine_in`, `take_away`, `delivery`"},
      {"unknown variant text", TEXT(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":"takeaway"})",
       "unknown variant `takeaway`, expected one of `dine_in`, `take_away`, `delivery` at line 1 "
       "column 60"},
      {"tagged", VALUE(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":{"delivery":null}})", "ok"},
      {"tagged text", TEXT(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":{ "delivery" : null }})", "ok"},
      {"tagged two keys", VALUE(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":{"delivery":null,"dine_in":null}})",
       "invalid value: map, expected map with a single key"},
      {"tagged empty", VALUE(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":{}})",
       "invalid value: map, expected map with a single key"},
      {"tagged content", VALUE(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":{"delivery":1}})",
       "invalid type: integer `1`, expected unit"},
      {"tagged unknown", VALUE(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":{"x":null}})",
       "unknown variant `x`, expected one of `dine_in`, `take_away`, `delivery`"},
      {"enum null", VALUE(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":null})",
       "invalid type: null, expected string or map"},
      {"enum null text", TEXT(ReceiveLike),
       R"({"externalOrderId":"a","platform":"p","orderType":null})",
       "expected value at line 1 column 51"},

      // Text syntax.
      {"trailing", TEXT(RejectPayload), R"({"externalOrderId":"a","reason":"b"} x)",
       "trailing characters at line 1 column 38"},
      {"blanks around", TEXT(RejectPayload), " \t\r\n{\"externalOrderId\":\"a\",\"reason\":\"b\"}\n ",
       "ok"},
      {"second line", TEXT(RejectPayload), "{\n  \"externalOrderId\": 5}",
       "invalid type: integer `5`, expected a string at line 2 column 22"},
      {"empty", TEXT(RejectPayload), "", "EOF while parsing a value at line 1 column 0"},
      {"cut", TEXT(RejectPayload), R"({"externalOrderId":)",
       "EOF while parsing a value at line 1 column 19"},
      {"cut object", TEXT(RejectPayload), R"({"externalOrderId":"a")",
       "EOF while parsing an object at line 1 column 22"},
      {"no colon", TEXT(RejectPayload), R"({"externalOrderId" "a"})",
       "expected `:` at line 1 column 20"},
      {"no comma", TEXT(RejectPayload), R"({"externalOrderId":"a" "reason":"b"})",
       "expected `,` or `}` at line 1 column 24"},
      {"object trailing comma", TEXT(RejectPayload), R"({"externalOrderId":"a","reason":"b",})",
       "trailing comma at line 1 column 37"},
      {"bare key", TEXT(RejectPayload), R"({externalOrderId:1})",
       "key must be a string at line 1 column 2"},
  };
  return table;
}

// Messages are compared in full, so a change of wording, punctuation or position fails. With two
// faults, the route decides which is named: for `{"reason":2,"externalOrderId":1}` the parsed
// value holds its keys sorted and reports the 1, while text is read as it comes and reports the 2.
TEST(RecordCodec, ErrorsWordForWord) {
  // The loop goes on after a mismatch, and `what` names the row that failed.
  for (const auto& c : cases()) EXPECT_EQ(c.reader(c.input), c.expected) << c.what;
}

TEST(RecordCodec, ArrayAndObjectFormsReadAlike) {
  // The object below has its keys in the opposite order to the array's elements: array elements
  // are matched by position, object members by name.
  auto from_array = records::read<RejectPayload>(*records::parse(R"(["a","b"])"));
  auto from_object =
      records::read_text<RejectPayload>(R"({"reason":"b","externalOrderId":"a"})");
  ASSERT_TRUE(from_array && from_object);
  EXPECT_EQ(*from_array, (RejectPayload{"a", "b"}));
  EXPECT_EQ(*from_object, *from_array);

  // Null holds the place of an optional field and reads as unset.
  auto request = records::read_text<DecisionRequest>(R"(["x",null,null])");
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, (DecisionRequest{"x", std::nullopt, std::nullopt}));

  // One element is enough for this record of three fields, because the two after it may be left
  // off.
  auto cancel = records::read_text<CancelRequestPayload>(R"(["a"])");
  ASSERT_TRUE(cancel);
  EXPECT_FALSE(cancel->reason);
}

// A record that skips undeclared keys does not keep them, so reading and writing back loses
// `note`. Both writers are checked.
TEST(RecordCodec, SkippedKeysAreNotWrittenBack) {
  auto read = records::read_text<RejectedPayload>(
      R"({"note":"x","externalOrderId":"a","reason":"r"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(records::to_text(*read), R"({"externalOrderId":"a","reason":"r"})");
  EXPECT_EQ(records::to_json(*read), Json::parse(R"({"externalOrderId":"a","reason":"r"})"));
}

TEST(RecordCodec, WritesDeclarationOrderAndWriteForms) {
  // The members are set so that the first output shows which ones are left out when empty and
  // which are not. `remake`, `rush`, `tags` and a weight of 0 disappear, while `covers` is written
  // as 0 and `extra` as null. Leaving out is therefore a rule of the single member and not of its
  // value.
  Order order;
  order.items = {{"soup", 2, 0}, {"bread", 1, 0.25}};
  order.total_minor = -5;
  order.kinds = {OrderKind::TakeAway};
  // Given as b, a and written as a, b: map keys come out sorted, unlike record members, which keep
  // declaration order.
  order.counts = {{"b", 2}, {"a", 1}};
  EXPECT_EQ(records::to_text(order),
            R"({"items":[{"name":"soup","qty":2},{"name":"bread","qty":1,"weight":0.25}],)"
            R"("totalMinor":-5,"covers":0,"kinds":["take_away"],"counts":{"a":1,"b":2},)"
            R"("extra":null})");
  // `remake` must now appear between `items` and `totalMinor`, its declared place, and not at the
  // end where it was set.
  order.remake = Remake{"r1"};
  order.rush = true;
  order.tags = {"x"};
  // A free JSON value is written with sorted keys too. Its numbers must keep their form: -0.0
  // keeps both its sign and its fraction, and 1e300 is not spelled out in digits. The control
  // character stays escaped.
  order.extra = Json::parse(R"({"z":[1.5,-0.0,1e300],"a":"\u0001"})");
  EXPECT_EQ(records::to_text(order),
            R"({"items":[{"name":"soup","qty":2},{"name":"bread","qty":1,"weight":0.25}],)"
            R"("remake":{"originalId":"r1"},"totalMinor":-5,"covers":0,"kinds":["take_away"],)"
            R"("counts":{"a":1,"b":2},"extra":{"a":"\u0001","z":[1.5,-0.0,1e300]},"rush":true,)"
            R"("tags":["x"]})");
  // Reading the output back must restore what was left out: the soup's weight is not in the text
  // and has to return as 0.
  auto back = records::read_text<Order>(records::to_text(order));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, order);
  // The same round trip through a JSON value, which does not pass through the text reader.
  auto from_value = records::read<Order>(records::to_json(order));
  ASSERT_TRUE(from_value) << from_value.error().text();
  EXPECT_EQ(*from_value, order);
}

TEST(RecordCodec, ReadFromValueTakesTheValueApart) {
  // The identifier is too long for the small buffer inside common `std::string` implementations,
  // so it sits in allocated memory. Had the const read below taken that memory over, `copy` would
  // no longer equal `value`.
  Json value = Json::parse(R"({"externalOrderId":"a-long-enough-identifier-to-allocate","reason":"r"})");
  Json copy = value;
  auto read = records::read<RejectPayload>(copy);  // const overload: copy kept
  ASSERT_TRUE(read);
  EXPECT_EQ(copy, value);
  // This overload may take strings out of its argument, so from here on just the record is checked
  // and `copy` is not looked at again.
  auto moved = records::read<RejectPayload>(std::move(copy));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->external_order_id, "a-long-enough-identifier-to-allocate");
}

TEST(RecordCodec, PathOfTheFailingMember) {
  auto read = records::read_text<Order>(
      R"({"items":[{"name":"a"},{"name":"b","qty":"x"}],"totalMinor":0})");
  ASSERT_FALSE(read);
  // List positions in a path count from 0, so 1 is the second item. Column 44 is the closing quote
  // of "x", the value that does not fit.
  EXPECT_EQ(read.error().path, "items.1.qty");
  EXPECT_EQ(read.error().with_path(),
            "items.1.qty: invalid type: string \"x\", expected i64 at line 1 column 44");
  auto top = records::read_text<Order>(R"({"items":[]})");
  ASSERT_FALSE(top);
  // A missing member is reported against the record that lacks it. Here that is the outermost one,
  // whose path is empty, so `with_path` adds no prefix. Column 12 is the closing brace.
  EXPECT_EQ(top.error().with_path(), "missing field `totalMinor` at line 1 column 12");
}

TEST(RecordCodec, EnumWireValues) {
  EXPECT_EQ(records::wire(OrderKind::TakeAway), "take_away");
  EXPECT_EQ(records::from_wire<OrderKind>("delivery"), OrderKind::Delivery);
  // Wire values are matched with their letter case; an unknown one gives an empty result.
  EXPECT_FALSE(records::from_wire<OrderKind>("Delivery"));
  EXPECT_EQ(records::to_text(OrderKind::DineIn), R"("dine_in")");
  // An enumeration may also be written as an object with one key and a null value.
  EXPECT_EQ(records::read_text<OrderKind>(R"({"take_away":null})"), OrderKind::TakeAway);
  // Reading text stops where the closing brace should stand: column 17 is the end of `null`, just
  // before the comma. The same fault in a parsed value is worded as a map that should have a
  // single key.
  EXPECT_EQ(records::read_text<OrderKind>(R"({"take_away":null,"x":null})").error().text(),
            "expected value at line 1 column 17");
  EXPECT_EQ(records::read_text<OrderKind>(R"({"take_away":1})").error().text(),
            "invalid type: integer `1`, expected unit at line 1 column 14");
  // An object with no key names no variant and is refused at its closing brace.
  EXPECT_EQ(records::read_text<OrderKind>(R"({})").error().text(),
            "expected value at line 1 column 2");
}

TEST(RecordCodec, MemberWriter) {
  std::string out = "{";
  // `first` tells `append_member` whether a comma is due and is updated by it, so one flag must be
  // carried through all calls for the same object. The braces are the caller's job.
  bool first = true;
  // An empty optional is written as null here, while `Order` leaves out its empty `remake`:
  // omission belongs to the record's declaration, not to this writer.
  records::append_member(out, first, "remake", std::optional<Remake>{});
  records::append_member(out, first, "brand", Remake{"x"});
  out += '}';
  EXPECT_EQ(out, R"({"remake":null,"brand":{"originalId":"x"}})");
}

// A flattened sub-record reads, fails and writes exactly as its members written out would, in
// both forms and every writer.
TEST(RecordCodec, FlatSubRecordIsTheMembersWrittenOut) {
  // Accepted and refused texts are mixed, because the flat and the written-out type must agree on
  // both. In the array form the part's members take places of their own:
  // `["a","h",8080,250,["t"]]` fills name, host, port, timeout and tags in turn.
  const char* texts[] = {
      R"({"name":"a","host":"h"})",
      R"({"tags":["x"],"port":80,"host":"h","name":"a","timeoutMs":5000})",
      R"({"name":"a","host":"h","port":null,"timeoutMs":7})",
      R"(["a","h",8080,250,["t"]])",
      R"(["a","h",null])",
      R"(["a","h",null,7])",
      R"({"name":"a"})",                       // the part's required member missing
      R"({"name":"a","host":"h","reach":{}})",  // the part is not a key of its own
      R"({"name":"a","host":"h","host":"i"})",
      R"({"name":"a","host":"h","port":"80"})",
      R"(["a"])",
      R"(["a","h",1,2,[],3])",
  };
  // Takes the two types as template arguments alone. With no parameter to deduce them from, each
  // call has to name `operator()` in full.
  const auto same = [&]<class Flat, class Out>() {
    for (const std::string_view text : texts) {
      // The two results are compared with each other and not with a fixed text, so this shows
      // agreement, not that the wording is right.
      EXPECT_EQ(text_error<Flat>(text), text_error<Out>(text)) << text;
      EXPECT_EQ(value_error<Flat>(text), value_error<Out>(text)) << text;
      auto flat = records::read_text<Flat>(text);
      // A refused text leaves no record to write; comparing the errors was all there is to check.
      if (!flat) continue;
      auto out = *records::read_text<Out>(text);
      EXPECT_EQ(records::to_text(*flat), records::to_text(out)) << text;
      EXPECT_EQ(records::to_json(*flat), records::to_json(out)) << text;
      EXPECT_EQ(records::write_sorted_text(*flat), records::write_sorted_text(out)) << text;
      // Going through a JSON value must give back the same record, so a member the writer leaves
      // out has to be one the reader can fill in.
      EXPECT_EQ(records::read<Flat>(records::to_json(*flat)), flat) << text;
    }
  };
  same.operator()<Dial, DialWrittenOut>();
  // In C++ the part stays a nested object with its own braces; in the text its members stand
  // between `name` and `tags` with no key around them.
  const Dial dial{"a", {"h", 80, 9}, {"x"}};
  EXPECT_EQ(records::to_text(dial), R"({"name":"a","host":"h","port":80,"timeoutMs":9,"tags":["x"]})");
  // Taken as plain fields, the part's own defaults and omissions are gone: every key is written.
  same.operator()<PlainDial, PlainDialWrittenOut>();
  // Here the unset port is written as null and the timeout of 5000 is written too.
  EXPECT_EQ(records::to_text(PlainDial{"a", {"h", std::nullopt, 5000}}),
            R"({"name":"a","host":"h","port":null,"timeoutMs":5000})");
}

}  // namespace
