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
#include "report_month.hpp"

namespace {
using corvanto::bench::against;
using namespace corvanto::bench::report_month;

namespace fs = std::filesystem;
using namespace corvanto;

Venue& venue() {
  static Venue* v = new Venue(seeded("reports"));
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
