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
#include "queries/loyalty/loyalty.hpp"
#include "orders/till.hpp"
#include "queries/day_summary.hpp"
#include "queries/order_totals.hpp"
#include "projection/rebuild.hpp"
#include "records/json_text.hpp"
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
  // Orders a delivery platform priced.
  std::set<std::string> platform_priced;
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
    platform_priced.clear();
    for (auto& row : support::rows(conn, "SELECT id FROM orders WHERE source IN ('platform', 'online')"))
      platform_priced.insert(row[0]);
    changeable.clear();
    cuttable.clear();
    std::set<std::string> split, paid;
    for (const auto& [check, order] : checks) split.insert(order);
    for (const auto& [tender, order] : tenders) paid.insert(order);
    for (const auto& order : open_orders) {
      if (!kChangesOnSplitOrders && split.contains(order)) continue;
      // The platform priced its orders: their baskets are not changed here.
      if (platform_priced.contains(order)) continue;
      changeable.push_back(order);
      if (kLineCutsAfterPayment || !paid.contains(order)) cuttable.insert(order);
    }
  }

};

Expect Model::unless_split(const std::string& order) const {
  if (platform_priced.contains(order)) return Expect::either;
  for (const auto& [check, split] : checks)
    if (split == order) return Expect::refused;
  return Expect::applied;
}

struct Step {
  std::string kind;
  Json payload;
  Expect expect = Expect::applied;
  std::string actor = "ana";
  // The intake service sends from the master.
  std::string device = "dev-1";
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

  // As `send`, from another device (the master for the intake service), each under an id of its
  // own.
  corvanto::engine::Result<corvanto::engine::Handled> send_from(const std::string& device,
                                                                const std::string& kind, Json payload,
                                                                const std::string& actor) {
    if (device == "dev-1") return send(kind, std::move(payload), actor);
    auto command = support::till_command(kind, std::move(payload), device, actor);
    command.command_id = "from-" + device + "-" + std::to_string(++sent_from_);
    return engine().handle_from(std::move(command), std::nullopt);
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
      auto handled = send_from(step->device, step->kind, step->payload, step->actor);
      if (observe) observe(*step, handled);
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
  int sent_from_ = 0;
  // Sees every command the sequence sends, with its answer, before the model reloads.
  std::function<void(const Step&, const corvanto::engine::Result<corvanto::engine::Handled>&)> observe;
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

// Payloads are written straight from their records. What is stored must stay byte for byte the
// text of the value each event was answered with (its sorted keys), since digests and replays
// read the stored text.
TEST(Workload, EachStoredPayloadIsTheTextOfTheEventsValue) {
  std::set<std::string> kinds;
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE("sequence " + std::to_string(s));
    Workload w;
    std::map<std::string, std::string> answered;  // event id -> the text of its value
    w.observe = [&](const Step&, const corvanto::engine::Result<corvanto::engine::Handled>& handled) {
      if (!handled) return;
      for (const auto& event : handled->events) {
        answered[event.event_id] = corvanto::records::write_text(event.payload);
        kinds.insert(event.type);
      }
    };
    w.run(20261217 + s, 300);
    std::size_t compared = 0;
    for (const auto& row : w.rows("SELECT event_id, type, payload FROM order_events")) {
      const auto found = answered.find(row[0]);
      if (found == answered.end()) continue;
      EXPECT_EQ(row[2], found->second) << row[1];
      ++compared;
    }
    EXPECT_EQ(compared, answered.size());
  }
  // The whole sale was among them.
  for (const char* kind : {"order.opened", "item.added", "ticket.fired",
                           "ticket.bumped", "tender.applied", "order.closed"})
    EXPECT_TRUE(kinds.count(kind)) << kind;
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

// --- Where the new domains cross the order road ----------------------------------------------
//
// The same mix beside customers, loyalty, bookings and deposits, own delivery, stock and platform
// orders. Beside the sequence the test keeps its own stock ledger (counts, corrections and
// deliveries as sent, and each order's lines as they leave stock when it settles), and after the
// sequence it checks what must hold whatever was sent: every unit's on-hand is its ledger's and
// its reservation what the live lines of holding orders draw; each member's balance is their
// entries less the rewards redeemed on settled orders, and no reward is redeemed for a line that
// left its order; a platform's order carries no loyalty discount and a settled one still holds
// the lines it was paid for; no voided order holds money; a deposit reaches its order once; and
// the log rebuilds the live tables.
//
// CORVANTO_CROSSINGS_SEQUENCES and CORVANTO_CROSSINGS_COMMANDS size the run (default 3 × 400;
// the test labelled "long", workload.crossings_long, runs 10 × 3,000).

namespace crossings {

// Stock units: beef in the steak (300 a piece), broth in the soup (250), the cola its own unit.
constexpr const char* kBeef = "item:main:beef";
constexpr const char* kBroth = "item:main:broth";
constexpr const char* kCola = "item:main:cola";
const std::vector<std::string> kUnits = {kBeef, kBroth, kCola};
// Dishes a platform sells, at its own prices.
const std::vector<std::pair<const char*, std::int64_t>> kPlatformDishes = {
    {"steak", 2600}, {"soup", 700}, {"cola", 350}};

Json crossing_menu() {
  auto menu = workload_menu();
  for (auto& item : menu["brands"][0]["sections"][0]["items"]) {
    if (item["id"] == "steak")
      item["stockComponents"] = Json::array({{{"unit", kBeef}, {"perMilli", 300}}});
    if (item["id"] == "soup")
      item["stockComponents"] = Json::array({{{"unit", kBroth}, {"perMilli", 250}}});
  }
  return menu;
}

// What an order's (or one line's) live lines draw of each unit, from their stamped components.
std::map<std::string, std::int64_t> drawn(Workload& w, const std::string& where) {
  std::map<std::string, std::int64_t> out;
  for (auto& row : w.rows(
           "SELECT json_extract(c.value, '$.unit'), SUM((json_extract(c.value, '$.perMilli') * "
           "s.amount_milli + 500) / 1000) FROM order_item_stock s JOIN order_items i ON i.id = "
           "s.order_item_id, json_each(s.components) c WHERE i.status IN ('pending', 'fired', "
           "'no_kitchen') AND " + where + " GROUP BY 1"))
    out[row[0]] = std::stoll(row[1]);
  return out;
}

// Orders whose lines have left stock: settled ones, and bills split into child orders once no
// child is open and one was settled.
std::set<std::string> consumed(Workload& w) {
  std::set<std::string> out;
  for (auto& row : w.rows(
           "SELECT id FROM orders o WHERE status IN ('closed', 'written_off') OR (status = 'split' "
           "AND (SELECT COUNT(*) FROM orders k WHERE k.parent_order_id = o.id AND k.status = "
           "'open') = 0 AND (SELECT COUNT(*) FROM orders k WHERE k.parent_order_id = o.id AND "
           "k.status IN ('closed', 'written_off')) > 0)"))
    out.insert(row[0]);
  return out;
}

struct Book {
  std::map<std::string, std::int64_t> on_hand;  // the ledger kept beside the workload
  std::set<std::string> consumed;
  int platform_orders = 0;
  std::map<std::string, int> kinds;  // new-domain kinds sent
};

void prepare(Workload& w) {
  for (const char* key : {"inventory.enabled", "customers.enabled", "loyalty.enabled",
                          "reservations.enabled", "preorders.enabled"})
    w.store(key, "true");
  w.store("tax.defaultRateId", R"("std")");
  w.store("loyalty.programs", R"({"programs": [{"id": "p", "name": "Points", "unit": "points",
      "tiers": [{"id": "gold", "name": "Gold", "threshold": 0, "discountBp": 500}],
      "rewards": [{"id": "treat", "name": "Treat", "cost": 50, "kind": "amount", "value": 200},
                  {"id": "halfsteak", "name": "Half steak", "cost": 120, "kind": "percent",
                   "value": 5000, "catalogItemIds": ["steak"]}]}]})");
  support::store_menu(w, "main", crossing_menu());
  for (const char* item : {"beef", "broth", "cola"})
    ASSERT_TRUE(w.send("inventory.track", {{"brand", "main"}, {"catalogItemId", item}}, "mia"));
}

