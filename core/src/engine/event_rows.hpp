#pragma once
// Stored rows of the event log read back as events: what the engine's own reads and every feed a
// domain serves from the log share. Defined with the append (engine/append.cpp), which writes the
// rows these read.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "records/command.hpp"

namespace corvanto::engine {

// The columns `row_to_event` reads, with the actor and the device, as a select's start.
inline constexpr const char* kSelectEvents =
    "SELECT epoch, seq, event_id, command_id, business_date, type, v, order_id, payload, "
    "created_at, actor_staff_id, device_id\n";

// A stored row (epoch, seq, event_id, command_id, business_date, type, v, order_id, payload,
// created_at, and optionally actor_staff_id, device_id) as an Event. Payload text that does not parse reads as null and is logged.
db::Result<records::Event> row_to_event(SQLite::Statement& row);
// Every row the statement still has, each read by `row_to_event`.
db::Result<std::vector<records::Event>> rows_to_events(SQLite::Statement& rows);

// The events `sql` selects (in the columns `row_to_event` reads) after the cursor, ?1 and ?2, at
// most ?3 of them (none for a limit below 1); `bind` binds any further parameters.
template <class Bind>
db::Result<std::vector<records::Event>> select_events_after(SQLite::Database& conn, const std::string& sql,
                                                            std::int64_t after_epoch, std::int64_t after_seq,
                                                            std::int64_t limit, Bind&& bind) {
  if (limit < 1) return std::vector<records::Event>{};
  std::optional<SQLite::Statement> q;
  if (auto made = db::guard([&] {
        q.emplace(conn, sql);
        q->bind(1, after_epoch);
        q->bind(2, after_seq);
        q->bind(3, limit);
        bind(*q);
      });
      !made)
    return std::unexpected(std::move(made).error());
  return rows_to_events(*q);
}

inline db::Result<std::vector<records::Event>> select_events_after(SQLite::Database& conn, const std::string& sql,
                                                                   std::int64_t after_epoch, std::int64_t after_seq,
                                                                   std::int64_t limit) {
  return select_events_after(conn, sql, after_epoch, after_seq, limit, [](SQLite::Statement&) {});
}

}  // namespace corvanto::engine
