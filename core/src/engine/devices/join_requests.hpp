#pragma once
// Devices asking to join without a code: what they send, what they learn, and what staff see.
// Kept in memory only; the operations are the `Devices` part's (devices.hpp).
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::engine {

struct JoinRequestBody {
  std::string device_name;
  std::string role;
  std::optional<std::string> platform;
  std::optional<std::string> form_factor;
  std::optional<std::string> install_id;
  // The token of the device `install_id` names, from a device that still holds it: without it a
  // request naming a registered installation joins as a new device.
  std::optional<std::string> device_token;
  bool operator==(const JoinRequestBody&) const = default;
};

constexpr auto describe(records::Tag<JoinRequestBody>) {
  using namespace records;
  using B = JoinRequestBody;
  return record<B>("JoinRequestBody", skip_unknown, field("deviceName", &B::device_name),
                   field("role", &B::role), field("platform", &B::platform).omit_none(),
                   field("formFactor", &B::form_factor).omit_none(),
                   field("installId", &B::install_id).omit_none(),
                   field("deviceToken", &B::device_token).omit_none());
}

struct JoinRequestTicket {
  std::string request_id;
  bool operator==(const JoinRequestTicket&) const = default;
};

constexpr auto describe(records::Tag<JoinRequestTicket>) {
  using namespace records;
  return record<JoinRequestTicket>("JoinRequestTicket", skip_unknown,
                                   field("requestId", &JoinRequestTicket::request_id));
}

enum class JoinState { pending, refused, gone, approved };

constexpr auto describe(records::Tag<JoinState>) {
  return records::variants<JoinState>("pending", "refused", "gone", "approved").without_tagged_form();
}

// What the asking device learns of its request; `grant` only with "approved".
struct JoinRequestStatus {
  JoinState status = JoinState::gone;
  std::optional<std::string> grant;
  bool operator==(const JoinRequestStatus&) const = default;
};

constexpr auto describe(records::Tag<JoinRequestStatus>) {
  using namespace records;
  using S = JoinRequestStatus;
  return record<S>("JoinRequestStatus", skip_unknown, field("status", &S::status),
                   field("grant", &S::grant).omit_none());
}

// One waiting request as staff see it.
struct JoinRequestView {
  std::string id;
  std::string device_name;
  std::string role;
  std::optional<std::string> platform;
  std::optional<std::string> form_factor;
  std::string cert_sha256;
  bool rejoining = false;
  // Where it asked from, so that two asking for one installation are told apart.
  std::optional<std::string> address;
  bool operator==(const JoinRequestView&) const = default;
};

constexpr auto describe(records::Tag<JoinRequestView>) {
  using namespace records;
  using V = JoinRequestView;
  return record<V>("JoinRequestView", skip_unknown, field("id", &V::id),
                   field("deviceName", &V::device_name), field("role", &V::role),
                   field("platform", &V::platform), field("formFactor", &V::form_factor),
                   field("certSha256", &V::cert_sha256), field("rejoining", &V::rejoining),
                   field("address", &V::address));
}

// What pairing takes from a redeemed grant.
struct JoinGrant {
  std::string role;
  std::optional<bool> personal;
  // The request proved it holds the token of the device its install id names.
  bool rejoining = false;
};

// At most this many requests wait at once, and this many of them from one address.
inline constexpr std::size_t kMaxPendingJoinRequests = 4;
inline constexpr std::size_t kMaxPendingJoinRequestsPerAddress = 2;

}  // namespace corvanto::engine