// The shelf as the venue counts it before the first guest, so that every sale is followed.
void first_count(Workload& w, Book& book) {
  Json lines = Json::array();
  for (const auto& unit : kUnits) {
    lines.push_back({{"stockUnitId", unit}, {"qtyMilli", 100000}});
    book.on_hand[unit] = 100000;
  }
  ASSERT_TRUE(w.send("inventory.count", {{"lines", lines}}, "mia"));
}

void add_actions(Workload& w, Book& book, Actions& all) {
  const auto ids = [&w](const std::string& sql) {
    std::vector<std::string> out;
    for (auto& row : w.rows(sql)) out.push_back(row[0]);
    return out;
  };
  const auto open_orders = [ids] { return ids("SELECT id FROM orders WHERE status = 'open' ORDER BY rowid"); };
  // Stock: counts, corrections and deliveries, some at the edge of the exact range.
  all.push_back([](const Model&, Random& random) -> std::optional<Step> {
    const auto& unit = pick(kUnits, random);
    switch (random() % 4) {
      case 0:
        return Step{"inventory.count",
                    {{"lines", Json::array({{{"stockUnitId", unit},
                                             {"qtyMilli", random() % 20 == 0 ? (std::int64_t{1} << 53)
                                                                             : std::int64_t(20000 + random() % 80000)}}})}},
                    Expect::either, "mia"};
      case 1:
        return Step{"inventory.receive",
                    {{"lines", Json::array({{{"stockUnitId", unit}, {"qtyMilli", 1 + std::int64_t(random() % 5000)}}})}},
                    Expect::either, "mia"};
      default: {
        std::int64_t delta = std::int64_t(random() % 4000) - 2000;
        if (random() % 20 == 0) delta = (random() % 2 ? 1 : -1) * ((std::int64_t{1} << 53) - 1);
        if (delta == 0) delta = 1;
        return Step{"inventory.adjust", {{"stockUnitId", unit}, {"deltaMilli", delta}, {"reason", "breakage"}},
                    Expect::either, "mia"};
      }
    }
  }, 3);
  // Customers and loyalty.
  all.push_back([](const Model&, Random& random) -> std::optional<Step> {
    const auto n = std::to_string(random() % 1000);
    return Step{"customer.create",
                {{"fields", {{"kind", "individual"}, {"displayName", "Guest " + n},
                             {"phone", "+386 40 " + n}, {"email", "guest" + n + "@example.net"}}}},
                Expect::applied, "mia"};
  });
  all.push_back([ids](const Model&, Random& random) -> std::optional<Step> {
    const auto guests = ids("SELECT id FROM customers WHERE archived = 0");
    if (guests.empty()) return std::nullopt;
    const auto& guest = pick(guests, random);
    if (random() % 2)
      return Step{"loyalty.enrol", {{"customerId", guest}, {"programId", "p"}, {"consentMethod", "paper form"}},
                  Expect::either, "mia"};
    return Step{"loyalty.adjust",
                {{"customerId", guest}, {"programId", "p"}, {"units", 50 + std::int64_t(random() % 400)},
                 {"reason", "welcome"}},
                Expect::either, "mia"};
  });
  all.push_back([ids, open_orders](const Model&, Random& random) -> std::optional<Step> {
    const auto guests = ids("SELECT id FROM customers WHERE archived = 0");
    const auto orders = open_orders();
    if (guests.empty() || orders.empty()) return std::nullopt;
    const auto& order = pick(orders, random);
    if (random() % 4 == 0) return Step{"order.clear_customer", {{"orderId", order}}, Expect::either};
    return Step{"order.assign_customer", {{"orderId", order}, {"customerId", pick(guests, random)}},
                Expect::either};
  }, 2);
  all.push_back([ids](const Model&, Random& random) -> std::optional<Step> {
    const auto orders = ids("SELECT id FROM orders WHERE status = 'open' AND customer_id IS NOT NULL");
    if (orders.empty()) return std::nullopt;
    const auto& order = pick(orders, random);
    Json payload{{"orderId", order}, {"programId", "p"}, {"rewardId", "treat"}};
    const auto steaks = ids("SELECT id FROM order_items WHERE order_id = '" + order +
                            "' AND catalog_item_id = 'steak' AND status IN ('pending', 'fired', 'no_kitchen')");
    if (!steaks.empty() && random() % 2) {
      payload["rewardId"] = "halfsteak";
      payload["orderItemId"] = pick(steaks, random);
    }
    return Step{"loyalty.apply_reward", payload, Expect::either, "mia"};
  }, 2);
  // Bookings and deposits.
  all.push_back([ids, open_orders](const Model&, Random& random) -> std::optional<Step> {
    const auto booked = ids("SELECT id FROM reservations WHERE status = 'booked'");
    const auto orders = open_orders();
    const auto guests = ids("SELECT id FROM customers WHERE archived = 0");
    const auto party = [&] {
      Json fields{{"partyName", "Party " + std::to_string(random() % 100)}, {"startsAt", "2026-03-20T19:00"},
                  {"durationMin", 90}, {"phone", "+49 30 " + std::to_string(random() % 100)}};
      if (!guests.empty() && random() % 2) fields["customerId"] = pick(guests, random);
      return fields;
    };
    // A booking passes to another party, or to none.
    if (!booked.empty() && random() % 4 == 0)
      return Step{"reservation.update", {{"reservationId", pick(booked, random)}, {"fields", party()}},
                  Expect::either, "mia"};
    if (booked.empty() || orders.empty() || random() % 3 == 0)
      return Step{"reservation.create", {{"fields", party()}}, Expect::either, "mia"};
    return Step{"reservation.seat", {{"reservationId", pick(booked, random)}, {"orderId", pick(orders, random)}},
                Expect::either, "mia"};
  });
  all.push_back([ids, &w](const Model&, Random& random) -> std::optional<Step> {
    const auto waiting = ids("SELECT id FROM pre_orders WHERE status = 'open'");
    const auto guests = ids("SELECT id FROM customers WHERE archived = 0");
    const std::int64_t qty = 1 + random() % 2;
    const Json lines = Json::array({{{"brand", "main"}, {"catalogItemId", "soup"}, {"qty", qty},
                                     {"unitPriceMinor", 650}, {"lineTotalMinor", 650 * qty}}});
    const auto fields = [&] {
      Json out{{"customerName", random() % 2 ? "Vera" : "Bob"}, {"customerPhone", "+49 30 97"},
               {"pickupAt", "2026-03-20T16:00:00Z"}};
      if (!guests.empty() && random() % 2) out["customerId"] = pick(guests, random);
      return out;
    };
    if (waiting.empty() || random() % 3 == 0)
      return Step{"pre_order.create", {{"fields", fields()}, {"lines", lines}}, Expect::either, "mia"};
    // Handed to another guest, or to none: the lines as they are.
    if (random() % 4 == 0) {
      const auto& id = pick(waiting, random);
      Json kept = Json::array();
      for (auto& row : w.rows("SELECT catalog_item_id, qty, unit_price_minor, line_total_minor FROM "
                              "pre_order_lines WHERE pre_order_id = '" + id + "' ORDER BY position"))
        kept.push_back({{"brand", "main"}, {"catalogItemId", row[0]}, {"qty", std::stoll(row[1])},
                        {"unitPriceMinor", std::stoll(row[2])}, {"lineTotalMinor", std::stoll(row[3])}});
      return Step{"pre_order.update", {{"preOrderId", id}, {"fields", fields()}, {"lines", kept}},
                  Expect::either, "mia"};
    }
    const auto& id = pick(waiting, random);
    switch (random() % 3) {
      case 0: return Step{"pre_order.collect", {{"preOrderId", id}}, Expect::either, "mia"};
      case 1:
        return Step{"pre_order.deposit_return",
                    {{"preOrderId", id}, {"method", "cash"}, {"amountMinor", 100}}, Expect::either, "mia"};
      default:
        return Step{"pre_order.deposit_take",
                    {{"preOrderId", id}, {"method", random() % 2 ? "cash" : "card"},
                     {"amountMinor", 100 + std::int64_t(random() % 600)}},
                    Expect::either, "mia"};
    }
  }, 2);
  // Bills split into child orders and their children paid, so that splits settle often.
  all.push_back([ids](const Model& m, Random& random) -> std::optional<Step> {
    const auto children = ids("SELECT id FROM orders WHERE status = 'open' AND parent_order_id IS NOT NULL");
    if (!children.empty() && random() % 3) {
      const auto& child = pick(children, random);
      const auto due = m.due(child);
      if (due <= 0) return Step{"order.close", {{"orderId", child}}, Expect::either};
      return Step{"tender.apply", {{"orderId", child}, {"method", "card"}, {"amountMinor", due}}, Expect::either};
    }
    if (m.changeable.empty()) return std::nullopt;
    const auto& order = pick(m.changeable, random);
    const auto due = m.due(order);
    if (due < 2) return std::nullopt;
    return Step{"order.split_orders",
                {{"orderId", order},
                 {"children", Json::array({Json{{"amountMinor", due / 2}}, Json{{"amountMinor", due - due / 2}}})}},
                Expect::either};
  }, 2);
  // Own delivery.
  all.push_back([ids](const Model&, Random& random) -> std::optional<Step> {
    const auto orders = ids("SELECT id FROM orders WHERE status = 'open' AND order_type = 'delivery' "
                            "AND source IS NOT 'platform' ORDER BY rowid");
    if (orders.empty() || random() % 4 == 0)
      return Step{"order.open", {{"orderType", "delivery"}, {"channel", "delivery"}, {"brand", "main"}}};
    const auto& order = pick(orders, random);
    switch (random() % 3) {
      case 0:
        return Step{"order.set_delivery",
                    {{"orderId", order}, {"contactName", random() % 2 ? "Ida" : "Bob Next"},
                     {"contactPhone", "+100"}, {"address", {{"street", "Other St " + std::to_string(random() % 10)}}}},
                    Expect::either, "mia"};
      case 1: return Step{"order.dispatch", {{"orderId", order}, {"carrierName", "own"}}, Expect::either, "mia"};
      default: return Step{"order.mark_delivered", {{"orderId", order}}, Expect::either, "mia"};
    }
  }, 2);
  // Platform orders: received (some with an id that is none), accepted, paid by the platform,
  // picked, made ready, cancelled.
  all.push_back([&book](const Model&, Random& random) -> std::optional<Step> {
    Json items = Json::array();
    std::int64_t total = 0;
    const int count = 1 + random() % 3;
    for (int i = 0; i < count; ++i) {
      const auto& [dish, price] = pick(kPlatformDishes, random);
      const std::int64_t qty = 1 + random() % 2;
      items.push_back({{"externalId", "l" + std::to_string(i)}, {"name", dish}, {"catalogItemId", dish},
                       {"qty", qty}, {"unitPriceMinor", price}});
      total += qty * price;
    }
    static const std::vector<std::string> no_ids = {"", " ", std::string(1, '\0')};
    const bool blank = random() % 15 == 0;
    const std::string id = blank ? pick(no_ids, random) : "p-" + std::to_string(++book.platform_orders);
    return Step{"external_order.receive",
                {{"externalOrderId", id}, {"platform", "wolt"}, {"displayCode", "W" + std::to_string(random() % 100)},
                 {"brand", "main"}, {"orderType", "delivery"}, {"channel", "delivery"},
                 {"paymentType", random() % 3 ? "prepaid" : "cash_on_delivery"}, {"items", items},
                 {"totalMinor", total}, {"customerName", "Platform guest"}, {"customerPhone", "+49 1"}},
                blank ? Expect::refused : Expect::applied, "intake-bridge", "master"};
  }, 2);
  // A platform order's end: the courier named (before or after the guest's details are cleared),
  // the details cleared once it is over, and a ready order nobody came for.
  all.push_back([ids](const Model&, Random& random) -> std::optional<Step> {
    const auto known = ids("SELECT id FROM external_orders ORDER BY rowid");
    if (known.empty()) return std::nullopt;
    const auto& id = pick(known, random);
    switch (random() % 3) {
      case 0:
        return Step{"external_order.courier_assign",
                    {{"externalOrderId", id}, {"courierName", "Rider " + std::to_string(random() % 10)},
                     {"courierPhone", "+49 " + std::to_string(random() % 100)}},
                    Expect::applied, "intake-bridge", "master"};
      case 1:
        return Step{"external_order.redact", {{"externalOrderId", id}}, Expect::either, "intake-bridge", "master"};
      default: {
        const auto ready = ids("SELECT id FROM external_orders WHERE status = 'accepted' AND last_synced_state = 'ready'");
        if (ready.empty()) return std::nullopt;
        return Step{"external_order.not_collect", {{"externalOrderId", pick(ready, random)}}, Expect::either,
                    "intake-bridge", "master"};
      }
    }
  }, 2);
  // A guest forgotten: their details leave every record they held, and what others give later on
  // those records stays.
  all.push_back([ids](const Model&, Random& random) -> std::optional<Step> {
    const auto guests = ids("SELECT id FROM customers WHERE erased_at IS NULL AND merged_into IS NULL");
    if (guests.empty()) return std::nullopt;
    return Step{"customer.erase", {{"customerId", pick(guests, random)}}, Expect::either, "mia"};
  });
  all.push_back([ids, &w](const Model&, Random& random) -> std::optional<Step> {
    const auto pending = ids("SELECT id FROM external_orders WHERE status = 'pending'");
    const auto accepted = ids("SELECT id FROM external_orders WHERE status = 'accepted'");
    if (!pending.empty() && (accepted.empty() || random() % 3 == 0))
      return Step{"external_order.accept", {{"externalOrderId", pick(pending, random)}}, Expect::either,
                  "intake-bridge", "master"};
    if (accepted.empty()) return std::nullopt;
    const auto& id = pick(accepted, random);
    const auto local = w.one("SELECT COALESCE(local_order_id, '') FROM external_orders WHERE id = '" + id + "'");
    switch (random() % 6) {
      case 0: case 1: {
        if (local.empty()) return std::nullopt;
        const auto due = std::stoll(w.one(
            "SELECT total_minor - (SELECT COALESCE(SUM(t.amount_minor - t.change_minor), 0) FROM tenders t "
            "WHERE t.order_id = '" + local + "') FROM external_orders WHERE id = '" + id + "'"));
        if (due <= 0) return std::nullopt;
        return Step{"tender.apply",
                    {{"orderId", local}, {"method", "platform"}, {"platform", "wolt"},
                     {"amountMinor", random() % 3 ? due : std::max<std::int64_t>(1, due / 2)}},
                    Expect::either, "intake-bridge", "master"};
      }
      case 2: {
        const auto lines = w.rows("SELECT json_extract(value, '$.externalId'), json_extract(value, '$.qty') FROM "
                                  "external_orders e, json_each(json_extract(e.payload, '$.items')) WHERE e.id = '" + id + "'");
        if (lines.empty()) return std::nullopt;
        Json packed = Json::array(), unavailable = Json::array();
        for (const auto& line : lines) {
          const auto qty = std::stoll(line[1]);
          if (random() % 3 == 0) unavailable.push_back(line[0]);
          else if (qty > 1 && random() % 2) packed.push_back({{"externalId", line[0]}, {"count", qty - 1}});
        }
        return Step{"external_order.pick_update",
                    {{"externalOrderId", id}, {"packed", packed}, {"unavailable", unavailable}, {"replacements", Json::array()}},
                    Expect::either, "ana"};
      }
      case 3: return Step{"external_order.pick_claim", {{"externalOrderId", id}}, Expect::either, "ana"};
      case 4:
        return Step{"external_order.status_sync", {{"externalOrderId", id}, {"state", "ready"}}, Expect::either,
                    "intake-bridge", "master"};
      default:
        return Step{"external_order.cancel", {{"externalOrderId", id}}, Expect::either, "intake-bridge", "master"};
    }
  }, 4);
}

