// Delivery-platform orders, each figure set against a baseline measured in the same run.
//
// The board: list_external_orders(true) over 20,000 stored platform orders (every screen re-reads
// it on each "external_order." event) against one select of the same rows and columns with each
// stored document parsed; goal "vs_plain" at most 2.
//
// Accepting: one "external_order.accept" of a 30-line order (opening the local order, its lines
// and tickets) against the same 30 lines added at the till as 30 "item.add" commands and one
// "order.send", on an order opened beforehand; goal "vs_till" at most 1. Processor time of this
// thread only: the machine is shared.
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_files.hpp"
#include "engine/engine.hpp"
#include "queries/platform_orders.hpp"
#include "records/json_text.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"
#include "bench_clock.hpp"

namespace {
using corvanto::bench::cpu_seconds;

using namespace corvanto;
using Json = records::Json;

// Both sides of the board figure check against this count: the listing must give 20,000 orders,
// and the plain read three times as many items, 60,000.
constexpr int kStoredOrders = 20'000;
// Shared by the platform document and the till's loop, so that both sides of "vs_till" handle the
// same number of lines.
constexpr int kAcceptLines = 30;

// Raises the engine's loggers to errors, so that writing log lines for single commands does not
// count in the timed spans.
void quiet() {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db",
                           "corvanto_pos_core::engine", "corvanto_pos_core::catalog"})
    util::logger(area)->set_level(spdlog::level::err);
}

// Builds the platform's payload for one order. Line l costs 450 + 10 * l and the totals are summed
// from the lines, so the document agrees with itself: three lines give 450 + 460 + 470 = 1380.
// Item ids derive from the order id, so they differ between orders as long as the order ids do.
Json document_of(const std::string& id, int lines) {
  Json items = Json::array();
  std::int64_t total = 0;
  for (int l = 0; l < lines; ++l) {
    const std::int64_t price = 450 + 10 * l;
    total += price;
    items.push_back({{"externalId", fmt::format("{}-{}", id, l)},
                     {"catalogItemId", fmt::format("dish-{}", l % 10)},
                     {"name", fmt::format("Dish {}", l)},
                     {"qty", 1},
                     {"unitPriceMinor", price},
                     {"modifiers", Json::array({Json{{"name", "extra"}, {"priceDeltaMinor", 0}}})}});
  }
  return {{"externalOrderId", id}, {"platform", "wolt"}, {"displayCode", "A1"},
          {"brand", "main"}, {"orderType", "delivery"}, {"channel", "delivery"},
          {"paymentType", "prepaid"}, {"customerName", "Guest"}, {"customerPhone", "+100"},
          {"deliveryAddress", Json{{"street", "Main 1"}, {"city", "Town"}}},
          {"items", std::move(items)}, {"currency", "EUR"}, {"totalMinor", total},
          {"itemsTotalMinor", total}, {"promotions", Json::array()}};
}

// ---- The board --------------------------------------------------------------------------------

SQLite::Database& board_venue() {
  // The lambda fills the database on the first call and later calls get the same connection. It is
  // held by a plain pointer and not deleted, so it stays open until the process ends. Callers that
  // time their work must call this once before they start the clock.
  static SQLite::Database* conn = [] {
    auto opened = startup::open(bench::fresh_path("platform-board.db"));
    if (!opened) std::abort();
    auto* db = new SQLite::Database(std::move(*opened));
    // One transaction around all the inserts; without it SQLite would commit 20,000 times and the
    // setup would take far longer.
    SQLite::Transaction tx(*db);
    // ?4 stands twice, so received_at and updated_at get the same time; ?5 is the state history,
    // which names that time once more.
    SQLite::Statement q(*db,
                        "INSERT INTO external_orders (id, platform, display_code, brand, status, "
                        "payment_type, customer_name, total_minor, payload, received_at, "
                        "updated_at, state_history) VALUES (?1, 'wolt', 'A1', 'main', ?2, "
                        "'prepaid', 'Guest', 1500, ?3, ?4, ?4, ?5)");
    for (int n = 0; n < kStoredOrders; ++n) {
      const std::string id = fmt::format("ext-{:05}", n);
      // The three parts wrap separately, so the result is a valid date for whatever n: order 1500
      // gets day 1 + 1500 % 28 = 17, hour 25 % 24 = 1 and minute 0. The pattern repeats after
      // 10,080 orders, so some orders share their arrival time.
      const std::string at = fmt::format("2025-01-{:02}T{:02}:{:02}:00.000Z", 1 + n % 28, n / 60 % 24, n % 60);
      q.bind(1, id);
      // One order in fifty waits for an answer: 400 pending against 19,600 accepted.
      q.bind(2, n % 50 == 0 ? "pending" : "accepted");
      // Three items per document; plain_board_rows() counts on that number.
      q.bind(3, document_of(id, 3).dump());
      q.bind(4, at);
      q.bind(5, R"([{"state":"pending","at":")" + at + R"("}])");
      q.exec();
      // SQLite refuses new values on a statement that has been stepped and not reset, so this must
      // come before the next round's binds.
      q.reset();
    }
    tx.commit();
    // Gathers the planner's statistics, which has to wait until the rows are in the tables.
    db->exec("ANALYZE");
    return db;
  }();
  return *conn;
}

