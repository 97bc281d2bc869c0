/*
 * Decides whether a delivery command is allowed and answers with the event drafts that would
 * record it; the SQL here only reads. A command typically checks the order's head row, then its
 * order_deliveries row, and refuses at the first rule that fails. The delivery row ties the
 * commands together: dispatch and courier booking need an address set earlier, arrival and
 * tracking need a dispatch, and a courier report needs a booking. The two checks on who is acting,
 * require_delivery_writer and require_intake, are not called by the commands, so a caller has to
 * run them first.
 */
#include "engine/delivery/delivery.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/orders/orders.hpp"
#include "permissions/authorize.hpp"
#include "queries/order_view.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::delivery {

using records::RejectionCode;

namespace {

EngineError forbidden(std::string message) {
  return reject(RejectionCode::Forbidden, std::move(message));
}

// Keeps NULL apart from empty text, which getString alone cannot do.
std::optional<std::string> opt_column(const SQLite::Statement& q, int column) {
  if (q.getColumn(column).isNull()) return std::nullopt;
  return q.getColumn(column).getString();
}

// What the courier commands read of the order's delivery row; none without a row.
struct DeliveryRow {
  // Only its presence is tested here: dispatch and courier booking need it set.
  std::optional<std::string> address_json;
  std::optional<std::string> contact_name;
  std::optional<std::string> contact_phone;
  // Set once the order has left. It bars a second dispatch and a courier booking, and arrival and
  // tracking require it.
  std::optional<std::string> dispatched_at;
  // When set, the order left with the venue's driver and takes no carrier tracking.
  std::optional<std::string> driver_staff_id;
  std::optional<std::string> delivered_at;
  // None means no courier was ever booked, so a booking is free to go ahead and a report is
  // refused.
  std::optional<std::string> courier_status;
  // None until a report brings a reference. From then on, reports carrying another reference are
  // ignored.
  std::optional<std::string> courier_provider_ref;
  std::optional<std::string> courier_tracking_url;
  std::optional<std::int64_t> courier_fee_minor;
  std::optional<std::string> courier_fee_currency;
  std::optional<std::string> courier_reason;
  // RFC 3339 text, from which lapsed works out how long a booking has been without news.
  std::optional<std::string> courier_updated_at;
};

// Columns are read by position, so a change to the SELECT list has to be matched in the indexes
// below. No row at all is a separate answer from a row of NULLs, and callers test for both.
Result<std::optional<DeliveryRow>> delivery_row(SQLite::Database& conn, const std::string& order_id) {
  return TRY(db::guard([&]() -> std::optional<DeliveryRow> {
    SQLite::Statement q(conn,
                        "SELECT address_json, contact_name, contact_phone, dispatched_at, "
                        "driver_staff_id, delivered_at, courier_status, courier_provider_ref, "
                        "courier_tracking_url, courier_fee_minor, courier_fee_currency, "
                        "courier_reason, courier_updated_at FROM order_deliveries "
                        "WHERE order_id = ?1");
    q.bind(1, order_id);
    if (!q.executeStep()) return std::nullopt;
    DeliveryRow r;
    r.address_json = opt_column(q, 0);
    r.contact_name = opt_column(q, 1);
    r.contact_phone = opt_column(q, 2);
    r.dispatched_at = opt_column(q, 3);
    r.driver_staff_id = opt_column(q, 4);
    r.delivered_at = opt_column(q, 5);
    r.courier_status = opt_column(q, 6);
    r.courier_provider_ref = opt_column(q, 7);
    r.courier_tracking_url = opt_column(q, 8);
    // Left unset on NULL, so a fee of 0 stays distinct from a fee not yet known.
    if (!q.getColumn(9).isNull()) r.courier_fee_minor = q.getColumn(9).getInt64();
    r.courier_fee_currency = opt_column(q, 10);
    r.courier_reason = opt_column(q, 11);
    r.courier_updated_at = opt_column(q, 12);
    return r;
  }));
}

EngineError order_is(const std::string& order_id, const std::string& status) {
  return illegal_state(fmt::format("order {} is {}", order_id, status));
}

// Lets a closed order through: one that is already paid can still be sent out, tracked or given a
// courier.
Result<void> refuse_split_or_voided(const std::string& order_id, const std::string& status) {
  if (status == "split" || status == "voided") return std::unexpected(order_is(order_id, status));
  return {};
}

struct CourierStatus {
  std::string_view name;
  // Compared only between two statuses that are not final, as advance_courier settles the final
  // ones first.
  int rank;
  // A final status ends the job: no later report replaces it, and a new courier may be booked.
  bool final;
};
// The size has to match the rows. With too few rows the array is padded with entries whose name is
// empty, and courier_status would then find a match for an empty status.
constexpr std::array<CourierStatus, 12> kCourierStatuses{{
    {"requested", 0, false},
    {"pending", 1, false},
    {"booked", 2, false},
    {"courier_assigned", 3, false},
    {"at_pickup", 4, false},
    {"picked_up", 5, false},
    {"en_route", 6, false},
    {"at_dropoff", 7, false},
    {"delivered", 8, true},
    {"not_delivered", 9, true},
    {"cancelled", 10, true},
    {"refused", 11, true},
}};

// The pointer leads into the constant table, so it stays valid for the whole run; nullptr means
// the name is not in the table.
const CourierStatus* courier_status(std::string_view name) {
  for (const auto& s : kCourierStatuses)
    if (s.name == name) return &s;
  return nullptr;
}

bool is_final(std::string_view name) {
  const auto* s = courier_status(name);
  return s && s->final;
}

// A "requested" or "pending" job without news for more than ten minutes may be booked again.
constexpr std::chrono::seconds kCourierLapse{600};

// A missing or unreadable time counts as not lapsed, so the booking keeps its hold on the order.
// The limit itself is still within time: 600 seconds is not lapsed, 601 is.
bool lapsed(const std::optional<std::string>& updated_at, util::Instant now) {
  if (!updated_at) return false;
  const auto at = util::parse_rfc3339(*updated_at);
  return at && now - *at > kCourierLapse;
}

// A reference that a booking before the latest one recorded: the replaced courier's reports
// must not take over the new job, even while the new booking has no reference of its own yet.
Result<bool> recorded_by_an_earlier_booking(SQLite::Database& conn, const std::string& order_id,
                                            const std::string& provider_ref) {
  // Compares log positions. With a request at (1, 10), reference A1 reported at (1, 12) and a new
  // request at (1, 20), A1 belongs to the earlier job, as (1, 12) is before (1, 20). Without any
  // request event the comparison is NULL and the answer is false.
  return TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT EXISTS (SELECT 1 FROM order_events e WHERE e.order_id = ?1 "
                        "AND e.type = 'order.courier_updated' "
                        "AND json_extract(e.payload, '$.providerRef') = ?2 "
                        "AND (e.epoch, e.seq) < (SELECT r.epoch, r.seq FROM order_events r "
                        "WHERE r.order_id = ?1 AND r.type = 'order.courier_requested' "
                        "ORDER BY r.epoch DESC, r.seq DESC LIMIT 1))");
    q.bind(1, order_id);
    q.bind(2, provider_ref);
    // SELECT EXISTS always yields exactly one row, so the step's result needs no test.
    q.executeStep();
    return q.getColumn(0).getInt64() != 0;
  }));
}

}  // namespace

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t(util::utf8::trim(*text));
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<records::ExternalDeliveryAddress> clean_address(records::ExternalDeliveryAddress a) {
  // Pointers let the loop trim each field in place. A text field added to the address has to be
  // listed here, or it keeps its blanks.
  for (auto* text : {&a.formatted, &a.street, &a.line2, &a.apartment, &a.floor, &a.entrance,
                     &a.building, &a.access_code, &a.company, &a.city, &a.postcode, &a.country,
                     &a.instructions})
    *text = trimmed(*text);
  // One bad number drops the whole pin, as half a coordinate locates nothing.
  if (a.coordinates && (!std::isfinite(a.coordinates->lat) || !std::isfinite(a.coordinates->lng)))
    a.coordinates.reset();
  // False and absent both become absent, so only a true flag is carried on.
  if (a.no_contact != std::optional<bool>(true)) a.no_contact.reset();
  // Tested after trimming, so a street of spaces counts as missing. A city and postcode alone are
  // not enough and give none.
  if (!a.street && !a.formatted && !a.coordinates) return std::nullopt;
  return a;
}

