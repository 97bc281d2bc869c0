// Replica lag on loopback: a till follows its master over the pinned link while the master takes
// 50 commands a second; each event's lag runs from the moment the master's windows are handed it
// (its broadcast) to the moment the replica has stored it and hands it to its own windows, both on
// CLOCK_MONOTONIC. The baseline, in the same run: WebSocket ping/pong round trips over a second
// stream on the same pinned TLS configuration. The figure: "lag p99 / ping p99" (at most 4).
//
// The snapshot: a venue of 50,000 orders and 20,000 order lines, built by the master, sent over the
// pinned link and loaded by a fresh replica (its whole re-sync, the reference data included),
// against `sqlite3 .backup` of the master's file in the same run (at most 10 times it), taken in
// rounds of one and then the other (CORVANTO_BENCH_ROUNDS, 7 unless set), the figure being the ratio
// of the two median rounds; and the process's peak resident growth during a re-sync against the
// body's bytes (at most 3 times; the largest round's).
// The master serves from the same process, so its share of the growth counts against the replica.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include "bench_clock.hpp"
#include "bench_files.hpp"
#include "catalog/index.hpp"
#include "client/lan_client.hpp"
#include "db/db.hpp"
#include "engine/engine.hpp"
#include "replica/replica.hpp"
#include "replica/session.hpp"
#include "server/server.hpp"
#include "startup/startup.hpp"
#include "tls/identity.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "records/json_text.hpp"
#include "util/uuid.hpp"

using namespace corvanto;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;
using Json = records::Json;

int commands() {
  if (const char* n = std::getenv("CORVANTO_BENCH_COMMANDS")) return std::max(50, std::atoi(n));
  return 1000;  // 20 seconds at 50 a second
}
constexpr auto kCommandGap = std::chrono::milliseconds(20);
constexpr int kPings = 500;

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(values.size() * p))];
}

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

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

// The master's device server on loopback with a TLS identity of its own under the bench folder,
// and a till's client pinned to it.
struct Served {
  std::unique_ptr<server::Server> lan;
  std::string fingerprint;
  std::string url;

  client::LanClient till_client(const Device& till) const {
    auto made = client::LanClient::new_with_pin_as(url, till.token, till.id, fingerprint);
    made.set_app_version("1.2.0");
    return made;
  }
};

Served serve(const std::shared_ptr<engine::Engine>& engine, const std::string& name) {
  const auto tls_dir = bench::bench_dir() / (name + "-tls");
  std::filesystem::create_directories(tls_dir);
  auto identity = tls::TlsIdentity::load_or_generate(tls_dir);
  if (!identity) throw std::runtime_error(identity.error().message);
  server::ServerOptions options;
  options.host = "127.0.0.1";
  auto lan = server::Server::start_tls(engine, *identity, options);
  if (!lan) throw std::runtime_error(lan.error());
  const std::string url = "https://127.0.0.1:" + std::to_string((*lan)->port());
  return {std::move(*lan), identity->fingerprint(), url};
}

// When each (epoch, seq) reached one side.
class Arrivals {
 public:
  void note(const records::Event& e) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    at_.emplace(std::pair{e.epoch, e.seq}, now);
  }
  std::map<std::pair<std::int64_t, std::int64_t>, Clock::time_point> taken() {
    std::lock_guard lock(mutex_);
    return at_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return at_.size();
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::int64_t, std::int64_t>, Clock::time_point> at_;
};

std::thread listen(util::Broadcast<records::Event>::Receiver source, Arrivals& into) {
  return std::thread([source = std::move(source), &into]() mutable {
    for (;;) {
      auto got = source.receive();
      if (got) into.note(*got);
      else if (!got.error().lagged()) return;
    }
  });
}

