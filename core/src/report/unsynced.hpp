#pragma once
// The unsynced-orders report: what a former master stored after the new master took over, which
// the new master never saw and never will. Written for people, who re-key what still matters; it
// is the only record of those events, so its text is fixed to the byte.
#include <cstdint>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/command.hpp"

namespace corvanto::report {

// The events of `epoch` after `after_seq`, in sequence order. The caller holds the engine lock.
db::Result<std::vector<records::Event>> unsynced_events(SQLite::Database& conn, std::int64_t epoch,
                                                        std::int64_t after_seq);

// The report's text: a header, then one section per order (and one for the events of no order),
// in the order each first appears.
std::string render_unsynced(const std::vector<records::Event>& events, std::int64_t epoch, std::int64_t after_seq);

// "unsynced-orders-epoch<epoch>-<unix seconds>.txt"
std::string unsynced_file_name(std::int64_t epoch, std::int64_t unix_seconds);

}  // namespace corvanto::report
