#pragma once
// A fresh venue database in a temporary folder.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "startup/startup.hpp"

namespace corvanto::config::testing {

class ConfigFixture : public ::testing::Test {
 protected:
  ConfigFixture() {
    dir_ = std::filesystem::temp_directory_path() /
           ("corvanto-config-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    std::filesystem::copy_file(fresh_database(), dir_ / "corvanto.db");
    auto opened = startup::open(dir_ / "corvanto.db");
    if (!opened)
      throw std::runtime_error("cannot open the venue database: " + opened.error().message);
    db_ = std::make_unique<db::Connection>(std::move(*opened));
    // A fresh venue knows only its main terminal.
    db_->exec("DELETE FROM device_registry");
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
  // Creating the whole schema takes a while, so it is created once per test program and copied.
  struct FreshDatabase {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("corvanto-config-fresh-" + std::to_string(::getpid()));
    FreshDatabase() {
      std::filesystem::create_directories(dir);
      auto opened = startup::open(dir / "corvanto.db");
      if (!opened)
        throw std::runtime_error("cannot create the venue database: " + opened.error().message);
    }
    ~FreshDatabase() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  };
  static std::filesystem::path fresh_database() {
    static const FreshDatabase fresh;
    return fresh.dir / "corvanto.db";
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  std::unique_ptr<db::Connection> db_;
};

}  // namespace corvanto::config::testing
