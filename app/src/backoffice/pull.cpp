#include "backoffice/pull.hpp"

#include <chrono>
#include <set>

#include <fmt/format.h>

#include "app_state.hpp"
#include "commands/master.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/tax.hpp"
#include "engine/config.hpp"
#include "permissions/served_roles.hpp"
#include "records/codec.hpp"
#include "engine/staff/staff.hpp"
#include "config/venue.hpp"
#include "queries/label_reads.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/time.hpp"

namespace corvanto::app::backoffice {

namespace {

using OrderedJson = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

auto pull_log() { return util::logger("corvanto_pos::backoffice"); }

namespace row = corvanto::config::row;

// A stage's failure: the text the page shows, and whether the credential or the catalog was refused.
struct Failed {
  std::string text;
  bool credential_refused = false;
  bool catalog_refused = false;
};

template <class T>
using Stage = std::expected<T, Failed>;

Failed read_failed(std::string_view what, const Reply& reply) {
  return Failed{read_failure(what, reply), reply.status == 401};
}

// The engine's answer to a write, or the text its refusal or failure gives.
std::string failure_text(const CommandFailure& failure) {
  if (const auto* r = failure.rejection()) return r->message;
  const Json shown = failure.to_json();
  return shown.value("message", std::string("internal error"));
}

template <class Work>
Stage<Json> write(AppState& state, Work&& work) {
  auto outcome = commands::master_only(state, std::forward<Work>(work));
  if (!outcome) return std::unexpected(Failed{failure_text(outcome.error())});
  return outcome->json();
}

std::optional<std::string> stored(AppState& state, std::string_view key) {
  std::optional<std::string> text;
  commands::with_master(state, [&](engine::Engine& engine) -> Outcome {
    engine.with_conn([&](SQLite::Database& conn) {
      if (auto read = corvanto::config::value(conn, key); read) text = std::move(*read);
    });
    return Json(nullptr);
  });
  return text;
}

std::string json_or_empty(const Json& config, std::string_view key) {
  auto it = config.find(key);
  return it == config.end() || it->is_null() ? std::string() : it->dump();
}

// The venue settings a served config writes, in one call.
engine::ConfigEntries venue_entries(AppState& state, const Json& c) {
  // The plain settings are stored as their text, as every other writer stores them; a quoted
  // text would reach the registers and the closes as a currency named "\"EUR\"".
  engine::ConfigEntries entries{
      engine::config_entry(row::venue_name, c["venueName"].get<std::string>()),
      engine::config_entry(row::venue_timezone, c["timezone"].get<std::string>()),
      engine::config_entry(row::venue_currency, c["currency"].get<std::string>()),
      engine::config_entry(row::venue_country, c.contains("country") ? c["country"].get<std::string>() : std::string()),
      engine::config_entry(row::venue_vat_rate_bp, std::to_string(c["vatRateBp"].get<long long>())),
      engine::config_entry(row::venue_legal_entity, json_or_empty(c, "legalEntity")),
      engine::config_entry(row::venue_addresses, json_or_empty(c, "addresses")),
      engine::config_entry(row::business_date_rollover_hour, std::to_string(c["businessDateRolloverHour"].get<long long>())),
      engine::config_entry(row::opening_hours, c.contains("openingHours") && !c["openingHours"].empty() ? c["openingHours"].dump() : ""),
      engine::config_entry(row::brands, c["brands"].dump()),
      engine::config_entry(row::channels, c["channels"].dump()),
      engine::config_entry(row::dayparts, c["dayparts"].dump()),
  };
  const auto currency = c["currency"].get<std::string>();
  const auto stored_currency = stored(state, row::venue_currency.key);
  const bool changed = !stored_currency || *stored_currency != currency;
  const auto digits = stored(state, row::venue_currency_digits.key);
  const Json digits_read = digits ? Json::parse(*digits, nullptr, false) : Json();
  if (changed || !digits_read.is_number_integer())
    entries.push_back(engine::config_entry(row::venue_currency_digits, std::to_string(c.contains("currencyDigits") && c["currencyDigits"].is_number_integer()
                                                                  ? c["currencyDigits"].get<int>()
                                                                  : ::corvanto::config::usual_minor_digits(currency))));
  // The symbol Formats keeps belongs to the old currency: it goes with it.
  if (changed && stored_currency) {
    const auto locale_text = stored(state, row::locale.key);
    Json locale = locale_text && !locale_text->empty() ? Json::parse(*locale_text, nullptr, false) : Json();
    if (locale.is_object() && locale.contains("currency") && locale["currency"].is_object() &&
        locale["currency"].contains("mark")) {
      locale["currency"].erase("mark");
      entries.push_back(engine::config_entry(row::locale, locale.dump()));
    }
  }
  return entries;
}

// The back office's loyalty programmes as "loyalty.programs" holds them, while loyalty and
// customers are both shared with it: those in the venue's currency or naming none. None when
// nothing is served or the stored document already says the same.
std::optional<std::string> served_loyalty_programs(AppState& state, const Json& c) {
  if (!c.contains("loyaltyPrograms") || !c["loyaltyPrograms"].is_array()) return std::nullopt;
  const std::optional<std::string> shared("backoffice");
  if (stored(state, row::loyalty_source.key) != shared || stored(state, row::customers_source.key) != shared) return std::nullopt;
  const auto currency = c["currency"].get<std::string>();
  Json kept = Json::array();
  for (const Json& program : c["loyaltyPrograms"])
    if (!program.contains("currency") || !program["currency"].is_string() || program["currency"] == currency)
      kept.push_back(program);
  Json document = {{"programs", kept}};
  const auto now = stored(state, row::loyalty_programs.key);
  if (now && Json::parse(*now, nullptr, false) == document) return std::nullopt;
  return document.dump();
}

// The venue's own identity document ("venue.local") laid over the standalone defaults, in the
// shape a served config is normalised to; none when the venue keeps no document (or one without
// its brands). A member of the wrong type keeps its default.
std::optional<Json> standalone_config(AppState& state) {
  const auto own = stored(state, row::venue_local.key);
  const Json doc = own && !own->empty() ? Json::parse(*own, nullptr, false) : Json();
  if (!doc.is_object() || !doc.contains("brands") || !doc["brands"].is_array()) return std::nullopt;
  Json c = {{"venueName", ""},
            {"timezone", "UTC"},
            {"currency", "USD"},
            {"vatRateBp", 0},
            {"brands", Json::array({{{"slug", "house"}, {"name", "House"}}})},
            {"channels", {"dine_in", "takeaway", "delivery", "bar", "other"}},
            {"dayparts",
             {{{"id", "breakfast"}, {"start", "06:00"}, {"end", "12:00"}},
              {{"id", "lunch"}, {"start", "12:00"}, {"end", "17:00"}},
              {{"id", "dinner"}, {"start", "17:00"}, {"end", "23:00"}},
              {{"id", "late"}, {"start", "23:00"}, {"end", "06:00"}}}},
            {"businessDateRolloverHour", 6}};
  const auto take = [&](const char* key, auto is) {
    if (doc.contains(key) && is(doc[key])) c[key] = doc[key];
  };
  const auto text = [](const Json& v) { return v.is_string(); };
  const auto list = [](const Json& v) { return v.is_array(); };
  const auto object = [](const Json& v) { return v.is_object(); };
  take("venueName", text);
  take("timezone", [](const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); });
  take("currency", [](const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); });
  take("country", text);
  take("vatRateBp", [](const Json& v) { return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 10000; });
  take("businessDateRolloverHour", [](const Json& v) { return v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 23; });
  take("brands", list);
  take("channels", list);
  take("dayparts", list);
  take("openingHours", list);
  take("legalEntity", object);
  take("addresses", object);
  return c;
}

