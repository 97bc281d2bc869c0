/*
 * Keeps the staff table: it creates and edits people, merges a pulled roster, and sets, clears and
 * checks PINs. The `source` column governs much of it: a pull decides the role and active flag of
 * 'sync' rows, while 'local' rows keep the ones the venue gave them. The operations that report a
 * change return a Change, which pairs the payload to record with the name of who acted, and write
 * no event themselves. Role changes and pulls are also held to the rule that a venue with an admin
 * is not left without one. A PIN can be set only where none is stored, so replacing one means
 * clear_pin first and then set_pin.
 */
#include "engine/staff/roster.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include "permissions/authorize.hpp"
#include "permissions/pin_check.hpp"
#include "permissions/role_save.hpp"
#include "permissions/roles.hpp"
#include "pin/pin.hpp"
#include "util/log.hpp"
#include "util/names.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::staff {
namespace {

using permissions::db_error;
using permissions::RefusalCode;

auto log() { return util::logger("corvanto_pos_core::staff"); }

Refusal not_found(std::string_view id) {
  return permissions::refuse(RefusalCode::NotFound, fmt::format("staff {} not found", id));
}

// Turns an exception thrown while the body runs into a DbError value, so callers can use TRY
// throughout. The body must return a std::expected that accepts that error; anything not derived
// from std::exception passes through.
template <class F>
auto guarded(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
}

// Both permissions are needed: someone who may edit staff but not roles, or the reverse, does not
// count as an admin.
bool is_admin(const PermissionSet& set) {
  return set.contains(Permission::RolesWrite) && set.contains(Permission::StaffWrite);
}

}  // namespace

nlohmann::ordered_json to_json(const StaffUpdatedPayload& p) {
  nlohmann::ordered_json j;
  j["count"] = p.count;
  // An absent value leaves its key out instead of writing null, and ordered_json keeps the keys in
  // the order they are added here.
  if (p.staff_id) j["staffId"] = *p.staff_id;
  if (p.by_staff_id) j["byStaffId"] = *p.by_staff_id;
  if (p.change) j["change"] = *p.change;
  return j;
}

// Returns the trimmed texts, and callers must store these and not their own input. The role is
// only checked for being non-blank, not for existing.
std::expected<std::pair<std::string, std::string>, Refusal> checked_name_and_role(std::string_view name,
                                                                                  std::string_view role) {
  auto trimmed_name = util::checked_name("name", name);
  if (!trimmed_name) return std::unexpected(permissions::reject(std::move(trimmed_name).error()));
  std::string_view trimmed_role = util::utf8::trim(role);
  if (trimmed_role.empty()) return std::unexpected(permissions::reject("role is required"));
  return std::pair{std::move(*trimmed_name), std::string(trimmed_role)};
}

std::expected<Change, Failure> create(SQLite::Database& conn, std::string_view name, std::string_view role,
                                      const std::optional<std::string>& actor, const std::string& new_id) {
  auto [trimmed_name, trimmed_role] = TRY(checked_name_and_role(name, role));
  // Without an actor this is the system's own write: no permission check is made, and the change
  // is recorded under "system".
  if (actor) {
    PermissionSet granted = TRY(permissions::of_role(conn, trimmed_role));
    // The empty set stands for what the person held before, so the whole role is weighed as newly
    // given.
    TRY(permissions::check_assignment(conn, *actor, trimmed_name, {}, granted));
  }
  TRY(guarded([&]() -> std::expected<void, DbError> {
    // An id that is already taken makes the insert throw, which comes back as a DbError; an
    // existing person is never overwritten here.
    SQLite::Statement q(conn, "INSERT INTO staff (id, name, role, active, source) VALUES (?1, ?2, ?3, 1, 'local')");
    q.bind(1, new_id);
    q.bind(2, trimmed_name);
    q.bind(3, trimmed_role);
    q.exec();
    return {};
  }));
  return Change{{1, new_id, actor, "created"}, actor.value_or("system")};
}

