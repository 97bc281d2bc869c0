#pragma once
// How a request to a camera signs in, alike over HTTP, RTSP and the restreamer's registered
// source: a user name, and the camera whose stored credential ("camera_credential_<id>") is the
// password. The page names the camera, never the password.
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::cameras {

// Written flat into each request: "username" and "secretOf" stand among the request's own keys.
struct CameraLogin {
  std::optional<std::string> username;
  std::optional<std::string> secret_of;
  bool operator==(const CameraLogin&) const = default;
};
constexpr auto describe(records::Tag<CameraLogin>) {
  using namespace records;
  using D = CameraLogin;
  return record<D>("CameraLogin", skip_unknown, field("username", &D::username), field("secretOf", &D::secret_of));
}

}  // namespace corvanto::cameras
