#pragma once
// What a part of the Engine that keeps its state in the database beside the log holds: the engine
// whose lock each of its calls takes and whose wall clock it reads. The Engine holds one of each
// part and hands it out by reference (`Engine::b2b()`, `Engine::email()`).
#include "util/time.hpp"

namespace corvanto::engine {

class Engine;

class EnginePart {
 public:
  explicit EnginePart(Engine& engine) : engine_(engine) {}
  EnginePart(const EnginePart&) = delete;
  EnginePart& operator=(const EnginePart&) = delete;

 protected:
  // The engine's wall clock, read once per call.
  util::Instant clock() const;

  Engine& engine_;
};

}  // namespace corvanto::engine
