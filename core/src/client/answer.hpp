#pragma once
// What a replica makes of the master's answer to a forwarded command. Pure: the exchange itself
// (connection, time limit, headers) is the LAN client's; this only says what its result means.
//
// "Unreachable" tells two cases apart on purpose. When nothing was sent the command certainly did
// not run. Once it was sent, a time-out, a server error or an answer that cannot be read leave the
// outcome unknown: the master may have booked it, so the caller must say so and retry under the
// same command id rather than report "not saved" and invite a second charge.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "records/command.hpp"
#include "records/rejection.hpp"

namespace corvanto::client {

// The request never left this device (no connection, no route, refused before sending).
struct NotDelivered {
  std::string error;
};
// The request was sent but no usable answer came back (time-out, connection dropped mid-way).
struct NoAnswer {
  std::string error;
};
// A complete answer: its status and body, and the headers for the calls that read one (names in
// lower case).
struct Answered {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return v;
    return std::nullopt;
  }
};
using Exchange = std::variant<NotDelivered, Answered, NoAnswer>;

struct Accepted {
  std::vector<records::Event> events;
  bool duplicate = false;  // the master's stored answer to an earlier delivery
  bool operator==(const Accepted&) const = default;
};
struct Refused {
  records::Rejection rejection;
  bool operator==(const Refused&) const = default;
};
struct Unreachable {
  enum class Outcome { NotDelivered, Unknown };
  Outcome outcome = Outcome::Unknown;
  std::string error;  // for the log
  bool operator==(const Unreachable&) const = default;
};
using Classified = std::variant<Accepted, Refused, Unreachable>;

// The refusal given for a 401 or 403 whose body names no readable refusal: a device the master
// no longer accepts must not keep buffering orders the master will never take.
records::Rejection device_not_accepted();

// 200 → accepted (member `events`); 409 → accepted as a duplicate (`error`.`events`); 401, 403
// and 422 → refused (`error` as a Rejection; 401 and 403 without one → device_not_accepted());
// anything else, or a body or member that does not read → unreachable, outcome unknown.
Classified classify_answer(const Exchange& exchange);

}  // namespace corvanto::client
