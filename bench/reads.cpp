// The order screen's and the back office's reads over a venue of 20,000 closed orders across 60
// business days and one open order of 30 lines. Each read is set against a plain SQL read of the
// same rows in the same run: the order view against one select of the order's rows, the day
// summary and the daily close against one pass over the day's rows; the day's order list is
// reported on its own. The figure "vs_plain" is the read's mean processor time over the plain
// read's. The order view is measured twice: preparing its statements on each call, and with them
// kept on the connection as the engine keeps its own; so are the day summary and the daily close.
// The day reads also give "vs_raw_rows": their time over SQLite's own work on the rows they take
// in (their one statement of the date's rows, prepared, stepped and every column fetched), and
// "vs_required": their time over one plain pass over every row and column the figures require.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "queries/daily_close.hpp"
#include "queries/day_rows.hpp"
#include "queries/day_summary.hpp"
#include "queries/order_lists.hpp"
#include "queries/order_totals.hpp"
#include "queries/order_view.hpp"
#include "startup/startup.hpp"
#include "bench_clock.hpp"
#include "statement_time.hpp"

namespace {
using corvanto::bench::against;

namespace fs = std::filesystem;
using namespace corvanto;

constexpr int kDays = 60;
constexpr int kClosedOrders = 20'000;
constexpr int kOpenLines = 30;
constexpr const char* kOpenOrder = "open-order";
constexpr const char* kDay = "2025-01-31";  // a day in the middle of the sixty

std::string day_of(int day) {
  return fmt::format("2025-{:02}-{:02}", day < 31 ? 1 : 2, day < 31 ? day + 1 : day - 30);
}

struct Venue {
  fs::path dir;
  SQLite::Database conn;
};

void insert_order(SQLite::Database& conn, const std::string& id, const std::string& day,
                  int minute, const char* status, int lines) {
  const std::string at = fmt::format("{}T{:02}:{:02}:00Z", day, 10 + minute / 60 % 12, minute % 60);
  SQLite::Statement o(conn,
                      "INSERT INTO orders (id, business_date, order_number, order_type, channel, "
                      "brand, table_id, status, opened_by_staff_id, opened_at, closed_at, "
                      "guest_count, currency, currency_digits, created_at, updated_at) VALUES "
                      "(?1, ?2, ?3, 'dine_in', ?4, 'main', ?5, ?6, 'staff-1', ?7, ?8, 2, 'EUR', "
                      "2, ?7, ?7)");
  o.bind(1, id);
  o.bind(2, day);
  o.bind(3, minute + 1);
  o.bind(4, minute % 3 ? "dine_in" : "takeaway");
  o.bind(5, fmt::format("T{}", minute % 40));
  o.bind(6, status);
  o.bind(7, at);
  if (std::string(status) == "closed") o.bind(8, at); else o.bind(8);
  o.exec();

  SQLite::Statement charge(conn,
                           "INSERT INTO order_charges (order_id, charge_id, label, basis, "
                           "percent_bp, applies_to_fixed, created_at) VALUES "
                           "(?1, 'service', 'Service', 'percent', 1000, 1, ?2)");
  charge.bind(1, id);
  charge.bind(2, at);
  charge.exec();

  std::int64_t total = 0;
  for (int l = 0; l < lines; ++l) {
    const std::string line_id = fmt::format("{}-l{}", id, l);
    const std::int64_t price = 450 + 110 * (l % 7);
    total += price;
    SQLite::Statement li(conn,
                         "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, "
                         "qty, unit_price_minor, line_total_minor, course, status, created_at, "
                         "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?6, 1, 'fired', ?7, ?7)");
    li.bind(1, line_id);
    li.bind(2, id);
    li.bind(3, fmt::format("item-{}", l % 12));
    li.bind(4, l % 4 ? "main" : "bar");
    li.bind(5, fmt::format("Item {}", l % 12));
    li.bind(6, price);
    li.bind(7, at);
    li.exec();
    if (l % 2 == 0) {
      SQLite::Statement m(conn,
                          "INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, "
                          "modifier_id, name, price_delta_minor, created_at) VALUES "
                          "(?1, ?2, 'g', 'm', 'Extra', 0, ?3)");
      m.bind(1, line_id + "-m");
      m.bind(2, line_id);
      m.bind(3, at);
      m.exec();
    }
  }
  if (minute % 5 == 0) {
    SQLite::Statement d(conn,
                        "INSERT INTO discounts (id, order_id, kind, value, amount_minor, reason, "
                        "staff_id, created_at) VALUES (?1, ?2, 'amount', 100, 100, 'regular', "
                        "'staff-1', ?3)");
    d.bind(1, id + "-d");
    d.bind(2, id);
    d.bind(3, at);
    d.exec();
  }
  SQLite::Statement t(conn,
                      "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, "
                      "tip_minor, staff_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 50, "
                      "'staff-1', ?6)");
  t.bind(1, id + "-t");
  t.bind(2, id);
  t.bind(3, day);
  t.bind(4, minute % 2 ? "card" : "cash");
  t.bind(5, total);
  t.bind(6, at);
  t.exec();
}

Venue& venue() {
  static Venue* v = [] {
    fs::path dir = fs::temp_directory_path() / fmt::format("corvanto-bench-reads-{}", getpid());
    fs::create_directories(dir);
    auto conn = startup::open(dir / "venue.db");
    if (!conn) std::abort();
    {
      SQLite::Transaction tx(*conn);
      // Day by day, as a venue trades: a day's rows lie together in the tables.
      constexpr int per_day = kClosedOrders / kDays + 1;
      for (int n = 0; n < kClosedOrders; ++n)
        insert_order(*conn, fmt::format("order-{:05}", n), day_of(n / per_day), n % per_day,
                     "closed", 3);
      insert_order(*conn, kOpenOrder, kDay, 999, "open", kOpenLines);
      tx.commit();
    }
    conn->exec("ANALYZE");
    return new Venue{dir, std::move(*conn)};
  }();
  return *v;
}

// Every row of the open order the view shows, in one statement.
void plain_order_rows() {
  auto& v = venue();
  SQLite::Statement q(
      v.conn,
      "SELECT o.id, o.business_date, o.status, o.opened_at, o.guest_count, NULL, NULL FROM orders o "
      "WHERE o.id = ?1 UNION ALL "
      "SELECT oi.id, oi.name, oi.status, oi.created_at, oi.line_total_minor, m.id, m.name "
      "FROM order_items oi LEFT JOIN order_item_modifiers m ON m.order_item_id = oi.id "
      "WHERE oi.order_id = ?1 UNION ALL "
      "SELECT d.id, d.kind, d.reason, d.created_at, d.amount_minor, NULL, NULL FROM discounts d "
      "WHERE d.order_id = ?1 UNION ALL "
      "SELECT c.charge_id, c.label, c.basis, c.created_at, c.percent_bp, NULL, NULL "
      "FROM order_charges c WHERE c.order_id = ?1 UNION ALL "
      "SELECT t.id, t.method, t.business_date, t.created_at, t.amount_minor, NULL, NULL "
      "FROM tenders t WHERE t.order_id = ?1");
  q.bind(1, kOpenOrder);
  std::int64_t sum = 0;
  while (q.executeStep()) sum += q.getColumn(4).getInt64();
  benchmark::DoNotOptimize(sum);
}

// One pass over the day's rows that the summary reads: its orders, their lines, discounts,
// charges and tenders.
void plain_day_rows() {
  auto& v = venue();
  SQLite::Statement q(
      v.conn,
      "SELECT o.status, o.channel, 0 FROM orders o WHERE o.business_date = ?1 UNION ALL "
      "SELECT oi.brand, oi.status, oi.line_total_minor FROM orders o JOIN order_items oi "
      "ON oi.order_id = o.id WHERE o.business_date = ?1 UNION ALL "
      "SELECT d.kind, d.reason, d.amount_minor FROM orders o JOIN discounts d "
      "ON d.order_id = o.id WHERE o.business_date = ?1 UNION ALL "
      "SELECT c.charge_id, c.basis, c.percent_bp FROM orders o JOIN order_charges c "
      "ON c.order_id = o.id WHERE o.business_date = ?1 UNION ALL "
      "SELECT t.method, t.business_date, t.amount_minor FROM tenders t WHERE t.business_date = ?1");
  q.bind(1, kDay);
  std::int64_t sum = 0;
  while (q.executeStep()) sum += q.getColumn(2).getInt64();
  benchmark::DoNotOptimize(sum);
}

// `sql` over the bench's day, prepared, stepped and every column fetched, with nothing made of
// the rows.
void fetch_every_column(const char* sql) {
  auto& v = venue();
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(v.conn.getHandle(), sql, -1, &q, nullptr) != SQLITE_OK) std::abort();
  sqlite3_bind_text(q, 1, kDay, -1, SQLITE_STATIC);
  std::int64_t sum = 0;
  while (sqlite3_step(q) == SQLITE_ROW)
    for (int i = 0, n = sqlite3_column_count(q); i < n; ++i)
      sum += sqlite3_column_type(q, i) == SQLITE_TEXT ? sqlite3_column_bytes(q, i)
                                                      : sqlite3_column_int64(q, i);
  sqlite3_finalize(q);
  benchmark::DoNotOptimize(sum);
}

