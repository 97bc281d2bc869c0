// The engine's staff, role and roster operations. Each holds the engine lock from its first read
// to the broadcast, and its writes and the event recording them commit in one transaction.
#include "engine/staff/staff.hpp"

#include <sqlite3.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/payload.hpp"
#include "permissions/role_save.hpp"
#include "records/codec.hpp"
#include "util/log.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {
namespace {

auto staff_log() { return util::logger("corvanto_pos_core::engine::staff"); }

// Carries both halves of a roster change into the record: the payload becomes the event's draft,
// and the acting staff id goes beside it. `recording` and the operations that may change nothing
// all end here.
Recorded staff_updated(const staff::Change& change) {
  return {draft(std::nullopt, change.payload), change.acting_staff_id};
}

// The settings writer of these operations: stores each pair whose text differs from the stored
// one (absent counts as different) and records one "config.updated" naming the changed keys,
// with their texts only where the settings log keeps them. Nothing changed: no event.
Result<std::optional<Recorded>> store_settings(SQLite::Database& conn, const permissions::SettingPairs& pairs,
                                               std::string_view actor) {
  // One payload gathers the whole loop, so a save that changes two keys still makes a single event
  // naming both.
  config::ConfigUpdatedPayload payload;
  for (const auto& [key, text] : pairs) {
    // `before` is empty when the key has no row, and an empty optional equals no text, not even
    // "". A missing key is therefore written and reported even when its new text is empty.
    auto before = TRY(config::value(conn, key));
    if (before == text) continue;
    TRY(db::guard([&] {
      SQLite::Statement q(conn,
                          "INSERT INTO venue_config (key, value) VALUES (?1, ?2) "
                          "ON CONFLICT(key) DO UPDATE SET value = ?2");
      // ?2 stands in both the insert and the update branch, so binding it once serves either.
      q.bind(1, key);
      q.bind(2, text);
      q.exec();
    }));
    payload.keys.push_back(key);
    // This view borrows from `before`, which must stay alive and unmoved until the next line has
    // used both.
    const auto before_text = before ? std::optional<std::string_view>(*before) : std::nullopt;
    if (config::logs_value(key, before_text, text)) payload.values.push_back({key, before, text});
  }
  if (payload.keys.empty()) return std::nullopt;
  return Recorded{draft(std::nullopt, payload), std::string(actor)};
}

}  // namespace

// --- Role document and served role maps ---------------------------------------------------------

Result<std::vector<records::Event>> StaffRoster::set_permissions(
    std::string_view actor, const std::vector<permissions::RoleGrants>& roles, std::string_view default_bundle) {
  auto guard = lock();
  return change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    // The check reads through the same connection and under the same lock hold as the write below,
    // so the roles it judged are still the stored ones when they are replaced. A refusal leaves
    // through TRY before anything is written.
    TRY(permissions::check_save(conn, actor, roles, default_bundle));
    auto text = TRY(permissions::document_keeping_ownership(conn, roles, default_bundle));
    return store_settings(conn, {{std::string(config::row::permissions.key), std::move(text)}}, actor);
  });
}

// The outcome is built inside the transaction's callback but handed out only once
// `change_and_record` has succeeded. If the callback or the recording fails, TRY returns the error
// and the half-finished outcome is dropped with its notes unlogged.
Result<permissions::ServedOutcome> StaffRoster::set_served_permissions(
    const std::optional<std::vector<permissions::ServedRole>>& served) {
  auto guard = lock();
  permissions::ServedOutcome outcome;
  TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    auto [pairs, built] = TRY(permissions::served_document(conn, served));
    outcome = std::move(built);
    // Nobody at the venue acts here, so the event names "system".
    return store_settings(conn, pairs, "system");
  }));
  for (const std::string& note : outcome.notes) staff_log()->warn("{}", note);
  return outcome;
}

Result<std::vector<records::Event>> StaffRoster::adopt_served_permissions(const std::optional<std::string>& actor) {
  auto guard = lock();
  return change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    auto pairs = TRY(permissions::adopted_document(conn));
    return store_settings(conn, pairs, actor.value_or("system"));
  });
}

