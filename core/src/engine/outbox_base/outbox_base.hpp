#pragma once
// When an outbox entry may be handed out again after a claim: one fixed table of delays for both
// outboxes, so that a mail and a revenue-service document back off alike.
#include <cstdint>
#include <optional>
#include <string>

#include "util/time.hpp"

namespace corvanto::retry {

// The instant (RFC 3339 UTC, milliseconds, "Z") before which an entry whose claim has just made
// `attempt` attempts is not offered again; none for attempts outside 1 to 7, which the batch
// queries take as due at once.
std::optional<std::string> next_attempt_after(std::int64_t attempt, util::Instant base);

}  // namespace corvanto::retry