// One plain pass over every row and column the day's figures stand on, written as a hand-made
// read would write it: the date's orders with what their totals and counts need, their lines with
// what item sales need, the comps and voids of those lines, their discounts and charges, the
// date's tenders with the session each was taken in, its refunds with their tender, its
// write-offs, and what the date's open orders have been paid. Every column is fetched, nothing is
// made of it. The three-column pass above leaves out the comps, voids, refunds, write-offs and
// sessions and most columns, so it is the lower bound only of a read that counts none of those.
// Comps and voids carry no date, so they are reached line by line, as on a venue whose statistics
// SQLite never gathered; here, with none of them in the tables, it would read them first and skip
// the lines.
void plain_required_day_rows() {
  static constexpr const char* kSql =
      "SELECT o.id, o.status, o.channel, o.guest_count, o.parent_order_id, "
      "o.customer_vat_exempt, o.vat_exemption_basis, o.currency, o.currency_digits, NULL, NULL "
      "FROM orders o WHERE o.business_date = ?1 UNION ALL SELECT oi.order_id, oi.id, oi.brand, "
      "oi.status, oi.source, oi.catalog_item_id, oi.name, oi.daypart, oi.qty, "
      "oi.line_total_minor, oi.created_at FROM orders o JOIN order_items oi ON oi.order_id = "
      "o.id WHERE o.business_date = ?1 UNION ALL SELECT cm.order_item_id, cm.amount_minor, "
      "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM orders o "
      "CROSS JOIN order_items oi ON oi.order_id = o.id CROSS JOIN comps cm "
      "ON cm.order_item_id = oi.id WHERE o.business_date = ?1 "
      "UNION ALL SELECT vd.order_item_id, vd.amount_minor, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
      "CROSS JOIN voids vd ON vd.order_item_id = oi.id WHERE o.business_date = ?1 UNION ALL SELECT "
      "d.order_id, d.id, d.order_item_id, d.amount_minor, d.removed, NULL, NULL, NULL, NULL, "
      "NULL, NULL FROM orders o JOIN discounts d ON d.order_id = o.id WHERE o.business_date = "
      "?1 UNION ALL SELECT c.order_id, c.charge_id, c.label, c.kind, c.basis, c.percent_bp, "
      "c.amount_config_minor, c.applies_to_fixed, c.removed, NULL, NULL FROM orders o JOIN "
      "order_charges c ON c.order_id = o.id WHERE o.business_date = ?1 UNION ALL SELECT "
      "t.order_id, t.amount_minor, t.change_minor, t.rounding_minor, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL FROM orders o JOIN tenders t ON t.order_id = o.id WHERE o.business_date "
      "= ?1 AND o.status = 'open' UNION ALL SELECT t.method, t.platform, t.amount_minor, "
      "t.change_minor, t.rounding_minor, t.tip_minor, rs.business_date, NULL, NULL, NULL, NULL "
      "FROM tenders t LEFT JOIN register_sessions rs ON rs.id = t.session_id WHERE "
      "t.business_date = ?1 UNION ALL SELECT r.amount_minor, r.rounding_minor, ot.method, "
      "ot.platform, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM refunds r LEFT JOIN tenders "
      "ot ON ot.id = r.original_tender_id WHERE r.business_date = ?1 UNION ALL SELECT "
      "w.amount_minor, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM "
      "write_offs w WHERE w.business_date = ?1";
  fetch_every_column(kSql);
}

