#pragma once
// What the order projection writes of stock keeping: the reservations open orders hold,
// depletion when an order closes, the costs stamped on its lines, waste when a made line is
// voided, and the goods a return puts back. What the lines draw is read through
// queries/stock/draws.hpp.
#include <span>
#include <string>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "queries/stock/draws.hpp"
#include "records/payments.hpp"

namespace corvanto::stock {

// Sets each listed unit's reservation to what the live lines of holding orders hold of it.
db::Result<void> refresh_reservations(SQLite::Database& conn, std::span<const std::string> units,
                                      const std::string& at);
// Recounts the reservation of every unit the order's lines draw on, whatever their status: after a
// step that changes which orders hold stock in bulk rather than line by line.
db::Result<void> recount_order(SQLite::Database& conn, const std::string& order_id,
                               const std::string& at);
// Moves each active unit's reservation by what a change made it hold (`after`) less what it held
// (`before`), so that a line change costs what the line draws rather than a pass over every open
// line; archived units keep their 0. Equal to `refresh_reservations` of the same units whenever
// the reservations held before were the totals.
db::Result<void> shift_reservations(SQLite::Database& conn, const Held& before, const Held& after,
                                    const std::string& at);
// Takes (sign -1) or puts back (sign +1) what an order's live lines consume; the units touched.
db::Result<Units> deplete_order(SQLite::Database& conn, const std::string& order_id, int sign,
                                const std::string& at);
// The same for what the order's live lines were just read to draw (`drawn_by_order`, with no
// write to them since).
db::Result<Units> deplete_drawn(SQLite::Database& conn, const Held& drawn, int sign,
                                const std::string& at);
// Writes each cost onto its line (NULL when the line has no cost) and marks the line costed.
db::Result<void> apply_line_costs(SQLite::Database& conn, std::span<const records::LineCost> costs);
// Books what a voided line that was already made consumed as waste, once per void and unit.
db::Result<void> apply_void_made(SQLite::Database& conn, const std::string& void_id,
                                 const std::string& order_item_id, const std::string& reason,
                                 const std::string& staff_id, const std::string& at);
// Stores a return of goods: the return, its refunds (booked to `business_date`) and its lines.
// Every insert skips a row already present, so the same return applied twice stores it once.
db::Result<void> apply_return(SQLite::Database& conn, const std::string& order_id,
                              const records::ReturnAppliedPayload& returned,
                              const std::string& business_date, const std::string& at);

}  // namespace corvanto::stock
