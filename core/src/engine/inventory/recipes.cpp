// A unit's settings and its recipe: what one batch consumes, what it makes and whether the unit
// is made ahead ("stocked") or resolved into its ingredients at each sale ("expanded").
#include <set>

#include <SQLiteCpp/Statement.h>

#include "catalog/lookup.hpp"
#include "catalog/measure.hpp"
#include "db/statement_cache.hpp"
#include "engine/inventory/inventory.hpp"
#include "permissions/authorize.hpp"
#include "queries/purchasing/open_lines.hpp"
#include "queries/stock/draws.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::inventory {

namespace {

std::unexpected<EngineError> refuse_setting(std::string_view message) {
  return std::unexpected(reject(records::RejectionCode::Invariant, std::string(message)));
}

// The settings of a unit that a change is tested against.
struct UnitSettings {
  std::string unit;  // NULL read as ""
  std::string mode;  // NULL read as ""
  // None means no level is stored, which the comparison of the two levels treats as nothing to
  // compare.
  std::optional<std::int64_t> reorder_milli;
  std::optional<std::int64_t> par_milli;
  std::optional<std::int64_t> on_hand_milli;
  std::int64_t reserved_milli = 0;
};

// An id without a row gives the defaults: empty texts, no levels and nothing reserved. Callers
// that care about the difference have to test for the unit first.
Result<UnitSettings> unit_settings(SQLite::Database& conn, const std::string& id) {
  return db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT COALESCE(unit, ''), COALESCE(mode, ''), reorder_milli, "
                           "par_milli, on_hand_milli, reserved_milli FROM stock_units WHERE id = ?1");
    auto& q = *kept;
    q.bind(1, id);
    UnitSettings row;
    if (!q.executeStep()) return row;
    row.unit = q.getColumn(0).getString();
    row.mode = q.getColumn(1).getString();
    if (!q.getColumn(2).isNull()) row.reorder_milli = q.getColumn(2).getInt64();
    if (!q.getColumn(3).isNull()) row.par_milli = q.getColumn(3).getInt64();
    if (!q.getColumn(4).isNull()) row.on_hand_milli = q.getColumn(4).getInt64();
    row.reserved_milli = q.getColumn(5).getInt64();
    return row;
  });
}

// The unit itself is left out, so sending its own code again is no clash, and archived units give
// up their claim on a code. The comparison is exact, so the caller strips white space first.
db::Result<bool> pack_code_taken(SQLite::Database& conn, const std::string& id,
                             const std::string& code) {
  return db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT EXISTS (SELECT 1 FROM stock_units WHERE pack_code = ?1 "
                           "AND id <> ?2 AND archived_at IS NULL)");
    auto& q = *kept;
    q.bind(1, code);
    q.bind(2, id);
    // A SELECT EXISTS yields exactly one row, so the step's result needs no test.
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  });
}

// Whether another expanded unit lists this one among its components.
db::Result<bool> listed_by_expanded(SQLite::Database& conn, const std::string& id) {
  return db::guard([&] {
    db::KeptStatement kept(conn,
                           "SELECT EXISTS (SELECT 1 FROM stock_units WHERE mode = 'expanded' "
                           "AND id <> ?1 AND instr(components, ?2) > 0)");
    auto& q = *kept;
    q.bind(1, id);
    // The id is searched for in the stored JSON text together with its quotes, so that unit:a does
    // not match inside "unit:ab".
    q.bind(2, "\"" + id + "\"");
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  });
}

// A level in force: the one sent when above 0, else, when none was sent, the stored one.
std::optional<std::int64_t> level_in_force(const std::optional<std::int64_t>& sent,
                                           const std::optional<std::int64_t>& stored) {
  // A sent 0 switches the level off instead of falling back to the stored one: with a par of 5000
  // stored and 0 sent there is no par left to compare the reorder point with.
  if (sent) return *sent > 0 ? sent : std::nullopt;
  return stored;
}

}  // namespace

// The outer optional tells a missing row from a row without a recipe; the latter comes back with
// empty components and no yield or mode.
Result<std::optional<StoredRecipe>> stored_recipe(SQLite::Database& conn,
                                                  const std::string& stock_unit_id) {
  return db::guard([&]() -> std::optional<StoredRecipe> {
    db::KeptStatement kept(conn,
                           "SELECT components, yield_milli, mode FROM stock_units WHERE id = ?1");
    auto& q = *kept;
    q.bind(1, stock_unit_id);
    if (!q.executeStep()) return std::nullopt;
    StoredRecipe recipe;
    // A NULL list and one that does not parse both end up empty, so callers treat either as having
    // no recipe.
    if (!q.getColumn(0).isNull()) recipe.components = stock::parse_components(q.getColumn(0).getString());
    if (!q.getColumn(1).isNull()) recipe.yield_milli = q.getColumn(1).getInt64();
    if (!q.getColumn(2).isNull()) recipe.mode = q.getColumn(2).getString();
    return recipe;
  });
}

