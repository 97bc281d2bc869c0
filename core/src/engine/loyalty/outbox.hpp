#pragma once
// What the venue's loyalty travels to its back office as: the member and ledger events the venue
// made, read from the event log after a cursor the caller keeps.
#include <cstdint>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/command.hpp"

namespace corvanto::loyalty {

// In log order and strictly after (after_epoch, after_seq), at most `limit` events of the kinds the
// back office is told of: members enrolling, leaving and having their code set, and entries earned,
// reversed, adjusted and expired. A limit below 1 answers nothing.
db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit);

}  // namespace corvanto::loyalty
