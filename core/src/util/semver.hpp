#pragma once
// Semantic versions (2.0.0) as the updater and the desktop integration read and order them. The
// order is Semantic Versioning's precedence, and then the build metadata, which the standard
// ignores: a release rebuilt as 1.5.0+8 must count as newer than 1.5.0+7, or it would never be
// offered to a till that has the first build.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::util {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers after "-"
  std::vector<std::string> build;  // dot-separated identifiers after "+"

  // Equal when every part is, build metadata written the same included.
  bool operator==(const SemVer&) const = default;
  std::strong_ordering operator<=>(const SemVer& other) const;

  // "1.6.0-rc.1+7"
  std::string text() const;
};

// The strict form: three numbers without leading zeros, then optional pre-release and build
// identifiers. The error describes what is wrong with the text.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

// The text with every leading lower-case "v" dropped ("v1.5.0" reads as "1.5.0").
std::string_view without_v(std::string_view text);

}  // namespace corvanto::util
