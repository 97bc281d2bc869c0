#pragma once
// Reads the payment commands and the split share: how many checks an order is split into, what is
// paid on a check, and the register session that is open now. None of them writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/orders/orders.hpp"

namespace corvanto::engine::payments {

db::Result<std::int64_t> checks_of(SQLite::Database& conn, std::string_view order_id);

// What is paid on one check: orders::tenders_paid_sql over its tenders, so a refunded
// payment no longer counts, as it no longer counts on the order.
db::Result<std::int64_t> check_paid(SQLite::Database& conn, std::string_view check_id);
// What is paid on all the order's checks together.
db::Result<std::int64_t> checks_paid(SQLite::Database& conn, std::string_view order_id);
// How many checks of the order other than `check_id` still owe money.
db::Result<std::int64_t> checks_unsettled_besides(SQLite::Database& conn, std::string_view order_id,
                                                  std::string_view check_id);

using OpenSession = orders::OpenSession;
// The most recently opened register session that is not closed.
db::Result<std::optional<OpenSession>> open_session(SQLite::Database& conn);

}  // namespace corvanto::engine::payments
