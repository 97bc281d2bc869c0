#include "usage_report.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include "app_config.hpp"
#include "app_state.hpp"
#include "config/modules.hpp"
#include "config/rows.hpp"
#include "config/text.hpp"
#include "config/venue.hpp"
#include "outbound/client.hpp"
#include "outbound/rows.hpp"
#include "records/json_text.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::usage {

namespace {

using Json = nlohmann::json;

auto usage_log() { return util::logger("corvanto_pos_lib::telemetry"); }

constexpr const char* kChannel = "corvanto-stable";
constexpr const char* kAdapter = "standalone";  // this build has no back-office connection

Json code_or_null(const std::optional<std::string>& stored, std::size_t length) {
  auto code = corvanto::config::letter_code(stored, length);
  return code ? Json(*code) : Json(nullptr);
}


std::int64_t install_age_days(std::string_view created_at, util::Instant sent_at) {
  const auto created = util::parse_rfc3339(created_at);
  if (!created || *created > sent_at) return 0;
  return std::chrono::floor<std::chrono::days>(sent_at - *created).count();
}

PreferenceFile* report_store(AppState& state) {
  auto store = state.stores().open(kPageStoreFile);
  return store ? *store : nullptr;
}

// The transport of the receipt printer, else of the first printer; "none" without one.
std::string receipt_printer_of(const std::optional<std::string>& stored) {
  const auto printers = Json::parse(stored.value_or(""), nullptr, false);
  if (!printers.is_array() || printers.empty()) return "none";
  const Json* chosen = &printers.front();
  for (const auto& printer : printers)
    if (printer.is_object() && printer.value("role", Json()) == "receipt") {
      chosen = &printer;
      break;
    }
  if (!chosen->is_object()) return "none";
  const auto transport = chosen->find("transport");
  return transport != chosen->end() && transport->is_string() ? transport->get<std::string>() : "none";
}

struct GatheredFacts {
  bool master = false;
  bool enabled = false;
  std::optional<VenueFacts> facts;  // none: the identity or the activity could not be read
};

GatheredFacts gather_facts(AppState& state, util::Instant now) {
  GatheredFacts out;
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  auto profile = runtime::load_profile(state.data_dir);
  if (!engine || !profile || profile->role != "master") return out;
  out.master = true;
  auto guard = engine->lock();
  auto& conn = guard->conn;
  auto enabled = corvanto::config::read(conn, corvanto::config::row::telemetry_enabled);
  out.enabled = enabled && *enabled;
  if (!out.enabled) return out;

  auto identity = telemetry::install_identity(state.data_dir);
  auto activity = queries::venue_activity(conn, now);
  if (!identity || !activity) return out;
  VenueFacts facts{.identity = std::move(*identity), .activity = std::move(*activity)};
  facts.sizes = queries::venue_sizes(conn).value_or(queries::Sizes{});
  namespace row = corvanto::config::row;
  const auto text = [&](const auto& setting) { return corvanto::config::read(conn, setting).value_or(std::nullopt); };
  facts.country = text(row::venue_country);
  facts.timezone = corvanto::config::venue_timezone(conn).value_or(std::nullopt);
  facts.currency = corvanto::config::stored(conn, row::venue_currency).value_or(std::nullopt);
  facts.fiscal_path = text(row::fiscal_path);
  facts.plugins = corvanto::config::modules_switched_on(conn).value_or(std::vector<std::string>{});
  facts.printer = receipt_printer_of(text(row::printers));
  // The master lists itself in its registry; the report counts it once, as the 1.
  std::int64_t registered = 0;
  try {
    registered = conn.execAndGet("SELECT COUNT(*) FROM device_registry WHERE active = 1 AND role != 'master'").getInt64();
  } catch (const std::exception&) {
    registered = 0;
  }
  facts.devices = static_cast<std::uint32_t>(std::clamp<std::int64_t>(1 + registered, 1, UINT32_MAX));
  out.facts = std::move(facts);
  return out;
}

constexpr std::string_view kSkins[] = {"corvanto", "classic"};
constexpr std::string_view kLanguages[] = {"en", "ka", "ar", "de", "fr", "el", "et", "fi", "sv", "es", "pl",
                                           "pt", "nl", "it", "cs", "hr", "sl", "sk", "ro", "uk", "ru", "no",
                                           "he", "id", "da", "sw", "hy", "ms", "vi", "ca", "mk"};
constexpr std::string_view kActivities[] = {"unused", "idle", "active"};
constexpr std::string_view kCatalogBands[] = {"0", "1-49", "50-299", "300-999", "1000+"};
constexpr std::string_view kStaffBands[] = {"0", "1", "2-5", "6-15", "16+"};
constexpr std::string_view kTransports[] = {"none", "network", "usb", "local", "document"};
constexpr std::string_view kFiscalPaths[] = {"none", "daisy"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view value) {
  return std::ranges::find(list, value) != std::end(list);
}

bool module_id(const Json& value) {
  return value.is_string() && std::ranges::any_of(corvanto::config::modules(), [&](const auto& module) {
           return module.id == value.get_ref<const std::string&>();
         });
}

bool text_in(const Json& value, auto& list) { return value.is_string() && listed(list, value.get_ref<const std::string&>()); }

bool known_zone(const std::string& name) {
  try {
    return date::locate_zone(name) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

bool letters_or_null(const Json& value, std::size_t length) {
  if (value.is_null()) return true;
  if (!value.is_string() || value.get_ref<const std::string&>().size() != length) return false;
  return std::ranges::all_of(value.get_ref<const std::string&>(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The posting runs of each data folder's install in this process: a page cannot restart it.
std::mutex posted_mutex;
std::map<std::string, util::Instant> last_posting;

}  // namespace

std::string catalog_band(std::int64_t items) {
  if (items <= 0) return "0";
  if (items < 50) return "1-49";
  if (items < 300) return "50-299";
  if (items < 1000) return "300-999";
  return "1000+";
}

std::string staff_band(std::int64_t staff) {
  if (staff <= 0) return "0";
  if (staff == 1) return "1";
  if (staff <= 5) return "2-5";
  if (staff <= 15) return "6-15";
  return "16+";
}

PageFacts page_facts_in_lists(const PageFacts& page) {
  PageFacts out;
  out.skin = listed(kSkins, page.skin) ? page.skin : "custom";
  out.ui_language = listed(kLanguages, page.ui_language) ? page.ui_language : "other";
  if (page.os_language) {
    std::string tag(util::utf8::trim(*page.os_language));
    if (!tag.empty()) {
      std::string primary = tag.substr(0, tag.find_first_of("-_"));
      for (char& c : primary)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      out.os_language = listed(kLanguages, primary) ? primary : "other";
    }
  }
  return out;
}

bool is_report_of(const Json& queued, const telemetry::InstallIdentity& identity, util::Instant now) {
  static constexpr std::string_view kMembers[] = {
      "v",        "installId", "sentAt",  "appVersion", "skin",    "channel", "os",     "arch",
      "country",  "timezone",  "currency", "uiLanguage", "osLanguage", "adapter", "fiscal", "plugins",
      "devices",  "installAgeDays", "activity", "catalogSize", "staffSize", "printer"};
  if (!queued.is_object() || queued.size() != std::size(kMembers)) return false;
  for (const auto member : kMembers)
    if (!queued.contains(member)) return false;
  const auto is = [&](const char* key, const Json& want) { return queued[key] == want; };
  const auto sent = queued["sentAt"].is_string() ? util::parse_rfc3339(queued["sentAt"].get<std::string>()) : std::nullopt;
  const Json& zone = queued["timezone"];
  const Json& os_language = queued["osLanguage"];
  const Json& plugins = queued["plugins"];
  const bool plugins_listed = plugins.is_array() && std::ranges::all_of(plugins, [](const Json& p) { return module_id(p); }) &&
                              std::ranges::is_sorted(plugins) && std::ranges::adjacent_find(plugins) == plugins.end();
  const bool zone_known = zone.is_null() || (zone.is_string() && known_zone(zone.get<std::string>()));
  return is("v", 1) && is("installId", identity.install_id) && sent && *sent <= now &&
         is("appVersion", config::kVersion) && (text_in(queued["skin"], kSkins) || is("skin", "custom")) &&
         is("channel", kChannel) && is("os", identity.os) && is("arch", identity.arch) &&
         letters_or_null(queued["country"], 2) && zone_known && letters_or_null(queued["currency"], 3) &&
         (text_in(queued["uiLanguage"], kLanguages) || is("uiLanguage", "other")) &&
         (os_language.is_null() || text_in(os_language, kLanguages) || os_language == "other") &&
         is("adapter", kAdapter) && text_in(queued["fiscal"], kFiscalPaths) && plugins_listed &&
         queued["devices"].is_number_unsigned() && queued["installAgeDays"].is_number_integer() &&
         queued["installAgeDays"].get<std::int64_t>() >= 0 && text_in(queued["activity"], kActivities) &&
         text_in(queued["catalogSize"], kCatalogBands) && text_in(queued["staffSize"], kStaffBands) &&
         text_in(queued["printer"], kTransports);
}

nlohmann::ordered_json build_report(const VenueFacts& venue, const PageFacts& page, util::Instant sent_at) {
  // Settings texts go out only as names from fixed lists: a zone the time-zone database knows, a
  // fiscal device this build drives.
  const std::string timezone = corvanto::config::setting_text(venue.timezone);
  const std::string fiscal = corvanto::config::setting_text(venue.fiscal_path);
  const bool no_fiscal = !listed(kFiscalPaths, fiscal);
  const std::string os_language = page.os_language ? std::string(util::utf8::trim(*page.os_language)) : "";
  nlohmann::ordered_json report;
  report["v"] = 1;
  report["installId"] = venue.identity.install_id;
  report["sentAt"] = util::rfc3339_millis(sent_at);
  report["appVersion"] = config::kVersion;
  report["skin"] = page.skin;
  report["channel"] = kChannel;
  report["os"] = venue.identity.os;
  report["arch"] = venue.identity.arch;
  report["country"] = code_or_null(venue.country, 2);
  report["timezone"] = known_zone(timezone) ? Json(timezone) : Json(nullptr);
  report["currency"] = code_or_null(venue.currency, 3);
  report["uiLanguage"] = page.ui_language;
  report["osLanguage"] = os_language.empty() ? Json(nullptr) : Json(os_language);
  report["adapter"] = kAdapter;
  report["fiscal"] = no_fiscal ? std::string("none") : fiscal;
  report["plugins"] = venue.plugins;
  report["devices"] = venue.devices;
  report["installAgeDays"] = install_age_days(venue.identity.created_at, sent_at);
  report["activity"] = venue.activity;
  report["catalogSize"] = catalog_band(venue.sizes.catalog_items);
  report["staffSize"] = staff_band(venue.sizes.staff);
  report["printer"] = venue.printer;
  return report;
}

std::vector<Json> queue_with(const Json& stored, const Json& report) {
  const auto sent_at = [](const Json& r) { return r.value("sentAt", std::string()); };
  const std::string day = sent_at(report).substr(0, 10);
  std::vector<Json> queue;
  if (stored.is_array())
    for (const auto& queued : stored)
      if (queued.is_object() && queued.contains("sentAt") && queued["sentAt"].is_string() &&
          sent_at(queued).substr(0, 10) != day)
        queue.push_back(queued);
  queue.push_back(report);
  std::stable_sort(queue.begin(), queue.end(), [&](const Json& a, const Json& b) { return sent_at(a) < sent_at(b); });
  if (queue.size() > kQueueDays) queue.erase(queue.begin(), queue.end() - kQueueDays);
  return queue;
}

Post post_to(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return [url = base + kReportPath](const std::string& body) -> Delivery {
    outbound::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"content-type", "application/json"}};
    request.body = body;
    auto reply = outbound::perform(outbound::rows::kUsageReport, std::move(request));
    if (!reply) return std::unexpected(reply.error().words);
    return reply->status >= 200 && reply->status < 300;
  };
}

std::string account_service() {
  const char* chosen = std::getenv("CORVANTO_ACCOUNT_URL");
  return chosen && *chosen ? std::string(chosen) : std::string(kAccountService);
}

void forget_queued_reports(AppState& state) {
  if (auto* store = report_store(state)) {
    if (auto removed = store->remove(kQueueKey); removed && *removed) (void)store->save();
  }
}

std::string send_usage_report(AppState& state, const PageFacts& page, const Post& post, util::Instant now) {
  GatheredFacts gathered = gather_facts(state, now);
  if (!gathered.master) return "not_master";
  if (!gathered.enabled) {
    forget_queued_reports(state);
    return "off";
  }
  if (!gathered.facts) return "unavailable";
  {
    std::lock_guard lock(posted_mutex);
    const std::string install = state.data_dir.string();
    const auto last = last_posting.find(install);
    if (last != last_posting.end() && now >= last->second && now - last->second < kPostingPeriod) {
      usage_log()->debug("telemetry: a report was posted less than {}h ago", kPostingPeriod.count());
      return "unavailable";
    }
    last_posting[install] = now;
  }
  const Json report = Json(build_report(*gathered.facts, page_facts_in_lists(page), now));
  auto* store = report_store(state);
  const auto stored = store ? store->get(kQueueKey) : std::expected<std::optional<Json>, std::string>(std::nullopt);
  // Only reports this install built go out again: the queue lives where a page can write.
  Json ours = Json::array();
  if (stored && *stored && (*stored)->is_array())
    for (const auto& queued : **stored)
      if (is_report_of(queued, gathered.facts->identity, now)) ours.push_back(queued);
  std::vector<Json> queue = queue_with(ours, report);

  bool sent = false;
  while (!queue.empty()) {
    const auto delivered = post(queue.front().dump());
    if (!delivered) usage_log()->debug("telemetry: not sent ({})", delivered.error());
    if (!delivered || !*delivered) break;
    if (queue.front() == report) sent = true;
    queue.erase(queue.begin());
  }
  const std::string outcome = sent ? "sent" : "failed";
  if (store) {
    (void)store->set(kQueueKey, Json(queue));
    (void)store->set(kLastKey, Json{{"at", util::rfc3339_millis(now)}, {"outcome", outcome}, {"payload", report}});
    (void)store->save();
  }
  return outcome;
}

}  // namespace corvanto::app::usage
