#include "config/check.hpp"
#include "config/rows.hpp"

#include <functional>
#include <map>

#include "config/backup.hpp"
#include "config/document_templates.hpp"
#include "config/documents.hpp"
#include "config/intake.hpp"
#include "config/kiosk.hpp"
#include "config/loyalty.hpp"
#include "config/money.hpp"
#include "config/pricing.hpp"
#include "config/printers.hpp"
#include "config/routing.hpp"
#include "config/tax.hpp"
#include "config/text.hpp"
#include "config/venue_documents.hpp"
#include "records/json_text.hpp"
#include "util/names.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {
namespace {

using Check = std::function<std::expected<void, std::string>(std::string_view)>;

// A strict reader as a check: only its verdict counts.
template <class Parse>
Check strictly(Parse parse) {
  return [parse](std::string_view text) -> std::expected<void, std::string> {
    auto parsed = parse(text);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    return {};
  };
}

// A lenient kiosk reader run with a fault sink.
template <class Read>
Check without_faults(Read read) {
  return [read](std::string_view text) -> std::expected<void, std::string> {
    Faults faults;
    read(text, &faults);
    if (faults.first()) return std::unexpected(*faults.first());
    return {};
  };
}

// A list whose members name themselves (tables, stations): each "name" given as text must be one
// a screen can show (`util::checked_name`), after the document's own check.
Check named_members(std::string_view field, Check document = {}) {
  return [field, document](std::string_view text) -> std::expected<void, std::string> {
    if (document)
      if (auto checked = document(text); !checked) return checked;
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
  };
}

// The register's operator password is a credential: this device's secret store keeps it, and the
// venue's settings, which every device copies and every backup carries, never do.
std::expected<void, std::string> check_fiscal_device(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return {};
  auto settings = parsed->find("settings");
  if (settings != parsed->end() && settings->is_object() && settings->contains("operatorPassword"))
    return std::unexpected(std::string(
        "the operator password is a credential, which the back end keeps: set it with set_secret"));
  return {};
}

const std::map<std::string_view, Check>& checks() {
  static const std::map<std::string_view, Check> table = {
      {row::charges.key, strictly(parse_charges)},
      {row::payments_methods.key, check_payment_methods},
      {row::payments_cash_rounding.key, strictly(parse_cash_rounding)},
      {row::fiscal_path.key, strictly(parse_fiscal_path)},
      {row::fiscal_device.key, check_fiscal_device},
      {row::catalog_price_lists.key, strictly(parse_price_lists)},
      {row::pricing_bindings.key, strictly(parse_pricing_bindings)},
      {row::dayparts.key, strictly(parse_dayparts)},
      {row::tax_rates.key, strictly(parse_tax_rates)},
      {row::venue_legal_entity.key,
       [](std::string_view text) -> std::expected<void, std::string> {
         // A blank entity reads as a VAT payer, as an absent one does.
         if (trim(text).empty()) return {};
         return strictly(parse_legal_vat_payer)(text);
       }},
      // The documents' templates: a new one reads whole (the reader keeps what it can of an old one).
      {row::receipt.key, [](std::string_view t) { return check_document_template(row::receipt.key, t); }},
      {row::documents_profiles.key, [](std::string_view t) { return check_document_template(row::documents_profiles.key, t); }},
      {row::documents_assign.key, [](std::string_view t) { return check_document_template(row::documents_assign.key, t); }},
      {row::documents_kitchen.key, [](std::string_view t) { return check_document_template(row::documents_kitchen.key, t); }},
      {row::documents_bag_slip.key, [](std::string_view t) { return check_document_template(row::documents_bag_slip.key, t); }},
      // A blank text is how the identity's publish clears the week.
      {row::locale.key,
       without_faults([](std::string_view t, Faults* f) { if (!trim(t).empty()) read_locale(t, f); })},
      {row::opening_hours.key,
       without_faults([](std::string_view t, Faults* f) { if (!trim(t).empty()) read_opening_hours(t, f); })},
      {row::venue_currency_changes.key,
       without_faults([](std::string_view t, Faults* f) { read_currency_changes(t, f); })},
      {row::stations.key, named_members("station name", strictly(parse_stations))},
      {row::tables.key, named_members("table name")},
      {row::routing.key, strictly(parse_routing)},
      // The reader keeps the printers that read and leaves one bad entry out; a new list must read
      // whole, so that no printer is lost unseen.
      {row::printers.key, strictly(parse_printers)},
      {row::customers_groups.key, strictly(parse_customer_groups)},
      {row::loyalty_programs.key, strictly(parse_loyalty_programs)},
      {row::service_manual_order_types.key,
       without_faults([](std::string_view t, Faults* f) { stored_kinds(t, f); })},
      {row::kiosk_order_types.key,
       without_faults([](std::string_view t, Faults* f) { stored_kinds(t, f); })},
      {row::kiosk_hidden.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_menu(t, {}, {}, f); })},
      {row::kiosk_featured.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_menu({}, t, {}, f); })},
      {row::kiosk_suggestions.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_menu({}, {}, t, f); })},
      {row::kiosk_collections.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_collections(t, f); })},
      {row::kiosk_hours.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_hours(t, f); })},
      {row::kiosk_attract_text.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_attract_text(t, f); })},
      {row::kiosk_idle_warning.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_idle_warning(t, f); })},
      {row::kiosk_display_scale.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_display_scale(t, f); })},
      {row::kiosk_screensaver.key,
       without_faults([](std::string_view t, Faults* f) { parse_kiosk_screensaver(t, f); })},
      // The venue's identity and its addresses; a blank text is how a publish clears the addresses.
      {row::venue_local.key,
       without_faults([](std::string_view t, Faults* f) { if (!trim(t).empty()) read_venue_identity(t, f); })},
      {row::venue_addresses.key,
       without_faults([](std::string_view t, Faults* f) { if (!trim(t).empty()) read_venue_addresses(t, f); })},
      // A blank text leaves no map, as an absent one.
      {row::intake_venue_map.key,
       without_faults([](std::string_view t, Faults* f) { if (!trim(t).empty()) read_venue_map(t, f); })},
      // A blank text is no destination (the backup tab's "remove"); any other must read as one.
      {row::backup_destination.key,
       [](std::string_view text) -> std::expected<void, std::string> {
         if (trim(text).empty()) return {};
         auto destination = destination_from_text(text);
         if (!destination) return std::unexpected("backup destination: " + destination.error());
         return {};
       }},
  };
  return table;
}

}  // namespace

std::expected<void, std::string> reads_whole(std::string_view key, std::string_view text) {
  auto it = checks().find(key);
  if (it == checks().end()) return {};
  return it->second(text);
}

std::expected<void, std::string> check_document(std::string_view key, std::string_view text) {
  if (auto whole = reads_whole(key, text); !whole) return whole;
  // An enabled rounding needs its step: the reader rounds nothing without one, and a screen that
  // guessed a step would show a rounding the till does not apply. A stored one is still read.
  if (key == row::payments_cash_rounding.key)
    if (auto rounding = parse_cash_rounding(text); rounding->enabled && rounding->increment_minor <= 0)
      return std::unexpected(std::string("cash rounding needs an increment"));
  return {};
}

std::vector<std::string_view> checked_keys() {
  std::vector<std::string_view> keys;
  for (const auto& [key, check] : checks()) keys.push_back(key);
  return keys;
}

}  // namespace corvanto::config
