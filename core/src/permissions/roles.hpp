#pragma once
// Which permissions a role id grants: the stored role document when it is readable, else the
// built-in rule for a fresh venue; implied reads are always added last. Nothing is cached, so a
// new document is in force from the next question.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "permissions/failure.hpp"
#include "permissions/permission.hpp"
#include "permissions/role_document.hpp"

namespace corvanto::permissions {

// The stored document; none when the setting is absent or unreadable (silently).
std::expected<std::optional<PermissionsDoc>, DbError> stored_doc(SQLite::Database& conn);

// The stored "default" when it names a bundle (as stored, "manager" stays "manager"), else "standard".
std::expected<std::string, DbError> stored_default(SQLite::Database& conn);

// The set of a role id, implied reads included.
std::expected<PermissionSet, DbError> of_role(SQLite::Database& conn, std::string_view role_id);

// Whether an active staff member carries one of the role ids (called with a non-empty list).
std::expected<bool, DbError> venue_has_a_manager(SQLite::Database& conn,
                                                 const std::vector<std::string>& role_ids);

}  // namespace corvanto::permissions
