// What the e-mail outbox's reads cost beside the same reads of an outbox without the weight
// around them, measured in the same run:
// - the list of the newest 100 (`email_outbox_list`) over rows that each hold a 500 KB
//   attachment, against the same rows without one; and, as a component, the list's SELECT as it
//   was when the attachment lived in the row itself (every column after it then reads through
//   the attachment's overflow pages);
// - a claim of 5 (`email_outbox_next_batch`) beside 20,000 sent mails, against the same claim
//   in an outbox holding only those 5.
// The rows with attachments number CORVANTO_BENCH_EMAIL_ROWS (1,000 by default: 20,000 of
// 500 KB is 10 GB, more than a bench folder on tmpfs should hold). Processor time of this thread.
#include <cstdlib>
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

constexpr int kAttachmentBytes = 500 * 1024;

int attached_rows() {
  const char* given = std::getenv("CORVANTO_BENCH_EMAIL_ROWS");
  const int n = given ? std::atoi(given) : 0;
  return n > 0 ? n : 1000;
}

void quiet() {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine"})
    util::logger(area)->set_level(spdlog::level::err);
}

// `rows` mails of `status`, each with an attachment of `bytes` (none for 0), kept in its table
// or, with `inline_bytes`, in the row's own column as an earlier build kept it.
void add_mails(SQLite::Database& conn, const char* prefix, int rows, const char* status, int bytes, bool inline_bytes = false) {
  SQLite::Transaction tx(conn);
  SQLite::Statement mail(conn,
                         "INSERT INTO email_outbox (id, idempotency_key, kind, recipient, language, message, "
                         "attachment, status, attempts, requested_by, requested_at) VALUES (?1, ?1, 'receipt', "
                         "'guest@example.test', 'en', '{\"subject\":\"Your receipt\"}', "
                         "CASE WHEN ?3 > 0 THEN zeroblob(?3) END, ?2, 0, 'boss', ?4)");
  SQLite::Statement attachment(conn, "INSERT INTO email_outbox_attachments (outbox_id, bytes) VALUES (?1, zeroblob(?2))");
  SQLite::Statement size(conn, "UPDATE email_outbox SET attachment_size = ?2 WHERE id = ?1");
  for (int i = 0; i < rows; ++i) {
    const auto id = fmt::format("{}-{:06}", prefix, i);
    mail.bind(1, id);
    mail.bind(2, status);
    mail.bind(3, inline_bytes ? bytes : 0);
    mail.bind(4, fmt::format("2026-01-01T{:02}:{:02}:{:02}.{:03}Z", i / 3600000 % 24, i / 60000 % 60, i / 1000 % 60, i % 1000));
    mail.exec();
    mail.reset();
    if (bytes > 0 && !inline_bytes) {
      attachment.bind(1, id);
      attachment.bind(2, bytes);
      attachment.exec();
      attachment.reset();
      size.bind(1, id);
      size.bind(2, bytes);
      size.exec();
      size.reset();
    }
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

std::size_t list(engine::Engine& engine) {
  auto rows = engine.email().list({}, 100, 0);
  if (!rows) throw std::runtime_error(rows.error().display());
  return rows->size();
}

void BM_EmailOutboxListWithAttachments(benchmark::State& state) {
  quiet();
  try {
    const int n = attached_rows();
    auto heavy = outbox("list-heavy.db", [&](SQLite::Database& c) { add_mails(c, "m", n, "sent", kAttachmentBytes); });
    auto light = outbox("list-light.db", [&](SQLite::Database& c) { add_mails(c, "m", n, "sent", 0); });
    std::size_t rows = 0;
    bench::against(state, [&] { rows += list(*heavy); }, [&] { rows += list(*light); });
    state.counters["rows"] = n;
    benchmark::DoNotOptimize(rows);
    heavy.reset();
    bench::fresh_path("list-heavy.db");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// The list's SELECT as it read when the attachment was the row's own column, against the same
// SELECT over rows without one.
void BM_EmailOutboxListAttachmentInRow(benchmark::State& state) {
  quiet();
  try {
    const int n = attached_rows();
    constexpr const char* kOldList =
        "SELECT id, idempotency_key, kind, subject_id, order_id, customer_id, recipient, language, message, "
        "attachment IS NOT NULL, status, attempts, next_attempt_at, last_error, provider, provider_message_id, "
        "requested_by, requested_at, sent_at FROM email_outbox ORDER BY requested_at DESC, id DESC LIMIT 100";
    const auto old_list = [&](SQLite::Database& conn) {
      std::size_t bytes = 0;
      SQLite::Statement q(conn, kOldList);
      while (q.executeStep())
        for (int c = 0; c < q.getColumnCount(); ++c) bytes += q.getColumn(c).getString().size();
      return bytes;
    };
    auto opened_heavy = startup::open(bench::fresh_path("row-heavy.db"));
    auto light = startup::open(bench::fresh_path("row-light.db"));
    if (!opened_heavy || !light) throw std::runtime_error("no database");
    auto heavy = std::make_unique<db::Connection>(std::move(*opened_heavy));
    add_mails(*heavy, "m", n, "sent", kAttachmentBytes, true);
    add_mails(*light, "m", n, "sent", 0, true);
    std::size_t bytes = 0;
    bench::against(state, [&] { bytes += old_list(*heavy); }, [&] { bytes += old_list(*light); });
    state.counters["rows"] = n;
    benchmark::DoNotOptimize(bytes);
    heavy.reset();
    bench::fresh_path("row-heavy.db");
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void BM_EmailOutboxNextBatchBesideSent(benchmark::State& state) {
  quiet();
  try {
    const auto five = [](SQLite::Database& c) { add_mails(c, "p", 5, "pending", 64 * 1024); };
    auto crowded = outbox("batch-crowded.db", [&](SQLite::Database& c) {
      add_mails(c, "s", 20000, "sent", 0);
      five(c);
    });
    auto alone = outbox("batch-alone.db", five);
    // Each claim puts the five out of reach for a minute; they are made due again beside it.
    const auto claim = [](engine::Engine& engine) {
      auto jobs = engine.email().next_batch(5);
      if (!jobs || jobs->size() != 5) throw std::runtime_error("the five were not claimed");
      engine.with_conn([](SQLite::Database& c) { c.exec("UPDATE email_outbox SET attempts = 0, next_attempt_at = NULL WHERE status = 'pending'"); });
      return jobs->size();
    };
    std::size_t jobs = 0;
    bench::against(state, [&] { jobs += claim(*crowded); }, [&] { jobs += claim(*alone); });
    benchmark::DoNotOptimize(jobs);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

BENCHMARK(BM_EmailOutboxListWithAttachments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmailOutboxListAttachmentInRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmailOutboxNextBatchBesideSent)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
