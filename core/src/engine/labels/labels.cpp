/*
 * Decides price-label and shelf-label commands by reading alone: a handler ends in a refusal or in
 * drafts, and no statement here writes to the database. may_record and may_change hold the
 * permission and module checks, which record, bind and unbind do not repeat, so those have to pass
 * first. bind and unbind reduce the label code to one spelling before held looks up the current
 * binding. bind then fills what the command left out from that binding and compares the result
 * with it to see whether there is anything to announce.
 */
#include "engine/labels/labels.hpp"

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "catalog/lookup.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/text.hpp"
#include "config/venue.hpp"
#include "engine/payload.hpp"
#include "permissions/authorize.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::labels {
namespace {

using Code = records::RejectionCode;

constexpr std::size_t kMaxSheetChars = 200;
constexpr std::size_t kMaxLayoutChars = 200;
constexpr std::size_t kMaxNameChars = 200;
constexpr std::size_t kMaxBarcodeChars = 64;
constexpr std::size_t kMaxCodeChars = 64;

constexpr std::string_view kNotInCatalog = "that item is not in the catalog";

using config::module_on;

Result<void> authorize_catalog_write(SQLite::Database& conn, const records::Command& command) {
  return permissions::authorize(conn, command.staff_id, Permission::CatalogWrite);
}

std::string trimmed(std::string_view text) { return std::string(config::trim(text)); }

// A key is exactly 64 lower-case hex digits. Nothing is trimmed or folded first, so an upper-case
// digit or a trailing space refuses it.
bool is_key(std::string_view key) {
  if (key.size() != 64) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The second item and split a bind resolves to, from the command and the carry-over candidate.
struct SecondHalf {
  std::optional<ShelfLabelItemRef> second;
  // Empty whenever second is empty. It can also be empty beside a second item, when that item is
  // carried over from a row whose split text held did not recognise.
  std::optional<ShelfLabelSplit> split;
};

// What the command names wins, and the candidate fills the gap. With A and B held as stacked,
// sending only a second item C gives C stacked; sending only a split of side_by_side gives B side
// by side; sending neither leaves B stacked; sending none leaves A alone. A second item put on an
// unsplit label without a split becomes side_by_side.
Result<SecondHalf> resolve_second(const ShelfLabelBindPayload& p,
                                  const std::optional<shelf_labels::Held>& now,
                                  const std::optional<ShelfLabelItemRef>& candidate) {
  const std::optional<ShelfLabelSplit> held_split = now ? now->split : std::nullopt;
  if (!p.split) {
    if (p.second) return SecondHalf{p.second, held_split ? held_split : ShelfLabelSplit::side_by_side};
    if (candidate) return SecondHalf{candidate, held_split};
    return SecondHalf{};
  }
  if (*p.split == ShelfLabelSplit::none) {
    if (p.second) return std::unexpected(invariant("a label that is not split shows one item"));
    return SecondHalf{};
  }
  if (p.second) return SecondHalf{p.second, p.split};
  if (candidate) return SecondHalf{candidate, p.split};
  // Also reached when the label did have a second item but bind dropped it as a candidate because
  // it had left the menu.
  return std::unexpected(invariant("a split label shows two items — name the second"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Price labels

Result<void> price_labels::may_record(Context& ctx) {
  TRY(authorize_catalog_write(ctx.conn, ctx.command));
  if (!TRY(config::read(ctx.conn, config::row::price_labels_enabled)))
    return std::unexpected(invariant("the Price labels module is switched off for this venue"));
  return {};
}

Result<Drafts> price_labels::record(Context& ctx, const PriceLabelRecordPayload& given) {
  auto& conn = ctx.conn;
  // Working copy: its strings are moved into the event below, while the caller's payload is const.
  auto payload = given;

  if (payload.labels.empty()) return std::unexpected(invariant("a run needs at least one label"));
  if (payload.labels.size() > kMaxLabels)
    return std::unexpected(invariant(fmt::format("a run is at most {} labels", kMaxLabels)));

  std::optional<std::string> sheet;
  if (payload.sheet) {
    std::string text = trimmed(*payload.sheet);
    if (config::char_count(text) > kMaxSheetChars)
      return std::unexpected(invariant("that is not a sheet this venue can use"));
    if (!text.empty()) sheet = std::move(text);
  }

  std::vector<PriceLabelPrint> kept;
  kept.reserve(payload.labels.size());
  // The first label that fails refuses the whole run, so a printed event never covers just part of
  // the command. Repeated labels are not merged: two entries for one item stay two entries, in the
  // order sent.
  for (auto& label : payload.labels) {
    if (!is_key(label.key))
      return std::unexpected(invariant("a label's key is not one Corvanto made"));
    std::string layout = trimmed(label.layout_id);
    if (layout.empty() || config::char_count(layout) > kMaxLayoutChars)
      return std::unexpected(invariant("that layout is not one this venue can use"));
    std::string name = trimmed(label.name);
    if (config::char_count(name) > kMaxNameChars)
      return std::unexpected(invariant("a label's name is too long"));
    std::optional<std::string> barcode;
    if (label.barcode) {
      std::string text = trimmed(*label.barcode);
      if (config::char_count(text) > kMaxBarcodeChars)
        return std::unexpected(invariant("a label's barcode is too long"));
      if (!text.empty()) barcode = std::move(text);
    }
    if (label.copies && (*label.copies < 1 || *label.copies > 99))
      return std::unexpected(invariant("a label is printed one to 99 times"));
    auto found = TRY(catalog::lookup(conn, label.brand, label.item_id));
    if (!std::holds_alternative<catalog::Found>(found))
      return std::unexpected(reject(Code::NotFound, std::string(kNotInCatalog)));
    // brand and item_id are moved only here because the lookup above still reads them. The braces
    // fill PriceLabelPrint by position, so this order has to match its declaration.
    kept.push_back({std::move(label.brand), std::move(label.item_id), std::move(layout),
                    std::move(label.key), std::move(name), label.price_minor, std::move(barcode),
                    label.copies});
  }

  PriceLabelPrintedPayload printed{payload.how, std::move(sheet), std::move(kept), ctx.actor(),
                                   ctx.device()};
  return Drafts{draft(std::nullopt, printed)};
}

// ---------------------------------------------------------------------------------------------
// Shelf labels

Result<void> shelf_labels::require_shelf_labels_on(SQLite::Database& conn) {
  if (!TRY(config::read(conn, config::row::shelf_labels_enabled)))
    return std::unexpected(invariant("the Shelf labels module is switched off for this venue"));
  return {};
}

Result<void> shelf_labels::require_connection(SQLite::Database& conn,
                                              const std::string& connection_id) {
  const auto ids = TRY(config::shelf_label_connection_ids(conn));
  for (const auto& id : ids)
    if (id == connection_id) return {};
  return std::unexpected(
      reject(Code::NotFound, "that label connection is not set up on this venue"));
}

// Spellings that differ only in case or outer blanks, such as " ab-12" and "AB-12", end up as one
// code and therefore find the same binding.
Result<std::string> shelf_labels::normalize_label_code(std::string_view code) {
  const std::string upper = util::utf8::upper(config::trim(code));
  if (upper.empty()) return std::unexpected(invariant("a label code cannot be blank"));
  bool valid = config::char_count(upper) <= kMaxCodeChars;
  for (char c : upper)
    valid = valid && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_');
  if (!valid) return std::unexpected(invariant(fmt::format("{} is not a label code", upper)));
  return upper;
}

Result<void> shelf_labels::require_item(SQLite::Database& conn, const std::string& brand,
                                        const std::string& item_id) {
  auto found = TRY(catalog::lookup(conn, brand, item_id));
  if (!std::holds_alternative<catalog::Found>(found))
    return std::unexpected(reject(Code::NotFound, std::string(kNotInCatalog)));
  return {};
}

// The code is matched as given, so callers pass it through normalize_label_code first. Just the
// first matching row is read; connection and code together are taken to name one binding.
Result<std::optional<shelf_labels::Held>> shelf_labels::held(SQLite::Database& conn,
                                                             const std::string& connection_id,
                                                             const std::string& code) {
  return TRY(db::guard([&]() -> std::optional<Held> {
    SQLite::Statement q(conn,
                        "SELECT brand, item_id, layout_id, second_brand, second_item_id, split "
                        "FROM shelf_label_bindings WHERE connection_id = ?1 AND code = ?2");
    q.bind(1, connection_id);
    q.bind(2, code);
    if (!q.executeStep()) return std::nullopt;
    // SQLiteCpp returns an empty string for a NULL column, so NULL is tested first to keep a
    // missing value apart from an empty one.
    auto text = [&](int i) -> std::optional<std::string> {
      if (q.getColumn(i).isNull()) return std::nullopt;
      return q.getColumn(i).getString();
    };
    Held out{{q.getColumn(0).getString(), q.getColumn(1).getString()}, text(2), std::nullopt,
             std::nullopt};
    auto second_brand = text(3);
    auto second_item = text(4);
    // A second half needs both its columns; with just one filled, the label reads as unsplit and
    // the split column is ignored.
    if (second_brand && second_item) {
      out.second = ShelfLabelItemRef{std::move(*second_brand), std::move(*second_item)};
      auto split = text(5);
      if (split == "sideBySide") out.split = ShelfLabelSplit::side_by_side;
      if (split == "stacked") out.split = ShelfLabelSplit::stacked;
    }
    return out;
  }));
}

Result<void> shelf_labels::may_change(Context& ctx) {
  TRY(authorize_catalog_write(ctx.conn, ctx.command));
  return require_shelf_labels_on(ctx.conn);
}

Result<Drafts> shelf_labels::bind(Context& ctx, const ShelfLabelBindPayload& p) {
  auto& conn = ctx.conn;
  const std::string code = TRY(normalize_label_code(p.code));
  TRY(require_connection(conn, p.connection_id));
  std::optional<std::string> layout_given;
  if (p.layout_id) {
    layout_given = trimmed(*p.layout_id);
    if (config::char_count(*layout_given) > kMaxLayoutChars)
      return std::unexpected(invariant("that layout is not one this venue can use"));
  }
  TRY(require_item(conn, p.brand, p.item_id));
  const auto now = TRY(held(conn, p.connection_id, code));

  std::optional<std::string> layout;
  // No layout in the command keeps the held one, a blank or "standard" clears it, and other text
  // sets it. A label on layout "promo" goes back to none with "standard" but stays on "promo" when
  // the field is left out.
  if (layout_given) {
    if (!layout_given->empty() && *layout_given != "standard") layout = *layout_given;
  } else if (now) {
    layout = now->layout_id;
  }

  // A second half carried over must still be in its brand's menu; a brand without any menu
  // keeps it (and the item check below refuses it).
  std::optional<ShelfLabelItemRef> candidate;
  if (now && now->second) {
    auto found = TRY(catalog::lookup(conn, now->second->brand, now->second->item_id));
    if (!std::holds_alternative<catalog::NotInMenu>(found)) candidate = now->second;
  }
  auto half = TRY(resolve_second(p, now, candidate));

  const ShelfLabelItemRef first{p.brand, p.item_id};
  // These rules apply to a carried-over half as well. With A and B held, binding B as the first
  // item and sending no second is refused, since B would be shown twice; the command has to send
  // split none or name another second item.
  if (half.second) {
    if (*half.second == first)
      return std::unexpected(invariant("the two halves of a label show two different items"));
    TRY(require_item(conn, half.second->brand, half.second->item_id));
  }

  // Repeating a bind that already took effect yields no event. The comparison comes before layout
  // is moved from.
  if (now && now->first == first && now->layout_id == layout && now->second == half.second &&
      now->split == half.split)
    return Drafts{};

  ShelfLabelBoundPayload bound;
  bound.connection_id = p.connection_id;
  bound.code = code;
  bound.brand = p.brand;
  bound.item_id = p.item_id;
  bound.layout_id = std::move(layout);
  // Set only when the first item changes; a bind that alters just the layout or the second half
  // leaves it empty.
  if (now && now->first != first) bound.previous = now->first;
  bound.second = half.second;
  bound.split = half.split;
  // Covers both replacing and dropping the second half, since an empty half.second also compares
  // unequal. Going from A with B to A alone, previous stays empty and previous_second is B.
  if (now && now->second && half.second != now->second) bound.previous_second = now->second;
  bound.actor_staff_id = ctx.actor();
  bound.device_id = ctx.device();
  return Drafts{draft(std::nullopt, bound)};
}

// Neither the connection nor the item is checked, so a binding can still be removed after its
// connection has left the settings or its item the catalog.
Result<Drafts> shelf_labels::unbind(Context& ctx, const ShelfLabelUnbindPayload& p) {
  auto& conn = ctx.conn;
  const std::string code = TRY(normalize_label_code(p.code));
  const auto now = TRY(held(conn, p.connection_id, code));
  if (!now) return std::unexpected(reject(Code::NotFound, fmt::format("label {} is not bound", code)));
  ShelfLabelUnboundPayload unbound{p.connection_id, code,          now->first.brand,
                                   now->first.item_id, now->second, ctx.actor(),
                                   ctx.device()};
  return Drafts{draft(std::nullopt, unbound)};
}

}  // namespace corvanto::engine::labels
