// Signing in on a window: verify_staff_pin through the dispatcher on a master (the throttle, the
// PIN check, the count, the legacy test, the person's permissions and the window's sign-in) set
// against one pin::verify of the same stored record in the same run. The record is stretched at
// the full cost new records get, so the derivation dominates both sides; the figure
// "vs_verify" is the command's mean processor time over the bare check's.
#include <time.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "app_state.hpp"
#include "bench_files.hpp"
#include "no_windows.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "pin/pin.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"
#include "bench_clock.hpp"

namespace {
using corvanto::bench::cpu_seconds;

using namespace corvanto;

using bench::NoWindows;

const std::string kProof = util::sha256_hex("2468");

struct Master {
  NoWindows shell;
  std::unique_ptr<app::AppState> state;
  std::unique_ptr<app::Dispatcher> dispatcher;
  std::string record;
};

Master& master() {
  static Master* m = [] {
    auto* made = new Master;
    const auto dir = bench::bench_dir() / "sign-in";
    std::filesystem::remove_all(dir);
    auto state = app::set_up_device(made->shell, dir, true);
    if (!state) throw std::runtime_error(state.error());
    made->state = std::move(*state);
    made->record = pin::store(kProof);
    app::master_engine(*made->state)->with_conn([&](SQLite::Database& conn) {
      if (!staff::create(conn, "Wes", "manager", std::nullopt, "w")) throw std::runtime_error("no staff");
      SQLite::Statement q(conn, "UPDATE staff SET pin_hash = ?1 WHERE id = 'w'");
      q.bind(1, made->record);
      q.exec();
    });
    made->dispatcher = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *made->state, nullptr,
                                                         [](std::function<void()> task) { task(); });
    return made;
  }();
  return *m;
}

void BM_VerifyStaffPin(benchmark::State& state) {
  Master& m = master();
  std::int64_t n = 0;
  const double start = cpu_seconds();
  for (auto _ : state) {
    bool accepted = false;
    m.dispatcher->invoke(app::Call{"verify_staff_pin", app::Json{{"staffId", "w"}, {"pinProof", kProof}}, "main",
                                   [&](app::Answer a) { accepted = a.ok && a.value == "accepted"; }});
    if (!accepted) state.SkipWithError("the PIN was not accepted");
    ++n;
  }
  const double command_mean = (cpu_seconds() - start) / static_cast<double>(n);
  const double verify_start = cpu_seconds();
  for (std::int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(pin::verify(m.record, kProof));
  const double verify_mean = (cpu_seconds() - verify_start) / static_cast<double>(n);
  state.counters["verify_ms"] = verify_mean * 1e3;
  state.counters["vs_verify"] = command_mean / verify_mean;
}

BENCHMARK(BM_VerifyStaffPin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(corvanto::bench::bench_dir(), ec);
  return 0;
}
