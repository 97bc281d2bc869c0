// A kiosk's commands set beside a till's on one venue of 5,000 open orders, 500 of them this
// kiosk's, three lines each: the kiosk's "order.open" (its hours, pause and unpaid cap read on
// every open) and "item.add" (its own-order and sold-here checks) against the same commands from a
// till. The two take turns in short rounds, in alternating order, so that a machine whose speed
// drifts moves both alike; each figure is the ratio of the two sides' median times.
// Then a kiosk pulling a 100 MiB film from a master in another process (`LanClient::fetch_media`,
// 25 ranges of 4 MiB) against curl fetching the same 25 ranges over the same route, again in
// turns; and how far the kiosk's peak resident memory rose during its pulls.
// The figures: "kiosk/till order.open", "kiosk/till item.add", "fetch/curl" and "peak growth/film".
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_files.hpp"
#include "bench_memory.hpp"
#include "catalog/index.hpp"
#include "client/blocking.hpp"
#include "client/lan_client.hpp"
#include "engine/engine.hpp"
#include "media/store.hpp"
#include "records/json_text.hpp"
#include "server/server.hpp"
#include "engine/staff/staff.hpp"
#include "startup/startup.hpp"
#include "tls/identity.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"

using namespace corvanto;

namespace {

using Json = records::Json;

// At three lines each the venue starts with 15,000 lines, and the measured rounds add their orders
// on top of these.
constexpr int kOrders = 5'000;
constexpr int kKioskShare = 10;  // one order in ten is the kiosk's
constexpr int kLines = 3;
constexpr int kDishes = 40;

// Anything in the variable that is not a positive number gives one round, not the default: `atoi`
// turns "abc" into 0 and `max` lifts that to 1.
int rounds() {
  if (const char* n = std::getenv("CORVANTO_BENCH_ROUNDS")) return std::max(1, std::atoi(n));
  return 30;
}
// Orders opened, and lines added, by each side in a round. Thirty rounds give 600 samples per side
// for each of the two commands.
constexpr int kPerRound = 20;

// Dish i costs 800 + 10 * i, and `Venue::add` works out the same sum for the price it sends, so
// the two must change together. The "std" tax rate named here is the one `lay_out_venue` stores.
Json menu() {
  Json items = Json::array();
  for (int i = 0; i < kDishes; ++i)
    items.push_back(Json{{"id", "dish-" + std::to_string(i)},
                         {"name", Json{{"en", "dish " + std::to_string(i)}}},
                         {"priceMinor", 800 + 10 * i},
                         {"taxRate", "std"}});
  return Json{{"brands", Json::array({Json{{"brand", "main"},
                                            {"sections", Json::array({Json{{"id", "mains"}, {"items", items}}})}}})}};
}

// Kiosks on, no cap within reach, kiosk orders sent at the guest's confirmation.
void lay_out_venue(SQLite::Database& conn) {
  // At 30 rounds the kiosk opens 500 orders beforehand and 600 while measured, 1,100 against a cap
  // of 100,000. A much larger CORVANTO_BENCH_ROUNDS has to be weighed against that cap.
  conn.exec(R"(INSERT INTO venue_config (key, value) VALUES ('tax.rates', '[{"id":"std","bp":2000}]'),
               ('kiosk.enabled', 'true'), ('kiosk.sendAtConfirm', 'true'), ('kiosk.maxOpenUnpaid', '100000'))");
  SQLite::Statement q(conn,
                      "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) "
                      "VALUES ('main', 'e1', ?1, '2026-01-01T00:00:00.000Z')");
  q.bind(1, *catalog::normalise_menu(records::write_text(menu())));
  q.exec();
  // The rebuild is given nothing but the connection, so the menu row has to be stored before it.
  if (!catalog::rebuild_catalog_index(conn)) throw std::runtime_error("catalog index");
  // "ana" is the name `Venue::send` puts on each command, so this entry has to exist before the
  // first one is sent.
  if (!staff::create(conn, "Ana", "owner", std::nullopt, "ana")) throw std::runtime_error("staff");
}

// Raises these loggers to errors only, so that writing log lines does not end up in the measured
// times.
void quiet() {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db", "corvanto_pos_core::engine",
                           "corvanto_pos_core::catalog"})
    util::logger(area)->set_level(spdlog::level::err);
}

