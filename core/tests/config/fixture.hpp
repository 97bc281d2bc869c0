#pragma once
// A fresh venue database holding the tables the configuration readers touch.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::config::testing {

class ConfigFixture : public ::testing::Test {
 protected:
  ConfigFixture() {
    dir_ = std::filesystem::temp_directory_path() /
           ("corvanto-config-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    db_ = std::make_unique<SQLite::Database>((dir_ / "corvanto.db").string(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db_->exec(
        "CREATE TABLE IF NOT EXISTS venue_config (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db_->exec(
        "CREATE TABLE IF NOT EXISTS device_registry (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
        "role TEXT NOT NULL, lan_token_hash TEXT, active INTEGER NOT NULL DEFAULT 1, "
        "last_seen_at TEXT, app_version TEXT, platform TEXT, actor_staff_id TEXT)");
  }
  ~ConfigFixture() override {
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  SQLite::Database& db() { return *db_; }

  void store(std::string_view key, std::string_view text) {
    SQLite::Statement upsert(*db_,
                             "INSERT INTO venue_config (key, value) VALUES (?1, ?2) "
                             "ON CONFLICT(key) DO UPDATE SET value = ?2");
    upsert.bind(1, std::string(key));
    upsert.bind(2, std::string(text));
    upsert.exec();
  }
  // Stores `text`, or removes the key when there is none.
  void store_or_erase(std::string_view key, std::optional<std::string_view> text) {
    if (text) return store(key, *text);
    SQLite::Statement erase(*db_, "DELETE FROM venue_config WHERE key = ?1");
    erase.bind(1, std::string(key));
    erase.exec();
  }
  // Makes every read fail as a database failure would.
  void break_store() { db_->exec("DROP TABLE venue_config"); }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace corvanto::config::testing
