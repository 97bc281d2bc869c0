// Random workloads: seeded sequences of commands through the running engine, most of them valid
// for the state the sequence has reached and some that must be refused. After each sequence the
// read tables are rebuilt from the log in a copy of the database and compared row by row with the
// live ones; a refused command must leave the log as it was.
//
// After each sequence the money must add up: every closed order's payments less refunds less
// change come to its total within the cash rounding, no check holds more than it claims, and each
// business day's sales and charges reconcile with what was taken for them, and the kept grand
// totals are the sums of the tenders and refunds.
//
// CORVANTO_WORKLOAD_COMMANDS sets the number of commands of each sequence (default 500) and
// CORVANTO_WORKLOAD_SEQUENCES the number of sequences (default 20), for a long run by hand.
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/orders/orders.hpp"
#include "orders/till.hpp"
#include "queries/day_summary.hpp"
#include "queries/order_totals.hpp"
#include "projection/rebuild.hpp"
#include "report_sums.hpp"
#include "support/live_log.hpp"
#include "support/menu.hpp"

namespace workload_test {

namespace support = corvanto::support;
using Json = nlohmann::json;

int env_count(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::max(1, std::atoi(text)) : fallback;
}

// The menu the sequences sell from: dishes with extras and a sauce, a can that never reaches the
// kitchen and a dish sold by weight.
struct Dish {
  const char* id;
  std::int64_t price;
};
const std::vector<Dish> kDishes = {{"burger", 1000}, {"soup", 650}, {"salad", 875}, {"cola", 300},
                                   {"steak", 2450}};

Json workload_menu() {
  Json items = Json::array();
  const Json groups = Json::array(
      {Json{{"slug", "extras"},
            {"type", "choose-many"},
            {"options", {Json{{"slug", "cheese"}, {"priceDeltaMinor", 150}},
                         Json{{"slug", "bacon"}, {"priceDeltaMinor", 250}}}}},
       Json{{"slug", "sauce"},
            {"type", "choose-one"},
            {"options", {Json{{"slug", "ketchup"}, {"priceDeltaMinor", 0}},
                         Json{{"slug", "mayo"}, {"priceDeltaMinor", -50}}}}}});
  for (const auto& d : kDishes) {
    Json item{{"id", d.id}, {"name", Json{{"en", d.id}}}, {"priceMinor", d.price},
              {"taxRate", "std"}, {"modifications", groups}};
    if (std::string(d.id) == "cola") item["packagingClass"] = "can";
    items.push_back(item);
  }
  items.push_back(Json{{"id", "fish"}, {"name", Json{{"en", "fish"}}}, {"priceMinor", 3200},
                       {"taxRate", "std"}, {"soldBy", "kg"}});
  return support::brand_menu("main", Json::array({Json{{"id", "mains"}, {"items", items}}}));
}

// Parts of the command mix. A part is off only while a fault it finds is still open; the
// environment variable CORVANTO_WORKLOAD_MIX (names separated by commas) switches such a part on
// by hand.
bool mix(const char* name, bool on) {
  if (on) return true;
  const char* listed = std::getenv("CORVANTO_WORKLOAD_MIX");
  if (!listed) return false;
  return ("," + std::string(listed) + ",").find("," + std::string(name) + ",") != std::string::npos;
}
const bool kLineChecks = mix("line_checks", true);
const bool kTipsAcrossSessions = mix("tips_across_sessions", true);
const bool kTypeChangesWithGuests = mix("type_changes_with_guests", true);
// Lines voided, comped, removed, cut or discounted on an order that holds a payment.
const bool kLineCutsAfterPayment = mix("line_cuts_after_payment", true);
// Line, discount, charge and type changes tried on an order split into checks.
const bool kChangesOnSplitOrders = mix("changes_on_split_orders", true);
// Orders split into child orders and folded back.
const bool kChildOrders = mix("child_orders", true);
// The reconciliation of each business day's figures with its tenders.
const bool kDaysReconcile = mix("days_reconcile", true);
// The cash rounding step of the venue.
constexpr std::int64_t kRounding = 10;

struct Line {
  std::string order;
  std::string status;
  std::int64_t qty = 1;
  bool measured = false;
};

// What the sequence has made so far, as the stored events tell it.
enum class Expect { applied, refused, either };

struct Model {
  std::vector<std::string> open_orders;
  std::set<std::string> closed_orders;
  std::vector<std::string> tickets;
  std::map<std::string, Line> lines;
  std::vector<std::pair<std::string, std::string>> tenders;  // tender, order
  std::vector<std::string> discounts;
  std::vector<std::pair<std::string, std::string>> checks;  // check, order
  // What is still owed on an order (its total less what was paid), as the database says now.
  std::function<std::int64_t(const std::string&)> due;

