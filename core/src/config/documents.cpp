#include "config/documents.hpp"
#include "config/rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <algorithm>
#include <map>
#include <span>

#include "config/bookings.hpp"
#include "config/check.hpp"
#include "config/members.hpp"
#include "config/loyalty.hpp"
#include "config/document.hpp"
#include "config/email.hpp"
#include "config/tax.hpp"
#include "config/venue.hpp"
#include "config/text.hpp"
#include "records/json_text.hpp"

namespace corvanto::config {
namespace {

using Answer = std::optional<records::Json>;
// The engine's own reading of a document whose reader keeps what it can use, written out in the
// document's stored form.
using Lenient = std::function<Read<Answer>(SQLite::Database&, std::string_view)>;

template <class V>
Answer written(const V& value) {
  return records::to_json(value);
}

std::string hh_mm(std::uint16_t minute) { return fmt::format("{:02}:{:02}", minute / 60, minute % 60); }

Answer order_kinds(std::string_view text) {
  auto kinds = stored_kinds(text);
  if (!kinds) return std::nullopt;
  return written(*kinds);
}

std::optional<LegalEntityDoc> legal_entity_doc(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  LegalEntityDoc legal;
  // The VAT reading is the engine's own: a document it cannot read leaves it unknown (a payer).
  if (auto payer = parse_legal_vat_payer(text)) legal.vat_payer = *payer;
  legal.name = text_member(*parsed, "name");
  legal.company_id = text_member(*parsed, "companyId");
  legal.address = text_member(*parsed, "address");
  legal.phone = text_member(*parsed, "phone");
  if (auto accounts = parsed->find("paymentAccounts"); accounts != parsed->end() && accounts->is_array())
    for (const auto& a : *accounts) {
      if (!a.is_object()) continue;
      auto id = text_member(a, "id");
      if (!id) continue;
      legal.payment_accounts.push_back({*id, text_member(a, "account").value_or(""), text_member(a, "label"),
                                        text_member(a, "bankName"), text_member(a, "currency"),
                                        text_member(a, "extra")});
    }
  if (auto translations = parsed->find("translations"); translations != parsed->end() && translations->is_object())
    for (const auto& [language, words] : translations->items()) {
      if (!words.is_object()) continue;
      LegalTranslationDoc in{text_member(words, "name"), text_member(words, "address")};
      if (in.name || in.address) legal.translations[language] = std::move(in);
    }
  return legal;
}

Answer legal_entity(std::string_view text) {
  auto legal = legal_entity_doc(text);
  if (!legal) return std::nullopt;
  return written(*legal);
}

// ---- The printers, the drawer, brands and channels, the kitchen's and the displays' documents.

// A member that is a finite number above zero.
std::optional<double> positive(const records::Json& from, const char* name) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_number()) return std::nullopt;
  const double n = it->get<double>();
  if (!std::isfinite(n) || n <= 0) return std::nullopt;
  return n;
}

// A member that is a whole number (an integral float as well), in range.
std::optional<std::int64_t> whole_member(const records::Json& from, const char* name) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  const double n = it->get<double>();
  if (!std::isfinite(n) || n != std::floor(n) || std::fabs(n) > 9e15) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

