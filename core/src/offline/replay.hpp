#pragma once
// The orders a till takes while its master is away: each command kept in offline_commands in the
// order taken, and replayed to the master one at a time under its own command id once the stream
// is back, so that each reaches the master once whether or not an earlier answer was lost.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <SQLiteCpp/Database.h>

#include "client/lan_client.hpp"
#include "db/error.hpp"
#include "records/command.hpp"
#include "records/rejection.hpp"
#include "util/time.hpp"

namespace corvanto::offline {

// The replica's connection under the replica lock, held for the one call; the replay never holds
// it across a request.
using WithConn = std::function<db::Result<void>(const std::function<db::Result<void>(SQLite::Database&)>&)>;

// Keeps one command; an open also keeps what the master is expected to stamp on the order, worked
// out for the instant it was taken.
db::Result<void> buffer(SQLite::Database& conn, const std::string& local_order_id, const records::Command& command,
                        util::Instant taken);

// "replayed" (with the master's order id for an open) or "rejected" (with the refusal).
db::Result<void> mark(const WithConn& with_conn, std::int64_t seq, std::string_view status,
                      const std::optional<records::Rejection>& rejection, const std::optional<std::string>& order_id);

// (pending orders, pending commands).
db::Result<std::pair<std::uint32_t, std::uint32_t>> pending_counts(SQLite::Database& conn);

// Whether the local order still has rows waiting for the master.
db::Result<bool> has_pending(SQLite::Database& conn, const std::string& local_order_id);
// The master's order id for a local order whose open was replayed.
db::Result<std::optional<std::string>> master_order_of(SQLite::Database& conn, const std::string& local_order_id);

struct ReplayCounts {
  std::uint32_t accepted = 0;
  std::uint32_t rejected = 0;
};

// Whether the local order's last row is on its way to the master right now; a line taken for it
// meanwhile waits for that answer rather than queue behind the row.
db::Result<bool> last_row_sending(SQLite::Database& conn, const std::string& local_order_id);

// Every pending row in order, and the rows taken while it runs. A refusal marks its row and goes
// on; anything else (the master gone again, an answer lost, a token the master refused for now)
// stops, leaving that row and the later ones pending for the next replay. `before_send` sees each
// row's seq after it was read and before it is looked at again and sent (tests take a line then).
client::Task<std::expected<ReplayCounts, client::ClientError>> replay(
    const client::LanClient& client, WithConn with_conn, std::function<void(std::int64_t)> before_send = {});

// The replay's log line, or none when it handled nothing.
std::optional<std::string> replay_summary(const ReplayCounts& counts);

}  // namespace corvanto::offline
