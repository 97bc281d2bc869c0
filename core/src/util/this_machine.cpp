#include "util/this_machine.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace corvanto::util {

namespace {

bool v4_this_machine(std::uint32_t host_order) {
  const std::uint32_t first = host_order >> 24;
  return first == 127 || first == 0 || (host_order >> 16) == 0xA9FE;
}

bool v6_this_machine(const in6_addr& a) {
  if (IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_V4COMPAT(&a)) {
    std::uint32_t v4;
    std::memcpy(&v4, a.s6_addr + 12, 4);
    return v4_this_machine(ntohl(v4));
  }
  return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a);
}

}  // namespace

bool is_this_machine(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return v4_this_machine(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  if (address->sa_family == AF_INET6) return v6_this_machine(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return true;  // no other family is an address on the network
}

bool is_this_machine(std::string_view numeric_address) {
  const std::string text(numeric_address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return v4_this_machine(ntohl(v4.s_addr));
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && v6_this_machine(v6);
}

}  // namespace corvanto::util