// Follows each applied command into the ledger.
void keep_book(Workload& w, Book& book, const Step& step,
               const corvanto::engine::Result<corvanto::engine::Handled>& handled) {
  ++book.kinds[step.kind + (handled ? " applied" : " refused")];
  if (!handled) return;
  // A unit never counted nor received holds an unknown amount, which sales leave unknown.
  const auto move = [&book](const std::string& unit, std::int64_t delta) {
    if (auto known = book.on_hand.find(unit); known != book.on_hand.end()) known->second += delta;
  };
  for (const auto& event : handled->events) {
    const auto& p = event.payload;
    if (event.type == "inventory.counted")
      for (const auto& line : p.at("lines"))
        // A count is of the shelf; what the kitchen made for open orders is still to leave it.
        book.on_hand[line.at("stockUnitId").get<std::string>()] =
            line.at("qtyMilli").get<std::int64_t>() + line.value("heldMilli", std::int64_t{0});
    if (event.type == "inventory.adjusted")
      move(p.at("stockUnitId").get<std::string>(), p.at("deltaMilli").get<std::int64_t>());
    if (event.type == "inventory.received")
      for (const auto& line : p.at("lines"))
        book.on_hand[line.at("stockUnitId").get<std::string>()] += line.at("qtyMilli").get<std::int64_t>();
    if (event.type == "return.applied")
      for (const auto& line : p.at("lines"))
        for (const auto& back : line.value("restocked", Json::array()))
          move(back.at("stockUnitId").get<std::string>(), back.at("qtyMilli").get<std::int64_t>());
  }
  // A made line voided is waste: what it drew leaves the shelf at once.
  for (const auto& event : handled->events)
    if (event.type == "item.voided" && event.payload.value("made", false))
      for (auto& row : w.rows("SELECT json_extract(c.value, '$.unit'), (json_extract(c.value, '$.perMilli') * "
                              "s.amount_milli + 500) / 1000 FROM order_item_stock s, json_each(s.components) c "
                              "WHERE s.order_item_id = '" + event.payload.at("orderItemId").get<std::string>() + "'"))
        move(row[0], -std::stoll(row[1]));
  // Orders whose lines left stock with this command, or came back.
  const auto now = consumed(w);
  for (const auto& order : now)
    if (!book.consumed.contains(order))
      for (const auto& [unit, qty] : drawn(w, "i.order_id = '" + order + "'"))
        if (auto known = book.on_hand.find(unit); known != book.on_hand.end()) known->second -= qty;
  for (const auto& order : book.consumed)
    if (!now.contains(order))
      for (const auto& [unit, qty] : drawn(w, "i.order_id = '" + order + "'"))
        if (auto known = book.on_hand.find(unit); known != book.on_hand.end()) known->second += qty;
  book.consumed = now;
  if (std::getenv("CORVANTO_CROSSINGS_TRACE"))
    for (const auto& unit : kUnits) {
      const auto stored = w.one("SELECT COALESCE(on_hand_milli, 'none') FROM stock_units WHERE id = '" + unit + "'");
      const auto kept = book.on_hand.find(unit);
      if (kept != book.on_hand.end() && stored != std::to_string(kept->second))
        std::printf("after %s %s: %s holds %s, ledger %lld\n", step.kind.c_str(), step.payload.dump().c_str(),
                    unit.c_str(), stored.c_str(), static_cast<long long>(kept->second));
    }
}

