#include "sign_in.hpp"

#include <mutex>

#include "commands/master.hpp"
#include "config/venue.hpp"
#include "engine/dispatch.hpp"
#include "runtime/replica.hpp"

namespace corvanto::app {

namespace {

constexpr std::string_view kKitchenWindow = "kds";
constexpr std::string_view kIntakeWindow = "main";

CommandFailure unauthenticated(std::string_view message) {
  return CommandFailure::rejected(
      records::Rejection::make(records::RejectionCode::Unauthenticated, std::string(message)));
}

// The check of one claimed person against the window's.
std::expected<void, CommandFailure> same_person(const std::optional<std::string>& person,
                                                std::string_view claimed) {
  if (!person) return std::unexpected(unauthenticated(kSignInFirst));
  if (*person != claimed) return std::unexpected(unauthenticated(kSignedInAsSomeoneElse));
  return {};
}

// A payload with a PIN proof, in its object form or its array form ([staffId, pinProof]).
bool carries_pin_proof(const Json& payload) {
  if (payload.is_object()) {
    auto proof = payload.find("pinProof");
    return proof != payload.end() && proof->is_string();
  }
  return payload.is_array() && payload.size() >= 2 && payload[1].is_string();
}

}  // namespace

std::expected<std::optional<std::string>, CommandFailure> signed_in(AppState& state,
                                                                    std::string_view window) {
  std::optional<std::chrono::milliseconds> idle_lock;
  {
    std::shared_lock lock(state.runtime_lock);
    // Without a role nobody can have signed in, and there is no venue to ask.
    if (auto engine = master_engine(state)) {
      auto guard = engine->lock();
      auto delay = corvanto::config::idle_lock_delay(guard->conn);
      if (!delay) return std::unexpected(from_database(std::move(delay.error())));
      idle_lock = *delay;
    } else if (auto side = replica_side(state)) {
      // A till locks idle screens by its copy of the venue's settings, master or no master.
      auto delay = side->store->with(
          [](replica::Replica& r) { return corvanto::config::idle_lock_delay(r.conn()); });
      if (!delay) return std::unexpected(from_database(std::move(delay.error())));
      idle_lock = *delay;
    }
  }
  return state.sign_ins.current(window, idle_lock);
}

std::expected<void, CommandFailure> stamp_actors(AppState& state, std::string_view window,
                                                 const CommandEntry& entry, Args& args) {
  const auto decls = args_of(entry);
  std::optional<std::optional<std::string>> person;  // read once, when a command has an actor
  bool stamped = false;
  for (std::size_t i = 0; i < decls.size(); ++i) {
    if (decls[i].mark != ArgMark::Actor) continue;
    if (!person) {
      auto now = signed_in(state, window);
      if (!now) return std::unexpected(std::move(now.error()));
      person = std::move(*now);
    }
    if (ArgReader::value(args, i).is_null()) {
      if (!*person) continue;
      ArgReader::set(args, i, Json(**person));
    } else if (auto same = same_person(*person, ArgReader::text(args, i)); !same) {
      return same;
    }
    stamped = true;
  }
  if (stamped) state.sign_ins.acted(window);
  return {};
}

std::expected<void, CommandFailure> check_submitted_actor(AppState& state, std::string_view window,
                                                          const records::Command& command) {
  const std::string& actor = command.staff_id;
  // The kitchen actor is the kitchen window's alone: no other window may speak for the kitchen,
  // except on a kitchen screen, where every window is the kitchen's and nobody signs in. The
  // engine holds the kitchen actor to the kitchen's own kinds either way.
  if (actor == "kds" && window == kKitchenWindow) return {};
  if (actor == "kds") {
    auto profile = runtime::load_profile(state.data_dir);
    if (profile && profile->role == "kds") return {};
  }
  // The intake service runs in the master's main window whoever is signed in there, or nobody:
  // a master left at its sign-in screen keeps taking orders. No other window, and no other
  // device, speaks for it; the engine holds it to the platform kinds.
  if (actor == "intake-bridge") {
    if (window == kIntakeWindow) {
      auto profile = runtime::load_profile(state.data_dir);
      if (profile && profile->role == "master") return {};
    }
    return std::unexpected(CommandFailure::rejected(records::Rejection::make(
        records::RejectionCode::Forbidden, "the intake service speaks from the master's main window only")));
  }
  // The handler checks the PIN and counts the attempt; the payload only has to carry one.
  if (const auto* row = engine::find_entry(command.type);
      row && row->checks_own_pin && carries_pin_proof(command.payload))
    return {};
  return check_named_actor(state, window, actor);
}

std::expected<void, CommandFailure> check_named_actor(AppState& state, std::string_view window,
                                                      std::string_view claimed) {
  auto person = signed_in(state, window);
  if (!person) return std::unexpected(std::move(person.error()));
  if (auto same = same_person(*person, claimed); !same) return same;
  state.sign_ins.acted(window);
  return {};
}

void report_presence(AppState& state, std::string_view window, const std::optional<std::string>& staff_id) {
  if (staff_id && state.sign_ins.current(window, std::nullopt) == staff_id) return;
  state.sign_ins.sign_out(window);
}

}  // namespace corvanto::app