// Whether a setting's new text says what the stored one does: the same text, both empty, or the
// same JSON value however it was spaced.
bool same_setting(const std::optional<std::string>& before, const std::string& now) {
  const std::string was = before.value_or("");
  if (was == now) return true;
  if (was.empty() || now.empty()) return false;
  const Json a = Json::parse(was, nullptr, false);
  const Json b = Json::parse(now, nullptr, false);
  return !a.is_discarded() && !b.is_discarded() && a == b;
}

// Every item of a section tree, nested sections included.
template <class Visit>
void each_item(const Json& sections, Visit&& visit) {
  if (!sections.is_array()) return;
  for (const Json& section : sections) {
    if (!section.is_object()) continue;
    if (section.contains("items") && section["items"].is_array())
      for (const Json& item : section["items"]) visit(item);
    if (section.contains("sections")) each_item(section["sections"], visit);
  }
}

void add_url(std::set<std::string>& urls, const Json& value) {
  if (value.is_string() && !value.get_ref<const std::string&>().empty()) urls.insert(value.get<std::string>());
}

struct Menus {
  int updated = 0;
  int items = 0;
  int with_allergens = 0;
};

// The menus of the served brands: one request, each brand's entry stored as its own document.
Stage<Menus> pull_menus(AppState& state, const Client& client, const Json& brands, bool force,
                        std::set<std::string>& urls) {
  Menus menus;
  if (!brands.is_array() || brands.empty()) return menus;
  // The tag is sent only when every brand holds a menu of that tag: a brand without one needs
  // the whole document.
  std::optional<std::string> etag;
  if (!force) {
    commands::with_master(state, [&](engine::Engine& engine) -> Outcome {
      engine.with_conn([&](SQLite::Database& conn) {
        std::set<std::string> tags;
        for (const Json& b : brands) {
          SQLite::Statement q(conn, "SELECT etag FROM catalog_cache WHERE brand = ?1");
          q.bind(1, b.value("slug", ""));
          tags.insert(q.executeStep() ? q.getColumn(0).getString() : std::string());
        }
        if (tags.size() == 1 && !tags.begin()->empty()) etag = *tags.begin();
      });
      return Json(nullptr);
    });
  }
  auto reply = client.send({"GET", "/v2/catalog", std::nullopt, etag});
  if (!reply) return std::unexpected(Failed{fmt::format("catalog: {}", reply.error())});
  if (reply->status == 304) return menus;
  if (!reply->ok()) {
    Failed failed = read_failed("catalog", *reply);
    if (failed.text.starts_with("catalog: NO_PRICES")) return std::unexpected(Failed{std::string(kNoPrices), false, true});
    return std::unexpected(failed);
  }
  const Json document = reply->json();
  if (!document.is_object() || !document.contains("brands") || !document["brands"].is_array())
    return std::unexpected(Failed{"catalog: SCHEMA_MISMATCH — the catalog is not one"});
  const std::string tag = document.contains("version") && document["version"].is_string()
                              ? document["version"].get<std::string>()
                              : reply->etag.value_or("");
  for (const Json& b : brands) {
    const std::string slug = b.value("slug", "");
    const Json* entry = nullptr;
    for (const Json& served : document["brands"])
      if (served.is_object() && served.value("brand", "") == slug) entry = &served;
    if (!entry) return std::unexpected(Failed{fmt::format("catalog: the venue's catalog has no brand {}", slug)});
    const Json menu = {{"version", tag}, {"brands", Json::array({*entry})}};
    auto stored = write(state, [&](engine::Engine& engine) { return engine.cache().update_catalog(slug, tag, menu.dump()); });
    if (!stored) return std::unexpected(stored.error());
    if (stored->is_array() && !stored->empty()) ++menus.updated;
    each_item((*entry)["sections"], [&](const Json& item) {
      if (!item.is_object()) return;
      ++menus.items;
      if (item.contains("allergens") && item["allergens"].is_array() && !item["allergens"].empty())
        ++menus.with_allergens;
      add_url(urls, item.value("imageUrl", Json()));
      add_url(urls, item.value("labelImageUrl", Json()));
    });
  }
  return menus;
}

