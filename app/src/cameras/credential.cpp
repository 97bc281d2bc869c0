#include "cameras/credential.hpp"

#include <algorithm>
#include <cctype>

#include "util/utf8.hpp"

namespace corvanto::cameras {
namespace {

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  if (scheme == "rtsp" || scheme == "rtsps" || scheme == "rtspx") return "554";
  return {};
}

// The bytes an authority holds in an address as written (RFC 3986): anything else ("\", a blank,
// a control byte) could be read as another host by another parser.
bool authority_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80) return false;
  return std::isalnum(b) || std::string_view("-._~%!$&'()*+,;=:@[]").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<Reach> reach_of(std::string_view url) {
  url = util::utf8::trim(url);
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  const std::string scheme = util::utf8::ascii_lower(url.substr(0, sep));
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (!std::all_of(authority.begin(), authority.end(), authority_byte)) return std::nullopt;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with("[")) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port.empty() && !port.starts_with(":")) return std::nullopt;
    if (!port.empty()) port.remove_prefix(1);
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty() || host.find_first_of("[]@") != std::string_view::npos) return std::nullopt;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  if (port.empty()) port = default_port(scheme);
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  return Reach{scheme, util::utf8::ascii_lower(host), std::string(port)};
}

bool reaches_saved(std::string_view url, const std::vector<std::string>& saved) {
  const auto target = reach_of(url);
  if (!target) return false;
  return std::any_of(saved.begin(), saved.end(), [&](const std::string& s) { return reach_of(s) == target; });
}

}  // namespace corvanto::cameras
