// The token check every device request passes (`Engine::authenticate_device`: the hash, the
// lookup by hash under the engine lock, and the last-seen test), next to a bare indexed one-row
// SELECT of the same column on the same file, in one run. The figure "auth/select" is the p99 of
// the check over the p99 of the bare lookup.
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
#include "util/digest.hpp"
#include "util/log.hpp"

using namespace corvanto;

namespace {

constexpr int kDevices = 40;

std::map<std::string, double> g_p99;

struct Paired {
  std::shared_ptr<engine::Engine> engine;
  std::vector<std::string> tokens;
};

// A master with forty paired terminals, opened as the program opens its database.
Paired& paired() {
  static Paired* p = [] {
    util::logger("corvanto_pos_core::db")->set_level(spdlog::level::err);
    auto* made = new Paired;
    auto conn = startup::open(bench::fresh_path("devices.db"));
    made->engine = *engine::Engine::create(std::move(*conn));
    for (int i = 0; i < kDevices; ++i) {
      engine::PairRequest r{made->engine->devices().generate_pairing_code(), "Till " + std::to_string(i), "terminal", "1.0.0"};
      made->tokens.push_back(made->engine->devices().pair_device(r)->device_token);
    }
    return made;
  }();
  return *p;
}

void finish(benchmark::State& state, const std::string& name, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  g_p99[name] = p99;
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = p99;
}

void BM_AuthenticateDevice(benchmark::State& state) {
  Paired& p = paired();
  std::vector<double> micros;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& token = p.tokens[i++ % p.tokens.size()];
    const auto t0 = std::chrono::steady_clock::now();
    auto id = p.engine->devices().authenticate_device(token);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (!id || !*id) state.SkipWithError("a paired token was refused");
  }
  finish(state, "auth", micros);
}

// The same lookup by an already-made hash, on a second connection to the same file.
void BM_IndexedSelect(benchmark::State& state) {
  Paired& p = paired();
  std::vector<std::string> hashes;
  for (const auto& token : p.tokens) hashes.push_back(util::sha256_hex(token));
  SQLite::Database conn((bench::bench_dir() / "devices.db").string(), SQLite::OPEN_READONLY);
  SQLite::Statement q(conn, "SELECT id FROM device_registry WHERE lan_token_hash = ?1");
  std::vector<double> micros;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    q.reset();
    q.bind(1, hashes[i++ % hashes.size()]);
    const bool found = q.executeStep();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (!found) state.SkipWithError("no row");
  }
  finish(state, "select", micros);
}

}  // namespace

BENCHMARK(BM_IndexedSelect)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AuthenticateDevice)->Iterations(20000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_p99.count("auth") && g_p99.count("select"))
    std::printf("authenticate_device p99 %.2f us; indexed SELECT p99 %.2f us; auth/select = %.2f\n",
                g_p99["auth"], g_p99["select"], g_p99["auth"] / g_p99["select"]);
  paired().engine.reset();
  std::error_code ignored;
  std::filesystem::remove_all(bench::bench_dir(), ignored);
}
