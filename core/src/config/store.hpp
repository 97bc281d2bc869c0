#pragma once
// The venue configuration store: one text per dotted key in `venue_config`. Every typed reader
// reads through `value` and degrades a missing or faulty setting to its default; only database
// errors leave a reader. Code outside this area reads settings through the named readers here
// and in the other config headers, never by key.
//
// Trimmed or exact. The configuration readers are lenient: a text is trimmed of Unicode white
// space before it is judged (`switch_on`, `parse_whole_trimmed`, the choice texts). A module's
// own switch, the one its commands check before they act ("timeclock.enabled",
// "shelfLabels.enabled", "inventory.enabled", loyalty's pair, ...), is exact: on only for the
// stored text "true", byte for byte (`module_on`), so that only a switch written cleanly lets a
// module act. Each reader's comment says which of the two it is.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/config.hpp"

namespace SQLite {
class Database;
}
namespace corvanto::db {
class StatementCache;
}

namespace corvanto::config {

// A database error passes up from every reader unchanged.
template <class T>
using Read = db::Result<T>;

// The stored text under `key`, or nothing when the key has no row. Inside an engine command the
// text comes from the engine's memo of its connection (config/memo.hpp).
Read<std::optional<std::string>> value(SQLite::Database& db, std::string_view key);
// The same through a connection's kept statements, for the reads every command makes.
Read<std::optional<std::string>> value(SQLite::Database& db, std::string_view key,
                                       db::StatementCache& statements);

// A switch setting: its default when absent, otherwise on only for the trimmed text "true".
Read<bool> switch_on(SQLite::Database& db, std::string_view key, bool when_absent);
// A module switch (exact): on only when the stored text is exactly "true"; absent is off.
Read<bool> module_on(SQLite::Database& db, std::string_view key);

// Logs "venue_config <key> does not parse: <error>" at error level on the config logger.
void log_unparsable(std::string_view key, std::string_view error);

// Brand-qualified keys ("brand/id") from a JSON array: trimmed, each once, in first-seen order.
std::vector<std::string> keys_of(const nlohmann::json* value);

// Which permission guards writing a key, as the key's row says (config/rows.hpp). `permission` is
// the permission's dotted name; a key two tabs save (a module switch that is also a tab's own
// switch) opens to `alternative` as well. Every key the program reads or writes has a row; any
// other key is `Unknown`, and a settings write refuses it, so a page can neither re-point an
// unguarded setting nor fill the store with keys of its own.
struct KeyGuard {
  enum class Kind { Permission, Unknown, RolesEditor };
  Kind kind = Kind::Unknown;
  std::string_view permission;   // set only for Kind::Permission
  std::string_view alternative;  // empty unless either permission will do

  static constexpr KeyGuard unknown() { return {}; }
  static constexpr KeyGuard roles_editor() { return {Kind::RolesEditor, {}, {}}; }
  static constexpr KeyGuard needs(std::string_view p) { return {Kind::Permission, p, {}}; }
  static constexpr KeyGuard needs_either(std::string_view p, std::string_view q) { return {Kind::Permission, p, q}; }
  bool operator==(const KeyGuard&) const = default;
};

KeyGuard key_guard(std::string_view key);

struct Writing;
// How `key` is written, from its row or its family's; null for a key with neither.
const Writing* writing_of(std::string_view key);

// The permission that opens the settings tab a key is saved from, as the key's row says; none for
// a key no tab saves. A first-run set-up writes these keys before anyone can sign in.
std::optional<std::string_view> settings_tab_permission(std::string_view key);
// Whether a pull or a script may write `key` while nobody can sign in: a key a settings tab saves,
// or one of the few a fresh venue's set-up writes besides (its network, its payments, its backups).
bool open_while_unstaffed(std::string_view key);

// Whether a change of `key` from `before` (nothing when absent) to `after` is recorded with its
// texts in "config.updated": its row says so, and neither text is longer than 200 characters.
bool logs_value(std::string_view key, std::optional<std::string_view> before,
                std::string_view after);

using records::ConfigUpdatedPayload;
using records::ConfigValueChange;

}  // namespace corvanto::config