bool flag_or(const records::Json& from, const char* name, bool fallback) {
  auto it = from.find(name);
  return it != from.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The texts of a stored list, each other element dropped; nothing when it is not a list.
std::optional<std::vector<std::string>> text_list(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& element : *parsed)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

// A stored object; a list or anything else reads as the empty object, so defaults hold.
records::Json object_of(std::string_view text) {
  auto parsed = records::parse(text);
  return parsed && parsed->is_object() ? std::move(*parsed) : records::Json::object();
}

std::string theme_of(const records::Json& from) {
  auto theme = stored_text(from, "theme");
  return theme && (*theme == "light" || *theme == "dark") ? *theme : "system";
}

Answer drawer(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // A drawer names its printer, or there is none to open.
  auto printer = stored_text(*parsed, "printerId", true);
  if (!printer) return std::nullopt;
  DrawerDoc doc{*printer};
  if (auto kicks = parsed->find("kickOn"); kicks != parsed->end() && kicks->is_array()) {
    doc.kick_on.clear();
    for (const auto& kick : *kicks)
      if (kick.is_string()) doc.kick_on.push_back(kick.get<std::string>());
  }
  return written(doc);
}

Answer brands(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  // A brand is its catalog's key: its slug, or in the older forms the reports still read, its "id",
  // its "brand" or the bare text. One without any names no catalog, and a second of the same key
  // adds nothing. A name by language (the back office's) keeps its texts as `names`.
  std::vector<BrandDoc> out;
  for (const auto& element : *parsed) {
    std::optional<std::string> slug;
    if (element.is_string()) slug = element.get<std::string>();
    if (element.is_object())
      for (const char* key : {"slug", "id", "brand"})
        if (!slug || slug->empty()) slug = stored_text(element, key, true);
    if (!slug || slug->empty() || std::ranges::any_of(out, [&](const BrandDoc& b) { return b.slug == *slug; }))
      continue;
    BrandDoc brand{*slug, std::nullopt, std::nullopt, std::nullopt};
    if (element.is_object()) {
      brand.name = stored_text(element, "name", true);
      if (auto name = element.find("name"); name != element.end() && name->is_object()) {
        brand.names.emplace();
        for (const auto& [language, words] : name->items())
          if (words.is_string()) (*brand.names)[language] = words.get<std::string>();
      }
      brand.color = stored_text(element, "color");
    }
    out.push_back(std::move(brand));
  }
  return written(out);
}

Answer age_thresholds(std::string_view text) {
  const auto stored = object_of(text);
  AgeThresholdsDoc doc;
  doc.amber_min = positive(stored, "amberMin").value_or(doc.amber_min);
  doc.red_min = positive(stored, "redMin").value_or(doc.red_min);
  return written(doc);
}

Answer auto_accept(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  IntakeAutoAcceptDoc doc;
  if (auto it = parsed->find("enabled"); it != parsed->end() && it->is_boolean()) doc.enabled = it->get<bool>();
  if (auto prep = whole_member(*parsed, "prepTimeMinutes"); prep && *prep > 0) doc.prep_time_minutes = *prep;
  if (auto it = parsed->find("listings"); it != parsed->end() && !it->is_null()) doc.listings = *it;
  return written(doc);
}

// Each event's sound when it is one of the sounds the page can play; anything else is its default.
Answer chimes(std::string_view text) {
  static constexpr std::string_view sounds[] = {"ding", "chime", "bell", "alarm", "siren", "buzz", "off"};
  IntakeChimesDoc doc;
  const auto stored = object_of(text);
  const auto take = [&](const char* name, std::string& into) {
    if (auto chime = stored_text(stored, name, true); chime && std::ranges::find(sounds, *chime) != std::end(sounds))
      into = *chime;
  };
  take("newOrder", doc.new_order);
  take("newStoreOrder", doc.new_store_order);
  take("pendingReminder", doc.pending_reminder);
  take("overdueReminder", doc.overdue_reminder);
  take("disconnected", doc.disconnected);
  return written(doc);
}

Answer intake_bridge(std::string_view text) { return written(IntakeBridgeDoc{intake_bridge_url(text)}); }

// A window that is not a number of at least zero minutes is left out; the rest are rounded.
Answer accept_windows(std::string_view text) {
  IntakeAcceptWindowsDoc doc;
  const auto stored = object_of(text);
  for (const auto& [platform, minutes] : stored.items())
    if (minutes.is_number() && std::isfinite(minutes.get<double>()) && minutes.get<double>() >= 0)
      doc[platform] = static_cast<std::int64_t>(std::llround(std::min(minutes.get<double>(), 1e9)));
  return written(doc);
}

// Only "store" and "restaurant" are listing types; a venue left with none is left out.
Answer listing_types(std::string_view text) {
  IntakeListingTypesDoc doc;
  const auto stored = object_of(text);
  for (const auto& [venue, platforms] : stored.items()) {
    if (!platforms.is_object()) continue;
    std::map<std::string, std::string> kept;
    for (const auto& [platform, kind] : platforms.items())
      if (kind == "store" || kind == "restaurant") kept[platform] = kind.get<std::string>();
    if (!kept.empty()) doc[venue] = std::move(kept);
  }
  return written(doc);
}

OrderDisplayDoc order_display(const records::Json& stored) {
  OrderDisplayDoc doc;
  doc.enabled = flag_or(stored, "enabled", false);
  doc.theme = theme_of(stored);
  doc.locale = stored_text(stored, "locale");
  doc.idle_text = stored_text(stored, "idleText");
  doc.logo_url = stored_text(stored, "logoUrl");
  doc.thanks_text = stored_text(stored, "thanksText");
  doc.show_logo = flag_or(stored, "showLogo", true);
  doc.show_modifiers = flag_or(stored, "showModifiers", true);
  // The kinds in their fixed order; none known reads as every kind.
  if (auto listed = stored.find("orderTypes"); listed != stored.end() && listed->is_array()) {
    std::vector<std::string> kinds;
    for (const auto& kind : doc.order_types)
      if (std::ranges::find(*listed, records::Json(kind)) != listed->end()) kinds.push_back(kind);
    if (!kinds.empty()) doc.order_types = std::move(kinds);
  }
  return doc;
}

PickupBoardDoc pickup_board(const records::Json& stored) {
  PickupBoardDoc doc;
  doc.enabled = flag_or(stored, "enabled", false);
  doc.theme = theme_of(stored);
  doc.locale = stored_text(stored, "locale");
  doc.ready_expiry_minutes = positive(stored, "readyExpiryMinutes").value_or(doc.ready_expiry_minutes);
  return doc;
}

CameraWallDoc camera_wall(const records::Json& stored) {
  CameraWallDoc doc;
  doc.enabled = flag_or(stored, "enabled", false);
  doc.theme = theme_of(stored);
  doc.locale = stored_text(stored, "locale");
  doc.show_names = flag_or(stored, "showNames", true);
  doc.overlay = flag_or(stored, "overlay", true);
  doc.rotate = flag_or(stored, "rotate", false);
  if (auto size = whole_member(stored, "pageSize"); size && *size > 0) doc.page_size = *size;
  if (auto seconds = positive(stored, "rotateSeconds"); seconds && *seconds >= 5)
    doc.rotate_seconds = static_cast<std::int64_t>(std::llround(std::min(*seconds, 1e9)));
  return doc;
}

// The cameras the venue added: each needs a text id, and a second of the same id adds nothing; a
// member that is not a text is left out of its entry.
Answer camera_registry(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) return written(std::vector<CameraEntryDoc>{});
  std::vector<CameraEntryDoc> out;
  for (const auto& element : *parsed) {
    if (!element.is_object()) continue;
    auto id = stored_text(element, "id");
    if (!id || id->empty() || std::ranges::any_of(out, [&](const CameraEntryDoc& c) { return c.id == *id; }))
      continue;
    out.push_back({*id, stored_text(element, "providerId", true), stored_text(element, "externalId", true),
                   stored_text(element, "name", true), stored_text(element, "quality", true),
                   stored_text(element, "area", true)});
  }
  return written(out);
}

