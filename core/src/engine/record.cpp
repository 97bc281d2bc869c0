#include "engine/record.hpp"

#include <sqlite3.h>

#include "config/store.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

Result<std::vector<records::Event>> change_and_record(Engine& engine, EngineState& state,
                                                      const Change& change) {
  auto& conn = state.conn;
  const std::int64_t start_seq = state.next_seq;
  TRY(db::guard([&] { conn.exec("BEGIN IMMEDIATE"); }));
  auto stored = [&]() -> Result<std::vector<records::Event>> {
    std::optional<Recorded> recorded = TRY(change(conn));
    if (!recorded) return std::vector<records::Event>{};
    const auto now = engine.wall_clock()();
    auto clock = TRY(read_business_clock(conn, state.statements));
    std::vector<records::EventDraft> drafts;
    drafts.push_back(std::move(recorded->draft));
    return append_and_project_then(state, util::uuid_v7(), recorded->acting_staff_id, "master",
                                   clock.date_of(now), std::move(drafts), nullptr, now,
                                   std::nullopt);
  }();
  if (stored) {
    if (auto committed = db::guard([&] { conn.exec("COMMIT"); }); !committed)
      stored = std::unexpected(EngineError(std::move(committed).error()));
  }
  if (!stored) {
    if (sqlite3_get_autocommit(conn.getHandle()) == 0) conn.tryExec("ROLLBACK");
    state.next_seq = start_seq;
    return std::unexpected(std::move(stored).error());
  }
  for (const auto& event : *stored) engine.live().send_event(event);
  return stored;
}

}  // namespace corvanto::engine
