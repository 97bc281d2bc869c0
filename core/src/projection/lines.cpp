// Order lines and what hangs off them: modifiers, voids, comps and discounts. Every change to a
// line's quantity, components or status works the stock reservations of the units it draws on out
// again, so open orders keep holding exactly what their live lines need.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "projection/apply.hpp"
#include "projection/arms_lines.hpp"
#include "projection/stock_sales.hpp"
#include "util/try.hpp"

namespace corvanto::projection {
namespace {

// A component list as its column text; an empty list is no text at all.
std::optional<std::string> line_components_text(
    const std::vector<records::StampedStockComponent>& components) {
  // Leaving the column without text lets a reader tell a line with nothing stamped by a null check
  // alone, as the modifier copy in a line transfer does before it parses the text.
  if (components.empty()) return std::nullopt;
  return records::to_text(components);
}

// The line's reservation moves by what the change made it draw, read before and after it.
Applied shift_line_reservation(Replay& replay, const std::string& order_item_id,
                               const stock::Held& before, const std::string& at) {
  // This reads the tables as they stand now, so the caller must have written its change already,
  // and must have taken `before` ahead of that write. A line that held 2 of a unit and now needs 5
  // moves the reservation by 3; one that held 5 and now needs none gives all 5 back.
  const auto after = TRY(stock::held_by_line(replay.conn(), order_item_id));
  TRY(stock::shift_reservations(replay.conn(), before, after, at));
  return {};
}

}  // namespace

// SQLiteCpp reports a failed bind or exec by throwing, so all the work on the statement runs
// inside the guard and callers get a result they can pass through TRY. Stock is not touched here:
// whoever adds a modifier to a line must shift the line's reservation afterwards.
db::Result<void> insert_modifier(Replay& replay, const std::string& order_item_id,
                                 const records::StampedModifier& modifier, const std::string& at) {
  return db::guard([&] {
    auto& s = replay.statement(
        "INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, modifier_id, "
        "name, price_delta_minor, kind, stock_components, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // The text sits in a named local so that it outlives the exec below, however the bind holds on
    // to it.
    const auto components = line_components_text(modifier.stock_components);
    bind_text(s, 1, modifier.id);
    bind_text(s, 2, order_item_id);
    bind_text(s, 3, modifier.group_id);
    bind_text(s, 4, modifier.modifier_id);
    bind_text(s, 5, modifier.name);
    s.bind(6, modifier.price_delta_minor);
    // A modifier without a kind is written as "add", so rows from here carry a kind and a later
    // read can take the column as a string without a null check. The literal lives as long as the
    // program, which is what binding without a copy needs.
    if (modifier.kind)
      bind_text(s, 7, *modifier.kind);
    else
      s.bindNoCopy(7, "add");
    bind_text(s, 8, components);
    // The time is the caller's choice: the event's own for a new modifier, the source modifier's
    // creation time when a line is copied to another order.
    bind_text(s, 9, at);
    s.exec();
  });
}

// For callers that hold only a connection. The Replay built here lasts for this one call, and the
// row is written by the overload above, so both ways in store the same thing.
db::Result<void> insert_modifier(SQLite::Database& conn, const std::string& order_item_id,
                                 const records::StampedModifier& modifier, const std::string& at) {
  Replay replay(conn);
  return insert_modifier(replay, order_item_id, modifier, at);
}

namespace arms {

// Writes the line, then its modifiers, then the reservation, because what the line holds is read
// back from those rows. The event must carry an order id, which is dereferenced unchecked here.
Applied item_added(Replay& replay, const records::Event& event,
                   const records::ItemAddedPayload& p) {
  const std::string& at = event.created_at;
  // Outside lines go to the kitchen only when they name the area that makes them.
  const bool no_kitchen = p.no_kitchen || (p.source && !p.prep_area);
  const auto components = line_components_text(p.stock_components);
  // Without a thousandths figure the quantity is taken as whole pieces: qty 3 is stored as 3000.
  // ?26 fills both timestamps, so a fresh line has equal creation and update times.
  auto& s = replay.statement(
      "INSERT INTO order_items (id, order_id, external_id, catalog_item_id, brand, name, "
      "name_i18n, qty, qty_milli, measure, price_basis, unit_price_minor, line_total_minor, "
      "daypart, course, seat, status, note, to_go, source, prep_area, vat_bp, vat_bp_natural, "
      "vat_removed_minor, stock_components, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, COALESCE(?9, ?8 * 1000), ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
      "?20, ?21, ?22, ?23, ?24, ?25, ?26, ?26)");
  bind_text(s, 1, p.order_item_id);
  bind_text(s, 2, *event.order_id);
  bind_text(s, 3, p.external_id);
  bind_text(s, 4, p.catalog_item_id);
  bind_text(s, 5, p.brand);
  bind_text(s, 6, p.name);
  bind_text(s, 7, p.name_i18n);
  s.bind(8, p.qty);
  bind_number(s, 9, p.qty_milli);
  bind_text(s, 10, p.measure);
  // A basis of one unit is stored as none, which readers take as one.
  bind_number(s, 11, p.price_basis && *p.price_basis >= 2 ? p.price_basis : std::nullopt);
  s.bind(12, p.unit_price_minor);
  s.bind(13, p.line_total_minor);
  bind_text(s, 14, p.daypart);
  bind_number(s, 15, p.course);
  bind_number(s, 16, p.seat);
  s.bindNoCopy(17, no_kitchen ? "no_kitchen" : "pending");
  bind_text(s, 18, p.note);
  s.bind(19, p.to_go ? 1 : 0);
  bind_text(s, 20, p.source);
  bind_text(s, 21, p.prep_area);
  bind_number(s, 22, p.vat_bp);
  bind_number(s, 23, p.vat_bp_natural);
  // Stored as 0 rather than null because merging two lines adds this column up in SQL, where null
  // plus a number is null.
  s.bind(24, p.vat_removed_minor.value_or(0));
  bind_text(s, 25, components);
  bind_text(s, 26, at);
  s.exec();

  // The first modifier that fails ends the arm with its error, before any reservation is worked
  // out.
  for (const auto& modifier : p.modifiers) TRY(insert_modifier(replay, p.order_item_id, modifier, at));
  // A new line draws only what it and its modifiers were stamped with: with nothing stamped it
  // holds nothing, whatever units the venue keeps.
  const bool draws = !p.stock_components.empty() ||
                     std::ranges::any_of(p.modifiers, [](const records::StampedModifier& m) {
                       return !m.stock_components.empty();
                     });
  // The line did not exist before this event, so the empty `before` makes everything it now draws
  // count as new.
  if (draws) TRY(shift_line_reservation(replay, p.order_item_id, {}, at));
  return touch_order_row(replay, *event.order_id, at);
}

// The payload's list replaces the whole set and is not merged with it: a modifier left out of the
// list is gone afterwards, and an empty list leaves the line with none.
Applied item_modifiers_changed(Replay& replay, const records::Event& event,
                               const records::ItemModifiersChangedPayload& p) {
  const std::string& at = event.created_at;
  // What the old modifiers drew is read before their rows go.
  const auto before = TRY(stock::held_by_line(replay.conn(), p.order_item_id));
  auto& clear = replay.statement("DELETE FROM order_item_modifiers WHERE order_item_id = ?1");
  bind_text(clear, 1, p.order_item_id);
  clear.exec();
  for (const auto& modifier : p.modifiers) TRY(insert_modifier(replay, p.order_item_id, modifier, at));
  // Old and new sets are compared in one step, so a component drawn by both is not released and
  // reserved again.
  TRY(shift_line_reservation(replay, p.order_item_id, before, at));

  // The new total comes from the payload and is not summed from the modifiers. A missing VAT
  // figure keeps the stored one, while an explicit 0 overwrites it.
  auto& total = replay.statement(
      "UPDATE order_items SET line_total_minor = ?2, updated_at = ?3, "
      "vat_removed_minor = COALESCE(?4, vat_removed_minor) WHERE id = ?1");
  bind_text(total, 1, p.order_item_id);
  total.bind(2, p.line_total_minor);
  bind_text(total, 3, at);
  bind_number(total, 4, p.vat_removed_minor);
  total.exec();
  // This tests whether the payload has the flag, not what it says: absent leaves the column alone,
  // present and false writes 0.
  if (p.to_go) {
    auto& to_go =
        replay.statement("UPDATE order_items SET to_go = ?2, updated_at = ?3 WHERE id = ?1");
    bind_text(to_go, 1, p.order_item_id);
    to_go.bind(2, *p.to_go ? 1 : 0);
    bind_text(to_go, 3, at);
    to_go.exec();
  }
  return {};
}

// The old holding has to be read first, since the update overwrites the quantity it is worked out
// from.
Applied item_qty_changed(Replay& replay, const records::Event& event,
                         const records::ItemQtyChangedPayload& p) {
  const auto before = TRY(stock::held_by_line(replay.conn(), p.order_item_id));
  // The two fallbacks differ. A missing qty_milli is worked out from the new quantity, so a change
  // from 2 to 5 stores 5000 and never keeps the old 2000; a missing VAT figure keeps what the row
  // had.
  auto& s = replay.statement(
      "UPDATE order_items SET qty = ?2, qty_milli = COALESCE(?3, ?2 * 1000), "
      "line_total_minor = ?4, updated_at = ?5, "
      "vat_removed_minor = COALESCE(?6, vat_removed_minor) WHERE id = ?1");
  bind_text(s, 1, p.order_item_id);
  s.bind(2, p.qty);
  bind_number(s, 3, p.qty_milli);
  s.bind(4, p.line_total_minor);
  bind_text(s, 5, event.created_at);
  bind_number(s, 6, p.vat_removed_minor);
  s.exec();
  return shift_line_reservation(replay, p.order_item_id, before, event.created_at);
}

// A course has no bearing on quantity, components or status, so no reservation is read or moved.
// The column is set without COALESCE, so the payload's value replaces the old one even when it is
// empty.
Applied item_course_set(Replay& replay, const records::Event& event,
                        const records::ItemCourseSetPayload& p) {
  auto& s = replay.statement("UPDATE order_items SET course = ?2, updated_at = ?3 WHERE id = ?1");
  bind_text(s, 1, p.order_item_id);
  bind_number(s, 2, p.course);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

Applied item_note_changed(Replay& replay, const records::Event& event,
                          const records::ItemNoteChangedPayload& p) {
  // As with the course, the payload's note replaces the old one outright and stock is left alone.
  auto& s = replay.statement("UPDATE order_items SET note = ?2, updated_at = ?3 WHERE id = ?1");
  bind_text(s, 1, p.order_item_id);
  bind_text(s, 2, p.note);
  bind_text(s, 3, event.created_at);
  s.exec();
  return {};
}

Applied item_removed(Replay& replay, const records::Event& event,
                     const records::ItemRemovedPayload& p) {
  const std::string& at = event.created_at;
  // Once the rows are deleted there is nothing left to work the holding out from, so it is kept
  // here until the end.
  const auto before = TRY(stock::held_by_line(replay.conn(), p.order_item_id));
  // Discounts on the line go with it, taken off or not.
  for (const char* sql : {"DELETE FROM discounts WHERE order_item_id = ?1",
                          "DELETE FROM order_item_modifiers WHERE order_item_id = ?1",
                          "DELETE FROM order_items WHERE id = ?1"}) {
    // The line's own row is last in the list, so its discounts and modifiers are never left naming
    // a line that is already gone.
    auto& s = replay.statement(sql);
    bind_text(s, 1, p.order_item_id);
    s.exec();
  }
  TRY(touch_order_row(replay, *event.order_id, at));
  // The line no longer exists, so the holding afterwards is known to be empty and is passed as
  // such without another read. Everything in `before` is released.
  TRY(stock::shift_reservations(replay.conn(), before, {}, at));
  return {};
}

// The line and its modifiers stay in their tables; only the status changes, and the voids row
// records the amount, the reason and who did it.
Applied item_voided(Replay& replay, const records::Event& event,
                    const records::ItemVoidedPayload& p) {
  const std::string& at = event.created_at;
  const auto before = TRY(stock::held_by_line(replay.conn(), p.order_item_id));
  auto& status =
      replay.statement("UPDATE order_items SET status = 'voided', updated_at = ?2 WHERE id = ?1");
  bind_text(status, 1, p.order_item_id);
  bind_text(status, 2, at);
  status.exec();
  // This must follow the status update, because it is the new status that stops the line from
  // holding stock.
  TRY(shift_line_reservation(replay, p.order_item_id, before, at));
  // The voids row is not written until after this call, so the void's id, reason and staff member
  // are handed over as arguments.
  if (p.made)
    TRY(stock::apply_void_made(replay.conn(), p.void_id, p.order_item_id, p.reason,
                               p.voided_by_staff_id, at));
  auto& row = replay.statement(
      "INSERT INTO voids (id, order_item_id, amount_minor, reason, staff_id, "
      "approved_by_staff_id, approved_permission, was_fired, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  bind_text(row, 1, p.void_id);
  bind_text(row, 2, p.order_item_id);
  row.bind(3, p.amount_minor);
  bind_text(row, 4, p.reason);
  bind_text(row, 5, p.voided_by_staff_id);
  // This one call fills two placeholders, 6 for the approver and 7 for the permission, which is
  // why the next bind is 8.
  bind_approval(row, 6, p.approved_by_staff_id, "order.void");
  row.bind(8, p.was_fired ? 1 : 0);
  bind_text(row, 9, at);
  row.exec();
  return {};
}

// A comped line is no longer live, so it stops reserving at once.
Applied item_comped(Replay& replay, const records::Event& event,
                    const records::ItemCompedPayload& p) {
  const std::string& at = event.created_at;
  // Read while the line still has its old status; after the update below, what it held could no
  // longer be worked out.
  const auto before = TRY(stock::held_by_line(replay.conn(), p.order_item_id));
  auto& status =
      replay.statement("UPDATE order_items SET status = 'comped', updated_at = ?2 WHERE id = ?1");
  bind_text(status, 1, p.order_item_id);
  bind_text(status, 2, at);
  status.exec();
  auto& row = replay.statement(
      "INSERT INTO comps (id, order_item_id, amount_minor, reason, staff_id, "
      "approved_by_staff_id, approved_permission, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  bind_text(row, 1, p.comp_id);
  bind_text(row, 2, p.order_item_id);
  row.bind(3, p.amount_minor);
  bind_text(row, 4, p.reason);
  bind_text(row, 5, p.comped_by_staff_id);
  // Fills placeholders 6 and 7, so the timestamp goes to 8.
  bind_approval(row, 6, p.approved_by_staff_id, "order.comp");
  bind_text(row, 8, at);
  row.exec();
  // The comps row plays no part in the reservation; what matters is that the status was written
  // before this reads the line again.
  return shift_line_reservation(replay, p.order_item_id, before, at);
}

Applied discount_applied(Replay& replay, const records::Event& event,
                         const records::DiscountAppliedPayload& p) {
  // The origin keeps its declared key order in the column; readers find "kind" first.
  const std::optional<std::string> origin =
      p.origin ? std::optional<std::string>(records::to_text(*p.origin)) : std::nullopt;
  // The name is kept in a local so that its text is still there when the statement runs.
  const std::string kind = variant_name(p.kind);
  auto& s = replay.statement(
      "INSERT INTO discounts (id, order_id, order_item_id, kind, value, amount_minor, reason, "
      "staff_id, approved_by_staff_id, approved_permission, created_at, origin) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  bind_text(s, 1, p.discount_id);
  bind_text(s, 2, *event.order_id);
  bind_text(s, 3, p.order_item_id);
  bind_text(s, 4, kind);
  s.bind(5, p.value);
  s.bind(6, p.amount_minor);
  bind_text(s, 7, p.reason);
  bind_text(s, 8, p.applied_by_staff_id);
  // Takes placeholders 9 and 10, so the timestamp follows at 11. A change to the column list has
  // to keep the approver and the permission side by side.
  bind_approval(s, 9, p.approved_by_staff_id, "order.discount");
  bind_text(s, 11, event.created_at);
  bind_text(s, 12, origin);
  s.exec();
  return {};
}

// The row is kept and only marked, so readers of discounts must look at `removed`. Applying the
// same removal twice leaves the same row.
Applied discount_removed(Replay& replay, const records::Event&,
                         const records::DiscountRemovedPayload& p) {
  auto& s = replay.statement("UPDATE discounts SET removed = 1 WHERE id = ?1");
  bind_text(s, 1, p.discount_id);
  s.exec();
  return {};
}

}  // namespace arms
}  // namespace corvanto::projection
