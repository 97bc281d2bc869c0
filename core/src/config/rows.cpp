#include "config/rows.hpp"

#include <nlohmann/json.hpp>

#include "util/try.hpp"

namespace corvanto::config {

Read<std::optional<std::string>> as_stored(SQLite::Database& db, std::string_view key) { return value(db, key); }

Read<bool> exact_switch(SQLite::Database& db, std::string_view key) { return module_on(db, key); }

bool on_unless_false(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return true;
  const auto parsed = nlohmann::json::parse(*stored, nullptr, false);
  if (parsed.is_discarded()) return *stored != "false";
  return parsed.is_boolean() ? parsed.get<bool>() : true;
}

Read<bool> on_unless_false(SQLite::Database& db, std::string_view key) {
  return on_unless_false(TRY(value(db, key)));
}

}  // namespace corvanto::config