// SQLite's own work on the rows the day reads take in: their one statement, prepared, stepped and
// every column fetched, with nothing made of them.
void raw_day_statement() { fetch_every_column(queries::day_rows_sql()); }

void BM_OrderView(benchmark::State& state) {
  auto& v = venue();
  against(
      state,
      [&] {
        auto view = queries::get_order(v.conn, kOpenOrder);
        if (!view || !*view || (*view)->items.size() != kOpenLines) std::abort();
        benchmark::DoNotOptimize(view);
      },
      plain_order_rows);
}

// As the engine runs it, with its statements kept on the connection between reads.
void BM_OrderViewKept(benchmark::State& state) {
  auto& v = venue();
  db::StatementCache kept;
  against(
      state,
      [&] {
        auto view = queries::get_order(v.conn, kOpenOrder, kept);
        if (!view || !*view || (*view)->items.size() != kOpenLines) std::abort();
        benchmark::DoNotOptimize(view);
      },
      plain_order_rows);
}

void day_summary_read(SQLite::Database& conn) {
  auto summary = queries::day_summary(conn, kDay);
  if (!summary || summary->orders_closed == 0) std::abort();
  benchmark::DoNotOptimize(summary);
}

void daily_close_read(SQLite::Database& conn) {
  auto close = queries::daily_close(conn, kDay);
  if (!close || close->payments.empty()) std::abort();
  benchmark::DoNotOptimize(close);
}

