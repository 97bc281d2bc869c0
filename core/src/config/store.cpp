#include "config/store.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <span>
#include <nlohmann/json.hpp>

#include "config/documents.hpp"
#include "config/memo.hpp"
#include "config/modules.hpp"
#include "config/text.hpp"
#include "db/statement_cache.hpp"
#include "util/log.hpp"

namespace corvanto::config {

namespace {
constexpr const char* kSelectValue = "SELECT value FROM venue_config WHERE key = ?1";

std::optional<std::string> read_value(SQLite::Statement& query, std::string_view key) {
  query.bind(1, std::string(key));
  std::optional<std::string> text;
  if (query.executeStep()) text = query.getColumn(0).getString();
  // A statement left mid-read would hold its snapshot open until its next use.
  query.tryReset();
  return text;
}
}  // namespace

Read<std::optional<std::string>> value(SQLite::Database& db, std::string_view key) {
  if (auto* statements = corvanto::db::ActiveStatements::for_connection(db))
    return value(db, key, *statements);
  return corvanto::db::guard([&] {
    SQLite::Statement query(db, kSelectValue);
    return read_value(query, key);
  });
}

Read<std::optional<std::string>> value(SQLite::Database& db, std::string_view key,
                                       corvanto::db::StatementCache& statements) {
  auto* memo = SettingsMemo::active(db);
  if (memo)
    if (const auto* kept = memo->find(key)) return *kept;
  auto text =
      corvanto::db::guard([&] { return read_value(statements.get(db, kSelectValue), key); });
  if (memo && text) memo->keep(key, *text);
  return text;
}

Read<bool> switch_on(SQLite::Database& db, std::string_view key, bool when_absent) {
  auto text = value(db, key);
  if (!text) return std::unexpected(std::move(text).error());
  if (!*text) return when_absent;
  return switch_text_on(**text);
}

Read<bool> module_on(SQLite::Database& db, std::string_view key) {
  auto text = value(db, key);
  if (!text) return std::unexpected(std::move(text).error());
  return *text && module_text_on(**text);
}

void log_unparsable(std::string_view key, std::string_view error) {
  util::logger("corvanto_pos_core::config")
      ->error("venue_config {} does not parse: {}", key, error);
}

std::vector<std::string> keys_of(const nlohmann::json* value) {
  std::vector<std::string> keys;
  if (!value || !value->is_array()) return keys;
  for (const auto& element : *value) {
    if (!element.is_string()) continue;
    auto text = trim(element.get_ref<const std::string&>());
    auto slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) continue;
    if (std::find(keys.begin(), keys.end(), text) != keys.end()) continue;
    keys.emplace_back(text);
  }
  return keys;
}