  // A change to an order's lines or guests is refused while it is split into checks.
  Expect unless_split(const std::string& order) const;
  bool is_open(const std::string& order) const {
    return std::find(open_orders.begin(), open_orders.end(), order) != open_orders.end();
  }
  // Open orders whose lines, discounts, charges and type the mix may change.
  std::vector<std::string> changeable;
  // Of those, the orders whose lines may also be cut.
  std::set<std::string> cuttable;

  // Lines of orders that may be cut, in one of the statuses, in id order.
  std::vector<std::string> lines_in(std::initializer_list<const char*> statuses) const {
    std::vector<std::string> out;
    for (const auto& [id, line] : lines)
      if (cuttable.contains(line.order))
        for (const char* status : statuses)
          if (line.status == status) out.push_back(id);
    return out;
  }

  // The state as the read tables hold it after the last command: orders split into children
  // leave the open list, undone splits come back, and so on, without this model re-deriving it.
  void load(SQLite::Database& conn) {
    open_orders.clear();
    closed_orders.clear();
    tickets.clear();
    lines.clear();
    tenders.clear();
    discounts.clear();
    checks.clear();
    for (auto& row : support::rows(conn, "SELECT id, status FROM orders ORDER BY rowid"))
      if (row[1] == "open")
        open_orders.push_back(row[0]);
      else if (row[1] == "closed")
        closed_orders.insert(row[0]);
    for (auto& row : support::rows(conn, "SELECT id FROM kds_tickets ORDER BY rowid"))
      tickets.push_back(row[0]);
    // A child order's share of the bill is changed only by undoing the split.
    for (auto& row : support::rows(conn, "SELECT id, order_id, status, qty, measure IS NOT NULL "
                                         "FROM order_items WHERE COALESCE(source, '') <> 'share'"))
      lines[row[0]] = {row[1], row[2], std::stoll(row[3]), row[4] == "1"};
    for (auto& row : support::rows(conn, "SELECT id, order_id FROM tenders ORDER BY rowid"))
      tenders.emplace_back(row[0], row[1]);
    for (auto& row : support::rows(conn, "SELECT id FROM discounts WHERE removed = 0 ORDER BY rowid"))
      discounts.push_back(row[0]);
    for (auto& row : support::rows(conn, "SELECT id, order_id FROM checks ORDER BY rowid"))
      checks.emplace_back(row[0], row[1]);
    changeable.clear();
    cuttable.clear();
    std::set<std::string> split, paid;
    for (const auto& [check, order] : checks) split.insert(order);
    for (const auto& [tender, order] : tenders) paid.insert(order);
    for (const auto& order : open_orders) {
      if (!kChangesOnSplitOrders && split.contains(order)) continue;
      changeable.push_back(order);
      if (kLineCutsAfterPayment || !paid.contains(order)) cuttable.insert(order);
    }
  }

};

Expect Model::unless_split(const std::string& order) const {
  for (const auto& [check, split] : checks)
    if (split == order) return Expect::refused;
  return Expect::applied;
}

struct Step {
  std::string kind;
  Json payload;
  Expect expect = Expect::applied;
  std::string actor = "ana";
};

using Random = std::mt19937_64;

template <class T>
const T& pick(const std::vector<T>& from, Random& random) {
  return from[random() % from.size()];
}

// Each action makes one command for the model's state, or none when the state has nothing for it.
using Action = std::function<std::optional<Step>(const Model&, Random&)>;

// Actions with how often each is drawn against the others.
struct Actions {
  std::vector<std::pair<int, Action>> weighted;
  int total = 0;
  void push_back(Action action, int weight = 1) {
    weighted.emplace_back(weight, std::move(action));
    total += weight;
  }
  const Action& draw(Random& random) const {
    auto at = static_cast<int>(random() % total);
    for (const auto& [weight, action] : weighted)
      if ((at -= weight) < 0) return action;
    return weighted.back().second;
  }
};

Actions actions() {
  Actions all;
  all.push_back([](const Model&, Random& random) -> std::optional<Step> {
    static const std::vector<std::pair<const char*, const char*>> kinds = {
        {"dine_in", "dine_in"}, {"take_away", "takeaway"}};
    const auto& [type, channel] = pick(kinds, random);
    return Step{"order.open", {{"orderType", type}, {"channel", channel}, {"brand", "main"}}};
  }, 2);
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    const auto& order = pick(m.open_orders, random);
    return Step{"order.update",
                {{"orderId", order},
                 {"guestCount", 1 + static_cast<int>(random() % 6)},
                 {"note", "table " + std::to_string(random() % 40)}},
                m.unless_split(order)};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    return Step{"order.set_rush",
                {{"orderId", pick(m.open_orders, random)}, {"rush", random() % 2 == 0}},
                Expect::either};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    return Step{"order.request_bill", {{"orderId", pick(m.open_orders, random)}}, Expect::either};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    return Step{"order.transfer",
                {{"orderIds", Json::array({pick(m.open_orders, random)})},
                 {"toStaffId", random() % 2 ? "mia" : "ana"},
                 {"reason", "shift change"}},
                Expect::either};
  });
  // Lines: added at the menu's prices with extras, changed while the kitchen has not seen them.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.changeable.empty()) return std::nullopt;
    const auto& order = pick(m.changeable, random);
    const Expect expect = m.unless_split(order);
    if (random() % 6 == 0)
      return Step{"item.add", {{"orderId", order}, {"catalogItemId", "fish"},
                               {"brand", "main"}, {"qty", 1}, {"unitPriceMinor", 3200},
                               {"qtyMilli", 100 + static_cast<int>(random() % 900)}}, expect};
    const auto& dish = pick(kDishes, random);
    Json modifiers = Json::array();
    if (random() % 2)
      modifiers.push_back({{"groupId", "extras"}, {"modifierId", "cheese"}, {"name", "cheese"},
                           {"priceDeltaMinor", 150}});
    if (random() % 3 == 0)
      modifiers.push_back({{"groupId", "sauce"}, {"modifierId", "mayo"}, {"name", "mayo"},
                           {"priceDeltaMinor", -50}});
    return Step{"item.add", {{"orderId", order}, {"catalogItemId", dish.id},
                             {"brand", "main"}, {"qty", 1 + static_cast<int>(random() % 3)},
                             {"unitPriceMinor", dish.price}, {"modifiers", modifiers}}, expect};
  }, 6);
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    auto unseen = m.lines_in({"pending", "no_kitchen"});
    if (unseen.empty()) return std::nullopt;
    const auto& id = pick(unseen, random);
    const auto& line = m.lines.at(id);
    switch (random() % 5) {
      case 0:
        if (line.measured)
          return Step{"item.set_qty", {{"orderItemId", id}, {"qty", 1},
                                       {"qtyMilli", 100 + static_cast<int>(random() % 2000)}},
                      Expect::either};
        // A cut may be refused while discounts rest on the line or the order.
        return Step{"item.set_qty", {{"orderItemId", id}, {"qty", 1 + static_cast<int>(random() % 4)}},
                    Expect::either};
      case 1:
        return Step{"item.note", {{"orderItemId", id}, {"note", random() % 2 ? "no salt" : ""}},
                    m.unless_split(line.order)};
      case 2:
        // Moving a line to the course it is already in is refused.
        return Step{"item.set_course", {{"orderItemId", id}, {"course", 1 + static_cast<int>(random() % 2)}},
                    Expect::either};
      case 3:
        if (line.measured || line.qty < 2) return std::nullopt;
        return Step{"item.split", {{"orderItemId", id}, {"qty", 1}}, Expect::either};
      default:
        return Step{"item.remove", {{"orderItemId", id}}, Expect::either};
    }
  }, 4);
  // The kitchen: sending what is pending, bumping tickets along.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    return Step{"order.send", {{"orderId", pick(m.open_orders, random)}}, Expect::either};
  }, 2);
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.tickets.empty()) return std::nullopt;
    static const std::vector<const char*> states = {"in_progress", "ready", "served"};
    return Step{"ticket.bump", {{"ticketId", pick(m.tickets, random)}, {"to", pick(states, random)}},
                Expect::either};
  }, 2);
  // Money taken off: discounts, comps and voids by a manager (their thresholds may still ask for a
  // second person, so either answer is possible), and the VAT exemption.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    auto live = m.lines_in({"pending", "fired", "no_kitchen"});
    if (live.empty()) return std::nullopt;
    Json payload{{"kind", random() % 2 ? "percent" : "amount"},
                 {"value", 50 + static_cast<int>(random() % 950)},
                 {"reason", "regular guest"}};
    if (random() % 3 == 0) {
      std::vector<std::string> orders(m.cuttable.begin(), m.cuttable.end());
      payload["orderId"] = pick(orders, random);
    } else {
      const auto& line = pick(live, random);
      payload["orderId"] = m.lines.at(line).order;
      payload["orderItemId"] = line;
    }
    return Step{"discount.apply", payload, Expect::either, "mia"};
  }, 2);
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.discounts.empty()) return std::nullopt;
    return Step{"discount.remove", {{"discountId", pick(m.discounts, random)}}, Expect::either, "mia"};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    auto live = m.lines_in({"pending", "fired", "no_kitchen"});
    if (live.empty()) return std::nullopt;
    const bool comp = random() % 2;
    Json payload{{"orderItemId", pick(live, random)}, {"reason", comp ? "birthday" : "wrong dish"}};
    if (!comp && random() % 2) payload["made"] = true;
    return Step{comp ? "item.comp" : "item.void", payload, Expect::either, "mia"};
  }, 2);
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.changeable.empty()) return std::nullopt;
    const auto& order = pick(m.changeable, random);
    if (random() % 2)
      return Step{"order.remove_vat_exemption", {{"orderId", order}}, Expect::either, "mia"};
    return Step{"order.apply_vat_exemption",
                {{"orderId", order}, {"basis", "diplomatic"}, {"reference", "D-" + std::to_string(random() % 100)},
                 {"removesVat", random() % 2 == 0}},
                Expect::either, "mia"};
  });
  // Bills: split into checks and back, payments that settle or part-pay, refunds.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    const auto& order = pick(m.open_orders, random);
    if (random() % 2) return Step{"order.unsplit", {{"orderId", order}}, Expect::either};
    const auto due = m.due(order);
    if (due < 2) return std::nullopt;
    return Step{"order.split",
                {{"orderId", order},
                 {"checks", Json::array({Json{{"amountMinor", due / 2}},
                                         Json{{"amountMinor", due - due / 2}}})}},
                Expect::either};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    const auto& order = pick(m.open_orders, random);
    const auto due = m.due(order);
    if (due <= 0) return std::nullopt;
    if (random() % 3 == 0)
      return Step{"tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", std::max<std::int64_t>(1, due / 2)}},
                  Expect::either};
    return Step{"tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", due + static_cast<std::int64_t>(random() % 500)}},
                Expect::either};
  }, 3);
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.tenders.empty()) return std::nullopt;
    const auto& [tender, order] = pick(m.tenders, random);
    return Step{"refund.apply", {{"originalTenderId", tender}, {"amountMinor", 1 + static_cast<int>(random() % 300)}, {"reason", "cold food"}},
                Expect::either, "mia"};
  });
  // An order's end other than payment, and its reopening.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (random() % 2 && !m.closed_orders.empty()) {
      std::vector<std::string> closed(m.closed_orders.begin(), m.closed_orders.end());
      return Step{"order.reopen", {{"orderId", pick(closed, random)}, {"reason", "guest came back"}},
                  Expect::either, "mia"};
    }
    if (m.open_orders.empty()) return std::nullopt;
    const auto& order = pick(m.open_orders, random);
    switch (random() % 3) {
      case 0: return Step{"order.void", {{"orderId", order}, {"reason", "walked out"}}, Expect::either, "mia"};
      case 1: return Step{"order.write_off", {{"orderId", order}, {"reason", "staff meal"}}, Expect::either, "mia"};
      default: return Step{"order.close", {{"orderId", order}}, Expect::either};
    }
  });
  // Child orders owing shares of the bill, and folding them back.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (!kChildOrders || m.open_orders.empty()) return std::nullopt;
    const auto& order = pick(m.open_orders, random);
    if (random() % 2) return Step{"order.unsplit_orders", {{"orderId", order}}, Expect::either};
    const auto due = m.due(order);
    if (due < 2) return std::nullopt;
    return Step{"order.split_orders",
                {{"orderId", order},
                 {"children", Json::array({Json{{"amountMinor", due / 2}},
                                           Json{{"amountMinor", due - due / 2}}})}},
                Expect::either};
  });
  // A paid order rung up as the wrong type: returned and rung again.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.closed_orders.empty()) return std::nullopt;
    std::vector<std::string> closed(m.closed_orders.begin(), m.closed_orders.end());
    return Step{"order.correct_type",
                {{"orderId", pick(closed, random)}, {"orderType", random() % 2 ? "take_away" : "dine_in"}},
                Expect::either, "mia"};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.changeable.empty()) return std::nullopt;
    return Step{"order.change_type",
                {{"orderId", pick(m.changeable, random)}, {"orderType", random() % 2 ? "take_away" : "dine_in"}},
                Expect::either, "mia"};
  });
  // Checks that take lines, with covers, and paying one check of a split order.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (!kLineChecks || m.open_orders.empty()) return std::nullopt;
    const auto& order = pick(m.open_orders, random);
    Json first = Json::array(), second = Json::array();
    for (const auto& [id, line] : m.lines) {
      if (line.order != order || line.status == "voided" || line.status == "comped") continue;
      ((first.size() <= second.size()) ? first : second)
          .push_back({{"orderItemId", id}, {"qty", line.qty}});
    }
    if (first.empty() || second.empty()) return std::nullopt;
    return Step{"order.split",
                {{"orderId", order},
                 {"checks", Json::array({Json{{"lines", first}, {"covers", 1 + static_cast<int>(random() % 3)}},
                                         Json{{"lines", second}, {"covers", 1 + static_cast<int>(random() % 3)}}})}},
                Expect::either};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.checks.empty()) return std::nullopt;
    const auto& [check, order] = pick(m.checks, random);
    if (!m.is_open(order)) return std::nullopt;
    return Step{"tender.apply",
                {{"orderId", order}, {"checkId", check}, {"method", random() % 2 ? "card" : "cash"},
                 {"amountMinor", 1 + static_cast<int>(random() % 3000)}},
                Expect::either};
  }, 2);
  // Tips, set or raised later, often in a register session after the tender's.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (!kTipsAcrossSessions || m.tenders.empty()) return std::nullopt;
    const auto& [tender, order] = pick(m.tenders, random);
    return Step{"tender.set_tip",
                {{"tenderId", tender}, {"amountMinor", static_cast<int>(random() % 400)},
                 {"reason", "added at the table"}},
                Expect::either, "mia"};
  });
  // The drawer changes hands: the session is closed and the next one opened.
  all.push_back([](const Model&, Random& random) -> std::optional<Step> {
    if (random() % 4) return std::nullopt;
    return Step{"register.close",
                {{"countedMinor", 10000}, {"openOrdersNote", "tables still seated"}},
                Expect::either, "mia"};
  });
  all.push_back([](const Model&, Random&) -> std::optional<Step> {
    return Step{"register.open", {{"openingFloatMinor", 10000}}, Expect::either, "mia"};
  });
  // A type change that seats guests.
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (!kTypeChangesWithGuests || m.changeable.empty()) return std::nullopt;
    return Step{"order.change_type",
                {{"orderId", pick(m.changeable, random)}, {"orderType", "dine_in"},
                 {"guestCount", 1 + static_cast<int>(random() % 8)}, {"prices", "keep"}},
                Expect::either, "mia"};
  });
  // Commands that must be refused whatever the state: unknown orders, closed orders, bad payloads.
  all.push_back([](const Model&, Random&) -> std::optional<Step> {
    return Step{"order.update", {{"orderId", "no-such-order"}, {"guestCount", 2}}, Expect::refused};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.closed_orders.empty()) return std::nullopt;
    std::vector<std::string> closed(m.closed_orders.begin(), m.closed_orders.end());
    return Step{"order.update", {{"orderId", pick(closed, random)}, {"guestCount", 2}},
                Expect::refused};
  });
  all.push_back([](const Model&, Random&) -> std::optional<Step> {
    return Step{"order.open", {{"orderType", "dine_in"}}, Expect::refused};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    // A price the menu does not hold.
    return Step{"item.add", {{"orderId", pick(m.open_orders, random)}, {"catalogItemId", "soup"},
                             {"brand", "main"}, {"qty", 1}, {"unitPriceMinor", 600}},
                Expect::refused};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    auto fired = m.lines_in({"fired"});
    if (fired.empty()) return std::nullopt;
    return Step{"item.set_qty", {{"orderItemId", pick(fired, random)}, {"qty", 2}}, Expect::refused};
  });
  return all;
}

