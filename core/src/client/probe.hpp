#pragma once
// Where a master address points, and the words the network diagnosis reports its probe in (the
// probe itself is probe::probe_master).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/network.hpp"
#include "records/codec.hpp"

namespace corvanto::client::probe {

struct HostPort {
  std::string host;  // without enclosing square brackets
  std::uint16_t port = config::kDefaultLanPort;
  bool operator==(const HostPort&) const = default;
};
// The host and port of an absolute address ("https://10.0.0.2:7355", "https://[fe80::1]:7400");
// a written port equal to the scheme's default, or none, gives the LAN's default port. A bare host is not an
// address (a typed one becomes one through probe::probe_address); neither is an IPv6 host without
// its brackets, an empty host, or a port written empty, as anything but digits, or outside
// 1 to 65535.
std::optional<HostPort> host_port(std::string_view url);

enum class ProbeAnswer { answers, refused, unreachable, no_network };
enum class ProbeIdentity { paired_master, other_device, not_a_master };

constexpr auto describe(records::Tag<ProbeAnswer>) {
  return records::variants<ProbeAnswer>("answers", "refused", "unreachable", "no_network");
}
constexpr auto describe(records::Tag<ProbeIdentity>) {
  return records::variants<ProbeIdentity>("paired_master", "other_device", "not_a_master");
}

struct MasterProbe {
  ProbeAnswer answer = ProbeAnswer::unreachable;
  std::optional<ProbeIdentity> identity;
  std::uint32_t elapsed_ms = 0;
  bool operator==(const MasterProbe&) const = default;
};

constexpr auto describe(records::Tag<MasterProbe>) {
  using namespace records;
  using R = MasterProbe;
  return record<R>("MasterProbe", skip_unknown, field("answer", &R::answer), field("identity", &R::identity),
                   field("elapsedMs", &R::elapsed_ms));
}

}  // namespace corvanto::client::probe