const std::map<std::string_view, Lenient>& printing_and_kitchen_readers() {
  const auto plain = [](Answer (*read)(std::string_view)) -> Lenient {
    return [read](SQLite::Database&, std::string_view text) -> Read<Answer> { return read(text); };
  };
  const auto list = [](SQLite::Database&, std::string_view text) -> Read<Answer> {
    auto texts = text_list(text);
    if (!texts) return Answer{};
    return written(*texts);
  };
  static const std::map<std::string_view, Lenient> table = {
      {row::printers.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(readable_printers(text)); }},
      {row::drawer.key, plain(drawer)},
      {row::brands.key, plain(brands)},
      {row::channels.key, list},
      {row::coursing_names.key, list},
      {row::stations_age_thresholds.key, plain(age_thresholds)},
      {row::kds_age_thresholds.key, plain(age_thresholds)},
      {row::intake_auto_accept.key, plain(auto_accept)},
      {row::intake_chimes.key, plain(chimes)},
      {row::intake_bridge.key, plain(intake_bridge)},
      {row::intake_accept_window_by_platform.key, plain(accept_windows)},
      {row::intake_listing_types.key, plain(listing_types)},
      {row::intake_venue_map.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(read_venue_map(text)); }},
      {row::displays_order_display.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(order_display(object_of(text))); }},
      {row::displays_pickup_board.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(pickup_board(object_of(text))); }},
      {row::displays_camera_wall.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(camera_wall(object_of(text))); }},
      {row::cameras_registry.key, plain(camera_registry)},
      {row::shelf_labels_connections.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(read_shelf_label_connections(text)); }},
  };
  return table;
}
// A stored list's text members, trimmed, blanks and repeats dropped, the first kept, in order;
// `keep` narrows them to the words it knows. Anything but a list reads as no member.
std::vector<std::string> cleaned_texts(std::string_view text, std::span<const std::string_view> keep = {}) {
  std::vector<std::string> out;
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) return out;
  for (const auto& member : *parsed) {
    if (!member.is_string()) continue;
    auto trimmed = std::string(trim(member.get_ref<const std::string&>()));
    if (trimmed.empty() || std::find(out.begin(), out.end(), trimmed) != out.end()) continue;
    if (!keep.empty() && std::find(keep.begin(), keep.end(), trimmed) == keep.end()) continue;
    out.push_back(std::move(trimmed));
  }
  return out;
}

