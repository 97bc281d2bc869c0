// Sales through the master's device server: four paired tills on keep-alive TLS connections
// sending whole sales to POST "/v1/commands" (order.open, five item.add, order.send, the
// tickets' bump to served, a cash tender.apply), set against the same sales handed to
// `Engine::handle_from` in the same run. The two take turns in short rounds of the same number of
// sales (in process, then over the wire, again and again, each on its own venue of the same
// shape), so that a machine whose speed drifts over the minutes moves both alike; the figure is
// the ratio of the two sides' median round rates, with each round's own ratio printed beside it.
// Then the tills' request times with nothing else going on, and while another device fetches a
// snapshot of a venue of 50,000 orders over and over, again in turns.
// The figures: "lan/handle_from" and "p99 during snapshot/idle p99".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_clock.hpp"
#include "bench_files.hpp"
#include "catalog/index.hpp"
#include "engine/engine.hpp"
#include "records/json_text.hpp"
#include "server/server.hpp"
#include "startup/startup.hpp"
#include "tls/identity.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"

using namespace corvanto;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = records::Json;

// CORVANTO_BENCH_TILLS sets another number of tills, to see where the time goes.
const int kClients = std::getenv("CORVANTO_BENCH_TILLS") ? std::max(1, std::atoi(std::getenv("CORVANTO_BENCH_TILLS"))) : 4;
constexpr int kSnapshotOrders = 50'000;

int sales() {
  if (const char* n = std::getenv("CORVANTO_BENCH_SALES")) return std::max(4, std::atoi(n));
  return 400;
}

// The throughput rounds: how many, and each side's sales in one (a multiple of the tills).
int rounds() {
  if (const char* n = std::getenv("CORVANTO_BENCH_ROUNDS")) return std::max(1, std::atoi(n));
  return 25;
}

// Short, so that the load of a shared machine changes little within a round.
int round_sales() {
  const int n = std::getenv("CORVANTO_BENCH_ROUND_SALES") ? std::atoi(std::getenv("CORVANTO_BENCH_ROUND_SALES")) : 40;
  return std::max(1, n / kClients) * kClients;
}

double since_us(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(values.size() * p))];
}

Json menu() {
  Json items = Json::array();
  for (int i = 0; i < 40; ++i)
    items.push_back(Json{{"id", "dish-" + std::to_string(i)},
                         {"name", Json{{"en", "dish " + std::to_string(i)}}},
                         {"priceMinor", 800 + 10 * i},
                         {"taxRate", "std"}});
  return Json{{"brands", Json::array({Json{{"brand", "main"}, {"sections", Json::array({Json{{"id", "mains"}, {"items", items}}})}}})}};
}

struct Master {
  std::shared_ptr<engine::Engine> engine;
  tls::TlsIdentity identity;
};

Master open_master(const char* name) {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine",
                           "corvanto_pos_core::catalog", "corvanto_pos_core::server"})
    util::logger(area)->set_level(spdlog::level::err);
  auto conn = startup::open(bench::fresh_path(name));
  if (!conn) throw std::runtime_error(conn.error().message);
  conn->exec("INSERT INTO venue_config (key, value) VALUES ('tax.rates', '[{\"id\":\"std\",\"bp\":2000}]')");
  SQLite::Statement q(*conn, "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) "
                             "VALUES ('main', 'e1', ?1, '2026-01-01T00:00:00.000Z')");
  q.bind(1, *catalog::normalise_menu(records::write_text(menu())));
  q.exec();
  if (!catalog::rebuild_catalog_index(*conn)) throw std::runtime_error("catalog index");
  auto engine = engine::Engine::create(std::move(*conn));
  if (!engine) throw std::runtime_error(engine.error().display());
  const auto tls_dir = bench::bench_dir() / (std::string(name) + "-tls");
  std::filesystem::create_directories(tls_dir);
  auto identity = tls::TlsIdentity::load_or_generate(tls_dir);
  if (!identity) throw std::runtime_error(identity.error().message);
  return {std::shared_ptr<engine::Engine>(std::move(*engine)), *identity};
}

struct Device {
  std::string id, token;
};