bool object_or_none(const Json& style, std::string_view key) {
  return !style.contains(key) || style[key].is_null() || style[key].is_object();
}

// The served label style against what is stored: "off", "unchanged", "released", "own", "taken"
// or "failed".
std::string pull_label_style(AppState& state, const Client& client, std::set<std::string>& urls) {
  const auto owner_text = stored(state, row::shelf_labels_style_owner.key);
  const Json owner = owner_text ? Json::parse(*owner_text, nullptr, false) : Json();
  std::optional<std::string> etag;
  if (owner.is_object() && owner.contains("etag") && owner["etag"].is_string()) etag = owner["etag"].get<std::string>();
  auto reply = client.send({"GET", "/v2/labels/style", std::nullopt, etag});
  const auto failed = [&](const std::string& message) {
    pull_log()->warn("[sync] label style: {}", message);
    return std::string("failed");
  };
  if (!reply) return failed(reply.error());
  if (reply->status == 304) return "unchanged";
  if (reply->status == 404) {
    if (!owner.is_object()) return "own";
    auto cleared = write(state, [&](engine::Engine& engine) {
      return engine.settings().set_served_label_style(engine::ServedLabelStyle{});
    });
    return cleared ? "released" : failed(cleared.error().text);
  }
  if (!reply->ok()) return failed(read_failure("label style", *reply));
  const Json style = reply->json();
  if (!style.is_object() || !style.contains("version") || !style["version"].is_string() || !style.contains("shelf") ||
      !style["shelf"].is_object() || !object_or_none(style, "paper") || !object_or_none(style, "sheet"))
    return failed("label style: SCHEMA_MISMATCH — the served style is not one");
  const bool paper = style.contains("paper") && style["paper"].is_object();
  const Json mark = {{"etag", reply->etag.value_or(style["version"].get<std::string>())}, {"paper", paper}};
  for (const char* part : {"shelf", "paper"}) {
    const Json& p = style.contains(part) ? style[part] : Json();
    if (!p.is_object()) continue;
    add_url(urls, p.value("logoUrl", Json()));
    add_url(urls, p.value("fontUrl", Json()));
  }
  const auto text_of = [&](const char* key) {
    return style.contains(key) && style[key].is_object() ? style[key].dump() : std::string();
  };
  const auto differs = [&](std::string_view key, const std::string& now) -> std::optional<std::string> {
    const auto before = stored(state, key);
    const Json parsed_before = before && !before->empty() ? Json::parse(*before, nullptr, false) : Json();
    const Json parsed_now = now.empty() ? Json() : Json::parse(now);
    if (parsed_before == parsed_now) return std::nullopt;
    return now;
  };
  engine::ServedLabelStyle change;
  change.shelf = differs(row::shelf_labels_style.key, style["shelf"].dump());
  change.paper = differs(row::price_labels_style.key, text_of("paper"));
  change.sheet = differs(row::price_labels_sheet.key, text_of("sheet"));
  if (style.contains("designs") && style["designs"].is_array())
    change.designs = differs(row::shelf_labels_designs.key, style["designs"].dump());
  change.owner = differs(row::shelf_labels_style_owner.key, mark.dump());
  if (!change.shelf && !change.paper && !change.sheet && !change.designs && !change.owner) return "unchanged";
  auto taken = write(state, [&](engine::Engine& engine) { return engine.settings().set_served_label_style(change); });
  return taken ? "taken" : failed(taken.error().text);
}

