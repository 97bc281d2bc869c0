#pragma once
// The settings the engine has read on its connection, kept across its commands: a sale read the
// same few settings on every command it handled. A kept text is dropped when venue_config is
// written on that connection (an update hook, whatever writes it), when another connection has
// committed since (PRAGMA data_version, asked once per command), and after a command that wrote
// settings, whose rows may yet roll back. Only consulted while an ActiveSettings is alive, that is
// inside one of the engine's transactions. A DELETE of every row without a WHERE clause is not
// seen by the hook (SQLite's truncation); nothing on the engine's connection empties the table
// without writing a row back.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

struct sqlite3;

namespace corvanto::db {
class StatementCache;
}

namespace corvanto::config {

class SettingsMemo {
 public:
  SettingsMemo() = default;
  ~SettingsMemo();
  SettingsMemo(const SettingsMemo&) = delete;
  SettingsMemo& operator=(const SettingsMemo&) = delete;

  // Starts watching `conn` for writes of venue_config; once, by the connection's owner, who keeps
  // the memo as long as the connection.
  void watch(SQLite::Database& conn);

  // The memo in use on this thread for `conn`, if a command is using one.
  static SettingsMemo* active(SQLite::Database& conn);
  // The kept text of `key` (nothing kept is a null pointer; a key with no row is kept as none).
  const std::optional<std::string>* find(std::string_view key) const;
  // Keeps what was read, unless this command wrote settings.
  void keep(std::string_view key, const std::optional<std::string>& text);

  // The connection has one update hook, and this memo holds it: another memo of the same
  // connection hears every row write the hook sees through this (none: no one).
  using Listener = void (*)(void* listener, int op, const char* table, long long rowid);
  void also_tell(Listener listener, void* self);
  bool watches(const SQLite::Database& conn) const { return watched_ && watched_ == conn.getHandle(); }
  // What PRAGMA data_version said at the start of the current command (none: unknown).
  const std::optional<long long>& data_version() const { return data_version_; }

 private:
  friend class ActiveSettings;
  static void changed(void* self, int op, const char* database, const char* table, long long rowid);

  std::map<std::string, std::optional<std::string>, std::less<>> texts_;
  std::optional<long long> data_version_;
  bool written_ = false;  // venue_config written during the current command
  sqlite3* watched_ = nullptr;
  Listener listener_ = nullptr;
  void* listener_self_ = nullptr;
};

// One command's use of the memo, inside the engine's transaction: `config::value` answers from it
// on this thread and connection while this is alive.
class ActiveSettings {
 public:
  ActiveSettings(SQLite::Database& conn, SettingsMemo& memo, db::StatementCache& statements);
  ~ActiveSettings();
  ActiveSettings(const ActiveSettings&) = delete;
  ActiveSettings& operator=(const ActiveSettings&) = delete;

 private:
  friend class SettingsMemo;
  static ActiveSettings*& current();
  ActiveSettings* previous_;
  SQLite::Database* conn_;
  SettingsMemo* memo_;
};

}  // namespace corvanto::config
