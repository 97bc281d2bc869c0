/*
 * Sorts the result of an exchange into accepted, refused or unreachable. classify_answer settles
 * the cases without an answer, and from_answer goes by status first and body second. A 200 or 409
 * whose events are missing or cannot be read ends in unknown(), not in Accepted with an empty
 * list.
 */
#include "client/answer.hpp"

#include <fmt/format.h>

#include "records/json_text.hpp"

namespace corvanto::client {
namespace {

using records::Json;

Unreachable unknown(std::string error) { return {Unreachable::Outcome::Unknown, std::move(error)}; }

// The member at `path` (keys in turn) of a JSON object body, or none.
const Json* member(const Json& body, std::initializer_list<const char*> path) {
  const Json* at = &body;
  for (const char* key : path) {
    // Checked at each step, since a body such as [] or {"error":"x"} is valid JSON but has no
    // members to look up at that point.
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

Classified accepted(int status, const Json* events, bool duplicate) {
  if (!events) return unknown(fmt::format("status {}: the answer holds no events", status));
  auto read = records::read<std::vector<records::Event>>(*events);
  if (!read) return unknown(fmt::format("status {}: events do not read: {}", status, read.error().message));
  return Accepted{std::move(*read), duplicate};
}

Classified from_answer(const Answered& answer) {
  auto body = records::parse(answer.body);
  const bool denied = answer.status == 401 || answer.status == 403;
  if (answer.status == 401 || answer.status == 403 || answer.status == 422) {
    if (body)
      if (const Json* error = member(*body, {"error"}))
        if (auto rejection = records::read<records::Rejection>(*error)) return Refused{std::move(*rejection)};
    if (denied) return Refused{device_not_accepted()};
    return unknown(fmt::format("status {}: the answer holds no readable refusal", answer.status));
  }
  // Comes before the body check, so a 500 with an HTML page is reported by its status rather than
  // as bad JSON.
  if (answer.status != 200 && answer.status != 409)
    return unknown(fmt::format("the master answered status {}", answer.status));
  // Both returns below dereference `body`, so this check has to stay ahead of them.
  if (!body) return unknown(fmt::format("status {}: the body is not JSON: {}", answer.status, body.error().text()));
  if (answer.status == 200) return accepted(200, member(*body, {"events"}), false);
  return accepted(409, member(*body, {"error", "events"}), true);
}

}  // namespace

records::Rejection device_not_accepted() {
  return records::Rejection::make(records::RejectionCode::Unauthenticated,
                                  "the master does not accept this device");
}

Classified classify_answer(const Exchange& exchange) {
  if (const auto* not_sent = std::get_if<NotDelivered>(&exchange))
    return Unreachable{Unreachable::Outcome::NotDelivered, not_sent->error};
  if (const auto* lost = std::get_if<NoAnswer>(&exchange)) return unknown(lost->error);
  // The two cases above have returned, which leaves Answered as the alternative held here.
  return from_answer(std::get<Answered>(exchange));
}

}  // namespace corvanto::client
