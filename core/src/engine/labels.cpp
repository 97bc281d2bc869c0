/*
 * Turns commands about printed price labels and bound shelf labels into event drafts; its own SQL
 * only reads. Each command handler checks the permission first, then the module's switch, and only
 * then parses the payload, so a refusal on the earlier grounds comes before any complaint about
 * the content. A bind or unbind brings the label code to one normal form and uses it with the
 * connection id to find what the label shows now. A bind combines that with the command, and gives
 * no draft when nothing would change; an unbind copies what was held into its event.
 */
#include "engine/labels.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "catalog/lookup.hpp"
#include "config/store.hpp"
#include "config/text.hpp"
#include "engine/payload.hpp"
#include "permissions/authorize.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::engine {
namespace {

using Code = records::RejectionCode;

// These limits count characters, not bytes, and are applied after trimming, so surrounding blanks
// do not use them up.
constexpr std::size_t kMaxSheetChars = 200;
constexpr std::size_t kMaxLayoutChars = 200;
constexpr std::size_t kMaxNameChars = 200;
constexpr std::size_t kMaxBarcodeChars = 64;
constexpr std::size_t kMaxCodeChars = 64;

constexpr std::string_view kNotInCatalog = "that item is not in the catalog";

// A module is on only when its stored text is exactly `true`.
Result<bool> module_on(SQLite::Database& conn, std::string_view key) {
  // A missing setting counts as off, and so does any other spelling, such as "True" or "1".
  auto stored = TRY(config::value(conn, key));
  return stored && *stored == "true";
}

// The permission is checked for the staff member named in the command.
Result<void> authorize_catalog_write(SQLite::Database& conn, const records::Command& command) {
  return permissions::authorize(conn, command.staff_id, Permission::CatalogWrite);
}

std::string trimmed(std::string_view text) { return std::string(config::trim(text)); }

// Exactly 64 lower-case hex digits. Upper-case A to F is refused rather than folded, so one key
// has only one accepted spelling.
bool is_key(std::string_view key) {
  if (key.size() != 64) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Upper-casing for label codes.

struct Decoded {
  // The code point, and how many bytes it took, which is how far the caller moves on.
  char32_t c;
  std::size_t len;
};

// One code point of UTF-8 (the codec has checked the text); a stray byte reads as itself.
Decoded decode_at(std::string_view text, std::size_t i) {
  // Going through unsigned char matters: where char is signed, bytes from 0x80 up would be
  // negative and the range test below would take them for ASCII.
  auto b0 = static_cast<unsigned char>(text[i]);
  auto cont = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]) & 0x3F; };
  if (b0 < 0x80) return {b0, 1};
  // The lead byte gives the top bits and each following byte six more: C3 9F becomes (3 << 6) | 1F
  // = DF, the sharp s. The size test keeps a sequence cut short at the end from reading past the
  // text.
  if ((b0 & 0xE0) == 0xC0 && i + 1 < text.size()) return {char32_t((b0 & 0x1F) << 6) | cont(1), 2};
  if ((b0 & 0xF0) == 0xE0 && i + 2 < text.size())
    return {char32_t((b0 & 0x0F) << 12) | char32_t(cont(1) << 6) | cont(2), 3};
  if ((b0 & 0xF8) == 0xF0 && i + 3 < text.size())
    return {char32_t((b0 & 0x07) << 18) | char32_t(cont(1) << 12) | char32_t(cont(2) << 6) | cont(3),
            4};
  // A length of one ensures that the caller's loop always moves forward, even on a stray byte.
  return {b0, 1};
}

