/*
 * Gathers the parts of one diagnosis in plain value types: LanDiagnosis holds the other two
 * structs next to types from the discovery, probe and network facts headers. The describe function
 * after each struct pairs every field with its written name, such as route_address with
 * "routeAddress". A member added to a struct has to be added to its describe as well, or the
 * record leaves it out.
 */
#pragma once
// The answer of the network diagnosis: this device's place on the venue network, its master and a
// live probe of it, this machine's own network facts and the masters the last browse saw.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/network.hpp"
#include "discovery/discovery.hpp"
#include "network_facts/network_facts.hpp"
#include "probe/probe.hpp"
#include "records/codec.hpp"

namespace corvanto::app::network_facts {

struct PairedMaster {
  // The name and the id may each be absent; the host is a plain string, and the port starts at the
  // configured LAN default.
  std::optional<std::string> name;
  std::optional<std::string> device_id;
  std::string host;
  std::uint16_t port = corvanto::config::kDefaultLanPort;
};
constexpr auto describe(records::Tag<PairedMaster>) {
  using namespace records;
  using P = PairedMaster;
  return record<P>("PairedMaster", skip_unknown, field("name", &P::name), field("deviceId", &P::device_id),
                   field("host", &P::host), field("port", &P::port));
}

struct VisibleMasters {
  std::vector<discovery::DiscoveredMaster> masters;
  // Empty means that no age is given, which differs from an age of 0.
  std::optional<std::uint32_t> seconds_ago;
};
constexpr auto describe(records::Tag<VisibleMasters>) {
  using namespace records;
  using V = VisibleMasters;
  return record<V>("VisibleMasters", skip_unknown, field("masters", &V::masters), field("secondsAgo", &V::seconds_ago));
}

struct LanDiagnosis {
  std::string status;
  // The optional parts are independent here: the type allows a master without a probe of it.
  std::optional<PairedMaster> master;
  std::optional<std::uint32_t> last_heard_seconds_ago;
  std::optional<probe::MasterProbe> probe;
  std::vector<DeviceAddress> addresses;
  std::optional<std::string> route_address;
  WifiName wifi;
  VisibleMasters visible;
  std::uint32_t queued_orders = 0;
  std::uint32_t queued_commands = 0;
};
constexpr auto describe(records::Tag<LanDiagnosis>) {
  using namespace records;
  using D = LanDiagnosis;
  return record<D>("LanDiagnosis", skip_unknown, field("status", &D::status), field("master", &D::master),
                   field("lastHeardSecondsAgo", &D::last_heard_seconds_ago), field("probe", &D::probe),
                   field("addresses", &D::addresses), field("routeAddress", &D::route_address),
                   field("wifi", &D::wifi), field("visible", &D::visible), field("queuedOrders", &D::queued_orders),
                   field("queuedCommands", &D::queued_commands));
}

}  // namespace corvanto::app::network_facts
