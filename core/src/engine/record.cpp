/*
 * Runs a caller's change and appends the event describing it inside one command scope, so a
 * failure in either returns before the commit. Listeners hear of the event only after that commit,
 * so none is told of something later rolled back.
 */
#include "engine/record.hpp"

#include <sqlite3.h>

#include "config/store.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

Result<std::vector<records::Event>> change_and_record(Engine& engine, EngineState& state,
                                                      const Change& change) {
  auto& conn = state.conn;
  CommandScope scope(state);
  TRY(scope.begin());
  std::optional<Recorded> recorded = TRY(change(conn));
  // Nothing to record is not a failure: the scope is still committed, with no events, and the
  // caller gets an empty list.
  if (!recorded) {
    TRY(scope.commit({}));
    return std::vector<records::Event>{};
  }
  const auto now = engine.wall_clock()();
  auto clock = TRY(read_business_clock(conn, state.statements));
  std::vector<records::EventDraft> drafts;
  drafts.push_back(std::move(recorded->draft));
  auto stored = TRY(append_and_project_then(scope, util::uuid_v7(), recorded->acting_staff_id,
                                            "master", clock.date_of(now), std::move(drafts),
                                            nullptr, now, std::nullopt));
  TRY(scope.commit(stored));
  broadcast_stored(engine.live(), stored, {recorded->acting_staff_id, "master"});
  return stored;
}

}  // namespace corvanto::engine
