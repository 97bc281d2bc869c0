#pragma once
// Whether connecting to an address would reach this machine or its own link rather than the
// network: the loopback block, "this network" (0.0.0.0/8), link-local and unspecified addresses,
// the same in IPv4-mapped or -compatible IPv6 form. The requests a page steers to the venue's
// devices and services refuse these, so that a page cannot reach the program's own loopback doors.
#include <string_view>

#include <sys/socket.h>

namespace corvanto::util {

bool is_this_machine(const sockaddr* address);
// A numeric address as inet_ntop writes it; any other text is not this machine.
bool is_this_machine(std::string_view numeric_address);

}  // namespace corvanto::util
