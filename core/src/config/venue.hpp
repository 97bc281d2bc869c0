#pragma once
// The venue's own settings that several areas read: its name, its time zone's name, the first
// language of its menus, and the shelf-label connections set up for it.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// "venue.name" as plain text (an older stored JSON string read as its text), or nothing.
Read<std::optional<std::string>> stored_venue_name(SQLite::Database& db);
// That name; "Corvanto" when absent.
Read<std::string> venue_name(SQLite::Database& db);
// "venue.timezone" as stored (the caller finds the zone), or nothing.
Read<std::optional<std::string>> venue_timezone(SQLite::Database& db);
// The first element of "catalog.languages" when it is a non-empty JSON array of texts.
Read<std::optional<std::string>> first_catalog_language(SQLite::Database& db);
// One element of "shelfLabels.connections" as it is read once for the engine and the page: an
// object whose "id" is a text (exact). Its `type` and `name` are kept when texts and its
// `settings` when an object; the label service passes over a connection lacking any of them,
// while binding a label needs only the id.
struct ShelfLabelConnectionDoc {
  std::string id;
  std::optional<std::string> type, name;
  std::optional<records::Json> settings;
};
constexpr auto describe(records::Tag<ShelfLabelConnectionDoc>) {
  using namespace records;
  using T = ShelfLabelConnectionDoc;
  return record<T>("ShelfLabelConnectionDoc", skip_unknown, field("id", &T::id), field("type", &T::type).omit_none(),
                   field("name", &T::name).omit_none(), field("settings", &T::settings).omit_none());
}
// The connections in stored order; a text that is not a JSON list gives none.
std::vector<ShelfLabelConnectionDoc> read_shelf_label_connections(std::string_view stored);
Read<std::vector<ShelfLabelConnectionDoc>> shelf_label_connections(SQLite::Database& db);

// The ids of those connections.
Read<std::vector<std::string>> shelf_label_connection_ids(SQLite::Database& db);

// Where a shelf-label connection's cloud is and who signs in there: its `type` and the `server`
// (trimmed, without trailing "/"), `account` and `storeId` of its `settings`, each "" when not a
// text. None when no connection has the id; the first holds when several do.
struct ShelfLabelConnection {
  std::string type;
  std::string server;
  std::string account;
  std::string store_id;
};
Read<std::optional<ShelfLabelConnection>> shelf_label_connection(SQLite::Database& db, std::string_view id);

// How long a signed-in terminal may stay idle before it locks: "security.lockAfterMinutes" when
// "security.idleMode" is "lock", or is unset or unknown while a delay is set; none when the venue
// does not lock idle terminals. Each is read as the screens read it: plain text (or a JSON string
// holding it); the delay is a number of minutes, finite and above 0.
Read<std::optional<std::chrono::milliseconds>> idle_lock_delay(SQLite::Database& db);
// The idle mode that reading applies: "none", "screensaver" or "lock" as stored, else "lock" when
// a delay is set and "none" when not.
Read<std::string> idle_mode(SQLite::Database& db);
// The delay in minutes as read there; none when unset or not a number above 0.
Read<std::optional<double>> idle_lock_minutes(SQLite::Database& db);

}  // namespace corvanto::config
