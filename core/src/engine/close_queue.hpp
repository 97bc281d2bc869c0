#pragma once
// The daily-close push queue: one entry per business date holding the close document the front
// end pushes to the back office itself. Putting a date again replaces the document and raises
// its revision; an attempt names the revision it pushed, so a push of an older document never
// settles the entry. Local state of the master: no event is written. The feeds' methods of
// the same names (`Engine::feeds()`) run these under the engine lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"

namespace corvanto::engine {

// One entry as listed; the three optional texts are written as null when empty.
struct CloseQueueRow {
  std::string business_date;
  std::int64_t revision = 0;
  std::string payload;
  std::string status;
  std::int64_t attempts = 0;
  std::optional<std::string> last_error;
  std::optional<std::string> warnings;
  std::optional<std::string> pushed_at;
  bool operator==(const CloseQueueRow&) const = default;
};

constexpr auto describe(records::Tag<CloseQueueRow>) {
  using R = CloseQueueRow;
  using records::field;
  return records::record<R>(
      "CloseQueueRow", records::skip_unknown, field("businessDate", &R::business_date),
      field("revision", &R::revision), field("payload", &R::payload), field("status", &R::status),
      field("attempts", &R::attempts), field("lastError", &R::last_error),
      field("warnings", &R::warnings), field("pushedAt", &R::pushed_at));
}

namespace close_queue {

// The largest revision a JSON reader still holds exactly (2^53 - 1).
inline constexpr std::int64_t max_revision = 9'007'199'254'740'991;

// Queues the document for the date, or replaces it: pending again, revision + 1, the last
// attempt's detail and the push time cleared, the attempt count kept.
Result<void> put(SQLite::Database& conn, std::string_view business_date, std::string_view payload);
// Every entry, newest business date first.
Result<std::vector<CloseQueueRow>> list(SQLite::Database& conn);
// "pushed", "retry" or "rejected" for the pending entry at that revision; no when the attempt
// was for another revision or the entry is no longer pending (then nothing is counted).
Result<bool> record_attempt(SQLite::Database& conn, std::string_view business_date,
                            std::int64_t revision, std::string_view outcome,
                            const std::optional<std::string>& detail, util::Instant now);

}  // namespace close_queue
}  // namespace corvanto::engine
