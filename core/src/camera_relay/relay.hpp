#pragma once
// Media relays between a viewer's WebSocket and the restreamer's media socket. A relay copies
// text and binary messages as they come, one at a time in each direction, and reads none of them.
// The loopback relay gives a page on this machine a plain ws:// address for a stream whose
// restreamer may sit behind TLS and credentials; the master's relay (server/) serves a paired
// display the same way over its LAN connection. Both dial the restreamer through `dial`
// (pump.hpp). A replica's proxy hands its page a plain loopback address for the master's relay,
// which it opens over the TLS pinned to the master.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "camera_relay/camera_relay.hpp"

// Only the relays' own sources and the master's relay (camera_relay/pump.hpp) see Beast; the
// program's state holds the relays without compiling a WebSocket stream in every unit.
namespace boost::asio::ssl {
class context;
}

namespace corvanto::camera_relay {

struct RelayLimits {
  std::size_t max_message = 8 * 1024 * 1024;
  std::chrono::milliseconds accept_timeout{30000};
  std::chrono::milliseconds idle_timeout{30000};
  std::chrono::milliseconds send_timeout{10000};
};
inline constexpr std::size_t kRelayBuffer = 128 * 1024;
inline constexpr auto kDialLimit = std::chrono::seconds(10);
inline constexpr auto kCloseLimit = std::chrono::seconds(2);
// Relays open at once on one device; each holds two connections and up to two messages.
inline constexpr std::size_t kMostRelays = 32;

// The loopback relays of this process, on a thread of their own started with the first.
class Relays {
 public:
  Relays();
  ~Relays();
  Relays(const Relays&) = delete;
  Relays& operator=(const Relays&) = delete;

  // Binds 127.0.0.1 on a port the system picks and answers "ws://127.0.0.1:<port>/camera/<32
  // hex>" at once; a task then serves the one client of that exact path and ends with it.
  std::expected<std::string, RelayError> open(Upstream upstream, RelayLimits limits = {});
  // A replica's proxy to its master's media socket at `upstream_url`, whose ticket is its only
  // credential, over TLS with `tls` (the client's context pinned to the master; none: the system's
  // roots and the host's name). Binds 127.0.0.1 on a port the system picks and answers the port
  // at once; a task then serves the first connection, whatever its path, and ends with it.
  std::expected<std::uint16_t, RelayError> proxy(std::string upstream_url,
                                                 std::shared_ptr<boost::asio::ssl::context> tls,
                                                 RelayLimits limits = {});
  // Relays listening or running (for the tests of the cap).
  std::size_t running() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvanto::camera_relay
