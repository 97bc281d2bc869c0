#pragma once
// The order bridge's live socket, held by the back end for the page: the page asks for a socket,
// sends text through commands and hears what the bridge sends as events to the main window.
// Only the venue's configured bridge may be reached, and unencrypted only on this machine.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvanto::app::bridge_socket {

inline constexpr std::string_view kFrameEvent = "corvanto://bridge-socket";
inline constexpr std::size_t kMaxSockets = 32;
inline constexpr std::size_t kMaxText = 65536;
inline constexpr std::chrono::milliseconds kConnectLimit{15000};

inline constexpr std::string_view kNotTheBridge = "this address is not the order bridge this venue is connected to";
inline constexpr std::string_view kEncryptedOrLocal = "a live socket leaves this device encrypted, or stays on this machine";

bool is_loopback(std::string_view host);

// The bridge's base address from the stored "intake.bridge" value, read as the configuration
// reads it (trimmed, no trailing "/"), or none.
std::optional<std::string> base_url_of(const std::optional<std::string>& stored);

// Whether `requested` is the socket address of the bridge at `base`: the refusal text if not.
std::expected<void, std::string> allowed(std::string_view requested, const std::optional<std::string>& base);

// The open sockets of the process. Each socket runs on the table's own network thread, so the
// commands only ever queue and never wait on the network (except `open`, which waits for the
// connection within its limit).
class BridgeSockets {
 public:
  // Hands one frame ({id, kind, data, code}) to the main window; from the network thread.
  using Emit = std::function<void(const nlohmann::json&)>;

  BridgeSockets();
  ~BridgeSockets();
  BridgeSockets(const BridgeSockets&) = delete;
  BridgeSockets& operator=(const BridgeSockets&) = delete;

  std::expected<std::uint32_t, std::string> open(const std::string& url, Emit emit,
                                                 std::chrono::milliseconds limit = kConnectLimit);
  std::expected<void, std::string> send(std::uint32_t id, std::string text);
  // Accepts an id that is not open.
  void close(std::uint32_t id);
  std::size_t open_count() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The table of this process.
BridgeSockets& process_sockets();

}  // namespace corvanto::app::bridge_socket
