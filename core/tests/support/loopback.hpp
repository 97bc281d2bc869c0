#pragma once
// A listening socket on 127.0.0.1 at a port the system picks, for the small peers the client
// tests stand up in place of a master.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace corvanto::support {

struct LoopbackListener {
  int fd = -1;
  std::uint16_t port = 0;
};

inline LoopbackListener listen_on_loopback(int backlog) {
  LoopbackListener out;
  out.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  ::bind(out.fd, reinterpret_cast<sockaddr*>(&at), size);
  ::listen(out.fd, backlog);
  ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&at), &size);
  out.port = ntohs(at.sin_port);
  return out;
}

}  // namespace corvanto::support
