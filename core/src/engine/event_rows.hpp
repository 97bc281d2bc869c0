#pragma once
// Stored rows of the event log read back as events: what the engine's own reads and every feed a
// domain serves from the log share. Defined with the append (engine/append.cpp), which writes the
// rows these read.
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "records/command.hpp"

namespace corvanto::engine {

// A stored row (epoch, seq, event_id, command_id, business_date, type, v, order_id, payload,
// created_at, and optionally actor_staff_id, device_id) as an Event. Payload text that does not parse reads as null and is logged.
db::Result<records::Event> row_to_event(SQLite::Statement& row);
// Every row the statement still has, each read by `row_to_event`.
db::Result<std::vector<records::Event>> rows_to_events(SQLite::Statement& rows);

}  // namespace corvanto::engine
