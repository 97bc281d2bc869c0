// The discovery test's hands inside its network namespace: announces a master until its input
// ends, or browses and prints what it found, as JSON on one line.
//   corvanto_discovery_probe advertise VENUE DEVICE_ID EPOCH PORT VERSION
//   corvanto_discovery_probe browse MILLISECONDS
//   corvanto_discovery_probe addresses
//   corvanto_discovery_probe master DATA_DIR     (a master's LAN side, switched on, until input ends)
//   corvanto_discovery_probe discover_masters MILLISECONDS   (the command, through the dispatcher)
//   corvanto_discovery_probe probe MASTER_URL   (the diagnosis's probe, with its 2 s budget)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "app_state.hpp"
#include "command_handlers.hpp"
#include "discovery/discovery.hpp"
#include "dispatcher.hpp"
#include "probe/probe.hpp"
#include "records/json_text.hpp"
#include "runtime/lan.hpp"
#include "startup/startup.hpp"

using namespace corvanto;

namespace {

// Prints the error as a JSON object and returns the exit code for main to pass on. In a fmt string
// "}}" stands for one brace, which closes the object opened in `line`; the text "no bus" comes out
// as {"error":"no bus"}.
int refuse(const std::string& text) {
  std::string line = R"({"error":)";
  records::append_string(line, text);
  fmt::print("{}}}\n", line);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  // Each mode is matched by its word and its exact argument count, here the program, the mode and
  // five values. With a wrong count no branch is taken and the usage text at the end is reached.
  if (what == "advertise" && argc == 7) {
    auto responder = app::discovery::advertise(argv[2], argv[3], std::stoll(argv[4]),
                                               static_cast<std::uint16_t>(std::stoul(argv[5])), argv[6]);
    if (!responder) return refuse(responder.error());
    std::string line = R"({"advertised":)";
    records::append_string(line, responder->instance_name());
    fmt::print("{}}}\n", line);
    // Output to a pipe is buffered in full, so without the flush a test would not see the line
    // while this process waits for its input.
    std::fflush(stdout);
    std::string ignored;
    // What is read is thrown away; only the end of input matters. Until then the responder stays
    // in scope and goes on announcing.
    while (std::getline(std::cin, ignored)) {
    }
    responder->shutdown();
    return 0;
  }
  if (what == "browse" && argc == 3) {
    auto found = app::discovery::discover(std::stoull(argv[2]));
    if (!found) return refuse(found.error());
    fmt::print("{}\n", records::to_text(*found));
    return 0;
  }
  if (what == "addresses" && argc == 2) {
    fmt::print("{}\n", records::to_text(app::discovery::local_addresses()));
    return 0;
  }
  if (what == "master" && argc == 3) {
    const std::filesystem::path dir = argv[2];
    auto conn = startup::open(dir / "corvanto.db");
    if (!conn) return refuse(conn.error().message);
    // The settings are written before the connection is moved into the engine, so they are in
    // place when the LAN side starts. OR REPLACE lets the same folder be used for a second run.
    conn->exec("INSERT OR REPLACE INTO venue_config (key, value) VALUES ('venue.name', 'Rosa'), "
               "('lan.enabled', 'true'), ('lan.advertise', 'true')");
    auto created = engine::Engine::create(std::move(*conn));
    if (!created) return refuse(created.error().display());
    std::shared_ptr<engine::Engine> engine = std::move(*created);
    engine->live().set_app_version("0.9.3");
    auto side = std::make_shared<app::runtime::LanSide>();
    app::runtime::start_lan(engine, *side, dir);
    {
      // `side->lan` is read under its lock. The block ends before the wait on input, since holding
      // the lock there would shut out everyone else for the whole run.
      std::lock_guard lock(side->lock);
      records::Json line = {{"deviceId", engine->devices().master_device_id()},
                            {"epoch", engine->copies().epoch()},
                            {"listening", side->lan.devices.port ? records::Json(*side->lan.devices.port) : records::Json(nullptr)},
                            {"advertising", side->lan.advertising}};
      fmt::print("{}\n", records::write_text(line));
      std::fflush(stdout);
    }
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    std::lock_guard lock(side->lock);
    side->lan.stop();
    return 0;
  }
  if (what == "probe" && argc == 3) {
    fmt::print("{}\n", records::to_text(probe::probe_master(argv[2], std::nullopt, std::chrono::seconds(2))));
    return 0;
  }
  if (what == "discover_masters" && argc == 3) {
    // The process id keeps probes running at the same time out of each other's folders.
    const auto scratch = std::filesystem::temp_directory_path() / ("corvanto-discover-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    int code = 0;
    {
      app::AppState state(scratch);
      app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](auto task) { task(); });
      app::Call call;
      call.name = "discover_masters";
      call.window = "main";
      call.payload = records::Json{{"timeoutMs", std::stoul(argv[2])}};
      // A failed answer is printed as well; the exit code, 0 or 1, tells them apart. `code` is
      // captured by reference and so is declared outside the block.
      call.answer = [&](app::Answer a) {
        fmt::print("{}\n", a.value.text());
        code = a.ok ? 0 : 1;
      };
      dispatcher.invoke(std::move(call));
    }
    std::error_code ignored;
    // With an error_code the removal doesn't throw, so a failed clean-up can't change the result.
    std::filesystem::remove_all(scratch, ignored);
    return code;
  }
  // Goes to stderr, leaving stdout for JSON, and exits with 2 to differ from a failed run's 1.
  fmt::print(stderr, "usage: corvanto_discovery_probe advertise|browse|addresses|master|discover_masters ...\n");
  return 2;
}
