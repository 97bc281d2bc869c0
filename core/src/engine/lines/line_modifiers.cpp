// Replacing the whole set of modifiers of a line the kitchen has not seen, with its note and its
// to-go mark, and pricing the line again from its own unit price.
#include "engine/lines/line_modifiers.hpp"

#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "engine/payload.hpp"
#include "engine/lines/add_line.hpp"
#include "engine/lines/line_context.hpp"
#include "engine/lines/line_totals.hpp"
#include "engine/orders/orders.hpp"
#include "util/try.hpp"

namespace corvanto::engine::lines {

namespace {

// A take-away order's lines are always to go; on an eat-in order an absent mark leaves the
// line's own mark as it is.
std::optional<bool> settled_to_go_mark(std::optional<bool> sent, bool order_to_go) {
  if (order_to_go || sent == true) return true;
  return sent;
}

}  // namespace

Result<Drafts> item_set_modifiers(Context& ctx,
                                  const records::ItemSetModifiersPayload& payload) {
  SQLite::Database& conn = ctx.conn;
  const auto line = TRY(require_item_on_open_order(conn, payload.order_item_id));
  const bool order_to_go = TRY(orders::order_is_to_go(conn, line.order_id));
  if (line.status != "pending" && line.status != "no_kitchen")
    return std::unexpected(reject(
        records::RejectionCode::IllegalState,
        fmt::format("item is {}, only a line the kitchen has not seen can be changed; void it "
                    "and re-add it instead",
                    line.status)));
  const auto row = TRY(stored_line(conn, payload.order_item_id));
  // A sold-out item's line may still change its modifiers: only the menu entry must exist.
  const auto item = TRY(require_catalog_item(conn, row.brand, row.catalog_item_id,
                                             &ctx.statements));
  const auto price_list = TRY(order_price_list(conn, line.order_id));
  const std::int64_t deltas = TRY(validate_modifiers(item, row.catalog_item_id,
                                                     line.unit_price_minor, payload.modifiers,
                                                     price_list));
  TRY(line_total_milli(line.unit_price_minor, deltas, row.amount_milli, line.price_basis));
  const auto rate = TRY(line_natural_vat_bp(conn, payload.order_item_id));
  // The total comes from the stored unit price; a label price the line was added with is gone.
  const auto priced = TRY(priced_line(conn, line.order_id, rate, line.unit_price_minor + deltas,
                                      row.amount_milli, line.price_basis, std::nullopt));
  TRY(refuse_discounts_above_lines(conn, line.order_id,
                                   {payload.order_item_id, line.line_total_minor, priced.total}));

  records::ItemModifiersChangedPayload changed;
  changed.order_item_id = payload.order_item_id;
  changed.modifiers = TRY(stamp_modifiers(conn, item, payload.modifiers));
  changed.line_total_minor = priced.total;
  changed.vat_removed_minor = priced.vat_removed;
  changed.to_go = settled_to_go_mark(payload.to_go, order_to_go);
  Drafts drafts{
      draft(line.order_id, changed)};

  const std::string new_note = payload.note.value_or("");
  if (new_note != row.note.value_or("")) {  // an empty note and none are the same here
    records::ItemNoteChangedPayload note{payload.order_item_id, new_note};
    drafts.push_back(draft(line.order_id, note));
  }
  return drafts;
}

}  // namespace corvanto::engine::lines