class Workload : public corvanto::orders_till::Till {
 public:
  Workload() {
    start_engine();
    store("tax.rates", R"([{"id":"std","bp":2000,"toGoBp":1000}])");
    store("charges",
          R"([{"id":"cover","label":"Cover","basis":"fixed_per_guest","amountMinor":150,"channels":["dine_in"]}])");
    store("payments.cashRounding", R"({"enabled":true,"incrementMinor":)" + std::to_string(kRounding) + "}");
    support::store_menu(*this, "main", workload_menu());
  }

  // `extend` adds to the command mix; `after` runs after each command with the count done.
  void run(std::uint64_t seed, int commands, const std::function<void(Actions&)>& extend = {},
           const std::function<void(int)>& after = {}) {
    Random random(seed);
    Model model;
    model.due = [this](const std::string& order) {
      return with_conn([&](SQLite::Database& conn) {
        return corvanto::queries::order_total(conn, order).value() -
               corvanto::engine::orders::order_paid(conn, order).value();
      });
    };
    // One register session for the whole sequence, as a venue opens its day.
    ASSERT_TRUE(send("register.open", {{"openingFloatMinor", 10000}}, "mia"));
    auto all = actions();
    if (extend) extend(all);
    for (int done = 0; done < commands;) {
      auto step = all.draw(random)(model, random);
      if (!step) continue;
      ++done;
      const auto before = one("SELECT COUNT(*) FROM order_events");
      auto handled = send(step->kind, step->payload, step->actor);
      const std::string what = step->kind + " " + step->payload.dump();
      if (handled) {
        EXPECT_NE(step->expect, Expect::refused) << "applied: " << what;
        with_conn([&](SQLite::Database& conn) { model.load(conn); });
        ++applied_;
        ++tally_[step->kind + " applied"];
      } else {
        ASSERT_TRUE(handled.error().is_rejected()) << what << ": " << handled.error().display();
        EXPECT_NE(step->expect, Expect::applied) << what << ": " << handled.error().display();
        EXPECT_EQ(one("SELECT COUNT(*) FROM order_events"), before) << what;
        ++refused_;
        ++tally_[step->kind + " refused: " + handled.error().rejection()->message.substr(0, 40)];
      }
      if (after) after(done);
    }
    // The day ends: the drawer is counted and the register closed, open orders noted; a session
    // can always be closed.
    if (one("SELECT COUNT(*) FROM register_sessions WHERE closed_at IS NULL") != "0") {
      EXPECT_TRUE(send("register.close", {{"countedMinor", 10000}, {"openOrdersNote", "tables still seated"}}, "mia"));
    }
  }

