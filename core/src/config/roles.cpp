/*
 * Turns the stored texts behind the staff checks into typed answers. Two documents pass through
 * unparsed, while the role lists, a switch and a day count are interpreted here, both lists by one
 * shared parser. A failed database read goes back to the caller as an error; a missing or unusable
 * text does not.
 */
#include "config/roles.hpp"
#include "config/rows.hpp"

#include <nlohmann/json.hpp>

#include "config/text.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

Read<std::optional<std::vector<std::string>>> text_list(SQLite::Database& db,
                                                         std::string_view key) {
  using List = std::optional<std::vector<std::string>>;
  auto text = TRY(value(db, key));
  if (!text) return List{};
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  // Parsing is told not to throw, so malformed text yields a discarded value, which is no array
  // and also ends here.
  if (!parsed.is_array()) return List{};
  std::vector<std::string> out;
  for (const auto& item : parsed) {
    // One element of another type rejects the whole list: `["a", 5]` gives nothing, not `["a"]`,
    // whereas `[]` gives a list that is present and empty.
    if (!item.is_string()) return List{};
    out.push_back(item.get<std::string>());
  }
  return List{std::move(out)};
}

}  // namespace

Read<std::optional<std::string>> permissions_text(SQLite::Database& db) {
  return value(db, row::permissions.key);
}

Read<std::optional<std::string>> preserved_permissions_text(SQLite::Database& db) {
  return value(db, row::permissions_preserved);
}

Read<std::optional<std::vector<std::string>>> manager_roles(SQLite::Database& db) {
  return text_list(db, row::approvals_manager_roles.key);
}

Read<bool> void_fired_always(SQLite::Database& db) {
  auto text = TRY(value(db, row::approvals_void_fired_always.key));
  return text && *text != "false";
}

Read<std::int64_t> return_window_days(SQLite::Database& db) {
  constexpr std::int64_t fallback = 30;
  auto text = TRY(value(db, row::returns_window_days.key));
  if (!text) return fallback;
  auto days = parse_whole_trimmed<std::int64_t>(*text);
  return days && *days > 0 ? *days : fallback;
}

Read<std::optional<std::vector<std::string>>> camera_view_roles(SQLite::Database& db) {
  return text_list(db, row::cameras_view_roles.key);
}

}  // namespace corvanto::config