// Merges the sent parts with the stored ones, then tests the merged recipe in widening steps: its
// own figures, the product it may belong to, its direct components, everything reachable through
// them, and last the units that list it. The first failure is returned, and nothing is written.
Result<void> validate_recipe(SQLite::Database& conn, const std::string& stock_unit_id,
                             const std::optional<std::vector<records::StampedStockComponent>>& components,
                             const std::optional<std::int64_t>& yield_milli,
                             const std::optional<std::string>& mode) {
  TRY(require_recipes_on(conn));
  // A unit without a row counts as having an empty recipe, so the same tests work when all the
  // parts come from the change itself.
  const auto stored = TRY(stored_recipe(conn, stock_unit_id)).value_or(StoredRecipe{});
  // An empty list clears the recipe, whatever else is sent.
  if (components && components->empty()) return {};
  const auto& listed = components ? *components : stored.components;
  if (listed.empty()) return refuse_setting("a yield or a mode needs components to go with them");
  // A sent yield wins even when it is 0 or negative; it is then refused below instead of being
  // quietly replaced by the stored one.
  const auto yield = yield_milli ? yield_milli : stored.yield_milli;
  if (!yield || *yield <= 0) return refuse_setting("a recipe needs what one batch makes");
  // With no mode sent or stored the recipe is judged as stocked. A stored mode is tested like a
  // sent one.
  const std::string made = mode ? *mode : stored.mode.value_or("stocked");
  if (made != "stocked" && made != "expanded") return refuse_setting("a made unit is stocked or expanded");

  if (stock_unit_id.starts_with("item:")) {
    if (made != "stocked")
      return refuse_setting("a product's own unit is made ahead and counted — stocked, never expanded");
    const std::string rest = stock_unit_id.substr(5);
    // Splits at the first colon only, so the item id may hold colons itself:
    // item:acme:burger:large looks up "burger:large" under "acme". Without a second colon there is
    // nothing to look up and the catalog test is skipped.
    if (const auto colon = rest.find(':'); colon != std::string::npos) {
      const auto found = TRY(catalog::lookup(conn, rest.substr(0, colon), rest.substr(colon + 1),
                                             db::ActiveStatements::for_connection(conn)));
      // Only an item that is found and has components of its own refuses the recipe; any other
      // lookup result lets it through.
      if (const auto* item = std::get_if<catalog::Found>(&found);
          item && !item->item.stock_components.empty())
        return refuse_setting(
            "this product already lists its components on the catalog item — one list, in one place");
    }
  }

  // Tests the direct components alone. Each must be tracked, so an archived unit cannot be listed
  // even though its stored recipe can still be read.
  for (const auto& component : listed) {
    if (component.per_milli < 1) return refuse_setting("every component takes more than nothing");
    if (component.unit == stock_unit_id) return refuse_setting("a unit cannot be made from itself");
    if (!TRY(unit_exists(conn, component.unit)))
      return refuse_setting("no such stock unit: " + component.unit);
    const auto inner = TRY(stored_recipe(conn, component.unit));
    // Nesting is barred only between two expanded units; an expanded unit may contain a stocked
    // one, and a stocked one may contain an expanded one.
    if (made == "expanded" && inner && inner->mode == "expanded")
      return refuse_setting("an expanded unit cannot contain another expanded unit");
  }

  // The other units' stored recipes, with the new list standing in for this unit's own.
  std::vector<std::string> stack;
  for (const auto& component : listed) stack.push_back(component.unit);
  std::set<std::string> visited;
  // Depth-first walk through all that the new list leads to, with an explicit stack in place of
  // recursion.
  while (!stack.empty()) {
    const auto id = std::move(stack.back());
    stack.pop_back();
    // Reaching the unit itself proves a loop: if flour mix is to list dough and dough's stored
    // recipe lists flour mix, the walk pops dough, pushes flour mix and stops here.
    if (id == stock_unit_id) return refuse_setting("this recipe loops back to the unit it makes");
    // An ingredient shared by several recipes is followed once. This also ends the walk if stored
    // recipes form a loop that does not pass through this unit.
    if (!visited.insert(id).second) continue;
    if (const auto recipe = TRY(stored_recipe(conn, id)))
      for (const auto& component : recipe->components) stack.push_back(component.unit);
  }

  if (made == "expanded") {
    // The mirror of the component test above: this unit may already sit in another unit's expanded
    // list, which the walk downwards would not show.
    if (TRY(listed_by_expanded(conn, stock_unit_id)))
      return refuse_setting("an expanded unit cannot contain another expanded unit");
    const auto held = TRY(unit_settings(conn, stock_unit_id));
    // Applies only when the unit turns expanded; one that already is can have its recipe edited
    // whatever its figures are. An unknown on-hand passes as nothing held, while a negative one
    // blocks the change just as a positive one does.
    if (held.mode != "expanded" &&
        ((held.on_hand_milli && *held.on_hand_milli != 0) || held.reserved_milli != 0))
      return refuse_setting(
          "count it to zero or correct it out before making it expanded — an expanded unit holds "
          "no stock");
  }
  return {};
}

