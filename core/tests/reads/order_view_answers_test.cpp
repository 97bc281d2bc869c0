// The whole order view of orders built through the engine, set against the answers kept in
// testdata/order_view_answers.json: every field of the header, the lines with their modifiers and
// kitchen state, the discounts, charges and tenders, for orders that carry most of what an order
// can. The ids the engine mints are numbered in the order they first appear, so the answers hold
// from run to run. CORVANTO_WRITE_ANSWERS=1 writes the file from what the view gives now (after a
// change the view is meant to make, and only then).
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orders/till.hpp"
#include "queries/order_view.hpp"
#include "support/menu.hpp"

namespace order_view_answers_test {

namespace q = corvanto::queries;
namespace support = corvanto::support;
using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// The menu the engine is given. Every dish offers both modifier groups, one that allows several
// choices and one that allows a single choice, and mayo has a negative price so that the answers
// include a modifier that lowers a line.
Json menu() {
  const Json extras = Json::array(
      {Json{{"slug", "extras"},
            {"type", "choose-many"},
            {"options", {Json{{"slug", "cheese"}, {"priceDeltaMinor", 150}},
                         Json{{"slug", "bacon"}, {"priceDeltaMinor", 250}}}}},
       Json{{"slug", "sauce"},
            {"type", "choose-one"},
            {"options", {Json{{"slug", "ketchup"}, {"priceDeltaMinor", 0}},
                         Json{{"slug", "mayo"}, {"priceDeltaMinor", -50}}}}}});
  Json items = Json::array();
  for (const auto& [id, price] : std::vector<std::pair<const char*, int>>{
           {"burger", 1000}, {"soup", 650}, {"salad", 875}, {"cola", 300}}) {
    Json item{{"id", id}, {"name", Json{{"en", id}}}, {"priceMinor", price}, {"taxRate", "std"},
              {"modifications", extras}};
    // Only the cola carries a packaging class, so the kept answers cover lines with and without
    // one.
    if (std::string(id) == "cola") item["packagingClass"] = "can";
    items.push_back(item);
  }
  return support::brand_menu("main", Json::array({Json{{"id", "mains"}, {"items", items}}}));
}

// A till with its engine running, settings and menu stored and the register open, ready for a case
// to send commands. By default ana acts; the cases name mia for voids, comps, discounts, refunds,
// the VAT exemption and new customers.
class Answers : public corvanto::orders_till::Till {
 public:
  Answers() {
    start_engine();
    store("customers.enabled", "true");
    store("tax.rates", R"([{"id":"std","bp":2000,"toGoBp":1000}])");
    // Charged per guest and only on the dine_in channel, so three guests add 3 x 150 = 450 and a
    // take-away order gets no such charge.
    store("charges", R"([{"id":"cover","label":"Cover","basis":"fixed_per_guest",)"
                     R"("amountMinor":150,"channels":["dine_in"]}])");
    store("payments.cashRounding", R"({"enabled":true,"incrementMinor":10})");
    support::store_menu(*this, "main", menu());
    sent("register.open", {{"openingFloatMinor", 10000}}, "mia");
  }

