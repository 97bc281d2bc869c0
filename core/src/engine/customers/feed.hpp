#pragma once
// What the venue's guests travel to its back office as: the customer events that arose here, read
// from the event log after a cursor the caller keeps, and the customers' finished orders, as
// events that changed them and a summary of each.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/command.hpp"
#include "records/customers.hpp"

namespace corvanto::customers {

// In log order and strictly after (after_epoch, after_seq), at most `limit` of: customers created,
// updated and archived here, and erasures started here. Erasures that came from the back office
// never go back to it, and the earlier events of a customer erased since are withheld (their
// personal details are redacted by then). A limit below 1 answers nothing.
db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit);

// In log order and strictly after the cursor, at most `limit`: each closing, voiding, write-off,
// refund and return of an order whose current customer is set and not erased. An order is listed
// once per such event.
db::Result<std::vector<records::CustomerOrderDue>> orders_due(SQLite::Database& conn, std::int64_t after_epoch,
                                                              std::int64_t after_seq, std::int64_t limit);

// A finished (closed, voided or written-off) customer order as the back office keeps it; none for
// an order that is unknown, has no customer or is not finished. An order stored without a currency
// carries the venue's, with that currency's ISO 4217 digits, so no amount is read at a scale it
// was not taken in.
db::Result<std::optional<records::CustomerOrderSummary>> order_summary(SQLite::Database& conn,
                                                                       const std::string& order_id);

}  // namespace corvanto::customers
