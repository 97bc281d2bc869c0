/*
 * Answers with aggregate queries over the whole venue, each function running its reads inside one
 * db::guard.
 */
#include "queries/usage_facts.hpp"

#include <algorithm>
#include <limits>

#include <SQLiteCpp/Statement.h>

namespace corvanto::queries {

namespace {

constexpr std::chrono::seconds kActiveFor{7 * 24 * 60 * 60};

std::uint32_t count_of(SQLite::Database& conn, const char* sql) {
  // Clamped before narrowing, so a count past 4294967295 stays at that maximum instead of wrapping
  // round to a small one.
  const auto count = conn.execAndGet(sql).getInt64();
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

db::Result<std::string> venue_activity(SQLite::Database& conn, util::Instant now) {
  return db::guard([&]() -> std::string {
    SQLite::Statement q(conn, "SELECT MAX(closed_at) FROM register_sessions WHERE closed_at IS NOT NULL");
    // MAX without GROUP BY gives one row even when nothing matches, so it is the null test that
    // finds "unused".
    if (!q.executeStep() || q.getColumn(0).isNull()) return "unused";
    const auto closed = util::parse_rfc3339(q.getColumn(0).getString());
    if (!closed) return "idle";
    return now - *closed > kActiveFor ? "idle" : "active";
  });
}

db::Result<Sizes> venue_sizes(SQLite::Database& conn) {
  return db::guard([&] {
    return Sizes{count_of(conn, "SELECT COUNT(*) FROM catalog_items"),
                 count_of(conn, "SELECT COUNT(*) FROM staff WHERE active = 1")};
  });
}

}  // namespace corvanto::queries
