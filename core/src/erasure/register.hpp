#pragma once
// The master's register of every guest it has erased, kept in "erasures.json" beside the venue
// database. Restoring an older backup brings erased guests back into the database; the register
// outlives it so that the master erases them again at its next start.
//
// Only ids, times and origins are written, never a personal detail.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "records/customers.hpp"

namespace corvanto::erasure {

inline constexpr std::string_view kRegisterFile = "erasures.json";

// One erased guest, when (the erasing event's createdAt) and where the erasure started.
struct RegisterEntry {
  std::string customer_id;
  std::string erased_at;
  records::ErasureOrigin origin = records::ErasureOrigin::local;
  bool operator==(const RegisterEntry&) const = default;
};

constexpr auto describe(records::Tag<RegisterEntry>) {
  using namespace records;
  using E = RegisterEntry;
  return record<E>("RegisterEntry", skip_unknown, field("customerId", &E::customer_id),
                   field("erasedAt", &E::erased_at), field("origin", &E::origin));
}

// The file's content; any version is read, 1 is written.
struct RegisterFile {
  std::uint32_t version = 1;
  std::vector<RegisterEntry> erasures;
  bool operator==(const RegisterFile&) const = default;
};

constexpr auto describe(records::Tag<RegisterFile>) {
  using namespace records;
  using F = RegisterFile;
  return record<F>("RegisterFile", skip_unknown, field("version", &F::version),
                   field("erasures", &F::erasures));
}

class Register {
 public:
  // The register of "erasures.json" in `dir`.
  static Register in_dir(const std::filesystem::path& dir);
  // Never fails: a missing or unreadable file is an empty register; a file that does not decode
  // is logged and moved aside as "erasures.json.unreadable".
  static Register open(std::filesystem::path path);

  // Lists the guest and rewrites the whole file (through "erasures.json.tmp", synced, renamed,
  // so a power cut never leaves an empty register). A guest already listed changes nothing. On a
  // write failure the entry stays listed in memory and reaches the file with the next write.
  std::expected<void, std::string> record(RegisterEntry entry);

  const std::filesystem::path& path() const { return path_; }
  // In file order, oldest first.
  const std::vector<RegisterEntry>& entries() const { return entries_; }

 private:
  Register(std::filesystem::path path, std::vector<RegisterEntry> entries)
      : path_(std::move(path)), entries_(std::move(entries)) {}

  std::filesystem::path path_;
  std::vector<RegisterEntry> entries_;
};

}  // namespace corvanto::erasure
