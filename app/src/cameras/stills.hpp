#pragma once
// A camera's still as a page receives it, from the master's cache or through the master.
#include <cstdint>
#include <string>

#include "records/codec.hpp"

namespace corvanto::cameras {

struct CameraFrame {
  std::string content_type;
  std::string body_base64;
  std::uint64_t age_ms = 0;
};
constexpr auto describe(records::Tag<CameraFrame>) {
  using namespace records;
  using D = CameraFrame;
  return record<D>("CameraFrame", skip_unknown, field("contentType", &D::content_type), field("bodyBase64", &D::body_base64),
                   field("ageMs", &D::age_ms));
}

}  // namespace corvanto::cameras
