// The checks every purchasing command shares, each with its one sentence.
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <algorithm>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/tax.hpp"
#include "db/statement_cache.hpp"
#include "engine/purchasing/purchasing.hpp"
#include "engine/purchasing/refusals.hpp"
#include "permissions/authorize.hpp"
#include "queries/purchasing/purchasing.hpp"
#include "util/int128.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::purchasing {

namespace {

// Both ends count: 1 and kSafe pass, 0 and kSafe + 1 fail. The non-negative twin below differs
// only in letting 0 through, which a cost may be and a quantity may not.
bool safe_positive(std::int64_t v) { return v >= 1 && v <= kSafe; }
bool safe_non_negative(std::int64_t v) { return v >= 0 && v <= kSafe; }

// A stock unit as a purchase line sees it; none when it has no row or is archived.
struct ActiveUnit {
  std::optional<std::string> name;
  std::optional<std::string> unit;
  std::optional<std::string> mode;
};

// Two kinds of absence stay apart: a storage failure comes back as the error of the Result, while
// a missing or archived unit is a successful empty optional that validate_lines turns into its own
// refusal.
Result<std::optional<ActiveUnit>> active_unit(SQLite::Database& conn, const std::string& id) {
  return db::guard([&]() -> std::optional<ActiveUnit> {
    db::KeptStatement kept(conn,
                           "SELECT name, unit, mode FROM stock_units WHERE id = ?1 AND archived_at IS NULL");
    auto& q = *kept;
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    // NULL stays none instead of becoming an empty string, because the callers compare these
    // columns as optionals.
    const auto text = [&](int i) -> std::optional<std::string> {
      if (q.getColumn(i).isNull()) return std::nullopt;
      return q.getColumn(i).getString();
    };
    return ActiveUnit{text(0), text(1), text(2)};
  });
}

}  // namespace

// The permission is tested before the switches, so an actor without it is refused for that and not
// told which module is off. The first switch that is off ends the loop and gives its key to the
// message.
Result<void> enabled(SQLite::Database& conn, const std::string& actor, Permission permission) {
  TRY(permissions::authorize(conn, actor, permission));
  for (const auto* module : {&config::row::inventory_enabled, &config::row::purchasing_enabled})
    if (!TRY(config::read(conn, *module))) return refuse(fmt::format("{} is off", module->key));
  return {};
}

Result<Money> money(SQLite::Database& conn) {
  const auto stamp = TRY(config::money_stamp(conn));
  const auto& code = stamp.currency;
  // Plain byte comparison, so only ASCII capitals count: "EUR" passes, "eur" and "EURO" do not.
  const bool letters = code && code->size() == 3 &&
                       std::all_of(code->begin(), code->end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!letters || !stamp.digits)
    return refuse("configure the venue currency and its minor-unit digits before purchasing");
  return Money{*code, *stamp.digits};
}

// For a stored revision 3 only 3 passes. A new document is checked as 0 against 0. An expectation
// of -1 becomes 2^64 - 1 and fails the range test, and kSafe itself fails because adding 1 would
// leave the range.
Result<void> revision(std::int64_t expected, std::int64_t stored) {
  // Unsigned, so a negative expectation fails too; the next revision must stay a safe integer.
  if (static_cast<std::uint64_t>(expected) < static_cast<std::uint64_t>(kSafe) && expected == stored)
    return {};
  return refuse(Code::IllegalState, "this document changed — reload before saving");
}

// Existence has to be settled first, since the revision is read from the order. A missing order is
// refused as Invariant, a stale one as IllegalState.
Result<records::PurchaseOrder> require_order(SQLite::Database& conn, const std::string& id,
                                             std::int64_t expected_revision) {
  auto order = TRY(corvanto::purchasing::order(conn, id));
  if (!order) return refuse("no such purchase order");
  TRY(revision(expected_revision, order->revision));
  return std::move(*order);
}

Result<records::Supplier> active_supplier(SQLite::Database& conn, const std::string& id) {
  auto supplier = TRY(corvanto::purchasing::supplier(conn, id));
  if (!supplier) return refuse("no such supplier");
  if (supplier->archived) return refuse("this supplier is archived");
  return std::move(*supplier);
}