Result<Tracking> clean_tracking(const std::optional<std::string>& carrier_name,
                                const std::optional<std::string>& tracking_number) {
  Tracking t{trimmed(carrier_name), trimmed(tracking_number)};
  // Counts characters, not bytes, so a name in a non-Latin script gets the same 64. A value that
  // is none passes, and both may be none.
  for (const auto* value : {&t.carrier_name, &t.tracking_number})
    if (*value && util::utf8::char_count(**value) > kTrackingLimit)
      return std::unexpected(invariant(fmt::format(
          "a carrier or tracking number is at most {} characters", kTrackingLimit)));
  return t;
}

// The order of the tests matters. A final current status wins over everything, so "delivered"
// stays when "cancelled" is reported; then a final report wins whatever the ranks. Otherwise only
// a higher rank moves: "pending" (1) may jump to "at_pickup" (4), while "picked_up" (5) leaves
// "en_route" (6) as it is. A reported name that is not in the table changes nothing.
std::string advance_courier(std::string_view current, std::string_view reported) {
  if (is_final(current)) return std::string(current);
  if (is_final(reported)) return std::string(reported);
  const auto* now = courier_status(current);
  const auto* next = courier_status(reported);
  if (now && next && next->rank > now->rank) return std::string(reported);
  return std::string(current);
}

