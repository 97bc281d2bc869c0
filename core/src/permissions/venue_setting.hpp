#pragma once
// The raw text of one venue setting, or none when the key is absent. Stands in for the venue
// configuration's own reader until it is available here; every read of this area goes through it.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "permissions/failure.hpp"

namespace corvanto::permissions {

std::expected<std::optional<std::string>, DbError> setting(SQLite::Database& conn, std::string_view key);

}  // namespace corvanto::permissions
