#include "config/updates.hpp"
#include "config/rows.hpp"

#include <nlohmann/json.hpp>

#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {

Read<std::optional<std::string>> saved_update_feed(SQLite::Database& db) {
  const auto stored = TRY(value(db, row::updates_endpoint.key));
  if (!stored) return std::optional<std::string>{};
  // Kept as the JSON text of a string; a plain text is taken as it stands.
  const auto parsed = nlohmann::json::parse(*stored, nullptr, false);
  const std::string text(util::utf8::trim(parsed.is_string() ? parsed.get<std::string>() : *stored));
  if (text.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(text);
}

}  // namespace corvanto::config
