// An off-site backup of a large venue (1 GB by default; CORVANTO_BENCH_OFFSITE_MB sets another
// size) at scrypt work factor 18, in one run:
// - offsite_backup_now through the dispatcher against the same work done by Debian's tools on the
//   same file (sqlite3 VACUUM INTO, DELETE FROM image_cache and VACUUM on the copy, zstd -3,
//   age -p on a pseudo-terminal, a copy into the folder), both in wall-clock seconds with a warm
//   cache; goal: at most 1.3 times the tools;
// - the p99 of "item.add" answered while a second backup runs, against its p99 on the idle
//   master; goal: at most 2 times.
// The venue is made here, at the start of the run, and removed at its end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "app_state.hpp"
#include "bench_files.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "engine/engine.hpp"
#include "records/json_text.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"

using namespace corvanto;

namespace {

namespace fs = std::filesystem;
using Json = records::Json;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassphrase = "bench passphrase for the safe";

// Text that is not a number reads as 0 and so gives 1 MB, not the default; only an unset variable
// gives 1024.
std::int64_t megabytes() {
  if (const char* n = std::getenv("CORVANTO_BENCH_OFFSITE_MB")) return std::max<std::int64_t>(1, std::atoll(n));
  return 1024;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The command goes through the shell, so callers can quote paths and redirect output. A non-zero
// status throws, which keeps a failed step from being timed as if it had done its work.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// `age -p` asks for the passphrase twice on its terminal; a pseudo-terminal answers both.
const char* kAgeOnPty = R"(import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execvp("age", ["age", "-p", "-o", sys.argv[2], sys.argv[3]])
asked = b""
answered = 0
while True:
    try:
        chunk = os.read(fd, 1024)
    except OSError:
        break
    if not chunk:
        break
    asked += chunk
    while answered < 2 and asked.lower().count(b"passphrase") > answered:
        os.write(fd, sys.argv[1].encode() + b"\n")
        answered += 1
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
)";

// The venue: a menu, an open order to add lines to, and rows of text that compress as trading
// data does (about half), until the file reaches the size.
struct Venue {
  fs::path root;
  fs::path data;
  fs::path db;
  fs::path destination;
  std::unique_ptr<app::AppState> state;
  // Shared with the runtime inside `state`, so the items added through it and the backup run
  // through the dispatcher meet on one engine.
  std::shared_ptr<engine::Engine> engine;
  std::string order;
};

// Hands the command to the engine directly, with no sender, and returns its events as a JSON
// array. A refused command throws, so callers can read the first event at once.
Json send(engine::Engine& engine, const std::string& kind, Json payload) {
  records::Command command{util::uuid_v7(), kind, "till-1", "ana", util::now_rfc3339_millis(), std::move(payload)};
  auto handled = engine.handle_from(std::move(command), std::nullopt);
  if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
  return records::to_json(handled->events);
}

// Fills the database over a plain connection first, then reopens it for the engine, which takes
// that second connection over. Settings, menu and passphrase follow, and last the register and the
// order.
Venue make_venue() {
  Venue v;
  v.root = bench::bench_dir() / "offsite";
  // CREATE TABLE below would fail on a database left here by a run that threw before its own
  // clean-up.
  fs::remove_all(v.root);
  v.data = v.root / "data";
  v.destination = v.root / "share";
  fs::create_directories(v.data);
  fs::create_directories(v.destination);
  v.db = v.data / "corvanto.db";
  {
    auto conn = startup::open(v.db);
    if (!conn) throw std::runtime_error(conn.error().message);
    conn->exec("CREATE TABLE bench_trading (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    // Each body is 2000 hex digits, and 2100 allows for the row's overhead. At 1024 MB this makes
    // 511305 rows, at 1 MB 499.
    const std::int64_t rows = megabytes() * 1024 * 1024 / 2100;
    // One transaction for all rows; otherwise each insert would commit by itself.
    SQLite::Transaction tx(*conn);
    // A hex digit carries four bits in an eight-bit character, which is why the text shrinks to
    // about half, while the random bytes leave no repeated rows to shrink it further.
    SQLite::Statement insert(*conn, "INSERT INTO bench_trading (n, body) VALUES (?1, hex(randomblob(1000)))");
    for (std::int64_t n = 1; n <= rows; ++n) {
      insert.bind(1, n);
      insert.exec();
      // A statement that has been stepped must be reset before it can be bound and run again.
      insert.reset();
    }
    tx.commit();
    // Moves the rows out of the write-ahead log into the main file, and cuts the log to nothing,
    // before the block closes this connection.
    conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  auto conn = startup::open(v.db);
  if (!conn) throw std::runtime_error(conn.error().message);
  auto engine = engine::Engine::create(std::move(*conn));
  if (!engine) throw std::runtime_error(engine.error().display());
  Json items = Json::array();
  for (int i = 0; i < 10; ++i)
    items.push_back({{"id", "dish-" + std::to_string(i)}, {"name", Json{{"en", "dish"}}}, {"priceMinor", 900 + 10 * i}, {"taxRate", "std"}});
  const Json menu{{"brands", Json::array({Json{{"brand", "main"}, {"sections", Json::array({Json{{"id", "mains"}, {"items", items}}})}}})}};
  const Json destination{{"kind", "localPath"}, {"path", v.destination.string()}};
  // The catalogue is written only if the settings were accepted; either failure ends the set-up.
  if (!(*engine)->settings().update_config({{"tax.rates", R"([{"id":"std","bp":2000}])"}, {"backup.destination", destination.dump()},
                                 {"backup.encrypted", "true"}}) ||
      !(*engine)->cache().update_catalog("main", "e1", records::write_text(menu)))
    throw std::runtime_error("laying out the venue failed");
  v.engine = *engine;
  v.state = std::make_unique<app::AppState>(v.data, app::Runtime(app::runtime::MasterRuntime{{}, v.engine, v.db}));
  if (auto kept = v.state->secrets().put("backup_passphrase", Json(kPassphrase)); !kept) throw std::runtime_error(kept.error());
  send(*v.engine, "register.open", {{"openingFloatMinor", 10000}});
  v.order = send(*v.engine, "order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}).at(0).at("orderId");
  return v;
}

// The same steps by the tools, into a folder of their own.
double tools_seconds(const Venue& v) {
  const fs::path work = v.root / "tools";
  const fs::path share = v.root / "tools-share";
  fs::create_directories(work);
  fs::create_directories(share);
  const fs::path script = work / "age_on_pty.py";
  std::ofstream(script) << kAgeOnPty;
  const fs::path copy = work / "copy.db";
  // The folders and the script are ready before the clock starts, and the removal comes after it
  // is read, so only the five commands count.
  const auto t0 = Clock::now();
  run(fmt::format("sqlite3 '{}' \"VACUUM INTO '{}'\"", v.db.string(), copy.string()));
  run(fmt::format("sqlite3 '{}' 'DELETE FROM image_cache; VACUUM;'", copy.string()));
  run(fmt::format("zstd -3 -q -T1 '{}' -o '{}.zst'", copy.string(), copy.string()));
  // The script takes the passphrase, then the output, then the input.
  run(fmt::format("python3 '{}' '{}' '{}.age' '{}.zst'", script.string(), kPassphrase, copy.string(), copy.string()));
  run(fmt::format("cp '{}.age' '{}/'", copy.string(), share.string()));
  const double seconds = seconds_since(t0);
  fs::remove_all(work);
  fs::remove_all(share);
  return seconds;
}

// `answer` is read as soon as `invoke` returns, so this needs a dispatcher that has called back by
// then; the one built below is given a lambda that runs each task on the spot.
Json backup_now(app::Dispatcher& dispatcher) {
  app::Answer answer;
  dispatcher.invoke(app::Call{"offsite_backup_now", Json::object(), "main", [&answer](app::Answer a) { answer = std::move(a); }});
  if (!answer.ok) throw std::runtime_error("offsite_backup_now: " + answer.value.text());
  Json value = answer.value.json();
  // A backup can fail inside an answer that is itself ok, so the `error` field is checked too.
  if (!value.at("error").is_null()) throw std::runtime_error("offsite_backup_now: " + answer.value.text());
  return value;
}

// Dish and price follow the menu's own formula: n = 23 adds dish-3 at 930. The time covers
// building the command as well as handling it.
double add_one(Venue& v, int n) {
  const int dish = n % 10;
  const auto t0 = Clock::now();
  send(*v.engine, "item.add", {{"orderId", v.order}, {"catalogItemId", "dish-" + std::to_string(dish)}, {"brand", "main"}, {"qty", 1},
                               {"unitPriceMinor", 900 + 10 * dish}});
  return seconds_since(t0);
}

// Needs at least one sample. With 400 it picks index 396, the fourth largest; with 50 it picks
// index 49, the largest.
double p99(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void BM_OffsiteBackup(benchmark::State& state) {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine", "corvanto_pos_core::catalog",
                           "corvanto_pos_lib::commands", "corvanto_pos_lib::backup"})
    util::logger(area)->set_level(spdlog::level::err);
  ::setenv("CORVANTO_SCRYPT_WORK_FACTOR", "18", 1);
  try {
    Venue v = make_venue();
    app::Dispatcher dispatcher(app::built_in_handlers(), *v.state, nullptr, [](auto task) { task(); });
    run(fmt::format("cat '{}' > /dev/null", v.db.string()));  // a warm cache for both sides
    double tools = 0;
    double ours = 0;
    double idle = 0;
    double busy = 0;
    std::size_t during = 0;
    for (auto _ : state) {
      tools = tools_seconds(v);
      auto t0 = Clock::now();
      backup_now(dispatcher);
      ours = seconds_since(t0);

      std::vector<double> quiet;
      for (int n = 0; n < 400; ++n) quiet.push_back(add_one(v, n));
      std::atomic<bool> done = false;
      // An exception leaving the thread would end the process, so its text is carried out here and
      // read only after the join.
      std::string failed;
      std::thread backing_up([&] {
        try {
          backup_now(dispatcher);
        } catch (const std::exception& e) {
          failed = e.what();
        }
        done = true;
      });
      std::vector<double> loaded;
      // Goes on until the backup has ended and 50 samples exist, so a short backup still yields a
      // usable figure. `done` is set after a failure too, so the loop cannot hang on one.
      for (int n = 0; !done || loaded.size() < 50; ++n) {
        loaded.push_back(add_one(v, n));
        // Spaces the adds out like a till's, rather than flooding the engine: a ten-second backup
        // sees at most 2000.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      backing_up.join();
      if (!failed.empty()) throw std::runtime_error(failed);
      idle = p99(quiet);
      busy = p99(loaded);
      during = loaded.size();
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(v.db)) / (1024 * 1024);
    state.counters["tools_s"] = tools;
    state.counters["ours_s"] = ours;
    // Below 1 means faster than the tools; 26 s against 20 s gives 1.3, just at the goal.
    state.counters["vs_tools"] = ours / tools;
    state.counters["idle_p99_ms"] = idle * 1e3;
    state.counters["busy_p99_ms"] = busy * 1e3;
    state.counters["p99_vs_idle"] = busy / idle;
    state.counters["adds_during"] = static_cast<double>(during);
    // Both owners of the engine let go before the folder with its database is deleted.
    v.state.reset();
    v.engine.reset();
    fs::remove_all(v.root);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
// Real time, because the tools work in child processes whose processor time this thread's clock
// would miss.
BENCHMARK(BM_OffsiteBackup)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