// Returns the status without judging it, because each command accepts different ones.
Result<std::string> require_own_delivery_order(SQLite::Database& conn,
                                               const std::string& order_id) {
  struct Head {
    std::string status;
    std::string order_type;
    std::optional<std::string> source;
  };
  const auto head = TRY(db::guard([&]() -> std::optional<Head> {
    SQLite::Statement q(conn, "SELECT status, order_type, source FROM orders WHERE id = ?1");
    q.bind(1, order_id);
    if (!q.executeStep()) return std::nullopt;
    return Head{q.getColumn(0).getString(), q.getColumn(1).getString(), opt_column(q, 2)};
  }));
  if (!head)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order {} not found", order_id)));
  if (head->order_type != "delivery")
    return std::unexpected(invariant("only a delivery order has a delivery address"));
  // An order without a source passes, since an empty optional never equals a filled one.
  if (head->source == std::optional<std::string>("platform") ||
      head->source == std::optional<std::string>("online"))
    return std::unexpected(
        illegal_state("the platform sent this order's address; it is not changed here"));
  return head->status;
}

// The kitchen screen holds "order.write" for its own work, so it is turned away by name first.
Result<void> require_delivery_writer(Context& ctx) {
  if (ctx.actor() == "kds")
    return std::unexpected(forbidden("a kitchen screen does not handle deliveries"));
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  return {};
}

Result<void> require_intake(Context& ctx) {
  if (ctx.actor() != "intake-bridge")
    return std::unexpected(forbidden("only the intake service reports a courier"));
  return {};
}

Result<Drafts> order_set_delivery(Context& ctx, const records::OrderSetDeliveryPayload& payload) {
  const auto status = TRY(require_own_delivery_order(ctx.conn, payload.order_id));
  const auto row = TRY(delivery_row(ctx.conn, payload.order_id));
  const bool left = row && row->dispatched_at;
  // An open order may change its address even after it has left; a closed one only until it
  // leaves. Every other status is refused.
  if (status != "open" && !(status == "closed" && !left))
    return std::unexpected(order_is(payload.order_id, status));
  std::optional<records::ExternalDeliveryAddress> address;
  // A payload without an address is accepted and drafts an event with none, whereas an address
  // that cleans down to nothing is refused.
  if (payload.address) {
    address = clean_address(*payload.address);
    if (!address)
      return std::unexpected(invariant("an address needs a street, a written address or a pin"));
  }
  struct Guest {
    std::optional<std::string> customer_id;
    std::optional<std::string> name;
    std::optional<std::string> phone;
  };
  const auto guest = TRY(db::guard([&] {
    // The LEFT JOIN keeps an order that has no customer; its name and phone then come back as none
    // and the payload's are used.
    SQLite::Statement q(ctx.conn,
                        "SELECT o.customer_id, c.display_name, c.phone FROM orders o "
                        "LEFT JOIN customers c ON c.id = o.customer_id WHERE o.id = ?1");
    q.bind(1, payload.order_id);
    Guest g;
    if (q.executeStep()) g = Guest{opt_column(q, 0), opt_column(q, 1), opt_column(q, 2)};
    return g;
  }));
  records::OrderDeliverySetPayload set;
  set.address = std::move(address);
  // The customer's own record goes before what was typed in, for name and phone separately: a
  // customer with a name but a blank phone keeps the name and takes the payload's phone.
  set.contact_name = trimmed(guest.name) ? trimmed(guest.name) : trimmed(payload.contact_name);
  set.contact_phone = trimmed(guest.phone) ? trimmed(guest.phone) : trimmed(payload.contact_phone);
  set.customer_id = guest.customer_id;
  set.set_by_staff_id = ctx.actor();
  return Drafts{draft(payload.order_id, set)};
}

