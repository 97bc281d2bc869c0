#pragma once
// The network diagnosis's live look at the master's address: whether anything takes a TCP
// connection there within a time budget, and whether what answers is the paired master. Nothing
// is changed on either side: the connection is closed at once, and the identity request reads.
//
// The identity is asked through a small interface of this area's own (`IdentityAsk`), so that
// the probe does not depend on how a replica's LAN client is built; `ask_identity` is the plain
// one the diagnosis uses: GET "/v1/identity", any certificate accepted and its fingerprint kept.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/probe.hpp"
#include "records/codec.hpp"

namespace corvanto::probe {

// The vocabulary of the answer is the LAN client's, so that the diagnosis writes the one record.
using client::probe::MasterProbe;
using client::probe::ProbeAnswer;
using client::probe::ProbeIdentity;

// One rule for where an address points, the LAN client's: a typed address goes through
// `probe_address` first.
using client::probe::host_port;
using client::probe::HostPort;

struct Identity {
  std::string master_device_id;            // empty when the answer names none
  std::optional<std::string> cert_sha256;  // of the certificate presented, lower-case hex
};
using IdentityAsk = std::function<std::expected<Identity, std::string>(const std::string& master_url,
                                                                        std::chrono::milliseconds budget)>;

// What answers at an address, as the set-up screen shows it before pairing.
struct ProbedMaster {
  std::string master_device_id;
  std::optional<std::string> cert_sha256;
};
constexpr auto describe(records::Tag<ProbedMaster>) {
  using namespace records;
  using P = ProbedMaster;
  return record<P>("ProbedMaster", skip_unknown, field("masterDeviceId", &P::master_device_id),
                   field("certSha256", &P::cert_sha256));
}

// The address the set-up probe speaks to: trimmed, any "http://" then any "https://" taken off
// the front, every trailing "/" off the end, and "https://" put before it.
std::string probe_address(std::string_view typed);

// GET "/v1/identity" at the address within the budget: over TLS accepting any certificate and
// keeping the fingerprint of the one presented, or plain HTTP for an "http://" address (no
// fingerprint then). The error says what failed.
std::expected<Identity, std::string> ask_identity(const std::string& master_url, std::chrono::milliseconds budget);

// Connects within the budget (refused, or not at all: unreachable), closes at once, then asks the
// identity with what is left of the budget. Never fails; the budget holds for the whole probe.
MasterProbe probe_master(const std::string& master_url, const std::optional<std::string>& pin,
                         std::chrono::milliseconds budget, const IdentityAsk& ask = ask_identity);

}  // namespace corvanto::probe
