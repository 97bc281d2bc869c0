#include "engine/reservations/reservations.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/orders/orders.hpp"
#include "permissions/authorize.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::reservations {

using records::ReservationFields;

Result<void> require_reservations_on(SQLite::Database& conn) {
  if (TRY(config::read(conn, config::row::reservations_enabled)))
    return {};
  return std::unexpected(invariant("the reservations module is switched off for this venue"));
}

Result<void> require_writer(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::ReservationsWrite));
  return require_reservations_on(ctx.conn);
}

Result<std::optional<std::string>> require_customer_phone(SQLite::Database& conn,
                                                          const std::string& customer_id) {
  return TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT phone FROM customers WHERE id = ?1");
    q.bind(1, customer_id);
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
}

namespace {

bool blank(std::string_view text) { return util::utf8::trim(text).empty(); }

// The statuses a booking leaves by an outcome of its own.
bool booked_or_seated(const std::string& status) {
  return status == "booked" || status == "seated";
}

Result<std::string> status_of(Context& ctx, const std::string& reservation_id) {
  return TRY(orders::require_reservation(ctx.conn, reservation_id)).status;
}

EngineError only_booked(std::string_view act, const std::string& status) {
  return illegal_state(
      fmt::format("only a booked reservation can be {} \u2014 this one is {}", act, status));
}

}  // namespace

Result<ReservationFields> validate_reservation_fields(SQLite::Database& conn, ReservationFields f) {
  f.party_name = std::string(util::utf8::trim(f.party_name));
  if (f.party_name.empty()) return std::unexpected(invariant("a reservation needs a party name"));
  if (blank(f.starts_at)) return std::unexpected(invariant("a reservation needs a start time"));
  if (f.duration_min <= 0) return std::unexpected(invariant("durationMin must be positive"));
  if (f.party_size && *f.party_size <= 0)
    return std::unexpected(invariant("partySize must be positive"));
  if (f.deposit_minor && *f.deposit_minor < 0)
    return std::unexpected(invariant("amounts must be non-negative"));
  if (!f.customer_id) {
    f.customer_display_name.reset();
    f.customer_phone.reset();
  } else {
    const auto customer = TRY(orders::require_customer(conn, *f.customer_id));
    f.customer_display_name = customer.display_name;
    f.customer_phone = TRY(require_customer_phone(conn, *f.customer_id));
  }
  for (const auto& claim : f.resources) {
    if (claim.resource_kind != "table" && claim.resource_kind != "staff")
      return std::unexpected(
          invariant(fmt::format("unknown resourceKind '{}'", claim.resource_kind)));
    if (blank(claim.resource_id))
      return std::unexpected(invariant("a resource claim needs an id"));
  }
  return f;
}

Result<Drafts> reservation_create(Context& ctx, const records::ReservationCreatePayload& payload) {
  auto fields = TRY(validate_reservation_fields(ctx.conn, payload.fields));
  return Drafts{draft(std::nullopt, records::ReservationCreatedPayload{
                                        util::uuid_v7(), std::move(fields), ctx.actor()})};
}

Result<Drafts> reservation_update(Context& ctx, const records::ReservationUpdatePayload& payload) {
  const auto status = TRY(status_of(ctx, payload.reservation_id));
  if (!booked_or_seated(status))
    return std::unexpected(
        illegal_state(fmt::format("a {} reservation can no longer be edited", status)));
  auto fields = TRY(validate_reservation_fields(ctx.conn, payload.fields));
  return Drafts{draft(std::nullopt, records::ReservationUpdatedPayload{
                                        payload.reservation_id, std::move(fields), ctx.actor()})};
}

Result<Drafts> reservation_cancel(Context& ctx, const records::ReservationCancelPayload& payload) {
  const auto status = TRY(status_of(ctx, payload.reservation_id));
  if (status != "booked") return std::unexpected(only_booked("cancelled", status));
  std::optional<std::string> reason;
  if (payload.reason && !blank(*payload.reason))
    reason = std::string(util::utf8::trim(*payload.reason));
  return Drafts{draft(std::nullopt, records::ReservationCancelledPayload{
                                        payload.reservation_id, std::move(reason), ctx.actor()})};
}

Result<Drafts> reservation_no_show(Context& ctx, const records::ReservationNoShowPayload& payload) {
  const auto status = TRY(status_of(ctx, payload.reservation_id));
  if (status != "booked") return std::unexpected(only_booked("a no-show", status));
  return Drafts{draft(std::nullopt, records::ReservationNoShowRecordedPayload{
                                        payload.reservation_id, ctx.actor()})};
}

Result<Drafts> reservation_seat(Context& ctx, const records::ReservationSeatPayload& payload) {
  const auto status = TRY(status_of(ctx, payload.reservation_id));
  if (status != "booked") return std::unexpected(only_booked("seated", status));
  TRY(orders::require_open_order(ctx.conn, payload.order_id));
  return Drafts{draft(std::nullopt, records::ReservationSeatedPayload{
                                        payload.reservation_id, payload.order_id, ctx.actor()})};
}

Result<Drafts> reservation_complete(Context& ctx,
                                    const records::ReservationCompletePayload& payload) {
  const auto status = TRY(status_of(ctx, payload.reservation_id));
  if (!booked_or_seated(status))
    return std::unexpected(
        illegal_state(fmt::format("a {} reservation can no longer complete", status)));
  return Drafts{draft(std::nullopt, records::ReservationCompletedPayload{payload.reservation_id,
                                                                         ctx.actor()})};
}

}  // namespace corvanto::engine::reservations
