/*
 * Decides what a kiosk's command may do. admit refuses the kinds a kiosk has no use of and stamps
 * the rest with the kiosk actor and device id; ceiling later relies on that stamp when it reads
 * the kiosk settings and picks the rule for the command's use. The rules for adding, editing,
 * sending and voiding end in or pass through require_own_untouched, while opening is held to the
 * pause, the hours and the cap on unpaid orders. Passing means only that no kiosk rule objects: an
 * order, item or line that is not found is let through for the kind's handler to answer.
 */
#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "catalog/index.hpp"
#include "catalog/lookup.hpp"
#include "config/kiosk.hpp"
#include "db/statement_cache.hpp"
#include "engine/kiosk/kiosk.hpp"
#include "engine/payload.hpp"
#include "records/json_text.hpp"
#include "records/lines.hpp"
#include "records/order.hpp"

namespace corvanto::engine::kiosk {

using records::RefusalReason;
using records::RejectionCode;

EngineError forbidden(std::string message) {
  return EngineError(records::Rejection::make(RejectionCode::Forbidden, std::move(message)));
}

EngineError forbidden_because(RefusalReason reason, std::string message) {
  auto refusal = records::Rejection::make(RejectionCode::Forbidden, std::move(message));
  refusal.reason = reason;
  return EngineError(std::move(refusal));
}

namespace {

// Shared by admit and ceiling, so a kind turned away at either stage gets the same message.
EngineError not_the_kiosks(std::string_view kind) {
  return forbidden(fmt::format(
      "a kiosk may open, fill, send and void its own order, and nothing else — {} is the counter's",
      kind));
}

}  // namespace

// Only `no` and `pays` are refused here. A use added to the enum later would pass by the default
// branch and then be refused by the default branch of ceiling until it gets a rule there.
Result<records::Command> admit(records::Command command, KioskUse use, std::string_view kiosk_device_id) {
  switch (use) {
    case KioskUse::no:
      return std::unexpected(not_the_kiosks(command.type));
    case KioskUse::pays:
      return std::unexpected(forbidden_because(
          RefusalReason::KioskPaymentUnavailable,
          "paying at the kiosk is not available here — no terminal this kiosk owns has an "
          "automatic driver; the guest pays at the counter"));
    default:
      break;
  }
  // Overwrites whatever the command carried. owns compares both values with the order's opening
  // event, so a kiosk cannot name another device or a staff member as the sender.
  command.staff_id = std::string(kActor);
  command.device_id = std::string(kiosk_device_id);
  return command;
}

// The unary plus keeps SQLite from using an index on device_id or actor_staff_id, which leaves
// order_id to narrow the search. Both conditions still apply to the rows found. The actor is
// compared too, so an order staff opened on the same device is not the kiosk's.
db::Result<bool> owns(SQLite::Database& conn, const std::string& order_id,
                      const std::string& kiosk_device_id) {
  return db::guard([&] {
    db::KeptStatement q(conn,
                        // Found by the order; the kiosk's own events are many.
                        "SELECT EXISTS(SELECT 1 FROM order_events WHERE order_id = ?1 AND "
                        "type = 'order.opened' AND +device_id = ?2 AND +actor_staff_id = ?3)");
    (*q).bind(1, order_id);
    (*q).bind(2, kiosk_device_id);
    (*q).bind(3, std::string(kActor));
    (*q).executeStep();
    return (*q).getColumn(0).getInt() != 0;
  });
}

namespace {

// Expects a query that takes the order id as ?1 and always yields one row, as SELECT EXISTS does;
// the result of the step is not looked at.
db::Result<bool> order_fact(SQLite::Database& conn, const char* sql, const std::string& order_id) {
  return db::guard([&] {
    db::KeptStatement q(conn, sql);
    (*q).bind(1, order_id);
    (*q).executeStep();
    return (*q).getColumn(0).getInt() != 0;
  });
}

}  // namespace

// The order of the checks decides the answer. Existence comes first, because an unknown order has
// no opening event and would otherwise be refused as another's. Ownership comes before payment and
// kitchen, so a kiosk learns nothing about the state of an order that is not its own.
Result<void> require_own_untouched(SQLite::Database& conn, const std::string& order_id,
                                   const std::string& kiosk_device_id) {
  if (!TRY(order_fact(conn, "SELECT EXISTS(SELECT 1 FROM orders WHERE id = ?1)", order_id)))
    return {};
  if (!TRY(owns(conn, order_id, kiosk_device_id)))
    return std::unexpected(forbidden("this order was not opened at this kiosk"));
  // Any tender row is enough, whatever its amount or state.
  if (TRY(order_fact(conn, "SELECT EXISTS(SELECT 1 FROM tenders WHERE order_id = ?1)", order_id)))
    return std::unexpected(
        forbidden("this order has been paid toward — the counter looks after it now"));
  if (TRY(order_fact(conn,
                     "SELECT EXISTS(SELECT 1 FROM order_events WHERE order_id = ?1 AND "
                     "type = 'ticket.fired')",
                     order_id)))
    return std::unexpected(
        forbidden("this order is with the kitchen — the counter looks after it now"));
  return {};
}

db::Result<std::int64_t> open_unpaid_count(SQLite::Database& conn,
                                           const std::string& kiosk_device_id) {
  return db::guard([&] {
    // Kept by the projection as the orders change: one row, however many orders are open.
    db::KeptStatement q(conn, "SELECT open_unpaid FROM kiosk_unpaid_counts WHERE device_id = ?1");
    (*q).bind(1, kiosk_device_id);
    // A kiosk without a row has no open unpaid orders, so it counts as 0.
    return (*q).executeStep() ? static_cast<std::int64_t>((*q).getColumn(0).getInt64()) : std::int64_t{0};
  });
}

namespace {

// The opening minute is inside the window and the closing minute outside: 540 to 1020 holds 540
// and 1019 but not 1020. A close at or before the open wraps round midnight, so 1320 to 120 holds
// minutes 1380 and 60 but not 600, and equal minutes hold the whole day. The weekday is the one
// the business clock gives for the instant.
bool window_matches(const config::KioskHours& window, queries::WeekdayMinute at) {
  if (window.day != at.weekday) return false;
  if (window.open_minute < window.close_minute)
    return window.open_minute <= at.minute && at.minute < window.close_minute;
  return at.minute >= window.open_minute || at.minute < window.close_minute;
}

// Windows may overlap, as one match is enough. An empty list matches nothing, which is why
// open_now answers for it beforehand.
bool any_window(const std::vector<config::KioskHours>& hours, queries::WeekdayMinute at) {
  for (const auto& window : hours)
    if (window_matches(window, at)) return true;
  return false;
}

// The earliest instant the grace may reach back to: the first day an RFC 3339 date can name.
constexpr util::Instant kEarliest =
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1};

}  // namespace

