#include "queries/event_log.hpp"

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "queries/capped.hpp"
#include "queries/row.hpp"
#include "queries/text_match.hpp"
#include "util/utf8.hpp"

namespace corvanto::queries {
namespace {

constexpr const char* kEventLogFrom =
    " FROM order_events e LEFT JOIN orders o ON o.id = e.order_id "
    "LEFT JOIN staff s ON s.id = e.actor_staff_id";

std::size_t add_param(EventFilter& f, std::variant<std::string, std::int64_t> value) {
  f.params.push_back(std::move(value));
  return f.params.size();
}

std::string where_text(const EventFilter& f) {
  if (f.clauses.empty()) return "1 = 1";
  return fmt::format("{}", fmt::join(f.clauses, " AND "));
}

void bind_params(SQLite::Statement& q, const EventFilter& f) {
  for (std::size_t i = 0; i < f.params.size(); ++i) {
    const int at = static_cast<int>(i + 1);
    if (const auto* s = std::get_if<std::string>(&f.params[i]))
      q.bind(at, *s);
    else
      q.bind(at, std::get<std::int64_t>(f.params[i]));
  }
}

}  // namespace

EventFilter event_filter(const std::optional<std::string>& from, const std::optional<std::string>& to,
                         const std::optional<std::string>& actor_staff_id,
                         const std::optional<std::string>& query) {
  EventFilter f;
  if (from) f.clauses.push_back(fmt::format("e.business_date >= ?{}", add_param(f, *from)));
  if (to) f.clauses.push_back(fmt::format("e.business_date <= ?{}", add_param(f, *to)));
  if (actor_staff_id)
    f.clauses.push_back(fmt::format("e.actor_staff_id = ?{}", add_param(f, *actor_staff_id)));
  if (query && !util::utf8::trim(*query).empty()) {
    const auto n = add_param(f, like_pattern(*query));
    f.clauses.push_back(fmt::format(
        "(lower(e.payload) LIKE ?{0} OR e.event_id LIKE ?{0} OR e.command_id LIKE ?{0} "
        "OR e.order_id LIKE ?{0} OR e.device_id LIKE ?{0} OR e.actor_staff_id LIKE ?{0} "
        "OR lower(s.name) LIKE ?{0} OR CAST(o.order_number AS TEXT) LIKE ?{0})",
        n));
  }
  return f;
}

db::Result<EventSearchResult> event_log(SQLite::Database& conn, const std::optional<std::string>& from,
                                        const std::optional<std::string>& to,
                                        const std::vector<std::string>& event_types,
                                        const std::optional<std::string>& actor_staff_id,
                                        const std::optional<std::string>& query, std::int64_t limit) {
  return event_log_withholding(conn, from, to, event_types, actor_staff_id, query, limit, {});
}

db::Result<EventSearchResult> event_log_withholding(
    SQLite::Database& conn, const std::optional<std::string>& from,
    const std::optional<std::string>& to, const std::vector<std::string>& event_types,
    const std::optional<std::string>& actor_staff_id, const std::optional<std::string>& query,
    std::int64_t limit, const std::vector<std::string>& withheld_prefixes) {
  auto f = event_filter(from, to, actor_staff_id, query);
  if (!event_types.empty()) {
    std::vector<std::string> markers;
    for (const auto& type : event_types) markers.push_back(fmt::format("?{}", add_param(f, type)));
    f.clauses.push_back(fmt::format("e.type IN ({})", fmt::join(markers, ", ")));
  }
  for (const auto& prefix : withheld_prefixes) {
    const auto length = util::utf8::char_count(prefix);
    f.clauses.push_back(
        fmt::format("substr(e.type, 1, {}) <> ?{}", length, add_param(f, prefix)));
  }
  const auto limit_at = add_param(f, fetch_count(limit));
  const std::string sql = fmt::format(
      "SELECT e.epoch, e.seq, e.event_id, e.command_id, e.business_date, e.type, e.order_id, "
      "o.order_number, e.actor_staff_id, s.name, e.device_id, e.created_at, e.payload{} "
      "WHERE {} ORDER BY e.epoch DESC, e.seq DESC LIMIT ?{}",
      kEventLogFrom, where_text(f), limit_at);
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    bind_params(q, f);
    EventSearchResult out;
    while (q.executeStep()) {
      out.rows.push_back(EventLogRow{row::int64(q, 0), row::int64(q, 1), row::text(q, 2),
                                     row::text(q, 3), row::text(q, 4), row::text(q, 5),
                                     row::opt_text(q, 6), row::opt_int64(q, 7), row::text(q, 8),
                                     row::opt_text(q, 9), row::text(q, 10), row::text(q, 11),
                                     row::text(q, 12)});
    }
    out.truncated = cap_rows(out.rows, limit);
    return out;
  });
}

db::Result<std::vector<EventTypeCount>> event_type_counts(
    SQLite::Database& conn, const std::optional<std::string>& from,
    const std::optional<std::string>& to, const std::optional<std::string>& actor_staff_id,
    const std::optional<std::string>& query) {
  const auto f = event_filter(from, to, actor_staff_id, query);
  const std::string sql = fmt::format(
      "SELECT e.type, COUNT(*) AS n{} WHERE {} GROUP BY e.type ORDER BY n DESC, e.type ASC",
      kEventLogFrom, where_text(f));
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    bind_params(q, f);
    std::vector<EventTypeCount> out;
    while (q.executeStep()) out.push_back({row::text(q, 0), row::int64(q, 1)});
    return out;
  });
}

}  // namespace corvanto::queries
