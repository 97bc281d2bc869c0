// The order screens' command layer against the engine and the query beneath it, in one run:
// whole sales ("order.open", three "item.add", "order.send", a "ticket.bump" to served per ticket
// and a cash "tender.apply") sent as a page sends them, through the dispatcher's submit_command,
// against the same sales handed to Engine::handle_from; and an order of five lines read through
// get_order (dispatcher, runtime and engine locks, JSON answer) against queries::get_order on the
// connection. The two sides take turns, so that both meet the same load; each sale side has a
// fresh venue of its own. Figures, in processor time: submit/engine
// sales per second (goal at least 0.9) and frame/bare time per read (goal at most 1.2).
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "app_state.hpp"
#include "bench_files.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "engine/engine.hpp"
#include "queries/order_view.hpp"
#include "records/json_text.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"
#include "bench_clock.hpp"

using namespace corvanto;

namespace {
using corvanto::bench::cpu_seconds;

using bench::bench_dir;
using bench::fresh_path;
using Json = records::Json;

constexpr int kLines = 3;

std::int64_t sales() {
  if (const char* n = std::getenv("CORVANTO_BENCH_SALES")) return std::max(1, std::atoi(n));
  return 1000;
}

void quiet() {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine",
                           "corvanto_pos_core::catalog", "corvanto_pos_lib::commands"})
    util::logger(area)->set_level(spdlog::level::err);
}

// A master on a fresh venue with tax rates and a menu of ten dishes, as the program holds it.
std::unique_ptr<app::AppState> master(const char* name) {
  const auto path = fresh_path(name);
  auto conn = startup::open(path);
  if (!conn) throw std::runtime_error(conn.error().message);
  auto engine = engine::Engine::create(std::move(*conn));
  if (!engine) throw std::runtime_error(engine.error().display());
  Json items = Json::array();
  for (int i = 0; i < 10; ++i)
    items.push_back({{"id", "dish-" + std::to_string(i)}, {"name", Json{{"en", "dish"}}},
                     {"priceMinor", 900 + 10 * i}, {"taxRate", "std"}});
  const Json menu{{"brands", Json::array({Json{{"brand", "main"},
                                               {"sections", Json::array({Json{{"id", "mains"}, {"items", items}}})}}})}};
  if (!(*engine)->settings().update_config({{"tax.rates", R"([{"id":"std","bp":2000}])"}}) ||
      !(*engine)->cache().update_catalog("main", "e1", records::write_text(menu)))
    throw std::runtime_error("laying out the venue failed");
  auto engine_ptr = *engine;
  return std::make_unique<app::AppState>(bench_dir(),
                                         app::Runtime(app::runtime::MasterRuntime{{}, engine_ptr, path}));
}

std::shared_ptr<engine::Engine> engine_of(app::AppState& state) {
  return std::get<app::runtime::MasterRuntime>(*state.runtime).engine;
}

// Sends one command and gives its events as JSON; a refusal stops the run.
using Send = std::function<Json(const std::string& kind, Json payload)>;

Send through_engine(engine::Engine& engine) {
  return [&engine](const std::string& kind, Json payload) {
    records::Command command{util::uuid_v7(), kind, "till-1", "ana", util::now_rfc3339_millis(), std::move(payload)};
    auto handled = engine.handle_from(std::move(command), std::nullopt);
    if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
    return records::to_json(handled->events);
  };
}

Send through_submit(app::Dispatcher& dispatcher) {
  return [&dispatcher](const std::string& kind, Json payload) {
    Json command{{"commandId", util::uuid_v7()}, {"type", kind}, {"deviceId", "till-1"}, {"staffId", "ana"},
                 {"issuedAt", util::now_rfc3339_millis()}, {"payload", std::move(payload)}};
    app::Answer answer;
    app::Call call{"submit_command", Json{{"command", std::move(command)}}, "main",
                   [&answer](app::Answer a) { answer = std::move(a); }};
    dispatcher.invoke(std::move(call));
    if (!answer.ok) throw std::runtime_error(kind + ": " + answer.value.text());
    return answer.value.json().at("events");
  };
}

// One whole sale; the order's id.
std::string sell(const Send& send, std::int64_t n) {
  const Json opened = send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}});
  const std::string order = opened.at(0).at("orderId");
  std::int64_t total = 0;
  for (int line = 0; line < kLines; ++line) {
    const int dish = static_cast<int>((n * kLines + line) % 10);
    const Json added = send("item.add", {{"orderId", order}, {"catalogItemId", "dish-" + std::to_string(dish)},
                                         {"brand", "main"}, {"qty", 1}, {"unitPriceMinor", 900 + 10 * dish}});
    total += added.at(0).at("payload").at("lineTotalMinor").get<std::int64_t>();
  }
  for (const Json& fired : send("order.send", {{"orderId", order}}))
    if (fired.at("type") == "ticket.fired")
      send("ticket.bump", {{"ticketId", fired.at("payload").at("ticketId")}, {"to", "served"}});
  send("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", total}});
  return order;
}