// The baseline: prepares the select anew, steps through the rows and parses each payload, but
// builds no records from them.
void plain_board_rows() {
  auto& conn = board_venue();
  // The left joins keep orders that have no local order or picking row; inner joins would drop
  // them and the item count below would fail. The payload is column 15 counted from zero, and the
  // loop reads it by that number, so a column added before it shifts the index.
  SQLite::Statement q(conn,
                      "SELECT e.id, e.platform, e.display_code, e.brand, e.status, e.accept_deadline, "
                      "e.scheduled_for, e.payment_type, e.customer_name, e.customer_phone, "
                      "e.customer_note, e.total_minor, e.local_order_id, e.received_at, "
                      "e.last_synced_state, e.payload, e.courier_name, e.courier_phone, "
                      "e.courier_eta_at, o.order_number, e.end_reason, e.updated_at, "
                      "pk.picker_staff_id, pk.picker_device_id, pk.claimed_at, pk.packed, "
                      "pk.unavailable, pk.updated_at, pk.replacements, e.accepted_at, "
                      "e.prep_time_minutes, e.bridge_venue_id, e.picked_delta_minor, "
                      "e.state_history, e.decision_request, e.prep_lead_minutes, e.ready_soon, "
                      "e.cancel_request FROM external_orders e LEFT JOIN orders o ON o.id = "
                      "e.local_order_id LEFT JOIN external_order_picking pk ON "
                      "pk.external_order_id = e.id ORDER BY CASE e.status WHEN 'pending' THEN 0 "
                      "ELSE 1 END, CASE e.status WHEN 'pending' THEN COALESCE(e.accept_deadline, "
                      "e.received_at) ELSE e.received_at END, e.received_at DESC");
  std::size_t items = 0;
  while (q.executeStep()) items += Json::parse(q.getColumn(15).getText())["items"].size();
  // A short or doubled read would make the ratio meaningless, so the run stops here instead of
  // reporting it.
  if (items != 3u * kStoredOrders) std::abort();
  benchmark::DoNotOptimize(items);
}

// The first board_venue() call stands before the clock, which keeps the filling of the database
// out of the figure. The listing runs n times and then the plain read runs n times, so both means
// rest on the same number of passes.
void BM_BoardList(benchmark::State& state) {
  auto& conn = board_venue();
  std::int64_t n = 0;
  const double start = cpu_seconds();
  for (auto _ : state) {
    auto list = queries::external_orders(conn, true);
    if (!list || list->size() != kStoredOrders) std::abort();
    benchmark::DoNotOptimize(list);
    ++n;
  }
  const double read = (cpu_seconds() - start) / static_cast<double>(n);
  const double plain_start = cpu_seconds();
  for (std::int64_t i = 0; i < n; ++i) plain_board_rows();
  const double plain = (cpu_seconds() - plain_start) / static_cast<double>(n);
  state.counters["plain_ms"] = plain * 1e3;
  state.counters["vs_plain"] = read / plain;
}

// ---- Accepting ------------------------------------------------------------------------------

