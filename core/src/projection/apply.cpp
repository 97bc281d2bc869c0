#include "projection/apply.hpp"

#include "util/log.hpp"

namespace corvanto::projection {

// No read-table arms exist yet: every kind other than "withheld" is reported as unknown and the
// event is stored unchanged, as the frame does for kinds it does not know.
std::expected<void, ProjectionError> apply(SQLite::Database&, const records::Event& event) {
  if (event.type == "withheld") return {};
  util::logger("corvanto_pos_core::projection")
      ->warn("ignoring unknown event type {} (epoch {}, seq {})", event.type, event.epoch,
             event.seq);
  return {};
}

}  // namespace corvanto::projection
