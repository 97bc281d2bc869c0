// The install of a 100 MiB update from a feed on loopback over HTTPS (app/tests/update_feed.py,
// its test CA trusted through SSL_CERT_FILE), signed by Debian's `minisign` with the test key:
// `update_install` downloading and checking its signature and signed version (this build's
// package kind cannot replace itself, so it stops there, as it should) against `curl` fetching
// the same package and `minisign -V` checking it, in turns, wall-clock medians. The figures:
// "install/tools" (goal: at most 1.5) and "peak growth/package", how far this process's peak
// resident memory rose during an install, over the package's size (goal: at most 1.25). Then the
// 600 MiB bound outside the sanitizer: a refused oversize package's peak memory over its size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench_clock.hpp"
#include "bench_files.hpp"
#include "bench_memory.hpp"
#include "images/images.hpp"
#include "python_peer.hpp"
#include "updater.hpp"

namespace bench_updater {

namespace fs = std::filesystem;
namespace updater = corvanto::app::updater;

constexpr std::size_t kPackage = 100ull << 20;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string base64_of(const std::string& text) {
  return corvanto::images::to_base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

using corvanto::bench::restart_peak;
using corvanto::bench::seconds_since;
using corvanto::bench::status_kib;

// The fake feed serving `folder`, its test CA trusted as OpenSSL reads it.
std::unique_ptr<corvanto::test::PythonPeer> start_feed(const fs::path& folder) {
  auto feed = std::make_unique<corvanto::test::PythonPeer>("update_feed.py", std::vector<std::string>{folder.string()},
                                                           "the update feed");
  ::setenv("SSL_CERT_FILE", feed->facts()["ca"].get<std::string>().c_str(), 1);
  return feed;
}

void BM_UpdateInstall(benchmark::State& state) {
  const fs::path folder = corvanto::bench::bench_dir() / "feed";
  fs::create_directories(folder);
  const fs::path keys = fs::path(CORVANTO_TEST_DATA_DIR) / "update";
  const fs::path package = folder / "corvanto-0.7.1.bin";
  {
    std::string bytes(kPackage, '\0');
    std::uint64_t seed = 88172645463325252ull;
    for (auto& b : bytes) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      b = static_cast<char>(seed);
    }
    std::ofstream(package, std::ios::binary) << bytes;
  }
  const fs::path sig = folder / "corvanto-0.7.1.bin.minisig";
  if (std::system(fmt::format("minisign -S -s {} -m {} -x {} -t 'version:0.7.1' >/dev/null", (keys / "test.key").string(),
                              package.string(), sig.string())
                      .c_str()) != 0)
    return state.SkipWithError("the package could not be signed (minisign, scripts/setup)");
  std::unique_ptr<corvanto::test::PythonPeer> feed;
  try {
    feed = start_feed(folder);
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  const std::string ca = feed->facts()["ca"].get<std::string>();
  const std::string url = fmt::format("https://127.0.0.1:{}/files/{}", feed->facts()["port"].get<int>(),
                                      package.filename().string());
  const updater::UpdaterConfig config{.endpoints = {}, .pubkey = base64_of(read_text(keys / "test.pub")),
                                      .version = "0.7.0"};
  const updater::PendingUpdate release{"0.7.1", std::nullopt, std::nullopt, url, base64_of(read_text(sig)), "0.7.0"};
  const fs::path fetched = folder / "fetched.bin";
  const std::string tools = fmt::format("curl -s --fail --cacert {} -o {} {} && minisign -V -q -p {} -m {} -x {}", ca,
                                        fetched.string(), url, (keys / "test.pub").string(), fetched.string(),
                                        sig.string());
  std::vector<double> ours_s, tools_s;
  long growth_kib = 0;
  bool failed = false;
  for (auto _ : state) {
    for (int round = 0; round < 7 && !failed; ++round) {
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == (round % 2 == 0)) {
          updater::UpdaterState slot;
          slot.slot = release;
          std::size_t events = 0;
          const long before = status_kib("VmRSS");
          restart_peak();
          const auto t0 = std::chrono::steady_clock::now();
          const auto done = updater::update_install(config, slot, [&](const nlohmann::json&) { ++events; });
          const double took = seconds_since(t0);
          // Verified and then refused for the package kind: anything else is a failure here.
          if (done || done.error().find("cannot replace itself") == std::string::npos || events == 0) {
            std::fprintf(stderr, "update_install: %s\n", done ? "installed" : done.error().c_str());
            failed = true;
          }
          growth_kib = std::max(growth_kib, status_kib("VmHWM") - before);
          if (round) ours_s.push_back(took);
        } else {
          fs::remove(fetched);
          const auto t0 = std::chrono::steady_clock::now();
          if (std::system(tools.c_str()) != 0) failed = true;
          if (round) tools_s.push_back(seconds_since(t0));
        }
      }
    }
  }
  feed.reset();
  if (failed) return state.SkipWithError("an install or the tools failed");
  const double ratio = corvanto::bench::median(ours_s) / corvanto::bench::median(tools_s);
  const double growth = static_cast<double>(growth_kib) * 1024 / static_cast<double>(kPackage);
  state.counters["install/tools"] = ratio;
  state.counters["peak growth/package"] = growth;
  std::printf("100 MiB update: update_install p50 %.3f s, curl + minisign -V p50 %.3f s: install/tools = %.2f; "
              "peak resident growth %.1f MiB = %.3f of the package\n",
              corvanto::bench::median(ours_s), corvanto::bench::median(tools_s), ratio,
              static_cast<double>(growth_kib) / 1024, growth);
}
BENCHMARK(BM_UpdateInstall)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 600 MiB package, announced by its length and not, is refused by its size: the peak resident
// memory the install added, against the 600 MiB the feed sends (the bound: below 1).
void BM_OversizeRefused(benchmark::State& state) {
  const fs::path folder = corvanto::bench::bench_dir() / "feed-big";
  fs::create_directories(folder);
  std::unique_ptr<corvanto::test::PythonPeer> feed;
  try {
    feed = start_feed(folder);
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  constexpr std::uint64_t kBig = 600ull << 20;
  const updater::UpdaterConfig config{.endpoints = {}, .pubkey = "unused", .version = "0.7.0"};
  bool failed = false;
  for (auto _ : state) {
    for (const char* length : {"1", "0"}) {
      updater::UpdaterState slot;
      slot.slot = updater::PendingUpdate{"0.7.1", std::nullopt, std::nullopt,
                                         fmt::format("https://127.0.0.1:{}/big?n={}&length={}",
                                                     feed->facts()["port"].get<int>(), kBig, length),
                                         "c2ln", "0.7.0"};
      const long before = status_kib("VmRSS");
      restart_peak();
      const auto done = updater::update_install(config, slot, nullptr);
      const double grown = static_cast<double>(status_kib("VmHWM") - before) * 1024 / static_cast<double>(kBig);
      if (done || done.error() != "update install failed: the package is larger than 512 MiB") failed = true;
      state.counters[std::string(*length == '1' ? "declared" : "undeclared") + " peak/600 MiB"] = grown;
    }
  }
  if (failed) state.SkipWithError("a 600 MiB package was not refused by its size");
}
BENCHMARK(BM_OversizeRefused)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_updater

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(corvanto::bench::bench_dir(), ec);
  return 0;
}