// What does not hold, one line each; nothing when the books hold.
std::vector<std::string> broken_books(Workload& w, const Book& book) {
  std::vector<std::string> broken;
  const auto expect = [&broken](bool holds, const std::string& what) {
    if (!holds) broken.push_back(what);
  };
  const auto none = [&w, &expect](const std::string& sql, const std::string& what) {
    const auto found = w.rows(sql);
    for (const auto& row : found) expect(false, what + ": " + row[0]);
  };
  // Stock: on hand is the ledger's (a unit never counted holds none) and an exact JSON integer;
  // reservations are what the live lines of holding orders draw.
  const auto held = drawn(w, "i.order_id IN (SELECT o.id FROM orders o WHERE o.status = 'open' OR "
                             "(o.status = 'split' AND (SELECT COUNT(*) FROM orders k WHERE "
                             "k.parent_order_id = o.id AND k.status = 'open') > 0))");
  for (const auto& unit : kUnits) {
    const auto kept = book.on_hand.find(unit);
    const auto on_hand = w.one("SELECT COALESCE(on_hand_milli, 'none') FROM stock_units WHERE id = '" + unit + "'");
    const auto ledger = kept == book.on_hand.end() ? "none" : std::to_string(kept->second);
    expect(on_hand == ledger, unit + " holds " + on_hand + " against the ledger's " + ledger);
    const auto reserved = held.find(unit);
    const auto open = std::to_string(reserved == held.end() ? 0 : reserved->second);
    const auto stored = w.one("SELECT reserved_milli FROM stock_units WHERE id = '" + unit + "'");
    expect(stored == open, unit + " reserves " + stored + " against open lines of " + open);
  }
  none("SELECT id FROM stock_units WHERE typeof(on_hand_milli) NOT IN ('integer', 'null') OR "
       "abs(on_hand_milli) >= 9007199254740992", "on hand outside the exact range");
  // Platform orders are known by an id staff can read.
  none("SELECT quote(id) FROM external_orders WHERE trim(id) = '' OR id GLOB '*[' || char(1) || '-' || "
       "char(31) || ']*' OR instr(CAST(id AS BLOB), x'00') > 0", "platform order without an id");
  // Loyalty: a hold is redeemed while its discount stands on a settled order, held on an open one,
  // released otherwise; the balance is the entries less what is redeemed; no hold is redeemed for
  // a line that left its order.
  static const std::string state =
      "CASE WHEN d.removed = 1 OR d.id IS NULL THEN 'released' WHEN o.status = 'open' THEN 'held' "
      "WHEN o.status IN ('closed', 'written_off') THEN 'redeemed' ELSE 'released' END";
  for (auto& member : w.rows("SELECT customer_id, program_id FROM loyalty_members")) {
    const auto entries = std::stoll(w.one("SELECT COALESCE(SUM(units), 0) FROM loyalty_entries WHERE "
                                          "customer_id = '" + member[0] + "' AND program_id = '" + member[1] + "'"));
    const auto spent = w.rows("SELECT COALESCE(SUM(CASE WHEN s = 'redeemed' THEN cost END), 0), "
                              "COALESCE(SUM(CASE WHEN s = 'held' THEN cost END), 0) FROM (SELECT h.cost, " + state +
                              " AS s FROM loyalty_holds h LEFT JOIN discounts d ON d.id = h.discount_id LEFT JOIN "
                              "orders o ON o.id = d.order_id WHERE h.customer_id = '" + member[0] +
                              "' AND h.program_id = '" + member[1] + "')");
    const auto redeemed = std::stoll(spent[0][0]), on_hold = std::stoll(spent[0][1]);
    const auto balance = w.with_conn([&](SQLite::Database& conn) {
      return corvanto::loyalty::balance(conn, member[0], member[1]).value();
    });
    expect(balance == corvanto::loyalty::Balance{entries - redeemed, entries - redeemed - on_hold},
           "member " + member[0] + " balance " + std::to_string(balance.balance) + "/" +
               std::to_string(balance.available) + " against entries " + std::to_string(entries) +
               " less " + std::to_string(redeemed) + " redeemed and " + std::to_string(on_hold) + " held");
    // Nothing in this mix takes units back but a reversal, so a balance without one never goes
    // below what is spent on it.
    if (w.one("SELECT COUNT(*) FROM loyalty_entries WHERE customer_id = '" + member[0] +
              "' AND units < 0") == "0")
      expect(balance.available >= 0, "member " + member[0] + " overdrawn");
  }
  none("SELECT h.id FROM loyalty_holds h JOIN discounts d ON d.id = h.discount_id JOIN order_items i ON "
       "i.id = d.order_item_id JOIN orders o ON o.id = d.order_id WHERE d.removed = 0 AND i.status IN "
       "('voided', 'removed') AND o.status IN ('closed', 'written_off')",
       "a reward redeemed for a line that left its order");
  // A platform priced its orders: no loyalty discount stands on one.
  none("SELECT o.id FROM orders o WHERE o.source IN ('platform', 'online') AND (EXISTS (SELECT 1 FROM "
       "order_charges c WHERE c.order_id = o.id AND c.charge_id = 'loyalty_tier' AND c.removed = 0 AND "
       "COALESCE(c.percent_bp, 0) > 0) OR EXISTS (SELECT 1 FROM discounts d WHERE d.order_id = o.id AND "
       "d.removed = 0))",
       "a loyalty discount on a platform-priced order");
  // A platform order's total is what its document charged moved by the baskets applied, and the
  // lines of its open or settled local order come to the same.
  for (auto& row : w.rows("SELECT e.id, e.total_minor, json_extract(e.payload, '$.totalMinor') + "
                          "COALESCE(e.picked_delta_minor, 0), (SELECT COALESCE(SUM(i.line_total_minor), 0) "
                          "FROM order_items i WHERE i.order_id = e.local_order_id AND i.status NOT IN "
                          "('voided', 'removed')), o.status FROM external_orders e JOIN orders o ON o.id = "
                          "e.local_order_id WHERE e.status IN ('accepted', 'cancelled')")) {
    expect(row[1] == row[2], "platform order " + row[0] + " totals " + row[1] + " against " + row[2]);
    if (row[4] == "open" || row[4] == "closed")
      expect(row[1] == row[3], "platform order " + row[0] + " (" + row[4] + ") totals " + row[1] +
                                   " against its lines' " + row[3]);
  }
  // No voided order holds money.
  none("SELECT o.id FROM orders o WHERE o.status = 'voided' AND (SELECT COALESCE(SUM(t.amount_minor - "
       "t.change_minor - (SELECT COALESCE(SUM(r.amount_minor), 0) FROM refunds r WHERE "
       "r.original_tender_id = t.id)), 0) FROM tenders t WHERE t.order_id = o.id) <> 0",
       "a voided order holding money");
  // A deposit reaches its order once: a collected pre-order's order was paid by deposit exactly
  // what was held for it.
  // The collection's own ledger row ("applied") says what it carried over, and must say the same.
  none("WITH c AS (SELECT p.id, (SELECT COALESCE(SUM(t.amount_minor), 0) FROM tenders t WHERE "
       "t.order_id = p.order_id AND t.method = 'deposit') AS paid, (SELECT COALESCE(SUM(CASE d.kind WHEN "
       "'taken' THEN d.amount_minor WHEN 'applied' THEN 0 ELSE -d.amount_minor END), 0) FROM "
       "pre_order_deposits d WHERE d.pre_order_id = p.id) AS held, (SELECT COALESCE(SUM(d.amount_minor), 0) "
       "FROM pre_order_deposits d WHERE d.pre_order_id = p.id AND d.kind = 'applied') AS applied FROM "
       "pre_orders p WHERE p.status = 'collected') SELECT id FROM c WHERE held <> paid OR applied <> paid",
       "a deposit not counted once");
  return broken;
}