// Ping/pong round trips on a stream of its own, opened like the replica's (same pinned context,
// same device headers) after its hello; the master's reading side answers each one.
std::vector<double> ping_pong(const client::LanClient& lan, std::pair<std::int64_t, std::int64_t> head) {
  std::vector<double> rtts;
  asio::io_context ioc;
  auto tls = lan.ws_connector();
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(ioc, *tls->context);
  auto endpoint = client::endpoint_of(lan.master_url());
  asio::ip::tcp::resolver resolver(ioc);
  beast::get_lowest_layer(ws).connect(resolver.resolve(endpoint->host, endpoint->port));
  ws.next_layer().handshake(asio::ssl::stream_base::client);
  ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& req) {
    req.set(beast::http::field::authorization, "Bearer " + lan.token());
    req.set("X-Corvanto-Version", lan.app_version());
    req.set("X-Corvanto-Device", lan.device_id());
  }));
  ws.handshake(endpoint->host + ":" + endpoint->port, "/v1/stream");
  // The hello first, at the master's head: a stream that opens with a ping is dropped.
  ws.text(true);
  ws.write(asio::buffer(records::write_text(Json{{"type", "hello"},
                                                 {"deviceId", lan.device_id()},
                                                 {"lastEpoch", head.first},
                                                 {"lastSeq", head.second},
                                                 {"appVersion", lan.app_version()}}))); 
  Clock::time_point sent;
  bool ponged = false;
  ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::pong) {
      rtts.push_back(us(Clock::now() - sent));
      ponged = true;
    }
  });
  bool closed = false;
  beast::flat_buffer buffer;
  // Whatever the master sends is read and dropped; the reading is what answers the pongs.
  asio::co_spawn(
      ioc,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          beast::error_code ec;
          co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
          if (ec) {
            if (ec != asio::error::operation_aborted) std::fprintf(stderr, "ping stream ended: %s\n", ec.message().c_str());
            break;
          }
          buffer.consume(buffer.size());
        }
        closed = true;
      },
      asio::detached);
  asio::co_spawn(
      ioc,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer gap(ioc);
        for (int i = 0; i < kPings && !closed; ++i) {
          ponged = false;
          sent = Clock::now();
          beast::error_code ec;
          co_await ws.async_ping({}, asio::redirect_error(asio::use_awaitable, ec));
          if (ec) {
            std::fprintf(stderr, "ping failed: %s\n", ec.message().c_str());
            break;
          }
          const auto give_up = Clock::now() + std::chrono::seconds(2);
          while (!ponged && !closed && Clock::now() < give_up) {
            gap.expires_after(std::chrono::microseconds(20));
            co_await gap.async_wait(asio::use_awaitable);
          }
          gap.expires_after(std::chrono::milliseconds(5));
          co_await gap.async_wait(asio::use_awaitable);
        }
        beast::get_lowest_layer(ws).cancel();
        beast::get_lowest_layer(ws).close();
      },
      asio::detached);
  ioc.run();
  return rtts;
}

struct Figures {
  double lag_p50 = 0, lag_p99 = 0, ping_p50 = 0, ping_p99 = 0;
  std::size_t events = 0, missing = 0;
};

// Argument 1: both databases on disk, where each commit waits for its flush: in
// CORVANTO_BENCH_DISK_DIR, else the folder the bench runs in (a build tree, on disk). 0: the bench
// folder (tmpfs unless set otherwise).
std::filesystem::path disk_dir() {
  const char* set = std::getenv("CORVANTO_BENCH_DISK_DIR");
  return (set ? std::filesystem::path(set) : std::filesystem::current_path()) /
         ("corvanto-bench-disk-" + std::to_string(::getpid()));
}

std::filesystem::path lag_path(const benchmark::State& state, const char* name) {
  if (state.range(0) == 0) return bench::fresh_path(name);
  const auto dir = disk_dir();
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  return path;
}

