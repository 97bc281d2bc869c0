#pragma once
// What a part of the Engine holds (a domain's calls that run on the engine's connection): the
// engine whose lock each of its calls takes and whose wall clock it reads. The Engine holds one of
// each part and hands it out by reference (`Engine::b2b()`, `Engine::email()`, `Engine::roster()`).
// The clock is defined with the Engine (engine.cpp).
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
