#pragma once
// Which devices have an event stream open to the master, and who is signed in on each. Memory only:
// a restarted master starts with nobody connected and nobody signed in.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/codec.hpp"
#include "util/poison_mutex.hpp"

namespace corvanto::engine {

// The socket address a stream came from. IPv6 scope and flow label are part of `ip` as the
// server writes it, so two addresses are equal exactly when the socket addresses are.
struct PeerAddress {
  std::string ip;
  std::uint16_t port = 0;
  friend bool operator==(const PeerAddress&, const PeerAddress&) = default;
};

// One connected device as the device screen lists it.
struct ConnectedDevice {
  std::string device_id;
  std::string address;  // of its newest stream, without the port
  std::optional<std::string> app_version;
  std::optional<std::string> staff_id;
  std::optional<std::string> signed_in_at;
  friend bool operator==(const ConnectedDevice&, const ConnectedDevice&) = default;
};

constexpr auto describe(records::Tag<ConnectedDevice>) {
  using namespace records;
  using C = ConnectedDevice;
  return record<C>("ConnectedDevice", skip_unknown, field("deviceId", &C::device_id),
                   field("address", &C::address), field("appVersion", &C::app_version),
                   field("staffId", &C::staff_id), field("signedInAt", &C::signed_in_at));
}

// A staff id as the presence table keeps it: trimmed, at most 64 characters.
std::string presence_staff_id(std::string_view staff_id);

class Connections {
 public:
  Connections();

  // Appends the stream; the version trimmed and cut to 64 characters (possibly empty).
  void opened(const std::string& device_id, const PeerAddress& peer,
              const std::optional<std::string>& app_version);
  // Removes the entry of that address. With no such entry nothing is removed (closing a stream
  // that never registered must not drop a live one); the warning says so. Once the device's
  // last stream is gone, its presence goes too. False when nothing matched.
  bool closed(const std::string& device_id, const PeerAddress& peer);
  // A blank or absent staff id removes the entry; the same staff id keeps its first instant.
  void set_presence(const std::string& device_id, const std::optional<std::string>& staff_id,
                    const std::string& now_rfc3339);
  // By device id in byte order.
  std::vector<ConnectedDevice> list() const;

 private:
  struct Stream {
    PeerAddress peer;
    std::optional<std::string> app_version;
  };
  struct Presence {
    std::string staff_id;
    std::string since;
  };
  mutable util::PoisonMutex<std::map<std::string, std::vector<Stream>, std::less<>>> connected_;
  mutable util::PoisonMutex<std::map<std::string, Presence, std::less<>>> presence_;
};

}  // namespace corvanto::engine
