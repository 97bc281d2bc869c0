#pragma once
// What the venue's guests travel to its back office as: the customer events that arose here, read
// from the event log after a cursor the caller keeps.
#include <cstdint>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/command.hpp"

namespace corvanto::customers {

// In log order and strictly after (after_epoch, after_seq), at most `limit` of: customers created,
// updated and archived here, and erasures started here. Erasures that came from the back office
// never go back to it, and the earlier events of a customer erased since are withheld (their
// personal details are redacted by then). A limit below 1 answers nothing.
db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit);

}  // namespace corvanto::customers
