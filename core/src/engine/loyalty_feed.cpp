/*
 * Reads stored loyalty events out in log order and takes a batch of synced changes in as new
 * events. The Engine methods take the engine lock and pass its connection on to free functions;
 * outbox takes no lock itself and leaves that to its caller. A sync batch goes from drafts through
 * a command scope to commit, and only then to the listeners.
 */
#include "engine/loyalty_feed.hpp"

#include <optional>

#include <SQLiteCpp/SQLiteCpp.h>

#include "engine/engine.hpp"
#include "engine/loyalty/loyalty.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::loyalty {

// The position is exclusive and compared as a pair: after (2, 7) come (2, 8) and (3, 1), but not
// (2, 7) again. Passing the last row's epoch and seq back in therefore continues where the
// previous page ended.
db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit) {
  // SQLite reads a negative LIMIT as no limit at all, so such a value must not reach the query.
  if (limit < 1) return std::vector<records::Event>{};
  // Built inside the guard, so that a failed prepare becomes an error result, but declared out
  // here because the rows are read after the guard returns.
  std::optional<SQLite::Statement> q;
  TRY(db::guard([&] {
    q.emplace(conn,
              "SELECT epoch, seq, event_id, command_id, business_date, type, v, order_id, payload, created_at "
              "FROM order_events WHERE type IN (SELECT value FROM json_each(?4)) "
              "AND (epoch, seq) > (?1, ?2) ORDER BY epoch, seq LIMIT ?3");
    q->bind(1, after_epoch);
    q->bind(2, after_seq);
    q->bind(3, limit);
    q->bind(4, R"(["loyalty.member_enrolled","loyalty.member_left","loyalty.member_code_set","loyalty.earned",)"
               R"("loyalty.reversed","loyalty.adjusted","loyalty.expired"])");
  }));
  return engine::rows_to_events(*q);
}

}  // namespace corvanto::loyalty

namespace corvanto::engine {

Result<std::vector<records::Event>> Engine::loyalty_outbox(std::int64_t after_epoch, std::int64_t after_seq,
                                                           std::int64_t limit) {
  auto guard = lock();
  return TRY(::corvanto::loyalty::outbox(guard->conn, after_epoch, after_seq, limit));
}

Result<std::vector<records::LoyaltySettledHold>> Engine::loyalty_settled_holds() {
  auto guard = lock();
  return TRY(::corvanto::engine::loyalty::settled_holds(guard->conn));
}

Result<std::vector<records::Event>> Engine::apply_loyalty_sync(
    const std::vector<records::LoyaltySyncChange>& changes) {
  auto guard = lock();
  auto& state = *guard;
  // Every test reads the tables before anything of the batch is stored.
  auto drafts = TRY(::corvanto::engine::loyalty::sync_drafts(state.conn, changes));
  if (drafts.empty()) return std::vector<records::Event>{};
  CommandScope scope(state);
  TRY(scope.begin());
  // Read once, so the business date and the stored time come from the same instant.
  const auto now = now_();
  const auto date = TRY(read_business_clock(state.conn, state.statements)).date_of(now);
  auto stored = TRY(append_and_project_then(scope, util::uuid_v7(), "system", "master", date, std::move(drafts),
                                            nullptr, now, std::nullopt));
  // A failed commit returns here, before anything is broadcast.
  TRY(scope.commit(stored));
  // Sent under the engine lock, as every stored event is, so listeners see the log's order.
  broadcast_stored(live_, stored, {"system", "master"});
  return stored;
}

void Engine::note_placed_hold(std::string hold_id, util::Instant expires_at) {
  auto guard = lock();
  guard->placed_holds.place(std::move(hold_id), expires_at, now_());
}

}  // namespace corvanto::engine
