#pragma once
// The relays' WebSocket plumbing, for the loopback relay (relay.cpp) and the master's relay
// (server/): the restreamer's socket, its dialling and the pump between it and a viewer.
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>

#include "camera_relay/relay.hpp"
#include "camera_relay/socket.hpp"

namespace corvanto::camera_relay {

// The restreamer's media socket, over TLS for a wss address.
using UpstreamSocket = std::unique_ptr<Socket>;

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
boost::asio::awaitable<void> pump(Socket& viewer, Socket& upstream, RelayLimits limits, PumpRules rules);

}  // namespace corvanto::camera_relay
