// Random and mutated texts never crash the readers; every record written reads back equal.
#include <cmath>

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include "records/sorted_text.hpp"
#include "support/mutate.hpp"

#include "fixtures.hpp"

using namespace corvanto::records;

namespace {

// Yields valid UTF-8 only. The ranges exclude their upper bound, so they stop at 0xd7ff, resume at
// 0xe000 and end at 0x10ffff: the gap is the surrogates, which UTF-8 cannot encode.
rc::Gen<std::string> utf8_text() {
  // Mostly ASCII with the characters that need escaping, some two-, three- and four-byte ones.
  auto code_point = rc::gen::weightedOneOf<std::uint32_t>({
      {6, rc::gen::inRange<std::uint32_t>(0x20, 0x7f)},
      {2, rc::gen::elementOf(std::vector<std::uint32_t>{'"', '\\', '\n', '\t', 0x01, 0x1f, 0x7f, '/'})},
      {1, rc::gen::inRange<std::uint32_t>(0x80, 0xd800)},
      {1, rc::gen::inRange<std::uint32_t>(0xe000, 0x110000)},
  });
  // Code points are generated first and encoded afterwards, so a failing text shrinks by whole
  // characters and stays valid UTF-8.
  return rc::gen::map(rc::gen::container<std::vector<std::uint32_t>>(code_point),
                      [](const std::vector<std::uint32_t>& points) {
                        std::string out;
                        for (auto cp : points) {
                          append_utf8(out, cp);
                        }
                        return out;
                      });
}

// NaN and infinities are left out because JSON cannot express them, and NaN would not even equal
// itself. The listed values add edges such as -0.0 and 5e-324, the smallest positive double.
rc::Gen<double> finite_double() {
  return rc::gen::oneOf(
      rc::gen::suchThat(rc::gen::arbitrary<double>(), [](double d) { return std::isfinite(d); }),
      rc::gen::element(0.0, -0.0, 0.1, 1.5, 1e300, -1e-300, 5e-324, 1e16, 1e21));
}

// Builds values nested at most `depth` levels deep.
rc::Gen<Json> json_value(int depth) {
  auto scalar = rc::gen::oneOf(
      rc::gen::just(Json(nullptr)),
      rc::gen::map(rc::gen::arbitrary<bool>(), [](bool b) { return Json(b); }),
      rc::gen::map(rc::gen::arbitrary<std::int64_t>(), [](std::int64_t i) { return Json(i); }),
      rc::gen::map(rc::gen::arbitrary<std::uint64_t>(), [](std::uint64_t u) { return Json(u); }),
      rc::gen::map(finite_double(), [](double d) { return Json(d); }),
      rc::gen::map(utf8_text(), [](std::string s) { return Json(std::move(s)); }));
  // Ends the recursion: at depth 0 only scalars are drawn.
  if (depth == 0) return scalar;
  // Lazy, so the next level is built only when a child is drawn. The depth is captured by value
  // because the generator outlives this call.
  auto element = rc::gen::lazy([depth] { return json_value(depth - 1); });
  // Three draws in five are scalars, and lists and objects are sized at 5, which keeps nested
  // values small. Objects come from a std::map, so no key appears twice.
  return rc::gen::weightedOneOf<Json>({
      {3, scalar},
      {1, rc::gen::map(rc::gen::resize(5, rc::gen::container<std::vector<Json>>(element)),
                       [](std::vector<Json> v) { return Json(std::move(v)); })},
      {1, rc::gen::map(rc::gen::resize(5, rc::gen::container<std::map<std::string, Json>>(
                                              utf8_text(), element)),
                       [](std::map<std::string, Json> m) { return Json(std::move(m)); })},
  });
}

// Covers no text and empty text as separate cases, which a record must not confuse when it is read
// back.
rc::Gen<std::optional<std::string>> maybe_text() {
  return rc::gen::oneOf(rc::gen::just(std::optional<std::string>{}),
                        rc::gen::map(utf8_text(), [](std::string text) {
                          return std::optional<std::string>(std::move(text));
                        }));
}

// Inside exec, each `*` draws a value from a generator, so a record can be filled member by
// member.
rc::Gen<fixture::Order> order() {
  return rc::gen::exec([] {
    fixture::Order o;
    o.items = *rc::gen::resize(4, rc::gen::container<std::vector<fixture::Item>>(rc::gen::exec([] {
      return fixture::Item{*utf8_text(), *rc::gen::arbitrary<std::int64_t>(), *finite_double()};
    })));
    if (*rc::gen::arbitrary<bool>()) o.remake = fixture::Remake{*utf8_text()};
    o.total_minor = *rc::gen::arbitrary<std::int64_t>();
    o.covers = *rc::gen::arbitrary<std::uint32_t>();
    o.kinds = *rc::gen::container<std::vector<fixture::OrderKind>>(
        rc::gen::element(fixture::OrderKind::DineIn, fixture::OrderKind::TakeAway,
                         fixture::OrderKind::Delivery));
    o.counts = *rc::gen::resize(4, rc::gen::container<std::map<std::string, std::int64_t>>(
                                       utf8_text(), rc::gen::arbitrary<std::int64_t>()));
    o.extra = *json_value(3);
    o.rush = *rc::gen::arbitrary<bool>();
    o.tags = *rc::gen::resize(4, rc::gen::container<std::vector<std::string>>(utf8_text()));
    return o;
  });
}

rc::Gen<Command> command() {
  return rc::gen::exec([] {
    // Values in a braced list are evaluated from left to right, so the draws happen in a fixed
    // order and a failing case can be replayed from its seed.
    return Command{*utf8_text(), *utf8_text(), *utf8_text(), *utf8_text(), *utf8_text(),
                   *json_value(3)};
  });
}

rc::Gen<Event> event() {
  return rc::gen::exec([] {
    return Event{*rc::gen::arbitrary<std::int64_t>(), *rc::gen::arbitrary<std::int64_t>(),
                 *utf8_text(), *utf8_text(), *utf8_text(), *rc::gen::arbitrary<std::int32_t>(),
                 *utf8_text(), *maybe_text(), *json_value(3), *utf8_text()};
  });
}

rc::Gen<Rejection> rejection() {
  return rc::gen::exec([] {
    Rejection r;
    // The upper bound is excluded, so codes 0 to 7 are drawn. A code added after these would not
    // be covered until the bound grows.
    r.code = static_cast<RejectionCode>(*rc::gen::inRange(0, 8));
    r.message = *utf8_text();
    r.permission = *maybe_text();
    // Half of the rejections carry a reason, with values from 0 to 9; the rest leave it empty.
    if (*rc::gen::arbitrary<bool>())
      r.reason = static_cast<RefusalReason>(*rc::gen::inRange(0, 10));
    return r;
  });
}

// Written as text and as a value, read back from both, always the same record.
template <class T>
void round_trips(const T& record) {
  const std::string text = to_text(record);
  auto from_text = read_text<T>(text);
  // Checked before the dereference on the next line. RC_ASSERT reports to RapidCheck, so this
  // helper has to run inside a property.
  RC_ASSERT(from_text.has_value());
  RC_ASSERT(*from_text == record);
  // The second way in: the record becomes a Json value and is read without passing through text.
  auto from_value = read<T>(to_json(record));
  RC_ASSERT(from_value.has_value());
  RC_ASSERT(*from_value == record);
  // Text rewritten from what was read is the same text.
  RC_ASSERT(to_text(*from_text) == text);
}

TEST(RecordProperties, RecordsReadBackEqual) {
  // rc::check returns false on a failing case, and EXPECT_TRUE turns that into a failed test while
  // the other records are still checked.
  EXPECT_TRUE(rc::check("order", [] { round_trips(*order()); }));
  EXPECT_TRUE(rc::check("command", [] { round_trips(*command()); }));
  EXPECT_TRUE(rc::check("event", [] { round_trips(*event()); }));
  EXPECT_TRUE(rc::check("rejection", [] { round_trips(*rejection()); }));
}

// A record written straight to text with its keys in byte order is, byte for byte, the text of
// its value: stored payloads are written this way and must not change.
template <class T>
void writes_as_its_value(const T& record) {
  // Compares the direct writer with the longer way through a sorted value, so a difference in key
  // order, escaping or number form shows at once.
  RC_ASSERT(write_sorted_text(record) == write_text(to_json(record)));
}

TEST(RecordProperties, RecordsWrittenInKeyOrderAreTheTextOfTheirValues) {
  EXPECT_TRUE(rc::check("order", [] { writes_as_its_value(*order()); }));
  EXPECT_TRUE(rc::check("command", [] { writes_as_its_value(*command()); }));
  EXPECT_TRUE(rc::check("event", [] { writes_as_its_value(*event()); }));
  EXPECT_TRUE(rc::check("rejection", [] { writes_as_its_value(*rejection()); }));
}

TEST(RecordProperties, ValuesReadBackEqual) {
  EXPECT_TRUE(rc::check("json value", [] {
    // One level deeper than the free-form values inside the generated records.
    const Json value = *json_value(4);
    const std::string text = write_text(value);
    auto parsed = parse(text);
    RC_ASSERT(parsed.has_value());
    RC_ASSERT(*parsed == value);
    // Comparing the text as well catches what equality of numbers hides, such as a lost sign on
    // -0.0.
    RC_ASSERT(write_text(*parsed) == text);
  }));
}

// Every reader on one text: nothing may crash, and a record read from text reads the same from
// the parsed value.
void read_everything(const std::string& text) {
  auto value = parse(text);
  // Whatever parses must also survive being written and parsed again, even when no record can be
  // read from it.
  if (value) RC_ASSERT(parse(write_text(*value)).value() == *value);
  // The empty Tag argument exists only to let the compiler deduce T, so one lambda serves every
  // record type.
  auto check = [&]<class T>(Tag<T>) {
    auto from_text = read_text<T>(text);
    if (from_text) {
      // A record read from text implies that the text parses on its own: the direct reader may not
      // be more lenient than the parser.
      RC_ASSERT(value.has_value());
      auto from_value = read<T>(*value);
      RC_ASSERT(from_value.has_value());
      RC_ASSERT(*from_value == *from_text);
    } else {
      // Errors from text carry a position, with lines counted from 1. Building the path is run
      // too, only to see that it does not fail.
      RC_ASSERT(from_text.error().line >= 1);
      (void)from_text.error().with_path();
    }
    if (value) {
      auto from_value = read<T>(*value);
      // An error from an already parsed value has no text behind it, so its line is 0.
      if (!from_value) RC_ASSERT(from_value.error().line == 0u);
    }
  };
  check(Tag<Command>{});
  check(Tag<Event>{});
  check(Tag<Rejection>{});
  check(Tag<fixture::Order>{});
  check(Tag<fixture::ReceiveLike>{});
  check(Tag<std::vector<fixture::Item>>{});
  // These two walk any value, whatever its shape. Their results are dropped, since only finishing
  // matters here.
  if (value) {
    (void)longest_string_over(*value, 3);
    (void)amount_out_of_bounds(*value, false);
  }
}

// The characters offered are JSON punctuation, digits, escape letters and bytes such as 0x80 and
// 0xff, which are not valid UTF-8 by themselves.
std::string mutate(const std::string& text) {
  return corvanto::support::mutated(text, "{}[]\",:\\ntfu0123456789.eE-+ \n\x01\x80\xc3\xff");
}

TEST(RecordProperties, RandomTextsNeverCrash) {
  EXPECT_TRUE(rc::check("random bytes", [] { read_everything(*rc::gen::arbitrary<std::string>()); }));
  // Joins whole tokens at random with nothing between them, which gets deeper into the readers
  // than random bytes, most of which fail at the first characters.
  EXPECT_TRUE(rc::check("random JSON-ish", [] {
    const auto pieces = *rc::gen::container<std::vector<std::string>>(rc::gen::elementOf(std::vector<std::string>{
        "{", "}", "[", "]", ",", ":", "\"", "\"a\"", "\"commandId\"", "\"payload\"", "\"items\"",
        "\"name\"", "null", "true", "1", "-0", "1.5e3", "\"\\u00e9\"", " ", "\n", "\"code\"",
        "\"FORBIDDEN\"", "\"totalMinor\"", "\"orderType\"", "\"delivery\""}));
    std::string text;
    for (const auto& piece : pieces) text += piece;
    read_everything(text);
  }));
  EXPECT_TRUE(rc::check("mutated records", [] {
    // Draws 0 to 3, so the default branch below stands for 3, the rejection.
    const auto which = *rc::gen::inRange(0, 4);
    std::string text;
    switch (which) {
      case 0: text = to_text(*order()); break;
      case 1: text = to_text(*command()); break;
      case 2: text = to_text(*event()); break;
      default: text = to_text(*rejection()); break;
    }
    // Damage to a valid record leaves most of it intact, so errors arise in the middle of members
    // too.
    read_everything(mutate(text));
  }));
  EXPECT_TRUE(rc::check("deep nesting", [] {
    // Between 100 and 399 openers, none of them closed. The text can never parse, and the readers
    // must answer with an error instead of running out of stack.
    const auto depth = *rc::gen::inRange(100, 400);
    const auto open = *rc::gen::element(std::string("["), std::string("{\"a\":"));
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    read_everything(text);
  }));
}

}  // namespace
