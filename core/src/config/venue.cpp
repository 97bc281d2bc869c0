#include "config/venue.hpp"

#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::config {

Read<std::string> venue_name(SQLite::Database& db) {
  auto name = TRY(value(db, "venue.name"));
  return name.value_or("Corvanto");
}

Read<std::optional<std::string>> venue_timezone(SQLite::Database& db) {
  return value(db, "venue.timezone");
}

Read<std::optional<std::string>> first_catalog_language(SQLite::Database& db) {
  using Language = std::optional<std::string>;
  auto stored = TRY(value(db, "catalog.languages"));
  if (!stored) return Language{};
  auto parsed = records::parse(*stored);
  if (!parsed || !parsed->is_array() || parsed->empty()) return Language{};
  for (const records::Json& element : *parsed)
    if (!element.is_string()) return Language{};
  return Language{parsed->front().get<std::string>()};
}

Read<std::vector<std::string>> shelf_label_connection_ids(SQLite::Database& db) {
  std::vector<std::string> ids;
  auto stored = TRY(value(db, "shelfLabels.connections"));
  if (!stored) return ids;
  auto parsed = records::parse(*stored);
  if (!parsed || !parsed->is_array()) return ids;
  for (const auto& element : *parsed) {
    if (!element.is_object()) continue;
    auto id = element.find("id");
    if (id != element.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  return ids;
}

}  // namespace corvanto::config