std::shared_ptr<engine::Engine> accept_venue(const char* name) {
  auto conn = startup::open(bench::fresh_path(name));
  if (!conn) throw std::runtime_error(conn.error().message);
  auto made = engine::Engine::create(std::move(*conn));
  if (!made) throw std::runtime_error(made.error().display());
  Json items = Json::array();
  for (int i = 0; i < 10; ++i)
    items.push_back({{"id", "dish-" + std::to_string(i)}, {"name", Json{{"en", "dish"}}},
                     {"priceMinor", 450 + 10 * i}, {"taxRate", "std"}});
  const Json menu{{"brands", Json::array({Json{{"brand", "main"},
                                               {"sections", Json::array({Json{{"id", "mains"}, {"items", items}}})}}})}};
  // The dishes name the tax rate "std", so the rate is set before the menu is stored. If the
  // settings are refused, the menu is not tried.
  if (!(*made)->settings().update_config({{"tax.rates", R"([{"id":"std","bp":2000}])"}, {"venue.currency", "EUR"}}) ||
      !(*made)->cache().update_catalog("main", "e1", records::write_text(menu)))
    throw std::runtime_error("laying out the venue failed");
  return *made;
}

// A refused command throws, so a failed step cannot pass for a fast one. The default id is made
// afresh at each call; the platform side passes ids built from the order's id instead.
Json send(engine::Engine& engine, const std::string& kind, Json payload, const std::string& actor,
          const std::string& device, std::string id = util::uuid_v7()) {
  records::Command command{std::move(id), kind, device, actor, util::now_rfc3339_millis(), std::move(payload)};
  auto handled = engine.handle_from(std::move(command), std::nullopt);
  if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
  return records::to_json(handled->events);
}

void BM_AcceptThirtyLines(benchmark::State& state) {
  quiet();
  auto platform = accept_venue("platform-accept.db");
  auto till = accept_venue("platform-till.db");
  double accept_seconds = 0;
  double till_seconds = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    // The two sides take turns so both meet the same load; only the measured commands count.
    const std::string id = fmt::format("bench-{}", n);
    // The order must be received before it can be accepted. Receiving stays outside the clock, and
    // n in the id makes it a new order in each round.
    send(*platform, "external_order.receive", document_of(id, kAcceptLines), "intake-bridge",
         "master", "extord-recv-" + id);
    double t0 = cpu_seconds();
    send(*platform, "external_order.accept", {{"externalOrderId", id}}, "intake-bridge", "master",
         "extord-accept-" + id);
    accept_seconds += cpu_seconds() - t0;

    // Opening the till's order is left out of the till's time, while accept pays for opening its
    // own local order within the measured command.
    const Json opened = send(*till, "order.open",
                             {{"orderType", "delivery"}, {"channel", "delivery"}, {"brand", "main"}},
                             "ana", "till-1");
    const std::string order = opened.at(0).at("orderId");
    t0 = cpu_seconds();
    for (int l = 0; l < kAcceptLines; ++l)
      send(*till, "item.add",
           {{"orderId", order}, {"catalogItemId", fmt::format("dish-{}", l % 10)}, {"brand", "main"},
            {"qty", 1}, {"unitPriceMinor", 450 + 10 * (l % 10)}},
           "ana", "till-1");
    send(*till, "order.send", {{"orderId", order}}, "ana", "till-1");
    // Covers 31 commands, the thirty lines and the send, against a single accept on the other
    // side.
    till_seconds += cpu_seconds() - t0;
    ++n;
  }
  state.counters["accept_ms"] = accept_seconds / static_cast<double>(n) * 1e3;
  state.counters["till_ms"] = till_seconds / static_cast<double>(n) * 1e3;
  // Both sums cover the same n rounds, so their ratio equals the ratio of the two means above.
  state.counters["vs_till"] = accept_seconds / till_seconds;
}

BENCHMARK(BM_BoardList)->Unit(benchmark::kMillisecond)->Iterations(5);
// A fixed count also fixes how far the two venues grow: thirty orders of thirty lines, 900 lines
// on each side.
BENCHMARK(BM_AcceptThirtyLines)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
