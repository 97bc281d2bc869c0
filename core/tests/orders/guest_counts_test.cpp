// The guest-count rule on every path that sets a count: an order's opening and update, a type
// change, child orders and a check's covers; and the per-guest charges it multiplies staying
// money. Each refusal leaves the log as it was.
#include <gtest/gtest.h>

#include "orders/till.hpp"
#include "queries/order_totals.hpp"
#include "support/menu.hpp"

namespace guest_counts_test {

using corvanto::orders_till::Till;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::support::refusal_of;

// At the fixture's 250 per guest this comes to 15,372,286,728,091,293,250, which does not fit in a
// signed 64-bit integer.
constexpr std::int64_t kHuge = 61489146912365173;
// The largest signed 64-bit value. Adding the other check's single cover to it would overflow, so
// the count must be refused before any summing.
constexpr std::int64_t kMax = 9223372036854775807;

// A dine-in venue with a cover charge per guest and one dish; `order` holds two burgers.
struct GuestCounts : ::testing::Test {
  Till till;
  std::string order;

  // The default argument lets googletest construct the fixture without arguments, while a derived
  // fixture can pick another cover charge. Charges, tax rates and the menu are stored before the
  // engine starts and before the order is opened.
  explicit GuestCounts(std::int64_t cover = 250) {
    till.store("charges", R"([{"id":"cover","label":"Cover","basis":"fixed_per_guest","amountMinor":)" +
                              std::to_string(cover) + R"(,"channels":["dine_in"]}])");
    till.store("tax.rates", R"([{"id":"std","bp":2000,"toGoBp":1000}])");
    corvanto::support::store_menu(
        till, "main",
        corvanto::support::brand_menu(
            "main", Json::array({Json{{"id", "mains"},
                                      {"items", Json::array({Json{{"id", "burger"},
                                                                  {"name", Json{{"en", "burger"}}},
                                                                  {"priceMinor", 1000},
                                                                  {"taxRate", "std"}}})}}})));
    till.start_engine();
    order = till.open();
    // Sends two separate lines of one burger each, 2000 in all. EXPECT is used because
    // googletest's fatal ASSERT macros cannot be used in a constructor.
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(till.send("item.add", {{"orderId", order}, {"catalogItemId", "burger"},
                                         {"brand", "main"}, {"qty", 1}, {"unitPriceMinor", 1000}}));
  }

  // Reads the total through the till's own connection. A failed read throws from value() and so
  // fails the test.
  std::int64_t total() {
    return till.with_conn(
        [&](SQLite::Database& conn) { return corvanto::queries::order_total(conn, order).value(); });
  }
};

struct Hostile {
  const char* name;
  const char* kind;
  // The payload; "ORDER" in a text stands for the test's order.
  Json payload;
  const char* message;
};

// Works on its own copy, so the table entry keeps its placeholder. Only top-level values are
// replaced; an "ORDER" nested inside children or checks would stay as it is.
Json with_order(Json payload, const std::string& order) {
  if (payload.is_object())
    for (auto& [key, value] : payload.items())
      if (value == "ORDER") value = order;
  return payload;
}

// Keys in `more` win over those in `base`, and the caller's object is untouched because `base` is
// a copy.
Json with(Json base, const Json& more) {
  base.update(more);
  return base;
}

// Builds two child orders of 1000 and 1250, together 2250: two burgers plus one cover of 250. An
// argument written as {} arrives as JSON null, and update() throws on null, hence the is_object
// checks.
Json children(Json first, Json second) {
  Json a{{"amountMinor", 1000}}, b{{"amountMinor", 1250}};
  if (first.is_object()) a.update(first);
  if (second.is_object()) b.update(second);
  return Json::array({a, b});
}

// The bad count is put on the first child in some cases and on the second in another, so a check
// of the first child alone would not pass. 10001 is the smallest count refused from above and 0
// the largest from below.
TEST_F(GuestCounts, OutOfRangeCountsAreRefusedOnEveryPathWithNothingStored) {
  const Json dine_in = {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}};
  const Hostile cases[] = {
      {"open, huge", "order.open", with(dine_in, {{"guestCount", kHuge}}),
       "guestCount must be at most 10000"},
      {"open, one past the bound", "order.open", with(dine_in, {{"guestCount", 10001}}),
       "guestCount must be at most 10000"},
      {"update, huge", "order.update", {{"orderId", "ORDER"}, {"guestCount", kHuge}},
       "guestCount must be at most 10000"},
      {"type change, huge", "order.change_type",
       {{"orderId", "ORDER"}, {"orderType", "take_away"}, {"guestCount", kHuge}},
       "guestCount must be at most 10000"},
      {"child order, negative", "order.split_orders",
       {{"orderId", "ORDER"}, {"children", children({{"guestCount", -1}}, {})}},
       "guestCount must be positive"},
      {"child order, zero", "order.split_orders",
       {{"orderId", "ORDER"}, {"children", children({}, {{"guestCount", 0}})}},
       "guestCount must be positive"},
      {"child order, huge", "order.split_orders",
       {{"orderId", "ORDER"}, {"children", children({{"guestCount", kHuge}}, {{"guestCount", 1}})}},
       "guestCount must be at most 10000"},
      {"check covers, largest integer", "order.split",
       {{"orderId", "ORDER"},
        {"checks", Json::array({Json{{"amountMinor", 1000}, {"covers", kMax}},
                                Json{{"amountMinor", 1250}, {"covers", 1}}})}},
       "a check's covers must be at most 10000"},
  };
  // Taken after the fixture has opened and filled its order, so any growth would come from the
  // refused commands.
  const auto before = till.event_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = refusal_of(till.send(c.kind, with_order(c.payload, order), "mia"));
    EXPECT_EQ(refusal.code, RejectionCode::Invariant);
    EXPECT_EQ(refusal.message, c.message);
  }
  EXPECT_EQ(till.event_count(), before);
  // The order's count is still unset or zero, so the refused update and type change left no trace
  // in the projected row either. The helper returns text, hence "0" in quotes.
  EXPECT_EQ(till.one("SELECT COALESCE(guest_count, 0) FROM orders"), "0");
}