// Tests each part that was sent and copies it into the event; a part not sent stays unset there,
// which is different from one sent blank and carried as an empty string. The draft is built only
// after every test has passed.
Result<Drafts> inventory_update_unit(Context& ctx,
                                     const records::InventoryUpdateUnitPayload& payload) {
  const auto& id = payload.stock_unit_id;
  if (!TRY(unit_exists(ctx.conn, id))) return refuse_setting("not tracked");
  records::InventoryUnitUpdatedPayload event;
  event.stock_unit_id = id;
  if (payload.name) event.name = std::string(util::utf8::trim(*payload.name));
  if (payload.unit) {
    const auto measure = types::parse_measure(*payload.unit);
    if (measure.kind == types::Measure::Kind::not_a_unit)
      return refuse_setting("not a unit of measure this ledger knows");
    // The event carries the parsed measure's own word, not the text as typed. Input that is
    // neither a unit nor refused becomes an empty string.
    event.unit = measure.kind == types::Measure::Kind::unit ? measure.word : std::string();
  }
  if ((payload.unit || payload.mode) && TRY(corvanto::purchasing::has_open_line(ctx.conn, id))) {
    const auto stored = TRY(unit_settings(ctx.conn, id));
    // Compares the parsed word with the stored one, so sending the current measure or mode again
    // is allowed while an order is open; only a real change is refused.
    if ((event.unit && *event.unit != stored.unit) || (payload.mode && *payload.mode != stored.mode))
      return refuse_setting(
          "an open purchase order depends on this unit — close it before changing the measure or "
          "production mode");
  }
  if (payload.location) event.location = std::string(util::utf8::trim(*payload.location));
  // Zero is accepted; only negative sizes are refused.
  if (payload.pack_milli && *payload.pack_milli < 0)
    return refuse_setting("a pack cannot hold less than nothing");
  event.pack_milli = payload.pack_milli;
  if (payload.pack_code) {
    event.pack_code = util::utf8::without_white_space(*payload.pack_code);
    // A code left empty after stripping clashes with nothing, so both lookups are skipped and the
    // empty string goes into the event.
    if (!event.pack_code->empty()) {
      if (TRY(pack_code_taken(ctx.conn, id, *event.pack_code)))
        return refuse_setting("another stock unit's pack already carries that code");
      const auto hit = TRY(catalog::resolve_barcode(ctx.conn, *event.pack_code,
                                                    db::ActiveStatements::for_connection(ctx.conn)));
      // Any kind of catalog hit refuses the code, so that one scan cannot mean both a stock pack
      // and a product.
      if (!std::holds_alternative<catalog::BarcodeHit::None>(hit.value))
        return refuse_setting("that code already names a product in the catalog");
    }
  }
  // Must come before the levels are compared, because level_in_force would take a negative value
  // for a level switched off.
  if ((payload.reorder_milli && *payload.reorder_milli < 0) ||
      (payload.par_milli && *payload.par_milli < 0))
    return refuse_setting("a reorder level cannot be negative");
  // Sending one level is enough to compare the pair, the other being taken from the row. With
  // reorder 5000 and par 8000 stored, sending only a reorder of 9000 is refused because 8000 is
  // below it; equal levels pass.
  if (payload.reorder_milli || payload.par_milli) {
    const auto stored = TRY(unit_settings(ctx.conn, id));
    const auto reorder = level_in_force(payload.reorder_milli, stored.reorder_milli);
    const auto par = level_in_force(payload.par_milli, stored.par_milli);
    if (reorder && par && *par < *reorder)
      return refuse_setting("order up to must be at least the reorder point");
  }
  event.reorder_milli = payload.reorder_milli;
  event.par_milli = payload.par_milli;
  // The recipe switch is tested inside validate_recipe, so changing a name or a location does not
  // depend on it.
  if (payload.components || payload.yield_milli || payload.mode)
    TRY(validate_recipe(ctx.conn, id, payload.components, payload.yield_milli, payload.mode));
  event.components = payload.components;
  event.yield_milli = payload.yield_milli;
  event.mode = payload.mode;
  // An empty payload passes every test above untouched, since each one looks only at parts that
  // were sent, and is caught here.
  if (!payload.name && !payload.unit && !payload.location && !payload.pack_milli &&
      !payload.pack_code && !payload.reorder_milli && !payload.par_milli && !payload.components &&
      !payload.yield_milli && !payload.mode)
    return refuse_setting("nothing to change");
  // Applies to ids starting with "unit:" only; other units may have their name blanked.
  if (event.name && event.name->empty() && id.starts_with("unit:"))
    return refuse_setting("a custom stock unit needs a name");
  event.updated_by_staff_id = ctx.actor();
  return Drafts{draft(std::nullopt, event)};
}

}  // namespace corvanto::engine::inventory
