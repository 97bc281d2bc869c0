/*
 * Turns an absolute address into a host and port, refusing malformed text with an empty result
 * instead of a guess. host_port cuts the text down in order: scheme, authority, user part, then
 * host and port. Each cut relies on the one before it, and default_port is consulted only at the
 * end, to see whether a written port merely repeats the scheme's own.
 */
#include "client/probe.hpp"

#include <cctype>

namespace corvanto::client::probe {

namespace {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace

std::optional<HostPort> host_port(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The path and query are already gone, so an "@" in them cannot be mistaken for this one. The
  // user part has to go before colons are counted: "user:pw@nvr:7400" would otherwise show two and
  // be refused.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority, port;
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets stay on for now and are stripped further down. For "[fe80::1]:7400" close is 8,
    // the colon sits at 9 and the port starts at 10.
    host = authority.substr(0, close + 1);
    if (authority.size() > close + 1) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
      if (port.empty()) return std::nullopt;
    }
  } else if (const auto c = authority.find(':'); c != std::string_view::npos) {
    if (authority.find(':', c + 1) != std::string_view::npos) return std::nullopt;  // IPv6 needs brackets
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
    if (port.empty()) return std::nullopt;
  }
  while (host.starts_with("[")) host.remove_prefix(1);
  while (host.ends_with("]")) host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  std::uint16_t number = config::kDefaultLanPort;
  if (!port.empty()) {
    unsigned long value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned long>(c - '0');
      // Checked after each digit, so value never exceeds 655359 and a long run of digits cannot
      // overflow. Leading zeros are accepted.
      if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    if (default_port(scheme) != static_cast<std::uint16_t>(value)) number = static_cast<std::uint16_t>(value);
  }
  return HostPort{std::string(host), number};
}

}  // namespace corvanto::client::probe