void BM_ReplicaLag(benchmark::State& state) {
  Figures g;
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine",
                           "corvanto_pos_core::server", "corvanto_pos_core::replica", "corvanto_pos_core::client"})
    util::logger(area)->set_level(spdlog::level::err);
  auto conn = startup::open(lag_path(state, "lag-master.db"));
  if (!conn) throw std::runtime_error(conn.error().message);
  // One brand with one dish, as a venue that takes orders has.
  const Json menu{{"brands", Json::array({Json{{"brand", "main"},
                                               {"sections", Json::array({Json{{"id", "mains"},
                                                                             {"items", Json::array({Json{{"id", "dish"},
                                                                                                         {"name", Json{{"en", "dish"}}},
                                                                                                         {"priceMinor", 800},
                                                                                                         {"taxRate", "std"}}})}}})}}})}};
  conn->exec("INSERT INTO venue_config (key, value) VALUES ('tax.rates', '[{\"id\":\"std\",\"bp\":2000}]')");
  SQLite::Statement q(*conn, "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) "
                             "VALUES ('main', 'e1', ?1, '2026-01-01T00:00:00.000Z')");
  q.bind(1, *catalog::normalise_menu(records::write_text(menu)));
  q.exec();
  if (!catalog::rebuild_catalog_index(*conn)) throw std::runtime_error("catalog index");
  auto made = engine::Engine::create(std::move(*conn));
  if (!made) throw std::runtime_error(made.error().display());
  std::shared_ptr<engine::Engine> engine(std::move(*made));
  auto master = serve(engine, "lag");
  auto lan_client = master.till_client(pair_till(*engine, 1));
  auto replica_db = db::open(lag_path(state, "lag-replica.db"));
  if (!replica_db) throw std::runtime_error(replica_db.error().message);
  auto store = replica::Replica::open(std::make_unique<SQLite::Database>(std::move(*replica_db)));
  if (!store) throw std::runtime_error(store.error().display());
  auto& shared = *new replica::SharedReplica(std::move(*store));
  auto& channels = *new replica::Channels();

  Arrivals on_master, on_replica;
  auto master_listener = listen(engine->subscribe(), on_master);
  auto replica_listener = listen(channels.events.subscribe(), on_replica);
  asio::io_context session_io;
  // The baseline's pings go on the replica's own stream, every 7 ms so as not to keep step with
  // the commands.
  replica::SessionLimits limits;
  limits.probe = std::make_shared<replica::PingProbe>(std::chrono::milliseconds(7));
  asio::co_spawn(session_io, replica::session(lan_client, replica::stream_url_of(master.url), shared, channels, limits),
                 [](std::exception_ptr, replica::SessionEnd) {});
  std::thread session_thread([&] { session_io.run(); });
  while (channels.status.get().word != replica::LinkWord::live) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  for (auto _ : state) {
    auto next = Clock::now();
    for (int i = 0; i < commands(); ++i) {
      std::this_thread::sleep_until(next);
      next += kCommandGap;
      records::Command c{util::uuid_v7(), "order.open", "bench", "ana", util::now_rfc3339_millis(),
                         Json{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}};
      if (auto opened = engine->handle_from(std::move(c), std::nullopt); !opened)
        throw std::runtime_error(opened.error().display());
    }
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (on_replica.size() < on_master.size() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  auto sent = on_master.taken();
  auto got = on_replica.taken();
  std::vector<double> lags;
  for (const auto& [key, at] : sent) {
    auto found = got.find(key);
    if (found == got.end()) {
      ++g.missing;
      continue;
    }
    lags.push_back(us(found->second - at));
  }
  g.events = lags.size();
  g.lag_p50 = percentile(lags, 0.50);
  g.lag_p99 = percentile(lags, 0.99);

  std::vector<double> rtts;
  for (auto rtt : limits.probe->round_trips()) rtts.push_back(us(rtt));
  g.ping_p50 = percentile(rtts, 0.50);
  g.ping_p99 = percentile(rtts, 0.99);
  // The earlier baseline beside it: pings on a second stream of the same pinned configuration,
  // alone once the commands are over.
  auto ping_client = master.till_client(pair_till(*engine, 2));
  const auto apart = ping_pong(ping_client, engine->copies().head());

  // The session and the server end; the stores, their listeners and the engine are left to the
  // process's exit, which ends right after the figures are written.
  session_io.stop();
  session_thread.join();
  master.lan->stop();
  master_listener.detach();
  replica_listener.detach();
  new auto(std::move(engine));
  new auto(std::move(master.lan));

  state.counters["lag_p50_us"] = g.lag_p50;
  state.counters["lag_p99_us"] = g.lag_p99;
  state.counters["ping_p50_us"] = g.ping_p50;
  state.counters["ping_p99_us"] = g.ping_p99;
  state.counters["pings"] = static_cast<double>(rtts.size());
  state.counters["second_stream_ping_p99_us"] = percentile(apart, 0.99);
  state.counters["events"] = static_cast<double>(g.events);
  state.counters["missing"] = static_cast<double>(g.missing);
  state.counters["lag_p99/ping_p99"] = g.ping_p99 > 0 ? g.lag_p99 / g.ping_p99 : 0;
}
BENCHMARK(BM_ReplicaLag)->ArgName("disk")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The replica's own share of the lag: the master's events applied one by one to a fresh replica
// (insert, projection, cursor and commit), each timed alone; argument 1 on disk as above. The
// rest of the lag is the stream: the server's send, the link, the read and the hand-over.
void BM_ReplicaApply(benchmark::State& state) {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine"})
    util::logger(area)->set_level(spdlog::level::err);
  auto conn = startup::open(bench::fresh_path("apply-master.db"));
  if (!conn) throw std::runtime_error(conn.error().message);
  auto made = engine::Engine::create(std::move(*conn));
  if (!made) throw std::runtime_error(made.error().display());
  std::shared_ptr<engine::Engine> engine(std::move(*made));
  auto heard = engine->subscribe();
  std::vector<records::Event> events;
  for (int i = 0; i < 1000; ++i) {
    records::Command c{util::uuid_v7(), "order.open", "bench", "ana", util::now_rfc3339_millis(),
                       Json{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}};
    if (auto opened = engine->handle_from(std::move(c), std::nullopt); !opened)
      throw std::runtime_error(opened.error().display());
    while (auto got = heard.try_receive()) events.push_back(std::move(*got));
  }
  std::vector<double> took;
  for (auto _ : state) {
    auto replica_db = db::open(lag_path(state, "apply-replica.db"));
    if (!replica_db) throw std::runtime_error(replica_db.error().message);
    if (!replica::Replica::persist_cursor(*replica_db, events.front().epoch, events.front().seq - 1))
      throw std::runtime_error("cursor");
    auto store = replica::Replica::open(std::make_unique<SQLite::Database>(std::move(*replica_db)));
    if (!store) throw std::runtime_error(store.error().display());
    for (const auto& e : events) {
      const auto t0 = Clock::now();
      if (auto applied = store->apply(e); !applied) throw std::runtime_error(applied.error().display());
      took.push_back(us(Clock::now() - t0));
    }
  }
  new auto(std::move(engine));
  state.counters["events"] = static_cast<double>(took.size());
  state.counters["apply_p50_us"] = percentile(took, 0.50);
  state.counters["apply_p99_us"] = percentile(took, 0.99);
}
BENCHMARK(BM_ReplicaApply)->ArgName("disk")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident kilobytes of this process: now ("VmRSS") or at its peak since the last reset ("VmHWM").
long status_kb(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

// Starts a new peak: the kernel's high-water mark drops to the present resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr int kOrders = 50'000;

// The snapshot's rounds, each the baseline and then the re-sync.
int snapshot_rounds() {
  if (const char* n = std::getenv("CORVANTO_BENCH_ROUNDS")) return std::max(1, std::atoi(n));
  return 7;
}
constexpr int kItems = 20'000;

void fill_venue(SQLite::Database& conn) {
  SQLite::Transaction tx(conn);
  conn.exec(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
      "INSERT INTO orders (id, business_date, order_number, order_type, channel, brand, table_id, status, "
      "opened_by_staff_id, closed_by_staff_id, opened_at, closed_at, guest_count, note, currency, currency_digits, "
      "price_list_id, created_at, updated_at) "
      "SELECT printf('018f%04x-0000-7000-8000-%012d', i % 65536, i), '2026-12-' || printf('%02d', 1 + i % 28), "
      "i, 'dine_in', 'dine_in', 'main', 'T' || (i % 40), CASE WHEN i % 10 = 0 THEN 'open' ELSE 'closed' END, "
      "'ana', 'ana', '2026-12-01T12:00:00.000Z', '2026-12-01T13:05:00.000Z', 1 + i % 6, "
      "CASE WHEN i % 7 = 0 THEN 'no onions, window seat' END, 'EUR', 2, 'standard', "
      "'2026-12-01T12:00:00.000Z', '2026-12-01T13:05:00.000Z' FROM n",
      kOrders));
  conn.exec(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
      "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, name_i18n, qty, unit_price_minor, "
      "line_total_minor, course, status, prep_area, vat_bp, stock_components, created_at, updated_at) "
      "SELECT printf('018f%04x-1111-7000-8000-%012d', i % 65536, i), "
      "printf('018f%04x-0000-7000-8000-%012d', (i * 2) % 65536, i * 2), 'dish-' || (i % 300), 'main', "
      "'Dish number ' || (i % 300), '{{\"en\":\"Dish number ' || (i % 300) || '\"}}', 1 + i % 3, 850, "
      "850 * (1 + i % 3), 1, 'sent', 'kitchen', 2000, '[{{\"sku\":\"flour\",\"qtyMilli\":120}}]', "
      "'2026-12-01T12:01:00.000Z', '2026-12-01T12:01:00.000Z' FROM n",
      kItems));
  tx.commit();
}

