#pragma once
// What the membership commands answer: joining by code or request, and an old master's rejoin.
#include <cstdint>
#include <string>

#include "records/codec.hpp"
#include "runtime/profile.hpp"

namespace corvanto::app::commands {

// A join request as the asking device keeps it: the master's ticket and the fingerprint it pinned,
// which staff compare with the master's own before they let the device in.
struct JoinAsk {
  std::string request_id;
  std::string cert_sha256;
  bool operator==(const JoinAsk&) const = default;
};
constexpr auto describe(records::Tag<JoinAsk>) {
  using namespace records;
  return record<JoinAsk>("JoinAsk", skip_unknown, field("requestId", &JoinAsk::request_id),
                         field("certSha256", &JoinAsk::cert_sha256));
}

struct JoinOutcome {
  runtime::DeviceProfile profile;  // the public form
  std::string venue_name;
  bool rejoined = false;
  bool operator==(const JoinOutcome&) const = default;
};
constexpr auto describe(records::Tag<JoinOutcome>) {
  using namespace records;
  return record<JoinOutcome>("JoinOutcome", skip_unknown, field("profile", &JoinOutcome::profile),
                             field("venueName", &JoinOutcome::venue_name), field("rejoined", &JoinOutcome::rejoined));
}

struct RejoinResult {
  runtime::DeviceProfile profile;  // the public form
  std::string report;
  std::string report_path;
  std::int64_t lost_events = 0;
  bool operator==(const RejoinResult&) const = default;
};
constexpr auto describe(records::Tag<RejoinResult>) {
  using namespace records;
  return record<RejoinResult>("RejoinResult", skip_unknown, field("profile", &RejoinResult::profile),
                              field("report", &RejoinResult::report), field("reportPath", &RejoinResult::report_path),
                              field("lostEvents", &RejoinResult::lost_events));
}

}  // namespace corvanto::app::commands
