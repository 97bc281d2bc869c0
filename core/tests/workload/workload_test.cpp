// Random workloads: seeded sequences of commands through the running engine, most of them valid
// for the state the sequence has reached and some that must be refused. After each sequence the
// read tables are rebuilt from the log in a copy of the database and compared row by row with the
// live ones; a refused command must leave the log as it was.
//
// CORVANTO_WORKLOAD_COMMANDS sets the number of commands of each sequence (default 150) and
// CORVANTO_WORKLOAD_SEQUENCES the number of sequences (default 4), for a long run by hand.
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orders/till.hpp"
#include "projection/rebuild.hpp"
#include "support/live_log.hpp"

namespace workload_test {

namespace support = corvanto::support;
using Json = nlohmann::json;

int env_count(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::max(1, std::atoi(text)) : fallback;
}

// What the sequence has made so far, as the stored events tell it.
struct Model {
  std::vector<std::string> open_orders;
  std::set<std::string> closed_orders;
  std::vector<std::string> tickets;

  void observe(const corvanto::records::Event& e) {
    const std::string order = e.order_id.value_or("");
    if (e.type == "order.opened") open_orders.push_back(order);
    if (e.type == "order.closed" || e.type == "order.voided" || e.type == "order.written_off") {
      std::erase(open_orders, order);
      closed_orders.insert(order);
    }
    if (e.type == "order.reopened") {
      closed_orders.erase(order);
      open_orders.push_back(order);
    }
    if (e.type == "ticket.fired") tickets.push_back(e.payload["ticketId"].get<std::string>());
  }
};

enum class Expect { applied, refused, either };

struct Step {
  std::string kind;
  Json payload;
  Expect expect = Expect::applied;
};

using Random = std::mt19937_64;

template <class T>
const T& pick(const std::vector<T>& from, Random& random) {
  return from[random() % from.size()];
}

// Each action makes one command for the model's state, or none when the state has nothing for it.
using Action = std::function<std::optional<Step>(const Model&, Random&)>;

std::vector<Action> actions() {
  std::vector<Action> all;
  all.push_back([](const Model&, Random& random) -> std::optional<Step> {
    static const std::vector<std::pair<const char*, const char*>> kinds = {
        {"dine_in", "dine_in"}, {"take_away", "takeaway"}};
    const auto& [type, channel] = pick(kinds, random);
    return Step{"order.open", {{"orderType", type}, {"channel", channel}, {"brand", "main"}}};
  });
  all.push_back([](const Model& m, Random& random) -> std::optional<Step> {
    if (m.open_orders.empty()) return std::nullopt;
    return Step{"order.update",
                {{"orderId", pick(m.open_orders, random)},
                 {"guestCount", 1 + static_cast<int>(random() % 6)},
                 {"note", "table " + std::to_string(random() % 40)}}};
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
  return all;
}

class Workload : public corvanto::orders_till::Till {
 public:
  Workload() { start_engine(); }

  void run(std::uint64_t seed, int commands) {
    Random random(seed);
    Model model;
    const auto all = actions();
    for (int done = 0; done < commands;) {
      auto step = all[random() % all.size()](model, random);
      if (!step) continue;
      ++done;
      const auto before = one("SELECT COUNT(*) FROM order_events");
      auto handled = send(step->kind, step->payload);
      const std::string what = step->kind + " " + step->payload.dump();
      if (handled) {
        EXPECT_NE(step->expect, Expect::refused) << "applied: " << what;
        for (const auto& e : handled->events) model.observe(e);
        ++applied_;
      } else {
        ASSERT_TRUE(handled.error().is_rejected()) << what << ": " << handled.error().display();
        EXPECT_NE(step->expect, Expect::applied) << what << ": " << handled.error().display();
        EXPECT_EQ(one("SELECT COUNT(*) FROM order_events"), before) << what;
        ++refused_;
      }
    }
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
    refused += w.refused_;
  }
  // Both sides of the mix were exercised.
  EXPECT_GT(applied, 0);
  EXPECT_GT(refused, 0);
  RecordProperty("applied", applied);
  RecordProperty("refused", refused);
}

}  // namespace workload_test