// For comparison: the body read whole, decoded into one tree and loaded from it.
asio::awaitable<client::Result<void>> held_whole(const client::LanClient& client, replica::SharedReplica& store) {
  auto snapshot = co_await client.snapshot();
  if (!snapshot) co_return std::unexpected(snapshot.error());
  auto reference = co_await client.reference_unless_images(std::nullopt);
  if (!reference) co_return std::unexpected(reference.error());
  auto loaded = store.with([&](replica::Replica& r) -> replica::Result<void> {
    if (auto l = r.load_snapshot(*snapshot); !l) return l;
    return r.apply_reference(*reference);
  });
  if (!loaded) co_return std::unexpected(client::ClientError::replica(loaded.error().display()));
  co_return client::Result<void>{};
}

// Argument 1: the re-sync as the replica runs it (the body read into a side database while it
// downloads, then copied in); 0: held whole.
void BM_Snapshot(benchmark::State& state) {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine",
                           "corvanto_pos_core::server", "corvanto_pos_core::replica", "corvanto_pos_core::client"})
    util::logger(area)->set_level(spdlog::level::err);
  const auto master_path = bench::fresh_path("snap-master.db");
  auto conn = startup::open(master_path);
  if (!conn) throw std::runtime_error(conn.error().message);
  fill_venue(*conn);
  conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  auto made = engine::Engine::create(std::move(*conn));
  if (!made) throw std::runtime_error(made.error().display());
  std::shared_ptr<engine::Engine> engine(std::move(*made));

  // The body's size, from the master's own writer.
  std::size_t body_bytes = 0;
  const auto c0 = Clock::now();
  if (auto counted = engine->copies().snapshot([&](std::string_view piece) {
        body_bytes += piece.size();
        return true;
      });
      !counted)
    throw std::runtime_error(counted.error().display());
  const double build_ms = std::chrono::duration<double, std::milli>(Clock::now() - c0).count();

  auto master = serve(engine, "snap");
  auto lan_client = master.till_client(pair_till(*engine, 1));

  // The baseline: the sqlite3 program copying the master's file with its own backup.
  const auto copy_path = bench::fresh_path("snap-backup.db");
  const std::string backup = fmt::format("sqlite3 '{}' \".backup '{}'\"", master_path.string(), copy_path.string());
  // Rounds of the baseline and the re-sync in turns, so that both halves of the figure see the
  // same machine: on a shared machine the same build's re-sync moves by a third from one minute
  // to the next.
  std::vector<double> backup_ms, load_ms, ratios;
  long grown_kb = 0;
  std::int64_t orders_loaded = 0, items_loaded = 0;
  for (auto _ : state) {
    for (int round = 0; round < snapshot_rounds(); ++round) {
      bench::fresh_path("snap-backup.db");  // each round's copy made anew, as the first
      const auto b0 = Clock::now();
      if (std::system(backup.c_str()) != 0) throw std::runtime_error("sqlite3 .backup failed");
      backup_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - b0).count());

      auto replica_db = db::open(bench::fresh_path("snap-replica.db"));
      if (!replica_db) throw std::runtime_error(replica_db.error().message);
      auto store = replica::Replica::open(std::make_unique<SQLite::Database>(std::move(*replica_db)));
      if (!store) throw std::runtime_error(store.error().display());
      replica::SharedReplica shared(std::move(*store));
      ::malloc_trim(0);
      const long before_kb = status_kb("VmRSS:");
      reset_peak();
      asio::io_context io;
      client::Result<void> synced;
      const auto t0 = Clock::now();
      if (state.range(0) == 1) {
        asio::co_spawn(io, replica::resync(lan_client, shared),
                       [&](std::exception_ptr, client::Result<void> r) { synced = std::move(r); });
      } else {
        asio::co_spawn(io, held_whole(lan_client, shared),
                       [&](std::exception_ptr, client::Result<void> r) { synced = std::move(r); });
      }
      io.run();
      load_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      ratios.push_back(load_ms.back() / backup_ms.back());
      grown_kb = std::max(grown_kb, status_kb("VmHWM:") - before_kb);
      if (!synced) throw std::runtime_error(synced.error().display());
      shared.with([&](replica::Replica& r) {
        orders_loaded = r.conn().execAndGet("SELECT count(*) FROM orders").getInt64();
        items_loaded = r.conn().execAndGet("SELECT count(*) FROM order_items").getInt64();
      });
    }
  }
  std::printf("%zu rounds (backup ms, re-sync ms, ratio):", load_ms.size());
  for (std::size_t r = 0; r < load_ms.size(); ++r) std::printf(" %.0f/%.0f/%.1f", backup_ms[r], load_ms[r], ratios[r]);
  std::printf("\n");
  // Where the time goes, for the streamed form: the download alone (into a file), then the load
  // of that file alone (read, staged and copied in), one after the other.
  double download_ms = 0, file_load_ms = 0;
  if (state.range(0) == 1) {
    auto replica_db = db::open(bench::fresh_path("snap-replica.db"));
    if (!replica_db) throw std::runtime_error(replica_db.error().message);
    auto store = replica::Replica::open(std::make_unique<SQLite::Database>(std::move(*replica_db)));
    if (!store) throw std::runtime_error(store.error().display());
    const auto spool = bench::fresh_path("snap-body.json");
    asio::io_context io;
    const auto d0 = Clock::now();
    asio::co_spawn(io, lan_client.snapshot_to(spool), [](std::exception_ptr, client::Result<void>) {});
    io.run();
    const auto d1 = Clock::now();
    if (auto loaded = store->load_snapshot_file(spool); !loaded) throw std::runtime_error(loaded.error().display());
    download_ms = std::chrono::duration<double, std::milli>(d1 - d0).count();
    file_load_ms = std::chrono::duration<double, std::milli>(Clock::now() - d1).count();
  }
  master.lan->stop();
  new auto(std::move(engine));
  new auto(std::move(master.lan));

  const auto file_bytes = std::filesystem::file_size(master_path);
  // A venue this size is 150 MB of files in memory-backed /dev/shm: none kept after the run.
  for (const char* name : {"snap-master.db", "snap-backup.db", "snap-replica.db", "snap-body.json"})
    bench::fresh_path(name);

  state.counters["build_ms"] = build_ms;
  state.counters["download_ms"] = download_ms;
  state.counters["file_load_ms"] = file_load_ms;
  state.counters["body_mb"] = static_cast<double>(body_bytes) / 1e6;
  state.counters["file_mb"] = static_cast<double>(file_bytes) / 1e6;
  // The figure: the ratio of the two halves' median rounds; the median of the rounds' own ratios beside it.
  state.counters["backup_ms"] = bench::median(backup_ms);
  state.counters["resync_ms"] = bench::median(load_ms);
  state.counters["resync/backup"] = state.counters["backup_ms"] > 0 ? state.counters["resync_ms"] / state.counters["backup_ms"] : 0;
  // By bytes moved: the copy moves the file, the re-sync its body; each one's bytes a second, and
  // the figure the re-sync's time per byte over the copy's.
  const double backup_bps = static_cast<double>(file_bytes) / (bench::median(backup_ms) / 1e3);
  const double resync_bps = static_cast<double>(body_bytes) / (bench::median(load_ms) / 1e3);
  state.counters["backup_MB/s"] = backup_bps / 1e6;
  state.counters["resync_MB/s"] = resync_bps / 1e6;
  state.counters["per_byte_resync/backup"] = resync_bps > 0 ? backup_bps / resync_bps : 0;
  std::printf("by bytes moved: backup %zu bytes at %.1f MB/s, re-sync %zu bytes at %.1f MB/s: %.2f times the copy's "
              "time per byte\n",
              static_cast<std::size_t>(file_bytes), backup_bps / 1e6, body_bytes, resync_bps / 1e6,
              resync_bps > 0 ? backup_bps / resync_bps : 0);
  state.counters["round_ratio_median"] = bench::median(ratios);
  state.counters["peak_growth_mb"] = static_cast<double>(grown_kb) / 1e3;
  state.counters["growth/body"] = body_bytes ? static_cast<double>(grown_kb) * 1024 / static_cast<double>(body_bytes) : 0;
  state.counters["orders"] = static_cast<double>(orders_loaded);
  state.counters["order_items"] = static_cast<double>(items_loaded);
}
BENCHMARK(BM_Snapshot)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int fresh_events() {
  if (const char* n = std::getenv("CORVANTO_BENCH_EVENTS")) return std::max(100, std::atoi(n));
  return 20'000;
}

