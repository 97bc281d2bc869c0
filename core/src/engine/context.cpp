/*
 * Turns the stored clock settings into a command's context; if they cannot be read, the error goes
 * back and no context is made.
 */
#include "engine/context.hpp"

#include "config/store.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

Result<queries::BusinessClock> read_business_clock(SQLite::Database& conn,
                                                   db::StatementCache& statements) {
  return TRY(queries::BusinessClock::read(
      [&](std::string_view key) { return config::value(conn, key, statements); }));
}

Result<Context> Context::make(SQLite::Database& conn, db::StatementCache& statements,
                              const records::Command& command, util::Instant now) {
  auto clock = TRY(read_business_clock(conn, statements));
  std::string date = clock.date_of(now);
  // Connection, statements and command are held by reference, so they must outlive the context;
  // `from_device` and `placed_holds` stay false and null here.
  return Context{conn, statements, command, now, clock, std::move(date)};
}

}  // namespace corvanto::engine
