// What the revenue-service outbox's reads cost beside the same reads of a small outbox, measured
// in the same run:
// - a claim of 3 (`b2b_next_batch`) beside 100,000 documents of which all but 10 are final,
//   against the same claim in an outbox holding only those 10;
// - the screen's list of the newest 100 of one seller (`b2b_documents_list`) over 100,000
//   documents, against the same list over 1,000.
// Processor time of this thread.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_clock.hpp"
#include "bench_files.hpp"
#include "engine/engine.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"

using namespace corvanto;

namespace {

void quiet() {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine"})
    util::logger(area)->set_level(spdlog::level::err);
}

// `rows` documents of `status`; every third of another seller, so a seller's filter has work to do.
void add_documents(SQLite::Database& conn, const char* prefix, int rows, const char* status) {
  SQLite::Transaction tx(conn);
  SQLite::Statement doc(conn,
                        "INSERT INTO b2b_documents (id, idempotency_key, kind, order_id, business_date, draft, "
                        "gross_total, status, attempts, requested_by, requested_at, updated_at, seller_tin, simulated) "
                        "VALUES (?1, ?1, CASE WHEN ?4 % 2 = 0 THEN 'invoice' ELSE 'waybill' END, ?1, "
                        "substr(?3, 1, 10), '{\"kind\":\"invoice\",\"lines\":[]}', 1000, ?2, 1, 'boss', ?3, ?3, "
                        "CASE WHEN ?4 % 3 = 0 THEN '205000999' ELSE '405000111' END, 0)");
  for (int i = 0; i < rows; ++i) {
    const auto id = fmt::format("{}-{:06}", prefix, i);
    doc.bind(1, id);
    doc.bind(2, status);
    doc.bind(3, fmt::format("2026-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", 1 + i / 2592000 % 12, 1 + i / 86400 % 28,
                            i / 3600 % 24, i / 60 % 60, i % 60, i % 1000));
    doc.bind(4, i);
    doc.exec();
    doc.reset();
  }
  tx.commit();
}

std::shared_ptr<engine::Engine> outbox(const char* name, const std::function<void(SQLite::Database&)>& fill) {
  auto conn = startup::open(bench::fresh_path(name));
  if (!conn) throw std::runtime_error(conn.error().message);
  fill(*conn);
  auto engine = engine::Engine::create(std::move(*conn));
  if (!engine) throw std::runtime_error(engine.error().display());
  return std::move(*engine);
}

void BM_B2bNextBatchBesideFinal(benchmark::State& state) {
  quiet();
  try {
    const auto ten = [](SQLite::Database& c) { add_documents(c, "q", 10, "queued"); };
    auto crowded = outbox("b2b-batch-crowded.db", [&](SQLite::Database& c) {
      add_documents(c, "a", 50000, "activated");
      add_documents(c, "e", 50000 - 10, "error");
      ten(c);
    });
    auto alone = outbox("b2b-batch-alone.db", ten);
    // Each claim leases three for a minute; they are made due again beside it.
    const auto claim = [](engine::Engine& engine) {
      auto rows = engine.b2b().next_batch(3);
      if (!rows || rows->size() != 3) throw std::runtime_error("three were not claimed");
      engine.with_conn([](SQLite::Database& c) { c.exec("UPDATE b2b_documents SET attempts = 0, next_attempt_at = NULL WHERE status = 'queued'"); });
      return rows->size();
    };
    std::size_t rows = 0;
    bench::against(state, [&] { rows += claim(*crowded); }, [&] { rows += claim(*alone); });
    benchmark::DoNotOptimize(rows);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void BM_B2bDocumentsListOneSeller(benchmark::State& state) {
  quiet();
  try {
    auto large = outbox("b2b-list-large.db", [](SQLite::Database& c) { add_documents(c, "d", 100000, "activated"); });
    auto small = outbox("b2b-list-small.db", [](SQLite::Database& c) { add_documents(c, "d", 1000, "activated"); });
    records::B2bDocumentFilter filter;
    filter.seller_tin = "405000111";
    filter.simulated = false;
    const auto list = [&](engine::Engine& engine) {
      auto rows = engine.b2b().documents_list(filter, 100, 0);
      if (!rows || rows->size() != 100) throw std::runtime_error("the list is not 100 long");
      return rows->size();
    };
    std::size_t rows = 0;
    bench::against(state, [&] { rows += list(*large); }, [&] { rows += list(*small); });
    benchmark::DoNotOptimize(rows);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

BENCHMARK(BM_B2bNextBatchBesideFinal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_B2bDocumentsListOneSeller)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