// A short sequence of the mix, its ledger kept beside it.
struct Crossing {
  Workload w;
  Book book;
  void run(std::uint64_t seed, int commands) {
    prepare(w);
    first_count(w, book);
    w.observe = [this](const Step& step, const corvanto::engine::Result<corvanto::engine::Handled>& handled) {
      keep_book(w, book, step, handled);
    };
    w.run(seed, commands, [this](Actions& all) { add_actions(w, book, all); });
  }
};

}  // namespace crossings

TEST(Crossings, TheBooksHoldWhereTheNewDomainsCrossTheOrderRoad) {
  const int sequences = env_count("CORVANTO_CROSSINGS_SEQUENCES", 3);
  const int commands = env_count("CORVANTO_CROSSINGS_COMMANDS", 400);
  std::map<std::string, int> kinds;
  for (int s = 0; s < sequences; ++s) {
    const std::uint64_t seed = 20261229 + s;
    SCOPED_TRACE("seed " + std::to_string(seed));
    crossings::Crossing c;
    c.run(seed, commands);
    for (const auto& broken : crossings::broken_books(c.w, c.book)) ADD_FAILURE() << broken;
    c.w.expect_closed_orders_balance();
    c.w.expect_rebuild_equals_live();
    for (const auto& [kind, n] : c.book.kinds) kinds[kind] += n;
    std::printf("seed %llu: %d commands, %d applied, %d refused\n",
                static_cast<unsigned long long>(seed), commands, c.w.applied_, c.w.refused_);
  }
  if (std::getenv("CORVANTO_WORKLOAD_TALLY"))
    for (const auto& [kind, n] : kinds) std::printf("%6d %s\n", n, kind.c_str());
  // Every part of the mix got through at least once.
  for (const char* kind : {"inventory.adjust", "inventory.count", "reservation.seat",
                           "pre_order.collect", "external_order.accept", "external_order.status_sync",
                           "external_order.cancel", "order.assign_customer", "customer.erase",
                           "external_order.redact", "external_order.courier_assign",
                           "external_order.not_collect", "item.comp", "order.set_delivery"})
    EXPECT_GT(kinds[std::string(kind) + " applied"], 0) << kind;
}

