// The cameras' two hot paths on a master, each against the nearest plain work in the same run:
// - "frame/image": `camera_frame` of a cached 200 KB still through the dispatcher, against
//   `images_get` of a cached picture of the same bytes (both answer the bytes in Base64), in
//   this thread's processor time; goal: at most 1.5;
// - "relay/direct": 64 MiB of fragmented MP4 read through `camera_stream_socket`'s loopback relay
//   from the restreamer stand-in (app/tests/fakes/restreamer_standin.py), against the same client
//   reading the stand-in's socket directly, in turns, wall-clock medians; goal: at most 1.3.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "app_state.hpp"
#include "bench_clock.hpp"
#include "bench_files.hpp"
#include "no_windows.hpp"
#include "bench_memory.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "engine/engine.hpp"
#include "images/cache.hpp"
#include "standin_peer.hpp"

namespace bench_cameras {

using namespace corvanto;
namespace beast = boost::beast;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

using bench::NoWindows;

struct Master {
  NoWindows shell;
  std::unique_ptr<app::AppState> state;
  std::unique_ptr<app::Dispatcher> dispatcher;
};

Master& master() {
  static Master* m = [] {
    auto* made = new Master;
    const auto dir = bench::bench_dir() / "cameras";
    std::filesystem::remove_all(dir);
    auto state = app::set_up_device(made->shell, dir, true);
    if (!state) throw std::runtime_error(state.error());
    made->state = std::move(*state);
    made->dispatcher = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *made->state, nullptr,
                                                         [](std::function<void()> task) { task(); });
    return made;
  }();
  return *m;
}

// The call's answer text, or an empty one when it failed.
std::string call(Master& m, const char* name, app::Json payload) {
  std::string text;
  m.dispatcher->invoke(app::Call{name, std::move(payload), "main", [&](app::Answer a) {
                                   if (a.ok) text = a.value.text();
                                 }});
  return text;
}

// --- The still -----------------------------------------------------------------------------

void BM_CameraFrame(benchmark::State& state) {
  Master& m = master();
  std::string still(200 * 1000, '\0');
  std::uint64_t seed = 88172645463325252ull;
  for (auto& b : still) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    b = static_cast<char>(seed);
  }
  auto engine = app::master_engine(*m.state);
  if (!engine->cameras().frames().publish("bar", "image/jpeg", still)) return state.SkipWithError("the still was refused");
  const images::Renditions picture{"image/jpeg", images::Bytes(still.begin(), still.end()), std::nullopt};
  bool stored = false;
  engine->with_conn([&](SQLite::Database& conn) {
    stored = images::store(conn, "https://cdn.example/bar.jpg", picture, "2026-01-01T00:00:00Z").has_value();
  });
  if (!stored) return state.SkipWithError("the picture was not stored");
  // Both answers carry the same Base64 text; a failed call answers nothing.
  const std::size_t frame_len = call(m, "camera_frame", {{"key", "bar"}}).size();
  const std::size_t image_len = call(m, "images_get", {{"url", "https://cdn.example/bar.jpg"}}).size();
  if (frame_len < 266'000 || image_len < 266'000) return state.SkipWithError("an answer lacks the picture");
  bench::against(
      state, [&] { benchmark::DoNotOptimize(call(m, "camera_frame", {{"key", "bar"}})); },
      [&] { benchmark::DoNotOptimize(call(m, "images_get", {{"url", "https://cdn.example/bar.jpg"}})); });
  state.counters["frame/image"] = state.counters["vs_plain"];
}
BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMicrosecond);

// --- The media socket ----------------------------------------------------------------------

constexpr std::size_t kFilm = 64ull << 20;

// Opens `url` (ws://127.0.0.1:port/path), asks for the media as a page does and reads until the
// whole film has come; the bytes read, the codec answer not counted.
std::size_t read_film(const std::string& url) {
  const auto rest = url.substr(std::string("ws://").size());
  const auto slash = rest.find('/');
  const auto host = rest.substr(0, slash);
  const auto port = host.substr(host.find(':') + 1);
  asio::io_context ioc;
  tcp::resolver resolver(ioc);
  beast::websocket::stream<tcp::socket> ws(ioc);
  asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", port));
  ws.read_message_max(16 << 20);
  ws.handshake(host, rest.substr(slash));
  ws.text(true);
  ws.write(asio::buffer(std::string(R"({"type":"mse","value":"avc1.640029"})")));
  std::size_t media = 0;
  beast::flat_buffer buffer;
  while (media < kFilm) {
    ws.read(buffer);
    if (ws.got_binary()) media += buffer.size();
    buffer.consume(buffer.size());
  }
  beast::error_code ignored;
  ws.close(beast::websocket::close_code::normal, ignored);
  return media;
}

using bench::seconds_since;

void BM_CameraStreamSocket(benchmark::State& state) {
  Master& m = master();
  std::unique_ptr<test::StandinPeer> standin;
  try {
    standin = std::make_unique<test::StandinPeer>(bench::bench_dir() / "standin",
                                                  app::Json{{"mediaBytes", kFilm}});
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  // A restreamer on another port than the sidecar's is taken once saved as the venue's.
  if (!app::master_engine(*m.state)->settings().update_config({{"cameras.restreamerUrl", standin->base()}}))
    return state.SkipWithError("the restreamer's address was not saved");
  const std::string direct = "ws" + standin->base().substr(4) + "/api/ws?src=bar";
  std::vector<double> relayed_s, direct_s;
  bool failed = false;
  for (auto _ : state) {
    // A first read of each makes the stand-in's film and warms both roads.
    for (int round = 0; round < 7 && !failed; ++round) {
      for (int side = 0; side < 2; ++side) {
        try {
          if ((side == 0) == (round % 2 == 0)) {
            const auto t0 = std::chrono::steady_clock::now();
            const auto opened = call(m, "camera_stream_socket", {{"name", "bar"}, {"baseUrl", standin->base()}});
            if (opened.size() < 2) throw std::runtime_error("camera_stream_socket failed");
            if (read_film(app::Json::parse(opened).get<std::string>()) < kFilm) failed = true;
            if (round) relayed_s.push_back(seconds_since(t0));
          } else {
            const auto t0 = std::chrono::steady_clock::now();
            if (read_film(direct) < kFilm) failed = true;
            if (round) direct_s.push_back(seconds_since(t0));
          }
        } catch (const std::exception& e) {
          std::fprintf(stderr, "media socket: %s\n", e.what());
          failed = true;
        }
      }
    }
  }
  if (failed) return state.SkipWithError("a read failed");
  const double ratio = bench::median(relayed_s) / bench::median(direct_s);
  state.counters["relay/direct"] = ratio;
  std::printf("64 MiB of media: through the relay p50 %.3f s, directly p50 %.3f s: relay/direct = %.2f\n",
              bench::median(relayed_s), bench::median(direct_s), ratio);
}
BENCHMARK(BM_CameraStreamSocket)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_cameras

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(corvanto::bench::bench_dir(), ec);
  return 0;
}
