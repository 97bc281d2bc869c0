#pragma once
// The main terminal's command engine: the one connection to the venue database, the venue epoch
// and the sequence counter behind the engine lock, and the live channels beside them.
//
// Every command, event append, business-date question and read run through `with_conn` takes the
// engine lock, so work on the database is strictly one at a time. The lock is held for a whole
// command, from the replay check to the broadcast, so listeners receive events in sequence order.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "config/memo.hpp"
#include "db/statement_cache.hpp"
#include "db/transaction.hpp"
#include "engine/b2b/b2b.hpp"
#include "engine/catalog.hpp"
#include "engine/config.hpp"
#include "engine/context.hpp"
#include "engine/devices/devices.hpp"
#include "engine/email/email.hpp"
#include "engine/erasures.hpp"
#include "engine/error.hpp"
#include "engine/event_rows.hpp"
#include "engine/feeds.hpp"
#include "engine/reference/reference.hpp"
#include "engine/staff/staff.hpp"
#include "engine/state.hpp"
#include "engine/streams.hpp"
#include "queries/business_clock.hpp"
#include "records/command.hpp"
#include "camera_relay/frames.hpp"
#include "records/b2b.hpp"
#include "records/customers.hpp"
#include "records/email.hpp"
#include "records/loyalty.hpp"
#include "records/purchasing.hpp"

namespace corvanto::projection {
struct KnownOrders;
}

namespace corvanto::engine {

// The dispatcher a command is handed to once admitted, dated and found new.
using Dispatch = std::function<Result<std::vector<records::EventDraft>>(Context&)>;

struct EngineOptions {
  // The wall clock business dates and event times are taken from.
  queries::WallClock now = queries::system_now;
  // `engine::validate` unless a test stands in its own handlers.
  Dispatch dispatch;
  // The monotonic clock display reports age by; the steady clock unless a test moves its own.
  MonotonicClock display_clock;
  // The monotonic clock pairing codes and join requests expire by; the steady clock unless set.
  MonotonicClock device_clock;
};

class Engine {
  // A part reaches the lock and the few services it is given through its base.
  friend class EnginePart;

 public:
  using Lock = EngineLock;
  using Guard = Lock::Guard;

  // `Engine::new`: reads the epoch and the next sequence number and makes sure the main
  // terminal has its id and its registry row.
  static Result<std::shared_ptr<Engine>> create(SQLite::Database conn, EngineOptions options = {});

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Exclusive access to the state. A lock left by a holder that failed mid-way is taken over
  // with a logged error and its open transaction rolled back.
  Guard lock();

  template <class F>
  decltype(auto) with_conn(F&& work) {
    auto guard = lock();
    return std::forward<F>(work)(guard->conn);
  }


  // Admits a command for its actor and, when it came over the network, its sender's role, then
  // handles it.
  Result<Handled> handle_from(records::Command command, const std::optional<Sender>& sender);

  // The erasure register and the erasure preview (engine/erasures.hpp).
  Erasures& erasures() { return erasures_; }

  // Staff, roles and roster (engine/staff.hpp).
  StaffRoster& roster() { return roster_; }

  // The back office's feeds (engine/feeds.hpp): what leaves for it, the daily-close push queue
  // among it, and what its pulls bring.
  Feeds& feeds() { return feeds_; }

  // The e-mail outbox (engine/email/outbox.hpp): local state of the master, no events.
  EmailOutbox& email() { return email_; }
  // The revenue-service outbox (engine/b2b/outbox.hpp): local state of the master, no events.
  B2bOutbox& b2b() { return b2b_; }

  // The venue's devices: the registry, pairing, join requests, streams and the revoked-device
  // register (engine/devices/devices.hpp).
  Devices& devices() { return devices_; }

  // The snapshot, the reference data and the log after a position, as the venue's devices are
  // sent them (engine/reference).
  VenueCopies& copies() { return copies_; }

