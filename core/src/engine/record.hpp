#pragma once
// Engine operations that change rows themselves (settings, the roster) and record the change as
// an event: the change and its event commit in one transaction, or neither stays.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/engine_part.hpp"

namespace corvanto::engine {

// Runs `change` inside one transaction and appends the event it records there too, dated by the
// settings as the change leaves them, with a fresh command id and the device "master". The caller
// holds the engine lock; the stored events are sent to listeners before it releases it. On any
// failure the transaction is rolled back and the sequence counter put back.
Result<std::vector<records::Event>> change_and_record(Engine& engine, EngineState& state,
                                                      const Change& change);

}  // namespace corvanto::engine
