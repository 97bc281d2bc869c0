#pragma once
// A running master with its device server on 127.0.0.1 (a free port), its TLS identity in a
// folder of its own and a refusal budget whose clock the test moves; outside clients are the real
// ones: curl, openssl s_client and an independent WebSocket client in Python. Every client run is
// bounded in time by `timeout` and in count by the test.
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "server/server.hpp"
#include "support/command_output.hpp"
#include "support/stand_ins.hpp"
#include "support/venue.hpp"
#include "tls/identity.hpp"
#include "util/log.hpp"

namespace lan_test {

using namespace corvanto;
using namespace std::chrono_literals;

// What a shell command printed (stdout and stderr together).
inline std::string run(const std::string& command) { return support::command_output(command); }

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// curl's answer and exit status for a GET of `url`: "000 7" is a refused connection, which is
// what a port nothing listens on gives at once ("000 28" would be a listener that never answers).
inline std::string curl_outcome(const std::string& url) {
  return run("timeout 10 curl -sk -m 5 -o /dev/null -w '%{http_code}' " + quoted(url) + "; echo \" $?\"");
}

struct Reply {
  int status = 0;
  std::string body;
  std::string content_type;
};

struct Paired {
  std::string id;
  std::string token;
};

class LanTest : public ::testing::Test {
 protected:
  LanTest() : venue(support::running_engine, stand_ins.dispatch()) {
    // Every event the tests make is one the projection takes without an order.
    stand_ins.on("item.add", [](SQLite::Database&, const records::Command& c) {
      const auto n = c.payload.is_object() && c.payload.contains("n") ? c.payload["n"].get<int>() : 1;
      support::Drafts drafts;
      for (int i = 0; i < n; ++i) drafts.push_back({"order.bill_requested", std::nullopt, records::Json::object()});
      return engine::Result<support::Drafts>(std::move(drafts));
    });
    stand_ins.echo("ticket.bump", "order.bill_requested");
    // As the settings screens write it: the name's own text, not a JSON string.
    venue.store("venue.name", "Rosa");
    auto made = tls::TlsIdentity::load_or_generate(tls_dir.path());
    if (!made) throw std::runtime_error(made.error().message);
    identity = *made;
    budget = std::make_shared<server::RefusalBudget>([this] { return mono; });
  }
  ~LanTest() override { stop(); }

  void start(server::TimeLimits limits = {}) {
    server::ServerOptions options;
    options.host = "127.0.0.1";
    options.budget = budget;
    options.limits = limits;
    auto started = server::Server::start_tls(venue.shared_engine(), identity, options);
    if (!started) throw std::runtime_error(started.error());
    lan = std::move(*started);
  }
  // The assistant's plain-HTTP door beside the device server; requests go to it from then on.
  void open_door(server::ServerOptions options) {
    options.host = "127.0.0.1";
    auto started = server::Server::start_door(venue.shared_engine(), std::move(options));
    if (!started) throw std::runtime_error(started.error());
    door = std::move(*started);
  }
  void stop() {
    if (door) door->stop();
    if (lan) lan->stop();
  }
  std::uint16_t port() const { return lan->port(); }
  std::string url(const std::string& path) const {
    if (door) return "http://127.0.0.1:" + std::to_string(door->port()) + path;
    return "https://127.0.0.1:" + std::to_string(lan->port()) + path;
  }

  Paired pair(const std::string& role = "terminal", const std::string& name = "Till") {
    auto code = venue.engine().devices().generate_pairing_code();
    engine::PairRequest r{code, name, role, "1.2.0", std::string("linux"), std::nullopt, std::nullopt};
    auto answer = venue.engine().devices().pair_device(r);
    if (!answer) throw std::runtime_error(answer.error().display());
    return {answer->device_id, answer->device_token};
  }
  std::vector<std::string> bearer(const Paired& device) {
    return {"Authorization: Bearer " + device.token, "X-Corvanto-Device: " + device.id};
  }

  // One request by curl; `body` goes through a file so that any bytes reach the server as given.
  Reply curl(const std::string& method, const std::string& path, const std::vector<std::string>& headers = {},
             const std::optional<std::string>& body = std::nullopt,
             const std::string& content_type = "application/json", int max_seconds = 20) {
    std::string command = "timeout " + std::to_string(max_seconds + 10) + " curl -sk --http1.1 -m " +
                          std::to_string(max_seconds) + " -X " + method;
    for (const auto& h : headers) command += " -H " + quoted(h);
    if (body) {
      const auto file = tls_dir.path() / ("body-" + std::to_string(++bodies));
      std::ofstream(file, std::ios::binary) << *body;
      command += " -H " + quoted("Content-Type: " + content_type) + " --data-binary @" + file.string();
    }
    command += " -w '\\n%{http_code} %{content_type}' " + quoted(url(path));
    std::string out = run(command);
    Reply reply;
    const auto last = out.rfind('\n');
    if (last == std::string::npos) return reply;
    std::istringstream tail(out.substr(last + 1));
    tail >> reply.status;
    std::getline(tail >> std::ws, reply.content_type);
    reply.body = out.substr(0, last);
    return reply;
  }
  records::Json json(const Reply& reply) { return records::Json::parse(reply.body); }

  // Stores `n` events (as few commands as it takes) from a paired till.
  void store_events(int n, const std::string& device = "till-events") {
    while (n > 0) {
      const int now = std::min(n, 400);
      auto c = support::command("item.add", "bulk-" + std::to_string(++commands), device, "s-1",
                                records::Json{{"n", now}});
      auto handled = venue.engine().handle_from(c, std::nullopt);
      if (!handled) throw std::runtime_error(handled.error().display());
      n -= now;
    }
  }
  // The head seq of the current epoch.
  std::int64_t head() { return venue.engine().copies().head().second; }

  // The stream client, run to its end; one line per frame received.
  std::vector<std::string> stream_client(const Paired& device, const std::string& hello, const std::string& extra = "") {
    const char* data = std::getenv("CORVANTO_TEST_DATA");
    const std::string script = std::string(data ? data : "testdata") + "/lan/stream_client.py";
    const std::string command = "timeout 60 /usr/bin/python3 " + script + " --port " + std::to_string(port()) +
                                " --token " + device.token + " --device " + device.id + " --fingerprint " +
                                identity.fingerprint() + " --hello " + quoted(hello) + " " + extra;
    std::vector<std::string> lines;
    std::istringstream out(run(command));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }

  support::StandIns stand_ins;
  support::Venue venue;
  support::TempDir tls_dir;
  tls::TlsIdentity identity;
  std::chrono::steady_clock::time_point mono{std::chrono::hours(1000)};
  std::shared_ptr<server::RefusalBudget> budget;
  std::unique_ptr<server::Server> lan;
  std::unique_ptr<server::Server> door;
  int bodies = 0;
  int commands = 0;
};

inline std::string hello_at(std::int64_t epoch, std::int64_t seq, const std::string& more = "") {
  return "{\"type\":\"hello\",\"deviceId\":\"x\",\"lastEpoch\":" + std::to_string(epoch) +
         ",\"lastSeq\":" + std::to_string(seq) + more + "}";
}

// The frames among a client's lines, parsed; the closing line is left out.
inline std::vector<records::Json> frames(const std::vector<std::string>& lines) {
  std::vector<records::Json> out;
  for (const auto& l : lines)
    if (!l.empty() && l.front() == '{') out.push_back(records::Json::parse(l));
  return out;
}

inline bool logged(const util::LogCapture& logs, const std::string& text) {
  for (const auto& m : logs.messages())
    if (m.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace lan_test
