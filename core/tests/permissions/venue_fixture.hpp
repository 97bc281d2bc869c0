/*
 * Gives a test a database file of its own and helpers that write and read its staff and
 * venue_config tables. The helpers run plain SQL on the one connection, so they can plant rows
 * without going through the engine, such as a stored PIN in an older form. The folder is made
 * before the database is opened in it, and the destructor removes it.
 */
#pragma once
// A fresh venue database in a temporary folder, opened as the program opens it.
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/SQLiteCpp.h>

#include "db/db.hpp"
#include "startup/startup.hpp"

namespace corvanto::testing {

class VenueFixture {
 public:
  VenueFixture() : dir_(make_dir()), conn_(open(dir_ / "corvanto.db")) {}
  ~VenueFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // A copy would delete the same folder a second time.
  VenueFixture(const VenueFixture&) = delete;
  VenueFixture& operator=(const VenueFixture&) = delete;

  SQLite::Database& conn() { return conn_; }
  const std::filesystem::path& dir() const { return dir_; }

  void add_staff(const std::string& id, const std::string& name, const std::string& role, bool active = true,
                 std::optional<std::string> pin_hash = std::nullopt, const std::string& source = "local") {
    SQLite::Statement q(conn_, "INSERT INTO staff (id, name, role, active, pin_hash, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    q.bind(1, id);
    q.bind(2, name);
    q.bind(3, role);
    q.bind(4, active ? 1 : 0);
    // bind with no value stores NULL, which pin_hash() reads back as nullopt.
    if (pin_hash) q.bind(5, *pin_hash); else q.bind(5);
    q.bind(6, source);
    q.exec();
  }
  void set_active(const std::string& id, bool active) {
    SQLite::Statement q(conn_, "UPDATE staff SET active = ?2 WHERE id = ?1");
    q.bind(1, id);
    q.bind(2, active ? 1 : 0);
    q.exec();
  }
  void set(const std::string& key, const std::string& value) {
    SQLite::Statement q(conn_, "INSERT INTO venue_config (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
    q.bind(1, key);
    q.bind(2, value);
    q.exec();
  }
  // nullopt means the key has no row; a stored empty text comes back as an empty string.
  std::optional<std::string> get(const std::string& key) {
    SQLite::Statement q(conn_, "SELECT value FROM venue_config WHERE key = ?1");
    q.bind(1, key);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  }
  std::optional<std::string> pin_hash(const std::string& id) {
    SQLite::Statement q(conn_, "SELECT pin_hash FROM staff WHERE id = ?1");
    q.bind(1, id);
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }
  // The id has to exist: SQLiteCpp throws when a column is read without a row. The same holds for
  // pin_attempt_at.
  long long pin_attempts(const std::string& id) {
    SQLite::Statement q(conn_, "SELECT pin_attempts FROM staff WHERE id = ?1");
    q.bind(1, id);
    q.executeStep();
    return q.getColumn(0).getInt64();
  }
  std::optional<std::string> pin_attempt_at(const std::string& id) {
    SQLite::Statement q(conn_, "SELECT pin_attempt_at FROM staff WHERE id = ?1");
    q.bind(1, id);
    q.executeStep();
    if (q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }

 private:
  // Throws on failure, so the test fails while the fixture is built, not at its first query.
  static SQLite::Database open(const std::filesystem::path& path) {
    auto conn = startup::open(path);
    if (!conn) throw std::runtime_error("cannot open the venue database: " + conn.error().message);
    return std::move(*conn);
  }
  static std::filesystem::path make_dir() {
    std::random_device rd;
    // Two random numbers keep the folders of tests running side by side apart.
    auto dir = std::filesystem::temp_directory_path() /
               ("corvanto-staff-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
  }

  // Has to stay above conn_: members are initialised in the order they are declared, and conn_
  // opens a file in this folder.
  std::filesystem::path dir_;
  SQLite::Database conn_;
};

}  // namespace corvanto::testing