// The extra inputs a delivery line may ask for; any other word in the list is passed over.
constexpr std::string_view kDeliveryFields[] = {"cost", "lot", "expiry"};

// --- The till's own documents ---------------------------------------------------------------

// A list of quick texts: each element an object with a text "key" or "text" (both kept when
// both are texts); anything else in the list is passed over. Nothing when it is no list.
std::optional<std::vector<NoteBlockDoc>> note_blocks(const records::Json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<NoteBlockDoc> blocks;
  for (const auto& entry : list) {
    if (!entry.is_object()) continue;
    NoteBlockDoc block;
    if (auto key = entry.find("key"); key != entry.end() && key->is_string()) block.key = key->get<std::string>();
    if (auto text = entry.find("text"); text != entry.end() && text->is_string()) block.text = text->get<std::string>();
    if (block.key || block.text) blocks.push_back(std::move(block));
  }
  return blocks;
}

Answer stored_note_blocks(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed) return std::nullopt;
  auto blocks = note_blocks(*parsed);
  if (!blocks) return std::nullopt;
  return written(*blocks);
}

Answer stored_reason_blocks(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto kind = [&](const char* name) -> std::optional<std::vector<NoteBlockDoc>> {
    auto it = parsed->find(name);
    return it == parsed->end() ? std::nullopt : note_blocks(*it);
  };
  return written(ReasonBlocksDoc{kind("void"), kind("comp"), kind("discount"), kind("refund")});
}

// Tips stay on unless the document says `enabled: false`, whatever else it holds.
Answer stored_tips(std::string_view text) {
  auto parsed = records::parse(text);
  const bool off = parsed && parsed->is_object() && parsed->contains("enabled") && (*parsed)["enabled"] == false;
  return written(TipsDoc{!off});
}

// The groups the engine knows, in its order, each named by its stored name when that is a text.
Answer named_groups(std::string_view text) {
  auto ids = parse_customer_groups(text);
  if (!ids) return std::nullopt;
  std::map<std::string, std::string> names;
  if (auto parsed = records::parse(text); parsed && parsed->is_object())
    if (auto groups = parsed->find("groups"); groups != parsed->end() && groups->is_array())
      for (const auto& group : *groups)
        if (group.is_object() && group.contains("id") && group["id"].is_string() && group.contains("name") &&
            group["name"].is_string())
          names.emplace(group["id"].get<std::string>(), group["name"].get<std::string>());
  NamedCustomerGroupsDoc doc;
  for (auto& id : *ids) {
    auto name = names.find(id);
    doc.groups.push_back({id, name == names.end() ? std::nullopt : std::optional(name->second)});
  }
  return written(doc);
}

