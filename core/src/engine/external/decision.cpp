/*
 * Turns decisions about a pending platform order into event drafts, without contacting the
 * platform itself. A request first passes an authority check that depends on its decision point,
 * then is recorded under the id of its command. The intake service's answer comes back as a
 * failure, matched by that id, or as a rejection. The handlers read the stored order and return
 * drafts only after their checks pass.
 */
#include "engine/external/decision.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/routing.hpp"
#include "config/store.hpp"
#include "permissions/authorize.hpp"
#include "queries/platform_orders.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::external::decision {

namespace {

using records::RejectionCode;

EngineError decision_forbidden(std::string message) {
  return reject(RejectionCode::Forbidden, std::move(message));
}

Result<bool> decision_writer(Context& ctx) {
  return TRY(permissions::holds(ctx.conn, ctx.actor(), Permission::OrderWrite));
}

// Whether the `stations` setting names a station with this id that has a screen.
Result<bool> station_has_screen(Context& ctx, std::string_view station_id) {
  // A missing setting reads as an empty list, and text that is not JSON parses to a discarded
  // value because exceptions are off, so both end as "no screen" rather than as an error.
  const auto stored = TRY(config::read(ctx.conn, config::row::stations));
  const auto stations = records::Json::parse(stored.value_or("[]"), nullptr, false);
  if (!stations.is_array()) return false;
  for (const auto& station : stations) {
    if (!station.is_object()) continue;
    const auto id = station.find("id");
    if (id == station.end() || !id->is_string() || id->get_ref<const std::string&>() != station_id)
      continue;
    // Only an output of "printer" rules a station out; a matching station with no output, or with
    // one that is not text, counts as having a screen.
    const auto output = station.find("output");
    if (output != station.end() && output->is_string() &&
        output->get_ref<const std::string&>() == "printer")
      continue;
    return true;
  }
  return false;
}

// A kitchen decision point: the venue's configured one, with a screen, and a kitchen actor or an
// order-write holder at it.
Result<void> require_kitchen_point(Context& ctx, const std::string& point) {
  const std::string venue_point = TRY(config::intake_decision_point(ctx.conn));
  if (point != venue_point || !TRY(config::stations_on(ctx.conn)))
    return std::unexpected(decision_forbidden("this station does not handle online-order decisions"));
  if (point != "expo") {
    // The prefix is eight characters long, so substr(8) leaves the bare id: "station:grill" looks
    // up "grill". "expo" skips this block because it names no station entry.
    if (point.size() < 8 || !point.starts_with("station:"))
      return std::unexpected(decision_forbidden("invalid decision point"));
    if (!TRY(station_has_screen(ctx, std::string_view(point).substr(8))))
      return std::unexpected(decision_forbidden("the decision station has no screen"));
  }
  // "kds" passes by its actor name alone; the permission lookup runs only for other actors.
  if (ctx.actor() != "kds" && !TRY(decision_writer(ctx)))
    return std::unexpected(
        decision_forbidden("online-order decisions require station or order-write authority"));
  return {};
}

bool blank(const std::optional<std::string>& text) {
  return !text || util::utf8::trim(*text).empty();
}

}  // namespace

Result<void> require_intake_service(Context& ctx) {
  if (ctx.actor() != "intake-bridge")
    return std::unexpected(decision_forbidden("only the master intake service resolves requests"));
  return {};
}

Result<Drafts> external_order_request_decision(Context& ctx,
                                               const records::ExternalDecisionPayload& payload) {
  // Preparation time may be left out, but 0 or less is refused when given. A reason is required
  // for a reject and optional for an accept.
  if ((payload.action != "accept" && payload.action != "reject") ||
      (payload.prep_time_minutes && *payload.prep_time_minutes <= 0) ||
      (payload.action == "reject" && blank(payload.reason)))
    return std::unexpected(invariant("invalid online-order decision"));
  // The kitchen actor is refused here before permissions are read, as its name carries authority
  // only at the kitchen point.
  if (payload.decision_point == "front") {
    if (ctx.actor() == "kds" || !TRY(decision_writer(ctx)))
      return std::unexpected(
          decision_forbidden("front-desk decisions require order-write permission"));
  } else {
    TRY(require_kitchen_point(ctx, payload.decision_point));
  }
  const auto order = TRY(queries::external_order(ctx.conn, payload.external_order_id));
  if (!order) return std::unexpected(reject(RejectionCode::NotFound, "external order not found"));
  // A request that carries an error no longer blocks, so staff can decide again after a failure;
  // one without an error is still under way and refuses a second.
  if (order->status != "pending" || (order->decision_request && !order->decision_request->error))
    return std::unexpected(
        illegal_state("this order already has a decision or a pending request"));
  // The command's own id becomes the request id, which external_order_decision_failed later
  // compares with the reported one.
  records::ExternalDecisionRequest request{.request_id = ctx.command.command_id,
                                           .action = payload.action,
                                           .decision_point = payload.decision_point,
                                           .prep_time_minutes = payload.prep_time_minutes,
                                           .reason = payload.reason,
                                           .requested_by = ctx.actor(),
                                           .device_id = ctx.device(),
                                           .error = std::nullopt};
  return Drafts{draft(std::nullopt, records::ExternalDecisionRequestedPayload{
                                        payload.external_order_id, std::move(request)})};
}

Result<Drafts> external_order_decision_failed(
    Context& ctx, const records::ExternalDecisionFailedPayload& payload) {
  const auto order = TRY(queries::external_order(ctx.conn, payload.external_order_id));
  if (!order) return std::unexpected(reject(RejectionCode::NotFound, "external order not found"));
  const auto& request = order->decision_request;
  // Only the current request can fail, and only while it has no error: a late report for a request
  // since replaced carries a different id and is refused.
  if (order->status != "pending" || !request || request->request_id != payload.request_id ||
      request->error)
    return std::unexpected(illegal_state("decision request is no longer pending"));
  // size() counts bytes, not characters: 4000 bytes pass and 4001 do not, so accented text reaches
  // the limit sooner.
  if (util::utf8::trim(payload.error).empty() || payload.error.size() > 4000)
    return std::unexpected(invariant("decision failure needs a bounded explanation"));
  // The event carries the command's payload as it arrived instead of one rebuilt from the parsed
  // struct.
  return Drafts{records::EventDraft{
      std::string(projection::event_type_of<records::ExternalDecisionFailedPayload>()),
      std::nullopt, ctx.command.payload}};
}

Result<Drafts> external_order_reject(Context& ctx,
                                     const records::ExternalOrderRejectPayload& payload) {
  if (util::utf8::trim(payload.reason).empty())
    return std::unexpected(invariant("rejection needs a reason"));
  // An empty result means there is no such row, which keeps an unknown order apart from one that
  // is already decided.
  const auto status = TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(ctx.conn, "SELECT status FROM external_orders WHERE id = ?1");
    q.bind(1, payload.external_order_id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!status)
    return std::unexpected(reject(
        RejectionCode::NotFound, fmt::format("external order {} not found", payload.external_order_id)));
  if (*status != "pending")
    return std::unexpected(illegal_state(fmt::format("external order is {}", *status)));
  return Drafts{draft(std::nullopt, records::ExternalOrderRejectedPayload{
                                        payload.external_order_id, payload.reason, ctx.actor()})};
}

}  // namespace corvanto::engine::external::decision
