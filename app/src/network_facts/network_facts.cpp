/*
 * Lists the machine's IPv4 addresses, guesses an interface's kind from its name, asks the kernel
 * which local address leads to a target, and reads the active Wi-Fi name from nmcli. The address
 * list and the Wi-Fi name each split into a part that talks to the system and a part that works on
 * plain data: device_addresses feeds device_addresses_of, and wifi_name feeds active_ssid.
 * Failures come back as an empty list, an empty optional or a reason text. No state is kept
 * between calls.
 */
#include "network_facts/network_facts.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "child_spawn.hpp"
#include "discovery/discovery.hpp"
#include "util/utf8.hpp"


namespace corvanto::app::network_facts {

namespace {

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view p) { return text.starts_with(p); });
}
bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::ranges::any_of(parts, [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

bool loopback_or_link_local(const Listed& entry) {
  if (entry.ipv6) return entry.address == "::1" || util::utf8::ascii_lower(entry.address).starts_with("fe80");
  return entry.address.starts_with("127.") || entry.address.starts_with("169.254.");
}

// Closes its descriptor on every path out.
struct Fd {
  // A negative value means nothing to close. A copy would close the same descriptor a second time,
  // so an Fd stays in the scope that made it.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Works on the list alone, without system calls, so the result depends only on the entries and
// their order.
std::vector<DeviceAddress> device_addresses_of(const std::vector<Listed>& listed) {
  std::vector<DeviceAddress> out;
  for (const auto& entry : listed) {
    if (!entry.up || entry.ipv6 || loopback_or_link_local(entry) || discovery::is_host_bridge(entry.interface)) continue;
    out.push_back({entry.address, entry.interface, kind_of(entry.interface)});
  }
  std::ranges::stable_sort(out, {}, &DeviceAddress::address);
  const auto [first, last] = std::ranges::unique(out, {}, &DeviceAddress::address);
  out.erase(first, last);
  return out;
}

std::vector<DeviceAddress> device_addresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::vector<Listed> listed;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface without an address is listed with a null ifa_addr, which must be skipped before
    // its family is read.
    if (!i->ifa_addr || !i->ifa_name) continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    // Sized for the longest IPv6 text, which leaves room for IPv4 as well.
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr)
                                        : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr);
    if (!::inet_ntop(family, raw, text, sizeof text)) continue;
    // Both flags are asked for: IFF_UP says the interface is switched on, IFF_RUNNING that it is
    // operational, so a port with no cable plugged in does not count.
    listed.push_back({i->ifa_name, (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING), family == AF_INET6, text});
  }
  ::freeifaddrs(list);
  return device_addresses_of(listed);
}

// The first matching rule wins, so the order is part of the result: a name such as "tun-wifi" is a
// vpn. "wwan0" passes the vpn and wifi rules and is mobile through "ww". "utun" has its own entry
// because "utun3" does not start with "tun". The contains rules catch longer names, such as "Wi-Fi
// 2" once lower-cased.
NetworkKind kind_of(std::string_view interface) {
  const std::string name = util::utf8::ascii_lower(interface);
  if (starts_with_any(name, {"tailscale", "wg", "tun", "tap", "utun", "ipsec"})) return NetworkKind::vpn;
  if (starts_with_any(name, {"wl", "wifi", "ath", "ra0"})) return NetworkKind::wifi;
  if (contains_any(name, {"wi-fi", "wireless"})) return NetworkKind::wifi;
  if (starts_with_any(name, {"rmnet", "ccmni", "pdp", "ww", "v4-rmnet", "seth_lte"})) return NetworkKind::mobile;
  if (contains_any(name, {"cellular", "mobile"})) return NetworkKind::mobile;
  if (starts_with_any(name, {"eth", "enp", "eno", "ens", "enx"})) return NetworkKind::wired;
  if (contains_any(name, {"ethernet"})) return NetworkKind::wired;
  return NetworkKind::unknown;
}