struct Figures {
  double engine_sales_per_second = 0;
  double submit_sales_per_second = 0;
  double bare_micros = 0;
  double frame_micros = 0;
} g;

double seconds_since(double t0) { return cpu_seconds() - t0; }

// Whole sales taken in turns by the engine and by submit_command, each on its own venue, so that
// both meet the same load on a shared machine; each side's processor time is its own.
void BM_Sales(benchmark::State& state) {
  try {
    auto engine_venue = master("engine.db");
    auto submit_venue = master("submit.db");
    app::Dispatcher dispatcher(app::built_in_handlers(), *submit_venue, nullptr, [](auto task) { task(); });
    const Send engine_send = through_engine(*engine_of(*engine_venue));
    const Send submit_send = through_submit(dispatcher);
    engine_send("register.open", {{"openingFloatMinor", 10000}});
    submit_send("register.open", {{"openingFloatMinor", 10000}});
    double engine_seconds = 0;
    double submit_seconds = 0;
    std::int64_t sold = 0;
    for (auto _ : state) {
      double t0 = cpu_seconds();
      sell(engine_send, sold);
      engine_seconds += seconds_since(t0);
      t0 = cpu_seconds();
      sell(submit_send, sold);
      submit_seconds += seconds_since(t0);
      ++sold;
    }
    g.engine_sales_per_second = static_cast<double>(sold) / engine_seconds;
    g.submit_sales_per_second = static_cast<double>(sold) / submit_seconds;
    state.counters["engine sales/s"] = g.engine_sales_per_second;
    state.counters["submit sales/s"] = g.submit_sales_per_second;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// One open order of five lines among a few sales, read in turns by the bare query on the
// connection (the engine lock taken outside the timing) and by get_order through the dispatcher.
void BM_GetOrder(benchmark::State& state) {
  try {
    auto venue = master("reads.db");
    auto engine = engine_of(*venue);
    auto send = through_engine(*engine);
    send("register.open", {{"openingFloatMinor", 10000}});
    for (int n = 0; n < 20; ++n) sell(send, n);
    const Json opened = send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}});
    const std::string order = opened.at(0).at("orderId");
    for (int line = 0; line < 5; ++line)
      send("item.add", {{"orderId", order}, {"catalogItemId", "dish-" + std::to_string(line)}, {"brand", "main"},
                        {"qty", 1}, {"unitPriceMinor", 900 + 10 * line}});
    app::Dispatcher dispatcher(app::built_in_handlers(), *venue, nullptr, [](auto task) { task(); });
    const Json args{{"orderId", order}};
    double bare_seconds = 0;
    double frame_seconds = 0;
    for (auto _ : state) {
      {
        auto guard = engine->lock();
        const double t0 = cpu_seconds();
        auto view = queries::get_order(guard->conn, order);
        bare_seconds += seconds_since(t0);
        if (!view || !*view) return state.SkipWithError("the order does not read");
        benchmark::DoNotOptimize(view);
      }
      app::Answer answer;
      const double t0 = cpu_seconds();
      dispatcher.invoke(app::Call{"get_order", args, "main", [&answer](app::Answer a) { answer = std::move(a); }});
      frame_seconds += seconds_since(t0);
      if (!answer.ok || answer.value.text() == "null") return state.SkipWithError("get_order failed");
      benchmark::DoNotOptimize(answer);
    }
    const auto n = static_cast<double>(state.iterations());
    g.bare_micros = bare_seconds * 1e6 / n;
    g.frame_micros = frame_seconds * 1e6 / n;
    state.counters["bare us"] = g.bare_micros;
    state.counters["frame us"] = g.frame_micros;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  quiet();
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_Sales", BM_Sales)->Iterations(sales())->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_GetOrder", BM_GetOrder)->Iterations(5000)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(bench_dir(), ignored);
  if (g.engine_sales_per_second <= 0 || g.submit_sales_per_second <= 0 || g.bare_micros <= 0 || g.frame_micros <= 0)
    return 1;
  const double sales_ratio = g.submit_sales_per_second / g.engine_sales_per_second;
  const double read_ratio = g.frame_micros / g.bare_micros;
  std::printf("sales: engine %.1f/s, submit_command %.1f/s; submit/engine = %.3f (goal >= 0.9: %s)\n",
              g.engine_sales_per_second, g.submit_sales_per_second, sales_ratio, sales_ratio >= 0.9 ? "met" : "not met");
  std::printf("get_order: bare %.1f us, frame %.1f us; frame/bare = %.3f (goal <= 1.2: %s)\n", g.bare_micros,
              g.frame_micros, read_ratio, read_ratio <= 1.2 ? "met" : "not met");
}