  // A command that must be applied; its events.
  std::vector<corvanto::records::Event> sent(const std::string& kind, Json payload,
                                             const std::string& actor = "ana") {
    auto handled = send(kind, payload, actor);
    // A refused command is recorded as a failure and the build carries on with no events. The test
    // checks for failures once the build is over, so the message names the first command that went
    // wrong.
    if (!handled) ADD_FAILURE() << kind << " " << payload.dump() << ": " << handled.error().display();
    // Time moves on by a second after every command, so two commands never share a moment on this
    // clock.
    clock.advance(std::chrono::seconds(1));
    return handled ? handled->events : std::vector<corvanto::records::Event>{};
  }
  // Reads the id of whatever the command created from the payload of its first event. After a
  // refused command it returns an empty string without a second failure, as sent() has already
  // reported it.
  std::string minted(const std::vector<corvanto::records::Event>& events, const char* key) {
    if (events.empty()) return "";
    if (!events.at(0).payload.contains(key)) ADD_FAILURE() << "no " << key << " in " << events.at(0).payload.dump();
    return events.at(0).payload.value(key, "");
  }
  // Adds a line and returns its id. The price is that of the dish alone; the modifiers bring their
  // own deltas with them.
  std::string line(const std::string& order, const char* dish, int price, int qty = 1,
                   Json modifiers = Json::array()) {
    return minted(sent("item.add", {{"orderId", order}, {"catalogItemId", dish}, {"brand", "main"},
                                    {"qty", qty}, {"unitPriceMinor", price},
                                    {"modifiers", std::move(modifiers)}}),
                  "orderItemId");
  }
  // What is still to pay in cash at this moment, so it has to be asked again after each tender.
  std::int64_t due(const std::string& order) {
    return with_conn([&](SQLite::Database& conn) { return (*q::get_order(conn, order))->cash_due_minor; });
  }
};

// These repeat the slugs and prices of menu(), so a change there has to be made here as well.
const Json kCheese{{"groupId", "extras"}, {"modifierId", "cheese"}, {"name", "cheese"}, {"priceDeltaMinor", 150}};
const Json kBacon{{"groupId", "extras"}, {"modifierId", "bacon"}, {"name", "bacon"}, {"priceDeltaMinor", 250}};
const Json kMayo{{"groupId", "sauce"}, {"modifierId", "mayo"}, {"name", "mayo"}, {"priceDeltaMinor", -50}};

// Each case builds its orders and names the ones whose views it keeps, in that order.
struct Case {
  // Also the key of the case in the answers file: renaming a case leaves it without a kept answer,
  // and two cases of the same name would overwrite each other when written.
  const char* name;
  // Returns ids, not views, so that the test can read each order in more than one way after the
  // build is complete.
  std::function<Strings(Answers&)> build;
};

const Case kCases[] = {
    {"a guest's dine-in order, sent, part-refunded and settled",
     [](Answers& a) {
       const auto guest = a.minted(
           a.sent("customer.create", {{"fields", {{"kind", "individual"}, {"displayName", "Ann"}}}}, "mia"),
           "customerId");
       const auto order = a.open();
       a.sent("order.update", {{"orderId", order}, {"guestCount", 3}, {"note", "window seat"}});
       a.sent("order.assign_customer", {{"orderId", order}, {"customerId", guest}});
       // The three modifiers come to 150 + 250 - 50 = 350 on top of the price of each burger.
       const auto burger = a.line(order, "burger", 1000, 2, Json::array({kCheese, kBacon, kMayo}));
       const auto soup = a.line(order, "soup", 650);
       const auto salad = a.line(order, "salad", 875, 1, Json::array({kMayo}));
       a.line(order, "cola", 300, 3);
       const auto second = a.line(order, "burger", 1000, 1, Json::array({kCheese}));
       // One line voided and one comped, next to lines that are charged as usual, so the view has
       // to show all three kinds together.
       a.sent("item.void", {{"orderItemId", soup}, {"reason", "wrong dish"}}, "mia");
       a.sent("item.comp", {{"orderItemId", second}, {"reason", "birthday"}}, "mia");
       // Three discounts of different reach follow: an amount on one line, a percentage on
       // another, and a percentage on the whole order, which names no line.
       a.sent("discount.apply", {{"orderId", order}, {"orderItemId", salad}, {"kind", "amount"},
                                 {"value", 100}, {"reason", "regular guest"}}, "mia");
       a.sent("discount.apply", {{"orderId", order}, {"orderItemId", burger}, {"kind", "percent"},
                                 {"value", 500}, {"reason", "regular guest"}}, "mia");
       a.sent("discount.apply", {{"orderId", order}, {"kind", "percent"}, {"value", 1000},
                                 {"reason", "regular guest"}}, "mia");
       a.sent("order.send", {{"orderId", order}});
       // Tickets exist only once the order is sent, so this can't move above order.send. A single
       // ticket is made ready.
       a.sent("ticket.bump", {{"ticketId", a.one("SELECT id FROM kds_tickets LIMIT 1")}, {"to", "ready"}});
       // The tender's id is kept because both the tip and the refund refer to it.
       const auto card = a.minted(a.sent("tender.apply", {{"orderId", order}, {"method", "card"},
                                                          {"amountMinor", 1500}}), "tenderId");
       a.sent("tender.set_tip", {{"tenderId", card}, {"amountMinor", 120}});
       a.sent("refund.apply", {{"originalTenderId", card}, {"amountMinor", 250}, {"reason", "cold food"}}, "mia");
       // Read after the refund, so the cash that follows settles what the card and the refund left
       // open.
       const auto rest = a.due(order);
       a.sent("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", rest / 2}});
       // The due amount is read anew after the first half, since cash rounding may make the rest
       // differ from the other half. The extra 400 makes the guest hand over more than is due.
       a.sent("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", a.due(order) + 400}});
       return Strings{order};
     }},
    {"an order split into checks by lines, one check paid, with a VAT exemption",
     [](Answers& a) {
       const auto order = a.open();
       a.sent("order.update", {{"orderId", order}, {"guestCount", 2}});
       const auto burger = a.line(order, "burger", 1000, 1, Json::array({kCheese}));
       const auto salad = a.line(order, "salad", 875, 2, Json::array({kMayo}));
       // Comes before the split, so the checks are drawn up on an order that is already exempt.
       a.sent("order.apply_vat_exemption", {{"orderId", order}, {"basis", "diplomatic"},
                                            {"reference", "D-7"}, {"removesVat", true}}, "mia");
       // Every line goes to one check in its full quantity, so no line is shared between checks.
       a.sent("order.split",
              {{"orderId", order},
               {"checks", Json::array({Json{{"lines", Json::array({Json{{"orderItemId", burger}, {"qty", 1}}})},
                                            {"covers", 1}},
                                       Json{{"lines", Json::array({Json{{"orderItemId", salad}, {"qty", 2}}})},
                                            {"covers", 1}}})}});
       // The check is picked by seq because its id is minted and differs from run to run. The
       // other check gets no tender.
       const auto check = a.one("SELECT id FROM checks ORDER BY seq LIMIT 1");
       a.sent("tender.apply", {{"orderId", order}, {"checkId", check}, {"method", "card"}, {"amountMinor", 700}});
       return Strings{order};
     }},
    {"a take-away order split into child orders, one of them paid",
     [](Answers& a) {
       // Opened by a command of its own, as this case needs another type and channel than the
       // first two. The id is taken from the event itself, not from its payload.
       const auto opened = a.sent("order.open", {{"orderType", "take_away"}, {"channel", "takeaway"},
                                                 {"brand", "main"}});
       const std::string order = opened.empty() ? "" : opened.at(0).order_id.value_or("");
       a.line(order, "burger", 1000, 2, Json::array({kBacon}));
       a.line(order, "cola", 300);
       const auto total = a.due(order);
       // The second child takes what the first leaves, so the two add up to the total even when it
       // is odd: 101 would give 50 and 51.
       a.sent("order.split_orders", {{"orderId", order},
                                     {"children", Json::array({Json{{"amountMinor", total / 2}},
                                                               Json{{"amountMinor", total - total / 2}}})}});
       Strings views{order};
       // rowid gives the order in which the children were inserted. Sorting by their minted ids
       // would shuffle the views between runs.
       for (auto& row : a.rows("SELECT id FROM orders WHERE parent_order_id = '" + order + "' ORDER BY rowid"))
         views.push_back(row[0]);
       // Without children there is no views[1] to pay.
       if (views.size() > 1)
         a.sent("tender.apply", {{"orderId", views[1]}, {"method", "cash"}, {"amountMinor", a.due(views[1])}});
       return views;
     }},
};