// A fresh till joining a venue with a long event log: its session loads the snapshot and then
// says where it stands. The figure: from the moment the snapshot is in (the replica's cursor
// leaves 0) to "live", at most a second; the load's own time beside it.
void BM_FreshReplicaLive(benchmark::State& state) {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine",
                           "corvanto_pos_core::server", "corvanto_pos_core::replica", "corvanto_pos_core::client"})
    util::logger(area)->set_level(spdlog::level::err);
  auto conn = startup::open(bench::fresh_path("live-master.db"));
  if (!conn) throw std::runtime_error(conn.error().message);
  fill_venue(*conn);
  auto made = engine::Engine::create(std::move(*conn));
  if (!made) throw std::runtime_error(made.error().display());
  std::shared_ptr<engine::Engine> engine(std::move(*made));
  for (int i = 0; i < fresh_events(); ++i) {
    records::Command c{util::uuid_v7(), "order.open", "bench", "ana", util::now_rfc3339_millis(),
                       Json{{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}};
    if (auto opened = engine->handle_from(std::move(c), std::nullopt); !opened)
      throw std::runtime_error(opened.error().display());
  }
  auto master = serve(engine, "live");
  auto lan_client = master.till_client(pair_till(*engine, 1));
  double loaded_ms = 0, live_ms = 0;
  for (auto _ : state) {
    auto replica_db = db::open(bench::fresh_path("live-replica.db"));
    if (!replica_db) throw std::runtime_error(replica_db.error().message);
    auto store = replica::Replica::open(std::make_unique<SQLite::Database>(std::move(*replica_db)));
    if (!store) throw std::runtime_error(store.error().display());
    auto& shared = *new replica::SharedReplica(std::move(*store));
    auto& channels = *new replica::Channels();
    asio::io_context session_io;
    const auto t0 = Clock::now();
    asio::co_spawn(session_io, replica::session(lan_client, replica::stream_url_of(master.url), shared, channels),
                   [](std::exception_ptr, replica::SessionEnd) {});
    std::thread session_thread([&] { session_io.run(); });
    const auto give_up = t0 + std::chrono::seconds(60);
    std::optional<Clock::time_point> loaded, live;
    while (!live && Clock::now() < give_up) {
      if (!loaded && shared.with([](replica::Replica& r) { return r.seq() != 0; })) loaded = Clock::now();
      if (channels.status.get().word == replica::LinkWord::live) live = Clock::now();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    session_io.stop();
    session_thread.join();
    if (!loaded || !live) throw std::runtime_error("the fresh replica was not live within a minute");
    loaded_ms = std::chrono::duration<double, std::milli>(*loaded - t0).count();
    live_ms = std::chrono::duration<double, std::milli>(*live - t0).count();
  }
  master.lan->stop();
  new auto(std::move(engine));
  new auto(std::move(master.lan));
  std::printf("fresh replica: snapshot in after %.0f ms, live %.0f ms after it\n", loaded_ms, live_ms - loaded_ms);
  state.counters["events"] = fresh_events();
  state.counters["snapshot_in_ms"] = loaded_ms;
  state.counters["live_ms"] = live_ms;
  state.counters["live_after_snapshot_ms"] = live_ms - loaded_ms;
}
BENCHMARK(BM_FreshReplicaLive)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bench's own folders go when it ends, however it ends: the TLS identities and databases
// under the bench folder (in /dev/shm by default) and the on-disk folder of the lag's databases.
void remove_own_folders() {
  std::error_code ignored;
  std::filesystem::remove_all(bench::bench_dir(), ignored);
  std::filesystem::remove_all(disk_dir(), ignored);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_replica: %s\n", e.what());
    remove_own_folders();
    return 1;
  }
  benchmark::Shutdown();
  remove_own_folders();
  return 0;
}
