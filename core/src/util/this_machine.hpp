#pragma once
// Whether connecting to an address would reach this machine or its own link rather than the
// network: the loopback block, "this network" (0.0.0.0/8), link-local and unspecified addresses,
// the same in IPv4-mapped or -compatible IPv6 form, and every address this machine's interfaces
// hold (its LAN address, its IPv6 and unique-local ones): a service bound to every interface
// answers there as on loopback. The requests a page steers to the venue's devices and services
// refuse these, so that a page cannot reach the program's own doors.
#include <string_view>

#include <sys/socket.h>

namespace corvanto::util {

bool is_this_machine(const sockaddr* address);
// A numeric address as inet_ntop writes it; any other text is not this machine.
bool is_this_machine(std::string_view numeric_address);

// A private network's address (10/8, 172.16/12, 192.168/16, the carrier block 100.64/10, IPv6
// unique-local fc00::/7), in either family or IPv4-mapped.
bool is_private_network(const sockaddr* address);

}  // namespace corvanto::util
