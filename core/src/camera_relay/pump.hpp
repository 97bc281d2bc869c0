#pragma once
// The relays' WebSocket plumbing, for the loopback relay (relay.cpp) and the master's relay
// (server/): the restreamer's socket, its dialling and the pump between it and a viewer.
#include <expected>
#include <memory>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "camera_relay/relay.hpp"

namespace corvanto::camera_relay {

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
boost::asio::awaitable<void> pump(PlainSocket& viewer, UpstreamSocket& upstream, RelayLimits limits, PumpRules rules);
boost::asio::awaitable<void> pump(SecureSocket& viewer, UpstreamSocket& upstream, RelayLimits limits, PumpRules rules);

}  // namespace corvanto::camera_relay
