/*
 * Answers permission questions for an actor id. A pseudo-actor gets its fixed set; any other id
 * goes through its staff row to a role, and the role to a set. authorize and holds both rest on
 * of_staff and differ in how a missing permission comes back: as a refusal or as false. Exceptions
 * from the queries here become a DbError.
 */
#include "permissions/authorize.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include "util/try.hpp"

namespace corvanto::permissions {

std::expected<PermissionSet, DbError> of_staff(SQLite::Database& conn, std::string_view actor_id) {
  // A pseudo-actor's set is fixed even when a staff row carries the same id.
  if (auto fixed = system_actor(actor_id)) return *fixed;
  std::string role;
  try {
    SQLite::Statement q(conn, "SELECT role, active FROM staff WHERE id = ?1");
    q.bind(1, std::string(actor_id));
    // Unknown and inactive actors get an empty set, not an error, so callers see a plain lack of
    // permission. A NULL active column reads as 0 and counts as inactive.
    if (!q.executeStep() || q.getColumn(1).getInt64() == 0) return PermissionSet{};
    role = q.getColumn(0).getString();
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
  return of_role(conn, role);
}

Refusal forbidden(Permission permission) {
  return refuse_naming(fmt::format("this account may not {}", permission.id()), permission);
}

std::expected<void, Failure> authorize(SQLite::Database& conn, std::string_view actor_id, Permission permission) {
  PermissionSet set = TRY(of_staff(conn, actor_id));
  if (!set.contains(permission)) return std::unexpected(forbidden(permission));
  return {};
}

std::expected<bool, DbError> holds(SQLite::Database& conn, std::string_view actor_id, Permission permission) {
  PermissionSet set = TRY(of_staff(conn, actor_id));
  return set.contains(permission);
}

std::expected<bool, DbError> is_active(SQLite::Database& conn, std::string_view actor_id) {
  if (system_actor(actor_id)) return true;
  try {
    SQLite::Statement q(conn, "SELECT active FROM staff WHERE id = ?1");
    q.bind(1, std::string(actor_id));
    // The short circuit matters: without a row there is no column to read.
    return q.executeStep() && q.getColumn(0).getInt64() != 0;
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
}

}  // namespace corvanto::permissions
