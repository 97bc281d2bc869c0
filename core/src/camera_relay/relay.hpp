#pragma once
// Media relays between a viewer's WebSocket and the restreamer's media socket. A relay copies
// text and binary messages as they come, one at a time in each direction, and reads none of them.
// The loopback relay gives a page on this machine a plain ws:// address for a stream whose
// restreamer may sit behind TLS and credentials; the master's relay (server/) serves a paired
// display the same way over its LAN connection. Both dial the restreamer through `dial`. A
// replica's proxy hands its page a plain loopback address for the master's relay, which it opens
// over the TLS pinned to the master.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "camera_relay/camera_relay.hpp"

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

using PlainSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;
using SecureSocket = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;
// The restreamer's media socket, over TLS for a wss address.
using UpstreamSocket = std::variant<std::unique_ptr<PlainSocket>, std::unique_ptr<SecureSocket>>;

// Opens the restreamer's media socket within 10 s, with the Basic header when the upstream holds
// credentials; a wss restreamer's certificate must chain to the system's roots and name its host.
// The error names the cause and never the address (its query names the camera's source).
boost::asio::awaitable<std::expected<UpstreamSocket, std::string>> dial(boost::asio::any_io_executor executor,
                                                                         Upstream upstream, RelayLimits limits);

// How one side of a relay treats what its viewer sends and how the relay ends.
struct PumpRules {
  bool viewer_binary = true;     // binary from the viewer passes (else it is dropped)
  bool close_frames = true;      // both sides get a close without a code at the end
};

// Copies messages between the viewer and the restreamer until either ends, a message is over
// the limit, nothing came for `idle_timeout`, or a send took longer than `send_timeout`.
template <class Viewer>
boost::asio::awaitable<void> pump(Viewer& viewer, UpstreamSocket& upstream, RelayLimits limits, PumpRules rules);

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
