// What stock keeping costs the sales it follows, each figure against the same commands in a
// venue whose items draw on no stock, measured in the same run:
// - closing 500 orders of 4 lines whose items carry 3-component recipes (one component an
//   expanded unit, resolved into two more) against the same 500 closes of untracked items;
// - adding a line while 200 open orders of 5 recipe lines exist, against the same add with
//   inventory off and untracked items.
// Only the measured commands count, in this thread's processor time; setting up the orders does
// not.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_clock.hpp"
#include "bench_files.hpp"
#include "catalog/index.hpp"
#include "engine/engine.hpp"
#include "queries/order_totals.hpp"
#include "records/json_text.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"

using namespace corvanto;

namespace {

using Json = records::Json;
constexpr int kDishes = 20;

void quiet() {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db",
                           "corvanto_pos_core::engine", "corvanto_pos_core::catalog"})
    util::logger(area)->set_level(spdlog::level::err);
}

// Each dish draws on its own base, a shared garnish and the expanded sauce (which a sale
// resolves into oil and herbs); the untracked venue sells the same dishes without components.
Json menu(bool tracked) {
  Json items = Json::array();
  for (int i = 0; i < kDishes; ++i) {
    Json item{{"id", "dish-" + std::to_string(i)},
              {"name", Json{{"en", "Dish " + std::to_string(i)}}},
              {"priceMinor", 1000 + i},
              {"taxRate", "std"}};
    if (tracked)
      item["stockComponents"] = Json::array({Json{{"unit", "unit:base-" + std::to_string(i % 10)}, {"perMilli", 150}},
                                             Json{{"unit", "unit:garnish"}, {"perMilli", 20}},
                                             Json{{"unit", "unit:sauce"}, {"perMilli", 60}}});
    items.push_back(std::move(item));
  }
  return Json{{"brands", Json::array({Json{{"brand", "main"},
                                           {"sections", Json::array({Json{{"id", "mains"}, {"items", items}}})}}})}};
}

class Venue {
 public:
  explicit Venue(bool tracked) : tracked_(tracked) {
    auto conn = startup::open(bench::fresh_path(tracked ? "stock.db" : "plain.db"));
    if (!conn) throw std::runtime_error(conn.error().message);
    conn->exec("INSERT INTO venue_config (key, value) VALUES ('tax.rates', '[{\"id\":\"std\",\"bp\":2000}]')");
    SQLite::Statement q(*conn, "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) "
                               "VALUES ('main', 'e1', ?1, '2026-01-01T00:00:00.000Z')");
    q.bind(1, *catalog::normalise_menu(records::write_text(menu(tracked))));
    q.exec();
    if (!catalog::rebuild_catalog_index(*conn)) throw std::runtime_error("catalog index");
    if (tracked) {
      conn->exec("INSERT INTO venue_config (key, value) VALUES ('inventory.enabled', 'true'), "
                 "('inventory.recipes', 'true')");
      for (int i = 0; i < 10; ++i)
        conn->exec("INSERT INTO stock_units (id, name, on_hand_milli) VALUES ('unit:base-" +
                   std::to_string(i) + "', 'Base', 1000000000)");
      conn->exec("INSERT INTO stock_units (id, name, on_hand_milli) VALUES "
                 "('unit:garnish', 'Garnish', 1000000000), ('unit:oil', 'Oil', 1000000000), "
                 "('unit:herbs', 'Herbs', NULL)");
      conn->exec("INSERT INTO stock_units (id, name, components, yield_milli, mode) VALUES "
                 "('unit:sauce', 'Sauce', '[{\"unit\":\"unit:oil\",\"perMilli\":400},"
                 "{\"unit\":\"unit:herbs\",\"perMilli\":30}]', 1000, 'expanded')");
    }
    auto engine = engine::Engine::create(std::move(*conn));
    if (!engine) throw std::runtime_error(engine.error().display());
    engine_ = std::move(*engine);
    send("register.open", {{"openingFloatMinor", 0}});
  }

  std::vector<records::Event> send(const std::string& kind, Json payload) {
    records::Command command{util::uuid_v7(), kind, "till-1", "ana", util::now_rfc3339_millis(),
                             std::move(payload)};
    auto handled = engine_->handle_from(std::move(command), std::nullopt);
    if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
    return handled->events;
  }
  std::string open_order(int lines) {
    const auto opened = send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}});
    const std::string order = *opened.at(0).order_id;
    for (int line = 0; line < lines; ++line) add(order, (next_dish_++) % kDishes);
    return order;
  }
  void add(const std::string& order, int dish) {
    send("item.add", {{"orderId", order}, {"catalogItemId", "dish-" + std::to_string(dish)},
                      {"brand", "main"}, {"qty", 1 + dish % 2}, {"unitPriceMinor", 1000 + dish}});
  }
  std::int64_t due(const std::string& order) {
    return engine_->with_conn([&](SQLite::Database& c) { return queries::order_total(c, order).value(); });
  }
  // A cash tender of the whole total, which closes the order in the same command.
  void close(const std::string& order, std::int64_t amount) {
    const auto events = send("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", amount}});
    if (events.back().type != "order.closed") throw std::runtime_error("the tender did not close the order");
  }
  bool tracked() const { return tracked_; }

 private:
  bool tracked_;
  int next_dish_ = 0;
  std::shared_ptr<engine::Engine> engine_;
};

int orders_to_close() {
  if (const char* n = std::getenv("CORVANTO_BENCH_CLOSES")) return std::max(1, std::atoi(n));
  return 500;
}

// Processor seconds of closing every order of a venue that holds them all open at once.
double closing_seconds(bool tracked) {
  Venue venue(tracked);
  std::vector<std::pair<std::string, std::int64_t>> orders;
  for (int i = 0; i < orders_to_close(); ++i) {
    const auto order = venue.open_order(4);
    venue.send("order.send", {{"orderId", order}});
    orders.emplace_back(order, venue.due(order));
  }
  const double start = bench::cpu_seconds();
  for (const auto& [order, amount] : orders) venue.close(order, amount);
  return bench::cpu_seconds() - start;
}

void BM_CloseRecipeOrders(benchmark::State& state) {
  quiet();
  try {
    for (auto _ : state) {
      const double with_stock = closing_seconds(true);
      const double without = closing_seconds(false);
      state.counters["stock_ms"] = with_stock * 1e3;
      state.counters["untracked_ms"] = without * 1e3;
      state.counters["vs_untracked"] = with_stock / without;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// Mean processor seconds of one more line on each of 200 open orders of 5 lines.
double adding_seconds(bool tracked) {
  Venue venue(tracked);
  std::vector<std::string> orders;
  for (int i = 0; i < 200; ++i) orders.push_back(venue.open_order(5));
  const double start = bench::cpu_seconds();
  for (std::size_t i = 0; i < orders.size(); ++i) venue.add(orders[i], static_cast<int>(i % kDishes));
  return (bench::cpu_seconds() - start) / static_cast<double>(orders.size());
}

void BM_AddLineBesideOpenOrders(benchmark::State& state) {
  quiet();
  try {
    for (auto _ : state) {
      const double with_stock = adding_seconds(true);
      const double without = adding_seconds(false);
      state.counters["stock_us"] = with_stock * 1e6;
      state.counters["untracked_us"] = without * 1e6;
      state.counters["vs_untracked"] = with_stock / without;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_CloseRecipeOrders", BM_CloseRecipeOrders)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_AddLineBesideOpenOrders", BM_AddLineBesideOpenOrders)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