struct Staffed {
  int staff = 0;
  OrderedJson unserved = OrderedJson::array();
  std::vector<std::string> notes;
};

Stage<Staffed> pull_staff(AppState& state, const Client& client, std::set<std::string>& urls) {
  auto reply = client.send({"GET", "/v2/staff", std::nullopt, std::nullopt});
  if (!reply) return std::unexpected(Failed{fmt::format("staff: {}", reply.error())});
  if (!reply->ok()) return std::unexpected(read_failed("staff", *reply));
  const Json answer = reply->json();
  if (!answer.is_object() || !answer.contains("staff") || !answer["staff"].is_array())
    return std::unexpected(Failed{"staff: SCHEMA_MISMATCH — the roster is not one"});
  Staffed staffed;
  std::vector<staff::StaffUpsert> members;
  for (const Json& m : answer["staff"]) {
    Json member = {{"id", m.value("id", Json())}, {"name", m.value("name", Json())}, {"role", m.value("role", Json())},
                   {"avatarUrl", m.value("avatarUrl", Json())}};
    auto read = records::read<staff::StaffUpsert>(member);
    if (!read) return std::unexpected(Failed{fmt::format("staff: SCHEMA_MISMATCH — {}", read.error().text())});
    if (read->avatar_url) add_url(urls, Json(*read->avatar_url));
    members.push_back(std::move(*read));
  }
  if (!members.empty()) {
    auto written = write(state, [&](engine::Engine& engine) { return engine.roster().update(members); });
    if (!written) return std::unexpected(written.error());
  }
  staffed.staff = static_cast<int>(members.size());
  std::optional<std::vector<permissions::ServedRole>> roles;
  if (answer.contains("roles") && answer["roles"].is_array()) {
    roles.emplace();
    for (const Json& r : answer["roles"]) {
      Json role = {{"role", r.value("role", Json())}, {"label", r.value("label", Json())},
                   {"bundle", r.value("bundle", Json())}, {"permissions", r.value("permissions", Json())}};
      auto read = records::read<permissions::ServedRole>(role);
      if (!read) {
        staffed.notes.push_back(fmt::format("[sync] role map not applied: {}", read.error().text()));
        roles.reset();
        break;
      }
      roles->push_back(std::move(*read));
    }
    if (!staffed.notes.empty()) return staffed;
  }
  auto applied = commands::master_only(state, [&](engine::Engine& engine) -> engine::Result<AnswerText> {
    return AnswerText(Json(permissions::to_json(TRY(engine.roster().set_served_permissions(roles)))));
  });
  if (!applied) {
    staffed.notes.push_back(fmt::format("[sync] role map not applied: {}", failure_text(applied.error())));
  } else {
    const Json outcome = applied->json();
    if (outcome.contains("notes"))
      for (const Json& note : outcome["notes"]) staffed.notes.push_back(note.get<std::string>());
    if (outcome.contains("unserved")) staffed.unserved = outcome["unserved"];
  }
  for (const auto& note : staffed.notes) pull_log()->info("{}", note);
  return staffed;
}

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

