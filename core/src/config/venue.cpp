#include "config/venue.hpp"
#include "config/rows.hpp"

#include <cmath>
#include <cstdlib>

#include "config/text.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::config {

// The name is plain text, as every other text setting; an older first run stored it as a JSON
// string, which reads as the text it holds.
Read<std::optional<std::string>> stored_venue_name(SQLite::Database& db) {
  auto stored = TRY(value(db, row::venue_name.key));
  if (!stored) return stored;
  auto parsed = records::parse(*stored);
  if (parsed && parsed->is_string()) return std::optional<std::string>(parsed->get<std::string>());
  return stored;
}

Read<std::string> venue_name(SQLite::Database& db) {
  auto name = TRY(stored_venue_name(db));
  return name.value_or("Corvanto");
}

Read<std::optional<std::string>> venue_timezone(SQLite::Database& db) {
  return value(db, row::venue_timezone.key);
}

Read<std::optional<std::string>> first_catalog_language(SQLite::Database& db) {
  using Language = std::optional<std::string>;
  auto stored = TRY(value(db, row::catalog_languages.key));
  if (!stored) return Language{};
  auto parsed = records::parse(*stored);
  if (!parsed || !parsed->is_array() || parsed->empty()) return Language{};
  for (const records::Json& element : *parsed)
    if (!element.is_string()) return Language{};
  return Language{parsed->front().get<std::string>()};
}

std::vector<ShelfLabelConnectionDoc> read_shelf_label_connections(std::string_view stored) {
  std::vector<ShelfLabelConnectionDoc> connections;
  auto parsed = records::parse(stored);
  if (!parsed || !parsed->is_array()) return connections;
  const auto text = [](const records::Json& object, const char* key) -> std::optional<std::string> {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  for (const auto& element : *parsed) {
    if (!element.is_object()) continue;
    auto id = text(element, "id");
    if (!id) continue;
    ShelfLabelConnectionDoc connection{std::move(*id), text(element, "type"), text(element, "name"), std::nullopt};
    if (auto settings = element.find("settings"); settings != element.end() && settings->is_object())
      connection.settings = *settings;
    connections.push_back(std::move(connection));
  }
  return connections;
}

Read<std::vector<ShelfLabelConnectionDoc>> shelf_label_connections(SQLite::Database& db) {
  auto stored = TRY(value(db, row::shelf_labels_connections.key));
  if (!stored) return std::vector<ShelfLabelConnectionDoc>{};
  return read_shelf_label_connections(*stored);
}

Read<std::vector<std::string>> shelf_label_connection_ids(SQLite::Database& db) {
  std::vector<std::string> ids;
  for (auto& connection : TRY(shelf_label_connections(db))) ids.push_back(std::move(connection.id));
  return ids;
}

Read<std::optional<ShelfLabelConnection>> shelf_label_connection(SQLite::Database& db, std::string_view id) {
  for (const auto& connection : TRY(shelf_label_connections(db))) {
    if (connection.id != id) continue;
    const records::Json settings = connection.settings.value_or(records::Json::object());
    const auto text = [&](const char* key) {
      auto found = settings.find(key);
      return found != settings.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    std::string server(trim(text("server")));
    while (server.ends_with('/')) server.pop_back();
    return ShelfLabelConnection{connection.type.value_or(""), std::move(server), text("account"), text("storeId")};
  }
  return std::nullopt;
}

namespace {

// A setting the screens keep as plain text, which a JSON string also carries.
std::optional<std::string> plain_setting(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  auto parsed = records::parse(*stored);
  if (parsed && parsed->is_string()) return parsed->get<std::string>();
  return stored;
}

// Minutes as a number the way the screens read one: blanks around it allowed, finite and above 0.
std::optional<double> lock_minutes(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string trimmed(trim(*text));
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const double minutes = std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(minutes) || minutes <= 0)
    return std::nullopt;
  return minutes;
}

}  // namespace

Read<std::optional<std::chrono::milliseconds>> idle_lock_delay(SQLite::Database& db) {
  using Delay = std::optional<std::chrono::milliseconds>;
  const auto mode = plain_setting(TRY(value(db, row::security_idle_mode.key)));
  const auto minutes = lock_minutes(plain_setting(TRY(value(db, row::security_lock_after_minutes.key))));
  if (!minutes) return Delay{};
  if (mode == "none" || mode == "screensaver") return Delay{};
  // Minutes past what a clock can hold count as never.
  if (*minutes > 1e9) return Delay{};
  return Delay{std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(*minutes * 60000.0)))};
}

Read<std::string> idle_mode(SQLite::Database& db) {
  const auto mode = plain_setting(TRY(value(db, row::security_idle_mode.key)));
  if (mode == "none" || mode == "screensaver" || mode == "lock") return *mode;
  return TRY(idle_lock_minutes(db)) ? "lock" : "none";
}

Read<std::optional<double>> idle_lock_minutes(SQLite::Database& db) {
  return lock_minutes(plain_setting(TRY(value(db, row::security_lock_after_minutes.key))));
}

}  // namespace corvanto::config
