#include "config/documents.hpp"
#include "config/rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
#include "util/names.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {
namespace {

// What a reader keeps, as its row reads it.
template <class V>
std::optional<V> written(V value) {
  return std::optional<V>(std::move(value));
}

std::string hh_mm(std::uint16_t minute) { return fmt::format("{:02}:{:02}", minute / 60, minute % 60); }

std::optional<std::vector<std::string>> order_kinds(std::string_view text) {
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

std::optional<LegalEntityDoc> legal_entity(std::string_view text) {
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

std::optional<DrawerDoc> read_drawer(std::string_view text) {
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

std::optional<std::vector<BrandDoc>> read_brands(std::string_view text) {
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

std::optional<AgeThresholdsDoc> age_thresholds(std::string_view text) {
  const auto stored = object_of(text);
  AgeThresholdsDoc doc;
  doc.amber_min = positive(stored, "amberMin").value_or(doc.amber_min);
  doc.red_min = positive(stored, "redMin").value_or(doc.red_min);
  return written(doc);
}

std::optional<IntakeAutoAcceptDoc> auto_accept(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  IntakeAutoAcceptDoc doc;
  if (auto it = parsed->find("enabled"); it != parsed->end() && it->is_boolean()) doc.enabled = it->get<bool>();
  if (auto prep = whole_member(*parsed, "prepTimeMinutes"); prep && *prep > 0) doc.prep_time_minutes = *prep;
  if (auto it = parsed->find("listings"); it != parsed->end() && !it->is_null()) doc.listings = *it;
  return written(doc);
}

// Each event's sound when it is one of the sounds the page can play; anything else is its default.
std::optional<IntakeChimesDoc> chimes(std::string_view text) {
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

std::optional<IntakeBridgeDoc> read_intake_bridge(std::string_view text) { return written(IntakeBridgeDoc{intake_bridge_url(text)}); }

// A window that is not a number of at least zero minutes is left out; the rest are rounded.
std::optional<IntakeAcceptWindowsDoc> accept_windows(std::string_view text) {
  IntakeAcceptWindowsDoc doc;
  const auto stored = object_of(text);
  for (const auto& [platform, minutes] : stored.items())
    if (minutes.is_number() && std::isfinite(minutes.get<double>()) && minutes.get<double>() >= 0)
      doc[platform] = static_cast<std::int64_t>(std::llround(std::min(minutes.get<double>(), 1e9)));
  return written(doc);
}

// Only "store" and "restaurant" are listing types; a venue left with none is left out.
std::optional<IntakeListingTypesDoc> listing_types(std::string_view text) {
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
std::optional<std::vector<CameraEntryDoc>> camera_registry(std::string_view text) {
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

std::optional<std::vector<NoteBlockDoc>> stored_note_blocks(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed) return std::nullopt;
  auto blocks = note_blocks(*parsed);
  if (!blocks) return std::nullopt;
  return written(*blocks);
}

std::optional<ReasonBlocksDoc> stored_reason_blocks(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto kind = [&](const char* name) -> std::optional<std::vector<NoteBlockDoc>> {
    auto it = parsed->find(name);
    return it == parsed->end() ? std::nullopt : note_blocks(*it);
  };
  return written(ReasonBlocksDoc{kind("void"), kind("comp"), kind("discount"), kind("refund")});
}

// Tips stay on unless the document says `enabled: false`, whatever else it holds.
std::optional<TipsDoc> stored_tips(std::string_view text) {
  auto parsed = records::parse(text);
  const bool off = parsed && parsed->is_object() && parsed->contains("enabled") && (*parsed)["enabled"] == false;
  return written(TipsDoc{!off});
}

// The groups the engine knows, in its order, each named by its stored name when that is a text.
std::optional<NamedCustomerGroupsDoc> named_groups(std::string_view text) {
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
std::optional<std::vector<std::string>> text_list_answer(std::string_view text) {
  auto kept = text_list(text);
  if (!kept) return std::nullopt;
  return written(*kept);
}

// A list of names stored as a JSON list (its non-empty texts) or, when the text is no JSON list,
// as names between commas.
std::optional<std::vector<std::string>> name_list(std::string_view text) {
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
std::optional<CustodyDoc> custody(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto kind = text_member(*parsed, "kind");
  auto at = text_member(*parsed, "at");
  if (!kind || (*kind != "sheet" && *kind != "elsewhere") || !at) return std::nullopt;
  return written(CustodyDoc{*kind, *at});
}

// The terminals with a text id; a member of another form reads as unset, a setting that is a
// number as its text, any other setting left out.
std::optional<std::vector<PaymentTerminalDoc>> payment_terminals(std::string_view text) {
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
std::optional<std::map<std::string, Entry>> by_brand(std::string_view text, const std::function<std::optional<Entry>(const records::Json&)>& keep) {
  auto parsed = records::parse(text);
  std::map<std::string, Entry> brands;
  if (parsed && parsed->is_object())
    for (const auto& [brand, entry] : parsed->items())
      if (auto kept = keep(entry)) brands.emplace(brand, std::move(*kept));
  return written(brands);
}

// A list of the floor plan; a text that is no JSON fails the read rather than showing no table.
template <const TextRow& Row>
Read<std::optional<records::Json>> floor_reader(SQLite::Database&, std::string_view text) {
  auto list = floor_list(Row.key, text);
  if (!list) return std::unexpected(db::Error::other(std::move(list).error()));
  return *list;
}


// A reader of the stored text alone, its answer the row's reading (the value without its
// `optional`, as a page takes it): none where it gives none.
template <auto Parse>
Read<std::optional<page_form_t<decltype(Parse(std::string_view{}))>>> of_text(SQLite::Database&, std::string_view text) {
  return Parse(text);
}

// ---- The checks a new text must pass ---------------------------------------------------------

// A strict reader as a check: only its verdict counts.
template <auto Parse>
Verdict strictly(std::string_view text) {
  auto parsed = Parse(text);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return {};
}

// A lenient reader run with a fault sink: its first fault is the verdict.
template <auto Read>
Verdict without_faults(std::string_view text) {
  Faults faults;
  Read(text, &faults);
  if (faults.first()) return std::unexpected(*faults.first());
  return {};
}

// A list whose members name themselves (tables, stations): each "name" given as text must be one
// a screen can show (`util::checked_name`).
Verdict named_members(std::string_view field, std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) return {};
  for (const auto& member : *parsed) {
    if (!member.is_object()) continue;
    auto name = member.find("name");
    // A blank name is the screens' to fill in (they show the id); only what it holds is checked.
    if (name == member.end() || !name->is_string() || util::utf8::trim(name->get_ref<const std::string&>()).empty())
      continue;
    if (auto checked = util::checked_name(field, name->get_ref<const std::string&>()); !checked)
      return std::unexpected(std::move(checked).error());
  }
  return {};
}

Verdict station_names(std::string_view text) {
  if (auto checked = strictly<parse_stations>(text); !checked) return checked;
  return named_members("station name", text);
}

Verdict table_names(std::string_view text) { return named_members("table name", text); }

// The register's operator password is a credential: this device's secret store keeps it, and the
// venue's settings, which every device copies and every backup carries, never do.
Verdict check_fiscal_device(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return {};
  auto settings = parsed->find("settings");
  if (settings != parsed->end() && settings->is_object() && settings->contains("operatorPassword"))
    return std::unexpected(std::string(
        "the operator password is a credential, which the back end keeps: set it with set_secret"));
  return {};
}

// The printed documents' templates, read and checked by their own area (document_templates.hpp).
template <const TextRow& Row>
Read<std::optional<records::Json>> template_reader(SQLite::Database&, std::string_view text) {
  return read_document_template(Row.key, text);
}
template <const TextRow& Row>
Verdict template_check(std::string_view text) {
  return check_document_template(Row.key, text);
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
    else if (auto whole = document::venue_legal_entity.check(legal->dump()); !whole) note(faults, "legalEntity: {}", whole.error());
    identity.legal_entity = legal_entity_doc(legal->dump());
  }
  if (auto addresses = doc.find("addresses"); addresses != doc.end() && !addresses->is_null())
    identity.addresses = venue_addresses(*addresses, faults);
  return identity;
}

// ---- Each document's row: its reader and its check -------------------------------------------

const decltype(document::charges) document::charges{&row::charges, nullptr, &strictly<parse_charges>};
const decltype(document::payments_methods) document::payments_methods{&row::payments_methods, nullptr,
                                                                      &check_payment_methods};
const decltype(document::payments_cash_rounding) document::payments_cash_rounding{&row::payments_cash_rounding, nullptr,
                                                                                  &strictly<parse_cash_rounding>};
const decltype(document::fiscal_path) document::fiscal_path{
    &row::fiscal_path,
    [](SQLite::Database&, std::string_view text) -> Read<std::optional<std::string>> {
      // "none", a blank text and a name this build does not know all read as no device.
      auto path = parse_fiscal_path(text);
      if (!path || !*path) return std::nullopt;
      return written(**path);
    },
    &strictly<parse_fiscal_path>};
const decltype(document::catalog_price_lists) document::catalog_price_lists{&row::catalog_price_lists, nullptr,
                                                                            &strictly<parse_price_lists>};
const decltype(document::pricing_bindings) document::pricing_bindings{&row::pricing_bindings, nullptr,
                                                                      &strictly<parse_pricing_bindings>};
const decltype(document::dayparts) document::dayparts{&row::dayparts, nullptr, &strictly<parse_dayparts>};
const decltype(document::tax_rates) document::tax_rates{&row::tax_rates, nullptr, &strictly<parse_tax_rates>};
const decltype(document::venue_legal_entity) document::venue_legal_entity{
    &row::venue_legal_entity, &of_text<[](std::string_view text) { return legal_entity(text); }>,
    [](std::string_view text) -> std::expected<void, std::string> {
      // A blank entity reads as a VAT payer, as an absent one does.
      if (trim(text).empty()) return {};
      return strictly<parse_legal_vat_payer>(text);
    }};
// A blank text is how the identity's publish clears the week.
const decltype(document::locale) document::locale{&row::locale,
                                                  &of_text<[](std::string_view text) { return read_locale(text); }>,
                                                  &without_faults<[](std::string_view t, Faults* f) {
                                                    if (!trim(t).empty()) read_locale(t, f);
                                                  }>};
const decltype(document::opening_hours) document::opening_hours{
    &row::opening_hours, &of_text<[](std::string_view text) { return read_opening_hours(text); }>,
    &without_faults<[](std::string_view t, Faults* f) {
      if (!trim(t).empty()) read_opening_hours(t, f);
    }>};
const decltype(document::catalog_languages) document::catalog_languages{&row::catalog_languages};
const decltype(document::venue_currency_changes) document::venue_currency_changes{
    &row::venue_currency_changes, &of_text<[](std::string_view text) { return read_currency_changes(text); }>,
    &without_faults<[](std::string_view t, Faults* f) { read_currency_changes(t, f); }>};
const decltype(document::documents_reports) document::documents_reports{
    &row::documents_reports, &of_text<[](std::string_view text) { return read_register_reports(text); }>};
// The documents' templates: a new one reads whole (the reader keeps what it can of an old one).
const decltype(document::receipt) document::receipt{&row::receipt, &template_reader<row::receipt>,
                                                    &template_check<row::receipt>};
const decltype(document::documents_profiles) document::documents_profiles{
    &row::documents_profiles, &template_reader<row::documents_profiles>, &template_check<row::documents_profiles>};
const decltype(document::documents_assign) document::documents_assign{
    &row::documents_assign, &template_reader<row::documents_assign>, &template_check<row::documents_assign>};
const decltype(document::documents_kitchen) document::documents_kitchen{
    &row::documents_kitchen, &template_reader<row::documents_kitchen>, &template_check<row::documents_kitchen>};
const decltype(document::documents_bag_slip) document::documents_bag_slip{
    &row::documents_bag_slip, &template_reader<row::documents_bag_slip>, &template_check<row::documents_bag_slip>};
const decltype(document::stations) document::stations{&row::stations, nullptr, &station_names};
const decltype(document::routing) document::routing{&row::routing, nullptr, &strictly<parse_routing>};
const decltype(document::customers_groups) document::customers_groups{
    &row::customers_groups, &of_text<[](std::string_view text) { return named_groups(text); }>,
    &strictly<parse_customer_groups>};
const decltype(document::customers_id_shape) document::customers_id_shape{
    &row::customers_id_shape, &of_text<[](std::string_view text) { return read_customer_id_shape(text); }>};
const decltype(document::loyalty_programs) document::loyalty_programs{
    &row::loyalty_programs,
    [](SQLite::Database& db, std::string_view text) -> Read<std::optional<LoyaltyProgramsDoc>> {
      auto programs = TRY(config::loyalty_programs(db));
      if (programs.empty() && !strictly<parse_loyalty_programs>(text)) return std::nullopt;
      return written(LoyaltyProgramsDoc{std::move(programs)});
    },
    &strictly<parse_loyalty_programs>};
const decltype(document::tables) document::tables{&row::tables, &floor_reader<row::tables>, &table_names};
const decltype(document::fiscal_device) document::fiscal_device{
    &row::fiscal_device,
    [](SQLite::Database&, std::string_view text) -> Read<std::optional<FiscalDeviceDoc>> {
      // The settings are texts by form; any other member is passed over rather than the device
      // lost, and the device is nothing until it names its driver.
      auto parsed = records::parse(text);
      if (!parsed || !parsed->is_object()) return std::nullopt;
      const auto text_of = [&](const records::Json& from, const char* name) {
        auto it = from.find(name);
        return it != from.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      FiscalDeviceDoc device{text_of(*parsed, "driverId"), text_of(*parsed, "ownerDeviceId"), {}};
      if (device.driver_id.empty()) return std::nullopt;
      if (device.owner_device_id.empty()) device.owner_device_id = "master";
      if (auto settings = parsed->find("settings"); settings != parsed->end() && settings->is_object())
        for (const auto& [name, value] : settings->items())
          if (value.is_string() && name != "operatorPassword") device.settings[name] = value.get<std::string>();
      return written(device);
    },
    &check_fiscal_device};
const decltype(document::service_manual_order_types) document::service_manual_order_types{
    &row::service_manual_order_types, &of_text<[](std::string_view text) { return order_kinds(text); }>,
    &without_faults<[](std::string_view t, Faults* f) { stored_kinds(t, f); }>};
const decltype(document::kiosk_order_types) document::kiosk_order_types{
    &row::kiosk_order_types, &of_text<[](std::string_view text) { return order_kinds(text); }>,
    &without_faults<[](std::string_view t, Faults* f) { stored_kinds(t, f); }>};
const decltype(document::kiosk_hidden) document::kiosk_hidden{
    &row::kiosk_hidden, &of_text<[](std::string_view text) { return parse_kiosk_menu(text, {}, {}).hidden; }>,
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_menu(t, {}, {}, f); }>};
const decltype(document::kiosk_featured) document::kiosk_featured{
    &row::kiosk_featured, &of_text<[](std::string_view text) { return parse_kiosk_menu({}, text, {}).featured; }>,
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_menu({}, t, {}, f); }>};
const decltype(document::kiosk_suggestions) document::kiosk_suggestions{
    &row::kiosk_suggestions, &of_text<[](std::string_view text) { return parse_kiosk_menu({}, {}, text).suggestions; }>,
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_menu({}, {}, t, f); }>};
const decltype(document::kiosk_collections) document::kiosk_collections{
    &row::kiosk_collections, &of_text<[](std::string_view text) { return parse_kiosk_collections(text); }>,
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_collections(t, f); }>};
const decltype(document::kiosk_hours) document::kiosk_hours{
    &row::kiosk_hours,
    [](SQLite::Database&, std::string_view text) -> Read<std::optional<std::vector<StoredKioskHours>>> {
      std::vector<StoredKioskHours> stored;
      for (const auto& hours : parse_kiosk_hours(text))
        stored.push_back({hours.day, hh_mm(hours.open_minute), hh_mm(hours.close_minute)});
      return written(stored);
    },
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_hours(t, f); }>};
const decltype(document::kiosk_attract_text) document::kiosk_attract_text{
    &row::kiosk_attract_text, &of_text<[](std::string_view text) { return parse_kiosk_attract_text(text); }>,
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_attract_text(t, f); }>};
const decltype(document::kiosk_idle_warning) document::kiosk_idle_warning{
    &row::kiosk_idle_warning, &of_text<[](std::string_view text) { return parse_kiosk_idle_warning(text); }>,
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_idle_warning(t, f); }>};
const decltype(document::kiosk_display_scale) document::kiosk_display_scale{
    &row::kiosk_display_scale, &of_text<[](std::string_view text) { return parse_kiosk_display_scale(text); }>,
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_display_scale(t, f); }>};
const decltype(document::kiosk_screensaver) document::kiosk_screensaver{
    &row::kiosk_screensaver, &of_text<[](std::string_view text) { return parse_kiosk_screensaver(text); }>,
    &without_faults<[](std::string_view t, Faults* f) { parse_kiosk_screensaver(t, f); }>};
// The reader keeps the printers that read and leaves one bad entry out; a new list must read
// whole, so that no printer is lost unseen.
const decltype(document::printers) document::printers{
    &row::printers, &of_text<[](std::string_view text) { return readable_printers(text); }>, &strictly<parse_printers>};
const decltype(document::drawer) document::drawer{&row::drawer,
                                                  &of_text<[](std::string_view text) { return read_drawer(text); }>};
const decltype(document::brands) document::brands{&row::brands,
                                                  &of_text<[](std::string_view text) { return read_brands(text); }>};
const decltype(document::channels) document::channels{&row::channels,
                                                      &of_text<[](std::string_view text) { return text_list(text); }>};
const decltype(document::coursing_names) document::coursing_names{
    &row::coursing_names, &of_text<[](std::string_view text) { return text_list(text); }>};
const decltype(document::stations_age_thresholds) document::stations_age_thresholds{
    &row::stations_age_thresholds, &of_text<[](std::string_view text) { return age_thresholds(text); }>};
const decltype(document::kds_age_thresholds) document::kds_age_thresholds{
    &row::kds_age_thresholds, &of_text<[](std::string_view text) { return age_thresholds(text); }>};
const decltype(document::intake_auto_accept) document::intake_auto_accept{
    &row::intake_auto_accept, &of_text<[](std::string_view text) { return auto_accept(text); }>};
const decltype(document::intake_chimes) document::intake_chimes{
    &row::intake_chimes, &of_text<[](std::string_view text) { return chimes(text); }>};
// A blank text leaves no map, as an absent one.
const decltype(document::intake_venue_map) document::intake_venue_map{
    &row::intake_venue_map, &of_text<[](std::string_view text) { return read_venue_map(text); }>,
    &without_faults<[](std::string_view t, Faults* f) {
      if (!trim(t).empty()) read_venue_map(t, f);
    }>};
const decltype(document::intake_bridge) document::intake_bridge{
    &row::intake_bridge, &of_text<[](std::string_view text) { return read_intake_bridge(text); }>};
const decltype(document::intake_accept_window_by_platform) document::intake_accept_window_by_platform{
    &row::intake_accept_window_by_platform, &of_text<[](std::string_view text) { return accept_windows(text); }>};
const decltype(document::intake_listing_types) document::intake_listing_types{
    &row::intake_listing_types, &of_text<[](std::string_view text) { return listing_types(text); }>};
const decltype(document::displays_order_display) document::displays_order_display{
    &row::displays_order_display, &of_text<[](std::string_view text) { return order_display(object_of(text)); }>};
const decltype(document::displays_pickup_board) document::displays_pickup_board{
    &row::displays_pickup_board, &of_text<[](std::string_view text) { return pickup_board(object_of(text)); }>};
const decltype(document::displays_camera_wall) document::displays_camera_wall{
    &row::displays_camera_wall, &of_text<[](std::string_view text) { return camera_wall(object_of(text)); }>};
const decltype(document::cameras_registry) document::cameras_registry{
    &row::cameras_registry, &of_text<[](std::string_view text) { return camera_registry(text); }>};
const decltype(document::shelf_labels_connections) document::shelf_labels_connections{
    &row::shelf_labels_connections, &of_text<[](std::string_view text) { return read_shelf_label_connections(text); }>};
const decltype(document::inventory_fields) document::inventory_fields{
    &row::inventory_fields, &of_text<[](std::string_view text) { return cleaned_texts(text, kDeliveryFields); }>};
const decltype(document::inventory_location_list) document::inventory_location_list{
    &row::inventory_location_list, &of_text<[](std::string_view text) { return cleaned_texts(text); }>};
const decltype(document::reservations_bookable_kinds) document::reservations_bookable_kinds{
    &row::reservations_bookable_kinds, &of_text<[](std::string_view text) { return bookable_kinds(text); }>};
// The payments tab's terminals and the catalog editor's shapes.
const decltype(document::payments_terminals) document::payments_terminals{
    &row::payments_terminals, &of_text<[](std::string_view text) { return payment_terminals(text); }>};
const decltype(document::catalog_fields) document::catalog_fields{
    &row::catalog_fields, [](SQLite::Database&, std::string_view text) -> Read<std::optional<CatalogFieldsDoc>> {
      // A brand's fields are the texts of its list; a brand whose entry is no list is left out.
      return by_brand<std::vector<std::string>>(text, [](const records::Json& entry) {
        std::optional<std::vector<std::string>> fields;
        if (!entry.is_array()) return fields;
        fields.emplace();
        for (const auto& field : entry)
          if (field.is_string()) fields->push_back(field.get<std::string>());
        return fields;
      });
    }};
const decltype(document::catalog_item_noun) document::catalog_item_noun{
    &row::catalog_item_noun, [](SQLite::Database&, std::string_view text) -> Read<std::optional<CatalogItemNounsDoc>> {
      return by_brand<std::string>(text, [](const records::Json& entry) {
        return entry.is_string() ? std::optional<std::string>(entry.get<std::string>()) : std::nullopt;
      });
    }};
// The till's own documents.
const decltype(document::orders_note_blocks) document::orders_note_blocks{
    &row::orders_note_blocks, &of_text<[](std::string_view text) { return stored_note_blocks(text); }>};
const decltype(document::orders_reason_blocks) document::orders_reason_blocks{
    &row::orders_reason_blocks, &of_text<[](std::string_view text) { return stored_reason_blocks(text); }>};
const decltype(document::payments_tips) document::payments_tips{
    &row::payments_tips, &of_text<[](std::string_view text) { return stored_tips(text); }>};
const decltype(document::timeclock_pool_excluded_roles) document::timeclock_pool_excluded_roles{
    &row::timeclock_pool_excluded_roles, &of_text<[](std::string_view text) { return text_list_answer(text); }>};
const decltype(document::scan_recognizers) document::scan_recognizers{
    &row::scan_recognizers, &of_text<[](std::string_view text) { return name_list(text); }>};
const decltype(document::scan_sources) document::scan_sources{
    &row::scan_sources, &of_text<[](std::string_view text) { return name_list(text); }>};
const decltype(document::backup_custody) document::backup_custody{
    &row::backup_custody, &of_text<[](std::string_view text) { return custody(text); }>};
// The venue's identity and its addresses.
// The venue's identity and its addresses; a blank text is how a publish clears the addresses.
const decltype(document::venue_local) document::venue_local{
    &row::venue_local, &of_text<[](std::string_view text) { return read_venue_identity(text); }>,
    &without_faults<[](std::string_view t, Faults* f) {
      if (!trim(t).empty()) read_venue_identity(t, f);
    }>};
const decltype(document::venue_addresses) document::venue_addresses{
    &row::venue_addresses, &of_text<[](std::string_view text) { return read_venue_addresses(text); }>,
    &without_faults<[](std::string_view t, Faults* f) {
      if (!trim(t).empty()) read_venue_addresses(t, f);
    }>};
const decltype(document::email_sender) document::email_sender{
    &row::email_sender, &of_text<[](std::string_view text) { return parse_email_sender(text); }>};
const decltype(document::email_transport) document::email_transport{
    &row::email_transport, &of_text<[](std::string_view text) { return parse_email_transport(text); }>};
const decltype(document::email_templates) document::email_templates{
    &row::email_templates, &of_text<[](std::string_view text) { return parse_email_templates(text); }>};
const decltype(document::email_documents) document::email_documents{
    &row::email_documents, &of_text<[](std::string_view text) { return parse_email_documents(text); }>};
const decltype(document::b2b_waybill_defaults) document::b2b_waybill_defaults{
    &row::b2b_waybill_defaults, &of_text<[](std::string_view text) { return parse_b2b_waybill_defaults(text); }>};
// The floor plan's lists, the served skin and where the backups go.
const decltype(document::zones) document::zones{&row::zones, &floor_reader<row::zones>};
const decltype(document::floor_decor) document::floor_decor{&row::floor_decor, &floor_reader<row::floor_decor>};
const decltype(document::cameras) document::cameras{&row::cameras, &floor_reader<row::cameras>};
const decltype(document::appearance_skin_document) document::appearance_skin_document{
    &row::appearance_skin_document, &of_text<[](std::string_view text) { return read_skin(text); }>};
// A blank text is no destination (the backup tab's "remove"); any other must read as one.
const decltype(document::backup_destination) document::backup_destination{
    &row::backup_destination,
    [](SQLite::Database&, std::string_view text) -> Read<std::optional<OffsiteDestination>> {
      auto destination = destination_from_text(text);
      if (!destination) return std::nullopt;
      return written(*destination);
    },
    [](std::string_view text) -> std::expected<void, std::string> {
      if (trim(text).empty()) return {};
      auto destination = destination_from_text(text);
      if (!destination) return std::unexpected("backup destination: " + destination.error());
      return {};
    }};
const decltype(document::updates_endpoint) document::updates_endpoint{&row::updates_endpoint};

bool is_setting_document(std::string_view key) {
  bool listed = false;
  each_setting_document([&]<class V>(std::string_view k) { listed = listed || k == key; });
  return listed;
}

Read<std::optional<records::Json>> read_setting_document(SQLite::Database& db, std::string_view key) {
  Read<std::optional<records::Json>> answer = std::optional<records::Json>{};
  bool found = false;
  each_document([&]<class V, class R>(const Document<V, R>& document) {
    if (found || document.key() != key) return;
    found = true;
    auto read = config::read(db, document);
    if (!read) answer = std::unexpected(std::move(read).error());
    else if (*read) answer = records::to_json(**read);
  });
  return answer;
}

}  // namespace corvanto::config
