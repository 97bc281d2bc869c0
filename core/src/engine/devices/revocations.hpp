#pragma once
// The master's register of every device token it has ended, kept in "revoked-devices.json" beside
// the venue database. Restoring an older backup brings ended token hashes back into the device
// registry; the register outlives the database so that the master can end them again at start.
//
// Only token hashes are written, never a token.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "records/register_file.hpp"

namespace corvanto::revocations {

inline constexpr std::string_view kRegisterFile = "revoked-devices.json";

// One ended token: the device, the SHA-256 of the token's text as `lan_token_hash` stores it, and
// when it ended (RFC 3339, UTC, milliseconds).
struct RegisterEntry {
  std::string device_id;
  std::string token_hash;
  std::string ended_at;
  bool operator==(const RegisterEntry&) const = default;
};

constexpr auto describe(records::Tag<RegisterEntry>) {
  using namespace records;
  using E = RegisterEntry;
  return record<E>("RegisterEntry", skip_unknown, field("deviceId", &E::device_id),
                   field("tokenHash", &E::token_hash), field("endedAt", &E::ended_at));
}

// Which tokens are listed, where: one entry a token hash.
struct RevocationRegister {
  using Entry = RegisterEntry;
  static constexpr std::string_view file_name = kRegisterFile;
  static constexpr std::string_view log_target = "corvanto_pos_core::revocations";
  static constexpr std::string_view what = "the revoked-device register";
  static constexpr std::string_view entries_key = "ended";
  static bool same(const Entry& a, const Entry& b) { return a.token_hash == b.token_hash; }
};
using Register = records::Register<RevocationRegister>;

}  // namespace corvanto::revocations
