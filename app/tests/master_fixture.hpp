#pragma once
// Masters on a temporary folder behind the real dispatcher, with staff signed in as a page does.
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "engine/engine.hpp"
#include "pin/pin.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"

namespace app_test {

// A master on a temporary folder behind the real dispatcher, with the role map `permissions`
// and `staff` (id, name, role, typed PIN), each PIN stored as a page's proof of it.
class MasterWithStaff : public ::testing::Test {
 protected:
  struct Member {
    const char* id;
    const char* name;
    const char* role;
    const char* pin;
  };

  MasterWithStaff(std::string_view permissions, std::initializer_list<Member> staff) {
    namespace app = corvanto::app;
    auto state = app::set_up_device(shell_, dir_.path(), true);
    if (!state) throw std::runtime_error(state.error());
    state_ = std::move(*state);
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, nullptr,
                                                    [](std::function<void()> task) { task(); });
    engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement roles(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('permissions', ?1)");
      roles.bind(1, std::string(permissions));
      roles.exec();
    });
    for (const Member& m : staff) add_member(m);
  }

  void add_member(const Member& m) {
    engine().with_conn([&](SQLite::Database& conn) {
      ASSERT_TRUE(corvanto::staff::create(conn, m.name, m.role, std::nullopt, m.id));
      SQLite::Statement q(conn, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
      q.bind(1, m.id);
      q.bind(2, corvanto::pin::store_at_cost(pin_proof(m.pin), 1));
      q.exec();
    });
  }

  // What a page sends for a typed PIN.
  static std::string pin_proof(std::string_view typed) { return corvanto::util::sha256_hex(typed); }

  corvanto::engine::Engine& engine() { return *corvanto::app::master_engine(*state_); }
  corvanto::app::Answer ask(std::string name, corvanto::app::Json payload = corvanto::app::Json::object(),
                            std::string window = "main") {
    return dispatch(*dispatcher_, std::move(name), std::move(payload), std::move(window));
  }
  corvanto::app::Json ok(std::string name, corvanto::app::Json payload = corvanto::app::Json::object()) {
    corvanto::app::Answer a = ask(name, std::move(payload));
    EXPECT_TRUE(a.ok) << name << ": " << a.value.text();
    return a.value;
  }
  void sign_in(const std::string& id, const std::string& pin) {
    ASSERT_EQ(ask("verify_staff_pin", {{"staffId", id}, {"pinProof", pin_proof(pin)}}).value,
              corvanto::app::Json("accepted"));
  }
  // The first column of the first row of `sql`, "<none>" for no row or NULL.
  std::string one(const std::string& sql) {
    return engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, sql);
      return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getString() : std::string("<none>");
    });
  }

  ScratchDir dir_;
  RecordingShell shell_;
  std::unique_ptr<corvanto::app::AppState> state_;
  std::unique_ptr<corvanto::app::Dispatcher> dispatcher_;
};

// "boss" holds everything, "wes" only takes orders; their PINs are "1111" and "2222".
class BossAndWaiter : public MasterWithStaff {
 protected:
  BossAndWaiter()
      : MasterWithStaff(R"({"roles":{"boss":"full","waiter":{"grants":["order.write"]}}})",
                        {{"boss", "boss", "boss", "1111"}, {"wes", "wes", "waiter", "2222"}}) {}
};

// Mia ("m") may manage devices, Wes ("w") waits tables; each PIN is the id's letter four times.
class ManagerAndWaiter : public MasterWithStaff {
 protected:
  ManagerAndWaiter()
      : MasterWithStaff(R"({"roles":{"manager":{"grants":["devices.write"]},"waiter":"standard"}})",
                        {{"m", "Mia", "manager", "mmmm"}, {"w", "Wes", "waiter", "wwww"}}) {}
  void sign_in(const std::string& id) {
    EXPECT_EQ(ok("verify_staff_pin", {{"staffId", id}, {"pinProof", pin_proof(std::string(4, id[0]))}}), "accepted");
  }
};

}  // namespace app_test