std::optional<std::string> preserve_identity(AppState& state) {
  const auto own = stored(state, row::venue_local.key);
  const Json identity = own && !own->empty() ? Json::parse(*own, nullptr, false) : Json();
  if (!identity.is_object() || !identity.contains("brands") || !identity["brands"].is_array()) return std::nullopt;
  const Json kept = {{"savedAt", util::now_rfc3339_millis()}, {"identity", identity}};
  const engine::ConfigEntries entries{engine::config_entry(row::venue_local_preserved, kept.dump())};
  auto written = write(state, [&](engine::Engine& engine) { return engine.settings().write_config(entries, std::nullopt, false); });
  if (!written) return written.error().text;
  return std::nullopt;
}

namespace {

// The brands' entries of one cached menu: a document of brands keeps those of the brand (all of
// them when none names it), a bare document of sections becomes the brand's entry.
std::vector<Json> menu_entries(const Json& menu, const std::string& slug) {
  std::vector<Json> entries;
  if (menu.contains("brands") && menu["brands"].is_array()) {
    for (const Json& entry : menu["brands"])
      if (entry.is_object() && entry.value("brand", "") == slug) entries.push_back(entry);
    if (entries.empty())
      for (const Json& entry : menu["brands"])
        if (entry.is_object()) entries.push_back(entry);
  } else if (menu.contains("sections")) {
    entries.push_back({{"brand", slug}, {"sections", menu["sections"]}});
  }
  return entries;
}

int items_of(const Json& catalog) {
  int items = 0;
  for (const Json& entry : catalog.value("brands", Json::array()))
    if (entry.is_object()) each_item(entry.value("sections", Json()), [&](const Json& item) { items += item.is_object(); });
  return items;
}

// A brand's name from the kept identity, in the menus' first language when it has one there.
std::optional<std::string> kept_brand_name(const Json& identity, const std::string& slug, const std::optional<std::string>& language) {
  if (!identity.is_object() || !identity.contains("brands") || !identity["brands"].is_array()) return std::nullopt;
  for (const Json& brand : identity["brands"]) {
    if (!brand.is_object() || brand.value("slug", "") != slug) continue;
    const Json names = brand.value("nameI18n", Json());
    if (language && names.is_object() && names.contains(*language) && names[*language].is_string() &&
        !names[*language].get_ref<const std::string&>().empty())
      return names[*language].get<std::string>();
    if (brand.contains("name") && brand["name"].is_string() && !brand["name"].get_ref<const std::string&>().empty())
      return brand["name"].get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> preserve_catalog(AppState& state) {
  const auto brands_text = stored(state, row::brands.key);
  const Json brands = brands_text ? Json::parse(*brands_text, nullptr, false) : Json();
  if (!brands.is_array()) return std::nullopt;
  Json entries = Json::array();
  std::string version;
  commands::with_master(state, [&](engine::Engine& engine) -> Outcome {
    engine.with_conn([&](SQLite::Database& conn) {
      for (const Json& brand : brands) {
        const std::string slug = brand.is_object() ? brand.value("slug", "") : "";
        if (slug.empty()) continue;
        auto payload = queries::menu_payload(conn, slug);
        if (!payload || !*payload) continue;
        const Json menu = Json::parse(**payload, nullptr, false);
        if (!menu.is_object()) continue;
        if (version.empty() && menu.contains("version") && menu["version"].is_string()) version = menu["version"].get<std::string>();
        for (Json& entry : menu_entries(menu, slug)) entries.push_back(std::move(entry));
      }
    });
    return Json(nullptr);
  });
  if (entries.empty()) return std::nullopt;
  const Json kept = {{"savedAt", util::now_rfc3339_millis()}, {"catalog", {{"version", version}, {"brands", entries}}}};
  const engine::ConfigEntries written_entries{engine::config_entry(row::catalog_local_preserved, kept.dump())};
  auto written = write(state, [&](engine::Engine& engine) { return engine.settings().write_config(written_entries, std::nullopt, false); });
  if (!written) return written.error().text;
  return std::nullopt;
}

std::optional<KeptCatalog> kept_catalog(AppState& state) {
  const auto text = stored(state, row::catalog_local_preserved.key);
  const Json kept = text && !text->empty() ? Json::parse(*text, nullptr, false) : Json();
  if (!kept.is_object() || !kept.contains("catalog") || !kept["catalog"].is_object() ||
      !kept["catalog"].contains("brands") || !kept["catalog"]["brands"].is_array() || kept["catalog"]["brands"].empty())
    return std::nullopt;
  return KeptCatalog{kept["catalog"], items_of(kept["catalog"])};
}

std::expected<CatalogImport, std::string> catalog_import(AppState& state) {
  auto kept = kept_catalog(state);
  if (!kept) return std::unexpected(std::string("this terminal kept no catalog of its own from before pairing"));
  Json catalog = kept->catalog;
  // The kept catalog's own stamp first, else the venue's.
  std::optional<std::string> currency;
  std::optional<long long> digits;
  if (catalog.contains("currency") && catalog["currency"].is_string()) currency = catalog["currency"].get<std::string>();
  if (catalog.contains("currencyDigits") && catalog["currencyDigits"].is_number_integer())
    digits = catalog["currencyDigits"].get<long long>();
  if (!currency) {
    currency = stored(state, row::venue_currency.key);
    if (currency && currency->empty()) currency.reset();
  }
  if (!currency) return std::unexpected(std::string("NO_CURRENCY: this venue has no currency to state the menu in"));
  if (!digits) {
    const auto text = stored(state, row::venue_currency_digits.key);
    const Json read = text ? Json::parse(*text, nullptr, false) : Json();
    digits = read.is_number_integer() ? read.get<long long>() : ::corvanto::config::usual_minor_digits(*currency);
  }
  for (const char* stamp : {"version", "currency", "currencyDigits"}) catalog.erase(stamp);
  const auto identity_text = stored(state, row::venue_local_preserved.key);
  const Json identity = identity_text && !identity_text->empty() ? Json::parse(*identity_text, nullptr, false).value("identity", Json()) : Json();
  std::optional<std::string> language;
  commands::with_master(state, [&](engine::Engine& engine) -> Outcome {
    engine.with_conn([&](SQLite::Database& conn) {
      if (auto first = ::corvanto::config::first_catalog_language(conn)) language = *first;
    });
    return Json(nullptr);
  });
  for (Json& entry : catalog["brands"])
    if (entry.is_object())
      if (auto name = kept_brand_name(identity, entry.value("brand", ""), language)) entry["name"] = *name;
  // Written once: the id is the digest of exactly the text that is sent.
  const OrderedJson body = {{"currency", *currency}, {"currencyDigits", *digits}, {"catalog", OrderedJson::parse(catalog.dump())}};
  CatalogImport out;
  out.body = body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  out.id = "cat-" + util::sha256_hex(out.body).substr(0, 40);
  out.items = kept->items;
  return out;
}

OrderedJson catalog_import_outcome(const std::expected<Reply, std::string>& reply) {
  if (!reply) return {{"outcome", "retryable"}, {"reason", reply.error().empty() ? std::string("network error") : reply.error()}};
  if (!reply->ok()) {
    const long s = reply->status;
    const bool later = s >= 500 || s == 429 || s == 408;
    return {{"outcome", later ? "retryable" : "refused"}, {"reason", answer_reason(*reply)}};
  }
  const Json body = reply->json();
  const Json state = body.is_object() ? body.value("state", Json()) : Json();
  if (!state.is_string() || state.get_ref<const std::string&>().empty())
    return {{"outcome", "refused"}, {"reason", "SCHEMA_MISMATCH: the backoffice answered with no state"}};
  std::string read = state.get<std::string>();
  if (read != "received" && read != "under_review" && read != "published" && read != "discarded") {
    pull_log()->warn("[sync] catalog import: the backoffice answered a state this build does not know ({}); read as under review", read);
    read = "under_review";
  }
  OrderedJson out = {{"outcome", "ok"}, {"state", read}};
  if (body.contains("version") && body["version"].is_string()) out["version"] = body["version"];
  return out;
}

std::expected<bool, std::string> put_back_catalog(AppState& state, const std::optional<std::string>& actor) {
  auto kept = kept_catalog(state);
  if (!kept) return false;
  const std::string tag = "local-" + util::now_rfc3339_millis();
  for (const Json& entry : kept->catalog["brands"]) {
    if (!entry.is_object() || entry.value("brand", "").empty()) continue;
    const Json menu = {{"version", tag}, {"brands", Json::array({entry})}};
    auto written = write(state, [&](engine::Engine& engine) { return engine.cache().update_catalog(entry["brand"].get<std::string>(), tag, menu.dump(), actor); });
    if (!written) return std::unexpected(written.error().text);
  }
  const engine::ConfigEntries emptied{engine::config_entry(row::catalog_local_preserved, "")};
  auto cleared = write(state, [&](engine::Engine& engine) { return engine.settings().write_config(emptied, std::nullopt, false); });
  if (!cleared) return std::unexpected(cleared.error().text);
  return true;
}

std::optional<std::string> release_label_style(AppState& state) {
  const auto owner = stored(state, row::shelf_labels_style_owner.key);
  if (!owner || owner->empty()) return std::nullopt;
  auto cleared = write(state, [&](engine::Engine& engine) {
    return engine.settings().set_served_label_style(engine::ServedLabelStyle{});
  });
  if (!cleared) return cleared.error().text;
  return std::nullopt;
}

OrderedJson publish_standalone(AppState& state) {
  const auto config = standalone_config(state);
  OrderedJson summary = {{"ok", true}, {"standalone", true}, {"published", 0}};
  if (!config) return summary;
  engine::ConfigEntries changed;
  for (auto& entry : venue_entries(state, *config))
    if (!same_setting(stored(state, entry.key), entry.text)) changed.push_back(std::move(entry));
  if (changed.empty()) return summary;
  // The venue's own document is what every identity page saved; no manager is writing here.
  auto written = write(state, [&](engine::Engine& engine) { return engine.settings().write_config(changed, std::nullopt, false); });
  if (!written) {
    pull_log()->warn("[sync-standalone] could not publish the venue's details: {}", written.error().text);
    return OrderedJson{{"ok", false}, {"standalone", true}, {"error", written.error().text}};
  }
  summary["published"] = changed.size();
  return summary;
}

OrderedJson pull(AppState& state, const Client& client, Pairing& pairing, PullOptions options) {
  OrderedJson summary = {{"ok", false}};
  OrderedJson stages = OrderedJson::object();
  std::set<std::string> urls;
  const auto fail = [&](const Failed& failed) {
    pull_log()->warn("[sync] pull failed: {}", failed.text);
    summary["error"] = failed.text;
    if (failed.credential_refused) summary["credentialRefused"] = true;
    if (failed.catalog_refused) summary["catalogRefused"] = true;
    summary["stagesMs"] = stages;
    return summary;
  };

  auto start = Clock::now();
  Json brands;
  Json served_skin;
  if (options.config) {
    auto reply = client.send({"GET", "/v2/config", std::nullopt, std::nullopt});
    if (!reply) return fail(Failed{fmt::format("config: {}", reply.error())});
    if (!reply->ok()) return fail(read_failed("config", *reply));
    auto config = normalise_config(reply->json());
    if (!config) return fail(Failed{config.error()});
    pairing.api_version = config->contains("apiVersion") ? std::optional((*config)["apiVersion"].get<std::string>())
                                                         : std::nullopt;
    pairing.capabilities = (*config)["capabilities"];
    pairing.purchasing_scope = config->contains("purchasingScope")
                                   ? std::optional((*config)["purchasingScope"].get<std::string>())
                                   : std::nullopt;
    const auto served_id = config->contains("connectionId") ? std::optional((*config)["connectionId"].get<std::string>())
                                                            : std::nullopt;
    if (pairing.connection_id && served_id && *served_id != *pairing.connection_id) {
      pull_log()->warn("[sync] the backoffice answers as connection {}, not {}", *served_id, *pairing.connection_id);
      pairing.connection_mismatch = served_id;
    } else {
      pairing.connection_mismatch.reset();
    }
    pairing.venue_name = (*config)["venueName"].get<std::string>();
    const auto entries = venue_entries(state, *config);
    // The keys are this fixed list, and the paired back office owns them: a manager's right to
    // each is not asked, as no manager is writing.
    auto written = write(state, [&](engine::Engine& engine) { return engine.settings().write_config(entries, std::nullopt, false); });
    if (!written) return fail(written.error());
    // A refused programme document leaves the venue's details written and the last programmes in force.
    if (auto programs = served_loyalty_programs(state, *config)) {
      const engine::ConfigEntries served{engine::config_entry(row::loyalty_programs, *programs)};
      auto kept = write(state, [&](engine::Engine& engine) { return engine.settings().write_config(served, std::nullopt, false); });
      if (!kept) pull_log()->warn("[sync] loyalty: the served loyalty programs could not be saved: {}", kept.error().text);
    }
    brands = (*config)["brands"];
    served_skin = config->contains("skinDocument") ? (*config)["skinDocument"] : Json();
    summary["kioskSkin"] = config->contains("kioskSkin") ? OrderedJson::parse((*config)["kioskSkin"].dump()) : OrderedJson();
    for (const Json& brand : brands) {
      if (!brand.contains("logos")) continue;
      for (const auto& [variant, address] : brand["logos"].items()) add_url(urls, address);
    }
    stages["config"] = ms_since(start);
  } else {
    const auto text = stored(state, row::brands.key);
    brands = text ? Json::parse(*text, nullptr, false) : Json::array();
    if (!brands.is_array()) brands = Json::array();
  }

  start = Clock::now();
  auto menus = pull_menus(state, client, brands, options.force, urls);
  if (!menus) return fail(menus.error());
  summary["labelStyle"] = pull_label_style(state, client, urls);
  stages["menus"] = ms_since(start);
  summary["brandsUpdated"] = menus->updated;
  summary["items"] = menus->items;
  summary["itemsWithAllergens"] = menus->with_allergens;

  if (options.config) {
    start = Clock::now();
    auto staffed = pull_staff(state, client, urls);
    if (!staffed) return fail(staffed.error());
    stages["staff"] = ms_since(start);
    summary["staff"] = staffed->staff;
    summary["unservedRoles"] = staffed->unserved;
    summary["notes"] = staffed->notes;
    // A served skin becomes the venue's: its document and its id, written only when either moved.
    if (served_skin.is_object()) {
      engine::ConfigEntries skin;
      for (engine::ConfigEntry entry : {engine::config_entry(row::appearance_skin_document, served_skin.dump()),
                                        engine::config_entry(row::appearance_skin, served_skin["id"].get<std::string>())})
        if (!same_setting(stored(state, entry.key), entry.text)) skin.push_back(std::move(entry));
      if (!skin.empty()) {
        auto written = write(state, [&](engine::Engine& engine) { return engine.settings().write_config(skin, std::nullopt, false); });
        if (!written) return fail(written.error());
      }
    }
  }
  summary["ok"] = true;
  summary["stagesMs"] = stages;
  summary["imageUrls"] = OrderedJson(std::vector<std::string>(urls.begin(), urls.end()));
  return summary;
}

}  // namespace corvanto::app::backoffice