Result<Drafts> order_dispatch(Context& ctx, const records::OrderDispatchPayload& payload) {
  const auto status = TRY(require_own_delivery_order(ctx.conn, payload.order_id));
  TRY(refuse_split_or_voided(payload.order_id, status));
  const auto row = TRY(delivery_row(ctx.conn, payload.order_id));
  if (!row || !row->address_json)
    return std::unexpected(invariant("the order needs an address before it leaves"));
  if (row->dispatched_at)
    return std::unexpected(illegal_state("the order is already out for delivery"));
  // A blank driver id counts as no driver. Leaving with neither driver nor carrier is allowed.
  const auto driver = trimmed(payload.driver_staff_id);
  const auto tracking = TRY(clean_tracking(payload.carrier_name, payload.tracking_number));
  if (driver && (tracking.carrier_name || tracking.tracking_number))
    return std::unexpected(invariant("an order leaves with a driver or with a carrier, not both"));
  if (driver) {
    const bool active = TRY(db::guard([&] {
      // An unknown id and an inactive member both give 0, so they get the same refusal.
      SQLite::Statement q(ctx.conn, "SELECT EXISTS (SELECT 1 FROM staff WHERE id = ?1 AND active = 1)");
      q.bind(1, *driver);
      q.executeStep();
      return q.getColumn(0).getInt64() != 0;
    }));
    if (!active) return std::unexpected(invariant("the driver must be an active staff member"));
  }
  return Drafts{draft(payload.order_id,
                      records::OrderDispatchedPayload{driver, tracking.carrier_name,
                                                      tracking.tracking_number, ctx.actor()})};
}

Result<Drafts> order_mark_delivered(Context& ctx,
                                    const records::OrderMarkDeliveredPayload& payload) {
  // The returned status is dropped: whether the order can arrive depends on dispatched_at and
  // delivered_at alone.
  TRY(require_own_delivery_order(ctx.conn, payload.order_id));
  const auto row = TRY(delivery_row(ctx.conn, payload.order_id));
  if (!row || !row->dispatched_at)
    return std::unexpected(illegal_state("the order has not left yet"));
  if (row->delivered_at) return std::unexpected(illegal_state("the order is already delivered"));
  return Drafts{draft(payload.order_id, records::OrderDeliveredPayload{ctx.actor()})};
}

Result<Drafts> order_set_tracking(Context& ctx, const records::OrderSetTrackingPayload& payload) {
  const auto status = TRY(require_own_delivery_order(ctx.conn, payload.order_id));
  TRY(refuse_split_or_voided(payload.order_id, status));
  const auto row = TRY(delivery_row(ctx.conn, payload.order_id));
  if (!row || !row->dispatched_at)
    return std::unexpected(illegal_state("the order has not left yet"));
  if (row->driver_staff_id)
    return std::unexpected(illegal_state("the order left with the venue's own driver"));
  // Blank values are accepted and drafted as none. The event carries both fields, so giving one
  // without the other drafts the other as none.
  const auto tracking = TRY(clean_tracking(payload.carrier_name, payload.tracking_number));
  return Drafts{draft(payload.order_id,
                      records::OrderTrackingSetPayload{tracking.carrier_name,
                                                       tracking.tracking_number, ctx.actor()})};
}

