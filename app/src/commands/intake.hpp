#pragma once
// What the order bridge's enrolment and session token answer a page. The device secret is in
// neither: it stays in the back end's credential store, and only these two commands send it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::app::commands {

struct BridgeOrg {
  std::string id;
  std::string display_name;
  bool operator==(const BridgeOrg&) const = default;
};
constexpr auto describe(records::Tag<BridgeOrg>) {
  using namespace records;
  return record<BridgeOrg>("BridgeOrg", skip_unknown, field("id", &BridgeOrg::id),
                           field("displayName", &BridgeOrg::display_name));
}

// This terminal enrolled: the device id the bridge gave, and the venues the key unlocks.
struct IntakeEnrolled {
  std::string device_id;
  std::optional<std::string> location_id;
  std::optional<BridgeOrg> org;
  std::vector<std::string> venues;
  bool operator==(const IntakeEnrolled&) const = default;
};
constexpr auto describe(records::Tag<IntakeEnrolled>) {
  using namespace records;
  using T = IntakeEnrolled;
  return record<T>("IntakeEnrolled", skip_unknown, field("deviceId", &T::device_id),
                   field("locationId", &T::location_id).omit_none(), field("org", &T::org).omit_none(),
                   field("venues", &T::venues));
}

// A session of the bridge, as the token and refresh paths answer it.
struct BridgeSession {
  std::string session_token;
  std::string expires_at;
  std::string refresh_token;
  std::optional<std::string> venue_id;
  std::optional<std::string> location_id;
  std::optional<std::string> backend_id;
  std::optional<BridgeOrg> org;
  bool operator==(const BridgeSession&) const = default;
};
constexpr auto describe(records::Tag<BridgeSession>) {
  using namespace records;
  using T = BridgeSession;
  return record<T>("BridgeSession", skip_unknown, field("sessionToken", &T::session_token),
                   field("expiresAt", &T::expires_at), field("refreshToken", &T::refresh_token),
                   field("venueId", &T::venue_id).omit_none(), field("locationId", &T::location_id).omit_none(),
                   field("backendId", &T::backend_id).omit_none(), field("org", &T::org).omit_none());
}

// A new session and the device it is for; or, when the bridge refused, its status and body.
struct IntakeSessionAnswer {
  std::optional<BridgeSession> session;
  std::optional<std::string> device_id;
  std::optional<std::uint16_t> status;
  std::optional<records::Json> body;
  bool operator==(const IntakeSessionAnswer&) const = default;
};
constexpr auto describe(records::Tag<IntakeSessionAnswer>) {
  using namespace records;
  using T = IntakeSessionAnswer;
  return record<T>("IntakeSessionAnswer", skip_unknown, field("session", &T::session).omit_none(),
                   field("deviceId", &T::device_id).omit_none(), field("status", &T::status).omit_none(),
                   field("body", &T::body).omit_none());
}

}  // namespace corvanto::app::commands
