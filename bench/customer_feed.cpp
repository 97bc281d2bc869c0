// The customer feed to the back office, next to a baseline measured in the same run:
//  - "paged/plain": paging `customers_outbox` 500 at a time through a log of 200,000 events, 5,000
//    of them customer events, until a page comes back short, over one plain SQL pass that selects
//    the same 5,000 rows and reads their columns (medians).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_files.hpp"
#include "engine/engine.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"

using namespace corvanto;

namespace {

constexpr int kEvents = 200000;
constexpr int kCustomerEvery = 40;  // 5,000 customer events
// The 5,000 customer events fill exactly ten pages, so the paged read needs an eleventh, empty
// page before it sees a short one.
constexpr int kPage = 500;

std::map<std::string, double> g_median;

// Times each call of `work` as a whole and keeps the median under `name` for main's ratio. `work`
// returns false when it did not read what was expected, which marks the benchmark as failed. At 30
// iterations the median is element 15 of the sorted times.
template <class F>
void timed(benchmark::State& state, const std::string& name, F&& work) {
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!work()) state.SkipWithError("the read did not answer the 5,000 customer events");
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  g_median[name] = micros[micros.size() / 2];
  state.counters["p50_us"] = micros[micros.size() / 2];
}

// A master whose log holds the venue's day-to-day events with a customer created every 40th.
engine::Engine& master() {
  static std::shared_ptr<engine::Engine> made = [] {
    util::logger("corvanto_pos_core::db")->set_level(spdlog::level::err);
    auto conn = startup::open(bench::fresh_path("customer_feed.db"));
    {
      // One transaction for all the inserts; otherwise each would be committed on its own. The
      // block also ends the transaction and both statements before the connection is moved into
      // the engine.
      SQLite::Transaction tx(*conn);
      // ?2 is used twice: an event's id serves as its command id too.
      SQLite::Statement event(*conn,
                              "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
                              "order_id, actor_staff_id, device_id, payload, created_at) VALUES (1, ?1, ?2, ?2, "
                              "'2026-03-13', ?3, 1, ?4, 'mia', 'till-1', ?5, '2026-03-13T10:00:00Z')");
      SQLite::Statement customer(*conn,
                                 "INSERT INTO customers (id, kind, display_name, created_at, updated_at) VALUES "
                                 "(?1, 'individual', ?1, 't', 't')");
      for (int i = 1; i <= kEvents; ++i) {
        // Counting starts at 1, so the customers are events 40, 80 and so on up to 200,000, which
        // makes 5,000.
        const bool guest = i % kCustomerEvery == 0;
        const std::string id = "e-" + std::to_string(i);
        const std::string subject = (guest ? "c-" : "o-") + std::to_string(i);
        event.reset();
        event.bind(1, i);
        event.bind(2, id);
        event.bind(3, guest ? "customer.created" : "line.added");
        // A customer event has no order, so NULL is bound. It has to be bound outright, because a
        // reset keeps the earlier bindings and the last order's id would stay in place.
        if (guest)
          event.bind(4);
        else
          event.bind(4, subject);
        event.bind(5, guest ? R"({"createdByStaffId":"mia","customerId":")" + subject +
                                  R"(","fields":{"displayName":"Guest","kind":"individual"}})"
                            : R"({"lineId":")" + id + R"(","qty":1,"unitPriceMinor":500})");
        event.exec();
        // The customer row carries the id named in the event's payload, such as c-40, so each
        // customer event has its customer.
        if (guest) {
          customer.reset();
          customer.bind(1, subject);
          customer.exec();
        }
      }
      tx.commit();
    }
    // Run after the load, so the planner has statistics on the full tables for both reads.
    conn->exec("ANALYZE");
    auto engine = engine::Engine::create(std::move(*conn));
    if (!engine) throw std::runtime_error(engine.error().display());
    return *engine;
  }();
  return *made;
}

void BM_PlainPass(benchmark::State& state) {
  auto& engine = master();
  timed(state, "plain", [&] {
    return engine.with_conn([](SQLite::Database& conn) {
      // Prepared anew in each pass, so the baseline includes the cost of preparing.
      SQLite::Statement q(conn,
                          "SELECT epoch, seq, event_id, command_id, business_date, type, v, order_id, payload, "
                          "created_at FROM order_events WHERE type = 'customer.created' ORDER BY epoch, seq");
      int n = 0;
      std::size_t bytes = 0;
      while (q.executeStep()) {
        // Ten is the number of columns selected above. Each is copied out as a string, so the pass
        // pays for reading the values and not just for stepping over rows.
        for (int c = 0; c < 10; ++c) bytes += q.getColumn(c).getString().size();
        ++n;
      }
      benchmark::DoNotOptimize(bytes);
      return n == kEvents / kCustomerEvery;
    });
  });
}

void BM_PagedOutbox(benchmark::State& state) {
  auto& engine = master();
  timed(state, "paged", [&] {
    // The cursor starts below the first event, which is epoch 1, seq 1, and then moves to the last
    // event of each page.
    std::int64_t epoch = 0, seq = 0;
    std::size_t taken = 0;
    for (;;) {
      auto page = engine.feeds().customer_outbox(epoch, seq, kPage);
      if (!page) return false;
      taken += page->size();
      // Tested before the cursor moves: the last page is empty here, and back() on an empty page
      // is undefined.
      if (page->size() < static_cast<std::size_t>(kPage)) break;
      epoch = page->back().epoch;
      seq = page->back().seq;
    }
    // Checks the number of events taken, so an event skipped or repeated between pages fails the
    // run unless the two cancel out.
    return taken == kEvents / kCustomerEvery;
  });
}

}  // namespace

BENCHMARK(BM_PlainPass)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PagedOutbox)->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A filter on the command line may leave one of the two out. count() is asked first because
  // operator[] would add a zero and the ratio would be meaningless.
  if (g_median.count("paged") && g_median.count("plain"))
    std::printf("paged/plain = %.2f (%.1f us over %.1f us)\n", g_median["paged"] / g_median["plain"],
                g_median["paged"], g_median["plain"]);
  std::error_code ignored;
  std::filesystem::remove_all(bench::bench_dir(), ignored);
}
