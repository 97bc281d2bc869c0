#pragma once
// Taking a payment (a tender) on an order or on one check of a split order, and closing what it
// settles. What an order or a check has been paid comes from the one paid reads
// (orders::order_paid, check_paid): net payments less what was refunded of them.
#include <cstdint>
#include <optional>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/payments.hpp"

namespace corvanto::engine::payments {

// A figure rounded to a multiple of the venue's cash rounding step, half away from zero; as it is
// without a step. Refused only when the result leaves 64 bits.
Result<std::int64_t> cash_rounded(std::int64_t amount, std::optional<std::int64_t> step);

// "tender.applied", and when it settles the order (or the last unsettled check of a split order)
// "order.closed" and the loyalty entries of the close behind it.
Result<Drafts> tender_apply(Context& ctx, const records::TenderApplyPayload& payload);
// A deposit tender carries no tip; a tender that does not exist passes (the caller reports it).
Result<void> refuse_deposit_tender(SQLite::Database& conn, std::string_view tender_id);

}  // namespace corvanto::engine::payments