// The texts of a stored list, as written back.
Answer text_list_answer(std::string_view text) {
  auto kept = text_list(text);
  if (!kept) return std::nullopt;
  return written(*kept);
}

// A list of names stored as a JSON list (its non-empty texts) or, when the text is no JSON list,
// as names between commas.
Answer name_list(std::string_view text) {
  std::vector<std::string> names;
  if (auto parsed = records::parse(text); parsed && parsed->is_array()) {
    for (const auto& item : *parsed)
      if (item.is_string() && !item.get_ref<const std::string&>().empty()) names.push_back(item.get<std::string>());
    return written(names);
  }
  for (std::string_view rest = text; !rest.empty();) {
    const auto comma = rest.find(',');
    auto name = trim(rest.substr(0, comma));
    if (!name.empty()) names.emplace_back(name);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return written(names);
}

// Custody names its kind and a non-blank instant; anything else is unknown.
Answer custody(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto kind = text_member(*parsed, "kind");
  auto at = text_member(*parsed, "at");
  if (!kind || (*kind != "sheet" && *kind != "elsewhere") || !at) return std::nullopt;
  return written(CustodyDoc{*kind, *at});
}

// The terminals with a text id; a member of another form reads as unset, a setting that is a
// number as its text, any other setting left out.
Answer payment_terminals(std::string_view text) {
  auto parsed = records::parse(text);
  std::vector<PaymentTerminalDoc> terminals;
  if (!parsed || !parsed->is_array()) return written(terminals);
  for (const auto& element : *parsed) {
    if (!element.is_object()) continue;
    auto id = text_member(element, "id");
    if (!id) continue;
    PaymentTerminalDoc terminal{.id = *id};
    if (auto label = element.find("label"); label != element.end() && label->is_string())
      terminal.label = label->get<std::string>();
    terminal.driver = text_member(element, "driver").value_or("manual");
    terminal.owner_device_id = text_member(element, "ownerDeviceId").value_or("master");
    if (auto settings = element.find("settings"); settings != element.end() && settings->is_object())
      for (const auto& [name, value] : settings->items()) {
        if (value.is_string()) terminal.settings[name] = value.get<std::string>();
        else if (value.is_number()) terminal.settings[name] = value.dump();
      }
    terminals.push_back(std::move(terminal));
  }
  return written(terminals);
}

// A by-brand map: each brand whose entry `keep` takes, the others left out; anything but an
// object reads as no brand.
template <class Entry>
Answer by_brand(std::string_view text, const std::function<std::optional<Entry>(const records::Json&)>& keep) {
  auto parsed = records::parse(text);
  std::map<std::string, Entry> brands;
  if (parsed && parsed->is_object())
    for (const auto& [brand, entry] : parsed->items())
      if (auto kept = keep(entry)) brands.emplace(brand, std::move(*kept));
  return written(brands);
}

// A list of the floor plan; a text that is no JSON fails the read rather than showing no table.
Lenient floor_reader(std::string_view key) {
  return [key](SQLite::Database&, std::string_view text) -> Read<Answer> {
    auto list = floor_list(key, text);
    if (!list) return std::unexpected(db::Error::other(std::move(list).error()));
    return *list;
  };
}

const std::map<std::string_view, Lenient>& lenient_readers() {
  static const std::map<std::string_view, Lenient> table = {
      {row::fiscal_path.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         // "none", a blank text and a name this build does not know all read as no device.
         auto path = parse_fiscal_path(text);
         if (!path || !*path) return Answer{};
         return written(**path);
       }},
      {row::loyalty_programs.key,
       [](SQLite::Database& db, std::string_view text) -> Read<Answer> {
         auto programs = TRY(loyalty_programs(db));
         if (programs.empty() && !reads_whole(row::loyalty_programs.key, text)) return Answer{};
         return written(LoyaltyProgramsDoc{std::move(programs)});
       }},
      {row::fiscal_device.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         // The settings are texts by form; any other member is passed over rather than the device
         // lost, and the device is nothing until it names its driver.
         auto parsed = records::parse(text);
         if (!parsed || !parsed->is_object()) return Answer{};
         const auto text_of = [&](const records::Json& from, const char* name) {
           auto it = from.find(name);
           return it != from.end() && it->is_string() ? it->get<std::string>() : std::string();
         };
         FiscalDeviceDoc device{text_of(*parsed, "driverId"), text_of(*parsed, "ownerDeviceId"), {}};
         if (device.driver_id.empty()) return Answer{};
         if (device.owner_device_id.empty()) device.owner_device_id = "master";
         if (auto settings = parsed->find("settings"); settings != parsed->end() && settings->is_object())
           for (const auto& [name, value] : settings->items())
             if (value.is_string() && name != "operatorPassword") device.settings[name] = value.get<std::string>();
         return written(device);
       }},
      {row::venue_legal_entity.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return legal_entity(text); }},
      {row::locale.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto locale = read_locale(text);
         if (!locale) return Answer{};
         return written(*locale);
       }},
      {row::opening_hours.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto week = read_opening_hours(text);
         if (!week) return Answer{};
         return written(*week);
       }},
      {row::venue_currency_changes.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto changes = read_currency_changes(text);
         if (!changes) return Answer{};
         return written(*changes);
       }},
      {row::documents_reports.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto reports = read_register_reports(text);
         if (!reports) return Answer{};
         return written(*reports);
       }},
      {row::service_manual_order_types.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return order_kinds(text); }},
      {row::kiosk_order_types.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return order_kinds(text); }},
      {row::kiosk_hidden.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_menu(text, {}, {}).hidden);
       }},
      {row::kiosk_featured.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_menu({}, text, {}).featured);
       }},
      {row::kiosk_suggestions.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_menu({}, {}, text).suggestions);
       }},
      {row::kiosk_collections.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_collections(text));
       }},
      {row::kiosk_hours.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         std::vector<StoredKioskHours> stored;
         for (const auto& hours : parse_kiosk_hours(text))
           stored.push_back({hours.day, hh_mm(hours.open_minute), hh_mm(hours.close_minute)});
         return written(stored);
       }},
      {row::kiosk_attract_text.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_attract_text(text));
       }},
      {row::kiosk_idle_warning.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_idle_warning(text));
       }},
      {row::kiosk_display_scale.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_display_scale(text));
       }},
      {row::inventory_fields.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(cleaned_texts(text, kDeliveryFields));
       }},
      {row::inventory_location_list.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(cleaned_texts(text)); }},
      {row::reservations_bookable_kinds.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto kinds = bookable_kinds(text);
         if (!kinds) return Answer{};
         return written(*kinds);
       }},
      // The payments tab's terminals and the catalog editor's shapes.
      {row::payments_terminals.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return payment_terminals(text); }},
      {row::catalog_fields.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         // A brand's fields are the texts of its list; a brand whose entry is no list is left out.
         return by_brand<std::vector<std::string>>(text, [](const records::Json& entry) {
           std::optional<std::vector<std::string>> fields;
           if (!entry.is_array()) return fields;
           fields.emplace();
           for (const auto& field : entry)
             if (field.is_string()) fields->push_back(field.get<std::string>());
           return fields;
         });
       }},
      {row::catalog_item_noun.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return by_brand<std::string>(text, [](const records::Json& entry) {
           return entry.is_string() ? std::optional<std::string>(entry.get<std::string>()) : std::nullopt;
         });
       }},
      {row::kiosk_screensaver.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_screensaver(text));
       }},
      // The till's own documents.
      {row::orders_note_blocks.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return stored_note_blocks(text); }},
      {row::orders_reason_blocks.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return stored_reason_blocks(text); }},
      {row::payments_tips.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return stored_tips(text); }},
      {row::customers_groups.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return named_groups(text); }},
      {row::customers_id_shape.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto shape = read_customer_id_shape(text);
         if (!shape) return Answer{};
         return written(*shape);
       }},
      {row::scan_recognizers.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return name_list(text); }},
      {row::scan_sources.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return name_list(text); }},
      {row::backup_custody.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return custody(text); }},
      {row::timeclock_pool_excluded_roles.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return text_list_answer(text); }},
      // The venue's identity and its addresses.
      {row::venue_local.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto identity = read_venue_identity(text);
         if (!identity) return Answer{};
         return written(*identity);
       }},
      {row::venue_addresses.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto addresses = read_venue_addresses(text);
         if (!addresses) return Answer{};
         return written(*addresses);
       }},
      {row::email_sender.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(parse_email_sender(text)); }},
      {row::email_transport.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto transport = parse_email_transport(text);
         if (!transport) return Answer{};
         return written(*transport);
       }},
      {row::email_templates.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(parse_email_templates(text)); }},
      {row::email_documents.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(parse_email_documents(text)); }},
      {row::b2b_waybill_defaults.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(parse_b2b_waybill_defaults(text)); }},
      // The floor plan's lists, the served skin and where the backups go.
      {row::zones.key, floor_reader(row::zones.key)},
      {row::tables.key, floor_reader(row::tables.key)},
      {row::floor_decor.key, floor_reader(row::floor_decor.key)},
      {row::cameras.key, floor_reader(row::cameras.key)},
      {row::appearance_skin_document.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto skin = read_skin(text);
         if (!skin) return Answer{};
         return written(*skin);
       }},
      {row::backup_destination.key,
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto destination = destination_from_text(text);
         if (!destination) return Answer{};
         return written(*destination);
       }},
  };
  return table;
}

