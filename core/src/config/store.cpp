/*
 * Reads settings from the `venue_config` table and answers how a key may be written. Both forms of
 * `value` run the same select, and the switch readers judge the text it gives and pass errors up.
 * The questions about permissions, unstaffed writes and logging read no database: they go by what
 * `writing_of` finds for the key, and a key without an entry is unknown, has no tab and gets
 * false.
 */
#include "config/store.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <nlohmann/json.hpp>

#include "config/memo.hpp"
#include "config/rows.hpp"
#include "config/text.hpp"
#include "db/statement_cache.hpp"
#include "util/log.hpp"

namespace corvanto::config {

namespace {
constexpr const char* kSelectValue = "SELECT value FROM venue_config WHERE key = ?1";

std::optional<std::string> read_value(SQLite::Statement& query, std::string_view key) {
  query.bind(1, std::string(key));
  std::optional<std::string> text;
  // The text is copied out before the reset, since the column's buffer does not outlive it.
  if (query.executeStep()) text = query.getColumn(0).getString();
  // A statement left mid-read would hold its snapshot open until its next use.
  query.tryReset();
  return text;
}
}  // namespace

Read<std::optional<std::string>> value(SQLite::Database& db, std::string_view key) {
  // With kept statements active on this connection, the read takes the overload below and so its
  // memo as well; otherwise a statement is prepared for this one read.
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
  // The finding that a key has no row is kept too, but a failed read is not, so the next call
  // queries again.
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

// A null pointer or a value that is no array gives an empty list; a faulty element is dropped
// alone and the rest still count.
std::vector<std::string> keys_of(const nlohmann::json* value) {
  std::vector<std::string> keys;
  if (!value || !value->is_array()) return keys;
  for (const auto& element : *value) {
    if (!element.is_string()) continue;
    auto text = trim(element.get_ref<const std::string&>());
    auto slash = text.find('/');
    // Both sides of the first slash must hold something: `acme/12` passes, while `acme`, `/12` and
    // `acme/` are skipped.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) continue;
    // The comparison comes after trimming, so ` acme/12` and `acme/12` count as one key.
    if (std::find(keys.begin(), keys.end(), text) != keys.end()) continue;
    keys.emplace_back(text);
  }
  return keys;
}

KeyGuard key_guard(std::string_view key) {
  // A made-up key would be stored and copied to every device, read by nothing.
  const auto* write = writing_of(key);
  return write ? write->guard : KeyGuard::unknown();
}

std::optional<std::string_view> settings_tab_permission(std::string_view key) {
  const auto* write = writing_of(key);
  if (!write || write->tab.empty()) return std::nullopt;
  return write->tab;
}

bool open_while_unstaffed(std::string_view key) {
  const auto* write = writing_of(key);
  return write && write->open_while_unstaffed();
}

bool logs_value(std::string_view key, std::optional<std::string_view> before,
                std::string_view after) {
  constexpr std::size_t limit = 200;
  const auto* write = writing_of(key);
  if (!write || !write->logged) return false;
  // A text of exactly 200 still passes; 201 in either text is enough to refuse.
  if (char_count(after) > limit) return false;
  if (before && char_count(*before) > limit) return false;
  return true;
}

}  // namespace corvanto::config
