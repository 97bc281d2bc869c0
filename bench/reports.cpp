// The back office's reports over a month: 15,000 orders across 30 business days, with comps,
// voids, discounts, charges, tips, refunds and returns. Each report is set against a plain SQL
// pass over the same rows computing its figures in the same run: sales by day against one
// grouped pass per figure with no shared fragments, item sales and staff sales against one
// grouped pass over their lines. The figure "vs_plain" is the report's mean processor time over
// the plain pass's.
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "queries/reports_items.hpp"
#include "queries/reports_sales.hpp"
#include "queries/reports_staff.hpp"
#include "startup/startup.hpp"
#include "bench_clock.hpp"

namespace {
using corvanto::bench::against;

namespace fs = std::filesystem;
using namespace corvanto;

constexpr int kDays = 30;
constexpr int kOrders = 15'000;
constexpr const char* kFrom = "2025-03-01";
constexpr const char* kTo = "2025-03-30";

std::string day_of(int day) { return fmt::format("2025-03-{:02}", day + 1); }

struct Venue {
  fs::path dir;
  SQLite::Database conn;
};

void exec(SQLite::Database& conn, const std::string& sql) { conn.exec(sql); }

void insert_order(SQLite::Database& conn, int n, const std::string& day, int minute) {
  const std::string id = fmt::format("order-{:05}", n);
  const std::string at = fmt::format("{}T{:02}:{:02}:00Z", day, 10 + minute / 60 % 12, minute % 60);
  const char* status = n % 50 == 0 ? "voided" : "closed";
  const std::string staff = fmt::format("staff-{}", n % 8);
  exec(conn, fmt::format(
                 "INSERT INTO orders (id, business_date, order_type, channel, brand, table_id, status, "
                 "opened_by_staff_id, served_by_staff_id, opened_at, closed_at, guest_count, currency, "
                 "currency_digits, created_at, updated_at) VALUES ('{0}', '{1}', 'dine_in', '{2}', 'main', "
                 "'T{3}', '{4}', '{5}', {6}, '{7}', '{7}', {8}, 'EUR', 2, '{7}', '{7}')",
                 id, day, minute % 3 ? "dine_in" : "takeaway", minute % 40, status, staff,
                 n % 3 ? "NULL" : fmt::format("'staff-{}'", (n + 1) % 8), at, 1 + n % 4));
  if (n % 4 == 0)
    exec(conn, fmt::format("INSERT INTO order_charges (order_id, charge_id, label, basis, percent_bp, "
                           "applies_to_fixed, created_at) VALUES ('{}', 'service', 'Service', 'percent', "
                           "1000, 1, '{}')",
                           id, at));
  std::int64_t total = 0;
  for (int l = 0; l < 3; ++l) {
    const std::string line = fmt::format("{}-l{}", id, l);
    const std::int64_t price = 450 + 110 * ((n + l) % 7);
    const char* line_status = (n + l) % 37 == 0 ? "comped" : (n + l) % 41 == 0 ? "voided" : "fired";
    if (std::string(line_status) == "fired") total += price;
    exec(conn, fmt::format("INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, "
                           "unit_price_minor, line_total_minor, daypart, status, cost_minor, cost_stamped, "
                           "vat_bp, created_at, updated_at) VALUES ('{0}', '{1}', 'item-{2}', '{3}', 'Item {2}', "
                           "1, {4}, {4}, '{5}', '{6}', {7}, 1, 2000, '{8}', '{8}')",
                           line, id, (n + l) % 24, l % 4 ? "main" : "bar", price,
                           minute < 120 ? "lunch" : "dinner", line_status,
                           (n + l) % 5 ? std::to_string(price / 3) : "NULL", at));
    if (std::string(line_status) == "comped")
      exec(conn, fmt::format("INSERT INTO comps (id, order_item_id, amount_minor, reason, staff_id, "
                             "approved_by_staff_id, created_at) VALUES ('{0}-c', '{0}', {1}, 'birthday', "
                             "'{2}', 'staff-0', '{3}')",
                             line, price, staff, at));
    if (std::string(line_status) == "voided")
      exec(conn, fmt::format("INSERT INTO voids (id, order_item_id, amount_minor, reason, staff_id, "
                             "was_fired, created_at) VALUES ('{0}-v', '{0}', {1}, 'wrong', '{2}', 1, '{3}')",
                             line, price, staff, at));
    if ((n + l) % 9 == 0)
      exec(conn, fmt::format("INSERT INTO discounts (id, order_id, order_item_id, kind, value, amount_minor, "
                             "reason, staff_id, approved_by_staff_id, created_at) VALUES ('{0}-d', '{1}', '{0}', "
                             "'amount', 100, 100, 'regular', '{2}', 'staff-0', '{3}')",
                             line, id, staff, at));
  }
  if (n % 5 == 0)
    exec(conn, fmt::format("INSERT INTO discounts (id, order_id, kind, value, amount_minor, reason, staff_id, "
                           "created_at) VALUES ('{0}-od', '{0}', 'amount', 50, 50, 'regular', '{1}', '{2}')",
                           id, staff, at));
  exec(conn, fmt::format("INSERT INTO tenders (id, order_id, business_date, method, amount_minor, tip_minor, "
                         "staff_id, created_at) VALUES ('{0}-t', '{0}', '{1}', '{2}', {3}, {4}, '{5}', '{6}')",
                         id, day, n % 2 ? "card" : "cash", total, n % 3 ? 50 : 0, staff, at));
  if (n % 60 == 0) {
    exec(conn, fmt::format("INSERT INTO refunds (id, original_tender_id, business_date, method, amount_minor, "
                           "reason, staff_id, created_at) VALUES ('{0}-r', '{0}-t', '{1}', '{2}', 200, 'cold', "
                           "'{3}', '{4}')",
                           id, day, n % 2 ? "card" : "cash", staff, at));
    exec(conn, fmt::format("INSERT INTO returns (id, order_id, business_date, sale_business_date, reason, "
                           "staff_id, created_at) VALUES ('{0}-ret', '{0}', '{1}', '{1}', 'back', '{2}', '{3}')",
                           id, day, staff, at));
    exec(conn, fmt::format("INSERT INTO return_lines (return_id, order_item_id, qty_milli, restock) VALUES "
                           "('{0}-ret', '{0}-l1', 1000, 1)",
                           id));
  }
}

Venue& venue() {
  static Venue* v = [] {
    fs::path dir = fs::temp_directory_path() / fmt::format("corvanto-bench-reports-{}", getpid());
    fs::create_directories(dir);
    auto conn = startup::open(dir / "venue.db");
    if (!conn) std::abort();
    {
      SQLite::Transaction tx(*conn);
      constexpr int per_day = kOrders / kDays;
      for (int n = 0; n < kOrders; ++n) insert_order(*conn, n, day_of(n / per_day), n % per_day);
      tx.commit();
    }
    conn->exec("ANALYZE");
    return new Venue{dir, std::move(*conn)};
  }();
  return *v;
}

void plain_pass(const char* sql) {
  auto& v = venue();
  SQLite::Statement q(v.conn, sql);
  q.bind(1, kFrom);
  q.bind(2, kTo);
  std::int64_t sum = 0;
  while (q.executeStep()) sum += q.getColumn(1).getInt64();
  benchmark::DoNotOptimize(sum);
}

// The day's figures grouped by date, each from its own rows: orders, line revenue less line
// discounts, the closed orders' lines and charges, discounts, comps, voids, tips and charges.
void plain_days() {
  plain_pass(
      "SELECT business_date, SUM(status = 'closed') + SUM(status = 'voided') + SUM(guest_count) "
      "FROM orders WHERE business_date BETWEEN ?1 AND ?2 GROUP BY business_date UNION ALL "
      "SELECT o.business_date, SUM(oi.line_total_minor - COALESCE((SELECT SUM(d.amount_minor) "
      "FROM discounts d WHERE d.order_id = oi.order_id AND d.order_item_id = oi.id), 0)) "
      "FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE o.business_date BETWEEN ?1 AND ?2 "
      "GROUP BY o.business_date UNION ALL "
      "SELECT o.business_date, SUM(oi.line_total_minor) FROM order_items oi JOIN orders o ON "
      "o.id = oi.order_id WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status = 'closed' "
      "GROUP BY o.business_date UNION ALL "
      "SELECT o.business_date, SUM(d.amount_minor) FROM discounts d JOIN orders o ON o.id = d.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY o.business_date UNION ALL "
      "SELECT o.business_date, SUM(c.percent_bp) FROM order_charges c JOIN orders o ON o.id = c.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY o.business_date UNION ALL "
      "SELECT o.business_date, SUM(x.amount_minor) FROM comps x JOIN order_items oi ON oi.id = "
      "x.order_item_id JOIN orders o ON o.id = oi.order_id WHERE o.business_date BETWEEN ?1 AND ?2 "
      "GROUP BY o.business_date UNION ALL "
      "SELECT o.business_date, SUM(x.amount_minor) FROM voids x JOIN order_items oi ON oi.id = "
      "x.order_item_id JOIN orders o ON o.id = oi.order_id WHERE o.business_date BETWEEN ?1 AND ?2 "
      "GROUP BY o.business_date UNION ALL "
      "SELECT business_date, SUM(tip_minor) FROM tenders WHERE business_date BETWEEN ?1 AND ?2 "
      "GROUP BY business_date");
}

// The item figures grouped by item and key, each line less its discounts, and its returns.
void plain_items() {
  plain_pass(
      "SELECT oi.catalog_item_id, SUM(oi.qty) + SUM(oi.line_total_minor) + SUM(COALESCE(oi.cost_minor, 0)) "
      "+ SUM(COALESCE((SELECT SUM(d.amount_minor) FROM discounts d WHERE d.order_id = oi.order_id AND "
      "d.order_item_id = oi.id), 0)) FROM order_items oi JOIN orders o ON o.id = oi.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY oi.brand, oi.catalog_item_id, o.channel, "
      "oi.daypart, o.customer_group_id UNION ALL "
      "SELECT oi.catalog_item_id, SUM(rl.qty_milli) FROM return_lines rl JOIN returns r ON r.id = "
      "rl.return_id JOIN order_items oi ON oi.id = rl.order_item_id JOIN orders o ON o.id = oi.order_id "
      "WHERE r.business_date BETWEEN ?1 AND ?2 GROUP BY oi.brand, oi.catalog_item_id, o.channel, "
      "oi.daypart, o.customer_group_id");
}

// The staff figures grouped by person: orders and guests, line revenue, tips, and who took and
// approved discounts, comps and voids.
void plain_staff() {
  plain_pass(
      "SELECT COALESCE(served_by_staff_id, opened_by_staff_id), COUNT(*) + SUM(guest_count) FROM orders "
      "WHERE business_date BETWEEN ?1 AND ?2 GROUP BY 1 UNION ALL "
      "SELECT COALESCE(o.served_by_staff_id, o.opened_by_staff_id), SUM(oi.line_total_minor - "
      "COALESCE((SELECT SUM(d.amount_minor) FROM discounts d WHERE d.order_id = oi.order_id AND "
      "d.order_item_id = oi.id), 0)) FROM order_items oi JOIN orders o ON o.id = oi.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY 1 UNION ALL "
      "SELECT COALESCE(o.served_by_staff_id, o.opened_by_staff_id), SUM(t.tip_minor) FROM tenders t "
      "JOIN orders o ON o.id = t.order_id WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY 1 UNION ALL "
      "SELECT d.staff_id, SUM(d.amount_minor) FROM discounts d JOIN orders o ON o.id = d.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 GROUP BY d.staff_id, d.approved_by_staff_id UNION ALL "
      "SELECT x.staff_id, SUM(x.amount_minor) FROM comps x JOIN order_items oi ON oi.id = x.order_item_id "
      "JOIN orders o ON o.id = oi.order_id WHERE o.business_date BETWEEN ?1 AND ?2 "
      "GROUP BY x.staff_id, x.approved_by_staff_id UNION ALL "
      "SELECT x.staff_id, SUM(x.amount_minor) FROM voids x JOIN order_items oi ON oi.id = x.order_item_id "
      "JOIN orders o ON o.id = oi.order_id WHERE o.business_date BETWEEN ?1 AND ?2 "
      "GROUP BY x.staff_id, x.approved_by_staff_id");
}

void BM_ReportRangeDays(benchmark::State& state) {
  auto& v = venue();
  against(
      state,
      [&] {
        auto rows = queries::report_range_days(v.conn, kFrom, kTo);
        if (!rows || rows->size() != kDays) std::abort();
        benchmark::DoNotOptimize(rows);
      },
      plain_days);
}

void BM_ReportItemSales(benchmark::State& state) {
  auto& v = venue();
  against(
      state,
      [&] {
        auto rows = queries::report_item_sales(v.conn, kFrom, kTo);
        if (!rows || rows->empty()) std::abort();
        benchmark::DoNotOptimize(rows);
      },
      plain_items);
}

void BM_ReportStaffSales(benchmark::State& state) {
  auto& v = venue();
  against(
      state,
      [&] {
        auto rows = queries::report_staff_sales(v.conn, kFrom, kTo);
        if (!rows || rows->size() != 8) std::abort();
        benchmark::DoNotOptimize(rows);
      },
      plain_staff);
}

BENCHMARK(BM_ReportRangeDays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportItemSales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportStaffSales)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (!std::getenv("CORVANTO_BENCH_KEEP")) fs::remove_all(venue().dir, ec);
  return 0;
}
