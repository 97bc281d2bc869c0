// Lines moving between orders when a bill is split into orders or put back together, and the
// share lines a child order owes. No stock is touched: the pieces stay on open orders.
#include <string>
#include <utility>
#include <vector>

#include "projection/arms_lines.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::projection::arms {
namespace {

// The moved part's share of the VAT the line had taken out, by pieces; the staying part keeps
// the rest, so the two always add up to what the line had.
std::int64_t moved_vat_removed(std::int64_t vat_removed, std::int64_t moved, std::int64_t staying) {
  const i128 pieces = static_cast<i128>(moved) + staying;
  if (pieces <= 0 || moved <= 0) return 0;
  if (moved >= pieces) return vat_removed;
  // Below the whole amount in magnitude, so it fits.
  return static_cast<std::int64_t>(
      util::money::div_half_up(static_cast<i128>(vat_removed) * moved, pieces));
}

// Part of the line moves: the line keeps what stays and a copy of it on the target order carries
// what moves. Both stay whole: pieces and thousandths agree on piece lines, and every column
// that prices, taxes, routes or reserves the line is copied.
Applied move_part_of_line(Replay& replay, const records::Event& event,
                          const records::ItemTransferredPayload& p) {
  const std::string& at = event.created_at;
  const std::string& new_id = *p.new_order_item_id;

  std::int64_t vat_removed = 0;
  {
    auto& read = replay.statement("SELECT vat_removed_minor FROM order_items WHERE id = ?1");
    bind_text(read, 1, p.order_item_id);
    if (read.executeStep()) vat_removed = read.getColumn(0).getInt64();
    read.reset();
  }
  const std::int64_t moved_vat = moved_vat_removed(vat_removed, p.qty, p.remaining_qty);

  auto& keep = replay.statement(
      "UPDATE order_items SET qty = ?2, "
      "qty_milli = CASE WHEN measure IS NULL THEN ?2 * 1000 ELSE qty_milli END, "
      "line_total_minor = ?3, vat_removed_minor = ?4, updated_at = ?5 WHERE id = ?1");
  bind_text(keep, 1, p.order_item_id);
  keep.bind(2, p.remaining_qty);
  keep.bind(3, p.remaining_total_minor);
  keep.bind(4, vat_removed - moved_vat);
  bind_text(keep, 5, at);
  keep.exec();

  auto& copy = replay.statement(
      "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, name_i18n, qty, "
      "qty_milli, measure, price_basis, unit_price_minor, line_total_minor, daypart, course, "
      "seat, status, note, to_go, prep_area, vat_bp, vat_bp_natural, vat_removed_minor, "
      "stock_components, created_at, updated_at) "
      "SELECT ?2, ?3, catalog_item_id, brand, name, name_i18n, ?4, "
      "CASE WHEN measure IS NULL THEN ?4 * 1000 ELSE qty_milli END, measure, price_basis, "
      "unit_price_minor, ?5, daypart, course, seat, ?6, note, to_go, prep_area, vat_bp, "
      "vat_bp_natural, ?7, stock_components, ?8, ?8 FROM order_items WHERE id = ?1");
  bind_text(copy, 1, p.order_item_id);
  bind_text(copy, 2, new_id);
  bind_text(copy, 3, p.to_order_id);
  copy.bind(4, p.qty);
  copy.bind(5, p.line_total_minor);
  bind_text(copy, 6, p.status);
  copy.bind(7, moved_vat);
  bind_text(copy, 8, at);
  copy.exec();

  // The copies' ids come from the event alone, so every node and every rebuild makes the same
  // rows; each copy keeps the creation time of the modifier it copies.
  std::vector<std::pair<records::StampedModifier, std::string>> copies;
  {
    auto& read = replay.statement(
        "SELECT id, modifier_group_id, modifier_id, name, price_delta_minor, kind, "
        "stock_components, created_at FROM order_item_modifiers WHERE order_item_id = ?1");
    bind_text(read, 1, p.order_item_id);
    while (read.executeStep()) {
      records::StampedModifier m;
      m.id = records::copied_modifier_id(new_id, read.getColumn(0).getString());
      m.group_id = read.getColumn(1).getString();
      m.modifier_id = read.getColumn(2).getString();
      m.name = read.getColumn(3).getString();
      m.price_delta_minor = read.getColumn(4).getInt64();
      m.kind = read.getColumn(5).getString();
      if (!read.getColumn(6).isNull())
        m.stock_components = records::components_of_text(read.getColumn(6).getString());
      copies.emplace_back(std::move(m), read.getColumn(7).getString());
    }
    read.reset();
  }
  for (const auto& [modifier, created_at] : copies)
    TRY(insert_modifier(replay, new_id, modifier, created_at));
  return {};
}

Applied move_line(Replay& replay, const records::Event& event,
                  const records::ItemTransferredPayload& p);

}  // namespace