// The view as text, each id the engine minted numbered by where it first appears.
Ordered numbered(const std::string& text, std::map<std::string, int>& ids) {
  // Lower-case hexadecimal in groups of 8, 4, 4, 4 and 12, the usual form of a UUID. Ids written
  // by hand, such as burger or extras, don't match and stay readable.
  static const std::regex minted("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::function<void(Ordered&)> walk = [&](Ordered& j) {
    if (j.is_string()) {
      const auto s = j.get<std::string>();
      std::string out;
      auto at = s.cbegin();
      // Replaces every id inside a string and copies the text between them, so an id embedded in a
      // longer text is numbered too.
      for (std::sregex_iterator m(s.begin(), s.end(), minted), end; m != end; ++m) {
        out.append(at, (*m)[0].first);
        // The number is worked out before the insertion, so the first id gets 1 and the next new
        // one 2. An id seen before keeps its number, and equal numbers in the answers mean the
        // same thing was referred to.
        const auto [it, fresh] = ids.try_emplace(m->str(), static_cast<int>(ids.size()) + 1);
        out += "id#" + std::to_string(it->second);
        at = (*m)[0].second;
      }
      out.append(at, s.cend());
      j = out;
    } else if (j.is_structured()) {
      // Visits the values of objects and arrays; keys are left alone.
      for (auto& child : j) walk(child);
    }
  };
  // Parsed with key order kept, so "first appears" follows the order of the text and not the
  // alphabet.
  auto parsed = Ordered::parse(text);
  walk(parsed);
  return parsed;
}

