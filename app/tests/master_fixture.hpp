#pragma once
// A master on a temporary folder behind the real dispatcher, with two staff members: "boss" holds
// everything, "wes" only takes orders; their PINs are "1111" and "2222".
#include <functional>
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
#include "pin/pin.hpp"
#include "staff/roster.hpp"
#include "util/digest.hpp"

namespace app_test {

class BossAndWaiter : public ::testing::Test {
 protected:
  BossAndWaiter() {
    namespace app = corvanto::app;
    auto state = app::set_up_device(shell_, dir_.path(), true);
    if (!state) throw std::runtime_error(state.error());
    state_ = std::move(*state);
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, nullptr,
                                                    [](std::function<void()> task) { task(); });
    app::master_engine(*state_)->with_conn([&](SQLite::Database& conn) {
      conn.exec(R"(INSERT OR REPLACE INTO venue_config (key, value) VALUES ('permissions',
                 '{"roles":{"boss":"full","waiter":{"grants":["order.write"]}}}'))");
      for (auto [id, role, pin] : {std::tuple{"boss", "boss", "1111"}, {"wes", "waiter", "2222"}}) {
        ASSERT_TRUE(corvanto::staff::create(conn, id, role, std::nullopt, id));
        SQLite::Statement q(conn, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
        q.bind(1, id);
        q.bind(2, corvanto::pin::store_at_cost(pin_proof(pin), 1));
        q.exec();
      }
    });
  }

  // What a page sends for a typed PIN.
  static std::string pin_proof(std::string_view typed) { return corvanto::util::sha256_hex(typed); }

  corvanto::app::Answer ask(std::string name, corvanto::app::Json payload, std::string window = "main") {
    return dispatch(*dispatcher_, std::move(name), std::move(payload), std::move(window));
  }
  void sign_in(const std::string& id, const std::string& pin) {
    ASSERT_EQ(ask("verify_staff_pin", {{"staffId", id}, {"pinProof", pin_proof(pin)}}).value,
              corvanto::app::Json("accepted"));
  }

  ScratchDir dir_;
  RecordingShell shell_;
  std::unique_ptr<corvanto::app::AppState> state_;
  std::unique_ptr<corvanto::app::Dispatcher> dispatcher_;
};

}  // namespace app_test
