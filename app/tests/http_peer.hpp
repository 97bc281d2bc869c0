// The loopback peer of http_peer.py (its own test CA, trusted through SSL_CERT_FILE only, for as
// long as it runs), shared by the suites that make web requests through the shell.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "http_plugin.hpp"
#include "python_peer.hpp"

namespace app_test {

class HttpPeer {
 public:
  HttpPeer() : peer_("http_peer.py", {dir_.path().string()}, "the peer"), facts_(peer_.facts()) {
    // The program trusts the test CA through its environment only.
    if (const char* before = std::getenv("SSL_CERT_FILE")) previous_ = before;
    ::setenv("SSL_CERT_FILE", facts_["ca"].get<std::string>().c_str(), 1);
  }
  ~HttpPeer() {
    if (previous_)
      ::setenv("SSL_CERT_FILE", previous_->c_str(), 1);
    else
      ::unsetenv("SSL_CERT_FILE");
  }
  std::string https(std::string_view path, std::string_view host = "127.0.0.1") const {
    return fmt::format("https://{}:{}{}", host, facts_["https"].get<int>(), path);
  }
  std::string http(std::string_view path, std::string_view host = "127.0.0.1") const {
    return fmt::format("http://{}:{}{}", host, facts_["http"].get<int>(), path);
  }
  std::string other(std::string_view path) const {
    return fmt::format("https://127.0.0.1:{}{}", facts_["other"].get<int>(), path);
  }
  int port(const char* which) const { return facts_[which].get<int>(); }
  // The limits of a shell whose person saved the peer's services: its ports of this machine.
  corvanto::app::HttpLimits saved(std::vector<const char*> which = {"https", "http", "other"}) const {
    corvanto::app::HttpLimits limits;
    std::vector<int> ports;
    for (const char* w : which) ports.push_back(port(w));
    limits.this_machine = [ports](std::uint16_t p) { return std::find(ports.begin(), ports.end(), p) != ports.end(); };
    return limits;
  }

 private:
  ScratchDir dir_;
  corvanto::test::PythonPeer peer_;
  nlohmann::json facts_;
  std::optional<std::string> previous_;
};

}  // namespace app_test