Result<bool> open_now(SQLite::Database& conn, const config::KioskConfig& config,
                      util::Instant now) {
  if (config.hours.empty()) return true;
  // Uses the statement cache active for this connection if there is one; otherwise the local cache
  // serves this one read.
  db::StatementCache* kept = db::ActiveStatements::for_connection(conn);
  db::StatementCache own;
  const auto clock = TRY(read_business_clock(conn, kept ? *kept : own));
  if (any_window(config.hours, clock.weekday_and_minute(now))) return true;
  // A grace that reaches before any date the clock can name is not a grace: the kiosks are shut.
  const auto reach = (now - kEarliest) / std::chrono::seconds(1);
  // Must come before the subtraction below, which would otherwise leave the range of dates. A
  // negative grace would move the instant forward and ask about a later time.
  if (config.idle_seconds < 0 || config.idle_seconds > reach) return false;
  // The grace asks whether the kiosks were open idle_seconds ago. With closing at minute 1020 and
  // 120 seconds of grace, minute 1021 looks back to 1019 and is still open, while minute 1022
  // looks back to 1020 and is shut.
  return any_window(config.hours,
                    clock.weekday_and_minute(now - std::chrono::seconds(config.idle_seconds)));
}

namespace {

// The settings hold order types as text, so the enum is compared in the form it takes in JSON.
std::string wire_text(const auto& value) { return records::to_json(value).template get<std::string>(); }

// Ownership is settled before the catalog is read, so a command for another's order ends without a
// lookup.
Result<void> sellable(Context& ctx, const config::KioskConfig& config) {
  auto payload = TRY(parse_payload<records::ItemAddPayload>(ctx.command));
  TRY(require_own_untouched(ctx.conn, payload.order_id, ctx.device()));
  if (payload.label_price_minor)
    return std::unexpected(forbidden("a kiosk sells at the catalog's price — it sends no label price"));
  auto outcome = TRY(catalog::lookup(ctx.conn, payload.brand, payload.catalog_item_id, &ctx.statements));
  const auto* found = std::get_if<catalog::Found>(&outcome);
  // An item the catalog lookup does not find is no matter for the kiosk rules; the handler deals
  // with it.
  if (!found) return {};
  if (found->item.age_restricted)
    return std::unexpected(forbidden("this item is only sold at the counter"));
  if (!found->item.active) return std::unexpected(forbidden("this item is not on sale"));
  std::vector<std::string> chain;
  // The section path costs a read and matters only when categories are hidden. With none hidden
  // the chain stays empty and hides still gets the brand and item to judge by.
  if (!config.hidden.categories.empty())
    chain = TRY(catalog::section_path(ctx.conn, payload.brand, found->item.section_id));
  if (config.hides(payload.brand, payload.catalog_item_id, chain))
    return std::unexpected(forbidden("this item is not sold at the kiosk"));
  return {};
}

Result<void> may_open(Context& ctx, const config::KioskConfig& config) {
  // Pause and hours are judged before the payload is parsed, so a paused or closed kiosk gets the
  // reason its screen reacts to even when the payload is malformed.
  auto paused = TRY(pause_state(ctx.conn));
  if (paused && paused->paused)
    return std::unexpected(forbidden_because(RefusalReason::KioskPaused,
                                             "the kiosks are paused — please order at the counter"));
  if (!TRY(open_now(ctx.conn, config, ctx.now)))
    return std::unexpected(forbidden_because(
        RefusalReason::KioskClosed, "the kiosk is closed now — please order at the counter"));
  auto payload = TRY(parse_payload<records::OrderOpenPayload>(ctx.command));
  if (payload.table_id)
    return std::unexpected(
        forbidden("a kiosk knows no table — a dine-in kiosk order is called by its number"));
  if (payload.tab_name)
    return std::unexpected(forbidden("a kiosk order carries no name — it is called by its number"));
  if (payload.reservation_id)
    return std::unexpected(forbidden("a booking is seated at the counter, not at a kiosk"));
  const std::string type = wire_text(payload.order_type);
  if (std::find(config.order_types.begin(), config.order_types.end(), type) ==
      config.order_types.end())
    return std::unexpected(forbidden(fmt::format("this kiosk does not sell {} orders", type)));
  using records::Channel;
  using records::OrderKind;
  // Only two pairs pass: dine_in with dine_in, and take_away with takeaway. Another order type is
  // refused here even if the settings list it.
  const bool paired =
      (payload.order_type == OrderKind::dine_in && payload.channel == Channel::dine_in) ||
      (payload.order_type == OrderKind::take_away && payload.channel == Channel::takeaway);
  if (!paired) return std::unexpected(forbidden("a kiosk order's channel is its order type's"));
  // The order being opened is not counted yet, hence >=: with a cap of 2, a kiosk holding one
  // unpaid order may open another and one holding two may not.
  if (TRY(open_unpaid_count(ctx.conn, ctx.device())) >= config.max_open_unpaid) {
    // Built by hand because forbidden_because always gives the Forbidden code, and this refusal is
    // an IllegalState that also carries a reason.
    auto refusal = records::Rejection::make(RejectionCode::IllegalState,
                                            "Please pay for your earlier orders at the counter first");
    refusal.reason = RefusalReason::KioskUnpaidCap;
    return std::unexpected(EngineError(std::move(refusal)));
  }
  return {};
}

// The payment setting is tested first, so with payment at "kiosk" the order is refused even if
// send_at_confirm is on.
Result<void> may_send(Context& ctx, const config::KioskConfig& config) {
  if (config.payment == "kiosk")
    return std::unexpected(forbidden_because(
        RefusalReason::KioskPaymentUnavailable,
        "paying at the kiosk is not available here, so the counter sends this order once it is "
        "paid"));
  if (!config.send_at_confirm)
    return std::unexpected(
        forbidden("at this venue the counter sends a kiosk order to the kitchen once it is paid"));
  auto payload = TRY(parse_payload<records::OrderSendPayload>(ctx.command));
  return require_own_untouched(ctx.conn, payload.order_id, ctx.device());
}

// The refusal in may_void joins this list into its message, so an entry added here shows up there
// as well.
constexpr std::string_view kVoidReasons[] = {"kiosk_abandoned", "kiosk_declined"};

Result<void> may_void(Context& ctx) {
  auto payload = TRY(parse_payload<records::OrderVoidPayload>(ctx.command));
  if (std::find(std::begin(kVoidReasons), std::end(kVoidReasons), payload.reason) ==
      std::end(kVoidReasons))
    return std::unexpected(
        forbidden(fmt::format("a kiosk voids with {} only", fmt::join(kVoidReasons, " or "))));
  if (payload.approval) return std::unexpected(forbidden("a kiosk asks nobody for approval"));
  return require_own_untouched(ctx.conn, payload.order_id, ctx.device());
}

Result<void> may_edit_line(Context& ctx) {
  const auto& payload = ctx.command.payload;
  std::string line_id;
  // The payload is read as raw JSON, since only the line id is needed whatever the kind. The type
  // tests come first because looking up a key in a non-object, or taking text from a non-string,
  // is an error in the JSON library.
  if (payload.is_object())
    if (auto it = payload.find("orderItemId"); it != payload.end() && it->is_string())
      line_id = it->get<std::string>();
  // The order is taken from the stored line, not from the command, so ownership is tested on the
  // order the line really belongs to.
  auto order_id = TRY(db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement q(ctx.conn, "SELECT order_id FROM order_items WHERE id = ?1");
    (*q).bind(1, line_id);
    if (!(*q).executeStep()) return std::nullopt;
    return (*q).getColumn(0).getString();
  }));
  if (!order_id) return {};
  return require_own_untouched(ctx.conn, *order_id, ctx.device());
}

}  // namespace

Result<void> ceiling(Context& ctx, KioskUse use) {
  // A kiosk records its maintenance even while the kiosks are off, paused or closed.
  if (use == KioskUse::maintenance) return {};
  const auto config = TRY(config::kiosk(ctx.conn));
  // Stands ahead of every rule below, so while the kiosks are off even voiding an own order is
  // refused.
  if (!config.enabled)
    return std::unexpected(forbidden_because(
        RefusalReason::KioskOff, "the kiosk is switched off at this venue — please order at the counter"));
  // Only opening meets the pause and the hours. An order opened before a pause or closing can
  // still be filled, edited, sent or voided under its own rule.
  switch (use) {
    case KioskUse::adds:
      return sellable(ctx, config);
    case KioskUse::opens:
      return may_open(ctx, config);
    case KioskUse::sends:
      return may_send(ctx, config);
    case KioskUse::voids:
      return may_void(ctx);
    case KioskUse::edits_line:
      return may_edit_line(ctx);
    // Reached by `no` and `pays`, which admit already turns away, and by a use that has no rule
    // above: refusal is what happens unless a case allows it.
    default:
      return std::unexpected(not_the_kiosks(ctx.command.type));
  }
}

}  // namespace corvanto::engine::kiosk
