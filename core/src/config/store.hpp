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

// Which permission guards writing a key. `permission` is the permission's dotted name; a key two
// tabs save (a module switch that is also a tab's own switch) opens to `alternative` as well.
// Every key the program reads or writes has a guard; any other key is `Unknown`, and a settings
// write refuses it, so a page can neither re-point an unguarded setting nor fill the store with
// keys of its own.
struct KeyGuard {
  enum class Kind { Permission, Unknown, RolesEditor };
  Kind kind = Kind::Unknown;
  std::string_view permission;   // set only for Kind::Permission
  std::string_view alternative;  // empty unless either permission will do

  static KeyGuard unknown() { return {}; }
  static KeyGuard roles_editor() { return {Kind::RolesEditor, {}}; }
  static KeyGuard needs(std::string_view p) { return {Kind::Permission, p}; }
  static KeyGuard needs_either(std::string_view p, std::string_view q) { return {Kind::Permission, p, q}; }
  bool operator==(const KeyGuard&) const = default;
};

KeyGuard key_guard(std::string_view key);

// The permission that opens the settings tab a key is saved from (the venue's identity, hours,
// formats, VAT, modules, appearance, updates, usage report, floor, orders and time clock:
// venue.write; stations, displays, printers, the drawer, the documents, scanning and the
// scale: hardware.write; fiscal: fiscal.write;
// charges: sales.write; price lists and the
// catalog's shape: catalog.write; the kiosk, guests' and stock modules' tabs: venue.write; online
// orders: intake.write; cameras: cameras.write), or none for a key no such tab owns. A first-run
// set-up writes these keys before anyone can sign in.
std::optional<std::string_view> settings_tab_permission(std::string_view key);

// Whether a change of `key` from `before` (nothing when absent) to `after` is recorded with its
// texts in "config.updated".
bool logs_value(std::string_view key, std::optional<std::string_view> before,
                std::string_view after);

using records::ConfigUpdatedPayload;
using records::ConfigValueChange;

}  // namespace corvanto::config
