// Erasing a guest from a venue of 200,000 stored events, 40 of which name the guest (the record
// and 39 edits), through the engine: the read tables blanked, the stored events rewritten, the
// file compacted and its log truncated. The baseline is the floor of that work done by hand on a
// copy of the same file with the sqlite3 tool: the coarse substring search of the stored events
// once per search value (here the guest's id), then a VACUUM. The figure is erase/raw; the rows
// besides the guest's are other guests' records and the sales they sat at.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_clock.hpp"
#include "bench_files.hpp"
#include "db/db.hpp"
#include "engine/engine.hpp"
#include "engine/staff/staff.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"

using namespace corvanto;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kEvents = 200'000;
constexpr int kGuestEvents = 40;
constexpr int kBlock = 10;

double g_erase_ms = 0;
double g_raw_ms = 0;
// Processor time besides the wall clock: on a shared machine the wall clock carries other
// people's work, the processor time of each side only its own.
double g_erase_cpu_ms = 0;
double g_raw_cpu_ms = 0;

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string id_of(std::int64_t n, int tag) {
  return fmt::format("0190a8b4-{:012x}-7000-8000-{:012x}", n, tag);
}

std::string instant(std::int64_t seconds) {
  return fmt::format("2025-{:02}-{:02}T{:02}:{:02}:{:02}.000Z", 1 + (seconds / 2'419'200) % 12,
                     1 + (seconds / 86'400) % 28, (seconds / 3600) % 24, (seconds / 60) % 60,
                     seconds % 60);
}

// Event i of the background: another guest's record, a table's sale with that guest put on it,
// and an edit of the guest.
std::pair<const char*, std::string> background(std::int64_t i) {
  const std::int64_t block = i / kBlock;
  const std::string order = id_of(block, 0xa);
  const std::string other = id_of(block, 0xc0);
  switch (i % kBlock) {
    case 0:
      return {"customer.created",
              fmt::format(R"({{"customerId":"{}","fields":{{"kind":"individual",)"
                          R"("displayName":"Guest {}","phone":"+995 5{:02} {:06}"}}}})",
                          other, block, block % 100, block)};
    case 1:
      return {"order.opened",
              fmt::format(R"({{"orderType":"dine_in","channel":"dine_in","brand":"main",)"
                          R"("tableId":"T{}","guestCount":2,"orderNumber":{},"currency":"EUR"}})",
                          block % 60, 1 + block % 999)};
    case 2:
    case 3:
    case 4:
      return {"item.added",
              fmt::format(R"({{"orderItemId":"{}","catalogItemId":"item-{}","brand":"main",)"
                          R"("name":"Dish {}","qty":1,"unitPriceMinor":1250,"lineTotalMinor":1250}})",
                          id_of(block, 0x10 + static_cast<int>(i % kBlock)), block % 900, block % 900)};
    case 5:
      return {"order.customer_assigned",
              fmt::format(R"({{"orderId":"{}","customerId":"{}","displayName":"Guest {}"}})", order,
                          other, block)};
    case 6:
      return {"ticket.fired", fmt::format(R"({{"orderId":"{}","ticketId":"{}","station":"grill"}})",
                                          order, id_of(block, 0xb))};
    case 7:
      return {"tender.applied",
              fmt::format(R"({{"tenderId":"{}","method":"card","amountMinor":3750,"tipMinor":0}})",
                          id_of(block, 0xd))};
    case 8:
      return {"order.closed", fmt::format(R"({{"totalMinor":3750,"receiptNumber":{}}})", block + 1)};
    default:
      return {"customer.updated",
              fmt::format(R"({{"customerId":"{}","fields":{{"kind":"individual",)"
                          R"("displayName":"Guest {}","note":"table by the window"}}}})",
                          other, block)};
  }
}

struct Venue {
  fs::path path;
  fs::path copy;
  std::shared_ptr<engine::Engine> engine;
  std::string guest;
  int sent = 0;

  engine::Result<engine::Handled> send(const std::string& type, records::Json payload) {
    records::Command c{"e-" + std::to_string(++sent), type, "till-1", "mia", "x", std::move(payload)};
    return engine->handle_from(std::move(c), std::nullopt);
  }
};

std::int64_t count(SQLite::Database& conn, const std::string& sql) {
  SQLite::Statement q(conn, sql);
  q.executeStep();
  return q.getColumn(0).getInt64();
}

// The background laid down directly (no command of today writes a year of sales in seconds), then
// the guest and their edits through the engine, then a copy of the settled file for the baseline.
Venue& venue() {
  static Venue* v = [] {
    util::logger("corvanto_pos_core::db")->set_level(spdlog::level::err);
    auto* made = new Venue;
    made->path = bench::fresh_path("erasure.db");
    made->copy = bench::fresh_path("erasure-copy.db");
    auto conn = startup::open(made->path);
    if (!conn) std::abort();
    conn->exec("INSERT INTO venue_config (key, value) VALUES ('customers.enabled', 'true')");
    (void)staff::create(*conn, "Mia", "manager", std::nullopt, std::string("mia"));
    const std::int64_t epoch = *db::venue_epoch(*conn);
    {
      SQLite::Transaction tx(*conn);
      SQLite::Statement q(*conn,
                          "INSERT INTO order_events (epoch, seq, event_id, command_id, "
                          "business_date, type, v, order_id, actor_staff_id, device_id, payload, "
                          "created_at) VALUES (?1, ?2, ?3, ?4, '2025-03-01', ?5, 1, ?6, "
                          "'staff-1', 'till-1', ?7, ?8)");
      for (std::int64_t i = 0; i < kEvents - kGuestEvents; ++i) {
        auto [type, payload] = background(i);
        const auto kind = i % kBlock;
        q.bind(1, static_cast<int64_t>(epoch));
        q.bind(2, static_cast<int64_t>(i + 1));
        q.bind(3, id_of(i, 0xe));
        q.bind(4, id_of(i, 0xf));
        q.bind(5, type);
        if (kind >= 1 && kind <= 8)
          q.bind(6, id_of(i / kBlock, 0xa));
        else
          q.bind(6);
        q.bind(7, payload);
        q.bind(8, instant(i * 7));
        q.exec();
        q.reset();
      }
      tx.commit();
    }
    made->engine = *engine::Engine::create(std::move(*conn));
    auto created = made->send(
        "customer.create",
        {{"fields",
          {{"kind", "individual"}, {"displayName", "Zofia Quellbrook"}, {"phone", "+386 41 777 999"},
           {"email", "zofia.q@example.net"}, {"note", "allergic to quince"}}}});
    if (!created) {
      std::fprintf(stderr, "create refused: %s\n", created.error().display().c_str());
      std::abort();
    }
    made->guest = created->events.at(0).payload.at("customerId").get<std::string>();
    for (int i = 1; i < kGuestEvents; ++i) {
      auto edited = made->send(
          "customer.update",
          {{"customerId", made->guest},
           {"fields",
            {{"kind", "individual"}, {"displayName", "Zofia Quellbrook"},
             {"phone", "+386 41 777 999"}, {"note", fmt::format("allergic to quince ({})", i)}}}});
      if (!edited) {
        std::fprintf(stderr, "update refused: %s\n", edited.error().display().c_str());
        std::abort();
      }
    }
    made->engine->with_conn([&](SQLite::Database& c) {
      const auto total = count(c, "SELECT COUNT(*) FROM order_events");
      const auto naming = count(c, "SELECT COUNT(*) FROM order_events WHERE instr(payload, '" +
                                       made->guest + "') > 0");
      std::printf("events %lld, naming the guest %lld\n", static_cast<long long>(total),
                  static_cast<long long>(naming));
      if (total != kEvents || naming != kGuestEvents) std::abort();
      c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    });
    fs::copy_file(made->path, made->copy, fs::copy_options::overwrite_existing);
    return made;
  }();
  return *v;
}

double millis_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// One run each: an erasure cannot be repeated on the same guest, and a second copy would measure
// a file the first VACUUM already compacted.
void BM_RawVacuum(benchmark::State& state) {
  auto& v = venue();
  const fs::path script = bench::bench_dir() / "erasure.sql";
  {
    std::ofstream out(script);
    out << "SELECT count(*) FROM order_events WHERE type IN ('customer.created', "
           "'customer.updated', 'customer.synced', 'order.customer_assigned', "
           "'order.delivery_set', 'order.split', 'reservation.created', 'reservation.updated', "
           "'pre_order.created', 'pre_order.updated', 'loyalty.member_enrolled', "
           "'loyalty.member_code_set', 'loyalty.member_synced') AND instr(payload, '"
        << v.guest << "') > 0;\nVACUUM;\nPRAGMA wal_checkpoint(TRUNCATE);\n";
  }
  const std::string command =
      fmt::format("sqlite3 '{}' < '{}' > /dev/null", v.copy.string(), script.string());
  for (auto _ : state) {
    const double cpu0 = children_cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    g_raw_ms = millis_since(t0);
    g_raw_cpu_ms = (children_cpu_seconds() - cpu0) * 1e3;
    state.counters["ms"] = g_raw_ms;
    state.counters["cpu_ms"] = g_raw_cpu_ms;
  }
}

void BM_Erase(benchmark::State& state) {
  auto& v = venue();
  for (auto _ : state) {
    const double cpu0 = bench::cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    auto erased = v.send("customer.erase", {{"customerId", v.guest}});
    g_erase_ms = millis_since(t0);
    g_erase_cpu_ms = (bench::cpu_seconds() - cpu0) * 1e3;
    state.counters["ms"] = g_erase_ms;
    state.counters["cpu_ms"] = g_erase_cpu_ms;
    if (!erased) {
      std::fprintf(stderr, "erase refused: %s\n", erased.error().display().c_str());
      state.SkipWithError("the erasure was refused");
    }
  }
  // A figure for an erasure that left the guest in the log would mean nothing.
  const auto left = v.engine->with_conn([](SQLite::Database& c) {
    return count(c, "SELECT COUNT(*) FROM order_events WHERE instr(payload, 'Quellbrook') > 0");
  });
  if (left != 0) state.SkipWithError("the guest's name is still in the stored events");
}

}  // namespace

BENCHMARK(BM_RawVacuum)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Erase)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_raw_ms > 0 && g_erase_ms > 0)
    std::printf("erase/raw = %.2f wall (%.1f ms over %.1f ms), %.2f processor (%.1f ms over %.1f ms)\n",
                g_erase_ms / g_raw_ms, g_erase_ms, g_raw_ms, g_erase_cpu_ms / g_raw_cpu_ms,
                g_erase_cpu_ms, g_raw_cpu_ms);
  venue().engine.reset();
  std::error_code ignored;
  std::filesystem::remove_all(bench::bench_dir(), ignored);
}