// Needed for reading and for writing alike, so a run without the folder set ends in an exception
// that names the variable.
std::string answers_path() {
  const char* folder = std::getenv("CORVANTO_TEST_DATA");
  if (!folder) throw std::runtime_error("CORVANTO_TEST_DATA names no folder");
  return std::string(folder) + "/order_view_answers.json";
}

TEST(OrderViewAnswers, EveryFieldOfRichOrdersAsKept) {
  // Only the presence of the variable counts: setting it to 0 turns writing on as well.
  const bool write = std::getenv("CORVANTO_WRITE_ANSWERS") != nullptr;
  Ordered kept_answers;
  if (!write) {
    std::ifstream in(answers_path());
    ASSERT_TRUE(in) << "no answers at " << answers_path();
    std::stringstream text;
    text << in.rdbuf();
    kept_answers = Ordered::parse(text.str());
  }
  // Keeps the cases in the order of kCases, so a rewritten file differs only where the answers do.
  Ordered written = Ordered::object();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new till for each case, so no order, customer or ticket carries over.
    Answers a;
    const auto orders = c.build(a);
    // Views of a half-built order aren't worth comparing. The check covers the whole test, so a
    // mismatch in an earlier case also stops the run here.
    ASSERT_FALSE(::testing::Test::HasFailure());
    // Shared by all orders of a case, so a child's reference to its parent shows the same number
    // as in the parent's own view.
    std::map<std::string, int> ids;
    Ordered views = Ordered::array();
    a.with_conn([&](SQLite::Database& conn) {
      // Lives across all orders of the case, so later orders are read with statements already used
      // for other ids, and a leftover binding would show up as a difference.
      corvanto::db::StatementCache kept;
      for (const auto& order : orders) {
        auto fresh = q::get_order(conn, order);
        ASSERT_TRUE(fresh && *fresh) << order;
        // Kept statements, the second time reused, give the same view.
        for (int round = 0; round < 2; ++round) {
          auto again = q::get_order(conn, order, kept);
          ASSERT_TRUE(again && *again) << order;
          EXPECT_EQ(**again, **fresh) << order << " round " << round;
        }
        views.push_back(numbered(corvanto::records::to_text(**fresh), ids));
      }
    });
    if (write) {
      written[c.name] = views;
      continue;
    }
    ASSERT_TRUE(kept_answers.contains(c.name)) << "no kept answer";
    const auto& expected = kept_answers.at(c.name);
    // Must hold before the loop, which uses the same index on both lists.
    ASSERT_EQ(views.size(), expected.size());
    // Goes field by field first, so a failure names the order and the key instead of printing two
    // whole views. The comparison after it also catches fields the view has and the kept answer
    // lacks.
    for (std::size_t i = 0; i < views.size(); ++i)
      for (auto it = expected[i].begin(); it != expected[i].end(); ++it)
        EXPECT_EQ(views[i].value(it.key(), Ordered()), it.value()) << "order " << i << ", " << it.key();
    EXPECT_EQ(views, expected);
  }
  // Written only after every case has been built without failure; an ASSERT that ends the test
  // earlier leaves the kept file as it was.
  if (write) std::ofstream(answers_path()) << written.dump(1) << '\n';
}

}  // namespace order_view_answers_test
