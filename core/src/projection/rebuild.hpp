#pragma once
// Rebuilding the read tables from the whole event log, and emptying them.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "projection/error.hpp"
#include "records/codec.hpp"

namespace corvanto::projection {

struct SkippedKind {
  std::string event_type;
  std::uint64_t count = 0;
  std::string reason;  // the display text of the first failure of this kind
  bool operator==(const SkippedKind&) const = default;
};

struct RebuildReport {
  std::uint64_t applied = 0;  // unknown and no-effect kinds included
  std::uint64_t skipped = 0;
  std::vector<SkippedKind> skipped_by_type;  // in the order each kind was first skipped
  bool operator==(const RebuildReport&) const = default;
};

constexpr auto describe(records::Tag<SkippedKind>) {
  using namespace records;
  return record<SkippedKind>("SkippedKind", skip_unknown,
                             field("eventType", &SkippedKind::event_type),
                             field("count", &SkippedKind::count),
                             field("reason", &SkippedKind::reason));
}

constexpr auto describe(records::Tag<RebuildReport>) {
  using namespace records;
  return record<RebuildReport>("RebuildReport", skip_unknown,
                               field("applied", &RebuildReport::applied),
                               field("skipped", &RebuildReport::skipped),
                               field("skippedByType", &RebuildReport::skipped_by_type));
}

// The tables the rebuild empties, in the order it empties them. shelf_label_bindings and
// price_labels_printed are not among them: their writes replace or delete by key, so replaying
// the log over them gives the same rows.
extern const std::vector<std::string> kProjectedTables;

// Empties every projected table, stopping at the first failure. Opens no transaction.
db::Result<void> clear_projections(SQLite::Database& conn);

// On a connection with no open transaction: empties the projected tables and replays the whole
// log, in one IMMEDIATE transaction. Events that do not decode or lack their order id are skipped
// and reported; any other failure rolls everything back and leaves the tables as they were.
std::expected<RebuildReport, ProjectionError> rebuild(SQLite::Database& conn);

}  // namespace corvanto::projection