// --- The venue's identity and its addresses ----------------------------------------------

// An address's lines that are texts, each as stored; nothing when it is no object.
std::optional<VenueAddressDoc> venue_address(const records::Json& from, const char* which, Faults* faults) {
  if (!from.is_object()) {
    note(faults, "the {} address is not an object", which);
    return std::nullopt;
  }
  VenueAddressDoc address;
  const auto line = [&](const char* name, std::optional<std::string>& into) {
    if (auto text = stored_text(from, name, true)) into = std::move(text);
    else if (from.contains(name)) note(faults, "the {} address's {} is not a text", which, name);
  };
  line("line1", address.line1);
  line("line2", address.line2);
  line("city", address.city);
  line("postcode", address.postcode);
  line("region", address.region);
  line("instructions", address.instructions);
  line("phone", address.phone);
  return address;
}

std::optional<VenueAddressesDoc> venue_addresses(const records::Json& from, Faults* faults) {
  if (!from.is_object()) {
    note(faults, "the addresses are not an object");
    return std::nullopt;
  }
  VenueAddressesDoc addresses;
  if (auto trading = from.find("trading"); trading != from.end()) addresses.trading = venue_address(*trading, "trading", faults);
  if (auto deliveries = from.find("deliveries"); deliveries != from.end())
    addresses.deliveries = venue_address(*deliveries, "deliveries", faults);
  return addresses;
}

}  // namespace