  // Every closed order: what its tenders took, less their change and the refunds taken off them
  // before it closed, is its total, give or take half a rounding step per cash tender or refund.
  // A refund after the close gives money back on a sale that stands.
  void expect_closed_orders_balance() {
    static const std::string refunds_before_close =
        "FROM refunds r JOIN tenders t ON t.id = r.original_tender_id "
        "JOIN order_events re ON re.type = 'refund.applied' "
        "AND json_extract(re.payload, '$.refundId') = r.id "
        "WHERE t.order_id = o.id AND re.seq < (SELECT MAX(ce.seq) FROM order_events ce "
        "WHERE ce.order_id = o.id AND ce.type = 'order.closed')";
    with_conn([&](SQLite::Database& conn) {
      for (auto& row : support::rows(
               conn,
               "SELECT o.id, "
               "COALESCE((SELECT SUM(t.amount_minor - t.change_minor) FROM tenders t "
               "WHERE t.order_id = o.id), 0) - COALESCE((SELECT SUM(r.amount_minor) " +
                   refunds_before_close + "), 0), "
               "(SELECT COUNT(*) FROM tenders t WHERE t.order_id = o.id AND t.method = 'cash') + "
               "(SELECT COUNT(*) " + refunds_before_close + " AND r.method = 'cash') "
               "FROM orders o WHERE o.status = 'closed'")) {
        const auto total = corvanto::queries::order_total(conn, row[0]).value();
        const auto paid = std::stoll(row[1]);
        EXPECT_LE(std::abs(paid - total), kRounding / 2 * std::stoll(row[2]))
            << "closed order " << row[0] << " took " << paid << " on a total of " << total;
      }
    });
  }