// Works on a copy, so the caller's samples keep their order. An even count gives the upper of the
// two middle values, {1, 2, 3, 4} gives 3, and an empty vector gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Who a command comes from, together with that side's samples from all rounds. The orders laid
// down beforehand leave no samples here, as they are sent without a `times` vector.
struct Side {
  engine::Sender sender;
  std::vector<double> opens, adds;
};

// Sends both sides' commands to one engine, so kiosk and till work on the same growing venue. It
// holds a reference only; the engine must outlive it.
class Venue {
 public:
  explicit Venue(engine::Engine& engine) : engine_(engine) {}

  // The command's events; its time in microseconds is added to `times` when given.
  std::vector<records::Event> send(const Side& side, const std::string& kind, Json payload,
                                   std::vector<double>* times = nullptr) {
    // The device id goes into the command and, within the sender, beside it; both come from the
    // same `Side`, so they agree.
    records::Command command{util::uuid_v7(), kind, side.sender.device_id, "ana", util::now_rfc3339_millis(),
                             std::move(payload)};
    // The clock starts once the command is complete, so making its id, timestamp and payload is
    // not counted.
    const auto t0 = std::chrono::steady_clock::now();
    auto handled = engine_.handle_from(std::move(command), side.sender);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    // A refusal throws before its time is stored, so a refused command cannot pass for a fast
    // sample. `BM_KioskBesideTill` turns the exception into a skipped benchmark.
    if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
    if (times) times->push_back(us);
    return handled->events;
  }
  // The star applies to the `order_id` of the first event, not to what `send` returns. The string
  // is copied out before the temporary vector of events is gone, and `at(0)` throws if the command
  // produced no event.
  std::string open(const Side& side, std::vector<double>* times = nullptr) {
    return *send(side, "order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}, times)
                .at(0)
                .order_id;
  }
  void add(const Side& side, const std::string& order, std::vector<double>* times = nullptr) {
    // One counter serves both sides. The 15,000 lines laid down first are a multiple of 40, so in
    // round 0 the kiosk adds dishes 1 to 20 and the till 21 to 39 and then 0; in round 1 the turns
    // swap and so do the dishes. Over an even number of rounds both sides add the same ones.
    const int dish = static_cast<int>(++added_ % kDishes);
    send(side, "item.add",
         {{"orderId", order},
          {"catalogItemId", "dish-" + std::to_string(dish)},
          {"brand", "main"},
          {"qty", 1},
          {"unitPriceMinor", 800 + 10 * dish}},
         times);
  }

 private:
  engine::Engine& engine_;
  long added_ = 0;
};

// All rounds happen within a single pass of the benchmark loop, so the time the library reports
// covers everything at once. The figures to read are the counters and the printed lines, which
// come from the samples taken in `Venue::send`.
void BM_KioskBesideTill(benchmark::State& state) {
  quiet();
  auto conn = startup::open(bench::fresh_path("kiosk.db"));
  if (!conn) return state.SkipWithError(conn.error().message.c_str());
  try {
    lay_out_venue(*conn);
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  auto engine = engine::Engine::create(std::move(*conn));
  if (!engine) return state.SkipWithError(engine.error().display().c_str());
  Venue venue(**engine);
  Side kiosk{engine::Sender{"kiosk-1", "kiosk"}, {}, {}};
  Side till{engine::Sender{"till-1", "terminal"}, {}, {}};
  std::vector<double> open_ratios, add_ratios;
  try {
    // Orders 0, 10, 20 and so on go to the kiosk, 500 of the 5,000, and are spread evenly among
    // the till's instead of lying in one block.
    for (int i = 0; i < kOrders; ++i) {
      const Side& side = i % kKioskShare == 0 ? kiosk : till;
      const auto order = venue.open(side);
      for (int line = 0; line < kLines; ++line) venue.add(side, order);
    }
    for (auto _ : state) {
      for (int round = 0; round < rounds(); ++round) {
        Side* order[2] = {&kiosk, &till};
        // In odd rounds the till goes first, so neither side keeps the advantage or the cost of
        // its place in the round.
        if (round % 2) std::swap(order[0], order[1]);
        std::vector<double> opens[2], adds[2];
        for (int k = 0; k < 2; ++k) {
          Side& side = *order[k];
          std::vector<std::string> opened;
          // All 20 orders are opened before the first line is added, so the two commands are timed
          // in separate runs, and each measured line is the first on its order. The orders stay
          // open: every round leaves the venue 40 larger, for both sides alike.
          for (int n = 0; n < kPerRound; ++n) opened.push_back(venue.open(side, &opens[k]));
          for (const auto& id : opened) venue.add(side, id, &adds[k]);
          side.opens.insert(side.opens.end(), opens[k].begin(), opens[k].end());
          side.adds.insert(side.adds.end(), adds[k].begin(), adds[k].end());
        }
        // `opens` and `adds` are indexed by turn, not by side, so the kiosk's turn has to be found
        // first. In round 1 the till is `order[0]`, which makes k 1 and the ratio `opens[1]` over
        // `opens[0]`.
        const int k = order[0] == &kiosk ? 0 : 1;
        open_ratios.push_back(median(opens[k]) / median(opens[1 - k]));
        add_ratios.push_back(median(adds[k]) / median(adds[1 - k]));
      }
    }
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  // These ratios pool the samples of all rounds. The rounds' median printed beside them takes one
  // ratio per round first, so a slow stretch that hits both sides of a round largely cancels out;
  // a wide gap between the two points to drift.
  const double open_ratio = median(kiosk.opens) / median(till.opens);
  const double add_ratio = median(kiosk.adds) / median(till.adds);
  state.counters["kiosk/till order.open"] = open_ratio;
  state.counters["kiosk/till item.add"] = add_ratio;
  std::printf("order.open kiosk p50 %7.1f us, till p50 %7.1f us: kiosk/till order.open = %.2f (rounds' median %.2f)\n",
              median(kiosk.opens), median(till.opens), open_ratio, median(open_ratios));
  std::printf("item.add   kiosk p50 %7.1f us, till p50 %7.1f us: kiosk/till item.add = %.2f (rounds' median %.2f)\n",
              median(kiosk.adds), median(till.adds), add_ratio, median(add_ratios));
}
BENCHMARK(BM_KioskBesideTill)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- The film ------------------------------------------------------------------------------

constexpr std::uint64_t kFilm = 100ull << 20;
// 4 MiB, which divides the film into exactly 25 ranges with no shorter one at the end.
constexpr std::uint64_t kPiece = 4'194'304;

// What the parent knows of the master process. Whoever holds it has to kill and reap `pid`, since
// the child never ends by itself once it is serving.
struct FilmMaster {
  pid_t pid = -1;
  std::string url, token, device_id, fingerprint, sha;
};

// A master in a child process of its own, so that what it holds while serving is not counted
// against the kiosk: it lays down the film, pairs the kiosk, serves, and says where on a pipe.
FilmMaster start_film_master() {
  // The master's files go in this process's bench folder, made before the fork: the master is
  // killed, so a folder it made for itself would be left on tmpfs with its 100 MiB film.
  (void)bench::bench_dir();
  // The pipe is made before the fork so that both processes have it. The child writes one line
  // when it is ready to serve, and the parent waits for that line, so no pull can start too early.
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(fds[0]);
    // Sent as it is if anything below throws. It is a single word, so the parent finds no hash in
    // fifth place and reports the failure.
    std::string said = "-";
    try {
      quiet();
      // `quiet` does not cover the server's logger, which only this process needs to silence.
      util::logger("corvanto_pos_core::server")->set_level(spdlog::level::err);
      auto conn = startup::open(bench::fresh_path("film-master.db"));
      if (!conn) throw std::runtime_error(conn.error().message);
      auto engine = engine::Engine::create(std::move(*conn));
      if (!engine) throw std::runtime_error(engine.error().display());
      std::shared_ptr<engine::Engine> shared(std::move(*engine));
      media::MediaStore store(bench::bench_dir() / "film-master-media");
      // The film is laid down in pieces of the store's own maximum size. That size has to divide
      // `kFilm`, or the last append would run past the intended length.
      std::vector<std::uint8_t> piece(media::kMaxPiece);
      std::uint64_t seed = 88172645463325252ull;
      for (std::uint64_t at = 0; at < kFilm; at += piece.size()) {
        for (auto& b : piece) {
          // A xorshift generator: the bytes have no pattern to compress, yet each run makes the
          // same film. The seed must not be zero, because shifts and xors of zero stay zero.
          seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
          b = static_cast<std::uint8_t>(seed);
        }
        if (!store.append("0000000000000000000000000000000000000000000000000000000000000000", at, piece))
          throw std::runtime_error("film append");
      }
      const auto part = bench::bench_dir() / "film-master-media" /
                        "0000000000000000000000000000000000000000000000000000000000000000.part";
      // The store knows a film by its SHA-256, which can be taken only when all bytes are there.
      // So the part file is read back whole, hashed and renamed, and `finish` then finds it under
      // its final name. The 100 MiB held here belong to the child and do not touch the kiosk's
      // figure.
      std::ifstream in(part, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      const auto sha = util::sha256_hex(bytes);
      std::filesystem::rename(part, part.parent_path() / (sha + ".part"));
      if (!store.finish(sha)) throw std::runtime_error("film finish");
      shared->cache().set_media_store(store);
      const auto tls_dir = bench::bench_dir() / "film-master-tls";
      std::filesystem::create_directories(tls_dir);
      auto identity = tls::TlsIdentity::load_or_generate(tls_dir);
      if (!identity) throw std::runtime_error(identity.error().message);
      // The pairing code is made and used up on the spot. What matters is the result, a device id
      // and its token, which the parent needs to act as this kiosk.
      engine::PairRequest r{shared->devices().generate_pairing_code(), "Front kiosk", "kiosk", "1.2.0", std::string("linux"),
                            std::nullopt, std::nullopt};
      auto paired = shared->devices().pair_device(r);
      if (!paired) throw std::runtime_error(paired.error().display());
      server::ServerOptions options;
      options.host = "127.0.0.1";
      auto lan = server::Server::start_tls(shared, *identity, options);
      if (!lan) throw std::runtime_error(lan.error());
      // Five words split by spaces, in the order the parent reads them, with the newline as the
      // end mark. The port is asked of the running server, as the options set only the host.
      said = fmt::format("https://127.0.0.1:{} {} {} {} {}\n", (*lan)->port(), paired->device_token,
                         paired->device_id, identity->fingerprint(), sha);
      // After this line the child only waits to be killed. It leaves through `_exit` on every
      // path, so exit handlers and unwritten output inherited from the parent are not run or
      // printed a second time.
      if (::write(fds[1], said.data(), said.size()) < 0) ::_exit(1);
      ::pause();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "film master: %s\n", e.what());
      if (::write(fds[1], said.data(), said.size()) < 0) ::_exit(1);
    }
    ::_exit(1);
  }
  ::close(fds[1]);
  // The parent has closed its own writing end by now; otherwise a child that died without a
  // newline would leave `read` waiting for ever instead of returning 0.
  std::string said;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') said += c;
  ::close(fds[0]);
  FilmMaster m;
  m.pid = pid;
  std::istringstream words(said);
  words >> m.url >> m.token >> m.device_id >> m.fingerprint >> m.sha;
  // The hash is the last word, so if it is there the other four are too. The child is killed and
  // reaped before the throw because the caller never gets its pid.
  if (m.sha.empty()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error("the film master did not start");
  }
  return m;
}

using bench::restart_peak;
using bench::seconds_since;
using bench::status_kib;

void BM_FilmPull(benchmark::State& state) {
  FilmMaster m;
  try {
    m = start_film_master();
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  // The kiosk's store has a folder apart from the master's, and it is deleted before each fetch so
  // that every pull begins with nothing on disk.
  const auto pulled = bench::bench_dir() / "film-kiosk-media";
  const media::MediaStore store(pulled);
  const auto lan = client::LanClient::new_with_pin_as(m.url, m.token, m.device_id, m.fingerprint);
  // The same 25 ranges for curl, one process, one file each.
  const auto config = bench::bench_dir() / "film-curl.conf";
  {
    // The enclosing block closes the stream, which flushes the file before curl reads it.
    std::ofstream out(config);
    // Both ends of an HTTP range are included, hence the minus one: the first is 0-4194303 and the
    // last 100663296-104857599. In a curl config "next" begins a fresh set of options, so the
    // header and the flags are repeated for every range.
    for (std::uint64_t at = 0, n = 0; at < kFilm; at += kPiece, ++n)
      out << (n ? "next\n" : "") << "url = \"" << m.url << "/v1/media/" << m.sha << "\"\n"
          << "range = " << at << "-" << at + kPiece - 1 << "\n"
          << "header = \"Authorization: Bearer " << m.token << "\"\n"
          << "output = \"" << (bench::bench_dir() / ("film-curl-" + std::to_string(n))).string() << "\"\n"
          << "insecure\nsilent\nfail\n";
  }
  const std::string curl = "curl --http1.1 --config " + config.string();
  std::vector<double> fetches, curls;
  long growth_kib = 0;
  bool failed = false;
  for (auto _ : state) {
    // Six rounds, so each side goes first three times. A failure lets the round finish and then
    // stops the rest.
    for (int round = 0; round < 6 && !failed; ++round) {
      for (int side = 0; side < 2; ++side) {
        // True for the fetch's turn: in even rounds side 0 fetches and side 1 runs curl, in odd
        // rounds the other way about.
        if ((side == 0) == (round % 2 == 0)) {
          std::filesystem::remove_all(pulled);
          // Resident memory is read before the pull and the peak restarted, since VmHWM otherwise
          // keeps the highest value of the process's life, earlier benchmarks included.
          const long before = status_kib("VmRSS");
          restart_peak();
          const auto t0 = std::chrono::steady_clock::now();
          auto got = client::blocking<client::Result<bool>>([&] { return lan.fetch_media(store, m.sha); });
          fetches.push_back(seconds_since(t0));
          // The worst pull counts, not the typical one. From 60,000 KiB before to a peak of 72,800
          // KiB is a growth of 12,800 KiB, 12.5 MiB or 0.125 of the film.
          growth_kib = std::max(growth_kib, status_kib("VmHWM") - before);
          // An error and a plain `false` both count as a failed pull.
          if (!got || !*got) failed = true;
        } else {
          const auto t0 = std::chrono::steady_clock::now();
          // curl's time includes starting the shell and the process, once for all 25 ranges. With
          // "fail" set, an HTTP error gives a non-zero exit status instead of a saved error page.
          if (std::system(curl.c_str()) != 0) failed = true;
          curls.push_back(seconds_since(t0));
        }
      }
    }
  }
  ::kill(m.pid, SIGKILL);
  ::waitpid(m.pid, nullptr, 0);
  // Checked only after the master has been killed and reaped, so a failed run leaves no process
  // behind.
  if (failed) return state.SkipWithError("a pull failed");
  const double ratio = median(fetches) / median(curls);
  const double growth = static_cast<double>(growth_kib) * 1024 / static_cast<double>(kFilm);
  state.counters["fetch/curl"] = ratio;
  state.counters["peak growth/film"] = growth;
  std::printf("100 MiB film: fetch_media p50 %.3f s, curl p50 %.3f s: fetch/curl = %.2f; "
              "peak resident growth %.1f MiB = %.3f of the film\n",
              median(fetches), median(curls), ratio, static_cast<double>(growth_kib) / 1024, growth);
}
BENCHMARK(BM_FilmPull)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
