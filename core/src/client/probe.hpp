#pragma once
// Whether the recorded master answers, as the network diagnosis reports it: a TCP connection to
// its host and port within a budget, then who answers there.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "records/codec.hpp"

namespace corvanto::client::probe {

inline constexpr std::uint16_t kDefaultPort = 7355;

// The host (without brackets) and port of an absolute address; a written port equal to the
// scheme's default, or none, gives 7355. A bare host is not an address.
std::optional<std::pair<std::string, std::uint16_t>> host_port(std::string_view url);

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

// The probe of the master address within `budget`; `recorded` is the fingerprint the profile
// holds. Never fails: every failure is folded into the answer.
MasterProbe probe_master(const std::string& master_url, const std::optional<std::string>& recorded,
                         bool has_network, std::chrono::milliseconds budget = std::chrono::seconds(2));

}  // namespace corvanto::client::probe