// The reverse of decode_at: the value picks one to four bytes, with six bits in each byte after
// the first. C9 becomes C3 89.
void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The full upper-case mappings that give more than one character, or an ASCII letter, for the
// letters a label code can meet; everything else maps one to one.
const char* special_upper(char32_t c) {
  switch (c) {
    case 0x00DF: return "SS";   // sharp s
    case 0x0131: return "I";    // dotless i
    case 0x017F: return "S";    // long s
    case 0xFB00: return "FF";
    case 0xFB01: return "FI";
    case 0xFB02: return "FL";
    case 0xFB03: return "FFI";
    case 0xFB04: return "FFL";
    case 0xFB05: return "ST";
    case 0xFB06: return "ST";
    default: return nullptr;
  }
}

char32_t simple_upper(char32_t c) {
  // ASCII is settled without the locale, so ordinary label codes come out the same on any system.
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c < 0x80) return c;
  // Made once, on first use, and kept for the life of the process. Naming the locale keeps the
  // result independent of the one the process runs under. If it cannot be made, letters outside
  // ASCII are left as they are.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8));
}

std::string upper_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Advances by the bytes read, not written, as the two can differ: one sharp s becomes two
    // letters.
    auto [c, len] = decode_at(text, i);
    i += len;
    if (const char* special = special_upper(c))
      out += special;
    else
      encode(simple_upper(c), out);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

// The second item and split a bind resolves to, from the command and the carry-over candidate.
struct SecondHalf {
  // Both fields are empty for a label that shows one item.
  std::optional<ShelfLabelItemRef> second;
  std::optional<ShelfLabelSplit> split;
};

