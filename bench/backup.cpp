// Taking a local backup copy of a large venue database (1 GB by default; CORVANTO_BENCH_BACKUP_MB
// sets another size). The baseline is Debian's sqlite3 tool copying the same file with its
// ".backup" command, with a warm cache for both; the figure is the copy's time against it, which
// should stay within twice the baseline.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "backup/backup.hpp"
#include "bench_files.hpp"
#include "startup/startup.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corvanto;

std::int64_t megabytes() {
  if (const char* n = std::getenv("CORVANTO_BENCH_BACKUP_MB")) return std::atoll(n);
  return 1024;
}

// The venue database, filled once with event rows (each about one 4 kB page with its indexes)
// until it reaches the size.
const fs::path& venue() {
  static const fs::path path = [] {
    fs::path p = bench::fresh_path("venue.db");
    auto conn = startup::open(p);
    if (!conn) throw std::runtime_error(conn.error().message);
    const std::int64_t rows = megabytes() * 1024 * 1024 / 4096;
    SQLite::Transaction tx(*conn);
    SQLite::Statement insert(*conn,
                             "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
                             "order_id, actor_staff_id, device_id, payload, created_at) VALUES (1, ?1, ?2, ?2, "
                             "'2025-03-01', 'order.note', 1, NULL, 'staff-1', 'till-1', "
                             "printf('{\"note\":\"%s\"}', hex(randomblob(1000))), '2025-03-01T10:00:00.000Z')");
    for (std::int64_t seq = 1; seq <= rows; ++seq) {
      insert.bind(1, seq);
      insert.bind(2, fmt::format("ev-{}", seq));
      insert.exec();
      insert.reset();
    }
    tx.commit();
    conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return p;
  }();
  return path;
}

void remove_copies(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void BM_SqliteToolBackup(benchmark::State& state) {
  const fs::path copy = bench::bench_dir() / "tool-copy.db";
  const std::string command = fmt::format("sqlite3 '{}' \".backup '{}'\"", venue().string(), copy.string());
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(copy);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 .backup failed");
  }
  fs::remove(copy);
  state.counters["MB"] = static_cast<double>(fs::file_size(venue())) / (1024 * 1024);
}

void BM_CreateBackup(benchmark::State& state) {
  const fs::path base = bench::bench_dir() / "base";
  SQLite::Database conn(venue().native(), SQLite::OPEN_READWRITE);
  for (auto _ : state) {
    state.PauseTiming();
    remove_copies(base);
    state.ResumeTiming();
    auto copy = backup::create(conn, base, "2026-03-05T14:07:09Z", "0.7.0", "manual");
    if (!copy) state.SkipWithError(copy.error().display().c_str());
  }
  remove_copies(base);
}

// Each side once unmeasured first, so that both read a warm cache.
void warm(benchmark::State& state) {
  for (auto _ : state) {
    const fs::path copy = bench::bench_dir() / "warm.db";
    SQLite::Database conn(venue().native(), SQLite::OPEN_READONLY);
    SQLite::Statement q(conn, "VACUUM INTO ?1");
    q.bind(1, copy.string());
    q.exec();
    fs::remove(copy);
  }
}

BENCHMARK(warm)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteToolBackup)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateBackup)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(bench::bench_dir(), ignored);
  return 0;
}
