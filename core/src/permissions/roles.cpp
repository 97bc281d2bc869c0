/*
 * Answers what a role id may do, reading the settings afresh on each call. `of_role` takes the
 * first source that applies: the role's entry in the stored document, that document's default, or,
 * when there is no readable document, the built-in rule. The built-in rule depends on the manager
 * and camera settings and on who is active on the roster, so its answer can change without any
 * role being edited.
 */
#include "permissions/roles.hpp"

#include <algorithm>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include "config/roles.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::permissions {
namespace {

auto log() { return util::logger("corvanto_pos_core::permissions"); }

bool listed(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The rule while the venue has no readable document.
std::expected<PermissionSet, DbError> built_in(SQLite::Database& conn, std::string_view role_id) {
  // The three names stand in only when the setting is absent; a list stored empty stays empty and
  // gives every role but "staff" the full bundle. With the three names, a role "bar" has "full"
  // until an active owner, gm or manager exists, then "standard".
  auto managers = TRY(config::manager_roles(conn))
                      .value_or(std::vector<std::string>{"owner", "gm", "manager"});
  std::string_view name;
  if (listed(managers, role_id))
    name = "full";
  else if (role_id == "staff")
    name = "standard";
  else if (managers.empty())
    name = "full";
  else
    name = TRY(venue_has_a_manager(conn, managers)) ? "standard" : "full";
  PermissionSet set = *bundle(name);

  // The camera setting overrides the bundle in both directions. Absent or empty, it lets every
  // role view; with ["gm"], even a "full" owner has the permission erased here.
  auto viewers = TRY(config::camera_view_roles(conn));
  if (!viewers || viewers->empty() || listed(*viewers, role_id))
    set.insert(Permission::CamerasRead);
  else
    set.erase(Permission::CamerasRead);
  return set;
}

}  // namespace

std::expected<std::optional<PermissionsDoc>, DbError> stored_doc(SQLite::Database& conn) {
  auto text = TRY(config::permissions_text(conn));
  if (!text) return std::nullopt;
  auto doc = parse_permissions_doc(*text);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

std::expected<std::string, DbError> stored_default(SQLite::Database& conn) {
  auto doc = TRY(stored_doc(conn));
  if (doc && doc->default_bundle && bundle(*doc->default_bundle)) return *doc->default_bundle;
  return std::string("standard");
}

// Parses the text itself instead of calling `stored_doc`, which would hide an unreadable document;
// here it is logged before the built-in rule takes over.
std::expected<PermissionSet, DbError> of_role(SQLite::Database& conn, std::string_view role_id) {
  auto text = TRY(config::permissions_text(conn));
  if (text) {
    auto doc = parse_permissions_doc(*text);
    if (!doc) {
      log()->error("venue_config permissions does not parse: {}", doc.error());
    } else if (auto it = doc->roles.find(std::string(role_id)); it != doc->roles.end()) {
      return close_reads(resolve(it->second, role_id));
    } else {
      // A readable document is the whole answer: the built-in rule's settings are not read.
      std::string name = doc->default_bundle.value_or("standard");
      auto set = bundle(name);
      if (!set)
        log()->warn("permissions: default names unknown bundle {}; falling back to {}", util::log_safe(name), "standard");
      return close_reads(set.value_or(standard_set()));
    }
  }
  return close_reads(TRY(built_in(conn, role_id)));
}

std::expected<bool, DbError> venue_has_a_manager(SQLite::Database& conn,
                                                 const std::vector<std::string>& role_ids) {
  try {
    std::string placeholders;
    // Three ids give "?,?,?". The ids are bound, never put into the SQL text, and bind positions
    // start at 1.
    for (std::size_t i = 0; i < role_ids.size(); ++i) placeholders += i ? ",?" : "?";
    SQLite::Statement q(conn, fmt::format(
        "SELECT EXISTS(SELECT 1 FROM staff WHERE active = 1 AND role IN ({}))", placeholders));
    for (std::size_t i = 0; i < role_ids.size(); ++i) q.bind(static_cast<int>(i + 1), role_ids[i]);
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
}

}  // namespace corvanto::permissions
