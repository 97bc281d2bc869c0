#pragma once
// Where a camera's stored credential may be sent: only to the scheme, host and port of an address its
// provider was saved with, so that a page cannot point a request carrying the secret elsewhere.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::cameras {

inline constexpr std::string_view kNotTheCamerasAddress =
    "that is not the camera's saved address \u2014 its stored credential goes only there";

// The host (lower-case, without brackets) and port an address reaches, its scheme's own port when
// it names none. None for an address that is not plainly one: an authority with a byte outside
// the ones an address writes, no host, or a port that is not digits.
struct Reach {
  std::string scheme;  // lower-case: a secret saved for https never goes over plain http
  std::string host;
  std::string port;
  bool operator==(const Reach&) const = default;
};
std::optional<Reach> reach_of(std::string_view url);

// Whether `url` reaches the scheme, host and port of one of `saved`.
bool reaches_saved(std::string_view url, const std::vector<std::string>& saved);

}  // namespace corvanto::cameras
