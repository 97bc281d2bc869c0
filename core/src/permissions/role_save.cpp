/*
 * Decides whether a new role map may replace the stored one, and builds the text to store.
 * `check_save` compares two worlds: what each role grants now, asked of `of_role`, and what it
 * would grant under the submitted roles and default. Both sides include implied reads, so a read
 * that merely follows from another permission is not mistaken for a gain. The functions here only
 * read the database, so a check holds only as long as staff and settings stay unchanged until the
 * caller writes.
 */
#include "permissions/role_save.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include "permissions/authorize.hpp"
#include "permissions/roles.hpp"
#include "permissions/text.hpp"
#include "util/try.hpp"

namespace corvanto::permissions {

const std::string_view kLeavesNoAdmin =
    "this would leave nobody who can manage permissions or staff — at least one active colleague has to keep both";

namespace {

// One role has to grant both permissions; two colleagues holding one each do not count.
bool is_admin(const PermissionSet& set) {
  return set.contains(Permission::RolesWrite) && set.contains(Permission::StaffWrite);
}

// Turns a list into a set, so that order and repeats do not matter when grants are compared.
PermissionSet set_of(const std::vector<Permission>& list) {
  PermissionSet set;
  for (Permission p : list) set.insert(p);
  return set;
}

// The first permission, in vocabulary order, that `after` adds and the actor does not hold.
std::optional<Permission> first_unheld_gain(const PermissionSet& before, const PermissionSet& after,
                                            const PermissionSet& held) {
  // Only gains count, so taking permissions away passes. With before {a}, after {a, b, c} and held
  // {a, b}, the answer is c.
  for (Permission p : after.list())
    if (!before.contains(p) && !held.contains(p)) return p;
  return std::nullopt;
}

// Collects the first result column as text; `param`, when given, fills ?1. SQLite exceptions end
// here and become a DbError.
std::expected<std::vector<std::string>, DbError> column_of(SQLite::Database& conn, const char* sql,
                                                           std::optional<std::string_view> param = {}) {
  try {
    SQLite::Statement q(conn, sql);
    if (param) q.bind(1, std::string(*param));
    std::vector<std::string> out;
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
}

// An absent label stays distinct from a blank one, which comes back as an empty string.
std::optional<std::string> trimmed(const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  return std::string(trim(*label));
}

// A managed map may only be resent as served: same roles, bundles, grants, default, and the
// labels the back office locked.
std::expected<bool, DbError> resends_served_map(SQLite::Database& conn, const PermissionsDoc& stored,
                                                const std::vector<RoleGrants>& roles,
                                                std::string_view default_bundle) {
  // The map as served is rebuilt the way the editor receives it, so it also holds roles that only
  // active staff carry and the document does not list.
  auto in_use = TRY(roles_in_use(conn));
  // Equal counts plus a match for every submitted role do not rule out one role sent twice in
  // place of another; the duplicate id check in `check_save` catches that afterwards.
  if (roles.size() != in_use.size()) return false;
  if (default_bundle != TRY(stored_default(conn))) return false;
  for (const RoleGrants& role : roles) {
    auto match = std::find_if(in_use.begin(), in_use.end(), [&](const RoleGrants& r) {
      return r.role == role.role && r.bundle == role.bundle && set_of(r.grants) == set_of(role.grants);
    });
    if (match == in_use.end()) return false;
    bool locked = std::find(stored.locked_labels.begin(), stored.locked_labels.end(), role.role) !=
                  stored.locked_labels.end();
    // A label the back office did not lock may differ here without making the save a change to the
    // map.
    if (locked && trimmed(match->label) != trimmed(role.label)) return false;
  }
  return true;
}

}  // namespace

std::expected<void, Failure> check_save(SQLite::Database& conn, std::string_view actor,
                                        const std::vector<RoleGrants>& roles, std::string_view default_bundle) {
  // Comes first, so an actor without the permission learns nothing about the document from later
  // refusals.
  TRY(authorize(conn, actor, Permission::RolesWrite));

  auto stored = TRY(stored_doc(conn));
  if (stored && stored->managed && !TRY(resends_served_map(conn, *stored, roles, default_bundle)))
    return std::unexpected(refuse(RefusalCode::IllegalState, "the role map is managed by the backoffice — change it there"));

  std::set<std::string> ids;
  for (const RoleGrants& role : roles) {
    std::string_view id = trim(role.role);
    if (id.empty()) return std::unexpected(reject("a role needs a name"));
    // Role ids are compared byte for byte, so an id with a stray space would never match the role
    // on a staff row. It is refused rather than trimmed.
    if (id != role.role) return std::unexpected(reject(fmt::format("the role name \"{}\" has spaces around it", role.role)));
    if (!ids.insert(role.role).second)
      return std::unexpected(reject(fmt::format("there are two roles with the id \"{}\" — ids have to be distinct", role.role)));
  }

  // Labels are compared trimmed and case-folded. Roles without a label, or with a blank one, are
  // skipped, so several may go unlabelled.
  std::set<std::string> label_keys;
  for (const RoleGrants& role : roles) {
    if (!role.label) continue;
    std::string_view label = trim(*role.label);
    if (label.empty()) continue;
    if (!label_keys.insert(fold_case(label)).second)
      return std::unexpected(reject(fmt::format("there are two roles called \"{}\" — two roles cannot read the same", label)));
  }

  // `after_set` below dereferences `bundle(...)` without a test, so this loop has to run before
  // it.
  for (const RoleGrants& role : roles)
    if (role.bundle && !bundle(*role.bundle))
      return std::unexpected(reject(fmt::format("\"{}\" is not a set of permissions this version ships", *role.bundle)));
  auto new_default = bundle(default_bundle);
  if (!new_default)
    return std::unexpected(reject(fmt::format("\"{}\" is not a set of permissions this version ships", default_bundle)));

  // Read from the database as it stands, so the actor cannot count permissions that this very save
  // would grant.
  PermissionSet held = TRY(of_staff(conn, actor));
  PermissionSet new_default_set = close_reads(*new_default);

  std::string old_default = TRY(stored_default(conn));
  // The default also reaches role ids that appear in no list, such as one given to a colleague
  // later, so widening it is checked separately from the roles compared below.
  if (default_bundle != old_default) {
    PermissionSet old_set = close_reads(bundle(old_default).value_or(standard_set()));
    if (auto gained = first_unheld_gain(old_set, new_default_set, held))
      return std::unexpected(refuse_naming(fmt::format("you cannot hand every unnamed role {} — you do not hold it yourself", gained->id()), *gained));
  }

  auto active_roles = TRY(column_of(conn, "SELECT role FROM staff WHERE active = 1"));
  // What a role id would grant after the save: its submitted entry, or the new default when the
  // editor left it out.
  auto after_set = [&](const std::string& role_id) {
    auto it = std::find_if(roles.begin(), roles.end(), [&](const RoleGrants& r) { return r.role == role_id; });
    if (it == roles.end()) return new_default_set;
    return close_reads(it->bundle ? *bundle(*it->bundle) : set_of(it->grants));
  };

  // Roles missing from the submission are compared too, because dropping one can widen it. If a
  // stored "kitchen" with few grants is left out while the default is "full", it would gain
  // everything else.
  std::set<std::string> compared(ids.begin(), ids.end());
  compared.insert(active_roles.begin(), active_roles.end());
  if (auto doc = TRY(stored_doc(conn)))
    for (const auto& [role_id, grant] : doc->roles) compared.insert(role_id);
  for (const std::string& role_id : compared) {
    PermissionSet before = TRY(of_role(conn, role_id));
    if (auto gained = first_unheld_gain(before, after_set(role_id), held))
      return std::unexpected(refuse_naming(fmt::format("you cannot give {} {} — you do not hold it yourself", role_id, gained->id()), *gained));
  }

  // One active colleague with both permissions is enough. With no active staff the loop finds
  // nobody and the save is refused.
  for (const std::string& role_id : active_roles)
    if (is_admin(after_set(role_id))) return {};
  return std::unexpected(reject(std::string(kLeavesNoAdmin)));
}

// `document` writes only "default", "roles" and "v", so the ownership members are added to its
// parsed result; without them a resent managed map would turn into the venue's own. `compact`
// sorts the names again.
std::expected<std::string, DbError> document_keeping_ownership(SQLite::Database& conn,
                                                               const std::vector<RoleGrants>& roles,
                                                               std::string_view default_bundle) {
  nlohmann::json doc = nlohmann::json::parse(document(roles, default_bundle));
  auto stored = TRY(stored_doc(conn));
  if (stored && stored->managed) {
    doc["managed"] = true;
    doc["lockedLabels"] = stored->locked_labels;
  }
  return compact(doc);
}

// Reports effective permissions rather than stored grants. The bundle name is derived from the
// resulting set, so a role stored as a list that adds up to the full vocabulary is reported as
// "full". `grants` is filled in either case.
std::expected<std::vector<RoleGrants>, DbError> roles_in_use(SQLite::Database& conn) {
  auto active = TRY(column_of(conn, "SELECT DISTINCT role FROM staff WHERE active = 1"));
  std::set<std::string> ids(active.begin(), active.end());
  std::map<std::string, std::string> labels;
  if (auto doc = TRY(stored_doc(conn))) {
    for (const auto& [role_id, grant] : doc->roles) {
      ids.insert(role_id);
      if (const auto* object = std::get_if<RoleGrantObject>(&grant); object && object->label)
        labels.emplace(role_id, *object->label);
    }
  }
  std::vector<RoleGrants> out;
  for (const std::string& role_id : ids) {
    PermissionSet set = TRY(of_role(conn, role_id));
    std::optional<std::string> bundle_name;
    if (set == standard_set())
      bundle_name = "standard";
    else if (set.size() == Permission::count)
      bundle_name = "full";
    std::optional<std::string> label;
    if (auto it = labels.find(role_id); it != labels.end()) label = it->second;
    out.push_back(RoleGrants{role_id, bundle_name, set.list(), label});
  }
  return out;
}

// `before` and `after` should both include implied reads or both leave them out, otherwise a read
// present only in `after` counts as a gain.
std::expected<void, Failure> check_assignment(SQLite::Database& conn, std::string_view actor,
                                              std::string_view subject, const PermissionSet& before,
                                              const PermissionSet& after) {
  PermissionSet held = TRY(of_staff(conn, actor));
  if (auto gained = first_unheld_gain(before, after, held))
    return std::unexpected(refuse_naming(fmt::format("you cannot give {} {} — you do not hold it yourself", subject, gained->id()), *gained));
  return {};
}

// Leaves `staff_id` out whatever role they hold, so it tells whether that person could be removed
// or demoted. False when nobody else is active.
std::expected<bool, DbError> roster_keeps_an_admin(SQLite::Database& conn, std::string_view staff_id) {
  auto others = TRY(column_of(conn, "SELECT role FROM staff WHERE active = 1 AND id != ?1", staff_id));
  for (const std::string& role_id : others)
    if (is_admin(TRY(of_role(conn, role_id)))) return true;
  return false;
}

}  // namespace corvanto::permissions
