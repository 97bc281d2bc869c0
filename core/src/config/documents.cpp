#include "config/documents.hpp"

#include <fmt/format.h>

#include <functional>
#include <algorithm>
#include <map>
#include <span>

#include "config/bookings.hpp"
#include "config/check.hpp"
#include "config/document.hpp"
#include "config/tax.hpp"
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

// A member's text, trimmed; nothing when absent, blank or not a text.
std::optional<std::string> text_member(const records::Json& from, const char* name) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_string()) return std::nullopt;
  auto text = std::string(trim(it->get_ref<const std::string&>()));
  if (text.empty()) return std::nullopt;
  return text;
}

Answer legal_entity(std::string_view text) {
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
  return written(legal);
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

const std::map<std::string_view, Lenient>& lenient_readers() {
  static const std::map<std::string_view, Lenient> table = {
      {"fiscal.path",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         // "none", a blank text and a name this build does not know all read as no device.
         auto path = parse_fiscal_path(text);
         if (!path || !*path) return Answer{};
         return written(**path);
       }},
      {"loyalty.programs",
       [](SQLite::Database& db, std::string_view text) -> Read<Answer> {
         auto programs = TRY(loyalty_programs(db));
         if (programs.empty() && !reads_whole("loyalty.programs", text)) return Answer{};
         return written(LoyaltyProgramsDoc{std::move(programs)});
       }},
      {"fiscal.device",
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
      {"venue.legalEntity",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return legal_entity(text); }},
      {"locale",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto locale = read_locale(text);
         if (!locale) return Answer{};
         return written(*locale);
       }},
      {"openingHours",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto week = read_opening_hours(text);
         if (!week) return Answer{};
         return written(*week);
       }},
      {"venue.currencyChanges",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto changes = read_currency_changes(text);
         if (!changes) return Answer{};
         return written(*changes);
       }},
      {"documents.reports",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto reports = read_register_reports(text);
         if (!reports) return Answer{};
         return written(*reports);
       }},
      {"service.manualOrderTypes",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return order_kinds(text); }},
      {"kiosk.orderTypes",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return order_kinds(text); }},
      {"kiosk.hidden",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_menu(text, {}, {}).hidden);
       }},
      {"kiosk.featured",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_menu({}, text, {}).featured);
       }},
      {"kiosk.suggestions",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_menu({}, {}, text).suggestions);
       }},
      {"kiosk.collections",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_collections(text));
       }},
      {"kiosk.hours",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         std::vector<StoredKioskHours> stored;
         for (const auto& hours : parse_kiosk_hours(text))
           stored.push_back({hours.day, hh_mm(hours.open_minute), hh_mm(hours.close_minute)});
         return written(stored);
       }},
      {"kiosk.attractText",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_attract_text(text));
       }},
      {"kiosk.idleWarning",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_idle_warning(text));
       }},
      {"kiosk.displayScale",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_display_scale(text));
       }},
      {"inventory.fields",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(cleaned_texts(text, kDeliveryFields));
       }},
      {"inventory.locationList",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return written(cleaned_texts(text)); }},
      {"reservations.bookableKinds",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         auto kinds = bookable_kinds(text);
         if (!kinds) return Answer{};
         return written(*kinds);
       }},
      // The payments tab's terminals and the catalog editor's shapes.
      {"payments.terminals",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> { return payment_terminals(text); }},
      {"catalog.fields",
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
      {"catalog.itemNoun",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return by_brand<std::string>(text, [](const records::Json& entry) {
           return entry.is_string() ? std::optional<std::string>(entry.get<std::string>()) : std::nullopt;
         });
       }},
      {"kiosk.screensaver",
       [](SQLite::Database&, std::string_view text) -> Read<Answer> {
         return written(parse_kiosk_screensaver(text));
       }},
  };
  return table;
}

}  // namespace

bool is_setting_document(std::string_view key) {
  bool listed = false;
  each_setting_document([&]<class V>(std::string_view k) { listed = listed || k == key; });
  return listed;
}

bool is_setting_scalar(std::string_view key) {
  bool listed = false;
  each_setting_scalar([&]<class V>(std::string_view k) { listed = listed || k == key; });
  return listed;
}

Read<std::optional<records::Json>> read_setting_document(SQLite::Database& db, std::string_view key) {
  auto text = TRY(value(db, key));
  Answer answer;
  if (!text) return answer;
  if (auto lenient = lenient_readers().find(key); lenient != lenient_readers().end())
    return lenient->second(db, *text);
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
