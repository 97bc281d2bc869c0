#pragma once
// What every handler is given: the connection with the engine's kept statements, the command,
// and the instant, business clock and business date the engine fixed for it. `now` is read once
// per command, so the times a handler records, the event's own time and its business date agree.
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/statement_cache.hpp"
#include "engine/error.hpp"
#include "engine/payload.hpp"  // the payloads handlers read and the drafts they return
#include "queries/business_clock.hpp"
#include "records/command.hpp"
#include "util/time.hpp"

namespace corvanto::engine {

// What every handler returns: the events it asks the engine to store, in order.
using Drafts = std::vector<records::EventDraft>;

// The venue's business clock, its two settings read through the kept statements.
Result<queries::BusinessClock> read_business_clock(SQLite::Database& conn,
                                                   db::StatementCache& statements);

struct Context {
  SQLite::Database& conn;
  db::StatementCache& statements;
  const records::Command& command;
  util::Instant now;
  queries::BusinessClock clock;
  std::string business_date;  // of `now`, unless the handler dates its command otherwise
  // Set by the engine's admission, never by the command: it came over the network from a paired
  // device. A page cannot claim it with a device id of its choosing.
  bool from_device = false;

  // Reads the business clock's two settings through the kept statements.
  static Result<Context> make(SQLite::Database& conn, db::StatementCache& statements,
                              const records::Command& command, util::Instant now);

  const std::string& actor() const { return command.staff_id; }
  const std::string& device() const { return command.device_id; }
  // The venue's zone; null: UTC.
  const date::time_zone* zone() const { return clock.zone(); }
  std::string business_date_of(util::Instant instant) const { return clock.date_of(instant); }
};

}  // namespace corvanto::engine