  // No check holds more than it claims.
  void expect_checks_within_their_amounts() {
    with_conn([&](SQLite::Database& conn) {
      static const std::string paid =
          corvanto::engine::orders::tenders_paid_sql("t.check_id = c.id");
      for (auto& row : support::rows(conn, "SELECT c.id, c.amount_minor, (" + paid +
                                               ") FROM checks c"))
        EXPECT_LE(std::stoll(row[2]), std::stoll(row[1]))
            << "check " << row[0] << " holds " << row[2] << " of " << row[1];
    });
  }

  // Each business day: its sales after discounts and its charges are what its orders' tenders
  // kept (less the refunds given before an order was closed or written off: one given after
  // gives money back on a sale that stands), what its open orders still owe and what was written
  // off.
  void expect_days_reconcile() {
    if (!kDaysReconcile) return;
    static const std::string kept =
        "SELECT COALESCE((SELECT SUM(t.amount_minor - t.change_minor - t.rounding_minor) "
        "FROM tenders t JOIN orders o ON o.id = t.order_id WHERE o.business_date = ?1), 0) - "
        "COALESCE((SELECT SUM(r.amount_minor - r.rounding_minor) FROM refunds r "
        "JOIN tenders t ON t.id = r.original_tender_id JOIN orders o ON o.id = t.order_id "
        "JOIN order_events re ON re.type = 'refund.applied' "
        "AND json_extract(re.payload, '$.refundId') = r.id "
        "WHERE o.business_date = ?1 AND o.status IN ('closed', 'written_off') "
        "AND re.seq < (SELECT MAX(e.seq) FROM order_events e WHERE e.order_id = o.id "
        "AND e.type IN ('order.closed', 'order.written_off'))), 0)";
    with_conn([&](SQLite::Database& conn) {
      for (auto& day : support::rows(conn, "SELECT DISTINCT business_date FROM orders")) {
        const auto summary = corvanto::queries::day_summary(conn, day[0]).value();
        std::int64_t sales = 0;
        for (const auto& r : summary.revenue) sales += r.gross_minor;
        for (const auto& c : summary.charges) sales += c.amount_minor;
        SQLite::Statement q(conn, kept);
        q.bind(1, day[0]);
        q.executeStep();
        EXPECT_EQ(sales, q.getColumn(0).getInt64() + summary.unsettled_minor +
                             summary.write_offs_minor)
            << "business day " << day[0] << ": revenue and charges against what was kept, "
            << summary.unsettled_minor << " still owed and " << summary.write_offs_minor
            << " written off";
      }
    });
  }

