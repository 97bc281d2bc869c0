// The catalog index of a generated 20,000-item menu with barcodes: lookups by id and scans by
// barcode per second, the p50/p99 of one scan, and the index rebuild every database open runs.
// The baseline is the bare indexed select a scan cannot beat (one prepared statement reused).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "catalog/index.hpp"
#include "catalog/lookup.hpp"
#include "db/db.hpp"
#include "startup/startup.hpp"
#include "records/json_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corvanto;
using records::Json;

// Has to equal the 100 sections of 200 items that Venue builds: the benchmarks draw numbers below
// it and count on each one having an item.
constexpr int kItems = 20'000;

std::string item_id(int i) { return fmt::format("item-{:05}", i); }
// Always 13 characters: 40 and eleven digits. Item 1 gives 4000001000003, and the last, 19,999,
// gives 19,999,059,997 after the prefix, which still fits the eleven places. The LL keeps the
// product from overflowing a 32-bit int.
std::string barcode(int i) { return fmt::format("40{:011}", 1'000'003LL * i); }

struct Venue {
  fs::path dir;
  std::unique_ptr<SQLite::Database> conn;

  Venue() {
    // The process id keeps two runs at the same time out of each other's directory; the removal
    // below clears what an earlier process with the same id may have left.
    dir = fs::temp_directory_path() / fmt::format("corvanto-bench-catalog-{}", ::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    conn = std::make_unique<SQLite::Database>(std::move(*startup::open(dir / "venue.db")));
    // 100 sections of 200 items, each item with a modifier group and one or two codes.
    Json sections = Json::array();
    for (int s = 0; s < 100; ++s) {
      Json items = Json::array();
      // Item numbers run on across sections, so section 3 holds items 600 to 799 and no id or
      // barcode repeats.
      for (int i = s * 200; i < (s + 1) * 200; ++i) {
        Json codes = Json::array({barcode(i)});
        // Every tenth item gets a second code, as an object where the first is a plain string, so
        // both forms reach the index: 22,000 codes in all. The prefix 29 keeps them apart from
        // those of barcode().
        if (i % 10 == 0) codes.push_back(Json{{"code", fmt::format("29{:010}", i)}, {"kind", "ean13"}});
        items.push_back(Json{{"id", item_id(i)},
                             {"name", {{"en", fmt::format("Item {}", i)}, {"ka", fmt::format("N {}", i)}}},
                             {"priceMinor", 100 + i},
                             {"barcodes", codes},
                             {"taxRate", "std"},
                             {"modifications",
                              {{{"slug", "size"}, {"type", "choose-one"}, {"defaults", {"s"}},
                                {"options", {{{"slug", "s"}}, {{"slug", "l"}, {"priceDeltaMinor", 50}}}}}}}});
      }
      sections.push_back(Json{{"id", fmt::format("s{}", s)}, {"items", items}});
    }
    Json menu{{"brands", Json::array({Json{{"brand", "main"}, {"sections", sections}}})}};
    SQLite::Statement q(*conn, "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) "
                               "VALUES ('main', 'e', ?1, '2026-01-01T00:00:00.000Z')");
    q.bind(1, *catalog::normalise_menu(records::write_text(menu)));
    q.exec();
    // Must follow the insert, since the index is made from the cached menu. A failure ends the
    // program, because the lookups below would otherwise be timed against an index without the
    // items.
    if (!catalog::rebuild_catalog_index(*conn)) std::abort();
  }
  ~Venue() { fs::remove_all(dir); }
};

// Built at the first call. The benchmarks call it ahead of their loops, so the building is in no
// measured time.
Venue& venue() {
  static Venue v;
  return v;
}

void BM_BaselineIndexedSelect(benchmark::State& state) {
  auto& conn = *venue().conn;
  SQLite::Statement q(conn, "SELECT brand, catalog_item_id FROM catalog_barcodes WHERE barcode = ?1");
  std::mt19937 rng(1);
  for (auto _ : state) {
    // SQLite refuses a new binding on a statement that has been stepped and not reset.
    q.reset();
    q.bind(1, barcode(static_cast<int>(rng() % kItems)));
    benchmark::DoNotOptimize(q.executeStep());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ResolveBarcode(benchmark::State& state) {
  auto& conn = *venue().conn;
  // The same seed as in BM_ResolveBarcodeCached, so both ask for the same run of barcodes and
  // differ only in the statement cache, which is not passed here.
  std::mt19937 rng(2);
  for (auto _ : state) {
    auto hit = catalog::resolve_barcode(conn, barcode(static_cast<int>(rng() % kItems)));
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations());
}

// One scan timed on its own, 100,000 times: the latency a cashier waits for.
void BM_ResolveBarcodeLatency(benchmark::State& state) {
  auto& conn = *venue().conn;
  db::StatementCache statements;
  std::mt19937 rng(3);
  std::vector<double> micros;
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < 100'000; ++i) {
      // Made before the clock starts, so formatting is not counted. The spaces around the code
      // make the resolver deal with untrimmed input.
      const std::string code = fmt::format(" {} ", barcode(static_cast<int>(rng() % kItems)));
      const auto start = std::chrono::steady_clock::now();
      auto hit = catalog::resolve_barcode(conn, code, &statements);
      const auto end = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(hit);
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  // With 100,000 sorted times this is element 99,000; the median above is element 50,000.
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.back();
}

// As the engine scans, with its statement cache.
void BM_ResolveBarcodeCached(benchmark::State& state) {
  auto& conn = *venue().conn;
  // Local to the benchmark, so its statements are gone before the venue's connection closes at
  // exit.
  db::StatementCache statements;
  std::mt19937 rng(2);
  for (auto _ : state) {
    auto hit = catalog::resolve_barcode(conn, barcode(static_cast<int>(rng() % kItems)), &statements);
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LookupById(benchmark::State& state) {
  auto& conn = *venue().conn;
  db::StatementCache statements;
  std::mt19937 rng(4);
  for (auto _ : state) {
    auto found =
        catalog::lookup(conn, "main", item_id(static_cast<int>(rng() % kItems)), &statements);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RebuildIndexAtOpen(benchmark::State& state) {
  auto& conn = *venue().conn;
  for (auto _ : state) {
    if (!catalog::rebuild_catalog_index(conn)) state.SkipWithError("rebuild failed");
  }
  state.counters["items"] = kItems;
}

BENCHMARK(BM_BaselineIndexedSelect);
BENCHMARK(BM_ResolveBarcode);
BENCHMARK(BM_ResolveBarcodeCached);
// One iteration is enough, as the function itself loops 100,000 times. The time reported is that
// of the whole batch; the figures for one scan are in the counters.
BENCHMARK(BM_ResolveBarcodeLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupById);
BENCHMARK(BM_RebuildIndexAtOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
