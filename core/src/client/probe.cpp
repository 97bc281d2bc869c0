#include "client/probe.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "client/lan_client.hpp"

namespace corvanto::client::probe {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string, std::uint16_t>> host_port(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority, port;
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    if (authority.size() > close + 1) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
    }
  } else if (const auto c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  while (host.starts_with("[")) host.remove_prefix(1);
  while (host.ends_with("]")) host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  std::uint16_t number = kDefaultPort;
  if (!port.empty()) {
    unsigned long value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned long>(c - '0');
      if (value > 65535) return std::nullopt;
    }
    if (default_port(scheme) != static_cast<std::uint16_t>(value)) number = static_cast<std::uint16_t>(value);
  }
  return std::pair{std::string(host), number};
}

MasterProbe probe_master(const std::string& master_url, const std::optional<std::string>& recorded, bool has_network,
                         std::chrono::milliseconds budget) {
  if (!has_network) return {ProbeAnswer::no_network, std::nullopt, 0};
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    return static_cast<std::uint32_t>(std::min<long long>(ms, 4294967295LL));
  };
  auto place = host_port(master_url);
  if (!place) return {ProbeAnswer::unreachable, std::nullopt, elapsed()};

  boost::asio::io_context ioc;
  boost::beast::tcp_stream stream(ioc);
  boost::asio::ip::tcp::resolver resolver(ioc);
  boost::system::error_code failure = boost::asio::error::timed_out;
  bool connected = false;
  stream.expires_after(budget);
  resolver.async_resolve(place->first, std::to_string(place->second), [&](auto ec, auto found) {
    if (ec) {
      failure = ec;
      return;
    }
    stream.async_connect(found, [&](auto ec2, auto) {
      connected = !ec2;
      failure = ec2;
    });
  });
  ioc.run_for(budget);
  if (!connected) {
    const bool refused = failure == boost::asio::error::connection_refused;
    return {refused ? ProbeAnswer::refused : ProbeAnswer::unreachable, std::nullopt, elapsed()};
  }
  stream.close();

  const auto left = budget - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::optional<ProbeIdentity> identity = ProbeIdentity::not_a_master;
  if (left > std::chrono::milliseconds(0)) {
    using Answer = Result<std::pair<std::string, std::optional<std::string>>>;
    asio::io_context within;
    std::optional<Answer> answer;
    asio::co_spawn(within, LanClient::identity(master_url), [&](std::exception_ptr e, Answer a) {
      if (!e) answer = std::move(a);
    });
    within.run_for(left);
    if (answer && *answer && !(*answer)->first.empty()) {
      const auto& shown = (*answer)->second;
      if (!recorded)
        identity = ProbeIdentity::paired_master;
      else
        identity = shown && same_ignoring_case(*shown, *recorded) ? ProbeIdentity::paired_master
                                                                  : ProbeIdentity::other_device;
    }
  }
  return {ProbeAnswer::answers, identity, elapsed()};
}

}  // namespace corvanto::client::probe
