#pragma once
// Reading the shape of tables. Names are always bound as parameters, never spliced into SQL.
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"

namespace corvanto::db {

// Column names of a table of the main schema in table order; empty when the table does not exist.
Result<std::vector<std::string>> column_names(Connection& conn, std::string_view table);

}  // namespace corvanto::db
