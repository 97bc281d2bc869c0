#pragma once
// The update feed's answer: one JSON object naming a release and its package, for every
// platform or per platform key.
#include <expected>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/semver.hpp"

namespace corvanto::app::updater {

struct PackageEntry {
  std::string url;
  std::string signature;
};

struct Manifest {
  util::SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, offset kept
  // With "platforms", its entries by key; otherwise the one top-level entry under "".
  std::map<std::string, PackageEntry> platforms;
  bool per_platform = false;
};

// The manifest, or the description of what makes it invalid.
std::expected<Manifest, std::string> read_manifest(const nlohmann::json& value);

// The date-time written back with an upper-case "T" and "Z", when it is RFC 3339.
std::optional<std::string> rfc3339(std::string_view text);

}  // namespace corvanto::app::updater
