#pragma once
// Checks and builders for saving the role document from the roles editor, and the guards the
// roster shares with it. Whoever saves must hold "roles.write"; nobody may widen a role (or the
// default for unlisted roles) beyond what they hold themselves; an active colleague must keep
// both "roles.write" and "staff.write"; and a map the back office manages may only be resent.
// The write itself (settings writer, "config.updated" event) belongs to the engine.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "permissions/failure.hpp"
#include "permissions/permission.hpp"
#include "permissions/role_document.hpp"

namespace corvanto::permissions {

// "this would leave nobody who can manage permissions or staff — ..."
extern const std::string_view kLeavesNoAdmin;

// Nothing when the save may go ahead, else the first refusal (or a database error).
std::expected<void, Failure> check_save(SQLite::Database& conn, std::string_view actor,
                                        const std::vector<RoleGrants>& roles, std::string_view default_bundle);

// The document text to store; a managed stored map keeps "managed" and "lockedLabels".
std::expected<std::string, DbError> document_keeping_ownership(SQLite::Database& conn,
                                                               const std::vector<RoleGrants>& roles,
                                                               std::string_view default_bundle);

// Every role active staff carry or the stored document lists, by role id in byte order.
std::expected<std::vector<RoleGrants>, DbError> roles_in_use(SQLite::Database& conn);

// FORBIDDEN "you cannot give {subject} {permission} — ..." naming the first permission, in
// vocabulary order, that `after` adds to `before` and the actor does not hold.
std::expected<void, Failure> check_assignment(SQLite::Database& conn, std::string_view actor,
                                              std::string_view subject, const PermissionSet& before,
                                              const PermissionSet& after);

// Whether an active staff member other than `staff_id` has a role granting both
// "roles.write" and "staff.write".
std::expected<bool, DbError> roster_keeps_an_admin(SQLite::Database& conn, std::string_view staff_id);

}  // namespace corvanto::permissions