TEST_F(GuestCounts, TheBoundItselfIsAGuestCount) {
  ASSERT_TRUE(till.send("order.update", {{"orderId", order}, {"guestCount", 10000}}));
  // Two burgers and 10000 covers make 2000 + 2,500,000 = 2,502,000, with no tax added on top.
  EXPECT_EQ(total(), 2000 + 250 * 10000);
  // The two amounts of 1,251,000 add up to exactly that total. The covers add up to 10001, so the
  // bound applies to each check and not to their sum.
  auto split = till.send(
      "order.split",
      {{"orderId", order},
       {"checks", Json::array({Json{{"amountMinor", 1'251'000}, {"covers", 10000}},
                               Json{{"amountMinor", 1'251'000}, {"covers", 1}}})}});
  EXPECT_TRUE(split) << split.error().display();
}

// A per-guest charge so large that the bound's guests would take the order out of the money
// range: the count is refused where it is set, with the money wording.
struct HugeCover : GuestCounts {
  // 1,000,000,000,000,000 times 10000 guests is 10^19, above the signed 64-bit maximum of about
  // 9.22 * 10^18. A few guests still fit, so the base fixture can open its order as usual.
  HugeCover() : GuestCounts(1'000'000'000'000'000) {}
};

TEST_F(HugeCover, ACountThatWouldOverflowTheCoversIsRefused) {
  const auto before = till.event_count();
  const Json dine_in = {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}};
  // 10000 is within the count bound, so these refusals come from the multiplied charge alone, both
  // for a new order and for an existing one.
  for (const auto& [kind, payload] : std::vector<std::pair<const char*, Json>>{
           {"order.open", with(dine_in, {{"guestCount", 10000}})},
           {"order.update", {{"orderId", order}, {"guestCount", 10000}}}}) {
    SCOPED_TRACE(kind);
    const auto refusal = refusal_of(till.send(kind, payload));
    EXPECT_EQ(refusal.code, RejectionCode::Invariant);
    EXPECT_EQ(refusal.message, "order total is too large to be money");
  }
  EXPECT_EQ(till.event_count(), before);
  // A count the covers can bear still goes through.
  ASSERT_TRUE(till.send("order.update", {{"orderId", order}, {"guestCount", 3}}));
  // Three covers and the two burgers: the refused update left nothing behind that would alter the
  // sum.
  EXPECT_EQ(total(), 2000 + 3'000'000'000'000'000);
}

}  // namespace guest_counts_test