  // The grand totals kept for the register close are the sums of the rows they stand for.
  void expect_grand_totals_are_the_sums() {
    with_conn([&](SQLite::Database& conn) {
      EXPECT_EQ(support::one(conn, "SELECT payments_minor || '/' || refunds_minor FROM "
                                   "grand_totals"),
                support::one(conn,
                             "SELECT (SELECT COALESCE(SUM(amount_minor - change_minor), 0) FROM "
                             "tenders WHERE method <> 'deposit') || '/' || (SELECT "
                             "COALESCE(SUM(amount_minor), 0) FROM refunds)"));
    });
  }

  // Rebuilds a copy of the database from its log and compares every read table.
  void expect_rebuild_equals_live() {
    const auto copy = dir() / "rebuilt.db";
    std::filesystem::remove(copy);
    const auto live = with_conn([&](SQLite::Database& conn) {
      conn.exec("VACUUM INTO '" + copy.string() + "'");
      return support::projected_rows(conn);
    });
    SQLite::Database rebuilt(copy.string(), SQLite::OPEN_READWRITE);
    auto report = corvanto::projection::rebuild(rebuilt);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->skipped, 0u);
    EXPECT_EQ(support::projected_rows(rebuilt), live);
  }

  int applied_ = 0;
  int refused_ = 0;
  std::map<std::string, int> tally_;
};