// Lines are changed while they are checked, so a refusal halfway leaves the earlier ones already
// normalised. Callers pass the lines of a document they are still building and drop it on failure.
Result<void> validate_lines(SQLite::Database& conn, std::vector<records::PurchaseLine>& lines) {
  if (lines.empty() || lines.size() > 200) return refuse("a purchase order needs 1 to 200 lines");
  // These views point into the ids of the lines themselves, so the loop must not resize the vector
  // or rewrite an id.
  std::vector<std::string_view> ids;
  // The products need the wider type: a quantity and a cost each near 2^53 multiply to about
  // 2^106, far past 64 bits.
  i128 total = 0;
  for (auto& line : lines) {
    // A code of nothing but blanks is stored as none, so later readers have one form of "no code"
    // to deal with.
    if (line.supplier_sku) {
      const auto code = util::utf8::trim(*line.supplier_sku);
      if (code.empty())
        line.supplier_sku.reset();
      else
        line.supplier_sku = std::string(code);
    }
    if (!util::is_uuid_text(line.id)) return refuse("a purchasing id must be a UUID");
    if (std::find(ids.begin(), ids.end(), line.id) != ids.end())
      return refuse("duplicate purchase line id");
    ids.push_back(line.id);
    if (!safe_positive(line.qty_milli))
      return refuse("purchase quantity must be a positive safe integer");
    if ((line.unit_cost_minor && !safe_non_negative(*line.unit_cost_minor)) ||
        (line.pack_cost_minor && !safe_non_negative(*line.pack_cost_minor)))
      return refuse("purchase cost must be a non-negative safe integer");
    TRY(bounded_quote(line.qty_milli, line.unit_cost_minor, line.pack_milli, line.pack_cost_minor));
    i128 amount = 0;
    if (line.pack_milli) {
      // The sign test comes first because a pack size of 0 would divide by zero in the remainder.
      // With packs of 6000, a quantity of 24000 is 4 packs and passes, while 25000 is refused.
      if (!safe_positive(*line.pack_milli) || line.qty_milli % *line.pack_milli != 0)
        return refuse("order a whole number of packs");
    } else if (line.pack_cost_minor) {
      return refuse("a pack quote needs a pack size");
    }
    if (line.pack_milli && line.pack_cost_minor) {
      const i128 pack = *line.pack_milli;
      // The pack cost per 1000 milli, rounded half up by doubling both sides of the division. A
      // pack of 6000 costing 1000 gives (2000000 + 6000) / 12000 = 167, from an exact 166.67. The
      // line must state this very figure as its unit cost.
      const i128 share = (i128{*line.pack_cost_minor} * 2000 + pack) / (2 * pack);
      if (!line.unit_cost_minor || i128{*line.unit_cost_minor} != share)
        return refuse("unit cost does not match the pack quote");
      // Counted from whole packs, not from the rounded unit cost, which would drift: 4 packs at
      // 1000 make 4000, whereas 24 units at 167 would make 4008.
      amount = i128{line.qty_milli / *line.pack_milli} * *line.pack_cost_minor;
    } else if (line.unit_cost_minor) {
      // Rounds half up to a whole minor unit: 1500 milli at 333 is 499.5, and (499500 + 500) /
      // 1000 gives 500.
      amount = (i128{line.qty_milli} * *line.unit_cost_minor + 500) / 1000;
    }
    // A line without any cost adds 0 and is still valid. Testing the sum after each line keeps it
    // small enough that the next addition cannot overflow.
    total += amount;
    if (total > kSafe) return refuse("purchase total exceeds the supported range");
    const auto unit = TRY(active_unit(conn, line.stock_unit_id));
    if (!unit) return refuse("purchase line is not an active stock unit");
    if (unit->mode == "expanded") return refuse("a made-to-order unit cannot be purchased");
    // The quantity was entered in the line's measure, so if the unit has since moved to another
    // one the same number would mean a different amount.
    if (line.measure != unit->unit) return refuse("the stock unit's measure changed — reload the line");
    // The stock unit's name replaces whatever the line carried. Only when the unit has none does
    // the line's own name stand, and then it must not be blank.
    if (unit->name && !unit->name->empty()) line.name = *unit->name;
    if (util::utf8::trim(line.name).empty()) return refuse("a purchase line needs a name");
  }
  return {};
}

Drafts draft(const records::Supplier& supplier) {
  return Drafts{engine::draft(projection::TypeCarrying<records::Supplier>("purchasing.supplier_saved"),
                              std::nullopt, supplier)};
}

Drafts draft(projection::TypeCarrying<records::PurchaseOrder> type,
             const records::PurchaseOrder& order) {
  return Drafts{engine::draft(type, std::nullopt, order)};
}

Drafts draft(const records::PurchaseReceipt& receipt) {
  return Drafts{engine::draft(std::nullopt, receipt)};
}

// Returns the bare draft, not a Drafts list, and leaves the event type to the caller, where the
// supplier overload of draft fixes it.
records::EventDraft system(projection::TypeCarrying<records::Supplier> type,
                           const records::Supplier& supplier) {
  return engine::draft(type, std::nullopt, supplier);
}

Result<void> require_writer(Context& ctx) {
  return enabled(ctx.conn, ctx.actor(), Permission::PurchasingWrite);
}

Result<void> require_reader(Context& ctx) {
  return enabled(ctx.conn, ctx.actor(), Permission::PurchasingRead);
}

// The general writer check runs first, so a missing permission or a switched-off module is
// reported ahead of the question of ownership. Only the exact value "backoffice" blocks the save.
Result<void> require_supplier_writer(Context& ctx) {
  TRY(require_writer(ctx));
  if (TRY(config::read(ctx.conn, config::row::purchasing_authority)) == "backoffice")
    return refuse(Code::IllegalState, "the backoffice owns purchasing approval");
  return {};
}

}  // namespace corvanto::engine::purchasing
