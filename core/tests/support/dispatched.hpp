#pragma once
// A command run through its dispatch row at a given instant, with the business clock read from
// the database as the engine reads it, but without storing anything.
#include <SQLiteCpp/Database.h>

#include "db/statement_cache.hpp"
#include "engine/dispatch.hpp"
#include "util/time.hpp"
#include "util/try.hpp"

namespace corvanto::support {

inline engine::Result<engine::Drafts> dispatched(SQLite::Database& conn,
                                                 const records::Command& command,
                                                 util::Instant now = util::Instant{}) {
  db::StatementCache statements;
  auto ctx = TRY(engine::Context::make(conn, statements, command, now));
  return engine::validate(ctx);
}

}  // namespace corvanto::support