// The answer tells whether a preserved document was there, not whether a row changed. If its texts
// equal the stored ones, `store_settings` records no event and the result is still true.
Result<bool> StaffRoster::restore_preserved_permissions(const std::optional<std::string>& actor) {
  auto guard = lock();
  bool restored = false;
  TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    auto pairs = TRY(permissions::restored_document(conn));
    // Returning none ends the change without an event and leaves `restored` false.
    if (!pairs) return std::nullopt;
    restored = true;
    return store_settings(conn, *pairs, actor.value_or("system"));
  }));
  return restored;
}

// --- Roster ----------------------------------------------------------------------------------------

namespace {

// A roster change that always records.
template <class F>
auto recording(F&& change) {
  // The returned lambda owns `change` but is not mutable, so it calls it as const; a callable
  // passed here cannot be mutable itself. Those below capture their arguments by reference, which
  // holds because the result is used up within the same full expression.
  return [change = std::forward<F>(change)](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    staff::Change made = TRY(change(conn));
    return staff_updated(made);
  };
}

}  // namespace

// The early check is run only for its refusal: its trimmed pair is discarded, and `staff::create`
// receives the texts as they came.
Result<void> StaffRoster::create(std::string_view name, std::string_view role,
                                 const std::optional<std::string>& actor) {
  // Blank names and roles are refused before the lock is taken.
  TRY(staff::checked_name_and_role(name, role));
  // Made before the lock is taken, so generating the id does not lengthen the hold.
  const std::string id = util::uuid_v7();
  auto guard = lock();
  TRY(change_and_record(*guard, recording([&](SQLite::Database& conn) {
                          return staff::create(conn, name, role, actor, id);
                        })));
  return {};
}

Result<std::vector<records::Event>> StaffRoster::update(const std::vector<staff::StaffUpsert>& members) {
  auto guard = lock();
  return change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    auto made = TRY(staff::take_pulled_roster(conn, members));
    // None means the pulled roster matched what was stored, so a repeated pull adds no event.
    if (!made) return std::nullopt;
    return staff_updated(*made);
  });
}

Result<void> StaffRoster::update_local(const staff::StaffEdit& edit, std::string_view actor) {
  auto guard = lock();
  TRY(change_and_record(*guard, recording([&](SQLite::Database& conn) {
                          return staff::edit(conn, edit, actor);
                        })));
  return {};
}

Result<void> StaffRoster::set_pin(std::string_view id, std::string_view pin_proof,
                                  const std::optional<std::string>& actor) {
  auto guard = lock();
  TRY(change_and_record(*guard, recording([&](SQLite::Database& conn) {
                          return staff::set_pin(conn, id, pin_proof, actor);
                        })));
  return {};
}

Result<void> StaffRoster::clear_pin(std::string_view id, std::string_view actor) {
  auto guard = lock();
  TRY(change_and_record(*guard, recording([&](SQLite::Database& conn) {
                          return staff::clear_pin(conn, id, actor);
                        })));
  return {};
}

Result<std::int64_t> StaffRoster::adopt_synced(const std::optional<std::string>& actor) {
  auto guard = lock();
  // Stays 0 when there was no synced row, which is then the answer, with no event recorded.
  std::int64_t adopted = 0;
  TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    auto made = TRY(staff::adopt_synced(conn));
    if (!made) return std::nullopt;
    adopted = made->payload.count;
    // A given actor replaces the acting id that `staff::adopt_synced` put in the change; without
    // one, that id stands.
    if (actor) made->acting_staff_id = *actor;
    return staff_updated(*made);
  }));
  return adopted;
}

Result<bool> StaffRoster::no_one_can_sign_in() {
  auto guard = lock();
  return TRY(staff::no_one_can_sign_in(guard->conn));
}

// Outside any transaction on purpose: the attempt is counted even when the caller's command is
// refused afterwards.
Result<bool> StaffRoster::verify_pin_counting(std::string_view id, std::string_view pin_proof) {
  auto guard = lock();
  // Passes this part's own clock in place of the default `util::system_now()`, so the throttle
  // measures its times by the same clock as the engine.
  return TRY(staff::verify_pin_counting(guard->conn, id, pin_proof, clock()));
}

// Works on the connection directly, without `change_and_record`: only the stored form of the PIN
// changes, so no "staff.updated" event is made of it.
Result<void> StaffRoster::upgrade_pin_storage(std::string_view id, std::string_view pin_proof) {
  auto guard = lock();
  TRY(staff::upgrade_pin_storage(guard->conn, id, pin_proof));
  return {};
}

}  // namespace corvanto::engine