// Each kind of fault, planted in the read tables after a sequence, is one the checks name.
TEST(Crossings, EachPlantedFaultIsFound) {
  crossings::Crossing c;
  c.run(20261229, 400);
  // Beside what the sequence left, one of each thing a fault is planted on.
  const auto sent = [&](const std::string& kind, Json payload, const std::string& actor = "mia",
                        const std::string& device = "dev-1") {
    const Step step{kind, payload, Expect::applied, actor, device};
    auto handled = c.w.send_from(device, kind, std::move(payload), actor);
    crossings::keep_book(c.w, c.book, step, handled);
    if (!handled) ADD_FAILURE() << kind << ": " << handled.error().display();
    return handled ? handled->events : std::vector<corvanto::records::Event>{};
  };
  const auto order_paid = [&](const std::string& order) {
    const auto due = c.w.with_conn([&](SQLite::Database& conn) {
      return corvanto::queries::order_total(conn, order).value() -
             corvanto::engine::orders::order_paid(conn, order).value();
    });
    sent("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", due}});
  };
  sent("register.open", {{"openingFloatMinor", 0}});
  sent("external_order.receive",
       {{"externalOrderId", "fixed-1"}, {"platform", "wolt"}, {"brand", "main"}, {"orderType", "delivery"},
        {"channel", "delivery"}, {"paymentType", "prepaid"},
        {"items", Json::array({{{"externalId", "l0"}, {"name", "steak"}, {"catalogItemId", "steak"},
                                {"qty", 1}, {"unitPriceMinor", 2600}}})},
        {"totalMinor", 2600}},
       "intake-bridge", "master");
  sent("external_order.accept", {{"externalOrderId", "fixed-1"}}, "intake-bridge", "master");
  const auto platform_local = c.w.one("SELECT local_order_id FROM external_orders WHERE id = 'fixed-1'");
  sent("tender.apply", {{"orderId", platform_local}, {"method", "platform"}, {"platform", "wolt"}, {"amountMinor", 2600}},
       "intake-bridge", "master");
  const auto pre_order = sent("pre_order.create",
                              {{"fields", {{"customerName", "Vera"}, {"pickupAt", "2026-03-20T16:00:00Z"}}},
                               {"lines", Json::array({{{"brand", "main"}, {"catalogItemId", "soup"}, {"qty", 1},
                                                       {"unitPriceMinor", 650}, {"lineTotalMinor", 650}}})}})
                             .at(0).payload.at("preOrderId").get<std::string>();
  sent("pre_order.deposit_take", {{"preOrderId", pre_order}, {"method", "cash"}, {"amountMinor", 650}});
  sent("pre_order.collect", {{"preOrderId", pre_order}});
  const auto guest = sent("customer.create", {{"fields", {{"kind", "individual"}, {"displayName", "Ann"}}}})
                         .at(0).payload.at("customerId").get<std::string>();
  sent("loyalty.enrol", {{"customerId", guest}, {"programId", "p"}, {"consentMethod", "paper form"}});
  sent("loyalty.adjust", {{"customerId", guest}, {"programId", "p"}, {"units", 500}, {"reason", "welcome"}});
  const auto order = sent("order.open", {{"orderType", "take_away"}, {"channel", "takeaway"}, {"brand", "main"}})
                         .at(0).order_id.value();
  sent("order.assign_customer", {{"orderId", order}, {"customerId", guest}});
  const auto steak = sent("item.add", {{"orderId", order}, {"catalogItemId", "steak"}, {"brand", "main"},
                                       {"qty", 1}, {"unitPriceMinor", 2450}})
                         .at(0).payload.at("orderItemId").get<std::string>();
  sent("loyalty.apply_reward", {{"orderId", order}, {"programId", "p"}, {"rewardId", "halfsteak"},
                                {"orderItemId", steak}});
  order_paid(order);
  ASSERT_EQ(crossings::broken_books(c.w, c.book), std::vector<std::string>{});
  const auto some = [&](const std::string& sql) {
    const auto found = c.w.one("SELECT COALESCE((" + sql + "), '')");
    if (found.empty()) ADD_FAILURE() << "nothing to plant on: " << sql;
    return found;
  };
  struct Plant {
    const char* fault;
    std::function<std::string()> sql;  // the change, given what the sequence left
    const char* found;                 // the start of the line that names it
  };
  const Plant plants[] = {
      {"a settled order's stock left on the shelf",
       [&] { return std::string("UPDATE stock_units SET on_hand_milli = on_hand_milli + 600 WHERE id = 'item:main:beef'"); },
       "item:main:beef holds"},
      {"a reservation left behind",
       [&] { return std::string("UPDATE stock_units SET reserved_milli = reserved_milli + 600 WHERE id = 'item:main:beef'"); },
       "item:main:beef reserves"},
      {"on hand past 2^53",
       [&] { return std::string("UPDATE stock_units SET on_hand_milli = 9.277e18 WHERE id = 'item:main:cola'"); },
       "item:main:cola holds"},
      {"a platform order without an id",
       [&] { return "UPDATE external_orders SET id = ' ' WHERE id = '" + some("SELECT id FROM external_orders LIMIT 1") + "'"; },
       "platform order without an id"},
      {"a line taken off a settled platform order",
       [&] {
         return "UPDATE order_items SET status = 'removed' WHERE id = '" +
                some("SELECT i.id FROM order_items i JOIN external_orders e ON e.local_order_id = i.order_id "
                     "JOIN orders o ON o.id = i.order_id WHERE o.status = 'closed' AND i.status <> 'removed' LIMIT 1") + "'";
       },
       "platform order"},
      {"a platform order voided holding a payment",
       [&] {
         return "UPDATE orders SET status = 'voided' WHERE id = '" +
                some("SELECT t.order_id FROM tenders t JOIN orders o ON o.id = t.order_id WHERE o.status = 'closed' "
                     "AND t.method = 'platform' LIMIT 1") + "'";
       },
       "a voided order holding money"},
      {"a loyalty discount on a platform order",
       [&] {
         return "INSERT INTO discounts (id, order_id, kind, value, amount_minor, reason, staff_id, created_at) "
                "VALUES ('planted', '" + some("SELECT local_order_id FROM external_orders WHERE local_order_id IS NOT NULL LIMIT 1") +
                "', 'amount', 160, 160, 'Treat', 'mia', 't')";
       },
       "a loyalty discount on a platform-priced order"},
      {"a reward redeemed for a voided line",
       [&] {
         return "UPDATE order_items SET status = 'voided' WHERE id = (SELECT d.order_item_id FROM loyalty_holds h "
                "JOIN discounts d ON d.id = h.discount_id JOIN orders o ON o.id = d.order_id WHERE d.removed = 0 AND "
                "d.order_item_id IS NOT NULL AND o.status = 'closed' LIMIT 1)";
       },
       "a reward redeemed for a line that left its order"},
      {"a member overdrawn",
       [&] {
         return "UPDATE loyalty_holds SET cost = cost + 100000 WHERE customer_id = '" + guest + "'";
       },
       "member"},
      {"a deposit counted twice",
       [&] {
         return "UPDATE tenders SET amount_minor = amount_minor * 2 WHERE method = 'deposit' AND order_id = '" +
                some("SELECT p.order_id FROM pre_orders p JOIN tenders t ON t.order_id = p.order_id WHERE "
                     "p.status = 'collected' AND t.method = 'deposit' LIMIT 1") + "'";
       },
       "a deposit not counted once"},
  };
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.fault);
    c.w.exec("SAVEPOINT plant");
    c.w.exec(plant.sql());
    const auto broken = crossings::broken_books(c.w, c.book);
    c.w.exec("ROLLBACK TO plant");
    c.w.exec("RELEASE plant");
    EXPECT_TRUE(std::ranges::any_of(broken, [&](const std::string& line) { return line.starts_with(plant.found); }))
        << "not found among " << ::testing::PrintToString(broken);
  }
}

}  // namespace workload_test