Result<Drafts> order_courier_book(Context& ctx, const records::OrderCourierBookPayload& payload) {
  const auto provider = trimmed(payload.provider);
  if (!provider) return std::unexpected(invariant("a courier needs a provider"));
  const auto status = TRY(require_own_delivery_order(ctx.conn, payload.order_id));
  TRY(refuse_split_or_voided(payload.order_id, status));
  const auto view = TRY(queries::get_order(ctx.conn, payload.order_id));
  if (!view)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("order {} not found", payload.order_id)));
  // Needs the order view, because the amount still due is not among the columns of the head or
  // delivery row.
  if (view->cash_due_minor > 0)
    return std::unexpected(invariant("a courier is booked only for an order with nothing owed"));
  const auto row = TRY(delivery_row(ctx.conn, payload.order_id));
  if (!row || !row->address_json)
    return std::unexpected(invariant("the order needs an address before a courier is booked"));
  if (row->dispatched_at)
    return std::unexpected(illegal_state("the order is already out with a driver"));
  // Trimmed again here, so a stored name or phone made of spaces counts as missing.
  if (!trimmed(row->contact_name) || !trimmed(row->contact_phone))
    return std::unexpected(invariant("a courier needs the guest's name and phone"));
  if (row->courier_status) {
    const std::string& current = *row->courier_status;
    // A finished job may always be followed by a new one. A "pending" job last updated 11 minutes
    // ago may be replaced, one updated 9 minutes ago may not, and from "booked" on no amount of
    // silence frees the order.
    const bool may_rebook = is_final(current) || ((current == "requested" || current == "pending") &&
                                                  lapsed(row->courier_updated_at, ctx.now));
    if (!may_rebook) return std::unexpected(illegal_state("the order already has a courier"));
  }
  return Drafts{draft(payload.order_id,
                      records::OrderCourierRequestedPayload{*provider, ctx.actor()})};
}

Result<Drafts> order_courier_update(Context& ctx,
                                    const records::OrderCourierUpdatePayload& payload) {
  const auto* reported = courier_status(payload.report.status);
  // "requested" is in the table but is refused as a report: it has the lowest rank and could never
  // move a job forward.
  if (!reported || reported->name == "requested")
    return std::unexpected(invariant(fmt::format("unknown courier status {}", payload.report.status)));
  const auto row = TRY(delivery_row(ctx.conn, payload.order_id));
  if (!row || !row->courier_status)
    return std::unexpected(reject(RejectionCode::NotFound,
                                  fmt::format("order {} has no courier booking", payload.order_id)));
  const auto reference = trimmed(payload.report.provider_ref);
  // A report about another job is answered with no events rather than an error.
  if (reference && row->courier_provider_ref && *reference != *row->courier_provider_ref)
    return Drafts{};
  // The log is searched only while the current booking has no reference of its own. A report
  // without a reference skips both tests and is taken to be about the current booking.
  if (reference && !row->courier_provider_ref &&
      TRY(recorded_by_an_earlier_booking(ctx.conn, payload.order_id, *reference)))
    return Drafts{};

  records::OrderCourierUpdatedPayload updated;
  // A late status does not end the work, as the same report may still bring a link or fee.
  // "picked_up" with a new link, after "en_route", drafts an event that keeps "en_route" and
  // records the link.
  updated.status = advance_courier(*row->courier_status, payload.report.status);
  const bool moved = updated.status != *row->courier_status;
  // The first reference stays for the whole booking; link and fee below follow the newest report
  // that gives them.
  updated.provider_ref = row->courier_provider_ref ? row->courier_provider_ref : reference;
  const auto link = trimmed(payload.report.tracking_url);
  updated.tracking_url = link ? link : row->courier_tracking_url;
  updated.fee_minor = payload.report.fee_minor ? payload.report.fee_minor : row->courier_fee_minor;
  const auto currency = trimmed(payload.report.fee_currency);
  updated.fee_currency = currency ? currency : row->courier_fee_currency;
  // The reason belongs to the status, so a move replaces it even with none, and without a move the
  // stored one stays.
  updated.reason = moved ? trimmed(payload.report.reason) : row->courier_reason;
  // The reason needs no comparison here: when nothing moved it was copied from the row.
  if (!moved && updated.provider_ref == row->courier_provider_ref &&
      updated.tracking_url == row->courier_tracking_url &&
      updated.fee_minor == row->courier_fee_minor &&
      updated.fee_currency == row->courier_fee_currency)
    return Drafts{};
  return Drafts{draft(payload.order_id, updated)};
}

}  // namespace corvanto::engine::delivery
