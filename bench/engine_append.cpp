// Commands of one to five small events appended through the Engine, next to raw SQLite inserts of
// the same rows with the same pragmas and one transaction per command, in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_files.hpp"
#include "statement_time.hpp"
#include "db/db.hpp"
#include "startup/startup.hpp"
#include "engine/engine.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"

using namespace corvanto;

namespace {

using bench::bench_dir;
using bench::fresh_path;

// One side's result, kept after its benchmark function has returned so that `main` can set the two
// sides against each other.
struct Figures {
  double commands_per_second = 0;
  double p50_us = 0;
  double p99_us = 0;
};
// Filled by `finish` under "engine" and "raw". A later run under the same name replaces the
// earlier figures.
std::map<std::string, Figures> g_figures;

// Both benchmarks build their payloads here, so the rows they store carry the same JSON; only the
// number in `orderItemId` changes with `i`.
records::Json small_payload(int i) {
  return records::Json{{"orderItemId", "it-" + std::to_string(i)}, {"qty", 2}, {"note", "no onions"}};
}

// Sorts the caller's samples in place. `seconds` is the wall time of the whole loop, not the sum
// of the samples, so the rate also carries the work done between two timed stretches.
void finish(benchmark::State& state, const std::string& name, std::vector<double>& micros,
            double seconds) {
  std::sort(micros.begin(), micros.end());
  Figures f;
  f.commands_per_second = static_cast<double>(micros.size()) / seconds;
  // Needs at least one sample. With 5,000 of them p50 is the sorted element at index 2500 and p99
  // the one at 4950.
  f.p50_us = micros[micros.size() / 2];
  f.p99_us = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  g_figures[name] = f;
  state.counters["commands/s"] = f.commands_per_second;
  state.counters["p50_us"] = f.p50_us;
  state.counters["p99_us"] = f.p99_us;
}

void BM_Engine(benchmark::State& state) {
  util::logger("corvanto_pos_core::projection")->set_level(spdlog::level::err);
  util::logger("corvanto_pos_core::db")->set_level(spdlog::level::err);
  auto conn = startup::open(fresh_path("engine.db"));
  // The handle stays with the connection the engine takes over.
  sqlite3* handle = conn->getHandle();
  engine::EngineOptions options;
  // The dispatch looks at nothing but `n` in the payload and answers with that many drafts, so the
  // time measured is the engine's handling around a command and not the rules of a real one.
  options.dispatch = [](engine::Context& ctx) -> engine::Result<std::vector<records::EventDraft>> {
    std::vector<records::EventDraft> drafts;
    const int n = ctx.command.payload.at("n").get<int>();
    for (int i = 0; i < n; ++i) drafts.push_back({"staff.updated", std::nullopt, small_payload(i)});
    return drafts;
  };
  auto engine = *engine::Engine::create(std::move(*conn), std::move(options));
  // Tracing slows the statements it watches, so the tracer exists only when the components are
  // asked for; otherwise the optional stays empty and nothing is printed at the end.
  std::optional<bench::StatementTime> traced;
  if (bench::components_wanted()) traced.emplace(handle);
  std::vector<double> micros;
  int i = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // `i++ % 5 + 1` runs 1, 2, 3, 4, 5, 1 and so on: 5,000 commands make 1,000 of each size,
    // 15,000 events in all. The command is built before `t0`, so its id and payload are left out
    // of the latency but count towards `seconds`.
    records::Command command{util::uuid_v7(), "item.note", "till-1", "s-1",
                             "2026-01-01T00:00:00.000Z", records::Json{{"n", i++ % 5 + 1}}};
    auto t0 = std::chrono::steady_clock::now();
    auto handled = engine->handle_from(std::move(command), std::nullopt);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (!handled) state.SkipWithError(handled.error().display().c_str());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  finish(state, "engine", micros, seconds);
  if (traced) traced->print("the engine's commands, traced (its figures are slowed by the tracing)", seconds);
}

void BM_RawSqlite(benchmark::State& state) {
  // The same file format as the engine's database: the same table, indexes and pragmas.
  auto opened = startup::open(fresh_path("raw.db"));
  SQLite::Database& conn = *opened;
  // Prepared once and reused for every row, so parsing the SQL is not part of the figures.
  SQLite::Statement insert(conn,
                           "INSERT INTO order_events (epoch, seq, event_id, command_id, "
                           "business_date, type, v, order_id, actor_staff_id, device_id, payload, "
                           "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  std::vector<double> micros;
  int i = 0;
  int64_t seq = 1;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Unlike in `BM_Engine`, the clock starts before the command id and the timestamp are made, so
    // their cost is inside each raw sample.
    auto t0 = std::chrono::steady_clock::now();
    const int n = i++ % 5 + 1;
    const std::string command_id = util::uuid_v7();
    const std::string created_at = util::now_rfc3339_millis();
    // The n rows share one transaction, so a command of five events pays for one commit, as a
    // command of one does.
    conn.exec("BEGIN");
    for (int k = 0; k < n; ++k) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // reset has to come before the first bind of each row.
      insert.reset();
      insert.bind(1, 0);
      insert.bind(2, seq++);
      insert.bind(3, util::uuid_v7());
      insert.bind(4, command_id);
      insert.bind(5, "2026-01-01");
      insert.bind(6, "staff.updated");
      insert.bind(7, 1);
      // Binding without a value stores NULL: these rows belong to no order.
      insert.bind(8);
      insert.bind(9, "s-1");
      insert.bind(10, "till-1");
      insert.bind(11, small_payload(k).dump());
      insert.bind(12, created_at);
      insert.exec();
    }
    conn.exec("COMMIT");
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  finish(state, "raw", micros,
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

// Both sides run the same fixed count, a multiple of five, so they see the same mix of command
// sizes. Fixing it also keeps the library from calling the function again and again to find a
// count of its own.
BENCHMARK(BM_RawSqlite)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Written out instead of `BENCHMARK_MAIN` because the folder is removed and the ratio printed
// after the last benchmark has run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(bench_dir(), ignored);
  // A benchmark filter can leave one side out, and then no ratio is printed; looking a missing
  // name up with `[]` would insert a row of zeros. 4,000 commands/s against 10,000 raw prints
  // engine/raw = 0.40, so higher is better for the engine.
  if (g_figures.count("engine") && g_figures.count("raw")) {
    const auto& e = g_figures["engine"];
    const auto& r = g_figures["raw"];
    std::printf(
        "engine %.0f commands/s (p50 %.1f us, p99 %.1f us); raw SQLite %.0f commands/s (p50 %.1f "
        "us, p99 %.1f us); engine/raw = %.2f\n",
        e.commands_per_second, e.p50_us, e.p99_us, r.commands_per_second, r.p50_us, r.p99_us,
        e.commands_per_second / r.commands_per_second);
  }
}
