#pragma once
// What every handler is given: the connection with the engine's kept statements, the command,
// and the instant, business clock and business date the engine fixed for it. `now` is read once
// per command, so the times a handler records, the event's own time and its business date agree.
#include <map>
#include <string>
#include <string_view>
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

// The back-office holds this terminal itself asked for, each remembered until the back office's
// expiry. Only such a hold lets a redemption skip the venue's own balance and daily cap: a page
// cannot name a hold of its own making.
class PlacedHolds {
 public:
  // Remembers the hold; the expired ones are forgotten on the way.
  void place(std::string id, util::Instant expires_at, util::Instant now) {
    std::erase_if(until_, [&](const auto& held) { return held.second <= now; });
    if (expires_at > now) until_.insert_or_assign(std::move(id), expires_at);
  }
  bool placed(std::string_view id, util::Instant now) const {
    const auto held = until_.find(id);
    return held != until_.end() && held->second > now;
  }

 private:
  std::map<std::string, util::Instant, std::less<>> until_;
};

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
  // The back-office holds the engine placed; none outside the engine's own command handling.
  const PlacedHolds* placed_holds = nullptr;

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