std::expected<std::optional<Change>, Failure> take_pulled_roster(SQLite::Database& conn,
                                                                  const std::vector<StaffUpsert>& members) {
  // Read before the pull writes anything, because afterwards the old state is gone. A venue that
  // had no admin to begin with is not refused for still having none.
  const bool had_admin = TRY(permissions::roster_keeps_an_admin(conn, ""));
  auto taken = guarded([&]() -> std::expected<std::optional<Change>, DbError> {
    // The savepoint lets the list apply as a whole or not at all, also inside a transaction the
    // caller holds. It must be released on each way out, or it stays open on the connection.
    conn.exec("SAVEPOINT pulled_roster");
    long long changed = 0;
    // The venue's own people keep the role and the active flag the venue gave them: a pull
    // hands out nobody's permissions, least of all an owner's.
    SQLite::Statement upsert(conn,
                             "INSERT INTO staff (id, name, role, active, source, avatar_url)\n"
                             "VALUES (?1, ?2, ?3, 1, 'sync', ?4)\n"
                             "ON CONFLICT(id) DO UPDATE SET name = ?2,\n"
                             "role = CASE WHEN staff.source = 'local' THEN staff.role ELSE ?3 END,\n"
                             "active = CASE WHEN staff.source = 'local' THEN staff.active ELSE 1 END,\n"
                             "avatar_url = ?4\n"
                             "WHERE staff.name IS NOT ?2 OR staff.avatar_url IS NOT ?4\n"
                             "OR (staff.source != 'local' AND (staff.role IS NOT ?3 OR staff.active IS NOT 1))");
    for (const StaffUpsert& member : members) {
      if (permissions::system_actor(member.id)) {
        log()->error("staff: refusing pulled member \"{}\" — the id \"{}\" belongs to a system actor",
                     util::log_safe(member.name), util::log_safe(member.id));
        continue;
      }
      auto name = util::checked_name("name", member.name);
      if (!name) {
        log()->error("staff: refusing pulled member \"{}\" — {}", util::log_safe(member.id), name.error());
        continue;
      }
      upsert.bind(1, member.id);
      upsert.bind(2, *name);
      upsert.bind(3, member.role);
      // A member without a picture binds NULL, which clears the one stored before.
      if (member.avatar_url) upsert.bind(4, *member.avatar_url); else upsert.bind(4);
      changed += upsert.exec();
      // A stepped statement has to be reset before it takes new values; all four are bound again
      // on each pass, so none carries over from the member before.
      upsert.reset();
    }
    // Skipped members' ids count as named, so a pull never deactivates them either.
    std::string sql = "UPDATE staff SET active = 0 WHERE source = 'sync' AND active = 1";
    // An empty list leaves the NOT IN clause out, so it deactivates each active synced person; the
    // admin check below can still refuse that.
    if (!members.empty()) {
      std::string placeholders;
      // One placeholder per member, so three members give "?,?,?" and the ids are bound, never
      // pasted into the SQL. SQLite numbers them from 1, hence the i + 1 below.
      for (std::size_t i = 0; i < members.size(); ++i) placeholders += i ? ",?" : "?";
      sql += fmt::format(" AND id NOT IN ({})", placeholders);
    }
    SQLite::Statement deactivate(conn, sql);
    for (std::size_t i = 0; i < members.size(); ++i) deactivate.bind(static_cast<int>(i + 1), members[i].id);
    changed += deactivate.exec();
    // A pull that alters no row gives no Change, so repeating the same roster records nothing. The
    // savepoint is closed here because the caller's code returns at once on an empty result.
    if (changed == 0) {
      conn.exec("RELEASE pulled_roster");
      return std::nullopt;
    }
    // The count is the length of the pulled list, skipped and unchanged members included, not the
    // number of rows altered.
    return Change{{static_cast<long long>(members.size()), std::nullopt, std::nullopt, std::nullopt}, "system"};
  });
  const auto undo = [&] {
    // Nothing of a list that failed part-way, or that was refused, stays.
    conn.tryExec("ROLLBACK TO pulled_roster");
    // ROLLBACK TO takes the writes back but leaves the savepoint on the stack, so it still has to
    // be released. tryExec returns a code and does not throw, so this also works when the
    // savepoint was never opened.
    conn.tryExec("RELEASE pulled_roster");
  };
  if (!taken) {
    undo();
    return std::unexpected(Failure(std::move(taken.error())));
  }
  if (!*taken) return std::nullopt;
  // Asked while the savepoint is still open, so it sees the roster as the pull leaves it and can
  // still undo it.
  auto keeps = permissions::roster_keeps_an_admin(conn, "");
  if (!keeps) {
    undo();
    return std::unexpected(Failure(std::move(keeps.error())));
  }
  if (had_admin && !*keeps) {
    undo();
    return std::unexpected(permissions::reject(std::string(permissions::kLeavesNoAdmin)));
  }
  conn.exec("RELEASE pulled_roster");
  return taken;
}

