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

// The file's content; any version is read, 1 is written.
struct RegisterFile {
  std::uint32_t version = 1;
  std::vector<RegisterEntry> ended;
  bool operator==(const RegisterFile&) const = default;
};

constexpr auto describe(records::Tag<RegisterFile>) {
  using namespace records;
  using F = RegisterFile;
  return record<F>("RegisterFile", skip_unknown, field("version", &F::version),
                   field("ended", &F::ended));
}

class Register {
 public:
  // The register of "revoked-devices.json" in `dir`.
  static Register in_dir(const std::filesystem::path& dir);
  // Never fails: a missing or unreadable file is an empty register; a file that does not parse is
  // logged and moved aside as "<name>.json.unreadable".
  static Register open(std::filesystem::path path);

  // Lists the entry and rewrites the whole file (through "<name>.json.tmp", synced, renamed). A
  // token hash already listed changes nothing. On a write failure the entry stays listed in
  // memory, so the next successful write carries it.
  std::expected<void, std::string> record(RegisterEntry entry);

  const std::filesystem::path& path() const { return path_; }
  // In file order, oldest first.
  const std::vector<RegisterEntry>& entries() const { return entries_; }

 private:
  Register(std::filesystem::path path, std::vector<RegisterEntry> entries)
      : path_(std::move(path)), entries_(std::move(entries)) {}
  std::expected<void, std::string> write() const;

  std::filesystem::path path_;
  std::vector<RegisterEntry> entries_;
};

}  // namespace corvanto::revocations
