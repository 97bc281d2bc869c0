#pragma once
// The master's announcement on the venue network (mDNS/DNS-SD through the Avahi daemon), the
// browse that finds masters, the process's memory of the last browse, and this machine's own
// addresses for the network status. Nothing here reads the database: the caller hands in every
// value that is announced.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::app::discovery {

// The DNS-SD service type, in the fully qualified form; Avahi takes it without ".local.".
inline constexpr std::string_view kServiceType = "_corvanto._tcp.local.";
inline constexpr std::string_view kAvahiServiceType = "_corvanto._tcp";

// One master seen on the network.
struct DiscoveredMaster {
  std::string venue;      // TXT "venue", empty when absent
  std::string host;       // one IPv4 address of the resolved service, dotted
  std::uint16_t port = 0;
  std::int64_t epoch = 0;  // TXT "epoch"; 0 when absent or not a number
  std::string device_id;  // TXT "deviceId", empty when absent
  std::string version;    // TXT "version", empty when absent
  bool operator==(const DiscoveredMaster&) const = default;
};

constexpr auto describe(records::Tag<DiscoveredMaster>) {
  using namespace records;
  using M = DiscoveredMaster;
  return record<M>("DiscoveredMaster", skip_unknown, field("venue", &M::venue), field("host", &M::host),
                   field("port", &M::port), field("epoch", &M::epoch),
                   field("deviceId", &M::device_id), field("version", &M::version));
}

// Carries one registration; the announcement lasts until `shutdown` or the responder's end.
class Responder {
 public:
  struct Impl;
  explicit Responder(std::unique_ptr<Impl> impl);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  ~Responder();
  // Withdraws the announcement and stops the responder's thread; later calls do nothing.
  void shutdown();
  // The instance name announced: the venue name, or the responder's alternative after a clash.
  std::string instance_name() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Announces the master: instance name the venue name, host "<device id>.local." with this
// machine's IPv4 addresses, the port, and the TXT properties venue, deviceId, epoch and version
// in that order. The error text says why nothing was announced (no daemon, a name or TXT string
// the responder refuses).
std::expected<Responder, std::string> advertise(std::string_view venue, std::string_view device_id,
                                                std::int64_t epoch, std::uint16_t port,
                                                std::string_view version);

// Browses for the whole time given and answers the masters resolved, once each by device id,
// highest epoch first; a service reachable only over IPv6 is left out.
std::expected<std::vector<DiscoveredMaster>, std::string> discover(std::uint64_t browse_ms);

// Keeps the first entry of each device id (an empty id counting as one), then orders by epoch,
// highest first, entries of equal epoch in arrival order.
std::vector<DiscoveredMaster> dedup_and_sort(std::vector<DiscoveredMaster> arrived);
// An optional "+" or "-" and decimal digits only, within 64 bits; anything else is 0.
std::int64_t parse_epoch(std::string_view text);

// The browse cache of the whole process: the last result remembered and when.
void remember(const std::vector<DiscoveredMaster>& masters);
struct LastBrowse {
  std::uint32_t seconds_ago = 0;
  std::vector<DiscoveredMaster> masters;
};
std::optional<LastBrowse> last_browse();
// The same against a given instant of the steady clock, for tests.
void remember_at(const std::vector<DiscoveredMaster>& masters, std::chrono::steady_clock::time_point at);
std::optional<LastBrowse> last_browse_at(std::chrono::steady_clock::time_point now);

// One address of one interface, as the system lists them.
struct InterfaceAddress {
  std::string name;
  bool up = false;    // operationally up (up and running)
  bool ipv4 = false;
  std::uint32_t address = 0;  // IPv4 in host byte order
};
// This machine's IPv4 addresses on interfaces that are up, host bridges, loopback and link-local
// left out; dotted texts in byte order, once each. Empty when the interfaces cannot be listed.
std::vector<std::string> local_addresses();
std::vector<std::string> local_addresses_of(const std::vector<InterfaceAddress>& interfaces);
// Container, virtual-machine and virtual-link interfaces, by the prefix of their name.
bool is_host_bridge(std::string_view name);

}  // namespace corvanto::app::discovery
