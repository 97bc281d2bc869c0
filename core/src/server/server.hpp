#pragma once
// The master's device server: HTTPS (HTTP/1.1 only, offered by ALPN as "http/1.1") on the venue
// network for paired devices and those pairing, and the same routes' assistant subset as plain
// HTTP on the loopback door. Each server owns its I/O threads and a blocking pool for database
// work; the engine lock is taken only on the pool, never across a network wait.
//
// Outside input has time limits: a request's line, headers and body within 10 seconds, an idle
// keep-alive connection 60 seconds, a stream's hello 10 seconds; at most 64 connections from one
// address at a time, and in all a share of the process's file handles. One address's pairing
// attempts are served one after another, and a wrong code is answered after a pause that waits on
// the connection's own timer.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "agent/mcp.hpp"

#include "engine/engine.hpp"
#include "server/budget.hpp"
#include "tls/identity.hpp"

namespace corvanto::server {

struct TimeLimits {
  std::chrono::milliseconds request{10'000};
  std::chrono::milliseconds idle{60'000};
  std::chrono::milliseconds hello{10'000};
  std::chrono::milliseconds grace{3'000};  // open requests may finish after a stop, for so long
  // A live stream whose device has sent nothing for so long, not even the answer to the ping that
  // goes out at half of it, is closed: three of the master's 10-second beats, the device's own
  // frame deadline.
  std::chrono::milliseconds stream_silence{30'000};
  std::size_t connections_per_address = 64;
  // Connections held at once in all; 0: half the handles the process may open, at most 4096.
  std::size_t connections_total = 0;
  // How long a wrong pairing code waits for its answer.
  std::chrono::milliseconds wrong_code_pause{1'000};
};

struct ServerOptions {
  // The address to bind: "0.0.0.0" on the venue network, "127.0.0.1" for the door and tests.
  std::string host = "0.0.0.0";
  std::uint16_t port = 0;  // 0: any free port
  // The process-wide budget unless a test gives its own.
  std::shared_ptr<RefusalBudget> budget;
  TimeLimits limits;
  int io_threads = 2;
  int blocking_threads = 4;
  // The assistant's tools for one message, on the borrowed connection and for the bound person;
  // the venue's own unless a test stands in its own.
  std::function<std::unique_ptr<agent::mcp::Tools>(SQLite::Database&, const std::string& staff_id)> agent_tools;
};

class Server {
 public:
  // The device server with the master's TLS identity. The error is the system's text for a bind
  // that failed, or the TLS library's for an identity it cannot use.
  static std::expected<std::unique_ptr<Server>, std::string> start_tls(std::shared_ptr<engine::Engine> engine,
                                                                       const tls::TlsIdentity& identity,
                                                                       ServerOptions options);
  // The assistant door: plain HTTP, no peer addresses (so no refusal budget), only the assistant
  // routes.
  static std::expected<std::unique_ptr<Server>, std::string> start_door(std::shared_ptr<engine::Engine> engine,
                                                                        ServerOptions options);

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Stops, as `stop` does.
  ~Server();

  std::uint16_t port() const;
  // "127.0.0.1:7356" style.
  std::string bound_address() const;
  // The most bytes of snapshot and reference bodies this server held at once between the
  // statements that write them and the sockets that take them: a few pieces, whatever the size.
  std::size_t body_bytes_peak() const;

  // Tells the streams to close (the device server), stops accepting, lets open requests finish
  // for the grace period and then closes whatever is left; returns once every thread has ended.
  // A second call does nothing.
  void stop();

  struct State;

 private:
  explicit Server(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Raises the process's soft limit on open files towards its hard limit (at most 8192), so that
// the device server's connections, the database and the backups never compete for a few handles;
// gives the soft limit in force afterwards.
std::size_t raise_handle_limit();

// Whether the calling thread is one of a server's I/O threads (a start or stop from there would
// wait on itself).
bool on_io_thread();

}  // namespace corvanto::server
