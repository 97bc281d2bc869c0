#pragma once
// The venue database file: `open` brings it to the current layout before handing the connection
// out; the layout carries no version number, so every step looks at the database itself to decide
// whether it still has work to do. The program opens it through `startup::open`, which adds the
// fix-ups at open that need areas above this one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::db {

// One connection; after opening it must be used by one thread at a time (it has no mutex of its
// own: the engine lock serialises it).
using Connection = SQLite::Database;

// Opens (creating when missing) read-write, URI names accepted, no per-connection mutex,
// extended result codes on, busy timeout 5000 ms; then runs `init`. On failure the connection is
// closed and the error returned.
Result<Connection> open(const std::filesystem::path& path);

// `open` without laying the file out: the connection with every setting `init` gives it, over a
// file taken as it is. Only for an exact copy of a file `open` has already brought to the current
// layout (the test fixture's venues); anything the program reads goes through `open`.
Result<Connection> connect(const std::filesystem::path& path);

// WAL journal, foreign keys and secure delete on; creates the schema; runs `migrate`; then the
// late indexes and the order_item_stock view.
Result<void> init(Connection& conn);

// The column list, then this area's one-off steps (migrations.hpp). `fresh`: the file held no
// table before `init` laid the schema down, so added columns are not reported as an upgrade.
Result<void> migrate(Connection& conn, bool fresh = false);

// Exact, case-sensitive match on a table of the main schema.
Result<bool> has_table(Connection& conn, std::string_view table);
// False also when the table does not exist.
Result<bool> has_column(Connection& conn, std::string_view table, std::string_view column);

// The venue epoch stored under sync_state "venue_epoch". A missing row, or a value that is not an
// optionally signed decimal that fits 64 bits, gives 0; only a failing query is an error.
Result<std::int64_t> venue_epoch(Connection& conn);

// A promoted master's log starts after the replica cursor it was promoted at, kept under sync_state
// "log.baseline" as "E:S": the events before it exist here only as the snapshot's tables. None for
// a log that starts at the venue's beginning (or a value that does not read as "E:S").
inline constexpr const char* kLogBaselineKey = "log.baseline";
struct LogBaseline {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
};
Result<std::optional<LogBaseline>> log_baseline(Connection& conn);

}  // namespace corvanto::db
