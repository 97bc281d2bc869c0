/*
 * Answers repeated settings reads from memory and decides when those answers lapse. An
 * ActiveSettings opens a command by checking the data version and dropping what may be stale;
 * lookups and additions then go through the memo it names. A write seen by the update hook empties
 * the memo and stops it keeping anything until the command ends. Active commands form a linked
 * list per thread, innermost first.
 */
#include "config/memo.hpp"

#include <sqlite3.h>

#include <cstring>

#include "db/statement_cache.hpp"

namespace corvanto::config {

SettingsMemo::~SettingsMemo() {
  // The hook holds a raw pointer to this memo, so it is removed here, while the connection must
  // still be open.
  if (watched_) sqlite3_update_hook(watched_, nullptr, nullptr);
}

void SettingsMemo::watch(SQLite::Database& conn) {
  watched_ = conn.getHandle();
  sqlite3_update_hook(watched_, &SettingsMemo::changed, this);
}

void SettingsMemo::also_tell(Listener listener, void* self) {
  listener_ = listener;
  listener_self_ = self;
}

void SettingsMemo::changed(void* self, int op, const char* database, const char* table,
                           long long rowid) {
  if (std::strcmp(database, "main") != 0) return;
  auto* memo = static_cast<SettingsMemo*>(self);
  // Told before the table is tested, so the listener hears of writes to other tables too.
  if (memo->listener_) memo->listener_(memo->listener_self_, op, table, rowid);
  if (std::strcmp(table, "venue_config") != 0) return;
  memo->texts_.clear();
  memo->written_ = true;
}

SettingsMemo* SettingsMemo::active(SQLite::Database& conn) {
  for (auto* active = ActiveSettings::current(); active; active = active->previous_)
    if (active->conn_ == &conn) return active->memo_;
  return nullptr;
}

const std::optional<std::string>* SettingsMemo::find(std::string_view key) const {
  const auto kept = texts_.find(key);
  return kept == texts_.end() ? nullptr : &kept->second;
}

void SettingsMemo::keep(std::string_view key, const std::optional<std::string>& text) {
  // Not a memo of an unwatched connection, nor of a write this command may yet roll back.
  if (!watched_ || written_) return;
  texts_.insert_or_assign(std::string(key), text);
}

ActiveSettings::ActiveSettings(SQLite::Database& conn, SettingsMemo& memo,
                               db::StatementCache& statements)
    : previous_(current()), conn_(&conn), memo_(&memo) {
  std::optional<long long> version;
  try {
    auto& q = statements.get(conn, "PRAGMA data_version");
    if (q.executeStep()) version = q.getColumn(0).getInt64();
    q.tryReset();
  } catch (const SQLite::Exception&) {
    // Unknown: nothing kept is trusted, and this command keeps nothing.
  }
  // A memo watching another connection (or none) would miss this one's writes.
  const bool trusted = version && memo.watched_ == conn.getHandle();
  // With version 7 remembered, reading 7 keeps the texts and reading 8 drops them.
  if (!trusted || memo.data_version_ != version) memo.texts_.clear();
  memo.data_version_ = version;
  // An untrusted command starts as if it had written, which makes `keep` refuse throughout.
  memo.written_ = !trusted;
  current() = this;
}

ActiveSettings::~ActiveSettings() {
  if (memo_->written_) memo_->texts_.clear();
  memo_->written_ = false;
  // Puts the outer command back, so these objects must end in reverse order on the thread that
  // made them.
  current() = previous_;
}

ActiveSettings*& ActiveSettings::current() {
  thread_local ActiveSettings* active = nullptr;
  return active;
}

}  // namespace corvanto::config
