// The four simple changes to a line the kitchen has not seen: its quantity, course and note, and
// taking it off the order.
#include "engine/lines/change_line.hpp"
#include "engine/lines/discounts.hpp"

#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "engine/lines/line_context.hpp"
#include "engine/lines/line_totals.hpp"
#include "util/try.hpp"

namespace corvanto::engine::lines {

namespace {

using records::RejectionCode;

constexpr std::int64_t kFirstCourse = 1;
constexpr std::int64_t kLastCourse = 20;

// "pending" and "no_kitchen" lines are still the till's; later ones belong to the kitchen.
bool unseen_by_kitchen(const ItemCtx& line) {
  return line.status == "pending" || line.status == "no_kitchen";
}

// refusal_tail finishes the sentence the client gets: a new note for a fired line is refused with
// "item is fired, notes are editable until the kitchen sees the line".
Result<void> require_unseen(const ItemCtx& line, std::string_view refusal_tail) {
  if (unseen_by_kitchen(line)) return {};
  return std::unexpected(
      reject(RejectionCode::IllegalState, fmt::format("item is {}, {}", line.status, refusal_tail)));
}

}  // namespace

Result<Drafts> item_set_qty(Context& ctx, const records::ItemSetQtyPayload& payload) {
  const auto line = TRY(require_item_on_open_order(ctx.conn, payload.order_item_id));
  TRY(require_unseen(line, "qty is editable until the kitchen sees the line"));
  const bool measured = line.measure.has_value();
  const std::int64_t qty_milli = TRY(resolve_line_qty(measured, payload.qty, payload.qty_milli));
  // An exempt line can be stored with a rate of 0 and its own rate beside it, so repricing starts
  // from the natural one.
  const auto rate = TRY(line_natural_vat_bp(ctx.conn, payload.order_item_id));
  // Modifiers are part of the price per unit: 900 with a delta of 150 is priced at 1050. A sum
  // that overflows is refused instead of wrapping.
  const auto unit = money::checked_add(line.unit_price_minor, line.modifier_delta_minor);
  if (!unit) return std::unexpected(invariant("line total is too large to be money"));
  const auto priced = TRY(priced_line(ctx.conn, line.order_id, rate, *unit, qty_milli,
                                      line.price_basis, std::nullopt));
  // A smaller quantity lowers the line, so the order's discounts are tested against the new total
  // before anything is drafted: going from 1200 to 400 leaves them 800 less to come off.
  TRY(refuse_discounts_above_lines(
      ctx.conn, line.order_id, {payload.order_item_id, line.line_total_minor, priced.total}));

  records::ItemQtyChangedPayload changed;
  changed.order_item_id = payload.order_item_id;
  changed.qty = payload.qty;
  // A counted line is described by qty alone.
  if (measured) changed.qty_milli = qty_milli;
  changed.line_total_minor = priced.total;
  changed.vat_removed_minor = priced.vat_removed;
  return Drafts{draft(line.order_id, changed)};
}

Result<Drafts> item_set_course(Context& ctx, const records::ItemSetCoursePayload& payload) {
  // A payload without a course passes, while 0 and 21 are refused before the database is read. The
  // message spells out both bounds, so it must change with the constants.
  if (payload.course && (*payload.course < kFirstCourse || *payload.course > kLastCourse))
    return std::unexpected(invariant("a course is a number from 1 to 20"));
  const auto line = TRY(require_item_on_open_order(ctx.conn, payload.order_item_id));
  TRY(require_unseen(line, "its course is fixed once the kitchen sees it"));
  // A command that would change nothing is refused, so no draft is made for it.
  if (TRY(stored_line(ctx.conn, payload.order_item_id)).course == payload.course)
    return std::unexpected(
        reject(RejectionCode::IllegalState, "the line is already in that course"));
  records::ItemCourseSetPayload set{payload.order_item_id, payload.course};
  return Drafts{draft(line.order_id, set)};
}

Result<Drafts> item_note(Context& ctx, const records::ItemNotePayload& payload) {
  const auto line = TRY(require_item_on_open_order(ctx.conn, payload.order_item_id));
  TRY(require_unseen(line, "notes are editable until the kitchen sees the line"));
  records::ItemNoteChangedPayload changed{payload.order_item_id, payload.note};
  return Drafts{draft(line.order_id, changed)};
}

Result<Drafts> item_remove(Context& ctx, const records::ItemRemovePayload& payload) {
  const auto line = TRY(require_item_on_open_order(ctx.conn, payload.order_item_id));
  TRY(require_unseen(line, "only a line the kitchen has not seen can be removed; void it instead"));
  // The absent new total means the line goes entirely, so the order's discounts must fit the lines
  // that stay.
  TRY(refuse_discounts_above_lines(ctx.conn, line.order_id,
                                   {payload.order_item_id, line.line_total_minor, std::nullopt}));
  // The record carries the name, quantity and amount itself, so it can be read without the line.
  const auto stored = TRY(stored_line(ctx.conn, payload.order_item_id));

  records::ItemRemovedPayload removed;
  removed.order_item_id = payload.order_item_id;
  removed.name = stored.name;
  removed.qty = stored.qty;
  if (line.measure) {
    removed.qty_milli = stored.qty_milli;
    removed.measure = line.measure;
  }
  removed.amount_minor = line.line_total_minor;
  removed.removed_by_staff_id = ctx.actor();
  Drafts drafts{draft(line.order_id, removed)};
  // Reward discounts on the line get their removal drafts after the line's own; its other
  // discounts get none.
  for (auto& released : TRY(rewards_leaving_with(ctx.conn, line.order_id, payload.order_item_id)))
    drafts.push_back(std::move(released));
  return drafts;
}

}  // namespace corvanto::engine::lines
