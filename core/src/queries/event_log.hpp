#pragma once
// The venue's event log as the event-log screens and the assistant read it: newest first, by
// business dates, kinds, actor and free text, and the count of each kind.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

// SQL conditions and their positional values; each condition names its own ?N.
struct EventFilter {
  std::vector<std::string> clauses;
  std::vector<std::variant<std::string, std::int64_t>> params;
};

EventFilter event_filter(const std::optional<std::string>& from, const std::optional<std::string>& to,
                         const std::optional<std::string>& actor_staff_id,
                         const std::optional<std::string>& query);

struct EventLogRow {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
  std::string event_id;
  std::string command_id;
  std::string business_date;
  std::string event_type;
  std::optional<std::string> order_id;
  std::optional<std::int64_t> order_number;
  std::string actor_staff_id;
  std::optional<std::string> actor_name;
  std::string device_id;
  std::string created_at;
  std::string payload;  // the stored JSON text, passed on as a string
  bool operator==(const EventLogRow&) const = default;
};

struct EventTypeCount {
  std::string event_type;
  std::int64_t count = 0;
  bool operator==(const EventTypeCount&) const = default;
};

struct EventSearchResult {
  std::vector<EventLogRow> rows;
  bool truncated = false;
};

// Newest first (epoch, then seq, descending), at most `limit` rows.
db::Result<EventSearchResult> event_log(SQLite::Database& conn, const std::optional<std::string>& from,
                                        const std::optional<std::string>& to,
                                        const std::vector<std::string>& event_types,
                                        const std::optional<std::string>& actor_staff_id,
                                        const std::optional<std::string>& query, std::int64_t limit);

// The same, without the events whose kind begins with one of `withheld_prefixes` (the
// assistant's privacy filter: "timeclock.", "loyalty.").
db::Result<EventSearchResult> event_log_withholding(
    SQLite::Database& conn, const std::optional<std::string>& from,
    const std::optional<std::string>& to, const std::vector<std::string>& event_types,
    const std::optional<std::string>& actor_staff_id, const std::optional<std::string>& query,
    std::int64_t limit, const std::vector<std::string>& withheld_prefixes);

// Events per kind under the same dates, actor and text; most first, then by kind.
db::Result<std::vector<EventTypeCount>> event_type_counts(
    SQLite::Database& conn, const std::optional<std::string>& from,
    const std::optional<std::string>& to, const std::optional<std::string>& actor_staff_id,
    const std::optional<std::string>& query);

constexpr auto describe(records::Tag<EventLogRow>) {
  using namespace records;
  using R = EventLogRow;
  return record<R>("EventLogRow", skip_unknown, field("epoch", &R::epoch), field("seq", &R::seq),
                   field("eventId", &R::event_id), field("commandId", &R::command_id),
                   field("businessDate", &R::business_date), field("eventType", &R::event_type),
                   field("orderId", &R::order_id), field("orderNumber", &R::order_number),
                   field("actorStaffId", &R::actor_staff_id), field("actorName", &R::actor_name),
                   field("deviceId", &R::device_id), field("createdAt", &R::created_at),
                   field("payload", &R::payload));
}
constexpr auto describe(records::Tag<EventTypeCount>) {
  using namespace records;
  return record<EventTypeCount>("EventTypeCount", skip_unknown,
                                field("eventType", &EventTypeCount::event_type),
                                field("count", &EventTypeCount::count));
}
constexpr auto describe(records::Tag<EventSearchResult>) {
  using namespace records;
  return record<EventSearchResult>("EventSearchResult", skip_unknown,
                                   field("rows", &EventSearchResult::rows),
                                   field("truncated", &EventSearchResult::truncated));
}

}  // namespace corvanto::queries
