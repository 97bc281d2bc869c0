/*
 * Looks up one venue_config value by key: a missing row gives none, and an exception from SQLite
 * is returned as a DbError rather than passed to the caller.
 */
#include "permissions/venue_setting.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

namespace corvanto::permissions {

std::expected<std::optional<std::string>, DbError> setting(SQLite::Database& conn, std::string_view key) {
  try {
    SQLite::Statement q(conn, "SELECT value FROM venue_config WHERE key = ?1");
    q.bind(1, std::string(key));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  } catch (const std::exception& e) {
    return std::unexpected(db_error(e));
  }
}

}  // namespace corvanto::permissions
