// Test driver: opens a data folder's venue database as the master and answers one engine command
// per input line, one JSON line per answer. End-to-end tests speak to the engine through it, so
// its input and output stay stable.
//
// Input, one per line: a Command ({"commandId", "type", "deviceId", "staffId", "issuedAt",
// "payload"}), optionally with "sender": {"deviceId", "role"} for a command that came from a
// paired device. Blank lines are skipped. With --clock issued, the engine's clock reads each
// command's own issuedAt (RFC 3339), so a test lays down weeks of trading in one run; a command
// whose issuedAt is not an instant is dated now.
// Output, one per line:
//   {"status":"applied","events":[...]}     stored by this command
//   {"status":"duplicate","events":[...]}   stored earlier for the same command id and device
//   {"status":"rejected","rejection":{...}} refused; nothing stored
//   {"status":"error","error":"..."}        not a command, or a storage/projection failure
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "startup/startup.hpp"
#include "engine/engine.hpp"
#include "records/records.hpp"
#include "records/repeated_keys.hpp"
#include "util/log.hpp"
#include "util/time.hpp"

using namespace corvanto;

namespace {

void answer(const nlohmann::ordered_json& out) {
  std::cout << out.dump() << '\n' << std::flush;
}

void error(std::string text) {
  nlohmann::ordered_json out;
  out["status"] = "error";
  out["error"] = std::move(text);
  answer(out);
}

}  // namespace

constexpr const char* kUsage = "usage: corvanto_driver --data-dir DIR [--clock issued] < commands.jsonl\n";

int main(int argc, char** argv) {
  std::filesystem::path data_dir;
  bool issued_clock = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--data-dir" && i + 1 < argc) {
      data_dir = argv[++i];
    } else if (arg == "--clock" && i + 1 < argc && std::string(argv[i + 1]) == "issued") {
      issued_clock = true;
      ++i;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (data_dir.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // The answers go to stdout; the program's own log lines stay on stderr.
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  auto conn = startup::open(data_dir / "corvanto.db");
  if (!conn) {
    std::fprintf(stderr, "cannot open the venue database: %s\n", conn.error().message.c_str());
    return 1;
  }
  std::optional<util::Instant> dated;
  engine::EngineOptions options;
  if (issued_clock) options.now = [&dated] { return dated ? *dated : util::system_now(); };
  auto engine = engine::Engine::create(std::move(*conn), std::move(options));
  if (!engine) {
    std::fprintf(stderr, "cannot start the engine: %s\n", engine.error().display().c_str());
    return 1;
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto value = records::parse_refusing_repeated_keys(line);
    if (!value) {
      error(value.error().text());
      continue;
    }
    std::optional<engine::Sender> sender;
    if (value->is_object() && value->contains("sender")) {
      const auto& s = (*value)["sender"];
      if (!s.is_object() || !s.contains("deviceId") || !s["deviceId"].is_string() ||
          !s.contains("role") || !s["role"].is_string()) {
        error("sender must be an object with the texts deviceId and role");
        continue;
      }
      sender = engine::Sender{s["deviceId"].get<std::string>(), s["role"].get<std::string>()};
    }
    auto command = records::read<records::Command>(*value);
    if (!command) {
      error(command.error().text());
      continue;
    }
    if (issued_clock) dated = util::parse_rfc3339(command->issued_at);
    auto handled = (*engine)->handle_from(std::move(*command), sender);
    nlohmann::ordered_json out;
    if (handled) {
      out["status"] = handled->kind == engine::Handled::Kind::Applied ? "applied" : "duplicate";
      out["events"] = nlohmann::ordered_json::parse(records::to_text(handled->events));
    } else if (const auto* rejection = handled.error().rejection()) {
      out["status"] = "rejected";
      out["rejection"] = nlohmann::ordered_json::parse(records::to_text(*rejection));
    } else {
      out["status"] = "error";
      out["error"] = handled.error().display();
    }
    answer(out);
  }
  return 0;
}
