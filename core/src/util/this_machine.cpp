/*
 * Sorts a socket address or its numeric text as belonging to this machine or to a private network.
 * IPv4 is judged as a host-order number, and an IPv6 address that carries an IPv4 one is unwrapped
 * first and judged by the IPv4 rules. For this machine, fixed ranges are tried before the
 * interface list, which is a process-wide cache behind a mutex and reread on demand. The
 * private-network test uses fixed ranges alone and never touches that cache.
 */
#include "util/this_machine.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvanto::util {

namespace {

bool v4_this_link(std::uint32_t host_order) {
  const std::uint32_t first = host_order >> 24;
  return first == 127 || first == 0 || (host_order >> 16) == 0xA9FE;
}

std::optional<std::uint32_t> v4_inside(const in6_addr& a) {
  if (!IN6_IS_ADDR_V4MAPPED(&a) && !IN6_IS_ADDR_V4COMPAT(&a)) return std::nullopt;
  std::uint32_t v4;
  std::memcpy(&v4, a.s6_addr + 12, 4);
  return ntohl(v4);
}

// The addresses this machine's interfaces hold, read again when the last reading is older than a
// few seconds: an address a lease gives later is this machine too.
class Interfaces {
 public:
  bool holds_v4(std::uint32_t host_order) {
    std::lock_guard lock(mutex_);
    refresh();
    for (const auto a : v4_)
      if (a == host_order) return true;
    return false;
  }
  bool holds_v6(const in6_addr& address) {
    std::lock_guard lock(mutex_);
    refresh();
    for (const auto& a : v6_)
      if (std::memcmp(&a, &address, sizeof a) == 0) return true;
    return false;
  }

 private:
  // Call with mutex_ held: both vectors are cleared and refilled here, and the caller scans them
  // under the same lock.
  void refresh() {
    const auto now = std::chrono::steady_clock::now();
    // read_ marks the first call, since a default read_at_ is no real reading time.
    if (read_ && now - read_at_ < std::chrono::seconds(5)) return;
    read_ = true;
    read_at_ = now;
    v4_.clear();
    v6_.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
      // getifaddrs lists an interface without an address with a null ifa_addr.
      if (!i->ifa_addr) continue;
      if (i->ifa_addr->sa_family == AF_INET)
        v4_.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
      else if (i->ifa_addr->sa_family == AF_INET6)
        v6_.push_back(reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr);
    }
    ::freeifaddrs(list);
  }

  std::mutex mutex_;
  bool read_ = false;
  std::chrono::steady_clock::time_point read_at_;
  std::vector<std::uint32_t> v4_;
  std::vector<in6_addr> v6_;
};

Interfaces& interfaces() {
  static Interfaces held;
  return held;
}

bool v4_this_machine(std::uint32_t host_order) {
  return v4_this_link(host_order) || interfaces().holds_v4(host_order);
}

bool v6_this_machine(const in6_addr& a) {
  if (const auto v4 = v4_inside(a)) return v4_this_machine(*v4);
  return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a) ||
         interfaces().holds_v6(a);
}

bool v4_private(std::uint32_t a) {
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168) ||
         (a >> 22) == ((100u << 2) | 1);
}

}  // namespace

bool is_this_machine(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return v4_this_machine(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  if (address->sa_family == AF_INET6) return v6_this_machine(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return true;  // no other family is an address on the network
}

bool is_this_machine(std::string_view numeric_address) {
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string text(numeric_address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return v4_this_machine(ntohl(v4.s_addr));
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && v6_this_machine(v6);
}

bool is_private_network(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return v4_private(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  if (address->sa_family != AF_INET6) return false;
  const auto& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (const auto v4 = v4_inside(a)) return v4_private(*v4);
  // The mask drops the lowest bit, so both fc and fd match.
  return (a.s6_addr[0] & 0xFE) == 0xFC;
}

}  // namespace corvanto::util