std::expected<Change, Failure> edit(SQLite::Database& conn, const StaffEdit& change, std::string_view actor) {
  // A blank name or role is refused here as on creation: a person without either cannot be
  // told apart on the screens or resolved to a role.
  std::optional<std::string> new_name;
  if (change.name) {
    auto checked = util::checked_name("name", *change.name);
    if (!checked) return std::unexpected(permissions::reject(std::move(checked).error()));
    new_name = std::move(*checked);
  }
  if (change.role && util::utf8::trim(*change.role).empty()) return std::unexpected(permissions::reject("role is required"));

  struct Row {
    std::string name, role, source;
    bool active;
  };
  auto row = TRY(guarded([&]() -> std::expected<std::optional<Row>, DbError> {
    SQLite::Statement q(conn, "SELECT name, role, active, source FROM staff WHERE id = ?1");
    q.bind(1, change.id);
    if (!q.executeStep()) return std::nullopt;
    // Row has source before active while the SELECT has them the other way round, hence column 3
    // and then column 2.
    return Row{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(3).getString(),
               q.getColumn(2).getInt64() != 0};
  }));
  if (!row) return std::unexpected(not_found(change.id));
  // For a synced person only the active flag can be edited here; one request that also names
  // another field is refused as a whole.
  if ((change.name || change.role || change.avatar_url) && row->source != "local")
    return std::unexpected(permissions::refuse(RefusalCode::IllegalState, "name/role/avatar are adapter-owned for synced staff"));

  // Two values are kept: the given one goes into the UPDATE, where none means no change, and the
  // effective one below is compared with the stored role.
  std::optional<std::string> new_role_given = change.role ? std::optional(std::string(util::utf8::trim(*change.role))) : std::nullopt;
  std::string new_role = new_role_given.value_or(row->role);
  bool new_active = change.active.value_or(row->active);

  // Compares effective values, so sending the present role or flag again needs no assignment
  // check.
  if (new_role != row->role || new_active != row->active) {
    // An inactive person counts as holding nothing. Reactivating someone is therefore weighed as
    // granting the whole role, and deactivating as taking it all away, even when the role's name
    // stays the same.
    PermissionSet before = row->active ? TRY(permissions::of_role(conn, row->role)) : PermissionSet{};
    PermissionSet after = new_active ? TRY(permissions::of_role(conn, new_role)) : PermissionSet{};
    TRY(permissions::check_assignment(conn, actor, new_name.value_or(row->name), before, after));
    // The roster is only questioned when this person stops being an admin; an admin moving to
    // another role with both permissions passes without it.
    if (is_admin(before) && !is_admin(after) && !TRY(permissions::roster_keeps_an_admin(conn, change.id)))
      return std::unexpected(permissions::reject(std::string(permissions::kLeavesNoAdmin)));
  }

  TRY(guarded([&]() -> std::expected<void, DbError> {
    SQLite::Statement q(conn,
                        "UPDATE staff SET name = COALESCE(?2, name), role = COALESCE(?3, role), active = COALESCE(?4, active),\n"
                        "avatar_url = CASE WHEN ?5 THEN ?6 ELSE avatar_url END\n"
                        "WHERE id = ?1");
    q.bind(1, change.id);
    // A field that was not given binds NULL, and COALESCE then keeps the stored value.
    if (new_name) q.bind(2, *new_name); else q.bind(2);
    if (new_role_given) q.bind(3, *new_role_given); else q.bind(3);
    if (change.active) q.bind(4, *change.active ? 1 : 0); else q.bind(4);
    // The picture needs a flag of its own because NULL is a real value for it. Not given binds 0
    // and keeps the picture, an empty text binds 1 with NULL and clears it, and any other text
    // replaces it.
    q.bind(5, change.avatar_url ? 1 : 0);
    if (change.avatar_url && !change.avatar_url->empty()) q.bind(6, *change.avatar_url); else q.bind(6);
    q.exec();
    return {};
  }));
  // Who edited whom stays on the record, like every other change of a named person.
  return Change{{1, change.id, std::string(actor), std::nullopt}, std::string(actor)};
}

