// Splitting part of a piece line off into a line of its own, so that the part can carry other
// modifiers or its own note. Both lines are priced again from the split line's unit price.
#include "engine/lines/split_line.hpp"

#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "db/nullable.hpp"
#include "engine/lines/add_line.hpp"
#include "engine/lines/line_context.hpp"
#include "engine/lines/line_totals.hpp"
#include "queries/stock/draws.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::lines {

namespace {

// An empty text (a blank modifier kind) counts as none, as a missing one.
std::optional<std::string> split_optional_text(const SQLite::Column& column) {
  if (column.isNull() || column.getString().empty()) return std::nullopt;
  return column.getString();
}

// The split line's modifiers, in the order they were put on, under ids of their own.
db::Result<std::vector<records::StampedModifier>> copied_modifiers(
    SQLite::Database& conn, const std::string& order_item_id) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT modifier_group_id, modifier_id, name, price_delta_minor, kind, "
                        "stock_components FROM order_item_modifiers WHERE order_item_id = ?1 "
                        "ORDER BY created_at, id");
    q.bind(1, order_item_id);
    std::vector<records::StampedModifier> copies;
    while (q.executeStep()) {
      records::StampedModifier copy;
      copy.id = util::uuid_v7();
      copy.group_id = q.getColumn(0).getString();
      copy.modifier_id = q.getColumn(1).getString();
      copy.name = q.getColumn(2).getString();
      copy.price_delta_minor = q.getColumn(3).getInt64();
      copy.kind = split_optional_text(q.getColumn(4));
      if (!q.getColumn(5).isNull())
        copy.stock_components = stock::parse_components(q.getColumn(5).getString());
      copies.push_back(std::move(copy));
    }
    return copies;
  });
}

Result<PricedLine> priced_pieces(Context& ctx, const ItemCtx& line,
                                 std::optional<std::int64_t> rate, std::int64_t deltas,
                                 std::int64_t pieces) {
  const auto unit = money::checked_add(line.unit_price_minor, deltas);
  if (!unit) return std::unexpected(invariant("line total is too large to be money"));
  return priced_line(ctx.conn, line.order_id, rate, *unit, pieces * milli_per_unit, 1,
                     std::nullopt);
}

}  // namespace

Result<Drafts> item_split(Context& ctx, const records::ItemSplitPayload& payload) {
  SQLite::Database& conn = ctx.conn;
  const auto line = TRY(require_item_on_open_order(conn, payload.order_item_id));
  if (line.status != "pending" && line.status != "no_kitchen")
    return std::unexpected(
        reject(records::RejectionCode::IllegalState,
               fmt::format("item is {}, only a line the kitchen has not seen can be split",
                           line.status)));
  if (line.measure)
    return std::unexpected(invariant(
        "a line sold by weight or measure cannot be split; weigh the second part as its own line"));
  auto spec = TRY(stored_line(conn, payload.order_item_id));
  const std::int64_t whole = spec.qty;
  const std::int64_t part = payload.qty;
  if (part < 1 || part >= whole)
    return std::unexpected(
        invariant(fmt::format("qty to split off must be between 1 and {}", whole - 1)));

  std::vector<records::StampedModifier> modifiers;
  std::int64_t part_deltas = line.modifier_delta_minor;
  if (payload.modifiers) {
    const auto item = TRY(require_catalog_item(conn, spec.brand, spec.catalog_item_id,
                                               &ctx.statements));
    const auto price_list = TRY(order_price_list(conn, line.order_id));
    part_deltas = TRY(validate_modifiers(item, spec.catalog_item_id, line.unit_price_minor,
                                         *payload.modifiers, price_list));
    modifiers = TRY(stamp_modifiers(conn, item, *payload.modifiers));
  } else {
    modifiers = TRY(copied_modifiers(conn, payload.order_item_id));
  }

  const auto rate = TRY(line_natural_vat_bp(conn, payload.order_item_id));
  const auto rest = TRY(priced_pieces(ctx, line, rate, line.modifier_delta_minor, whole - part));
  const auto split_off = TRY(priced_pieces(ctx, line, rate, part_deltas, part));
  records::ItemAddedPayload added;
  added.order_item_id = util::uuid_v7();
  // The split line keeps its discounts whole, so they must still fit what it keeps; the part
  // split off may carry cheaper modifiers, which lowers the lines under the order's discounts.
  const LineTotalChange changes[] = {{payload.order_item_id, line.line_total_minor, rest.total},
                                     {added.order_item_id, 0, split_off.total}};
  TRY(refuse_discounts_above_lines(conn, line.order_id, changes));
  added.catalog_item_id = std::move(spec.catalog_item_id);
  added.brand = std::move(spec.brand);
  added.name = std::move(spec.name);
  added.name_i18n = std::move(spec.name_i18n);
  added.qty = part;
  added.unit_price_minor = line.unit_price_minor;
  added.modifiers = std::move(modifiers);
  added.line_total_minor = split_off.total;
  // An empty daypart counts as none.
  if (spec.daypart && !spec.daypart->empty()) added.daypart = std::move(spec.daypart);
  added.course = spec.course;
  added.seat = spec.seat;
  added.note = payload.note;
  added.to_go = spec.to_go;
  // A packaged item never reaches a kitchen ticket by being split.
  added.no_kitchen = line.status == "no_kitchen";
  added.vat_bp = spec.vat_bp;
  added.vat_bp_natural = spec.vat_bp_natural;
  added.vat_removed_minor = split_off.vat_removed;
  added.stock_components = TRY(stock::components_of_line(conn, payload.order_item_id));

  records::ItemQtyChangedPayload kept;
  kept.order_item_id = payload.order_item_id;
  kept.qty = whole - part;
  kept.line_total_minor = rest.total;
  kept.vat_removed_minor = rest.vat_removed;
  return Drafts{
      draft(line.order_id, kept),
      draft(line.order_id, added)};
}

}  // namespace corvanto::engine::lines
