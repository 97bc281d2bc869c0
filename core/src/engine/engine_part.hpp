#pragma once
// What a part of the Engine holds (a domain's calls that run on the engine's connection): the
// engine whose lock each of its calls takes and whose wall clock it reads, and the few engine
// services a part may use besides: recording a change with its event, appending decided drafts as
// the system, handling a device's command under a hold of the lock it took, and the customers the
// erasure register lists. The Engine holds one of each part and
// hands it out by reference (`Engine::b2b()`, `Engine::feeds()`, `Engine::roster()`, ...). It
// names the Engine only by a declaration; the services are defined with the Engine (engine.cpp).
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "engine/state.hpp"
#include "util/time.hpp"

namespace corvanto::engine {

class Engine;

// What a change records: one event, and who it is recorded as.
struct Recorded {
  records::EventDraft draft;
  std::string acting_staff_id;
};

// Gives the event to record, or none when nothing changed.
using Change = std::function<Result<std::optional<Recorded>>(SQLite::Database&)>;

// Who acted and on which device. The log keeps both in columns of its own; the event record
// leaves them out, and only the copies sent to a terminal carry them (`stamped`).
struct Acting {
  std::string staff_id;
  std::string device_id;
};

// The result of handling one command: its stored events, stored by this call or found stored
// from an earlier submission of the same command by the same device.
struct Handled {
  enum class Kind { Applied, Duplicate };
  Kind kind = Kind::Applied;
  std::vector<records::Event> events;  // as the record has them: no actor, no device
  Acting acting;
};

// The device a command came from over the network, as its registry row names it.
struct Sender {
  std::string device_id;
  std::string role;
};

class EnginePart {
 public:
  explicit EnginePart(Engine& engine) : engine_(engine) {}
  EnginePart(const EnginePart&) = delete;
  EnginePart& operator=(const EnginePart&) = delete;

 protected:
  // The engine's wall clock, read once per call.
  util::Instant clock() const;
  // The engine lock (`Engine::lock`).
  EngineLock::Guard lock();
  // `change` and the event it records, in one transaction (record.hpp); the caller holds the lock.
  Result<std::vector<records::Event>> change_and_record(EngineState& state, const Change& change);
  // Under one hold of the engine lock and in one transaction: the drafts `decide` makes from the
  // database, stored as one command of "system" on "master" (nothing for none).
  using Decide = std::function<Result<Drafts>(SQLite::Database&)>;
  Result<std::vector<records::Event>> append_decided(const Decide& decide);
  // A command from a paired device, admitted for its sender and handled as `Engine::handle_from`
  // handles it, under the caller's hold of the engine lock. The caller passes the answer to
  // `note_handled` once the lock is released.
  Result<Handled> handle_from_held(EngineLock::Guard& guard, records::Command command, const Sender& sender);
  // What follows a handled command outside the engine lock (the erasure register's note).
  void note_handled(const Result<Handled>& handled);
  // The customers the erasure register lists (none without a register); takes the register's own
  // lock, so never call it under the engine lock.
  std::set<std::string> registered_erasures();
  // Tells the live channels that a device's token ended (its streams close), and that the
  // waiting list of join requests changed; never under a lock of the part's own.
  void announce_revoked(std::string device_id);
  void announce_join_requests_changed();
  template <class F>
  decltype(auto) with_conn(F&& work) {
    auto guard = lock();
    return std::forward<F>(work)(guard->conn);
  }

  Engine& engine_;
};

}  // namespace corvanto::engine