Device pair_till(engine::Engine& engine, int n) {
  engine::PairRequest r{engine.devices().generate_pairing_code(), "Till " + std::to_string(n), "terminal", "1.2.0",
                        std::string("linux"), std::nullopt, std::nullopt};
  auto answer = engine.devices().pair_device(r);
  if (!answer) throw std::runtime_error(answer.error().display());
  return {answer->device_id, answer->device_token};
}

// One sale's commands, each sent by `send`, which answers the command's events.
template <class Send>
void one_sale(Send&& send, int n) {
  const auto opened = send("order.open", Json{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}});
  const std::string order = opened.at(0).at("orderId");
  std::int64_t total = 0;
  for (int line = 0; line < 5; ++line) {
    const int dish = (n * 5 + line) % 40;
    const auto added = send("item.add", Json{{"orderId", order},
                                            {"catalogItemId", "dish-" + std::to_string(dish)},
                                            {"brand", "main"},
                                            {"qty", 1},
                                            {"unitPriceMinor", 800 + 10 * dish}});
    total += added.at(0).at("payload").at("lineTotalMinor").template get<std::int64_t>();
  }
  const auto fired = send("order.send", Json{{"orderId", order}});
  for (const auto& ticket : fired)
    if (ticket.at("type") == "ticket.fired")
      send("ticket.bump", Json{{"ticketId", ticket.at("payload").at("ticketId")}, {"to", "served"}});
  send("tender.apply", Json{{"orderId", order}, {"method", "cash"}, {"amountMinor", total}});
}

void open_register(engine::Engine& engine) {
  records::Command c{util::uuid_v7(), "register.open", "bench", "ana", util::now_rfc3339_millis(),
                     Json{{"openingFloatMinor", 10000}}};
  if (auto opened = engine.handle_from(std::move(c), std::nullopt); !opened)
    throw std::runtime_error(opened.error().display());
}

// A till on one keep-alive TLS connection.
class Till {
 public:
  Till(std::uint16_t port, Device device)
      : device_(std::move(device)), ctx_(asio::ssl::context::tls_client), stream_(io_, ctx_) {
    ctx_.set_verify_mode(asio::ssl::verify_none);
    beast::get_lowest_layer(stream_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::get_lowest_layer(stream_).socket().set_option(tcp::no_delay(true));
    stream_.handshake(asio::ssl::stream_base::client);
  }

  std::string get(const std::string& target) {
    http::request<http::empty_body> req{http::verb::get, target, 11};
    headers(req);
    http::write(stream_, req);
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    http::read(stream_, buffer_, parser);
    return parser.release().body();
  }

  Json command(const std::string& kind, Json payload) {
    records::Command c{util::uuid_v7(), kind, device_.id, "ana", util::now_rfc3339_millis(), std::move(payload)};
    http::request<http::string_body> req{http::verb::post, "/v1/commands", 11};
    headers(req);
    req.set(http::field::content_type, "application/json");
    req.body() = records::write_text(records::to_json(c));
    req.prepare_payload();
    const auto t0 = std::chrono::steady_clock::now();
    http::write(stream_, req);
    http::response<http::string_body> res;
    http::read(stream_, buffer_, res);
    micros.push_back(since_us(t0));
    if (res.result() != http::status::ok) throw std::runtime_error(kind + ": " + res.body());
    return Json::parse(res.body()).at("events");
  }

  std::vector<double> micros;

 private:
  template <class R>
  void headers(R& req) {
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::authorization, "Bearer " + device_.token);
    req.set("X-Corvanto-Device", device_.id);
  }

  Device device_;
  asio::io_context io_;
  asio::ssl::context ctx_;
  beast::ssl_stream<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
};

struct Figures {
  std::vector<double> handle_from_rounds, lan_rounds;  // sales per second, round by round
  double handle_from_sales_per_s = 0;  // the median round
  double lan_sales_per_s = 0;
  double small_p99_us = 0, small_p50_us = 0;
  double idle_p99_us = 0, idle_p50_us = 0;
  double snapshot_p99_us = 0, snapshot_p50_us = 0;
  int snapshots = 0;
  std::size_t snapshot_bytes = 0;
} g;

