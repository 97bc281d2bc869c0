// A till's two shelf-label calls to its master over the LAN (TLS on loopback, the till's pinned
// client): `shelf_label_locate` answered at once by the master's screen (a thread standing in for
// it, answering each request the moment it hears it) against `shelf_label_standing` reading the
// master's published standing of LABELS labels. Wall-clock medians of SAMPLES calls each, in turns
// (each locate names a label of its own, as a repeat within 5 s is refused); goal: at most 2.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_files.hpp"
#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include "engine/engine.hpp"
#include "server/server.hpp"
#include "startup/startup.hpp"
#include "tls/identity.hpp"
#include "util/log.hpp"

namespace bench_shelf_labels {

using namespace corvanto;
using Clock = std::chrono::steady_clock;

// Used both to fill the standing and to check what the till reads back, so a partial reply fails
// the run instead of being timed.
constexpr int kLabels = 200;

// Takes its own copy, so sorting leaves the caller's samples in call order. An even count gives
// the upper of the two middle values: 30 samples give v[15], the 16th smallest. No samples give 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_LocateAgainstStanding(benchmark::State& state) {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine",
                           "corvanto_pos_core::server"})
    util::logger(area)->set_level(spdlog::level::err);
  const int samples = static_cast<int>(state.range(0));
  auto conn = startup::open(bench::fresh_path("shelf-labels-master.db"));
  if (!conn) throw std::runtime_error(conn.error().message);
  auto made = engine::Engine::create(std::move(*conn));
  if (!made) throw std::runtime_error(made.error().display());
  std::shared_ptr<engine::Engine> engine(std::move(*made));

  engine::PairRequest request{engine->devices().generate_pairing_code(), "Phone", "terminal", "1.2.0", std::string("linux"),
                              std::nullopt, std::nullopt};
  auto paired = engine->devices().pair_device(request);
  if (!paired) throw std::runtime_error(paired.error().display());
  // These writes go in before the server starts and before the first call. The upsert works
  // whether or not the setting already has a row, and the UPDATE relies on the row for the id that
  // pairing returned.
  engine->with_conn([&](SQLite::Database& db) {
    db.exec("INSERT INTO venue_config (key, value) VALUES ('shelfLabels.enabled', 'true') "
            "ON CONFLICT(key) DO UPDATE SET value = 'true'");
    SQLite::Statement q(db, "UPDATE device_registry SET policy = '{\"jobs\":[\"labels\"]}' WHERE id = ?1");
    q.bind(1, paired->device_id);
    q.exec();
  });
  engine::ShelfLabelStanding standing{"2026-12-30T09:00:00Z", {}};
  // Ids run from L10000 to L10199, apart from the B-numbered ones the locates use.
  for (int n = 0; n < kLabels; ++n)
    standing.labels.push_back({"esl", "L" + std::to_string(10000 + n), "current", std::nullopt});
  engine->live().set_labels_standing(standing);

  const auto tls_dir = bench::bench_dir() / "shelf-labels-tls";
  std::filesystem::create_directories(tls_dir);
  auto identity = tls::TlsIdentity::load_or_generate(tls_dir);
  if (!identity) throw std::runtime_error(identity.error().message);
  server::ServerOptions options;
  options.host = "127.0.0.1";
  auto lan = server::Server::start_tls(engine, *identity, options);
  if (!lan) throw std::runtime_error(lan.error());
  // The port is read back from the running server, and the pin is the fingerprint of the same
  // identity the server was started with.
  auto till = client::LanClient::new_with_pin_as("https://127.0.0.1:" + std::to_string((*lan)->port()),
                                                 paired->device_token, paired->device_id, identity->fingerprint());
  till.set_app_version("1.2.0");

  // The master's screen: every request answered the moment it is heard.
  std::atomic<bool> stop{false};
  // The subscription is made in the capture list, on this thread before the new one starts, so the
  // first locate already has a listener.
  std::thread screen([&, heard = engine->live().subscribe_locate()]() mutable {
    while (!stop) {
      // The 100 ms limit brings the loop back to check stop even when no request comes.
      auto got = heard.receive_for(std::chrono::milliseconds(100));
      if (got) engine->live().answer_locate(got->request_id, {true, std::nullopt});
    }
  });

  // Shared by the warm-up and the measured calls: with 30 samples the warm-up takes B0 to B4 and
  // the measured locates B5 to B34, so no label repeats.
  int next = 0;
  const auto locate = [&] {
    const auto t0 = Clock::now();
    auto answer = client::blocking<client::Result<engine::ShelfLabelLocateAnswer>>(
        [&] { return till.shelf_label_locate("esl", "B" + std::to_string(next++)); });
    // Fails both when the call itself returns an error and when the answer arrives but is not ok.
    if (!answer || !answer->ok) throw std::runtime_error("a locate was not answered with success");
    return ms(Clock::now() - t0);
  };
  const auto read = [&] {
    const auto t0 = Clock::now();
    auto answer = client::blocking<client::Result<std::optional<engine::ShelfLabelStanding>>>(
        [&] { return till.shelf_label_standing(); });
    // Checks in turn for a failed call, an absent standing and a wrong label count; the order
    // matters, as each test dereferences what the one before it proved.
    if (!answer || !*answer || (*answer)->labels.size() != kLabels) throw std::runtime_error("the standing was not read");
    return ms(Clock::now() - t0);
  };
  // Five untimed rounds, whose results are dropped, keep first-call costs out of the medians.
  for (int w = 0; w < 5; ++w) {
    locate();
    read();
  }
  std::vector<double> located, stood;
  for (auto _ : state) {
    located.clear();
    stood.clear();
    // Alternating the two calls spreads any drift in the machine's load over both medians.
    for (int s = 0; s < samples; ++s) {
      stood.push_back(read());
      located.push_back(locate());
    }
  }
  // Set before the join, which would otherwise never return. The thread uses stop and engine by
  // reference, so it must end before they go out of scope.
  stop = true;
  screen.join();
  // A ratio of medians, not a median of paired ratios: 3 ms against 2 ms gives 1.5.
  const double ratio = median(located) / median(stood);
  state.counters["locateMs"] = median(located);
  state.counters["standingMs"] = median(stood);
  state.counters["ratio"] = ratio;
  std::printf("{\"locateMs\": %.3f, \"standingMs\": %.3f, \"locateRatio\": %.3f}\n", median(located), median(stood),
              ratio);
}
// Arg is the number of samples of each call. The single iteration's own time covers all of them
// together, so the per-call figures are in the counters.
BENCHMARK(BM_LocateAgainstStanding)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace bench_shelf_labels

BENCHMARK_MAIN();
