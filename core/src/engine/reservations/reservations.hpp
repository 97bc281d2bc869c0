#pragma once
// The reservation book: bookings with their party, time, customer and the tables or staff they
// claim, moved through booked, seated, completed, cancelled and no-show. The book informs and
// never blocks: no overlap is looked for, no claimed table or person is looked up, and opening an
// order on a reserved table is always allowed.
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/reservations.hpp"

namespace corvanto::engine::reservations {

// INVARIANT "the reservations module is switched off for this venue" unless
// "reservations.enabled" is stored as exactly "true".
Result<void> require_reservations_on(SQLite::Database& conn);
// The customer's phone number; none without a row or a number.
Result<std::optional<std::string>> require_customer_phone(SQLite::Database& conn,
                                                          const std::string& customer_id);
// The party name trimmed, the customer's name and number copied in (dropped without a customer),
// or the first rule the fields break.
Result<records::ReservationFields> validate_reservation_fields(SQLite::Database& conn,
                                                               records::ReservationFields fields);

// Before the payload is read: "reservations.write", then the module switch.
Result<void> require_writer(Context& ctx);

Result<Drafts> reservation_create(Context& ctx, const records::ReservationCreatePayload& payload);
Result<Drafts> reservation_update(Context& ctx, const records::ReservationUpdatePayload& payload);
Result<Drafts> reservation_cancel(Context& ctx, const records::ReservationCancelPayload& payload);
Result<Drafts> reservation_no_show(Context& ctx, const records::ReservationNoShowPayload& payload);
Result<Drafts> reservation_seat(Context& ctx, const records::ReservationSeatPayload& payload);
Result<Drafts> reservation_complete(Context& ctx,
                                    const records::ReservationCompletePayload& payload);

}  // namespace corvanto::engine::reservations