namespace {

bool one_of(std::string_view key, std::span<const std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::optional<std::string_view> settings_tab_permission(std::string_view key) {
  static constexpr std::string_view venue_keys[] = {"brands", "channels", "dayparts", "openingHours",
                                                    "locale", "telemetry.enabled"};
  // The revenue-service documents' switch among them: what is issued in the company's name.
  if (key.starts_with("b2b.")) return "fiscal.write";
  if (is_module_switch(key) || one_of(key, venue_keys) || key.starts_with("venue.") ||
      key.starts_with("businessDate.") || key.starts_with("tax.") || key.starts_with("appearance.") ||
      key.starts_with("updates."))
    return "venue.write";
  static constexpr std::string_view floor_keys[] = {"zones", "tables", "floorDecor", "cameras"};
  if (one_of(key, floor_keys) || key.starts_with("floor.") || key.starts_with("service.") ||
      key.starts_with("orders.") || key.starts_with("coursing.") || key.starts_with("returns.") ||
      key.starts_with("timeclock."))
    return "venue.write";
  if (key == "stations" || key == "routing" || key.starts_with("stations.") || key.starts_with("displays."))
    return "hardware.write";
  // The printers and documents tabs: printers, the drawer, the receipt template and its documents.
  if (key == "printers" || key == "drawer" || key == "receipt" || key.starts_with("documents."))
    return "hardware.write";
  // The scanning and scale tabs, and the fiscal tab (opened by whoever may change fiscal settings).
  if (key.starts_with("scan.") || key.starts_with("scale.")) return "hardware.write";
  if (key.starts_with("fiscal.")) return "fiscal.write";
  if (key == "charges") return "sales.write";
  if (key.starts_with("catalog.") || key.starts_with("pricing.")) return "catalog.write";
  // The module tabs that keep their own settings under the module's name.
  static constexpr std::string_view venue_modules[] = {
      "kiosk.",    "reservations.", "preorders.", "customers.", "loyalty.", "email.",
      "inventory.", "purchasing.",  "packaging.", "supply."};
  for (auto prefix : venue_modules)
    if (key.starts_with(prefix)) return "venue.write";
  if (key.starts_with("kds.")) return "hardware.write";
  // The order bridge's address among them: whoever re-points it chooses where the page connects.
  if (key.starts_with("intake.")) return "intake.write";
  if (key.starts_with("cameras.")) return "cameras.write";
  return std::nullopt;
}

namespace {

// The settings kept outside the typed documents and plain values: texts the screens that own them
// read and check themselves, and values the back end reads through rows of its own. The pages'
// own settings have rows of theirs (rows_page.hpp).
constexpr std::string_view kTextSettings[] = {
    "agent.port", "agent.maxRangeDaysInService", "approvals.managerRoles",
    "catalog.measures",
    "kds.acceptIntake", "kds.bumpGraceSeconds",
    "lan.advertise", "lan.enabled", "lan.minClientVersion", "lan.port",
    "loyalty.claimWindowDays", "loyalty.consentVersion", "loyalty.offlineRedeemCap",
    "payments.change", "payments.choose", "service.chargePercent",
    "priceLabels.sheet", "priceLabels.style",
    "shelfLabels.styleOwner"};

// A key the program reads: one of the typed settings, one of the texts above, or one listing's.
bool known_setting(std::string_view key) {
  return is_setting_document(key) || is_setting_scalar(key) || one_of(key, kTextSettings) || is_page_setting(key);
}

}  // namespace

KeyGuard key_guard(std::string_view key) {
  if (key == "permissions" || key.starts_with("permissions.") || key == "kiosk.maintenanceCode")
    return KeyGuard::roles_editor();
  // A made-up key would be stored and copied to every device, read by nothing.
  if (!known_setting(key)) return KeyGuard::unknown();
  if (key.starts_with("security.") || key.starts_with("approvals.") ||
      key == "payments.cashRounding")
    return KeyGuard::needs("venue.write");
  if (key.starts_with("agent.") || key.starts_with("lan.")) return KeyGuard::needs("devices.write");
  if (key == "costing.policy") return KeyGuard::needs("costing.write");
  if (key.starts_with("payments.")) return KeyGuard::needs("sales.write");
  // The stations switch is both a module and the stations tab's own switch.
  if (key == "stations.enabled" || key == "scan.enabled" || key == "scale.enabled")
    return KeyGuard::needs_either("hardware.write", "venue.write");
  // Whether purchasing is shared with a back office, and under which scope, is the back-office
  // connection's to say: either, written by anyone, would hand the venue's orders to a scope.
  if (key == "purchasing.authority" || key == "purchasing.scope")
    return KeyGuard::needs("backoffice.write");
  // How often the catalog is asked for belongs to the backoffice tab.
  if (key == "sync.catalogPollMinutes") return KeyGuard::needs("backoffice.write");
  // Each value a settings tab saves needs what opens that tab.
  if (auto permission = settings_tab_permission(key)) return KeyGuard::needs(*permission);
  // Whoever may point the backups elsewhere may also decide whether they are encrypted and who
  // keeps the recovery sheet: either alone would let anyone signed in weaken them.
  if (key == "backup.destination" || key == "backup.encrypted" || key == "backup.custody")
    return KeyGuard::needs("data.reset");
  if (key.starts_with("shelfLabels.") || key.starts_with("priceLabels."))
    return KeyGuard::needs("catalog.write");
  return KeyGuard::unknown();
}

namespace {

bool listed(std::string_view key) {
  static constexpr std::string_view named[] = {"lan.enabled",
                                               "lan.advertise",
                                               "lan.port",
                                               "payments.methods",
                                               "payments.tips",
                                               "payments.change",
                                               "payments.choose",
                                               "payments.cashRounding",
                                               "appearance.skin",
                                               "appearance.signature",
                                               "updates.autoCheck",
                                               "updates.autoInstall",
                                               "backup.destination",
                                               "service.chargePercent",
                                               "service.askCustomerName",
                                               "service.manualOrderTypes"};
  if (key.starts_with("approvals.")) return true;
  if (key.starts_with("security.") && key != "security.coverImage") return true;
  if (std::find(std::begin(named), std::end(named), key) != std::end(named)) return true;
  return key.ends_with(".enabled");
}

}  // namespace

bool logs_value(std::string_view key, std::optional<std::string_view> before,
                std::string_view after) {
  constexpr std::size_t limit = 200;
  if (!listed(key)) return false;
  if (char_count(after) > limit) return false;
  if (before && char_count(*before) > limit) return false;
  return true;
}

}  // namespace corvanto::config
