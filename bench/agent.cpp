// An assistant asking for a month's days: `mcp::handle` of a tools/call of report_days over 15,000
// orders across 30 business days, set against the bare report_range_days read plus writing its
// rows as JSON text in the same run. "vs_plain" is the call's mean processor time over the bare
// read's; the second figure also writes the reply as the endpoint sends it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "agent/mcp.hpp"
#include "agent/tools/run.hpp"
#include "queries/reports_sales.hpp"
#include "records/codec.hpp"
#include "records/json_text.hpp"
#include "engine/staff/staff.hpp"
#include "bench_clock.hpp"
#include "report_month.hpp"

namespace {
using corvanto::bench::against;
using namespace corvanto::bench::report_month;
using namespace corvanto;
namespace mcp = agent::mcp;

constexpr const char* kManager = "staff-manager";

Venue& venue() {
  static Venue* v = [] {
    auto* seeded_venue = new Venue(seeded("agent"));
    seeded_venue->conn.exec(
        "INSERT INTO venue_config (key, value) VALUES ('permissions', '{\"roles\":{\"manager\":\"full\"}}') "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!staff::create(seeded_venue->conn, "Mo", "manager", std::nullopt, kManager)) std::abort();
    return seeded_venue;
  }();
  return *v;
}

const mcp::Incoming& report_days_call() {
  static const mcp::Incoming call{
      "2.0", mcp::Json(1), "tools/call",
      mcp::Json{{"name", "report_days"}, {"arguments", {{"from", kFrom}, {"to", kTo}}}}};
  return call;
}

mcp::Json answered() {
  agent::tools::VenueTools tools(venue().conn, kManager);
  auto reply = mcp::handle(report_days_call(), tools, "0.1.0");
  if (!reply || (*reply)["result"]["isError"] != false ||
      (*reply)["result"]["structuredContent"]["rows"].size() != kDays)
    std::abort();
  return std::move(*reply);
}

void bare_read() {
  auto rows = queries::report_range_days(venue().conn, kFrom, kTo);
  if (!rows || rows->size() != kDays) std::abort();
  auto text = records::to_text(*rows);
  benchmark::DoNotOptimize(text);
}

void BM_ReportDaysCall(benchmark::State& state) {
  venue();  // laid down before the clock starts
  against(
      state,
      [] {
        auto reply = answered();
        benchmark::DoNotOptimize(reply);
      },
      bare_read);
}

void BM_ReportDaysCallWritten(benchmark::State& state) {
  venue();
  against(
      state,
      [] {
        auto text = records::write_text(answered());
        benchmark::DoNotOptimize(text);
      },
      bare_read);
}

BENCHMARK(BM_ReportDaysCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportDaysCallWritten)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (!std::getenv("CORVANTO_BENCH_KEEP")) std::filesystem::remove_all(venue().dir, ec);
  return 0;
}
