#pragma once
// Engine operations that change rows themselves (settings, the roster) and record the change as
// an event: the change and its event commit in one transaction, or neither stays.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace corvanto::engine {

// What a change records: one event, and who it is recorded as.
struct Recorded {
  records::EventDraft draft;
  std::string acting_staff_id;
};

// Gives the event to record, or none when nothing changed.
using Change = std::function<Result<std::optional<Recorded>>(SQLite::Database&)>;

// Runs `change` inside one transaction and appends the event it records there too, dated by the
// settings as the change leaves them, with a fresh command id and the device "master". The caller
// holds the engine lock; the stored events are sent to listeners before it releases it. On any
// failure the transaction is rolled back and the sequence counter put back.
Result<std::vector<records::Event>> change_and_record(Engine& engine, EngineState& state,
                                                      const Change& change);

}  // namespace corvanto::engine
