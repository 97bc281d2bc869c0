#pragma once
// Does this actor hold this permission? Pseudo-actors have fixed sets; anyone else is a staff id
// resolved through the roster and the role document on every call (nothing cached).
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "permissions/failure.hpp"
#include "permissions/permission.hpp"
#include "permissions/roles.hpp"

namespace corvanto::permissions {

// The set the actor holds: empty for an unknown id or an inactive member.
std::expected<PermissionSet, DbError> of_staff(SQLite::Database& conn, std::string_view actor_id);

// Nothing when the actor holds the permission, else FORBIDDEN "this account may not {}" naming it.
std::expected<void, Failure> authorize(SQLite::Database& conn, std::string_view actor_id, Permission permission);

std::expected<bool, DbError> holds(SQLite::Database& conn, std::string_view actor_id, Permission permission);

// Whether the actor is someone who may act at all: a pseudo-actor, or a staff member still active.
std::expected<bool, DbError> is_active(SQLite::Database& conn, std::string_view actor_id);

// The FORBIDDEN refusal of `authorize`.
Refusal forbidden(Permission permission);

// The colleagues who could act with the permission: of the roster rows given (as the staff list
// reads them, ordered by name), those active, with a PIN, other than `except`, whose role grants
// it. A row whose role cannot be resolved is left out. Row needs `id`, `role`, `active`, `has_pin`.
template <class Row>
std::vector<Row> staff_holding(SQLite::Database& conn, const std::vector<Row>& roster,
                               Permission permission, std::optional<std::string_view> except = {}) {
  std::vector<Row> kept;
  for (const Row& row : roster) {
    if (!row.active || !row.has_pin) continue;
    if (except && row.id == *except) continue;
    auto set = of_role(conn, row.role);
    if (set && set->contains(permission)) kept.push_back(row);
  }
  return kept;
}

}  // namespace corvanto::permissions
