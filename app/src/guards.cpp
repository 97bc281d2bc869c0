#include "guards.hpp"

#include <fmt/format.h>

#include "backoffice/client.hpp"
#include "commands/master.hpp"
#include "config/store.hpp"
#include "config/venue.hpp"
#include "permissions/authorize.hpp"
#include "permissions/pin_check.hpp"
#include "runtime/replica.hpp"
#include "secret_store.hpp"
#include "sign_in.hpp"
#include "util/utf8.hpp"

namespace corvanto::app {

namespace {

using records::Rejection;
using records::RejectionCode;

// A permission check's failure: a refusal passes through, a database error is logged and hidden.
CommandFailure from_check(permissions::Failure failure) {
  if (const auto* r = failure.rejection()) return CommandFailure::rejected(*r);
  return from_database(std::get<db::Error>(std::move(failure.cause)));
}

// The guard's question on the master's connection under the engine lock.
template <class Question>
std::expected<bool, CommandFailure> ask_master(AppState& state, Question&& question) {
  std::optional<bool> answer;
  auto outcome = commands::with_master(state, [&](engine::Engine& engine) -> Outcome {
    auto guard = engine.lock();
    auto result = question(guard->conn, engine.wall_clock()());
    if (!result) return std::unexpected(from_check(std::move(result.error())));
    answer = *result;
    return Json(nullptr);
  });
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return *answer;
}

// The same question on this device's own database: a replica's copy under the replica lock,
// where `question` gets no instant (nothing there is counted).
template <class OnMaster, class OnReplica>
std::expected<bool, CommandFailure> ask_device(AppState& state, OnMaster&& on_master, OnReplica&& on_replica) {
  {
    std::shared_lock lock(state.runtime_lock);
    if (auto side = replica_side(state)) {
      auto result = side->store->with([&](replica::Replica& r) { return on_replica(r.conn()); });
      if (!result) return std::unexpected(from_check(permissions::Failure(std::move(result.error()))));
      return *result;
    }
  }
  return ask_master(state, std::forward<OnMaster>(on_master));
}

Checked refused_unless(std::expected<bool, CommandFailure> held, records::Rejection refusal) {
  if (!held) return std::unexpected(std::move(held.error()));
  if (*held) return {};
  return std::unexpected(CommandFailure::rejected(std::move(refusal)));
}

Rejection forbidden(Permission permission, std::string_view wording) {
  return Rejection{RejectionCode::Forbidden, fmt::format("{} needs someone who may {}", wording, permission.id()),
                   std::string(permission.id()), std::nullopt};
}

Rejection proof_refused(Permission permission, std::string_view wording) {
  return Rejection::make(RejectionCode::ApprovalRequired,
                         fmt::format("{} needs someone who may {}, and their PIN", wording, permission.id()));
}

}  // namespace

Checked require_permission_here(AppState& state, std::string_view actor, Permission permission,
                                std::string_view wording) {
  const auto holds = [&](SQLite::Database& conn) { return permissions::holds(conn, actor, permission); };
  return refused_unless(
      ask_device(
          state,
          [&](SQLite::Database& conn, util::Instant) -> std::expected<bool, permissions::Failure> {
            auto held = holds(conn);
            if (!held) return std::unexpected(permissions::Failure(std::move(held.error())));
            return *held;
          },
          holds),
      forbidden(permission, wording));
}

Checked require_proof_here(AppState& state, std::string_view staff_id, std::string_view pin_proof,
                           Permission permission, std::string_view wording) {
  {
    std::shared_lock lock(state.runtime_lock);
    if (!replica_side(state)) return require_proof(state, staff_id, pin_proof, permission, wording);
  }
  return refused_unless(
      ask_device(
          state, [](SQLite::Database&, util::Instant) -> std::expected<bool, permissions::Failure> { return false; },
          [&](SQLite::Database& conn) { return permissions::verify_proof(conn, staff_id, pin_proof, permission); }),
      proof_refused(permission, wording));
}

Checked require_permission(AppState& state, std::string_view actor, Permission permission,
                           std::string_view wording) {
  auto holds = ask_master(state, [&](SQLite::Database& conn,
                                     util::Instant) -> std::expected<bool, permissions::Failure> {
    auto held = permissions::holds(conn, actor, permission);
    if (!held) return std::unexpected(permissions::Failure(std::move(held.error())));
    return *held;
  });
  return refused_unless(std::move(holds), forbidden(permission, wording));
}

Checked require_proof(AppState& state, std::string_view staff_id, std::string_view pin_proof,
                      Permission permission, std::string_view wording) {
  auto proved = ask_master(state, [&](SQLite::Database& conn, util::Instant now) {
    return permissions::verify_proof_counting(conn, staff_id, pin_proof, permission, now);
  });
  return refused_unless(std::move(proved), proof_refused(permission, wording));
}

// Only the pairing writes the record the guard reads, in the back end's secret file; no store a
// page writes stands in for it.
Checked require_backoffice(AppState& state, std::string_view wording) {
  auto held = state.secrets().get(backoffice::kPairingKey);
  if (held && *held && backoffice::Pairing::from_json(**held)) return {};
  return std::unexpected(CommandFailure::internal(fmt::format(
      "{} is the backoffice pull's to write, and this venue is not connected to one", wording)));
}

std::expected<std::optional<std::string>, CommandFailure> require_actor(AppState& state, std::string_view window) {
  auto person = signed_in(state, window);
  if (!person) return std::unexpected(std::move(person.error()));
  if (*person) {
    state.sign_ins.acted(window);
    return person;
  }
  auto unstaffed = commands::master_only(state, [](engine::Engine& engine) { return engine.roster().no_one_can_sign_in(); });
  if (!unstaffed) return std::unexpected(std::move(unstaffed.error()));
  if (unstaffed->json().get<bool>()) return std::optional<std::string>();
  return std::unexpected(
      CommandFailure::rejected(Rejection::make(RejectionCode::Unauthenticated, std::string(kSignInFirst))));
}

std::expected<std::optional<std::string>, CommandFailure> require_writer(AppState& state, std::string_view window,
                                                                          Permission permission,
                                                                          std::string_view wording) {
  auto actor = require_actor(state, window);
  if (!actor || !*actor) return actor;
  if (auto allowed = require_permission(state, **actor, permission, wording); !allowed)
    return std::unexpected(std::move(allowed.error()));
  return actor;
}

Checked refuse_in_training(AppState& state, std::string_view action) {
  auto profile = runtime::load_profile(state.data_dir);
  if (!profile || !profile->training) return {};
  return std::unexpected(CommandFailure::rejected(Rejection::make(
      RejectionCode::IllegalState, fmt::format("{} is not possible in training \u2014 leave training first", action))));
}

Checked refuse_replica(AppState& state) {
  auto profile = runtime::load_profile(state.data_dir);
  if (profile && profile->role != "master") return std::unexpected(CommandFailure::internal(std::string(kNotOnReplica)));
  return {};
}

std::string fold(std::string_view text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = util::utf8::decode(text, at);
    at += decoded.length;
    if (decoded.ok() && util::utf8::is_alphanumeric(decoded.code_point))
      util::utf8::encode(kept, decoded.code_point);
  }
  return util::utf8::fold_case(kept);
}

