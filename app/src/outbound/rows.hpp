#pragma once
// Every caller of the outside world, one row each. A caller takes its row as it stands, or a copy
// with a request's own shorter limit; the rows are the whole of what may leave this machine.
#include <array>
#include <cstddef>
#include <limits>

#include "outbound/policy.hpp"

namespace corvanto::app::outbound::rows {

using namespace std::chrono_literals;

inline constexpr Reach kAnywhere{.this_machine = true, .machine_port = std::nullopt, .private_networks = true};
inline constexpr Reach kNotThisMachine{.this_machine = false, .machine_port = std::nullopt, .private_networks = true};
inline constexpr Reach kPublicOnly{.this_machine = false, .machine_port = std::nullopt, .private_networks = false};

inline constexpr std::size_t kMiB = 1024 * 1024;
// How long a caller of the outside world waits for one connection to open, unless its row says
// otherwise: a host that has not answered by then is taken as unreachable.
inline constexpr std::chrono::seconds kConnectLimit = 10s;

// The feed's release note: the endpoint is the saved one (a test's may be on loopback); a
// redirect stays on https and never comes back to this machine or a private network.
inline constexpr Policy kUpdateFeed{.name = "update feed", .connect = kConnectLimit, .silence = 30s, .total = 60s,
                                    .largest = 4 * kMiB, .redirects = Redirects::Vetted, .most_redirects = 10,
                                    .proxy = Proxy::Environment, .trust = Trust::System, .reach = kAnywhere,
                                    .redirect_reach = kPublicOnly, .redirects_https_only = true};
// The package: no end while bytes keep coming, but the same silence.
inline constexpr Policy kUpdateDownload{.name = "update download", .connect = kConnectLimit, .silence = 30s,
                                        .total = std::nullopt, .largest = 512 * kMiB,
                                        .redirects = Redirects::Vetted, .most_redirects = 10,
                                        .proxy = Proxy::Environment, .trust = Trust::System, .reach = kAnywhere,
                                        .redirect_reach = kPublicOnly, .redirects_https_only = true};
// A page's web-mail sender, and the two services that speak through the same relay. A request's
// own limit (20 s unless given) stays under the row's 60 s.
inline constexpr Policy kMailRelay{.name = "web mail", .connect = kConnectLimit, .silence = 60s, .total = 60s,
                                   .largest = 2 * kMiB, .redirects = Redirects::Vetted, .most_redirects = 10,
                                   .proxy = Proxy::None, .trust = Trust::System, .reach = kNotThisMachine,
                                   .redirect_reach = kNotThisMachine};
inline constexpr Policy kRevenueService = [] {
  Policy row = kMailRelay;
  row.name = "revenue service";
  return row;
}();
inline constexpr Policy kLabelCloud = [] {
  Policy row = kMailRelay;
  row.name = "label cloud";
  return row;
}();
// A camera or its console on the venue network; a request's own limit (8 s unless given) stays
// under 30 s. Its secrets go with the first request only.
inline constexpr Policy kCameraConsole{.name = "camera console", .connect = 30s, .silence = 30s, .total = 30s,
                                       .largest = 16 * kMiB, .redirects = Redirects::Vetted,
                                       .most_redirects = 10, .proxy = Proxy::None, .trust = Trust::System,
                                       .reach = kNotThisMachine, .redirect_reach = kNotThisMachine,
                                       .secrets_stay_on_first_hop = true};
// The restreamer's interface: this machine on its port (the caller names the venue's), or the
// venue's own on the network. A call's own limit is its exchange's.
inline constexpr Policy kRestreamer{.name = "restreamer", .connect = kConnectLimit, .silence = 30s, .total = 30s,
                                    .largest = 1 * kMiB, .redirects = Redirects::None, .most_redirects = 0,
                                    .proxy = Proxy::None, .trust = Trust::System, .reach = kNotThisMachine,
                                    .redirect_reach = kNotThisMachine};
// The order bridge, held by the pages' web-request scope (https, or http on loopback).
inline constexpr Policy kOrderBridge{.name = "order bridge", .connect = kConnectLimit, .silence = 30s, .total = 30s,
                                     .largest = 64 * 1024, .redirects = Redirects::None, .most_redirects = 0,
                                     .proxy = Proxy::Environment, .trust = Trust::System, .reach = kAnywhere,
                                     .redirect_reach = kAnywhere};
// The paired back office: a redirect would carry the credential to wherever it points.
inline constexpr Policy kBackOffice{.name = "back office", .connect = kConnectLimit, .silence = 60s, .total = 60s,
                                    .largest = 32 * kMiB, .redirects = Redirects::None, .most_redirects = 0,
                                    .proxy = Proxy::None, .trust = Trust::System, .reach = kAnywhere,
                                    .redirect_reach = kAnywhere};
// The usage report's one POST; its answer's body is not read.
inline constexpr Policy kUsageReport{.name = "usage report", .connect = 8s, .silence = 8s, .total = 8s,
                                     .largest = 1 * kMiB, .redirects = Redirects::None, .most_redirects = 0,
                                     .proxy = Proxy::Environment, .trust = Trust::System, .reach = kAnywhere,
                                     .redirect_reach = kAnywhere};
// A page's own fetch: streamed to the page as it reads (no cap: the transfer waits on the page),
// each redirect put to the pages' scope; the silence is the shell's.
inline constexpr Policy kPageFetch{.name = "page fetch", .connect = 30s, .silence = 60s, .total = std::nullopt,
                                   .largest = std::numeric_limits<std::size_t>::max(),
                                   .redirects = Redirects::Vetted, .most_redirects = 10,
                                   .proxy = Proxy::Environment, .trust = Trust::System, .reach = kAnywhere,
                                   .redirect_reach = kAnywhere};
// The venue's mail server: one SMTP conversation.
inline constexpr Policy kMailServer{.name = "mail server", .connect = kConnectLimit, .silence = 60s, .total = 60s,
                                    .largest = 0, .redirects = Redirects::None, .most_redirects = 0,
                                    .proxy = Proxy::None, .trust = Trust::System, .reach = kAnywhere,
                                    .redirect_reach = kAnywhere};
// A server a page names for a test send: never this machine, whose own services take no mail
// from a page.
inline constexpr Policy kNamedMailServer{.name = "named mail server", .connect = kConnectLimit, .silence = 60s, .total = 60s,
                                         .largest = 0, .redirects = Redirects::None, .most_redirects = 0,
                                         .proxy = Proxy::None, .trust = Trust::System, .reach = kNotThisMachine,
                                         .redirect_reach = kNotThisMachine};

inline constexpr std::array kHttpRows{&kUpdateFeed, &kUpdateDownload, &kMailRelay,  &kRevenueService,
                                      &kLabelCloud, &kCameraConsole,  &kRestreamer, &kOrderBridge,
                                      &kBackOffice, &kUsageReport};

}  // namespace corvanto::app::outbound::rows