// Sells `count` sales by `Engine::handle_from`, as a till's commands, numbered from `first`.
double sell_in_process(engine::Engine& engine, int first, int count) {
  const auto start = std::chrono::steady_clock::now();
  for (int n = first; n < first + count; ++n)
    one_sale(
        [&](const std::string& kind, Json payload) {
          records::Command c{util::uuid_v7(), kind, "till-1", "ana", util::now_rfc3339_millis(), std::move(payload)};
          auto handled = engine.handle_from(std::move(c), engine::Sender{"till-1", "terminal"});
          if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
          Json events = Json::array();
          for (const auto& e : handled->events) events.push_back(records::to_json(e));
          return events;
        },
        n);
  return count / (since_us(start) / 1e6);
}

// The tills' sales, `per_till` each, all at once, numbered from `first`; their request times
// gathered.
std::vector<double> run_tills(std::vector<std::unique_ptr<Till>>& tills, int first, int per_till, double* rate) {
  std::vector<std::vector<double>> times(tills.size());
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < tills.size(); ++i)
    threads.emplace_back([&, i] {
      Till& till = *tills[i];
      till.micros.clear();
      for (int n = 0; n < per_till; ++n)
        one_sale([&](const std::string& kind, Json payload) { return till.command(kind, std::move(payload)); },
                 first + static_cast<int>(i) * per_till + n);
      times[i] = std::move(till.micros);
    });
  for (auto& t : threads) t.join();
  if (rate) *rate = tills.size() * per_till / (since_us(start) / 1e6);
  std::vector<double> all;
  for (auto& t : times) all.insert(all.end(), t.begin(), t.end());
  return all;
}

std::vector<std::unique_ptr<Till>> connect_tills(std::uint16_t port, const std::vector<Device>& devices) {
  std::vector<std::unique_ptr<Till>> tills;
  for (const auto& d : devices) tills.push_back(std::make_unique<Till>(port, d));
  return tills;
}

// In process and over the wire in turns, each round the same number of sales on each side, each
// side on its own venue, both venues growing alike. The tills stay connected between rounds, as
// keep-alive tills do.
void BM_SalesRounds(benchmark::State& state) {
  auto local = open_master("handle_from.db");
  open_register(*local.engine);
  auto master = open_master("lan.db");
  open_register(*master.engine);
  std::vector<Device> devices;
  for (int i = 0; i < kClients; ++i) {
    devices.push_back(pair_till(*master.engine, i));
    pair_till(*local.engine, i);  // so that the two venues are alike
  }
  server::ServerOptions options;
  options.host = "127.0.0.1";
  auto lan = server::Server::start_tls(master.engine, master.identity, options);
  if (!lan) return state.SkipWithError(lan.error().c_str());
  auto tills = connect_tills((*lan)->port(), devices);
  const int per_round = round_sales();
  std::vector<double> times;
  for (auto _ : state) {
    for (int r = 0; r < rounds(); ++r) {
      g.handle_from_rounds.push_back(sell_in_process(*local.engine, r * per_round, per_round));
      double rate = 0;
      auto round_times = run_tills(tills, r * per_round, per_round / kClients, &rate);
      g.lan_rounds.push_back(rate);
      times.insert(times.end(), round_times.begin(), round_times.end());
    }
  }
  g.handle_from_sales_per_s = bench::median(g.handle_from_rounds);
  g.lan_sales_per_s = bench::median(g.lan_rounds);
  g.small_p50_us = percentile(times, 0.5);
  g.small_p99_us = percentile(times, 0.99);
  state.counters["handle_from sales/s"] = g.handle_from_sales_per_s;
  state.counters["lan sales/s"] = g.lan_sales_per_s;
}