Checked require_disconnect_approval(AppState& state, std::string_view staff_id, std::string_view pin_proof,
                                    std::string_view typed_name) {
  if (auto proved = require_proof(state, staff_id, pin_proof, Permission::BackofficeWrite, wording::kDisconnectBackoffice);
      !proved)
    return proved;
  return require_venue_name(state, typed_name);
}

Checked require_venue_name(AppState& state, std::string_view typed) {
  std::optional<std::string> stored;
  auto read = commands::with_device_conn(state, [&](SQLite::Database& conn) -> db::Result<std::nullptr_t> {
    auto value = corvanto::config::stored_venue_name(conn);
    if (!value) return std::unexpected(std::move(value.error()));
    stored = std::move(*value);
    return nullptr;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // A venue without a name (or one of only blanks and marks) has nothing to confirm: letting
  // any text pass would make the confirmation no check at all.
  if (!stored || fold(*stored).empty())
    return std::unexpected(CommandFailure::rejected(
        Rejection::make(RejectionCode::Invariant, "this venue has no name to confirm yet")));
  if (fold(typed) == fold(*stored)) return {};
  return std::unexpected(
      CommandFailure::rejected(Rejection::make(RejectionCode::Invariant, "the venue name does not match")));
}

}  // namespace corvanto::app