// Parses the target as IPv4, then as IPv6, connects a UDP socket to it and reads back the local
// address the kernel bound.
std::optional<std::string> route_address(std::string_view target) {
  const std::string text(target);
  sockaddr_storage to{};
  socklen_t to_length = 0;
  int family = AF_INET;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&to); ::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(9);
    to_length = sizeof(sockaddr_in);
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&to); ::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    // Clearing the storage also wipes the address the condition has just parsed, so it is parsed
    // again below.
    to = {};
    ::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(9);
    to_length = sizeof(sockaddr_in6);
    family = AF_INET6;
  } else {
    return std::nullopt;  // names are never looked up
  }
  Fd socket{::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (socket.fd < 0) return std::nullopt;
  // Connecting a UDP socket only picks the route; nothing is sent.
  if (::connect(socket.fd, reinterpret_cast<sockaddr*>(&to), to_length) != 0) return std::nullopt;
  // The connect above has to come first: until then the socket has no chosen local address to
  // read.
  sockaddr_storage local{};
  socklen_t local_length = sizeof local;
  if (::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) return std::nullopt;
  char out[INET6_ADDRSTRLEN] = {};
  if (family == AF_INET) {
    const auto& a = reinterpret_cast<sockaddr_in&>(local).sin_addr;
    if (a.s_addr == htonl(INADDR_ANY) || !::inet_ntop(AF_INET, &a, out, sizeof out)) return std::nullopt;
  } else {
    const auto& a = reinterpret_cast<sockaddr_in6&>(local).sin6_addr;
    if (IN6_IS_ADDR_UNSPECIFIED(&a) || !::inet_ntop(AF_INET6, &a, out, sizeof out)) return std::nullopt;
  }
  return std::string(out);
}

// Takes the listing line by line and stops at the first one that starts with "yes:". From
// "no:Guest" followed by "yes:Bar\:2" it returns "Bar:2".
std::optional<std::string> active_ssid(std::string_view listing) {
  while (!listing.empty()) {
    const auto end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("yes:")) continue;
    line.remove_prefix(4);
    std::string name;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\') {
        // The character after a backslash is taken as it is, so "\:" gives ":" and "\\" gives one
        // backslash. A lone backslash at the end of the line is dropped.
        if (++i < line.size()) name += line[i];
        continue;
      }
      name += line[i];
    }
    // An active line with an empty name ends the search; later lines are not tried.
    if (name.empty()) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

WifiName wifi_name() {
  const WifiName not_here{std::nullopt, "not_available_here"};
  const auto spawned = spawn_child({"nmcli", "-t", "-f", "ACTIVE,SSID", "device", "wifi", "list", "--rescan", "no"}, true,
                                   ChildStream::none, ChildStream::pipe, ChildStream::none);
  if (!spawned) return not_here;
  const pid_t child = spawned->pid;
  Fd read_end{spawned->output};

  // The output is read as it comes, so that a child writing more than a pipe holds still ends.
  std::string output;
  ::fcntl(read_end.fd, F_SETFL, O_NONBLOCK);
  // While the descriptor is non-blocking, read returns -1 as soon as the pipe is empty, which ends
  // the loop without waiting for the child.
  const auto drain = [&] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(read_end.fd, chunk, sizeof chunk)) > 0;) output.append(chunk, static_cast<std::size_t>(n));
  };
  // A steady clock keeps the limit unaffected by changes to the system time.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int status = 0;
  for (;;) {
    drain();
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    // waitpid gives 0 while the child runs and a negative value when it cannot be waited for. In
    // both giving-up cases the child is killed and then waited for, so that no zombie stays
    // behind.
    if (done < 0 || std::chrono::steady_clock::now() >= give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return not_here;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::fcntl(read_end.fd, F_SETFL, 0);
  // The child may have written between the last drain and its exit, so the rest is read now, with
  // blocking reads up to the end of the pipe.
  drain();
  // A child ended by a signal, a non-zero exit code or output that is not UTF-8 all count as no
  // answer from nmcli, not as being without Wi-Fi.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !util::utf8::valid(output)) return not_here;
  if (auto name = active_ssid(output)) return WifiName{std::move(*name), std::nullopt};
  // nmcli answered, but no active line gave a name.
  return WifiName{std::nullopt, "no_wifi"};
}

}  // namespace corvanto::app::network_facts