TEST(Workload, RandomSequencesRebuildToTheLiveReadTables) {
  const int sequences = env_count("CORVANTO_WORKLOAD_SEQUENCES", 20);
  const int commands = env_count("CORVANTO_WORKLOAD_COMMANDS", 500);
  int applied = 0, refused = 0;
  for (int s = 0; s < sequences; ++s) {
    SCOPED_TRACE("sequence " + std::to_string(s));
    Workload w;
    w.run(20261217 + s, commands);
    w.expect_closed_orders_balance();
    w.expect_checks_within_their_amounts();
    w.expect_days_reconcile();
    w.expect_grand_totals_are_the_sums();
    w.expect_rebuild_equals_live();
    applied += w.applied_;
    if (std::getenv("CORVANTO_WORKLOAD_TALLY"))
      for (const auto& [what, n] : w.tally_) std::printf("%6d %s\n", n, what.c_str());
    refused += w.refused_;
  }
  // Both sides of the mix were exercised.
  EXPECT_GT(applied, 0);
  EXPECT_GT(refused, 0);
  RecordProperty("applied", applied);
  RecordProperty("refused", refused);
}

// The same mix over 40 business dates, with goods returned too: every report's figures, key by
// key, are the plain sums of their rules over the read tables, for the whole range and for a part
// of it.
TEST(Workload, TheReportsAddUpOverFortyBusinessDates) {
  const int sequences = env_count("CORVANTO_WORKLOAD_REPORT_SEQUENCES", 2);
  constexpr int kDays = 40, kCommandsPerDay = 25;
  for (int s = 0; s < sequences; ++s) {
    SCOPED_TRACE("sequence " + std::to_string(s));
    Workload w;
    const std::string first = "2026-03-14";  // the clock's first business date
    w.run(
        20261219 + s, kDays * kCommandsPerDay,
        [](Actions& all) {
          all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
            std::vector<std::string> sold;
            for (const auto& [id, line] : m.lines)
              if (m.closed_orders.contains(line.order) && line.status != "voided" && line.status != "comped")
                sold.push_back(id);
            if (sold.empty()) return std::nullopt;
            const auto& id = pick(sold, random);
            const auto& line = m.lines.at(id);
            const int milli = line.measured ? 100 : 1000 * (1 + static_cast<int>(random() % line.qty));
            return Step{"return.apply",
                        {{"orderId", line.order},
                         {"lines", Json::array({Json{{"orderItemId", id}, {"qtyMilli", milli},
                                                     {"restock", random() % 2 == 0}}})},
                         {"refunds", Json::array()},
                         {"reason", "came back"}},
                        Expect::either, "mia"};
          }, 2);
        },
        [&](int done) {
          if (done % kCommandsPerDay != 0) return;
          // The next day begins with a guest, so that no business date of the forty is empty.
          w.clock.advance(std::chrono::hours(24));
          EXPECT_TRUE(w.send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}));
        });
    ASSERT_GE(std::stoi(w.one("SELECT COUNT(DISTINCT business_date) FROM orders")), kDays);
    EXPECT_NE(w.one("SELECT COUNT(*) FROM return_lines"), "0");
    EXPECT_NE(w.one("SELECT COUNT(*) FROM comps"), "0");
    EXPECT_NE(w.one("SELECT COUNT(*) FROM voids"), "0");
    EXPECT_NE(w.one("SELECT COUNT(*) FROM refunds"), "0");
    EXPECT_NE(w.one("SELECT COUNT(*) FROM orders WHERE status = 'split'"), "0");
    const std::string last = w.one("SELECT MAX(business_date) FROM orders");
    const std::string middle = w.one("SELECT date('" + first + "', '+10 days')");
    const std::string later = w.one("SELECT date('" + first + "', '+20 days')");
    w.with_conn([&](SQLite::Database& conn) {
      report_sums::expect_reports_add_up(conn, first, last);
      report_sums::expect_reports_add_up(conn, middle, later);
    });
  }
}

}  // namespace workload_test