// A day's read with its statements prepared on each call or, as the engine runs it under its
// lock, kept on the connection.
void day_read(benchmark::State& state, bool kept, void (*read)(SQLite::Database&)) {
  auto& v = venue();
  db::StatementCache cache;
  std::optional<db::ActiveStatements> active;
  if (kept) active.emplace(v.conn, cache);
  against(state, [&] { read(v.conn); }, plain_day_rows);
  // Beside the plain pass: the read over SQLite's own work on the rows it takes in.
  const double raw = bench::mean_seconds(state.iterations(), raw_day_statement);
  const double read_mean = state.counters["vs_plain"] * state.counters["plain_us"] * 1e-6;
  state.counters["raw_rows_us"] = raw * 1e6;
  state.counters["vs_raw_rows"] = read_mean / raw;
  // Beside the plain pass over every row and column the figures require.
  const double required = bench::mean_seconds(state.iterations(), plain_required_day_rows);
  state.counters["required_us"] = required * 1e6;
  state.counters["vs_required"] = read_mean / required;
}

void BM_DaySummary(benchmark::State& state) { day_read(state, false, day_summary_read); }
void BM_DailyClose(benchmark::State& state) { day_read(state, false, daily_close_read); }
void BM_DaySummaryKept(benchmark::State& state) { day_read(state, true, day_summary_read); }
void BM_DailyCloseKept(benchmark::State& state) { day_read(state, true, daily_close_read); }

void BM_OrderListOfADay(benchmark::State& state) {
  auto& v = venue();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = queries::order_list(v.conn, kDay, false);
    if (!list) std::abort();
    rows = list->size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["orders"] = static_cast<double>(rows);
}

// With CORVANTO_BENCH_COMPONENTS=1: the statements the kept day reads spend their time in, traced
// over many runs (SQLite's clock ticks in milliseconds).
void print_day_components(const char* title, void (*read)(SQLite::Database&)) {
  auto& v = venue();
  db::StatementCache cache;
  const db::ActiveStatements active(v.conn, cache);
  read(v.conn);  // prepared outside the trace
  constexpr int kRuns = 300;
  bench::StatementTime time(v.conn.getHandle());
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) read(v.conn);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  time.print(title, seconds, 15);
}

// The dump's reads, in a function of their own so that a profiler can count them alone
// (callgrind --toggle-collect='*kept_order_reads*').
[[gnu::noinline]] void kept_order_reads(db::StatementCache& kept, int reads) {
  for (int i = 0; i < reads; ++i)
    if (!queries::get_order(venue().conn, kOpenOrder, kept)) std::abort();
}

// With CORVANTO_BENCH_DUMP=1: each statement the kept order view runs, with its runs and virtual
// machine steps per read, the sorts and full-scan steps of its plan, and the plan itself.
void print_order_view_statements() {
  auto& v = venue();
  db::StatementCache kept;
  if (!queries::get_order(v.conn, kOpenOrder, kept)) std::abort();  // prepared outside the count
  sqlite3* db = v.conn.getHandle();
  constexpr int kStatus[] = {SQLITE_STMTSTATUS_RUN, SQLITE_STMTSTATUS_VM_STEP, SQLITE_STMTSTATUS_SORT,
                             SQLITE_STMTSTATUS_FULLSCAN_STEP, SQLITE_STMTSTATUS_AUTOINDEX};
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
    for (int status : kStatus) sqlite3_stmt_status(s, status, 1);
  constexpr int kReads = 100;
  kept_order_reads(kept, kReads);
  std::printf("kept order view, per read over %d reads\n| runs | steps | sorts | scan steps | "
              "statement |\n|---:|---:|---:|---:|---|\n", kReads);
  long long steps = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
    const int runs = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0);
    if (runs == 0) continue;
    const int step = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0);
    steps += step;
    std::string sql = sqlite3_sql(s);
    std::printf("| %.1f | %.0f | %.1f | %.0f | %.90s |\n", double(runs) / kReads, double(step) / kReads,
                double(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_SORT, 0)) / kReads,
                double(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0)) / kReads,
                sql.c_str());
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr) == SQLITE_OK) {
      while (sqlite3_step(plan) == SQLITE_ROW)
        std::printf("|  |  |  |  | - %s |\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
      sqlite3_finalize(plan);
    }
  }
  std::printf("steps per read in all: %.0f\n", double(steps) / kReads);
}

BENCHMARK(BM_OrderView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderViewKept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DaySummary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DailyClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DaySummaryKept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DailyCloseKept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderListOfADay)->Unit(benchmark::kMicrosecond);



}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::getenv("CORVANTO_BENCH_DUMP")) print_order_view_statements();
  if (bench::components_wanted()) {
    print_day_components("day summary, kept, 300 runs", day_summary_read);
    print_day_components("daily close, kept, 300 runs", daily_close_read);
  }
  std::error_code ec;
  if (!std::getenv("CORVANTO_BENCH_KEEP")) fs::remove_all(venue().dir, ec);
  return 0;
}
