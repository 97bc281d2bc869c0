#pragma once
// What one caller of the outside world may do: each caller's row says how long a connection may
// take, how long the peer may stay silent, how long the whole exchange may last, how large an
// answer is read, which redirects are followed, whether a proxy is used, whom TLS trusts and
// which addresses may be reached. Every outbound request names its row; there is no default.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvanto::app::outbound {

using Ms = std::chrono::milliseconds;

enum class Redirects : std::uint8_t {
  None,        // a 3xx is the answer, handed back as it came
  SameOrigin,  // followed while scheme, host and port stay the first request's
  Vetted,      // followed, each hop put to the caller's own check first
};

enum class Proxy : std::uint8_t {
  None,         // every connection goes straight to the address checked here
  Environment,  // libcurl's own reading of http_proxy, https_proxy and no_proxy
};

enum class Trust : std::uint8_t {
  System,          // the system's verify paths (SSL_CERT_FILE and SSL_CERT_DIR honoured)
  AnyCertificate,  // a device's own certificate, accepted by a saved choice of the venue's
};

// Which addresses a connection may be opened to. "This machine" is every address of this
// machine's own interfaces as well as loopback, link-local and unspecified ones.
struct Reach {
  bool this_machine = false;                  // any port of this machine
  std::optional<std::uint16_t> machine_port;  // this machine on this port only
  bool private_networks = true;               // 10/8, 172.16/12, 192.168/16, fc00::/7, 100.64/10
};

struct Policy {
  std::string_view name;
  Ms connect;                // to a connection, TLS included
  Ms silence;                // no byte either way for this long ends the exchange
  std::optional<Ms> total;   // none: no end while bytes keep coming
  std::size_t largest;       // the longest answer body read
  Redirects redirects = Redirects::None;
  int most_redirects = 0;
  Proxy proxy = Proxy::None;
  Trust trust = Trust::System;
  Reach reach;           // the first request's
  Reach redirect_reach;  // every later hop's
  bool redirects_https_only = false;
  // Secret headers (and the Basic login) go to the first origin only; with this, to no later hop
  // at all, whatever its origin.
  bool secrets_stay_on_first_hop = false;
};

}  // namespace corvanto::app::outbound