void BM_LanDuringSnapshot(benchmark::State& state) {
  auto master = open_master("snapshot.db");
  master.engine->with_conn([](SQLite::Database& conn) {
    conn.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(kSnapshotOrders) +
              ") INSERT INTO orders (id, business_date, order_type, channel, brand, status, opened_by_staff_id, "
              "opened_at, created_at, updated_at, table_id, guest_count) SELECT printf('seed-%06d', i), "
              "'2026-03-01', 'dine_in', 'dine_in', 'main', 'closed', 'ana', '2026-03-01T12:00:00.000Z', "
              "'2026-03-01T12:00:00.000Z', '2026-03-01T12:00:00.000Z', 'T' || (i % 40), 2 FROM n");
    return 0;
  });
  open_register(*master.engine);
  std::vector<Device> devices;
  for (int i = 0; i < kClients; ++i) devices.push_back(pair_till(*master.engine, i));
  const Device reader = pair_till(*master.engine, 99);
  server::ServerOptions options;
  options.host = "127.0.0.1";
  auto lan = server::Server::start_tls(master.engine, master.identity, options);
  if (!lan) return state.SkipWithError(lan.error().c_str());
  const std::uint16_t port = (*lan)->port();
  auto tills = connect_tills(port, devices);
  // Idle and during a snapshot in turns, each turn the same sales, so that both p99s are of the
  // same database and of the same stretch of the machine's time. A turn during a snapshot lasts
  // until the snapshot under way is whole, so that none spills into the next idle turn.
  // Five turns: each turn's share of the sales still outlasts a good part of a snapshot.
  const int turns = std::min(5, std::max(1, sales() / kClients / 2));
  const int per_till = std::max(1, sales() / kClients / 2 / turns);
  Till device(port, reader);  // the snapshot reader keeps its connection, as the tills do
  std::vector<double> idle, busy;
  for (auto _ : state) {
    for (int turn = 0; turn < turns; ++turn) {
      const int first = 2 * turn * kClients * per_till;
      const auto quiet = run_tills(tills, first, per_till, nullptr);
      idle.insert(idle.end(), quiet.begin(), quiet.end());
      std::atomic<bool> done{false};
      std::thread fetcher([&] {
        do {
          g.snapshot_bytes = device.get("/v1/snapshot").size();
          ++g.snapshots;
        } while (!done);
      });
      const auto during = run_tills(tills, first + kClients * per_till, per_till, nullptr);
      busy.insert(busy.end(), during.begin(), during.end());
      done = true;
      fetcher.join();
    }
  }
  g.idle_p99_us = percentile(idle, 0.99);
  g.idle_p50_us = percentile(idle, 0.5);
  g.snapshot_p99_us = percentile(busy, 0.99);
  g.snapshot_p50_us = percentile(busy, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_SalesRounds", BM_SalesRounds)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LanDuringSnapshot", BM_LanDuringSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  const double lan_idle_p50 = g.small_p50_us, lan_idle_p99 = g.small_p99_us;
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(bench::bench_dir(), ignored);
  std::printf("%zu rounds of %d sales a side (handle_from, lan sales/s, ratio):", g.lan_rounds.size(), round_sales());
  for (std::size_t r = 0; r < g.lan_rounds.size(); ++r)
    std::printf(" %.0f/%.0f/%.2f", g.handle_from_rounds[r], g.lan_rounds[r], g.lan_rounds[r] / g.handle_from_rounds[r]);
  std::vector<double> ratios;
  for (std::size_t r = 0; r < g.lan_rounds.size(); ++r) ratios.push_back(g.lan_rounds[r] / g.handle_from_rounds[r]);
  std::printf("\nhandle_from %.1f sales/s; %d tills over the LAN %.1f sales/s (round medians); lan/handle_from = %.2f "
              "(median of the rounds' own ratios %.2f)\n",
              g.handle_from_sales_per_s, kClients, g.lan_sales_per_s, g.lan_sales_per_s / g.handle_from_sales_per_s,
              bench::median(ratios));
  std::printf("4 tills, small venue: request p50 %.0f us p99 %.0f us\n", lan_idle_p50, lan_idle_p99);
  std::printf("4 tills, %d-order venue: idle p50 %.0f us p99 %.0f us | during %d snapshots of %zu bytes p50 %.0f us "
              "p99 %.0f us; p99 during snapshot/idle p99 = %.2f\n",
              kSnapshotOrders, g.idle_p50_us, g.idle_p99_us, g.snapshots, g.snapshot_bytes, g.snapshot_p50_us,
              g.snapshot_p99_us, g.snapshot_p99_us / g.idle_p99_us);
}
