#pragma once
// How a page reaches a camera's live stream: on the master its own restreamer; elsewhere a
// WebSocket address that carries the master's, once the master has the stream ready.
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::cameras {

struct CameraStreamPlan {
  bool ready = false;
  std::optional<std::string> ws_url;
};
constexpr auto describe(records::Tag<CameraStreamPlan>) {
  using namespace records;
  using D = CameraStreamPlan;
  return record<D>("CameraStreamPlan", skip_unknown, field("ready", &D::ready), field("wsUrl", &D::ws_url));
}

}  // namespace corvanto::cameras
