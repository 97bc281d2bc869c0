#pragma once
// What this machine knows of its own network, for the diagnosis staff read when a device cannot
// reach its master: its IPv4 addresses and the kind of each interface, the local address that
// routes to a host, and the Wi-Fi network in use (asked of "nmcli", never for more than a second).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::app::network_facts {

enum class NetworkKind { wifi, mobile, wired, vpn, unknown };
constexpr auto describe(records::Tag<NetworkKind>) {
  return records::variants<NetworkKind>("wifi", "mobile", "wired", "vpn", "unknown");
}

struct DeviceAddress {
  std::string address;  // dotted IPv4
  std::string interface;
  NetworkKind kind = NetworkKind::unknown;
  bool operator==(const DeviceAddress&) const = default;
};
constexpr auto describe(records::Tag<DeviceAddress>) {
  using namespace records;
  using D = DeviceAddress;
  return record<D>("DeviceAddress", skip_unknown, field("address", &D::address), field("interface", &D::interface),
                   field("kind", &D::kind));
}

struct WifiName {
  std::optional<std::string> name;
  std::optional<std::string> reason;  // "no_wifi" or "not_available_here" when there is no name
  bool operator==(const WifiName&) const = default;
};
constexpr auto describe(records::Tag<WifiName>) {
  using namespace records;
  return record<WifiName>("WifiName", skip_unknown, field("name", &WifiName::name), field("reason", &WifiName::reason));
}

// One address of one interface as the system lists them.
struct Listed {
  std::string interface;
  bool up = false;  // up and running
  bool ipv6 = false;
  std::string address;  // the address as text
};

// This machine's usable IPv4 addresses: up, not loopback, not link-local, not a host bridge;
// sorted by their text (byte order, stable) and once each. Empty when nothing can be listed.
std::vector<DeviceAddress> device_addresses();
std::vector<DeviceAddress> device_addresses_of(const std::vector<Listed>& listed);

NetworkKind kind_of(std::string_view interface);

// The local address a UDP socket connected to `target` (an IP address, never a name) would send
// from; none for a name, an unroutable target or an unspecified local address.
std::optional<std::string> route_address(std::string_view target);

// The active Wi-Fi network from nmcli's cached list; "not_available_here" when nmcli cannot be
// run, fails, or takes more than a second.
WifiName wifi_name();
// The network named on the first "yes:" line of nmcli's terse listing, unescaped.
std::optional<std::string> active_ssid(std::string_view listing);

}  // namespace corvanto::app::network_facts
