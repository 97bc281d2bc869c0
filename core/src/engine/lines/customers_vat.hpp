#pragma once
// What the customer side of an order decides about its VAT: once money has been taken, the VAT
// the guest was charged is fixed, so nothing may change the order's rates any more.
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"

namespace corvanto::engine::lines {

// Refuses "a payment has been taken — the order's VAT can no longer change" (ILLEGAL_STATE) once
// any tender names the order.
Result<void> refuse_vat_change_after_tender(SQLite::Database& conn, std::string_view order_id);

}  // namespace corvanto::engine::lines
