// Random workloads: seeded sequences of commands through the running engine, most of them valid
// for the state the sequence has reached and some that must be refused. After each sequence the
// read tables are rebuilt from the log in a copy of the database and compared row by row with the
// live ones; a refused command must leave the log as it was.
//
// CORVANTO_WORKLOAD_COMMANDS sets the number of commands of each sequence (default 150) and
// CORVANTO_WORKLOAD_SEQUENCES the number of sequences (default 4), for a long run by hand.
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
#include "queries/order_totals.hpp"
#include "projection/rebuild.hpp"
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
  std::set<std::string> split_into_checks;  // nothing is added to these until the split is undone
  // What is still owed on an order (its total less what was paid), as the database says now.
  std::function<std::int64_t(const std::string&)> due;

  // What a change to the order's money should meet: refused while it is split into checks.
  Expect unless_split(const std::string& order) const {
    return split_into_checks.contains(order) ? Expect::refused : Expect::applied;
  }
  bool is_open(const std::string& order) const {
    return std::find(open_orders.begin(), open_orders.end(), order) != open_orders.end();
  }
  // Lines of open orders in one of the statuses, in id order.
  std::vector<std::string> lines_in(std::initializer_list<const char*> statuses) const {
    std::vector<std::string> out;
    for (const auto& [id, line] : lines)
      if (is_open(line.order))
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
    split_into_checks.clear();
    for (auto& row : support::rows(conn, "SELECT DISTINCT order_id FROM checks"))
      split_into_checks.insert(row[0]);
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
  }

};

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
    if (m.open_orders.empty()) return std::nullopt;
    const auto& order = pick(m.open_orders, random);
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
        return Step{"item.note", {{"orderItemId", id}, {"note", random() % 2 ? "no salt" : ""}}};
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
    if (live.empty() || m.open_orders.empty()) return std::nullopt;
    Json payload{{"kind", random() % 2 ? "percent" : "amount"},
                 {"value", 50 + static_cast<int>(random() % 950)},
                 {"reason", "regular guest"}};
    if (random() % 3 == 0) {
      payload["orderId"] = pick(m.open_orders, random);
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
    if (m.open_orders.empty()) return std::nullopt;
    const auto& order = pick(m.open_orders, random);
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
    if (m.open_orders.empty()) return std::nullopt;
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
    if (m.open_orders.empty()) return std::nullopt;
    return Step{"order.change_type",
                {{"orderId", pick(m.open_orders, random)}, {"orderType", random() % 2 ? "take_away" : "dine_in"}},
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
    support::store_menu(*this, "main", workload_menu());
  }

  void run(std::uint64_t seed, int commands) {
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
    const auto all = actions();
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
    }
    // The day ends: the drawer is counted and the register closed, open orders noted.
    EXPECT_TRUE(send("register.close", {{"countedMinor", 10000}, {"openOrdersNote", "tables still seated"}}, "mia"));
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
  const int sequences = env_count("CORVANTO_WORKLOAD_SEQUENCES", 4);
  const int commands = env_count("CORVANTO_WORKLOAD_COMMANDS", 150);
  int applied = 0, refused = 0;
  for (int s = 0; s < sequences; ++s) {
    SCOPED_TRACE("sequence " + std::to_string(s));
    Workload w;
    w.run(20261217 + s, commands);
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

}  // namespace workload_test