// An explicit split in the command wins over what is held, and an explicit second item wins over
// the carried one. The candidate is the held second item, or empty if the caller has dropped it;
// the result is not yet checked against the catalog.
Result<SecondHalf> resolve_second(const ShelfLabelBindPayload& p,
                                  const std::optional<shelf_labels::Held>& now,
                                  const std::optional<ShelfLabelItemRef>& candidate) {
  const std::optional<ShelfLabelSplit> held_split = now ? now->split : std::nullopt;
  if (!p.split) {
    // Naming only a second item keeps the arrangement the label has: a stacked label stays
    // stacked, and one that was not split becomes side by side.
    if (p.second) return SecondHalf{p.second, held_split ? held_split : ShelfLabelSplit::side_by_side};
    // A command that mentions neither split nor second item, such as one changing just the layout,
    // leaves the second half as it was.
    if (candidate) return SecondHalf{candidate, held_split};
    return SecondHalf{};
  }
  // Asking for no split is how a second item is removed; naming one in the same command
  // contradicts that and is refused.
  if (*p.split == ShelfLabelSplit::none) {
    if (p.second) return std::unexpected(invariant("a label that is not split shows one item"));
    return SecondHalf{};
  }
  // A split without a second item only rearranges the label, so it needs an item to carry over.
  if (p.second) return SecondHalf{p.second, p.split};
  if (candidate) return SecondHalf{candidate, p.split};
  return std::unexpected(invariant("a split label shows two items — name the second"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Price labels

Result<LabelDrafts> price_labels::record(SQLite::Database& conn, const records::Command& command) {
  // Works through the whole run before making a draft: the first label that fails refuses all of
  // them, so a run is recorded complete or not at all.
  TRY(authorize_catalog_write(conn, command));
  if (!TRY(module_on(conn, "priceLabels.enabled")))
    return std::unexpected(invariant("the Price labels module is switched off for this venue"));
  auto payload = TRY(parse_payload<PriceLabelRecordPayload>(command));

  if (payload.labels.empty()) return std::unexpected(invariant("a run needs at least one label"));
  if (payload.labels.size() > kMaxLabels)
    return std::unexpected(invariant(fmt::format("a run is at most {} labels", kMaxLabels)));

  // A blank sheet is stored as none, so later readers have one form of "not given" instead of two.
  std::optional<std::string> sheet;
  if (payload.sheet) {
    std::string text = trimmed(*payload.sheet);
    if (config::char_count(text) > kMaxSheetChars)
      return std::unexpected(invariant("that is not a sheet this venue can use"));
    if (!text.empty()) sheet = std::move(text);
  }

  std::vector<PriceLabelPrint> kept;
  kept.reserve(payload.labels.size());
  for (auto& label : payload.labels) {
    if (!is_key(label.key))
      return std::unexpected(invariant("a label's key is not one Corvanto made"));
    // The layout is required here, unlike in a shelf label bind, where a blank one means the
    // standard layout.
    std::string layout = trimmed(label.layout_id);
    if (layout.empty() || config::char_count(layout) > kMaxLayoutChars)
      return std::unexpected(invariant("that layout is not one this venue can use"));
    // Only the length is limited: an empty name is accepted.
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
    // An absent count is allowed and stays absent in the event; no default of one is filled in.
    if (label.copies && (*label.copies < 1 || *label.copies > 99))
      return std::unexpected(invariant("a label is printed one to 99 times"));
    // The lookup must come before the push below, which moves brand and item_id out of the label.
    auto found = TRY(catalog::lookup(conn, label.brand, label.item_id));
    if (!std::holds_alternative<catalog::Found>(found))
      return std::unexpected(reject(Code::NotFound, std::string(kNotInCatalog)));
    kept.push_back({std::move(label.brand), std::move(label.item_id), std::move(layout),
                    std::move(label.key), std::move(name), label.price_minor, std::move(barcode),
                    label.copies});
  }

  PriceLabelPrintedPayload printed{payload.how, std::move(sheet), std::move(kept),
                                   command.staff_id, command.device_id};
  // One event carries all the labels of the run, however many there are.
  return LabelDrafts{{"price_label.printed", std::nullopt, records::to_json(printed)}};
}

// ---------------------------------------------------------------------------------------------
// Shelf labels

Result<void> shelf_labels::require_shelf_labels_on(SQLite::Database& conn) {
  if (!TRY(module_on(conn, "shelfLabels.enabled")))
    return std::unexpected(invariant("the Shelf labels module is switched off for this venue"));
  return {};
}

// The connections are a JSON array kept in one setting. A missing setting, text that does not
// parse or a value that is not an array ends in the same refusal as an unknown id, and elements of
// the wrong shape are skipped so that one bad entry does not hide the others.
Result<void> shelf_labels::require_connection(SQLite::Database& conn,
                                              const std::string& connection_id) {
  auto stored = TRY(config::value(conn, "shelfLabels.connections"));
  if (stored) {
    auto parsed = records::parse(*stored);
    if (parsed && parsed->is_array()) {
      for (const auto& element : *parsed) {
        if (!element.is_object()) continue;
        auto id = element.find("id");
        if (id != element.end() && id->is_string() && id->get_ref<const std::string&>() == connection_id)
          return {};
      }
    }
  }
  return std::unexpected(
      reject(Code::NotFound, "that label connection is not set up on this venue"));
}

// Trims, upper-cases, then checks, and returns the form that bindings are stored and looked up
// under, so " ab-1 " and "AB-1" name the same label. The 64-character limit applies to the
// upper-cased text, where "ß" already counts as two. A letter such as "é" is refused, since its
// upper case is still outside ASCII.
Result<std::string> shelf_labels::normalize_label_code(std::string_view code) {
  const std::string upper = upper_case(config::trim(code));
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

Result<std::optional<shelf_labels::Held>> shelf_labels::held(SQLite::Database& conn,
                                                             const std::string& connection_id,
                                                             const std::string& code) {
  // No row is a normal answer, an empty result, and not an error; it means the label is not bound.
  return TRY(db::guard([&]() -> std::optional<Held> {
    SQLite::Statement q(conn,
                        "SELECT brand, item_id, layout_id, second_brand, second_item_id, split "
                        "FROM shelf_label_bindings WHERE connection_id = ?1 AND code = ?2");
    q.bind(1, connection_id);
    q.bind(2, code);
    if (!q.executeStep()) return std::nullopt;
    auto text = [&](int i) -> std::optional<std::string> {
      if (q.getColumn(i).isNull()) return std::nullopt;
      return q.getColumn(i).getString();
    };
    Held out{{q.getColumn(0).getString(), q.getColumn(1).getString()}, text(2), std::nullopt,
             std::nullopt};
    auto second_brand = text(3);
    auto second_item = text(4);
    // Both parts are needed to name the second item. Without them the split is not read either, so
    // a held split always comes with a held second item; the reverse may fail, as an unknown split
    // text leaves it empty.
    if (second_brand && second_item) {
      out.second = ShelfLabelItemRef{std::move(*second_brand), std::move(*second_item)};
      auto split = text(5);
      if (split == "sideBySide") out.split = ShelfLabelSplit::side_by_side;
      if (split == "stacked") out.split = ShelfLabelSplit::stacked;
    }
    return out;
  }));
}

// Settles layout and second half from the command and the current binding, then compares the
// outcome with that binding. The code must be normalized before held is called, or an existing
// binding would be missed.
Result<LabelDrafts> shelf_labels::bind(SQLite::Database& conn, const records::Command& command) {
  TRY(authorize_catalog_write(conn, command));
  TRY(require_shelf_labels_on(conn));
  auto p = TRY(parse_payload<ShelfLabelBindPayload>(command));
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

  // Three cases: no layout in the command keeps the held one, a blank or "standard" clears it, and
  // any other replaces it. Clearing needs the given-but-empty case, which is why layout_given is
  // kept apart from layout.
  std::optional<std::string> layout;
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
  // Checked after the carry-over, so it also catches a bind that makes the held second item the
  // first one without naming another second or asking for no split.
  if (half.second) {
    if (*half.second == first)
      return std::unexpected(invariant("the two halves of a label show two different items"));
    TRY(require_item(conn, half.second->brand, half.second->item_id));
  }

  // Repeating a bind that already holds succeeds with no draft, so sending the same command twice
  // records one event. All four parts are compared, so a change of layout or split alone still
  // counts.
  if (now && now->first == first && now->layout_id == layout && now->second == half.second &&
      now->split == half.split)
    return LabelDrafts{};

  ShelfLabelBoundPayload bound;
  bound.connection_id = p.connection_id;
  bound.code = code;
  bound.brand = p.brand;
  bound.item_id = p.item_id;
  bound.layout_id = std::move(layout);
  // Set only when the first item is really replaced; a new label or a change of layout leaves it
  // empty.
  if (now && now->first != first) bound.previous = now->first;
  bound.second = half.second;
  bound.split = half.split;
  // Also set when the second half was dropped, whether by asking for no split or because its item
  // had left the menu, so the event tells which item the label stopped showing.
  if (now && now->second && half.second != now->second) bound.previous_second = now->second;
  bound.actor_staff_id = command.staff_id;
  bound.device_id = command.device_id;
  return LabelDrafts{{"shelf_label.bound", std::nullopt, records::to_json(bound)}};
}

// Neither the connection nor the item is looked up, so a label can still be released after its
// connection has left the settings or its item the catalog.
Result<LabelDrafts> shelf_labels::unbind(SQLite::Database& conn, const records::Command& command) {
  TRY(authorize_catalog_write(conn, command));
  TRY(require_shelf_labels_on(conn));
  auto p = TRY(parse_payload<ShelfLabelUnbindPayload>(command));
  const std::string code = TRY(normalize_label_code(p.code));
  const auto now = TRY(held(conn, p.connection_id, code));
  if (!now) return std::unexpected(reject(Code::NotFound, fmt::format("label {} is not bound", code)));
  // The items come from the held row, as the command identifies the label only by connection and
  // code. The event thus records what was shown.
  ShelfLabelUnboundPayload unbound{p.connection_id, code,          now->first.brand,
                                   now->first.item_id, now->second, command.staff_id,
                                   command.device_id};
  return LabelDrafts{{"shelf_label.unbound", std::nullopt, records::to_json(unbound)}};
}

}  // namespace corvanto::engine
