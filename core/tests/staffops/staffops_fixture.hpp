#pragma once
// An engine over a fresh venue with a small roster and role document:
//   "a"    Ada, role "admin": only "roles.write" and "staff.write" (and the implied "staff.read")
//   "w"    Wes, role "waiter": the "standard" bundle
//   "boss" Bo,  role "lead": the "full" bundle
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/fresh_db.hpp"
#include "engine/engine.hpp"

namespace corvanto::staffops_test {

using Rows = std::vector<std::vector<std::string>>;

inline constexpr const char* kVenueDoc =
    R"({"roles":{"admin":{"grants":["roles.write","staff.write"]},"lead":"full","waiter":"standard"}})";

class StaffOps : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = fresh_.open();
    SQLite::Statement doc(conn, "INSERT INTO venue_config (key, value) VALUES ('permissions', ?1)");
    doc.bind(1, kVenueDoc);
    doc.exec();
    conn.exec(
        "INSERT INTO staff (id, name, role, source) VALUES ('a', 'Ada', 'admin', 'local'), "
        "('w', 'Wes', 'waiter', 'local'), ('boss', 'Bo', 'lead', 'local')");
    auto created = engine::Engine::create(std::move(conn));
    if (!created) throw std::runtime_error(created.error().display());
    engine_ = std::move(*created);
  }

  engine::Engine& engine() { return *engine_; }

  Rows rows(const std::string& sql) {
    return engine_->with_conn([&](SQLite::Database& conn) { return dbtest::rows(conn, sql); });
  }
  void exec(const std::string& sql) {
    engine_->with_conn([&](SQLite::Database& conn) { conn.exec(sql); });
  }
  std::optional<std::string> setting(const std::string& key) {
    auto found = rows("SELECT value FROM venue_config WHERE key = '" + key + "'");
    if (found.empty()) return std::nullopt;
    return found[0][0];
  }
  // Every stored event: seq, kind, acting staff id, device id, payload text.
  Rows events() {
    return rows("SELECT seq, type, actor_staff_id, device_id, payload FROM order_events ORDER BY seq");
  }
  Rows staff() { return rows("SELECT id, name, role, active, source, avatar_url FROM staff ORDER BY id"); }

 private:
  dbtest::FreshDb fresh_;
  std::shared_ptr<engine::Engine> engine_;
};

// The refusal an operation ended with; fails the test for success or a non-refusal error.
template <class T>
records::Rejection refusal_of(const engine::Result<T>& result) {
  if (result) {
    ADD_FAILURE() << "expected a refusal, got success";
    return {};
  }
  if (const auto* refusal = result.error().rejection()) return *refusal;
  ADD_FAILURE() << "expected a refusal, got " << result.error().display();
  return {};
}

inline records::Rejection invariant(std::string message) {
  return records::Rejection::make(records::RejectionCode::Invariant, std::move(message));
}
inline records::Rejection forbidden(std::string message, std::string permission) {
  return records::Rejection{records::RejectionCode::Forbidden, std::move(message), std::move(permission),
                            std::nullopt};
}

}  // namespace corvanto::staffops_test
