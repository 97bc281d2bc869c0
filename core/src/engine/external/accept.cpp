/*
 * Turns a pending platform order into the drafts of a local one: the acceptance, the opening, the
 * lines, then the tickets for what the lines fired. The content comes from the payload stored with
 * the platform order; the accepting command adds only the order's id and the preparation time. How
 * modifier prices are to be read is settled once, from the order's total, and holds for all its
 * lines.
 */
#include "engine/external/accept.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/pricing.hpp"
#include "config/tax.hpp"
#include "engine/external/lines.hpp"
#include "util/money.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::external::accept {

namespace {

namespace money = util::money;
constexpr const char* kAcceptOrderTooLarge = "order total is too large to be money";
constexpr const char* kAcceptLineTooLarge = "line total is too large to be money";

struct PendingPlatformOrder {
  std::string status;
  std::string payload;
};

// The empty optional marks a missing row, so an unknown id becomes a NotFound refusal while a
// storage failure passes through TRY as itself.
Result<PendingPlatformOrder> accept_target(SQLite::Database& conn, const std::string& id) {
  auto row = TRY(db::guard([&]() -> std::optional<PendingPlatformOrder> {
    SQLite::Statement q(conn, "SELECT status, payload FROM external_orders WHERE id = ?1");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return PendingPlatformOrder{q.getColumn(0).getString(), q.getColumn(1).getString()};
  }));
  if (!row)
    return std::unexpected(
        reject(records::RejectionCode::NotFound, fmt::format("external order {} not found", id)));
  return std::move(*row);
}

// Adds `amount` to `sum`, staying below money's bound.
bool accept_add(std::int64_t& sum, std::optional<std::int64_t> amount) {
  // An empty amount comes from a checked step that failed, so callers can hand such a result
  // straight in. `sum` changes only on success.
  if (!amount) return false;
  auto next = money::bounded_add(sum, *amount);
  if (!next) return false;
  sum = *next;
  return true;
}

}  // namespace

// Adds up the document both ways at once, with modifiers multiplied by the quantity and with
// modifiers counted once per line. Both sums must stay within money's bound, so a document is
// refused even when only the reading it does not use is too large.
Result<bool> modifiers_priced_per_line(const records::ExternalOrderReceivePayload& document) {
  std::int64_t per_unit = 0;
  std::int64_t per_line = 0;
  for (const auto& item : document.items) {
    std::int64_t modifiers = 0;
    for (const auto& modifier : item.modifiers)
      if (!accept_add(modifiers, modifier.price_delta_minor))
        return std::unexpected(invariant(kAcceptOrderTooLarge));
    // A failed step leaves an empty optional that the next step passes on, so one test below
    // catches an overflow anywhere in the chain.
    const auto unit = money::checked_add(item.unit_price_minor, modifiers);
    const auto unit_amount = unit ? money::checked_mul(*unit, item.qty) : std::nullopt;
    const auto gross = money::checked_mul(item.unit_price_minor, item.qty);
    const auto line_amount = gross ? money::checked_add(*gross, modifiers) : std::nullopt;
    if (!unit_amount || !line_amount || !money::within_bound(*unit_amount) ||
        !money::within_bound(*line_amount))
      return std::unexpected(invariant(kAcceptLineTooLarge));
    if (!accept_add(per_unit, unit_amount) || !accept_add(per_line, line_amount))
      return std::unexpected(invariant(kAcceptOrderTooLarge));
  }
  // One line of 2 pieces at 1000 with modifiers of 150 gives 2300 per piece and 2150 per line. A
  // total of 2150 answers true, 2300 false, and 2200, which fits neither, also false. With a
  // quantity of 1 the two sums are equal and the answer is false.
  return per_unit != document.total_minor && per_line == document.total_minor;
}

Result<Drafts> external_order_accept(Context& ctx,
                                     const records::ExternalOrderAcceptPayload& payload) {
  const auto stored = TRY(accept_target(ctx.conn, payload.external_order_id));
  // Only a pending order passes, so a repeated accept is refused once the status has moved on.
  if (stored.status != "pending")
    return std::unexpected(illegal_state(fmt::format("external order is {}", stored.status)));
  auto document = records::read_text<records::ExternalOrderReceivePayload>(stored.payload);
  if (!document)
    return std::unexpected(invariant(
        fmt::format("stored external order does not parse: {}", document.error().text())));
  // The order's brand serves for lines without one; when the order has none, each line must name
  // its own. This is tested before any draft is made.
  if (!document->brand)
    for (const auto& item : document->items)
      if (!item.brand) return std::unexpected(invariant("external order has a line with no brand"));
  const auto stamp = TRY(config::money_stamp(ctx.conn));
  // Made here because the acceptance, the opening, the lines and the tickets all have to carry the
  // same id.
  const std::string local_order_id = util::uuid_v7();
  // The daypart is worked out from the command's own time, not from a second reading of the clock,
  // so the two cannot disagree.
  const auto daypart = TRY(config::daypart_now(ctx.conn, [now = ctx.now] { return now; }));

  Drafts drafts;
  drafts.push_back(draft(local_order_id, records::ExternalOrderAcceptedPayload{
                                             payload.external_order_id, local_order_id,
                                             payload.prep_time_minutes, ctx.actor()}));
  records::OrderOpenedPayload opened;
  opened.order_type = document->order_type;
  opened.channel = document->channel;
  opened.brand = document->brand;
  // Platform "direct" with display code "42" gives "direct #42"; without a code the platform's
  // name stands alone.
  opened.tab_name = document->display_code
                        ? fmt::format("{} #{}", document->platform, *document->display_code)
                        : document->platform;
  opened.customer_note = document->customer_note;
  opened.source = document->platform == "direct" ? "online" : "platform";
  opened.external_ref = payload.external_order_id;
  opened.currency = stamp.currency;
  if (stamp.digits) opened.currency_digits = *stamp.digits;
  opened.opened_by_staff_id = ctx.actor();
  drafts.push_back(draft(local_order_id, opened));

  const bool per_line = TRY(modifiers_priced_per_line(*document));
  std::vector<lines::Fired> fired;
  for (const auto& item : document->items)
    drafts.push_back(TRY(lines::external_line_added(ctx, local_order_id, item, document->brand,
                                                    daypart, per_line, fired)));
  // Must follow the loop: `fired` is handed to each line there and is complete only after the last
  // one. The tickets also come after the lines in the drafts.
  for (auto& ticket : TRY(lines::fire_tickets(ctx, local_order_id, fired, ctx.actor())))
    drafts.push_back(std::move(ticket));
  return drafts;
}

}  // namespace corvanto::engine::external::accept