std::optional<VenueAddressesDoc> read_venue_addresses(std::string_view text, Faults* faults) {
  auto parsed = records::parse(text);
  if (!parsed) {
    note(faults, "the addresses are not JSON");
    return std::nullopt;
  }
  return venue_addresses(*parsed, faults);
}

std::optional<VenueIdentityDoc> read_venue_identity(std::string_view text, Faults* faults) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object() || !parsed->contains("brands") || !(*parsed)["brands"].is_array()) {
    note(faults, "the venue's identity is not an object with a list of brands");
    return std::nullopt;
  }
  const records::Json& doc = *parsed;
  const records::Json& brands = doc["brands"];
  const auto has = [&](const char* name) { return doc.contains(name) && !doc[name].is_null(); };
  const auto text_of = [&](const char* name) {
    auto text = stored_text(doc, name, true);
    if (!text && has(name)) note(faults, "{} is not a text", name);
    return text;
  };
  VenueIdentityDoc identity;
  identity.venue_name = text_of("venueName").value_or("");
  identity.currency = text_of("currency").value_or("");
  identity.country = text_of("country");
  identity.timezone = text_of("timezone");
  for (const auto& brand : brands) {
    if (!brand.is_object()) {
      note(faults, "a brand is not an object");
      continue;
    }
    identity.brands.push_back(
        VenueBrandDoc{stored_text(brand, "slug", true).value_or(""), stored_text(brand, "name", true).value_or("")});
  }
  if (auto vat = whole_member(doc, "vatRateBp")) identity.vat_rate_bp = *vat;
  else if (has("vatRateBp")) note(faults, "vatRateBp is not a whole number");
  if (auto channels = doc.find("channels"); channels != doc.end() && channels->is_array()) {
    identity.channels.emplace();
    for (const auto& channel : *channels)
      if (channel.is_string()) identity.channels->push_back(channel.get<std::string>());
      else note(faults, "a channel is not a text");
  } else if (has("channels")) {
    note(faults, "channels is not a list");
  }
  // A daypart whose times are no times of day is left out, as the published list's reader does.
  if (auto dayparts = doc.find("dayparts"); dayparts != doc.end() && dayparts->is_array()) {
    identity.dayparts.emplace();
    for (const auto& part : *dayparts) {
      auto read = records::read<StoredDaypart>(part);
      if (read && minute_of_day(read->start) && minute_of_day(read->end)) identity.dayparts->push_back(std::move(*read));
      else note(faults, "a daypart does not read as an id with times HH:MM");
    }
  } else if (has("dayparts")) {
    note(faults, "dayparts is not a list");
  }
  if (auto hour = whole_member(doc, "businessDateRolloverHour"); hour && *hour >= 0 && *hour <= 23)
    identity.business_date_rollover_hour = *hour;
  else if (has("businessDateRolloverHour"))
    note(faults, "businessDateRolloverHour is not an hour 0 to 23");
  if (auto week = doc.find("openingHours"); week != doc.end() && !week->is_null())
    identity.opening_hours = read_opening_hours(week->dump(), faults);
  if (auto legal = doc.find("legalEntity"); legal != doc.end() && !legal->is_null()) {
    if (!legal->is_object()) note(faults, "legalEntity is not an object");
    else if (auto whole = reads_whole(row::venue_legal_entity.key, legal->dump()); !whole) note(faults, "legalEntity: {}", whole.error());
    identity.legal_entity = legal_entity_doc(legal->dump());
  }
  if (auto addresses = doc.find("addresses"); addresses != doc.end() && !addresses->is_null())
    identity.addresses = venue_addresses(*addresses, faults);
  return identity;
}

bool is_setting_document(std::string_view key) {
  bool listed = false;
  each_setting_document([&]<class V>(std::string_view k) { listed = listed || k == key; });
  return listed;
}

Read<std::optional<records::Json>> read_setting_document(SQLite::Database& db, std::string_view key) {
  auto text = TRY(value(db, key));
  Answer answer;
  if (!text) return answer;
  if (auto lenient = lenient_readers().find(key); lenient != lenient_readers().end())
    return lenient->second(db, *text);
  if (auto lenient = printing_and_kitchen_readers().find(key); lenient != printing_and_kitchen_readers().end())
    return lenient->second(db, *text);
  bool template_key = false;
  each_document_template([&]<class V>(std::string_view k) { template_key = template_key || k == key; });
  if (template_key) return read_document_template(key, *text);
  // The reader's own verdict first: it holds rules (names, dates, gates) beyond the record's form.
  if (auto whole = reads_whole(key, *text); !whole) {
    log_unparsable(key, whole.error());
    return answer;
  }
  each_setting_document([&]<class V>(std::string_view k) {
    if (k != key) return;
    if (auto read = records::read_text<V>(*text)) answer = records::to_json(*read);
  });
  return answer;
}

}  // namespace corvanto::config