Refusal first_pin_refusal() {
  return permissions::refuse_naming("setting a first PIN needs someone who may staff.write", Permission::StaffWrite);
}

namespace {

// The first-run set-up: nobody has a PIN yet and this person may staff.write, so that they can
// give everyone else a first PIN afterwards. Not merely the roster's first row: a roster served by
// a back office arrives in its own order, and a waiter first in it would otherwise take the only
// PIN that needs no manager and leave the venue with nobody who can hand out the rest.
std::expected<bool, DbError> first_run_person(SQLite::Database& conn, std::string_view id) {
  // Counts a PIN on any row, active or not, so the exception for the first person ends with the
  // first PIN stored.
  const bool anyone = TRY(guarded([&]() -> std::expected<bool, DbError> {
    return conn.execAndGet("SELECT EXISTS (SELECT 1 FROM staff WHERE pin_hash IS NOT NULL)").getInt64() != 0;
  }));
  if (anyone) return false;
  return permissions::holds(conn, id, Permission::StaffWrite);
}

}  // namespace

std::expected<Change, Failure> set_pin(SQLite::Database& conn, std::string_view id, std::string_view proof,
                                       const std::optional<std::string>& actor) {
  // Two answers in one: the outer optional is empty when the person does not exist, and the inner
  // flag says whether a PIN is stored.
  auto row = TRY(guarded([&]() -> std::expected<std::optional<bool>, DbError> {
    SQLite::Statement q(conn, "SELECT pin_hash FROM staff WHERE id = ?1");
    q.bind(1, std::string(id));
    if (!q.executeStep()) return std::nullopt;
    return !q.getColumn(0).isNull();
  }));
  if (!row) return std::unexpected(not_found(id));
  // Refused before anyone's permission is looked at, so even an actor with staff.write cannot
  // overwrite a PIN without clearing it first.
  if (*row)
    return std::unexpected(permissions::refuse(
        RefusalCode::Forbidden, "this person already has a PIN — a manager resets it before a new one can be set"));
  // With an actor, the actor must hold staff.write. Without one, the person setting the PIN is
  // judged, and passes only as the first-run person.
  const bool allowed = actor ? TRY(permissions::holds(conn, *actor, Permission::StaffWrite))
                             : TRY(first_run_person(conn, id));
  if (!allowed) return std::unexpected(first_pin_refusal());
  TRY(guarded([&]() -> std::expected<void, DbError> {
    SQLite::Statement q(conn, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
    q.bind(1, std::string(id));
    q.bind(2, pin::store(proof));
    q.exec();
    return {};
  }));
  // Someone who sets the first PIN without an actor is recorded as having acted for themselves.
  const std::string acting = actor.value_or(std::string(id));
  return Change{{1, std::string(id), acting, "pin_set"}, acting};
}

std::expected<Change, Failure> clear_pin(SQLite::Database& conn, std::string_view id, std::string_view actor) {
  int changed = TRY(guarded([&]() -> std::expected<int, DbError> {
    SQLite::Statement q(conn, "UPDATE staff SET pin_hash = NULL WHERE id = ?1");
    q.bind(1, std::string(id));
    return q.exec();
  }));
  // SQLite counts a matched row even if its value was NULL already, so 0 means there is no such
  // person, and clearing twice succeeds.
  if (changed == 0) return std::unexpected(not_found(id));
  return Change{{1, std::string(id), std::string(actor), "pin_cleared"}, std::string(actor)};
}

// Hands synced people over to the venue. From then on a pull leaves their role and active flag
// alone and does not deactivate them when they are missing from the list, and edit accepts a new
// name, role or picture. A second run finds nobody and gives no Change.
std::expected<std::optional<Change>, DbError> adopt_synced(SQLite::Database& conn) {
  return guarded([&]() -> std::expected<std::optional<Change>, DbError> {
    int changed = conn.exec("UPDATE staff SET source = 'local' WHERE source = 'sync'");
    if (changed == 0) return std::nullopt;
    return Change{{changed, std::nullopt, std::nullopt, std::nullopt}, "system"};
  });
}

// A roster served by a back office arrives without PINs: until one of its people chooses one (which
// needs nobody's approval, see `first_run_person`) the venue is still being set up, exactly as with
// no roster at all, so the set-up's own writes are not refused for want of someone to sign in. The
// venue's own people were added by someone who could sign in, the very first of them excepted.
std::expected<bool, DbError> no_one_can_sign_in(SQLite::Database& conn) {
  return guarded([&]() -> std::expected<bool, DbError> {
    // Three active synced people without PINs give true, and so does an empty table. One active
    // person with a PIN, or one active local person even without a PIN, gives false.
    return conn.execAndGet("SELECT NOT EXISTS (SELECT 1 FROM staff WHERE active = 1 AND "
                           "(pin_hash IS NOT NULL OR source != 'sync'))").getInt64() != 0;
  });
}

std::expected<bool, Failure> verify_pin_counting(SQLite::Database& conn, std::string_view id, std::string_view proof,
                                                 util::Instant now) {
  auto stored = TRY(guarded([&]() -> std::expected<std::optional<std::string>, DbError> {
    SQLite::Statement q(conn, "SELECT pin_hash FROM staff WHERE id = ?1 AND active = 1");
    q.bind(1, std::string(id));
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  // An unknown or inactive person, or one without a PIN, gets a plain false, and no attempt is
  // recorded.
  if (!stored) return false;
  // The wait is checked before the PIN is compared, so while it runs even the right PIN is refused
  // and the caller learns nothing about it.
  if (auto refusal = TRY(permissions::pin_wait(conn, id, now))) return std::unexpected(std::move(*refusal));
  bool matched = pin::verify(*stored, proof);
  // Matches and misses are both recorded before the answer goes out. If recording fails the call
  // fails too, so a match is never reported uncounted.
  TRY(permissions::record_pin_attempt(conn, permissions::PinAttempt{std::string(id), matched, now}));
  return matched;
}

std::expected<void, DbError> upgrade_pin_storage(SQLite::Database& conn, std::string_view id, std::string_view proof) {
  return guarded([&]() -> std::expected<void, DbError> {
    SQLite::Statement q(conn, "SELECT pin_hash FROM staff WHERE id = ?1");
    q.bind(1, std::string(id));
    if (!q.executeStep() || q.getColumn(0).isNull()) return {};
    std::string stored = q.getColumn(0).getString();
    // A value pin::parse can read is left as it is. So is one the proof does not match, which
    // keeps a wrong PIN from replacing the stored one; only a verified value in another form is
    // rewritten through pin::store.
    if (pin::parse(stored) || !pin::verify(stored, proof)) return {};
    SQLite::Statement update(conn, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
    update.bind(1, std::string(id));
    update.bind(2, pin::store(proof));
    update.exec();
    return {};
  });
}

}  // namespace corvanto::staff
