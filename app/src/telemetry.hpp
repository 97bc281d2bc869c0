#pragma once
// The usage identity of this installation: a random id and when it was made, kept in
// "install.json" in the data folder, so it goes with the venue's data (a device reset mints a new
// one) and says nothing about who uses it.
#include <expected>
#include <filesystem>
#include <string>

#include "records/codec.hpp"

namespace corvanto::app::telemetry {

inline constexpr const char* kInstallFile = "install.json";

struct InstallIdentity {
  std::string install_id;
  std::string created_at;  // RFC 3339 UTC, whole seconds
  std::string os;
  std::string arch;
  bool operator==(const InstallIdentity&) const = default;
};

constexpr auto describe(records::Tag<InstallIdentity>) {
  using namespace records;
  using I = InstallIdentity;
  return record<I>("InstallIdentity", skip_unknown, field("installId", &I::install_id),
                   field("createdAt", &I::created_at), field("os", &I::os), field("arch", &I::arch));
}

// The stored identity; a missing or unusable file (not JSON, an id that is not a UUID, no
// creation time) is replaced by a fresh one first. Only a failed write is an error.
std::expected<InstallIdentity, std::string> install_identity(const std::filesystem::path& data_dir);

}  // namespace corvanto::app::telemetry
