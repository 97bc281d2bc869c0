#pragma once
// An engine over a fresh venue database with a fixed wall clock, staff and settings laid down
// directly, and a listener on the event broadcast.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/store.hpp"
#include "db/fresh_db.hpp"
#include "engine/engine.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"

namespace corvanto::configwrite_test {

using engine::ConfigEntries;
using Rows = std::vector<std::vector<std::string>>;

// Roles for the permission cases: "host" grants nothing, "cashier" sales.write only, "owner"
// everything.
inline constexpr const char* kRoles =
    R"({"roles":{"cashier":{"grants":["sales.write"]},"host":{"label":"Host"},"owner":"full"}})";

// A database opened once with `startup::open` and closed; each fixture starts from a copy of it,
// since laying down the whole schema takes far longer than any write these tests make.
inline const dbtest::FreshDb& blank_venue() {
  static const dbtest::FreshDb blank;
  [[maybe_unused]] static const bool laid_down = (blank.open(), true);
  return blank;
}

class VenueFixture {
 public:
  VenueFixture() {
    for (const char* suffix : {"", "-wal"}) {
      std::filesystem::path from = blank_venue().path().native() + suffix;
      if (std::filesystem::exists(from))
        std::filesystem::copy_file(from, db_.path().native() + suffix);
    }
    engine::EngineOptions options;
    options.now = [] { return *util::parse_rfc3339("2026-03-14T12:00:00.125Z"); };
    auto created = engine::Engine::create(db_.open(), std::move(options));
    if (!created) throw std::runtime_error(created.error().display());
    engine_ = std::move(*created);
    listener_.emplace(engine_->subscribe());
  }

  engine::Engine& engine() { return *engine_; }

  Rows rows(const std::string& sql) {
    return engine_->with_conn([&](SQLite::Database& conn) { return dbtest::rows(conn, sql); });
  }
  void exec(const std::string& sql) {
    engine_->with_conn([&](SQLite::Database& conn) { conn.exec(sql); });
  }
  // Lays a setting down beside the writer, as an older program or a restore would have left it.
  void store(const std::string& key, const std::string& text) {
    engine_->with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES (?1, ?2)");
      q.bind(1, key);
      q.bind(2, text);
      q.exec();
    });
  }
  void add_staff(const std::string& id, const std::string& role, bool active = true,
                 std::optional<std::string> pin_hash = std::nullopt) {
    engine_->with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn,
                          "INSERT INTO staff (id, name, role, active, pin_hash, source) "
                          "VALUES (?1, ?1, ?2, ?3, ?4, 'local')");
      q.bind(1, id);
      q.bind(2, role);
      q.bind(3, active ? 1 : 0);
      if (pin_hash)
        q.bind(4, *pin_hash);
      else
        q.bind(4);
      q.exec();
    });
  }
  // The venue's roles and one active member of each.
  void staff_the_venue() {
    store("permissions", kRoles);
    add_staff("s-host", "host");
    add_staff("s-cashier", "cashier");
    add_staff("s-owner", "owner");
  }

  std::optional<std::string> setting(const std::string& key) {
    return engine_->with_conn([&](SQLite::Database& conn) { return *config::value(conn, key); });
  }
  Rows settings() { return rows("SELECT key, value FROM venue_config ORDER BY key"); }
  long long event_count() { return std::stoll(rows("SELECT COUNT(*) FROM order_events")[0][0]); }

  // Every event broadcast since the last call.
  std::vector<records::Event> broadcast() {
    std::vector<records::Event> got;
    while (auto e = listener_->try_receive()) got.push_back(*e);
    return got;
  }

 private:
  dbtest::FreshDb db_;
  std::shared_ptr<engine::Engine> engine_;
  std::optional<util::Broadcast<records::Event>::Receiver> listener_;
};

inline config::ConfigUpdatedPayload payload_of(const records::Event& event) {
  auto read = records::read<config::ConfigUpdatedPayload>(event.payload);
  if (!read) throw std::runtime_error("config.updated payload does not read");
  return *read;
}

// The refusal an engine result carries, or a failure of the test.
template <class T>
records::Rejection refusal_of(const engine::Result<T>& result) {
  if (result) throw std::runtime_error("expected a refusal, the write succeeded");
  if (!result.error().rejection())
    throw std::runtime_error("expected a refusal, got " + result.error().display());
  return *result.error().rejection();
}

}  // namespace corvanto::configwrite_test
