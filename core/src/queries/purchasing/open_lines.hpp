#pragma once
// What the stock ledger asks of purchasing: whether an order still being drafted, issued or
// submitted lists a stock unit, which keeps the unit's measure and tracking fixed.
#include <string>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::purchasing {

db::Result<bool> has_open_line(SQLite::Database& conn, const std::string& stock_unit_id);

}  // namespace corvanto::purchasing