  util::Broadcast<records::Event>::Receiver subscribe() const { return live_.subscribe(); }
  LiveChannels<records::Event>& live() { return live_; }
  // The camera registries (camera_relay/frames.hpp): built empty with the engine, each with locks
  // of its own (the engine lock is not involved).
  frames::Cameras& cameras() { return cameras_; }
  const queries::WallClock& wall_clock() const { return now_; }

  // The one writer of `venue_config` on the main terminal (engine/config.hpp).
  VenueSettings& settings() { return settings_; }

  // The menu, the image cache and the kiosk media store (engine/catalog.hpp).
  CatalogCache& cache() { return cache_; }

 private:
  Engine(EngineState state, EngineOptions options);
  // `from_device`: the command came over the network from a paired device, as admitted.
  Result<Handled> handle(records::Command command, bool from_device = false);
  Result<Handled> handle_held(Guard& guard, records::Command command, bool from_device = false);
  Result<Handled> apply_held(Guard& guard, records::Command command, bool from_device);
  void note_handled(const Result<Handled>& handled);

  Lock state_;
  queries::WallClock now_;
  Dispatch dispatch_;
  LiveChannels<records::Event> live_;
  frames::Cameras cameras_;

  Devices devices_;
  B2bOutbox b2b_{*this};
  EmailOutbox email_{*this};
  StaffRoster roster_{*this};
  Feeds feeds_{*this};
  Erasures erasures_{*this};
  VenueSettings settings_{*this};
  CatalogCache cache_{*this};
  VenueCopies copies_{*this};
};

// The transaction of one command on the engine's connection, taken before the command's first
// read (see db::CommandTransaction). Unless committed it is rolled back and the sequence counter
// is restored; on commit the files an erasure in the stored events left behind are scrubbed.
class CommandScope {
 public:
  explicit CommandScope(EngineState& state);
  ~CommandScope();
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;
  Result<void> begin();
  Result<void> commit(const std::vector<records::Event>& stored);
  EngineState& state() { return state_; }

 private:
  EngineState& state_;
  db::CommandTransaction tx_;
  std::int64_t start_seq_;
  bool committed_ = false;
};

// Numbers the drafts, stores them and applies each to the read tables, inside the caller's begun
// CommandScope, whose commit makes them durable; on a failure the caller's scope rolls all of it
// back and restores the sequence counter. The caller holds the engine lock and broadcasts the
// returned events. `follow_up` is the
// "pre_order.collect" command whose follow-up drafts join the same transaction; `command_digest`,
// when given, is stored with the events so that a reuse of the command id can be recognised.
// `known` (else one of its own) holds the orders this transaction has seen (see KnownOrders).
Result<std::vector<records::Event>> append_and_project_then(
    CommandScope& scope, std::string_view command_id, std::string_view actor_staff_id,
    std::string_view device_id, std::string_view business_date,
    std::vector<records::EventDraft> drafts, const records::Command* follow_up,
    util::Instant now, const std::optional<std::string>& command_digest,
    projection::KnownOrders* known = nullptr);

// The drafts stored as one new command of "system" on "master" dated `business_date`, inside the
// caller's begun scope, which this commits; the stored events are then sent to the live channel
// (the caller still holds the engine lock, so listeners see them in order).
Result<std::vector<records::Event>> store_as_system(CommandScope& scope, LiveChannels<records::Event>& live,
                                                    std::string_view business_date,
                                                    std::vector<records::EventDraft> drafts, util::Instant now);

// The event with who acted and on which device, as a terminal receives it.
records::Event stamped(records::Event event, const Acting& acting);

// Sends the stored events to the live channel's listeners, each stamped with `acting`: the
// device server's streams pass it on to terminals only, the program's windows write the record
// without it. The caller holds the engine lock, so listeners see events in sequence order.
void broadcast_stored(LiveChannels<records::Event>& live, const std::vector<records::Event>& stored,
                      const Acting& acting);

// What the replay check compares: the kind and the payload as compact text, with every PIN proof
// in it blanked, whichever form the payload takes.
std::string command_digest(const records::Command& command);

// A fresh install identity: random UUID version 4.
std::string new_install_id();

}  // namespace corvanto::engine