// The order the line leaves is counted again with the event's own; the one it joins here.
Applied item_transferred(Replay& replay, const records::Event& event,
                         const records::ItemTransferredPayload& p) {
  TRY(move_line(replay, event, p));
  TRY(replay.recount_kiosk_order(p.to_order_id));
  return {};
}

namespace {

Applied move_line(Replay& replay, const records::Event& event,
                  const records::ItemTransferredPayload& p) {
  const std::string& at = event.created_at;
  if (p.merge_into_order_item_id) {
    // The target takes every quantity and amount the folded line carries, so nothing it was
    // sold, taxed or costed at is lost. A measured line stays one line: its amount grows, its
    // piece count stays 1. A cost counts only when both lines have one.
    auto& grow = replay.statement(
        "UPDATE order_items AS t SET "
        "qty = CASE WHEN t.measure IS NULL THEN t.qty + ?2 ELSE t.qty END, "
        "qty_milli = CASE WHEN t.measure IS NULL THEN (t.qty + ?2) * 1000 "
        "ELSE COALESCE(t.qty_milli, t.qty * 1000) + COALESCE(f.qty_milli, f.qty * 1000) END, "
        "line_total_minor = t.line_total_minor + ?3, "
        "vat_removed_minor = t.vat_removed_minor + f.vat_removed_minor, "
        "cost_minor = t.cost_minor + f.cost_minor, "
        "cost_stamped = t.cost_stamped AND f.cost_stamped, updated_at = ?4 "
        "FROM (SELECT qty, qty_milli, vat_removed_minor, cost_minor, cost_stamped "
        "FROM order_items WHERE id = ?5) AS f WHERE t.id = ?1");
    bind_text(grow, 1, *p.merge_into_order_item_id);
    grow.bind(2, p.qty);
    grow.bind(3, p.line_total_minor);
    bind_text(grow, 4, at);
    bind_text(grow, 5, p.order_item_id);
    grow.exec();
    // Its comps, voids, discounts, kitchen ticket entries and kitchen calls now name the target,
    // so none names a line that is gone; a ticket or call that named both names the target once.
    for (const char* sql : {"UPDATE comps SET order_item_id = ?2 WHERE order_item_id = ?1",
                            "UPDATE voids SET order_item_id = ?2 WHERE order_item_id = ?1",
                            "UPDATE discounts SET order_item_id = ?2 WHERE order_item_id = ?1",
                            "UPDATE OR IGNORE kds_ticket_items SET order_item_id = ?2 "
                            "WHERE order_item_id = ?1",
                            "UPDATE ticket_flags SET order_item_ids = (SELECT json_group_array("
                            "DISTINCT CASE WHEN j.value = ?1 THEN ?2 ELSE j.value END) "
                            "FROM json_each(ticket_flags.order_item_ids) j) "
                            "WHERE order_item_ids IS NOT NULL AND EXISTS (SELECT 1 FROM "
                            "json_each(ticket_flags.order_item_ids) j WHERE j.value = ?1)"}) {
      auto& name = replay.statement(sql);
      bind_text(name, 1, p.order_item_id);
      bind_text(name, 2, *p.merge_into_order_item_id);
      name.exec();
    }
    // The folded line's modifiers go with it; the target carries the same ones already.
    for (const char* sql : {"DELETE FROM kds_ticket_items WHERE order_item_id = ?1",
                            "DELETE FROM order_item_modifiers WHERE order_item_id = ?1",
                            "DELETE FROM order_items WHERE id = ?1"}) {
      auto& drop = replay.statement(sql);
      bind_text(drop, 1, p.order_item_id);
      drop.exec();
    }
    return {};
  }
  if (p.new_order_item_id) return move_part_of_line(replay, event, p);
  // The whole line moves: its modifiers follow by key, its discounts stay with the order they
  // were given on.
  auto& move = replay.statement(
      "UPDATE order_items SET order_id = ?2, qty = ?3, line_total_minor = ?4, updated_at = ?5 "
      "WHERE id = ?1");
  bind_text(move, 1, p.order_item_id);
  bind_text(move, 2, p.to_order_id);
  move.bind(3, p.qty);
  move.bind(4, p.line_total_minor);
  bind_text(move, 5, at);
  move.exec();
  return {};
}

}  // namespace

Applied item_share_added(Replay& replay, const records::Event& event,
                         const records::ItemShareAddedPayload& p) {
  auto& s = replay.statement(
      "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, "
      "unit_price_minor, line_total_minor, status, source, vat_bp, created_at, updated_at) "
      "VALUES (?1, ?2, 'share', ?3, ?4, 1, ?5, ?5, 'no_kitchen', 'share', ?6, ?7, ?7)");
  bind_text(s, 1, p.order_item_id);
  bind_text(s, 2, *event.order_id);
  bind_text(s, 3, p.brand);
  bind_text(s, 4, p.name);
  s.bind(5, p.amount_minor);
  if (p.vat_bp)
    s.bind(6, *p.vat_bp);
  else
    s.bind(6);
  bind_text(s, 7, event.created_at);
  s.exec();
  return {};
}

}  // namespace corvanto::projection::arms
