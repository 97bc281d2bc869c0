#pragma once
// What a device and the master exchange when the device pairs: its request (with a six-digit
// code or a join grant), and the answer carrying its one-time token. The pairing operations are
// `Engine` members (engine.hpp).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::engine {

// The venue as told to a device when it pairs.
struct VenueInfo {
  std::string name;
  std::int64_t epoch = 0;
  bool operator==(const VenueInfo&) const = default;
};

constexpr auto describe(records::Tag<VenueInfo>) {
  using namespace records;
  return record<VenueInfo>("VenueInfo", skip_unknown, field("name", &VenueInfo::name),
                           field("epoch", &VenueInfo::epoch));
}

// The body of a pairing request. Read strictly: an unknown or repeated member is refused.
struct PairRequest {
  std::string code;  // a six-digit pairing code or a join grant
  std::string device_name;
  std::string role;
  std::string app_version;
  std::optional<std::string> platform;
  std::optional<std::string> form_factor;
  std::optional<std::string> install_id;
  bool operator==(const PairRequest&) const = default;
};

constexpr auto describe(records::Tag<PairRequest>) {
  using namespace records;
  using R = PairRequest;
  return record<R>("PairRequest", refuse_unknown, field("code", &R::code),
                   field("deviceName", &R::device_name), field("role", &R::role),
                   field("appVersion", &R::app_version), field("platform", &R::platform).omit_none(),
                   field("formFactor", &R::form_factor).omit_none(),
                   field("installId", &R::install_id).omit_none());
}

// Reads a request body. The reader's error names the member's path; under "code" it never
// quotes the value sent, which may be a code or a grant.
std::expected<PairRequest, records::ReadError> read_pair_request(std::string_view text);

// The active device a token belongs to.
struct AuthenticatedDevice {
  std::string device_id;
  std::string role;
};

// The master's answer. The token leaves the master here once and is never stored there.
struct PairResponse {
  std::string device_id;
  std::string device_token;
  VenueInfo venue;
  std::string master_device_id;
  std::optional<std::string> cert_sha256;  // filled in by the LAN route that answers
  std::optional<std::string> device_name;
  bool rejoined = false;
  bool operator==(const PairResponse&) const = default;
};

constexpr auto describe(records::Tag<PairResponse>) {
  using namespace records;
  using R = PairResponse;
  return record<R>("PairResponse", skip_unknown, field("deviceId", &R::device_id),
                   field("deviceToken", &R::device_token), field("venue", &R::venue),
                   field("masterDeviceId", &R::master_device_id),
                   field("certSha256", &R::cert_sha256).omit_none(),
                   field("deviceName", &R::device_name).omit_none(),
                   field("rejoined", &R::rejoined).defaulted());
}

// A pairing code lives this long from its minting.
inline constexpr std::uint32_t kPairingCodeTtlSeconds = 300;
// The wrong code from one address that withdraws the live one from that address.
inline constexpr std::uint32_t kPairingWrongCodeLimit = 5;
// Wrong codes from more addresses than this withdraw the live code from everyone: guessing spread
// over many addresses is bounded in total too.
inline constexpr std::size_t kPairingGuessingAddresses = 64;

// The answer of minting a code.
struct MintedPairingCode {
  std::string code;
  std::uint32_t ttl_seconds = kPairingCodeTtlSeconds;
  bool operator==(const MintedPairingCode&) const = default;
};

constexpr auto describe(records::Tag<MintedPairingCode>) {
  using namespace records;
  using M = MintedPairingCode;
  return record<M>("MintedPairingCode", skip_unknown, field("code", &M::code),
                   field("ttlSeconds", &M::ttl_seconds));
}

// Lower-case hexadecimal of `bytes` bytes from the system's secure random source.
std::string random_hex(std::size_t bytes);
// Six decimal digits, leading zeros kept.
std::string random_pairing_code();

namespace kiosk {
// A name no active device uses, compared without regard to case: the wanted name trimmed (or
// "Kiosk" when that leaves nothing), else that name followed by " 2", " 3", ...
db::Result<std::string> unique_name(SQLite::Database& conn, std::string_view wanted);
}  // namespace kiosk

}  // namespace corvanto::engine
