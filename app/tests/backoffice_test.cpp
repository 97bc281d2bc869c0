// The back office's commands through the real dispatcher over a master on a temporary folder:
// the guards and their wordings, the PIN check and sign-in per window, acting as a person, what
// each window may call, and the edge cases of the reads and writes.
#include <chrono>
#include <ctime>
#include <optional>
#include <span>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "backoffice/client.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "catalog/index.hpp"
#include "guards.hpp"
#include "pin/pin.hpp"
#include "runtime/profile.hpp"
#include "secret_store.hpp"
#include "sign_in.hpp"
#include "support/cases.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "window_access.hpp"

namespace backoffice_test {

namespace app = corvanto::app;
namespace pin = corvanto::pin;
using app::Answer;
using app::Json;

// The proof a PIN pad sends for a typed PIN.
std::string proof(std::string_view typed) { return corvanto::util::sha256_hex(typed); }

Json rejected(std::string code, std::string message, Json permission = nullptr) {
  return Json{{"kind", "rejected"},
              {"rejection", {{"code", code}, {"message", message}, {"permission", permission}, {"reason", nullptr}}}};
}
Json internal(std::string message) { return Json{{"kind", "internal"}, {"message", message}}; }

// "a" Ada manages staff and roles; "w" Wes serves; "bo" Bo holds everything; "n" Nia holds
// nothing. Everyone's PIN is their id repeated to four characters ("aaaa", "wwww", ...).
constexpr const char* kRoles =
    R"({"roles":{"admin":{"grants":["roles.write","staff.write"]},"lead":"full","waiter":"standard",)"
    R"("idle":{"grants":[]}}})";

class BackOffice : public ::testing::Test {
 protected:
  BackOffice() { start(); }

  void start() {
    dispatcher_.reset();
    state_.reset();
    auto state = app::set_up_device(shell_, dir_.path(), true);
    if (!state) throw std::runtime_error(state.error());
    state_ = std::move(*state);
    dispatcher_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, nullptr,
                                                    [](std::function<void()> task) { task(); });
  }

  // A venue with the four people above.
  void staff() {
    setting("permissions", kRoles);
    for (auto [id, name, role] : {std::tuple{"a", "Ada", "admin"}, {"w", "Wes", "waiter"}, {"bo", "Bo", "lead"},
                                  {"n", "Nia", "idle"}}) {
      engine().with_conn([&](SQLite::Database& conn) {
        ASSERT_TRUE(corvanto::staff::create(conn, name, role, std::nullopt, id));
        SQLite::Statement q(conn, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
        q.bind(1, id);
        q.bind(2, pin::store_at_cost(proof(typed_pin(id)), 1));
        q.exec();
      });
    }
  }
  static std::string typed_pin(std::string_view id) {
    std::string typed;
    while (typed.size() < 4) typed += id;
    return typed.substr(0, 4);
  }

  Answer ask(std::string name, Json payload = Json::object(), std::string window = "main") {
    return app_test::dispatch(*dispatcher_, std::move(name), std::move(payload), std::move(window));
  }
  Json ok(std::string name, Json payload = Json::object(), std::string window = "main") {
    Answer a = ask(name, std::move(payload), std::move(window));
    EXPECT_TRUE(a.ok) << name << ": " << a.value.text();
    return a.value;
  }
  Json refused(std::string name, Json payload = Json::object(), std::string window = "main") {
    Answer a = ask(name, std::move(payload), std::move(window));
    EXPECT_FALSE(a.ok) << name << ": " << a.value.text();
    return a.value;
  }
  void sign_in(const std::string& id, const std::string& window = "main") {
    EXPECT_EQ(ok("verify_staff_pin", {{"staffId", id}, {"pinProof", proof(typed_pin(id))}}, window), "accepted");
  }

  corvanto::engine::Engine& engine() { return *app::master_engine(*state_); }
  std::string one(const std::string& sql) {
    return engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, sql);
      return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getString() : std::string("<none>");
    });
  }
  void exec(const std::string& sql) {
    engine().with_conn([&](SQLite::Database& conn) { conn.exec(sql); });
  }
  // One key stored (or no row for it) and read back: the answer read_settings gives for it.
  struct ReadCase {
    const char* key;
    std::optional<const char*> stored;  // nothing: no row
    Json answer;
  };
  void expect_read(std::span<const ReadCase> cases) {
    for (const ReadCase& c : cases) {
      if (c.stored)
        setting(c.key, *c.stored);
      else
        exec(fmt::format("DELETE FROM venue_config WHERE key = '{}'", c.key));
      EXPECT_EQ(ok("read_settings", {{"keys", Json::array({c.key})}})[c.key], c.answer)
          << c.key << " " << c.stored.value_or("(none)");
    }
  }
  void setting(const std::string& key, const std::string& text) {
    engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES (?1, ?2)");
      q.bind(1, key);
      q.bind(2, text);
      q.exec();
    });
  }
  // A page writing the back-office credential into the front end's store, as pages once could:
  // the store refuses it, and nothing reaches its file.
  void credential(Json value) {
    auto set = app_test::plugin_call(state_->stores(), nullptr, "plugin:store|set",
                                     {{"path", "pos-storage.json"}, {"key", "sync_credential"}, {"value", value}});
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->ok);
    auto saved = app_test::plugin_call(state_->stores(), nullptr, "plugin:store|save", {{"path", "pos-storage.json"}});
    ASSERT_TRUE(saved && saved->ok);
  }
  // Everything a write could leave behind, to compare before and after a refusal.
  std::string stored() {
    return one("SELECT (SELECT COUNT(*) FROM order_events) || '|' || (SELECT COUNT(*) FROM venue_config) || '|' || "
               "(SELECT COUNT(*) FROM staff) || '|' || (SELECT COUNT(*) FROM image_cache) || '|' || "
               "(SELECT COUNT(*) FROM catalog_cache) || '|' || (SELECT COUNT(*) FROM close_queue) || '|' || "
               "(SELECT group_concat(id || role || active || source || IFNULL(pin_hash, '-'), ',') FROM staff)");
  }
  void sign_out(const std::string& window = "main") { app::report_presence(*state_, window, std::nullopt); }

  app_test::ScratchDir dir_;
  app_test::RecordingShell shell_;
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
};

// --- The guards and their wordings --------------------------------------------------------------

TEST_F(BackOffice, AddingAColleagueNeedsStaffWriteOnceSomeoneCanSignIn) {
  // Nobody active yet: the first person is added by anyone.
  ok("staff_create", {{"name", "First"}, {"role", "admin"}});
  staff();
  const Json refusal = rejected("FORBIDDEN", "adding a colleague needs someone who may staff.write", "staff.write");
  EXPECT_EQ(refused("staff_create", {{"name", "X"}, {"role", "waiter"}}), refusal);
  sign_in("w");
  EXPECT_EQ(refused("staff_create", {{"name", "X"}, {"role", "waiter"}}), refusal);
  sign_in("a");
  ok("staff_create", {{"name", "X"}, {"role", "admin"}});
  EXPECT_EQ(one("SELECT actor_staff_id FROM order_events WHERE type = 'staff.updated' ORDER BY seq DESC"), "a");
}

TEST_F(BackOffice, ResettingAPinNeedsAStaffWriterAndTheirPin) {
  staff();
  sign_in("a");
  const Json refusal = rejected("APPROVAL_REQUIRED", "resetting a PIN needs someone who may staff.write, and their PIN");
  // A colleague named with a wrong proof: refused, and the failure counted for that colleague.
  EXPECT_EQ(refused("staff_clear_pin", {{"id", "w"}, {"actorStaffId", "bo"}, {"pinProof", proof("0000")}}), refusal);
  EXPECT_EQ(one("SELECT pin_attempts FROM staff WHERE id = 'bo'"), "1");
  // The right PIN of someone without staff.write.
  EXPECT_EQ(refused("staff_clear_pin", {{"id", "w"}, {"actorStaffId", "w"}, {"pinProof", proof("wwww")}}), refusal);
  ok("staff_clear_pin", {{"id", "w"}, {"actorStaffId", "bo"}, {"pinProof", proof("bobo")}});
  EXPECT_EQ(one("SELECT pin_hash FROM staff WHERE id = 'w'"), "<none>");
  EXPECT_EQ(one("SELECT pin_attempts FROM staff WHERE id = 'bo'"), "0");
}

// Only the back end's own record of a pairing would let the back office's writes in, and no
// command pairs one yet: a key the page writes is no connection.
TEST_F(BackOffice, NothingAPageWritesConnectsTheBackOffice) {
  staff();
  sign_in("bo");
  const Json roster = {{"members", Json::array({{{"id", "s1"}, {"name", "Sam"}, {"role", "waiter"}, {"avatarUrl", nullptr}}})}};
  const auto refusal = [](const char* wording) {
    return internal(std::string(wording) + " is the backoffice pull's to write, and this venue is not connected to one");
  };
  const std::string before = stored();
  for (const Json& connected : {Json(nullptr), Json(""), Json(false), Json("token-1")}) {
    credential(connected);
    EXPECT_EQ(refused("set_staff", roster), refusal("the roster")) << connected.dump();
    EXPECT_EQ(refused("set_served_roles", {{"roles", Json::array()}}), refusal("the role map")) << connected.dump();
    EXPECT_EQ(refused("set_served_label_style", {{"shelf", "{}"}}), refusal("the label style")) << connected.dump();
  }
  EXPECT_EQ(stored(), before);
  // A restarted program reads the saved file, and still finds no connection in it.
  start();
  sign_in("bo");
  EXPECT_EQ(refused("set_staff", roster), refusal("the roster"));
  EXPECT_EQ(one("SELECT COUNT(*) FROM staff"), "4");
}

TEST_F(BackOffice, DisconnectingTheBackOfficeConfirmsTheVenueName) {
  staff();
  const auto disconnect = [&](std::string typed) {
    return ask("authorize_backoffice_disconnect",
               {{"confirmVenueName", typed}, {"staffId", "bo"}, {"pinProof", proof("bobo")}});
  };
  // No name (absent, or nothing but blanks and marks) leaves nothing to confirm.
  EXPECT_EQ(disconnect("anything").value, rejected("INVARIANT", "this venue has no name to confirm yet"));
  setting("venue.name", "\"   \"");
  EXPECT_EQ(disconnect("").value, rejected("INVARIANT", "this venue has no name to confirm yet"));
  setting("venue.name", "\"Café Rosa\"");
  struct Case {
    const char* typed;
    bool passes;
  };
  for (const Case& c : {Case{"cafe rosa", false}, Case{"CAFÉ-ROSA!", true}, Case{"café  rosa", true},
                        Case{"Café", false}}) {
    const Answer a = disconnect(c.typed);
    EXPECT_EQ(a.ok, c.passes) << c.typed;
    if (!c.passes) {
      EXPECT_EQ(a.value, rejected("INVARIANT", "the venue name does not match")) << c.typed;
    }
  }
  // The PIN is checked first, with backoffice.write.
  EXPECT_EQ(refused("authorize_backoffice_disconnect",
                    {{"confirmVenueName", "Café Rosa"}, {"staffId", "a"}, {"pinProof", proof("aaaa")}}),
            rejected("APPROVAL_REQUIRED", "disconnecting the backoffice needs someone who may backoffice.write, and their PIN"));
}

TEST(BackOfficeBeforeSetUp, ReadsAndWritesWaitForTheDevice) {
  app_test::ScratchDir dir;
  app::AppState state(dir.path());
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](auto task) { task(); });
  const auto ask = [&](std::string name, Json payload) {
    Answer answer;
    dispatcher.invoke(app::Call{name, payload, "main", [&](Answer a) { answer = std::move(a); }});
    return answer;
  };
  for (const auto& [name, payload] : std::vector<std::pair<std::string, Json>>{
           {"get_staff", Json::object()},
           {"get_daily_close", Json::object()},
           {"verify_staff_pin", {{"staffId", "a"}, {"pinProof", "p"}}},
           {"set_venue_config", {{"entries", Json::array()}}},
           {"images_put", {{"url", "u"}, {"contentType", "image/png"}, {"base64", "AAAA"}}},
           {"this_device_policy", Json::object()}}) {
    const Answer a = ask(name, payload);
    if (name == "this_device_policy") {
      // No profile: the device is bound by nothing.
      EXPECT_EQ(a.value, Json::object());
      continue;
    }
    EXPECT_EQ(a.value, internal("device not set up")) << name;
  }
  // The picture is refused before the role is looked at; the shipped bundles need no database.
  EXPECT_EQ(ask("images_put", {{"url", "u"}, {"contentType", "application/pdf"}, {"base64", "AAAA"}}).value,
            internal("that is not a picture"));
  EXPECT_EQ(ask("get_bundles", Json::object()).value.json().size(), 2u);
}

// --- The PIN check ----------------------------------------------------------------------------

TEST_F(BackOffice, WrongPinsAreThrottledAndCounted) {
  staff();
  const auto check = [&](const std::string& typed) {
    return ask("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof(typed)}});
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(check("0000").value, "wrong_pin");
  // The last failure stamped in the future holds the wait still, so no clock runs in the test.
  exec("UPDATE staff SET pin_attempt_at = '2999-01-01T00:00:00.000Z' WHERE id = 'w'");
  const Json wait1 = rejected("INVARIANT", "too many wrong PINs — wait 1s and try again");
  EXPECT_EQ(check("wwww").value, wait1);
  EXPECT_EQ(check("0000").value, wait1);
  EXPECT_EQ(one("SELECT pin_attempts || ' ' || pin_attempt_at FROM staff WHERE id = 'w'"),
            "4 2999-01-01T00:00:00.000Z");
  for (const char* n : {"8", "12"}) {
    exec(std::string("UPDATE staff SET pin_attempts = ") + n + " WHERE id = 'w'");
    EXPECT_EQ(check("wwww").value, rejected("INVARIANT", "too many wrong PINs — wait 16s and try again"));
  }
  // Once the wait is over the check is made, and a match clears the count.
  exec("UPDATE staff SET pin_attempts = 4, pin_attempt_at = '2000-01-01T00:00:00.000Z' WHERE id = 'w'");
  EXPECT_EQ(check("wwww").value, "accepted");
  EXPECT_EQ(one("SELECT pin_attempts || ' ' || IFNULL(pin_attempt_at, '-') FROM staff WHERE id = 'w'"), "0 -");
}

// Beside each person's throttle, each window counts its own wrong PINs whoever's they were, on
// every command that checks one: after 10 within 10 minutes it waits and says so, even for a right
// PIN, while another window's right PIN goes through.
TEST_F(BackOffice, EachWindowWaitsAfterTenWrongPinsAcrossPersons) {
  staff();
  setting("timeclock.enabled", "true");
  auto now = app::PinTries::Clock::now();
  state_->pin_tries.use_clock([&] { return now; });
  int commands = 0;
  const auto submit = [&](const std::string& window, const std::string& actor, const std::string& type, Json payload) {
    const Json command{{"commandId", "c-" + std::to_string(++commands)}, {"type", type}, {"deviceId", "master"},
                       {"staffId", actor}, {"issuedAt", "2026-01-01T00:00:00Z"}, {"payload", std::move(payload)}};
    return ask("submit_command", {{"command", command}}, window);
  };
  const auto clock_in = [&](const std::string& window, const std::string& who, const std::string& typed) {
    return submit(window, who, "timeclock.clock_in", {{"pinProof", proof(typed)}});
  };
  const auto screen_wait = [](int seconds) {
    return rejected("INVARIANT", fmt::format("too many wrong PINs on this screen — wait {}s and try again", seconds));
  };
  // Nobody's own throttle comes into it: no one gets four wrong PINs in a row.
  const auto forgive_persons = [&] { exec("UPDATE staff SET pin_attempts = 0, pin_attempt_at = NULL"); };

  // The kitchen's time clock: nine wrong PINs of three people, and a right one, are all checked.
  const std::vector<std::string> people = {"a", "w", "bo"};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(clock_in("kds", people[i % 3], "0000").value, rejected("APPROVAL_REQUIRED", "Wrong PIN.")) << i;
  EXPECT_TRUE(clock_in("kds", "n", "nnnn").ok) << "a right PIN is still checked after nine wrong ones";
  EXPECT_FALSE(clock_in("kds", "n", "0000").ok);
  forgive_persons();
  // The eleventh try waits, right PIN or not, and is neither checked nor counted for the person.
  EXPECT_EQ(clock_in("kds", "w", "wwww").value, screen_wait(600));
  EXPECT_EQ(one("SELECT COUNT(*) FROM shifts WHERE staff_id = 'w'"), "0");
  EXPECT_EQ(one("SELECT SUM(pin_attempts) FROM staff"), "0");
  // Another window is not held up by the kitchen's count.
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof("wwww")}}), "accepted");
  EXPECT_TRUE(clock_in("main", "w", "wwww").ok);
  now += std::chrono::minutes(4);
  EXPECT_EQ(clock_in("kds", "bo", "bobo").value, screen_wait(360));

  // The till's: the sign-in check, the PIN a guarded act asks for, a colleague's approval and the
  // time clock count together.
  const std::string order =
      submit("main", "w", "order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}})
          .value.json().at("events").at(0).at("orderId");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "n"}, {"pinProof", proof("0000")}}), "wrong_pin");
    EXPECT_EQ(refused("staff_clear_pin", {{"id", "n"}, {"actorStaffId", "a"}, {"pinProof", proof("0000")}}),
              rejected("APPROVAL_REQUIRED", "resetting a PIN needs someone who may staff.write, and their PIN"));
    EXPECT_EQ(submit("main", "w", "order.void",
                     {{"orderId", order}, {"reason", "x"}, {"approval", {{"staffId", "bo"}, {"pinProof", proof("0000")}}}})
                  .value,
              rejected("APPROVAL_REQUIRED", "approver's PIN invalid"));
  }
  EXPECT_FALSE(clock_in("main", "w", "0000").ok);
  forgive_persons();
  EXPECT_EQ(refused("verify_staff_pin", {{"staffId", "a"}, {"pinProof", proof("aaaa")}}), screen_wait(600));
  EXPECT_EQ(refused("staff_clear_pin", {{"id", "n"}, {"actorStaffId", "a"}, {"pinProof", proof("aaaa")}}),
            screen_wait(600));
  EXPECT_EQ(one("SELECT pin_hash IS NOT NULL FROM staff WHERE id = 'n'"), "1");
  EXPECT_EQ(state_->sign_ins.current("main", std::nullopt), "w") << "the window's person stays";

  // Ten minutes after its tenth wrong PIN the kitchen may try again; the till four minutes later.
  now += std::chrono::minutes(6);
  EXPECT_TRUE(clock_in("kds", "bo", "bobo").ok);
  EXPECT_EQ(refused("verify_staff_pin", {{"staffId", "a"}, {"pinProof", proof("aaaa")}}), screen_wait(240));
  now += std::chrono::minutes(4);
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "a"}, {"pinProof", proof("aaaa")}}), "accepted");
}

// A person's own wait is kept by the window whose wrong PINs filled it: wrong time-clock PINs
// typed in the kitchen keep the kitchen waiting, not the till, and the till's right PIN clears the
// count for both.
TEST_F(BackOffice, APersonsWaitStaysInTheWindowThatFilledIt) {
  staff();
  setting("timeclock.enabled", "true");
  int commands = 0;
  const auto clock_in = [&](const std::string& window, const std::string& typed) {
    const Json command{{"commandId", "k-" + std::to_string(++commands)}, {"type", "timeclock.clock_in"},
                       {"deviceId", "master"}, {"staffId", "w"}, {"issuedAt", "2026-01-01T00:00:00Z"},
                       {"payload", {{"pinProof", proof(typed)}}}};
    return ask("submit_command", {{"command", command}}, window);
  };
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(clock_in("kds", "0000").ok) << i;
  EXPECT_EQ(one("SELECT pin_attempts FROM staff WHERE id = 'w'"), "4") << "every wrong PIN is still stored";
  // The last failure stamped in the future holds the wait still, so no clock runs in the test.
  exec("UPDATE staff SET pin_attempt_at = '2999-01-01T00:00:00.000Z' WHERE id = 'w'");
  EXPECT_EQ(clock_in("kds", "wwww").value, rejected("INVARIANT", "too many wrong PINs — wait 1s and try again"));
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof("wwww")}}), "accepted");
  EXPECT_EQ(one("SELECT pin_attempts FROM staff WHERE id = 'w'"), "0");
  EXPECT_TRUE(clock_in("kds", "wwww").ok) << "the right PIN cleared the kitchen's count too";
}

TEST_F(BackOffice, VerdictsAndTheLegacyRecord) {
  staff();
  exec("UPDATE staff SET pin_attempts = 3 WHERE id = 'n'");
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "n"}, {"pinProof", proof("nnnn")}}), "nothing_granted");
  EXPECT_EQ(one("SELECT pin_attempts FROM staff WHERE id = 'n'"), "0");
  // An unknown id counts nothing anywhere.
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "ghost"}, {"pinProof", proof("1234")}}), "wrong_pin");
  EXPECT_EQ(one("SELECT SUM(pin_attempts) FROM staff"), "0");
  // A proof stored as it came is stretched on its first match.
  exec("UPDATE staff SET pin_hash = '" + proof("wwww") + "' WHERE id = 'w'");
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof("wwww")}}), "accepted");
  const std::string stored = one("SELECT pin_hash FROM staff WHERE id = 'w'");
  EXPECT_TRUE(pin::parse(stored).has_value()) << stored;
  EXPECT_TRUE(pin::verify(stored, proof("wwww")));
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof("wwww")}}), "accepted");
}

// --- Acting as a person -------------------------------------------------------------------------

TEST_F(BackOffice, CommandsActAsTheWindowsPersonOnly) {
  staff();
  const std::string roles_before = one("SELECT value FROM venue_config WHERE key = 'permissions'");
  const Json roles = {{"entries", Json::array({{{"role", "lead"}, {"bundle", "full"}, {"grants", Json::array()}, {"label", nullptr}},
                                              {{"role", "admin"}, {"bundle", nullptr}, {"grants", {"roles.write", "staff.write"}}, {"label", "Boss"}}})},
                      {"defaultBundle", "standard"}};
  const auto as = [&](const char* actor) {
    Json payload = roles;
    payload["actorStaffId"] = actor;
    return payload;
  };
  EXPECT_EQ(refused("set_roles", as("bo")), rejected("UNAUTHENTICATED", "sign in on this screen first"));
  sign_in("bo");
  EXPECT_EQ(refused("set_roles", as("a")), rejected("UNAUTHENTICATED", "this screen is signed in as someone else"));
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'permissions'"), roles_before);
  EXPECT_EQ(ok("set_roles", as("bo")).size(), 1u);
  EXPECT_EQ(one("SELECT actor_staff_id FROM order_events WHERE type = 'config.updated'"), "bo");
  // An actor left out is the window's person.
  ok("staff_create", {{"name", "Kit"}, {"role", "waiter"}});
  EXPECT_EQ(one("SELECT actor_staff_id FROM order_events ORDER BY seq DESC"), "bo");

  // Signed out by the page, by a restart: stamped commands wait for the PIN again.
  app::report_presence(*state_, "main", std::string("bo"));
  EXPECT_TRUE(ask("set_roles", as("bo")).ok);
  app::report_presence(*state_, "main", std::nullopt);
  EXPECT_EQ(refused("set_roles", as("bo")), rejected("UNAUTHENTICATED", "sign in on this screen first"));
  sign_in("bo");
  app::report_presence(*state_, "main", std::string("w"));
  EXPECT_EQ(refused("set_roles", as("bo")), rejected("UNAUTHENTICATED", "sign in on this screen first"));
  sign_in("bo");
  start();
  EXPECT_EQ(refused("set_roles", as("bo")), rejected("UNAUTHENTICATED", "sign in on this screen first"));
  sign_in("bo");
  app::replace_runtime(*state_, std::nullopt);
  EXPECT_EQ(state_->sign_ins.current("main", std::nullopt), std::nullopt);
}

// Only a matching PIN signs a window in: a wrong one signs nobody in, and leaves the person
// already signed in there as they were.
TEST_F(BackOffice, AWrongPinSignsNobodyIn) {
  staff();
  int commands = 0;
  const auto open_as = [&](const std::string& actor) {
    const Json command{{"commandId", "c-" + std::to_string(++commands)}, {"type", "order.open"},
                       {"deviceId", "master"}, {"staffId", actor}, {"issuedAt", "2026-01-01T00:00:00Z"},
                       {"payload", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}}};
    return ask("submit_command", {{"command", command}});
  };
  const Json first = rejected("UNAUTHENTICATED", "sign in on this screen first");
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof("0000")}}), "wrong_pin");
  EXPECT_EQ(open_as("w").value, first);
  EXPECT_EQ(refused("set_venue_config_as", {{"actorStaffId", "w"}, {"entries", Json::array({{"kiosk.skin", "\"1\""}})}}),
            first);

  sign_in("bo");
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof("0000")}}), "wrong_pin");
  EXPECT_EQ(open_as("w").value, rejected("UNAUTHENTICATED", "this screen is signed in as someone else"));
  EXPECT_TRUE(open_as("bo").ok) << "a colleague's wrong PIN signs nobody out";
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "bo"}, {"pinProof", proof("0000")}}), "wrong_pin");
  EXPECT_TRUE(open_as("bo").ok);
  EXPECT_EQ(one("SELECT COUNT(*) FROM order_events WHERE type = 'order.opened' AND actor_staff_id = 'w'"), "0");
}

// Working the till through submit_command alone keeps its sign-in alive, as a stamped act does.
TEST_F(BackOffice, SubmittedCommandsKeepTheSignInAlive) {
  staff();
  auto now = app::SignIns::Clock::now();
  state_->sign_ins.use_clock([&] { return now; });
  setting("security.idleMode", "lock");
  setting("security.lockAfterMinutes", "\"1\"");
  sign_in("w");
  int commands = 0;
  const auto open_order = [&] {
    const Json command{{"commandId", "c-" + std::to_string(++commands)}, {"type", "order.open"},
                       {"deviceId", "master"}, {"staffId", "w"}, {"issuedAt", "2026-01-01T00:00:00Z"},
                       {"payload", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}}};
    return ask("submit_command", {{"command", command}});
  };
  for (int i = 0; i < 3; ++i) {
    now += std::chrono::seconds(50);
    EXPECT_TRUE(open_order().ok) << "order " << i;
  }
  now += std::chrono::seconds(61);
  EXPECT_EQ(open_order().value, rejected("UNAUTHENTICATED", "sign in on this screen first"));
}

// A colleague clocks in at a signed-in till with their own PIN, in either form of the payload;
// without the PIN the till's person cannot act as them.
TEST_F(BackOffice, AColleagueClocksInWithTheirOwnPinInEitherForm) {
  staff();
  setting("timeclock.enabled", "true");
  sign_in("w");
  int commands = 0;
  const auto clock_in_as = [&](const std::string& actor, Json payload) {
    const Json command{{"commandId", "c-" + std::to_string(++commands)}, {"type", "timeclock.clock_in"},
                       {"deviceId", "master"}, {"staffId", actor}, {"issuedAt", "2026-01-01T00:00:00Z"},
                       {"payload", std::move(payload)}};
    return ask("submit_command", {{"command", command}});
  };
  const Json elsewhere = rejected("UNAUTHENTICATED", "this screen is signed in as someone else");
  EXPECT_EQ(clock_in_as("bo", Json::object()).value, elsewhere);
  EXPECT_EQ(clock_in_as("bo", Json::array({"bo"})).value, elsewhere);
  Answer in_array = clock_in_as("bo", Json::array({"bo", proof("bobo")}));
  EXPECT_TRUE(in_array.ok) << in_array.value.text();
  Answer in_object = clock_in_as("a", {{"pinProof", proof("aaaa")}});
  EXPECT_TRUE(in_object.ok) << in_object.value.text();
  EXPECT_EQ(one("SELECT group_concat(staff_id) FROM (SELECT staff_id FROM shifts ORDER BY staff_id)"), "a,bo");
}

TEST_F(BackOffice, AnIdleSignInLapsesWhenTheVenueLocks) {
  staff();
  auto now = app::SignIns::Clock::now();
  state_->sign_ins.use_clock([&] { return now; });
  const Json payload = {{"actorStaffId", "bo"}, {"entries", Json::array({{"kiosk.skin", "\"1\""}})}};
  sign_in("bo");
  // "lock" with a delay of one minute; a stamped act restarts the minute.
  setting("security.idleMode", "lock");
  setting("security.lockAfterMinutes", "\"1\"");
  now += std::chrono::seconds(50);
  ok("set_venue_config_as", payload);
  now += std::chrono::seconds(50);
  ok("set_venue_config_as", payload);
  now += std::chrono::seconds(61);
  EXPECT_EQ(refused("set_venue_config_as", payload), rejected("UNAUTHENTICATED", "sign in on this screen first"));
  // A screensaver, or no delay, never signs anyone out.
  for (auto [mode, delay] : {std::pair{"screensaver", "1"}, {"lock", "0"}, {"lock", ""}}) {
    sign_in("bo");
    setting("security.idleMode", mode);
    setting("security.lockAfterMinutes", delay);
    now += std::chrono::hours(5);
    EXPECT_TRUE(ask("set_venue_config_as", payload).ok) << mode << " " << delay;
  }
}

TEST_F(BackOffice, WhoMaySubmitACommandAsWhom) {
  staff();
  sign_in("w");
  const auto submitted = [&](std::string window, std::string actor, std::string type, Json payload) {
    corvanto::records::Command command{"c1", std::move(type), "master", std::move(actor), "2026-01-01T00:00:00Z",
                                       std::move(payload)};
    auto checked = app::check_submitted_actor(*state_, window, command);
    return checked ? Json(nullptr) : checked.error().to_json();
  };
  const Json elsewhere = rejected("UNAUTHENTICATED", "this screen is signed in as someone else");
  const Json first = rejected("UNAUTHENTICATED", "sign in on this screen first");
  struct Case {
    const char* window;
    const char* actor;
    const char* type;
    Json payload;
    Json expected;
  };
  const Case cases[] = {
      {"main", "w", "order.open", Json::object(), nullptr},
      {"main", "bo", "order.open", Json::object(), elsewhere},
      // The kitchen actor speaks only from the kitchen's window.
      {"main", "kds", "ticket.bump", Json::object(), elsewhere},
      {"kds", "kds", "ticket.bump", Json::object(), nullptr},
      {"display-order", "kds", "ticket.bump", Json::object(), first},
      // A sign-in in one window signs in no other.
      {"kds", "w", "order.open", Json::object(), first},
      // A colleague clocks in with their own PIN; the handler checks and counts it.
      {"main", "bo", "timeclock.clock_in", {{"pinProof", proof("bobo")}}, nullptr},
      {"main", "bo", "timeclock.clock_in", Json::object(), elsewhere},
      {"main", "bo", "order.open", {{"pinProof", proof("bobo")}}, elsewhere},
  };
  for (const Case& c : cases)
    EXPECT_EQ(submitted(c.window, c.actor, c.type, c.payload), c.expected) << c.window << " " << c.actor << " " << c.type;

  // On a kitchen screen its main window is the kitchen's: its print reports go as the kitchen.
  // A till's main window still may not.
  for (auto [role, expected] : {std::pair{"kds", Json(nullptr)}, {"terminal", elsewhere}}) {
    ASSERT_TRUE(app::runtime::save_profile(state_->data_dir, {.role = role}));
    EXPECT_EQ(submitted("main", "kds", "ticket.report_print", Json::object()), expected) << role;
    EXPECT_EQ(submitted("main", "w", "order.open", Json::object()), Json(nullptr)) << role;
  }
}

// Nothing that proves a PIN is kept: not in any table, not in the log, not in the replay digest.
TEST_F(BackOffice, ProofsAreNeitherStoredNorLogged) {
  corvanto::util::LogCapture capture;
  staff();
  setting("timeclock.enabled", "true");
  sign_in("a");
  ask("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof("9999")}});
  ok("staff_clear_pin", {{"id", "n"}, {"actorStaffId", "a"}, {"pinProof", proof("aaaa")}});
  refused("staff_clear_pin", {{"id", "w"}, {"actorStaffId", "bo"}, {"pinProof", proof("8888")}});
  ok("set_staff_pin", {{"staffId", "n"}, {"pinHash", proof("7777")}});
  setting("venue.name", "\"X\"");
  ok("authorize_backoffice_disconnect", {{"confirmVenueName", "x"}, {"staffId", "bo"}, {"pinProof", proof("bobo")}});
  // A command whose payload carries a proof, as the time clock's own-PIN clock-in does.
  const Json payload = {{"pinProof", proof("wwww")}};
  corvanto::records::Command clock_in{"cmd-clock", "timeclock.clock_in", "master", "w", "2026-01-01T00:00:00Z", payload};
  ASSERT_TRUE(engine().handle_from(clock_in, std::nullopt));
  Json blanked = payload;
  blanked["pinProof"] = "";
  EXPECT_EQ(one("SELECT digest FROM order_events WHERE command_id = 'cmd-clock' AND digest IS NOT NULL"),
            corvanto::util::sha256_hex(std::string("timeclock.clock_in") + '\0' + blanked.dump()));

  std::string dump;
  engine().with_conn([&](SQLite::Database& conn) {
    SQLite::Statement tables(conn, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (tables.executeStep()) {
      SQLite::Statement rows(conn, "SELECT * FROM \"" + tables.getColumn(0).getString() + "\"");
      while (rows.executeStep())
        for (int i = 0; i < rows.getColumnCount(); ++i)
          if (rows.getColumn(i).isText()) dump += rows.getColumn(i).getString() + "\n";
    }
  });
  std::string log;
  for (const auto& line : capture.messages()) log += line + "\n";
  for (const char* typed : {"aaaa", "wwww", "9999", "8888", "7777", "bobo"}) {
    EXPECT_EQ(dump.find(proof(typed)), std::string::npos) << typed;
    EXPECT_EQ(log.find(proof(typed)), std::string::npos) << typed;
  }
}

// Several settings in one read: each key's text in the order asked, null where none is stored.
TEST_F(BackOffice, SeveralSettingsAreReadInOneCall) {
  setting("orders.itemSort", "name");
  setting("floor.enabled", "true");
  EXPECT_EQ(ok("get_venue_configs", {{"keys", Json::array({"floor.enabled", "nothing.here", "orders.itemSort", "floor.enabled"})}}),
            Json::array({"true", nullptr, "name", "true"}));
  EXPECT_EQ(ok("get_venue_configs", {{"keys", Json::array()}}), Json::array());
}

// Documents come as the engine reads them: defaults filled in, and null where nothing is stored or
// the reader would not use the text, so a window has nothing left to parse or to default itself.
TEST_F(BackOffice, SettingsDocumentsAreAnsweredAsTheEngineReadsThem) {
  setting("payments.cashRounding", R"({"enabled": true})");  // stored before the write check refused it
  setting("tax.rates", R"([{"id": "std", "bp": "x"}])");      // a rate of text: the reader drops it
  setting("fiscal.path", R"("epson")");                       // a path this build does not know
  setting("charges", R"([{"id": "s", "label": "S", "basis": "percent", "percentBp": 1000, "extra": 1}])");
  const Json read = ok("read_settings", {{"keys", Json::array({"payments.cashRounding", "tax.rates", "fiscal.path",
                                                               "charges", "stations"})}});
  EXPECT_EQ(read["payments.cashRounding"], Json::parse(R"({"enabled": true, "incrementMinor": 0})"));
  EXPECT_EQ(read["tax.rates"], nullptr);
  EXPECT_EQ(read["fiscal.path"], nullptr);
  EXPECT_EQ(read["stations"], nullptr);
  ASSERT_TRUE(read["charges"].is_array());
  EXPECT_EQ(read["charges"][0]["percentBp"], 1000);
  EXPECT_FALSE(read["charges"][0].contains("extra"));
  EXPECT_EQ(read.size(), 5u);
  // Only the listed settings are read this way; an unknown key is refused.
  const Json refusal = refused("read_settings", {{"keys", Json::array({"charges", "nothing.here"})}});
  EXPECT_EQ(refusal["rejection"]["message"], "nothing.here is not a settings document");
}

// A plain setting answers in its type what the engine's reader makes of the stored text, that
// reader's default where it has one; a text in the wrong form is never passed on as it stands.
TEST_F(BackOffice, PlainSettingsAreAnsweredAsTheEngineReadsThem) {
  using Case = ReadCase;
  const Case cases[] = {
      {"venue.name", "Chez Nous", "Chez Nous"},
      {"venue.name", std::nullopt, nullptr},
      {"venue.currency", " eur ", "EUR"},
      {"venue.currency", "", nullptr},
      {"venue.currencyDigits", "3", 3},
      {"venue.currencyDigits", "9", nullptr},  // beyond what money keeps
      {"venue.currencyDigits", "two", nullptr},
      {"venue.vatRateBp", " 2000 ", 2000},
      {"venue.vatRateBp", "-5", 0},
      {"businessDate.rolloverHour", "4", 4},
      {"businessDate.rolloverHour", "25", 6},  // out of range: the clock's default
      {"businessDate.rolloverHour", std::nullopt, 6},
      {"approvals.voidThresholdMinor", "5000", 5000},
      {"approvals.voidThresholdMinor", "50.00", nullptr},
      {"kds.enabled", "true", true},
      {"kds.enabled", " true", false},  // a module switch is on only for the exact text
      {"kds.enabled", std::nullopt, false},
      {"stations.enabled", std::nullopt, true},  // the stations run unless switched off
      {"stations.enabled", "no", true},
      {"stations.enabled", "false", false},
      {"telemetry.enabled", std::nullopt, true},
      {"telemetry.enabled", "false", false},
      {"telemetry.enabled", R"("yes")", true},
      // The stock settings: a delivery asks only for the fields it knows, places are kept cleaned.
      {"inventory.fields", R"(["lot", "colour", "lot"])", Json::array({"lot"})},
      {"inventory.fields", "cost", Json::array()},
      {"inventory.locationList", R"([" Fridge 2", "Rack B3", "Fridge 2", 3, "  "])", Json::array({"Fridge 2", "Rack B3"})},
      {"inventory.locationList", "{}", Json::array()},
      {"inventory.locations", "true", true},
      {"costing.policy", "average", "average"},
      {"costing.policy", "Average", "last"},
      {"costing.policy", std::nullopt, "last"},
      // The booking pages' own values, each with the default its page starts from.
      {"reservations.defaultDurationMin", " 120 ", 120},
      {"reservations.defaultDurationMin", "0", 90},
      {"reservations.defaultDurationMin", std::nullopt, 90},
      {"reservations.slotMin", "-15", 15},
      {"reservations.slotMin", "10", 10},
      {"reservations.deposits", "true", true},
      {"reservations.deposits", "TRUE", false},
      {"preorders.printSlip", std::nullopt, true},  // a slip unless switched off
      {"preorders.printSlip", "FALSE", true},
      {"preorders.printSlip", "false", false},
      {"supply.city", "  Berlin ", "Berlin"},
      {"supply.city", "   ", ""},
      {"supply.city", std::nullopt, ""},
  };
  expect_read(cases);
  // Documents and plain values in one read, in the types the page is given.
  setting("venue.name", "Chez Nous");
  const Json both = ok("read_settings", {{"keys", Json::array({"venue.name", "charges", "kds.enabled"})}});
  EXPECT_EQ(both, Json::parse(R"({"venue.name": "Chez Nous", "charges": null, "kds.enabled": false})"));
  // The stations' switch falls back to the older key only while it is itself absent.
  setting("kds.enabled", "false");
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"stations.enabled"})}}), Json::parse(R"({"stations.enabled": false})"));
  setting("stations.enabled", "true");
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"stations.enabled"})}}), Json::parse(R"({"stations.enabled": true})"));
}

// The till's order-taking and pay rules, its note and reason buttons and the time clock's settings,
// each answered as the engine reads it: the rules the engine applies itself through its own
// reader (fired voids, the return window, the long-shift hours, costing), the page's own through
// one lenient reader that keeps what can be read.
TEST_F(BackOffice, TheTillsSettingsAreAnsweredAsTheEngineReadsThem) {
  using Case = ReadCase;
  const Case cases[] = {
      {"service.askCustomerName", std::nullopt, true},  // on unless switched off
      {"service.askCustomerName", "no", true},
      {"orders.detailsStock", "false", false},
      {"coursing.enabled", " true", false},  // a module switch: the exact text only
      {"orders.catalogView", "list", "list"},
      // Fired voids need a signature for any stored text but "false", a blank one too.
      {"approvals.voidFiredAlways", " ", true},
      {"approvals.voidFiredAlways", "false", false},
      {"approvals.voidFiredAlways", std::nullopt, false},
      {"returns.windowDays", " +14 ", 14},
      {"returns.windowDays", "0", 30},
      {"returns.windowDays", std::nullopt, 30},
      {"timeclock.longShiftHours", "10", 10},
      {"timeclock.longShiftHours", "", 14},
      {"costing.enabled", " true", false},  // the margins are computed only for the exact text
      {"costing.enabled", "true", true},
      {"payments.tips", R"({"enabled": false, "presets": [10]})", Json::parse(R"({"enabled": false})")},
      {"payments.tips", "not json", Json::parse(R"({"enabled": true})")},
      {"payments.tips", std::nullopt, nullptr},
      {"orders.noteBlocks", R"([{"key": "rush"}, {"text": " Cold "}, 7, {"key": 5}, {"other": 1}])",
       Json::parse(R"([{"key": "rush"}, {"text": " Cold "}])")},
      {"orders.noteBlocks", "[]", Json::array()},
      {"orders.noteBlocks", R"({"key": "rush"})", nullptr},
      {"orders.reasonBlocks", R"({"void": [{"text": "Spilled"}, "x"], "comp": "x"})",
       Json::parse(R"({"void": [{"text": "Spilled"}]})")},
      {"orders.reasonBlocks", "[]", nullptr},
      {"timeclock.poolExcludedRoles", R"(["manager", 3])", Json::parse(R"(["manager"])")},
      {"timeclock.poolExcludedRoles", "{", nullptr},
      // The groups the engine knows, named where the name is a text.
      {"customers.groups", R"({"groups": [{"id": "vip", "name": "VIP"}, {"id": "staff", "name": 5}]})",
       Json::parse(R"({"groups": [{"id": "vip", "name": "VIP"}, {"id": "staff"}]})")},
      {"customers.groups", R"([{"id": "vip", "name": "VIP"}])", nullptr},
      // Scanner sources as a JSON list or as names between commas.
      {"scan.sources", R"(["a", "", 3, "b"])", Json::parse(R"(["a", "b"])")},
      {"scan.sources", " a , ,b ", Json::parse(R"(["a", "b"])")},
      {"scan.recognizers", std::nullopt, nullptr},
      {"scan.idleMs", " 200 ", 200},
      {"scan.labelPriceWins", "true", true},
      {"backup.custody", R"({"kind": "sheet", "at": "2026-03-01T10:00:00.000Z", "by": "x"})",
       Json::parse(R"({"kind": "sheet", "at": "2026-03-01T10:00:00.000Z"})")},
      {"backup.custody", R"({"kind": "safe", "at": "2026-03-01T10:00:00.000Z"})", nullptr},
      {"backup.custody", R"({"kind": "sheet", "at": " "})", nullptr},
      {"backup.custody", "", nullptr},
      // Updates are looked for unless switched off; installed by themselves only when switched on.
      {"updates.autoCheck", std::nullopt, true},
      {"updates.autoCheck", "1", true},
      {"updates.autoCheck", "false", false},
      {"updates.autoInstall", std::nullopt, false},
      {"updates.autoInstall", "true", true},
  };
  expect_read(cases);
}

// The customer and loyalty settings as the pages use them: each switch and choice with the default
// its page starts from, and the identification rules keeping only the entries that are well formed.
TEST_F(BackOffice, TheCustomerSettingsAreAnsweredAsTheEngineReadsThem) {
  using Case = ReadCase;
  const Case cases[] = {
      {"customers.requireOnOrder", "true", true},
      {"customers.requireOnOrder", " true", false},
      {"customers.requireOnOrder", std::nullopt, false},
      {"customers.scanIds", std::nullopt, true},  // scanning unless switched off
      {"customers.scanIds", "no", true},
      {"customers.scanIds", "false", false},
      {"customers.secondName", "true", true},
      {"customers.secondName", "false", false},
      {"customers.secondName", "yes", nullptr},  // the venue country decides
      {"customers.secondName", std::nullopt, nullptr},
      {"customers.defaultKind", "company", "company"},
      {"customers.defaultKind", "Company", "individual"},
      {"customers.defaultKind", std::nullopt, "individual"},
      {"customers.idCheck", "require", "require"},
      {"customers.idCheck", "off", "off"},
      {"customers.idCheck", "strict", "warn"},
      {"customers.idCheck", std::nullopt, "warn"},
      {"customers.source", "backoffice", "backoffice"},
      {"customers.source", " backoffice", "local"},
      {"loyalty.source", "backoffice", "backoffice"},
      {"loyalty.source", std::nullopt, "local"},
      {"customers.idShape", R"({"individual": {"by": "country", "country": "ge"}, "company": {"by": "custom", "pattern": " \\d{9} ", "hint": "  "}})",
       Json::parse(R"({"individual": {"by": "country", "country": "GE"}, "company": {"by": "custom", "pattern": "\\d{9}"}})")},
      {"customers.idShape", R"({"individual": {"by": "none", "country": "GE"}, "company": {"by": "custom", "pattern": "x", "hint": " 9 digits "}})",
       Json::parse(R"({"individual": {"by": "none"}, "company": {"by": "custom", "pattern": "x", "hint": "9 digits"}})")},
      // Ill-formed entries are dropped alone: the kind then follows the venue country.
      {"customers.idShape", R"({"individual": {"by": "country", "country": "GEO"}, "company": {"by": "custom", "pattern": "  "}})",
       Json::object()},
      {"customers.idShape", R"({"individual": {"by": "country", "country": "G1"}, "company": {"by": "passport"}})", Json::object()},
      {"customers.idShape", R"({"individual": "none", "company": {"by": "none"}})", Json::parse(R"({"company": {"by": "none"}})")},
      {"customers.idShape", R"([{"by": "none"}])", nullptr},
      {"customers.idShape", std::nullopt, nullptr},
  };
  expect_read(cases);
}

// The kiosk's plain values as its rules read them: a cap below 1 and an idle time below 20 are
// the defaults, a number with a leading zero is that number; the maintenance code's record never
// reaches a window, only whether one is set.
TEST_F(BackOffice, TheKiosksSettingsAreAnsweredAsTheKioskRulesReadThem) {
  using Case = ReadCase;
  const Case cases[] = {
      {"kiosk.maxOpenUnpaid", "0", 5},
      {"kiosk.maxOpenUnpaid", "07", 7},
      {"kiosk.maxOpenUnpaid", std::nullopt, 5},
      {"kiosk.idleSeconds", "15", 90},
      {"kiosk.idleSeconds", " 120 ", 120},
      {"kiosk.payment", " kiosk", "kiosk"},
      {"kiosk.payment", "card", "counter"},
      {"kiosk.sendAtConfirm", "true", true},
      {"kiosk.sendAtConfirm", std::nullopt, false},
      {"kiosk.collectionsOnly", "false", false},
      {"kiosk.tileSize", "compact", "compact"},
      {"kiosk.tileSize", "tiny", "large"},
      {"kiosk.idleImage", "  ", nullptr},
      {"kiosk.firstLanguage", " ka ", "ka"},
  };
  expect_read(cases);
  setting("kiosk.maintenanceCode", "$record-that-stays-here");
  EXPECT_EQ(ok("get_venue_config", {{"key", "kiosk.maintenanceCode"}}), "set");
  EXPECT_EQ(ok("get_venue_configs", {{"keys", Json::array({"kiosk.maintenanceCode"})}}), Json::array({"set"}));
  setting("kiosk.maintenanceCode", "");
  EXPECT_EQ(ok("get_venue_config", {{"key", "kiosk.maintenanceCode"}}), nullptr);
}

// The floor plan, the served skin, the backups and the idle lock as the engine reads them: each
// list keeps what it can read, a table without a place goes on its zone's grid, a switch unset
// follows what the plan holds, and the idle lock is read as the lock itself reads it.
TEST_F(BackOffice, TheFloorDevicesSkinAndBackupKeysAreAnsweredAsTheEngineReadsThem) {
  using Case = ReadCase;
  const Case cases[] = {
      // Tables: no id or no object left out; all four coordinates or a place on the zone's grid.
      {"tables", R"([{"id": "t1", "name": "Window", "seats": 4.7, "x": 1.5, "y": 2, "w": 10, "h": 9, "corners": {"r": 2}},
                     {"name": "no id"}, 7, {"id": ""},
                     {"id": "t2", "zone": "z", "x": 1, "shape": "oval", "seatSide": "up", "active": "no", "color": 5},
                     {"id": "t3", "zone": "z", "seats": -2, "active": false, "seatSide": "left"}])",
       Json::parse(R"([
         {"id": "t1", "name": "Window", "zone": "", "seats": 4, "active": true, "shape": "rect", "x": 1.5, "y": 2, "w": 10,
          "h": 9, "rotation": 0, "corners": {"r": 2, "tl": false, "tr": false, "br": false, "bl": false}},
         {"id": "t2", "name": "", "zone": "z", "seats": 0, "active": true, "shape": "rect", "x": 4, "y": 4, "w": 10,
          "h": 9, "rotation": 0},
         {"id": "t3", "name": "", "zone": "z", "seats": 0, "active": false, "shape": "rect", "x": 17, "y": 4, "w": 10,
          "h": 9, "rotation": 0, "seatSide": "left"}])")},
      {"tables", R"({"id": "t1"})", Json::array()},  // JSON but no list: no table
      {"tables", " ", nullptr},
      {"zones", R"([{"id": "z", "name": "Hall", "w": 80, "color": "#fff"}, {"id": 5}, {"name": "x"}, {"id": "y", "h": "9"}])",
       Json::parse(R"([{"id": "z", "name": "Hall", "color": "#fff", "w": 80}, {"id": "y", "name": ""}])")},
      {"floorDecor", R"([{"kind": "wall", "zone": "z", "x": 3, "form": "ellipse"}, {"id": "d", "fill": "solid", "seats": 3,
                          "seatSide": "top", "text": "Bar"}, "x"])",
       Json::parse(R"([{"id": "decor-0", "zone": "z", "x": 3, "y": 0, "w": 10, "h": 2, "rotation": 0, "form": "rect",
                        "fill": "solid", "seats": 0, "seatSide": "bottom"},
                       {"id": "d", "zone": "", "x": 0, "y": 0, "w": 10, "h": 2, "rotation": 0, "form": "rect", "fill": "solid",
                        "text": "Bar", "seats": 3, "seatSide": "top"}])")},
      {"cameras", R"([{"id": "c1", "zone": "z", "stream": {"url": "x"}}, 3, null])",
       Json::parse(R"([{"id": "c1", "zone": "z", "stream": {"url": "x"}}])")},
      // The plan's switches: exactly "true" or "false", else on when a table reads.
      {"floor.enabled", std::nullopt, false},
      {"floor.tableService", "true", true},
      {"floor.tableService", "yes", false},  // follows the plan, which is off with the switch "false"
      // The kiosk's switch as the kiosk reads it; the backups encrypted unless exactly "false".
      {"kiosk.enabled", " true ", true},
      {"kiosk.enabled", std::nullopt, false},
      {"backup.encrypted", std::nullopt, true},
      {"backup.encrypted", "no", true},
      {"backup.encrypted", "false", false},
      {"backup.destination", R"({"kind": "localPath", "path": "/srv/b", "extra": 1})",
       Json::parse(R"({"kind": "localPath", "path": "/srv/b"})")},
      {"backup.destination", R"({"kind": "androidFolder", "uri": "content://x"})", nullptr},
      {"backup.destination", "", nullptr},
      // The idle lock: a mode as stored (a JSON text too), else "lock" while a delay is set.
      {"security.idleMode", "\"screensaver\"", "screensaver"},
      {"security.idleMode", "odd", "lock"},
      {"security.lockAfterMinutes", " 0.05 ", 0.05},
      {"security.lockAfterMinutes", "-3", nullptr},
      {"security.coverBeforeRoster", "yes", false},
      // The served skin: whole enough to wear, its palettes' texts only.
      {"appearance.skinDocument",
       R"({"id": "acme", "productName": "Acme POS", "radius": "round", "chrome": "bevel", "assets": {"mark": "data:x", "n": 1},
           "colors": {"brand-background": "#000", "light": {"background": "#fff", "text": "#000", "primary": "red", "x": 5},
                      "dark": {"background": "#000", "text": "#fff", "primary": "#f00"}}})",
       Json::parse(R"({"id": "acme", "productName": "Acme POS", "chrome": "bevel", "assets": {"mark": "data:x"},
           "colors": {"brand-background": "#000", "light": {"background": "#fff", "primary": "red", "text": "#000"},
                      "dark": {"background": "#000", "primary": "#f00", "text": "#fff"}}})")},
      {"appearance.skinDocument",
       R"({"id": " ", "productName": "Acme", "colors": {"brand-background": "#000", "light": {}, "dark": {}}})", nullptr},
      {"appearance.skinDocument",
       R"({"id": "acme", "productName": "Acme", "colors": {"brand-background": "#000", "light": {"background": "#fff",
           "text": "#000"}, "dark": {"background": "#000", "text": "#fff", "primary": "#f00"}}})", nullptr},
  };
  setting("security.lockAfterMinutes", "5");
  expect_read(cases);
  // With no switch stored the plan is on when a table reads, and table service follows it.
  exec("DELETE FROM venue_config WHERE key IN ('floor.enabled', 'floor.tableService')");
  setting("tables", R"([{"id": "t1"}])");
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"floor.enabled", "floor.tableService"})}}),
            Json::parse(R"({"floor.enabled": true, "floor.tableService": true})"));
  // A list that is no JSON fails the read: a screen must not show tables as free it could not read.
  setting("tables", "not json");
  const std::string damaged = refused("read_settings", {{"keys", Json::array({"zones", "tables"})}}).dump();
  EXPECT_NE(damaged.find("venue_config tables is not readable JSON"), std::string::npos) << damaged;
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"floor.enabled"})}})["floor.enabled"], false);
  // A new destination must read as one; a blank text removes it.
  staff();
  sign_in("bo");
  EXPECT_NE(refused("set_venue_config", {{"entries", Json::array({Json::array({"backup.destination", R"({"kind": "ftp"})"})})}})
                .dump()
                .find("backup destination: unknown variant `ftp`"),
            std::string::npos);
  ok("set_venue_config", {{"entries", Json::array({Json::array({"backup.destination", ""})})}});
}

// The money format's stored texts as the engine reads them, from the case file the page's tests
// run too: the page shows what these answers make, never its own reading of the texts.
TEST_F(BackOffice, MoneyFormatSettingsAreAnsweredAsTheSharedCasesSay) {
  for (const Json& c : corvanto::support::shared_cases("money_rules.json", "moneyFormat")) {
    for (const char* key : {"venue.currency", "venue.currencyDigits"}) {
      const Json& stored = c[key == std::string_view("venue.currency") ? "currency" : "digits"];
      if (stored.is_null())
        exec(fmt::format("DELETE FROM venue_config WHERE key = '{}'", key));
      else
        setting(key, stored.get<std::string>());
    }
    EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"venue.currency", "venue.currencyDigits"})}}), c["answer"])
        << c["name"];
  }
}

// The legal entity as documents print it: a member of the wrong form costs that member only, and
// the VAT reading is the engine's own, unknown (a payer) when it cannot read the document.
TEST_F(BackOffice, TheLegalEntityIsAnsweredAsDocumentsPrintIt) {
  struct Case {
    const char* stored;
    Json answer;
  };
  for (const Case& c : {
           Case{R"({"vatPayer": false, "name": " Cafe Lido ", "phone": 5, "taxId": "1",
                    "paymentAccounts": [{"id": "a1", "account": " GE00TB ", "bankName": "TBC", "label": ""},
                                        {"account": "no id"}, "x", {"id": "a2"}],
                    "translations": {"ka": {"address": " Rustaveli 1 ", "name": 5}, "de": {"name": " "}, "fr": "x"}})",
                Json::parse(R"({"vatPayer": false, "name": "Cafe Lido", "companyId": null, "address": null, "phone": null,
                                "paymentAccounts": [{"id": "a1", "account": "GE00TB", "label": null, "bankName": "TBC",
                                                     "currency": null, "extra": null},
                                                    {"id": "a2", "account": "", "label": null, "bankName": null,
                                                     "currency": null, "extra": null}],
                                "translations": {"ka": {"name": null, "address": "Rustaveli 1"}}})")},
           {R"({"vatPayer": "no", "address": "Main St 1", "companyId": " 40512 "})",
            Json::parse(R"({"vatPayer": null, "name": null, "companyId": "40512", "address": "Main St 1", "phone": null,
                            "paymentAccounts": [], "translations": {}})")},
           {R"(["not", "an", "entity"])", nullptr},
       }) {
    setting("venue.legalEntity", c.stored);
    EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"venue.legalEntity"})}})["venue.legalEntity"], c.answer) << c.stored;
  }
}

// What can be booked: the known kinds, table first; a list naming neither is none, so the page
// goes by its floor plan.
TEST_F(BackOffice, TheBookableKindsAreAnsweredTableFirst) {
  struct Case {
    const char* stored;
    Json answer;
  };
  for (const Case& c : {Case{R"(["staff", "room", "table", "staff"])", Json::array({"table", "staff"})},
                        {R"(["staff"])", Json::array({"staff"})},
                        {R"(["room"])", nullptr},
                        {R"("table")", nullptr},
                        {"not json", nullptr}}) {
    setting("reservations.bookableKinds", c.stored);
    EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"reservations.bookableKinds"})}})["reservations.bookableKinds"], c.answer)
        << c.stored;
  }
}

// The venue's own documents, which only the pages use, read leniently: a member of the wrong form
// costs only itself, what the pages store reads back as stored, and the holidays come one per date
// in date order. Where the pages' old readers differed (a weekday 2.0, a date that is no calendar
// day, an opening range that closes when it opens), the answer drops what the engine cannot read.
TEST_F(BackOffice, TheVenuesOwnDocumentsAreAnsweredLeniently) {
  struct Case {
    const char* key;
    const char* stored;
    Json answer;
  };
  for (const Case& c : {
           Case{"locale",
                R"({"uiLanguage": "de", "weekStart": "sun", "dateFormat": "YYYY-MM-DD", "timeFormat": "12h",
                    "currency": {"currencyStyle": "code", "symbolPosition": "before", "decimalSeparator": "comma",
                                 "digitGrouping": false},
                    "holidayCountry": "GE", "holidays": [{"date": "2025-01-07", "name": "Christmas", "closed": true}]})",
                Json::parse(R"({"uiLanguage": "de", "weekStart": "sun", "dateFormat": "YYYY-MM-DD", "timeFormat": "12h",
                                "currency": {"currencyStyle": "code", "symbolPosition": "before",
                                             "decimalSeparator": "comma", "digitGrouping": false},
                                "holidayCountry": "GE",
                                "holidays": [{"date": "2025-01-07", "name": "Christmas", "closed": true}]})")},
           {"locale",
            R"({"weekStart": "tue", "dateFormat": 5, "timeFormat": "24h", "holidayCountry": " ge ", "currencyMark": "x",
                "currency": {"mark": " zł ", "digitGrouping": "no"},
                "holidays": [{"date": "2025-02-30", "name": "x"}, {"date": "2025-05-01", "name": "May", "closed": false},
                             {"date": "2025-01-01"}, {"date": "2025-05-01", "name": "Labour"}, "x"]})",
            Json::parse(R"({"timeFormat": "24h", "holidayCountry": "GE", "currency": {"mark": "zł"},
                            "holidays": [{"date": "2025-01-01", "name": ""}, {"date": "2025-05-01", "name": "Labour"}]})")},
           {"locale", R"(["not", "a", "locale"])", nullptr},
           {"openingHours",
            R"([{"day": 0, "open": "09:00", "close": "17:00"}, {"day": 4, "open": "18:00", "close": "02:00"},
                {"day": 7, "open": "09:00", "close": "10:00"}, {"day": 2.0, "open": "09:00", "close": "10:00"},
                {"day": 1, "open": "9:00", "close": "10:00"}, {"day": 1, "open": "10:00", "close": "10:00"}, "x"])",
            Json::parse(R"([{"day": 0, "open": "09:00", "close": "17:00"}, {"day": 4, "open": "18:00", "close": "02:00"}])")},
           {"openingHours", "", nullptr},
           // A change that does not read costs only itself: the next one recorded keeps the rest.
           {"venue.currencyChanges",
            R"({"changes": [{"at": "2026-01-01T10:00:00Z", "fromCurrency": "EUR", "toCurrency": "GEL", "fromDigits": 2,
                             "toDigits": 2, "rate": {"numerator": 10, "denominator": 29}},
                            {"at": 5}, {"at": "2026-02-01T10:00:00Z", "fromCurrency": "GEL", "toCurrency": "EUR",
                                        "fromDigits": 2, "toDigits": 2}]})",
            Json::parse(R"({"changes": [{"at": "2026-01-01T10:00:00Z", "fromCurrency": "EUR", "toCurrency": "GEL", "fromDigits": 2,
                                         "toDigits": 2, "rate": {"numerator": 10, "denominator": 29}},
                                        {"at": "2026-02-01T10:00:00Z", "fromCurrency": "GEL", "toCurrency": "EUR",
                                         "fromDigits": 2, "toDigits": 2}]})")},
           {"documents.reports", R"({"locale": "ka", "legalEntityLine": " ", "signatureLabels": ["Cashier", " ", 5], "noteLines": 7})",
            Json::parse(R"({"locale": "ka", "signatureLabels": ["Cashier"], "noteLines": 3})")},
           {"catalog.languages", R"(["ka-GE", "en-US"])", Json::parse(R"(["ka-GE", "en-US"])")},
           // The engine reads no first language from a list holding anything but texts.
           {"catalog.languages", R"(["ka-GE", 5])", nullptr},
       }) {
    setting(c.key, c.stored);
    EXPECT_EQ(ok("read_settings", {{"keys", Json::array({c.key})}})[c.key], c.answer) << c.key << " " << c.stored;
  }
}

// The payment options as the payments tab stores them come back member for member, with nothing
// the option does not have: a typed write of what was read keeps the stored text as it was.
TEST_F(BackOffice, PaymentOptionsReadBackAsTheTabStoresThem) {
  const char* stored =
      R"([{"id":"cash","label":"Cash","kind":"cash","enabled":true},)"
      R"({"id":"card","label":"Card","kind":"card","enabled":true,"terminalId":"t1","surcharge":{"basis":"percent","percentBp":150,"label":"Card fee"}},)"
      R"({"id":"amex","label":"Amex","kind":"card","enabled":false,"logo":"amex","surcharge":{"basis":"fixed","amountMinor":30,"gate":{"direction":"below","totalMinor":1000}}}])";
  setting("payments.methods", stored);
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"payments.methods"})}})["payments.methods"], Json::parse(stored));
}

// The currency and VAT dialogs reprice the price lists and charges as read and write them back: a
// document the tabs stored (optional members only where set) reads back as stored.
TEST_F(BackOffice, PriceListsAndChargesReadBackAsTheDialogsStoreThem) {
  const char* charges =
      R"([{"id":"svc","label":"Service","basis":"percent","percentBp":1000,"channels":["dine_in"]},)"
      R"({"id":"bag","label":"Bag","kind":"packaging","basis":"fixed","amountMinor":20,"channels":[],"removalRequiresApproval":true}])";
  setting("charges", charges);
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"charges"})}})["charges"], Json::parse(charges));
  const char* stored =
      R"({"version":"local-2026-01-01T00:00:00Z","lists":[)"
      R"({"id":"happy","name":"Happy hour","prices":{"i1":450,"i2":900}},)"
      R"({"id":"usd","name":"Dollars","currency":"USD","prices":{"i1":5}},)"
      R"({"id":"takeaway","name":"Take away","adjustBp":-1000}]})";
  setting("catalog.priceLists", stored);
  const Json answer = ok("read_settings", {{"keys", Json::array({"catalog.priceLists"})}})["catalog.priceLists"];
  EXPECT_EQ(answer, Json::parse(stored));
  ok("set_venue_config", {{"entries", Json::array({Json::array({"catalog.priceLists", answer.dump()})})}});
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"catalog.priceLists"})}})["catalog.priceLists"], answer);
}

// The payments tab's terminals and the catalog editor's shapes are answered leniently: what a tab
// could not use is left out, the rest kept.
TEST_F(BackOffice, TerminalsAndCatalogShapesAreAnsweredLeniently) {
  struct Case {
    const char* key;
    const char* stored;
    Json answer;
  };
  for (const Case& c : {
           Case{"payments.terminals",
                R"([{"id": " t1 ", "label": "Front", "driver": " ", "settings": {"host": "10.0.0.5", "port": 9100, "tls": true}},
                    {"label": "no id"}, 5, {"id": "t2", "label": 7, "ownerDeviceId": "till-2"}])",
                Json::parse(R"([{"id": "t1", "label": "Front", "driver": "manual", "ownerDeviceId": "master", "settings": {"host": "10.0.0.5", "port": "9100"}},
                                {"id": "t2", "label": "", "driver": "manual", "ownerDeviceId": "till-2", "settings": {}}])")},
           {"payments.terminals", R"({"id": "t1"})", Json::array()},
           {"catalog.fields", R"({"house": ["description", 4, "allergens"], "shop": "itemCode", "bar": []})",
            Json::parse(R"({"bar": [], "house": ["description", "allergens"]})")},
           {"catalog.fields", R"(["description"])", Json::object()},
           {"catalog.itemNoun", R"({"house": "dish", "shop": 5})", Json::parse(R"({"house": "dish"})")},
       }) {
    setting(c.key, c.stored);
    EXPECT_EQ(ok("read_settings", {{"keys", Json::array({c.key})}})[c.key], c.answer) << c.key << " " << c.stored;
  }
}

// The stations come with what the kitchen screens and the stations tab show; a list with an element
// that is no station is unreadable as a whole, as routing reads it (the kitchen no longer keeps the
// rest).
TEST_F(BackOffice, StationsAreAnsweredWithTheirNamesAndOutputs) {
  struct Case {
    const char* stored;
    Json answer;
  };
  for (const Case& c : {
           Case{R"([{"id": "grill", "name": "Grill", "output": "both", "printerId": "p1", "itemLabels": {"printerId": "l1", "auto": true}},
                    {"id": "bar"}])",
                Json::parse(R"([{"id": "grill", "name": "Grill", "description": null, "output": "both", "printerId": "p1",
                                 "itemLabels": {"printerId": "l1", "auto": true}},
                                {"id": "bar", "name": null, "description": null, "output": null, "printerId": null, "itemLabels": null}])")},
           {R"([{"id": "k", "itemLabels": {"printerId": "l1"}}])",
            Json::parse(R"([{"id": "k", "name": null, "description": null, "output": null, "printerId": null,
                             "itemLabels": {"printerId": "l1", "auto": false}}])")},
           {R"([{"id": "k"}, {"name": "no id"}])", nullptr},
           {R"([{"id": "k", "name": 5}])", nullptr},
       }) {
    setting("stations", c.stored);
    EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"stations"})}})["stations"], c.answer) << c.stored;
  }
}

// The documents whose readers keep what they can are answered as kept, not refused whole; the
// fiscal path's "none" is no device, and an operator password an earlier build stored is left out.
TEST_F(BackOffice, LenientDocumentsAreAnsweredAsTheirReadersKeepThem) {
  setting("loyalty.programs", R"({"programs": [{"name": "no id", "unit": "points"},
      {"id": "p1", "name": "Club", "unit": "points", "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
       "rewards": [{"id": "r1", "name": "Coffee", "cost": 10, "kind": "amount", "value": 300},
                   {"id": "r2", "name": "Broken", "kind": "percent", "value": 1000}]}]})");
  setting("kiosk.hours", R"([{"day": 7, "open": "09:00", "close": "17:00"}, {"day": 3, "open": "22:00", "close": "02:05"}])");
  setting("kiosk.orderTypes", R"(["delivery", "picnic", "dine_in"])");
  setting("fiscal.device", R"({"driverId": "daisy", "settings": {"port": "/dev/ttyUSB0", "baud": 9600, "operatorPassword": "1"}})");
  setting("tables", R"([{"id": "t1", "name": "Window", "seats": 4, "x": 1.5, "corners": {"r": 2}}])");
  const auto keys = Json::array({"loyalty.programs", "kiosk.hours", "kiosk.orderTypes", "fiscal.device", "tables"});
  const Json read = ok("read_settings", {{"keys", keys}});
  ASSERT_EQ(read["loyalty.programs"]["programs"].size(), 1u);
  EXPECT_EQ(read["loyalty.programs"]["programs"][0]["id"], "p1");
  EXPECT_EQ(read["loyalty.programs"]["programs"][0]["rewards"].size(), 1u);
  EXPECT_EQ(read["kiosk.hours"], Json::parse(R"([{"day": 3, "open": "22:00", "close": "02:05"}])"));
  EXPECT_EQ(read["kiosk.orderTypes"], Json::parse(R"(["dine_in", "delivery"])"));
  EXPECT_EQ(read["fiscal.device"], Json::parse(R"({"driverId": "daisy", "ownerDeviceId": "master",
                                                   "settings": {"port": "/dev/ttyUSB0"}})"));
  EXPECT_EQ(read["tables"][0]["x"], 4);  // no full place stored: the zone's grid
  EXPECT_EQ(read["tables"][0]["active"], true);
  EXPECT_EQ(read["tables"][0]["corners"]["r"], 2);
  struct Path {
    const char* stored;
    Json answer;
  };
  for (const Path& p : {Path{R"("none")", nullptr}, {R"("")", nullptr}, {"", nullptr}, {R"("daisy")", "daisy"},
                        {R"("bank_terminal")", "bank_terminal"}}) {
    setting("fiscal.path", p.stored);
    EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"fiscal.path"})}})["fiscal.path"], p.answer) << p.stored;
  }
}

// The printers, the drawer, brands, channels and the kitchen's and displays' settings come as the
// engine's lenient readers keep them, defaults filled in. Where a screen read a text its own way,
// the answer is the engine's: a brand in the older forms the reports read (a bare text, an "id")
// is kept for every screen; a negative minute is the default; a padded bump grace is the default,
// as the kitchen's undo reads it.
TEST_F(BackOffice, PrintingAndKitchenSettingsAreAnsweredAsTheEngineReadsThem) {
  using Case = ReadCase;
  const Json display_defaults = Json::parse(R"({"enabled": true, "theme": "system", "locale": null, "idleText": null,
      "logoUrl": null, "thanksText": null, "showLogo": true, "showModifiers": true,
      "orderTypes": ["dine_in", "take_away", "delivery"]})");
  const Case cases[] = {
      {"printers", R"([{"id": "bar", "transport": "network", "address": "10.0.0.9"}, {"name": "no id"}])",
       Json::parse(R"([{"id": "bar", "name": "", "transport": "network", "address": "10.0.0.9", "port": null,
           "vendorId": null, "productId": null, "roles": null, "paperWidth": null, "encoding": null,
           "cutFeedLines": null, "ownerDeviceId": null, "label": null, "sheet": null}])")},
      {"printers", "not json", Json::array()},
      {"drawer", R"({"printerId": "p1"})", Json::parse(R"({"printerId": "p1", "kickOn": ["cash_tender"]})")},
      {"drawer", R"({"printerId": "p1", "kickOn": ["register_open", 3]})",
       Json::parse(R"({"printerId": "p1", "kickOn": ["register_open"]})")},
      {"drawer", R"({"printerId": 5})", nullptr},
      {"brands", R"(["house", {"slug": "b1", "name": " Bistro "}, {"id": "x", "name": "X"}, {"slug": "b1", "name": "again"},
                     {"slug": ""}, {"brand": "y", "name": {"en": "Y"}}, 5])",
       Json::parse(R"([{"slug": "house", "name": null}, {"slug": "b1", "name": " Bistro "}, {"slug": "x", "name": "X"},
                       {"slug": "y", "name": null, "names": {"en": "Y"}}])")},
      {"brands", R"([{"slug": "p", "name": "Pizza", "color": "#f00"}, {"slug": "q", "name": {"en": "Q", "ka": 5}, "color": 3}])",
       Json::parse(R"([{"slug": "p", "name": "Pizza", "color": "#f00"}, {"slug": "q", "name": null, "names": {"en": "Q"}}])")},
      {"brands", R"({"slug": "b1"})", nullptr},
      {"channels", R"(["dine_in", 5, "delivery"])", Json::parse(R"(["dine_in", "delivery"])")},
      {"coursing.names", "", nullptr},
      {"coursing.names", R"(["Starter", 3, " Main "])", Json::parse(R"(["Starter", " Main "])")},
      {"stations.ageThresholds", R"({"amberMin": -3, "redMin": 20})", Json::parse(R"({"amberMin": 8, "redMin": 20})")},
      {"kds.ageThresholds", "[1]", Json::parse(R"({"amberMin": 8, "redMin": 15})")},
      {"stations.ageThresholds", std::nullopt, nullptr},
      {"intake.autoAccept", R"({"enabled": true, "prepTimeMinutes": 20.0, "listings": ["a"]})",
       Json::parse(R"({"enabled": true, "prepTimeMinutes": 20, "listings": ["a"]})")},
      {"intake.autoAccept", R"({"enabled": "yes", "prepTimeMinutes": -5})",
       Json::parse(R"({"enabled": null, "prepTimeMinutes": null, "listings": null})")},
      {"intake.chimes", R"({"newOrder": 5, "disconnected": "klaxon"})",
       Json::parse(R"({"newOrder": "chime", "newStoreOrder": "bell", "pendingReminder": "ding",
           "overdueReminder": "alarm", "disconnected": "siren"})")},
      {"intake.chimes", R"({"newOrder": "bell", "overdueReminder": "off"})",
       Json::parse(R"({"newOrder": "bell", "newStoreOrder": "bell", "pendingReminder": "ding",
           "overdueReminder": "off", "disconnected": "siren"})")},
      {"intake.bridge", R"({"baseUrl": " https://bridge.example/api// "})",
       Json::parse(R"({"baseUrl": "https://bridge.example/api"})")},
      {"intake.bridge", R"({"baseUrl": " / "})", Json::parse(R"({"baseUrl": null})")},
      {"intake.bridge", R"("https://bridge.example")", Json::parse(R"({"baseUrl": null})")},
      {"intake.acceptWindowByPlatform", R"({"wolt": 6.6, "bolt": -1, "glovo": "5", "direct": 0})",
       Json::parse(R"({"wolt": 7, "direct": 0})")},
      {"intake.acceptWindowByPlatform", "[3]", Json::object()},
      {"intake.listingTypes", R"({"v1": {"wolt": "store", "bolt": "shop"}, "v2": {"wolt": 1}, "v3": "store"})",
       Json::parse(R"({"v1": {"wolt": "store"}})")},
      {"intake.acceptWindowMinutes", "12", 12.0},
      {"displays.orderDisplay", R"({"enabled":true})", display_defaults},
      {"displays.orderDisplay", R"({"enabled": true, "orderTypes": ["picnic"], "theme": "blue", "idleText": "  "})",
       display_defaults},
      {"displays.orderDisplay", R"({"enabled": 1, "orderTypes": ["delivery", "dine_in"], "showLogo": 0, "locale": "de"})",
       Json::parse(R"({"enabled": false, "theme": "system", "locale": "de", "idleText": null, "logoUrl": null,
           "thanksText": null, "showLogo": true, "showModifiers": true, "orderTypes": ["dine_in", "delivery"]})")},
      {"displays.pickupBoard", R"({"enabled":true,"readyExpiryMinutes":0.05})",
       Json::parse(R"({"enabled": true, "theme": "system", "locale": null, "readyExpiryMinutes": 0.05})")},
      {"displays.cameraWall", R"({"theme": "dark", "pageSize": 2.5, "rotateSeconds": 7.4, "rotate": true})",
       Json::parse(R"({"enabled": false, "theme": "dark", "locale": null, "showNames": true, "overlay": true,
           "rotate": true, "pageSize": 4, "rotateSeconds": 7})")},
      {"cameras.registry", R"([{"id": "cam_1", "name": "Door", "area": " Bar ", "quality": 5}, {"id": " "}, {"name": "no id"},
                              {"id": "cam_1", "name": "again"}, "cam_2", {"id": "cam_3", "externalId": "e3"}])",
       Json::parse(R"([{"id": "cam_1", "providerId": null, "externalId": null, "name": "Door", "quality": null,
           "area": " Bar "}, {"id": "cam_3", "providerId": null, "externalId": "e3", "name": null, "quality": null,
           "area": null}])")},
      {"cameras.registry", R"({"id": "cam_1"})", Json::array()},
      // Every object with a text id is a connection (binding needs no more); type, name and
      // settings are kept only in their forms, for the label service to judge.
      {"shelfLabels.connections",
       R"([{"id": "c1", "type": "vusion", "name": "Main", "settings": {"server": "s"}}, {"id": "c2"}, {"id": 7}, "c3",
           {"id": "c1", "type": 5, "settings": []}])",
       Json::parse(R"([{"id": "c1", "type": "vusion", "name": "Main", "settings": {"server": "s"}}, {"id": "c2"},
           {"id": "c1"}])")},
      {"shelfLabels.connections", R"({"id": "c1"})", Json::array()},
      {"stations.bumpGraceSeconds", " 12", 10},
      {"stations.bumpGraceSeconds", "30", 30},
      {"appearance.signature", "off", "off"},
      {"stations.itemTiming", "true", true},
      {"stations.acceptIntake", "yes", false},
  };
  expect_read(cases);
  // Where online orders are decided, as the decision command reads it: the older switch counts
  // only while the newer key and the decision point are unset.
  exec("DELETE FROM venue_config WHERE key IN ('stations.acceptIntake', 'stations.intakeDecisionPoint')");
  setting("kds.acceptIntake", "true");
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"stations.intakeDecisionPoint"})}})["stations.intakeDecisionPoint"], "expo");
  setting("stations.acceptIntake", "false");
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"stations.intakeDecisionPoint"})}})["stations.intakeDecisionPoint"], "front");
  setting("stations.intakeDecisionPoint", "station:grill");
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"stations.intakeDecisionPoint"})}})["stations.intakeDecisionPoint"],
            "station:grill");
}

// The documents tab's templates are answered as the engine reads them: a member of the wrong form
// left out, the rest as stored, so that what the tab saves back reads the same; a new document
// that would lose a member is refused.
TEST_F(BackOffice, TheDocumentTemplatesAreAnsweredAndWrittenAsTheEngineReadsThem) {
  const char* receipt =
      R"({"numbering":{"mode":"local","prefix":"A-","start":3},"printRefund":false,"footerLines":["Thanks"],)"
      R"("page":"a4","pageLayout":{"accent":"navy","dueDays":14}})";
  setting("receipt", receipt);
  setting("documents.kitchen", R"({"copies": 2, "buzzer": "loud"})");
  setting("documents.assign", R"([{"match": {"brand": "b", "channel": ""}, "profileId": "p"}, {"profileId": "q"}])");
  exec("DELETE FROM venue_config WHERE key = 'documents.bagSlip'");
  const Json read = ok("read_settings", {{"keys", Json::array({"receipt", "documents.kitchen", "documents.assign",
                                                               "documents.bagSlip"})}});
  EXPECT_EQ(read["receipt"], Json::parse(receipt));
  EXPECT_EQ(read["documents.kitchen"], Json::parse(R"({"copies": 2})"));
  EXPECT_EQ(read["documents.assign"], Json::parse(R"([{"match": {"brand": "b"}, "profileId": "p"}])"));
  EXPECT_EQ(read["documents.bagSlip"], nullptr);
  ok("set_venue_config", {{"entries", Json::array({Json::array({"receipt", read["receipt"].dump()})})}});
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"receipt"})}})["receipt"], Json::parse(receipt));
  EXPECT_TRUE(refused("set_venue_config", {{"entries", Json::array({Json::array({"documents.bagSlip", R"({"copies": "two"})"})})}})
                  .dump()
                  .find("expected i64") != std::string::npos);
}

// The online orders' venue map is answered as the intake will take it, and written only in a form
// it takes whole.
TEST_F(BackOffice, TheVenueMapIsAnsweredSettledAndWrittenWhole) {
  using Case = ReadCase;
  const Case cases[] = {
      {"intake.venueMap", std::nullopt, nullptr},
      {"intake.venueMap",
       R"([{"bridgeVenueId": "v1", "brand": "pizza", "platform": "wolt", "fallbackBrand": "x"}, {"brands": ["b"]},
           {"bridgeVenueId": "v1", "brands": ["pizza", "", "sushi"], "fallbackBrand": "sushi"}])",
       Json::parse(R"([{"bridgeVenueId": "v1", "brands": ["pizza", "sushi"], "fallbackBrand": "sushi"}])")},
  };
  expect_read(cases);
  const Json bad = refused("set_venue_config",
                           {{"entries", Json::array({Json::array({"intake.venueMap", R"([{"brands": ["pizza"]}])"})})}});
  EXPECT_NE(bad.dump().find("a venue-map entry has no bridge venue id"), std::string::npos) << bad.dump();
  const char* good = R"([{"bridgeVenueId":"v2","brands":["pizza","sushi"],"fallbackBrand":"pizza"}])";
  ok("set_venue_config", {{"entries", Json::array({Json::array({"intake.venueMap", good})})}});
  EXPECT_EQ(ok("read_settings", {{"keys", Json::array({"intake.venueMap"})}})["intake.venueMap"], Json::parse(good));
}

// Whether a setting is stored at all, which a reading with its default cannot tell: the keys asked
// that hold a text, in the order asked.
TEST_F(BackOffice, StoredSettingsAreTheKeysHoldingAText) {
  setting("orders.orderNote", "false");
  setting("payments.tips", "");
  setting("venue.name", "Chez Nous");
  exec("DELETE FROM venue_config WHERE key = 'printers'");
  EXPECT_EQ(ok("read_stored_settings", {{"keys", Json::array({"venue.name", "payments.tips", "printers", "orders.orderNote"})}}),
            Json::parse(R"(["venue.name", "orders.orderNote"])"));
  EXPECT_EQ(ok("read_stored_settings", {{"keys", Json::array()}}), Json::array());
  const Json refusal = refused("read_stored_settings", {{"keys", Json::array({"venue.name", "nothing.here"})}});
  EXPECT_EQ(refusal["rejection"]["message"], "nothing.here is not a settings document");
}

// --- What each window may call ------------------------------------------------------------------

TEST_F(BackOffice, EachWindowCallsOnlyWhatItsScreensNeed) {
  EXPECT_EQ(refused("set_venue_config", {{"entries", Json::array()}}, "kds"),
            Json("Command set_venue_config not allowed by ACL"));
  EXPECT_EQ(refused("get_staff", Json::object(), "somewhere"), Json("Command get_staff not allowed by ACL"));
  EXPECT_TRUE(ask("get_venue_config", {{"key", "venue.name"}}, "display-pickup").ok);
  EXPECT_TRUE(ask("get_venue_configs", {{"keys", Json::array({"venue.name"})}}, "display-pickup").ok);
  EXPECT_TRUE(ask("get_catalog", {{"brand", "b"}}, "kiosk-preview").ok);
  EXPECT_FALSE(app::window_may_call("display-order", "get_catalog"));
  struct Case {
    const char* window;
    const char* call;
    bool allowed;
  };
  for (const Case& c : {Case{"display-order", "plugin:store|get", true}, {"display-order", "plugin:store|set", false},
                        {"kds", "plugin:store|save", false}, {"kds", "plugin:window|set_fullscreen", true},
                        {"kiosk-preview", "plugin:window|set_fullscreen", false},
                        {"kds", "plugin:window|toggle_fullscreen", true},
                        {"display-order", "plugin:window|set_focus", true},
                        {"kiosk-preview", "plugin:window|set_focus", false},
                        {"kiosk-preview", "plugin:window|toggle_fullscreen", false},
                        {"kiosk-preview", "plugin:window|set_title", true},
                        // The preview reads what a kiosk's screens read and places nothing.
                        {"kiosk-preview", "get_kiosk_config", true}, {"kiosk-preview", "get_business_date", true},
                        {"kiosk-preview", "images_get_full", true}, {"kiosk-preview", "kiosk_media_held", true},
                        {"kiosk-preview", "kiosk_media_read", true}, {"kiosk-preview", "submit_command", false},
                        {"kds", "plugin:webview|create_webview_window", false},
                        {"main", "plugin:webview|create_webview_window", true}, {"kds", "submit_command", true},
                        {"display-cameras", "submit_command", false}, {"elsewhere", "plugin:log|log", false},
                        // A label is a window's whole name: one that begins like a known one gets nothing.
                        {"kds", "get_kds_tickets", true}, {"kds-2", "get_kds_tickets", false},
                        {"kds-2", "submit_command", false}, {"kds-2", "plugin:window|set_fullscreen", false},
                        {"kds-2", "plugin:store|get", false}, {"display-order", "get_order", true},
                        {"display-order-x", "get_order", false}, {"display-order-x", "plugin:store|get", false},
                        {"mainframe", "get_staff", false}})
    EXPECT_EQ(app::window_may_call(c.window, c.call), c.allowed) << c.window << " " << c.call;
  EXPECT_EQ(refused("get_kds_tickets", {{"station", nullptr}, {"includeServed", false}}, "kds-2"),
            Json("Command get_kds_tickets not allowed by ACL"));
  EXPECT_EQ(refused("get_order", {{"orderId", "o"}}, "display-order-x"), Json("Command get_order not allowed by ACL"));
}

// --- Edge cases of the reads and writes -------------------------------------------------------

TEST_F(BackOffice, PicturesAreAdmittedByTypeAndSize) {
  const std::string just_under(11184808, 'A');
  struct Case {
    std::string type;
    std::string base64;
    Json expected;  // null: stored
  };
  const Case cases[] = {
      {"Image/PNG; charset=binary", "AAAA", nullptr},
      {"font/woff2", "AAAA", nullptr},
      {"text/css", "AAAA", nullptr},
      {"font/woff3", "AAAA", internal("that is not a picture")},
      {"application/pdf", "AAAA", internal("that is not a picture")},
      {"", "AAAA", internal("that is not a picture")},
      {"image/png", std::string(11184812, 'A'), internal("that picture is too large to keep")},
      {"image/png", "AAA=\n", internal("image bytes are not valid base64")},
      {"image/png", "AAA", internal("image bytes are not valid base64")},
      {"image/png", just_under, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    const Answer a = ask("images_put", {{"url", "u" + std::to_string(++n)}, {"contentType", c.type}, {"base64", c.base64}});
    if (c.expected.is_null())
      EXPECT_TRUE(a.ok) << c.type << ": " << a.value.text();
    else
      EXPECT_EQ(a.value, c.expected) << c.type;
  }
  EXPECT_EQ(ok("images_get_full", {{"url", "u1"}}), "data:Image/PNG; charset=binary;base64,AAAA");
  EXPECT_EQ(ok("images_missing", {{"urls", {"x", "u1", "x", ""}}}), Json::array({"x"}));
  EXPECT_EQ(ok("images_get_many", {{"urls", {"u2", "", "zz", "u2"}}}),
            Json::array({Json::array({"u2", "data:font/woff2;base64,AAAA"})}));
  EXPECT_EQ(ok("images_get", {{"url", "nope"}}), nullptr);
  EXPECT_EQ(ok("images_delete", {{"url", "nope"}}), false);
  EXPECT_EQ(ok("images_prune", {{"keep", Json::array()}}), 4);
  EXPECT_EQ(ok("images_total_bytes"), 0);
  EXPECT_EQ(ok("images_list"), Json::array());
}

TEST_F(BackOffice, MenusAreStoredOnceAndBarcodesFoundThroughWhiteSpace) {
  const auto brand_menu = [](std::string brand, Json sections) {
    return Json{{"brands", Json::array({Json{{"brand", brand}, {"sections", std::move(sections)}}})}};
  };
  const Json menu = brand_menu("b", Json::array({Json{{"id", "s"}, {"items", Json::array({
      Json{{"id", "i1"}, {"name", "Tea"}, {"priceMinor", 250}, {"barcodes", {"4006381333"}}},
      Json{{"id", "i2"}, {"name", "Tea 2"}, {"priceMinor", 250}, {"barcodes", {"777"}}},
      Json{{"id", "i3"}, {"name", "Tea 3"}, {"priceMinor", 250}, {"barcodes", {"777"}}}})}}}));
  const Json call = {{"brand", "b"}, {"etag", "e1"}, {"payload", menu.dump(2)}};
  EXPECT_EQ(ok("get_catalog", {{"brand", "b"}}), nullptr);
  EXPECT_EQ(ok("set_catalog_cache", call).size(), 1u);
  EXPECT_EQ(ok("set_catalog_cache", call), Json::array());
  EXPECT_EQ(ok("get_catalog", {{"brand", "b"}}), menu.dump());
  EXPECT_EQ(refused("set_catalog_cache", {{"brand", "b"}, {"etag", "e2"}, {"payload", "{"}})["rejection"]["code"], "INVARIANT");
  struct Case {
    const char* scanned;
    Json hit;
  };
  for (const Case& c : {Case{" 400 638\n1333\r\n", {{"kind", "one"}, {"value", {{"brand", "b"}, {"catalog_item_id", "i1"}}}}},
                        Case{" \t ", {{"kind", "none"}}},
                        Case{"777", {{"kind", "ambiguous"},
                                     {"value", Json::array({Json::array({"b", "i2"}), Json::array({"b", "i3"})})}}}})
    EXPECT_EQ(ok("resolve_catalog_barcode", {{"barcode", c.scanned}}), c.hit) << c.scanned;
}

TEST_F(BackOffice, TheCloseQueueMovesThroughItsStates) {
  const auto attempt = [&](int revision, const char* outcome, Json detail = nullptr) {
    return ask("close_queue_record_attempt",
               {{"businessDate", "2026-03-01"}, {"revision", revision}, {"outcome", outcome}, {"detail", detail}});
  };
  EXPECT_EQ(ok("close_queue_list"), Json::array());
  EXPECT_EQ(attempt(1, "pushed").value.json()["rejection"]["message"], "no queued close for 2026-03-01");
  ok("close_queue_put", {{"businessDate", "2026-03-01"}, {"payload", "{}"}});
  EXPECT_EQ(attempt(1, "Pushed").value.json()["rejection"]["message"], "unknown close-queue outcome Pushed");
  EXPECT_EQ(attempt(1, "retry", "offline").value, true);
  EXPECT_EQ(attempt(1, "pushed", "[]").value, true);
  EXPECT_EQ(attempt(1, "retry").value, false);  // settled
  ok("close_queue_put", {{"businessDate", "2026-03-01"}, {"payload", "{\"v\":2}"}});
  EXPECT_EQ(attempt(1, "pushed").value, false);  // an older revision
  const Json row = ok("close_queue_list")[0];
  EXPECT_EQ(row["revision"], 2);
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["attempts"], 2);
  EXPECT_EQ(row["pushedAt"], nullptr);
  EXPECT_EQ(attempt(2, "rejected", "bad").value, true);
  EXPECT_EQ(ok("close_queue_list")[0]["status"], "rejected");
}

// 600 customer events laid in the log: one page answers at most 500 of them, whatever is asked.
TEST_F(BackOffice, TheCustomerFeedAnswersAtMost500APage) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
       "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, actor_staff_id, "
       "device_id, payload, created_at) SELECT 900, i, 'feed-' || i, 'feed-c-' || i, '2026-03-13', 'customer.created', 1, "
       "NULL, 'system', 'master', json_object('customerId', 'c-' || i), '2026-03-13T10:00:00Z' FROM n");
  const auto page = [&](std::int64_t seq, std::uint32_t limit) {
    return ok("customers_outbox", {{"afterEpoch", 900}, {"afterSeq", seq}, {"limit", limit}});
  };
  EXPECT_EQ(page(0, 0), Json::array());
  const Json capped = page(0, 100000);
  ASSERT_EQ(capped.size(), 500u);
  EXPECT_EQ(capped[0]["seq"], 1);
  EXPECT_EQ(capped[499]["seq"], 500);
  EXPECT_EQ(capped[0]["payload"]["customerId"], "c-1");
  EXPECT_EQ(page(500, 500).size(), 100u);
  EXPECT_EQ(page(0, 7).size(), 7u);
}

// The other feeds page as the customer feed does: at most 500, strictly after the cursor, and two
// events of one epoch split by a cursor on the first.
TEST_F(BackOffice, TheFeedCommandsPageAfterTheCursorAtMost500) {
  exec("INSERT INTO customers (id, kind, display_name, created_at, updated_at) VALUES ('c-1', 'individual', 'Ann', "
       "'t', 't')");
  exec("INSERT INTO orders (id, business_date, order_type, channel, brand, status, source, opened_by_staff_id, "
       "opened_at, created_at, updated_at, customer_id) VALUES ('o-1', '2026-03-13', 'dine_in', 'dine_in', 'main', "
       "'closed', 'pos', 's1', 't', 't', 't', 'c-1')");
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
       "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, actor_staff_id, "
       "device_id, payload, created_at) SELECT 900, i, 'due-' || i, 'due-c-' || i, '2026-03-13', "
       "CASE WHEN i % 2 = 1 THEN 'order.closed' ELSE 'refund.applied' END, 1, 'o-1', 'system', 'master', '{}', "
       "'2026-03-13T10:00:00Z' FROM n");
  const auto due = [&](std::int64_t seq, std::uint32_t limit) {
    return ok("customer_orders_due", {{"afterEpoch", 900}, {"afterSeq", seq}, {"limit", limit}});
  };
  EXPECT_EQ(due(0, 0), Json::array());
  EXPECT_EQ(due(0, 100000).size(), 500u);
  EXPECT_EQ(due(0, 100000)[0], (Json{{"epoch", 900}, {"seq", 1}, {"orderId", "o-1"}, {"revision", 900000000001}}));
  const Json after_first = due(1, 2);
  ASSERT_EQ(after_first.size(), 2u);
  EXPECT_EQ(after_first[0]["seq"], 2);
  EXPECT_EQ(due(600, 500), Json::array());
  EXPECT_EQ(ok("customer_order_summary", {{"orderId", "nobody"}}), nullptr);
  EXPECT_EQ(ok("purchasing_outbox", {{"scope", "north"}, {"afterEpoch", 0}, {"afterSeq", 0}, {"limit", 0}}),
            Json::array());
  EXPECT_EQ(ok("purchasing_acknowledge", {{"acks", Json::array({{{"kind", "request"}, {"requestId", "none"}}})}}), 0);
}

// The pull's writes: refused to a venue with no back office, then to anyone who may not edit what
// they change; a batch that changes nothing answers 0 and stores nothing.
TEST_F(BackOffice, ThePullsWritesNeedTheBackOfficeAndSomeoneWhoMayEditWhatTheyChange) {
  staff();
  const Json record = {{"kind", "record"}, {"customerId", "bo-1"}, {"revision", 1}, {"archived", false},
                       {"fields", {{"kind", "individual"}, {"displayName", "Nika"}}}};
  const Json customers = {{"changes", Json::array({record})}};
  const Json purchasing = {{"scope", "north"}, {"changes", Json::array()}};
  sign_in("bo");
  const std::string before = stored();
  EXPECT_EQ(refused("customers_apply_sync", customers),
            internal("the customer feed is the backoffice pull's to write, and this venue is not connected to one"));
  EXPECT_EQ(refused("purchasing_apply_sync", purchasing),
            internal("the purchasing feed is the backoffice pull's to write, and this venue is not connected to one"));
  ASSERT_TRUE(state_->secrets().put(app::backoffice::kPairingKey,
                                    Json{{"baseUrl", "https://bo.example"}, {"credential", "c-1"}}));
  sign_in("a");
  EXPECT_EQ(refused("customers_apply_sync", customers),
            rejected("FORBIDDEN", "the customer feed needs someone who may customers.write", "customers.write"));
  EXPECT_EQ(stored(), before);
  sign_in("bo");
  EXPECT_EQ(ok("customers_apply_sync", {{"changes", Json::array()}}), 0);
  EXPECT_EQ(ok("purchasing_apply_sync", purchasing), 0);
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(refused("purchasing_apply_sync", {{"scope", "   "}, {"changes", Json::array()}}),
            rejected("INVARIANT", "a purchasing pull needs its scope"));
  EXPECT_EQ(ok("customers_apply_sync", customers), 1);
  EXPECT_EQ(ok("customers_apply_sync", customers), 0);
  EXPECT_EQ(one("SELECT actor_staff_id || '|' || device_id FROM order_events WHERE type = 'customer.synced'"),
            "system|master");
  // One change that does not read refuses the whole batch.
  EXPECT_EQ(refused("customers_apply_sync", {{"changes", Json::array({record, {{"kind", "renamed"}}})}})["kind"],
            "internal");
}

// A device without its runtime answers no feed; a pull is refused first for want of a back office,
// before the device is looked at.
TEST_F(BackOffice, AnUnsetDeviceAnswersNoFeedAndAPullWithoutABackOfficeIsRefusedFirst) {
  app::AppState unset(dir_.path() / "unset");
  std::filesystem::create_directories(unset.data_dir);
  ASSERT_TRUE(app::runtime::save_profile(unset.data_dir, {.role = "terminal", .db_file = std::string("replica.db")}));
  app::Dispatcher dispatcher(app::built_in_handlers(), unset, nullptr, [](std::function<void()> task) { task(); });
  const auto call = [&](const char* name, Json args) { return app_test::dispatch(dispatcher, name, args).value.json(); };
  const Json cursor = {{"afterEpoch", 0}, {"afterSeq", 0}, {"limit", 10}};
  EXPECT_EQ(call("customer_orders_due", cursor), internal("device not set up"));
  EXPECT_EQ(call("customer_order_summary", {{"orderId", "o"}}), internal("device not set up"));
  EXPECT_EQ(call("customers_apply_sync", {{"changes", Json::array()}}),
            internal("the customer feed is the backoffice pull's to write, and this venue is not connected to one"));
}

TEST_F(BackOffice, RegisterHistoryAndTheDayReads) {
  for (int i = 1; i <= 3; ++i)
    exec(fmt::format("INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, opened_at, "
                     "opening_float_minor) VALUES ('r{0}', '2026-03-0{0}', 'master', 'a', '2026-03-0{0}T08:00:00Z', 0)",
                     i));
  EXPECT_EQ(ok("register_history", {{"limit", 0}}).size(), 1u);
  EXPECT_EQ(ok("register_history", {{"limit", -5}}).size(), 1u);
  EXPECT_EQ(ok("register_history").size(), 3u);
  const Json dated = ok("register_history", {{"date", "2026-03-02"}});
  ASSERT_EQ(dated.size(), 1u);
  EXPECT_EQ(dated[0]["sessionId"], "r2");
  EXPECT_EQ(ok("get_register_session", {{"sessionId", "none"}}), nullptr);
  EXPECT_EQ(ok("trading_dates_after", {{"date", "2026-01-01"}}), Json::array());
  // An empty business date is no absence: it is read as given.
  EXPECT_EQ(ok("get_day_summary", {{"businessDate", ""}})["businessDate"], "");
  EXPECT_TRUE(ok("get_daily_close", {{"businessDate", nullptr}}).is_object());
}

// The stock reads answer from the device's own tables; the limits' defaults are the commands'.
TEST_F(BackOffice, TheStockReadsAndTheirLimits) {
  exec("INSERT INTO stock_units (id, brand, catalog_item_id, name) VALUES ('item:b:1', 'b', '1', 'Basil')");
  for (int i = 0; i < 120; ++i)
    exec(fmt::format("INSERT INTO stock_movements (id, stock_unit_id, kind, delta_milli, receive_id, "
                     "staff_id, created_at) VALUES ('m{0:03}', 'item:b:1', 'receive', 1, 'd{0:03}', 'a', "
                     "'2026-03-01T10:{1:02}:{2:02}Z')",
                     i, i / 60, i % 60));
  const Json units = ok("inventory_stock");
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0]["name"], "Basil");
  EXPECT_EQ(ok("inventory_movements", {{"stockUnitId", "item:b:1"}}).size(), 100u);
  EXPECT_EQ(ok("inventory_movements", {{"stockUnitId", "item:b:1"}, {"limit", -1}}).size(), 120u);
  EXPECT_EQ(ok("inventory_movements", {{"stockUnitId", "nobody"}}), Json::array());
  EXPECT_EQ(ok("recent_deliveries").size(), 20u);
  EXPECT_EQ(ok("recent_deliveries", {{"limit", -1}}).size(), 120u);
  EXPECT_EQ(ok("recent_deliveries", {{"limit", nullptr}})[0]["receiveId"], "d119");
  EXPECT_EQ(ok("inventory_sales", {{"stockUnitId", "item:b:1"}}), Json::array());
  EXPECT_EQ(ok("inventory_reservations", {{"stockUnitId", "item:b:1"}}), Json::array());
  const Json usage = ok("supply_usage", {{"fromDate", "2026-03-01"}, {"toDate", "2026-03-01"}});
  EXPECT_EQ(usage["orders"], 0);
  EXPECT_EQ(usage["stock"][0]["stockUnitId"], "item:b:1");
}

// The purchasing book answers every document of the device's tables; one that no longer reads
// fails the whole book rather than dropping out of it.
TEST_F(BackOffice, ThePurchasingBookFailsWholeOnADocumentThatDoesNotRead) {
  EXPECT_EQ(ok("purchasing_book"), Json::parse(R"({"suppliers":[],"orders":[],"receipts":[]})"));
  exec(R"(INSERT INTO purchasing_suppliers VALUES ('s', '{"address":"","archived":false,"email":"",)"
       R"("id":"s","identifiers":[],"name":"Mill","ownerScope":null,"phone":"","revision":1}'))");
  EXPECT_EQ(ok("purchasing_book")["suppliers"][0]["name"], "Mill");
  exec(R"(INSERT INTO purchasing_suppliers VALUES ('t', '{"id":"t"}'))");
  EXPECT_EQ(refused("purchasing_book"), internal("internal error"));
}

TEST_F(BackOffice, AServedLabelStyleIsTheBackOfficesToWrite) {
  const Json style = {{"shelf", "[1]"}, {"paper", "{}"}, {"designs", "[]"}, {"owner", "{\"v\":1}"}};
  EXPECT_EQ(refused("set_served_label_style", style),
            internal("the label style is the backoffice pull's to write, and this venue is not connected to one"));
  // Letting a style go needs no connection, and only empties the owner mark.
  ok("set_served_label_style");
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'shelfLabels.styleOwner'"), "");
  credential("token");
  EXPECT_EQ(refused("set_served_label_style", style),
            internal("the label style is the backoffice pull's to write, and this venue is not connected to one"));
}

// A venue connected to a back office: the back end's own record of a pairing, as pairing leaves it.
TEST_F(BackOffice, AServedLabelStyleIsCheckedWholeOnceConnected) {
  ASSERT_TRUE(state_->secrets().put(app::backoffice::kPairingKey,
                                    Json{{"baseUrl", "https://bo.example"}, {"credential", "c-1"}}));
  const auto settings = [&] {
    return one("SELECT COUNT(*) FROM venue_config WHERE key LIKE 'shelfLabels.%' OR key LIKE 'priceLabels.%'");
  };
  const Json style = {{"shelf", "[1]"}, {"paper", "{}"}, {"designs", "[]"}, {"owner", "{\"v\":1}"}};
  ok("set_served_label_style");
  EXPECT_EQ(refused("set_served_label_style", style)["rejection"]["message"], "a served label style is a JSON object");
  EXPECT_EQ(settings(), "1");
  EXPECT_EQ(refused("set_served_label_style", {{"designs", "{}"}})["rejection"]["message"],
            "served label designs are a JSON array");
  Json fitting = style;
  fitting["shelf"] = "{}";
  ok("set_served_label_style", fitting);
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'shelfLabels.designs'"), "[]");
}

TEST_F(BackOffice, RolesAndTheRosterRead) {
  staff();
  sign_in("bo");
  ok("staff_update", {{"id", "w"}, {"active", false}, {"actorStaffId", "bo"}});
  const Json listed = ok("get_staff");
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0]["name"], "Ada");
  EXPECT_EQ(listed[3]["active"], false);
  EXPECT_EQ(ok("get_permissions", {{"staffId", "w"}}), Json::array());
  EXPECT_EQ(ok("get_permissions", {{"staffId", "a"}}), Json::array({"staff.read", "staff.write", "roles.write"}));
  const Json holders = ok("get_staff_holding", {{"permission", "roles.write"}, {"exceptStaffId", "bo"}});
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0]["id"], "a");
  EXPECT_EQ(ok("restore_preserved_roles"), false);
  EXPECT_EQ(ok("get_roles_ownership")["managed"], false);
  // Taking a served role map back needs no back office.
  EXPECT_TRUE(ask("set_served_roles").ok);
}


// --- Who may write ------------------------------------------------------------------------------

// Whoever chooses a first PIN becomes the person, so it is given by someone who may staff.write:
// the window's person or a manager proving their PIN. Only the venue's first person chooses one
// unasked, while nobody has a PIN.
TEST_F(BackOffice, AFirstPinIsGivenByAManager) {
  staff();
  // Ada's PIN was cleared; Zoe is new. Neither can sign in.
  exec("UPDATE staff SET pin_hash = NULL WHERE id = 'a'");
  engine().with_conn([&](SQLite::Database& conn) { ASSERT_TRUE(corvanto::staff::create(conn, "Zoe", "lead", std::nullopt, "z")); });
  for (const char* typed : {"aaaa", "", "0000"})
    EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "a"}, {"pinProof", typed[0] ? proof(typed) : ""}}), "wrong_pin");

  const Json no_manager = rejected("FORBIDDEN", "setting a first PIN needs someone who may staff.write", "staff.write");
  const Json no_proof = rejected("APPROVAL_REQUIRED", "setting a first PIN needs someone who may staff.write, and their PIN");
  const auto first_pin = [&](const char* id, Json manager = nullptr, Json manager_proof = nullptr) {
    return ask("set_staff_pin", {{"staffId", id}, {"pinHash", proof("1111")}, {"managerStaffId", manager},
                                 {"managerPinProof", manager_proof}});
  };
  struct Case {
    const char* what;
    const char* signed_in;  // nullptr: nobody on the window
    Json manager, manager_proof, expected;
  };
  const Case refusals[] = {
      {"a stranger at a signed-out till", nullptr, nullptr, nullptr, no_manager},
      {"a waiter's window", "w", nullptr, nullptr, no_manager},
      {"a waiter's own PIN as the manager's", nullptr, "w", proof("wwww"), no_proof},
      {"a manager named with a wrong PIN", nullptr, "bo", proof("0000"), no_proof},
      {"a manager named without a PIN", "w", "bo", nullptr, no_proof},
  };
  const std::string before = stored();
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    sign_out();
    if (c.signed_in) sign_in(c.signed_in);
    // A manager's proof is counted: it is tried once, so that Bo is not kept waiting after.
    for (const char* id : {"a", "z"}) {
      EXPECT_EQ(first_pin(id, c.manager, c.manager_proof).value, c.expected) << id;
      if (!c.manager.is_null()) break;
    }
  }
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(one("SELECT pin_attempts FROM staff WHERE id = 'bo'"), "2");

  // Bo's PIN, from a signed-out window; then Bo's window.
  sign_out();
  EXPECT_TRUE(first_pin("a", "bo", proof("bobo")).ok);
  sign_in("bo");
  EXPECT_TRUE(first_pin("z").ok);
  EXPECT_EQ(one("SELECT group_concat(actor_staff_id || ' ' || json_extract(payload, '$.staffId'), ',') FROM order_events "
                "WHERE type = 'staff.updated'"),
            "bo a,bo z");
  sign_out();
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", "z"}, {"pinProof", proof("1111")}}), "accepted");
}

// The first-run set-up: the first person and their PIN with nobody signed in; after that a
// manager adds a colleague and gives them a first PIN, and the colleague signs in with it.
TEST_F(BackOffice, TheFirstRunThenAManagerAddsAColleague) {
  ok("set_venue_config", {{"entries", Json::array({Json::array({"venue.name", "\"Rosa\""})})}});
  ok("staff_create", {{"name", "Ana"}, {"role", "owner"}});
  const std::string ana = one("SELECT id FROM staff WHERE name = 'Ana'");
  // A second person added before Ana has a PIN is no way round: she stays the first.
  ok("set_staff_pin", {{"staffId", ana}, {"pinHash", proof("1234")}});
  EXPECT_EQ(refused("staff_create", {{"name", "Ben"}, {"role", "owner"}})["rejection"]["code"], "FORBIDDEN");
  EXPECT_EQ(refused("set_venue_config", {{"entries", Json::array({Json::array({"venue.name", "\"X\""})})}}),
            rejected("UNAUTHENTICATED", "sign in on this screen first"));
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", ana}, {"pinProof", proof("1234")}}), "accepted");
  ok("staff_create", {{"name", "Ben"}, {"role", "waiter"}});
  const std::string ben = one("SELECT id FROM staff WHERE name = 'Ben'");
  ok("set_staff_pin", {{"staffId", ben}, {"pinHash", proof("5678")}});
  sign_out();
  EXPECT_EQ(ok("verify_staff_pin", {{"staffId", ben}, {"pinProof", proof("5678")}}), "accepted");
  EXPECT_EQ(one("SELECT group_concat(actor_staff_id, ',') FROM order_events WHERE type = 'staff.updated'"),
            "system," + ana + "," + ana + "," + ana);
}

// Every settings, menu, picture and roster write acts as the window's person, who holds the
// permission; with nobody signed in only while the venue has no staff. Nothing is stored when
// one is refused.
TEST_F(BackOffice, WritesNeedASignedInPersonHoldingThePermission) {
  const Json menu = {{"brands", Json::array({Json{{"brand", "b"}, {"sections", Json::array({Json{
      {"id", "s"}, {"items", Json::array({Json{{"id", "soup"}, {"name", "Soup"}, {"priceMinor", 1}}})}}})}}})}};
  const auto entries = [](std::initializer_list<std::pair<const char*, const char*>> pairs) {
    Json list = Json::array();
    for (auto [key, text] : pairs) list.push_back(Json::array({key, text}));
    return list;
  };
  struct Case {
    const char* command;
    Json payload;
    const char* permission;  // what the waiter lacks; nullptr: any signed-in person may
    const char* wording;
    const char* lacking = "w";  // who is signed in without the permission
  };
  const Case cases[] = {
      {"set_venue_config", {{"entries", entries({{"service.chargePercent", "50"}, {"venue.name", "\"Mine\""}})}},
       "venue.write", "changing the venue's settings"},
      {"set_venue_config_as", {{"actorStaffId", "w"}, {"entries", entries({{"tax.rates", R"([{"id":"std","bp":0}])"}})}},
       "venue.write", "changing the venue's settings"},
      {"set_venue_config", {{"entries", entries({{"charges", "[]"}})}}, "sales.write", "changing the venue's settings"},
      {"set_venue_config", {{"entries", entries({{"catalog.priceLists", "[]"}})}}, "catalog.write",
       "changing the venue's settings"},
      {"set_venue_config", {{"entries", entries({{"kiosk.skin", "hi"}})}}, "venue.write",
       "changing the venue's settings"},
      // The order bridge's address decides where a signed-out page connects.
      {"set_venue_config", {{"entries", entries({{"intake.bridge", R"({"baseUrl":"http://127.0.0.1:9"})"}})}},
       "intake.write", "changing the venue's settings"},
      {"set_venue_config", {{"entries", entries({{"intake.commissionTerms", R"({"percent":30})"}})}},
       "intake.write", "changing the venue's settings"},
      {"set_venue_config", {{"entries", entries({{"security.idleMode", "\"none\""}})}}, "venue.write",
       "changing the venue's settings"},
      {"set_catalog_cache", {{"brand", "b"}, {"etag", "e9"}, {"payload", menu.dump()}}, "catalog.write", "changing the menu"},
      {"images_put", {{"url", "u9"}, {"contentType", "image/png"}, {"base64", "AAAA"}}, "catalog.write", "changing the pictures"},
      {"images_delete", {{"url", "u1"}}, "catalog.write", "changing the pictures"},
      {"images_prune", {{"keep", Json::array()}}, "catalog.write", "changing the pictures"},
      {"close_queue_put", {{"businessDate", "2026-03-01"}, {"payload", "{}"}}, "register.close", "queuing a day's close", "n"},
      {"adopt_synced_staff", Json::object(), "staff.write", "taking over the synced roster"},
      {"set_served_roles", Json::object(), "roles.write", "the role map"},
      {"adopt_served_roles", Json::object(), "roles.write", "changing the venue's roles"},
      {"restore_preserved_roles", Json::object(), "roles.write", "changing the venue's roles"},
      {"set_served_label_style", Json::object(), "catalog.write", "the label style"},
      {"set_staff", {{"members", Json::array()}}, "staff.write", "the roster"},
  };
  // Before anyone works here, the set-up writes unsigned.
  ok("set_catalog_cache", {{"brand", "b"}, {"etag", "e1"}, {"payload", menu.dump()}});
  ok("images_put", {{"url", "u1"}, {"contentType", "image/png"}, {"base64", "AAAA"}});
  staff();
  exec("UPDATE staff SET source = 'sync' WHERE id = 'n'");
  const std::string before = stored();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.payload.dump().substr(0, 60));
    sign_out();
    EXPECT_EQ(refused(c.command, c.payload), rejected("UNAUTHENTICATED", "sign in on this screen first"));
    if (!c.permission) continue;
    ask("verify_staff_pin", {{"staffId", c.lacking}, {"pinProof", proof(typed_pin(c.lacking))}});
    const Json answer = refused(c.command, c.payload);
    EXPECT_EQ(answer["rejection"]["code"], "FORBIDDEN");
    EXPECT_EQ(answer["rejection"]["permission"], c.permission);
    EXPECT_EQ(answer["rejection"]["message"], std::string(c.wording) + " needs someone who may " + c.permission);
  }
  // A key the program does not know is refused to anyone, the waiter included.
  ask("verify_staff_pin", {{"staffId", "w"}, {"pinProof", proof(typed_pin("w"))}});
  const Json unknown = refused("set_venue_config", {{"entries", entries({{"flood.0", "x"}})}});
  EXPECT_EQ(unknown["rejection"]["code"], "INVARIANT");
  EXPECT_EQ(unknown["rejection"]["message"], "unknown setting");
  EXPECT_EQ(stored(), before);

  // The same writes from a manager's window go through, and name the manager.
  sign_out();
  sign_in("bo");
  for (const char* command : {"set_catalog_cache", "images_put", "images_delete", "close_queue_put", "adopt_synced_staff",
                              "set_served_label_style", "restore_preserved_roles"}) {
    const Case& c = *std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return k.command == std::string(command); });
    EXPECT_TRUE(ask(c.command, c.payload).ok) << command;
  }
  EXPECT_TRUE(ask("set_venue_config", cases[0].payload).ok);
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'venue.name'"), "\"Mine\"");
  for (const char* type : {"catalog.updated", "config.updated"})
    EXPECT_EQ(one(std::string("SELECT actor_staff_id FROM order_events WHERE type = '") + type + "' ORDER BY seq DESC"),
              "bo");
  EXPECT_EQ(one("SELECT source FROM staff WHERE id = 'n'"), "local");
  EXPECT_EQ(one("SELECT actor_staff_id FROM order_events WHERE type = 'staff.updated' ORDER BY seq DESC"), "bo");
}

// Each set-up tab's keys open to the permission that opens the tab: stations and displays to
// hardware, floor, orders and the time clock to the venue, the catalog's shape to the catalog.
TEST_F(BackOffice, SetUpTabKeysNeedTheirTabsPermission) {
  setting("permissions", R"({"roles":{"hw":{"grants":["hardware.write"]},"ve":{"grants":["venue.write"]},)"
                         R"("ca":{"grants":["catalog.write"]}}})");
  for (auto [id, role] : {std::pair{"h", "hw"}, {"v", "ve"}, {"c", "ca"}})
    engine().with_conn([&](SQLite::Database& conn) {
      ASSERT_TRUE(corvanto::staff::create(conn, id, role, std::nullopt, id));
      SQLite::Statement q(conn, "UPDATE staff SET pin_hash = ?2 WHERE id = ?1");
      q.bind(1, id);
      q.bind(2, pin::store_at_cost(proof(typed_pin(id)), 1));
      q.exec();
    });
  struct Case {
    const char* key;
    const char* text;
    const char* may;  // the ids of who may write it
    const char* named;  // the permission a refusal names
  };
  const Case cases[] = {
      {"stations", "[]", "h", "hardware.write"},
      {"routing", "[]", "h", "hardware.write"},
      {"stations.bumpGraceSeconds", "20", "h", "hardware.write"},
      {"stations.enabled", "false", "hv", "hardware.write"},
      {"displays.pickupBoard", R"({"enabled":true})", "h", "hardware.write"},
      {"printers", "[]", "h", "hardware.write"},
      {"drawer", R"({"printerId":""})", "h", "hardware.write"},
      {"receipt", "{}", "h", "hardware.write"},
      {"documents.kitchen", "{}", "h", "hardware.write"},
      {"zones", "[]", "v", "venue.write"},
      {"tables", "[]", "v", "venue.write"},
      {"floorDecor", "[]", "v", "venue.write"},
      {"cameras", "[]", "v", "venue.write"},
      {"floor.tableService", "false", "v", "venue.write"},
      {"service.manualOrderTypes", "[]", "v", "venue.write"},
      {"orders.askGuestCount", "false", "v", "venue.write"},
      {"coursing.enabled", "true", "v", "venue.write"},
      {"approvals.voidThresholdMinor", "0", "v", "venue.write"},
      {"returns.windowDays", "14", "v", "venue.write"},
      {"timeclock.longShiftHours", "10", "v", "venue.write"},
      {"catalog.fields", R"({"house":["description"]})", "c", "catalog.write"},
      {"catalog.itemNoun", R"({"house":"dish"})", "c", "catalog.write"},
  };
  for (const Case& c : cases) {
    for (const char* who : {"h", "v", "c"}) {
      SCOPED_TRACE(std::string(c.key) + " as " + who);
      sign_out();
      sign_in(who);
      const Answer answer =
          ask("set_venue_config_as", {{"actorStaffId", who}, {"entries", Json::array({Json::array({c.key, c.text})})}});
      const bool may = std::string_view(c.may).find(who[0]) != std::string_view::npos;
      if (may) {
        EXPECT_TRUE(answer.ok) << answer.value.text();
      } else {
        ASSERT_FALSE(answer.ok);
        EXPECT_EQ(answer.value.json()["rejection"]["code"], "FORBIDDEN");
        EXPECT_EQ(answer.value.json()["rejection"]["permission"], c.named);
      }
    }
    EXPECT_EQ(one(std::string("SELECT value FROM venue_config WHERE key = '") + c.key + "'"), c.text) << c.key;
  }
}

TEST_F(BackOffice, ASettingIsKeptTo64KiB) {
  staff();
  sign_in("bo");
  const auto write = [&](const char* key, std::size_t bytes) {
    return ask("set_venue_config_as",
               {{"actorStaffId", "bo"}, {"entries", Json::array({Json::array({key, std::string(bytes, 'x')})})}});
  };
  EXPECT_TRUE(write("kiosk.skins", 64 * 1024).ok);
  EXPECT_EQ(write("kiosk.skins", 64 * 1024 + 1).value, rejected("INVARIANT", "the setting kiosk.skins is larger than 64 KiB"));
  EXPECT_EQ(write("kiosk.skinSchedule", 10 * 1024 * 1024).value,
            rejected("INVARIANT", "the setting kiosk.skinSchedule is larger than 64 KiB"));
  EXPECT_EQ(one("SELECT COUNT(*) FROM venue_config WHERE key = 'kiosk.skinSchedule'"), "0");
  EXPECT_EQ(one("SELECT length(value) FROM venue_config WHERE key = 'kiosk.skins'"), std::to_string(64 * 1024));
}

// Person, table and station names are trimmed, at most 80 characters, and hold nothing that
// moves or hides the text around them.
TEST_F(BackOffice, NamesAreShortAndPlain) {
  staff();
  sign_in("bo");
  const std::string eighty = std::string(79, 'a') + "\xC3\xA9";  // 80 characters, 81 bytes
  struct Case {
    std::string name;
    const char* refusal;  // nullptr: stored trimmed
    bool places = true;   // also tried as a table's and a station's name
  };
  const Case cases[] = {
      {"  Zoe\t", nullptr},
      {eighty, nullptr},
      {"Ana \xD7\x90\xD7\x91", nullptr},  // a right-to-left script is a name like any other
      {eighty + "b", "is longer than 80 characters"},
      {std::string(1'000'000, 'n'), "is longer than 80 characters", false},
      {std::string("A\0B", 3), "holds a control or bidirectional-override character"},
      {"A\x1B[31mB", "holds a control or bidirectional-override character"},
      {"Bob\xE2\x80\xAEnimda", "holds a control or bidirectional-override character"},  // U+202E
      {"x\xE2\x81\xA6y", "holds a control or bidirectional-override character"},         // U+2066
      {"x\xC2\x85y", "holds a control or bidirectional-override character"},             // U+0085
      {"x\xFFy", "is not valid UTF-8 text", false},
      {" \t ", "is required", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const std::string before = stored();
    const auto expect = [&](const char* field, const Answer& a) {
      if (c.refusal)
        EXPECT_EQ(a.value, rejected("INVARIANT", std::string(field) + " " + c.refusal));
      else
        EXPECT_TRUE(a.ok) << a.value.text();
    };
    expect("name", ask("staff_create", {{"name", c.name}, {"role", "waiter"}}));
    expect("name", ask("staff_update", {{"id", "w"}, {"name", c.name}, {"actorStaffId", "bo"}}));
    if (!c.places) continue;
    const std::string place = Json::array({{{"id", "p" + std::to_string(++n)}, {"name", c.name}}}).dump();
    for (auto [key, field] : {std::pair{"tables", "table name"}, {"stations", "station name"}})
      expect(field, ask("set_venue_config_as", {{"actorStaffId", "bo"}, {"entries", Json::array({Json::array({key, place})})}}));
    if (c.refusal) {
      EXPECT_EQ(stored(), before);
    }
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM staff WHERE name = 'Zoe'"), "1");
  EXPECT_EQ(one("SELECT name FROM staff WHERE id = 'w'"), "Ana \xD7\x90\xD7\x91");
}

// --- Report reads -----------------------------------------------------------------------------

// The venue's clock set two hours past its midnight (a whole-hour zone chosen from the present
// hour): before the roll-over at 06:00 the current business date is yesterday's calendar date.
TEST_F(BackOffice, AnAbsentBusinessDateIsTheCurrentOneAndArgumentsAreDecoded) {
  staff();
  const auto now_secs = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  std::int64_t delta = 2 - (now_secs / 3600) % 24;
  if (delta < -12) delta += 24;
  setting("venue.timezone", delta == 0 ? "Etc/UTC" : fmt::format("Etc/GMT{:+}", -delta));
  setting("businessDate.rolloverHour", "6");
  const auto day_text = [](std::int64_t secs) {
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  };
  const std::string local_today = day_text(now_secs + delta * 3600);
  const std::string business_today = day_text(now_secs + delta * 3600 - 86400);
  engine().with_conn([](SQLite::Database& conn) {
    SQLite::Statement q(conn, "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) VALUES ('main', 'e1', ?1, "
                              "'2026-01-01T00:00:00.000Z')");
    q.bind(1, *corvanto::catalog::normalise_menu(
                  R"({"brands":[{"brand":"main","sections":[{"id":"s","items":[{"id":"soup","name":"Soup","priceMinor":500}]}]}]})"));
    q.exec();
    ASSERT_TRUE(corvanto::catalog::rebuild_catalog_index(conn));
  });
  int sent = 0;
  const auto command = [&](std::string kind, Json payload) {
    auto handled = engine().handle_from(corvanto::records::Command{"c-" + std::to_string(++sent), std::move(kind),
                                                                   "master", "a", "2026-01-01T00:00:00.000Z",
                                                                   std::move(payload)},
                                        std::nullopt);
    EXPECT_TRUE(handled) << handled.error().display();
    return handled ? handled->events : std::vector<corvanto::records::Event>{};
  };
  command("register.open", {{"openingFloatMinor", 0}});
  const std::string order =
      *command("order.open", {{"orderType", "take_away"}, {"channel", "takeaway"}, {"brand", "main"}}).at(0).order_id;
  command("item.add", {{"orderId", order}, {"catalogItemId", "soup"}, {"brand", "main"}, {"qty", 1},
                       {"unitPriceMinor", 500}});
  command("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", 500}});
  if (one("SELECT status FROM orders") == "open") command("order.close", {{"orderId", order}});
  ASSERT_EQ(one("SELECT status FROM orders"), "closed");
  ASSERT_EQ(one("SELECT business_date FROM orders"), business_today);

  const Json hourly = ok("report_hourly");
  ASSERT_EQ(hourly.size(), 1u);
  EXPECT_EQ(hourly[0]["orders"], 1);
  EXPECT_EQ(ok("report_hourly", {{"businessDate", nullptr}}), hourly);
  EXPECT_EQ(ok("report_hourly", {{"businessDate", local_today}}), Json::array());
  EXPECT_EQ(ok("report_occupancy"), Json::array());  // a take-away order seats nobody

  const Json days = ok("report_range_days", {{"from", business_today}, {"to", business_today}});
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0]["ordersClosed"], 1);
  EXPECT_EQ(ok("report_range_days", {{"from", local_today}, {"to", business_today}}), Json::array());
  EXPECT_EQ(ok("report_money_stamps", {{"from", business_today}, {"to", business_today}}).size(), 1u);

  for (const char* name : {"report_item_sales", "report_staff_sales", "report_payment_mix",
                           "report_service_times", "report_table_turns", "report_range_revenue",
                           "report_hours", "report_tips_by_day"})
    EXPECT_TRUE(ok(name, {{"from", business_today}, {"to", business_today}}).is_array()) << name;
  EXPECT_EQ(ok("report_staff_sales", {{"from", business_today}, {"to", business_today}})[0]["staffId"], "a");
  EXPECT_EQ(refused("report_item_history", {{"from", "2026-01-01"}, {"to", "2026-01-02"}, {"catalogItemId", "soup"}}),
            Json("invalid args `brand` for command `report_item_history`: command report_item_history missing required key brand"));
  EXPECT_EQ(ok("report_item_history",
               {{"from", "2026-01-01"}, {"to", "2026-01-02"}, {"brand", "main"}, {"catalogItemId", "soup"}}),
            Json::array());
}

// The venue's identity as the business tab stores it reads back member for member; a member of
// the wrong form costs only itself, where the page kept what it found (a VAT rate of 1850.5 bp, a
// roll-over hour of 30, a daypart of "9:00") or dropped the whole document (a first-run identity
// whose name was no text).
TEST_F(BackOffice, TheVenuesIdentityIsAnsweredAsItsReaderKeepsIt) {
  const char* stored =
      R"({"venueName":"Chez Test","currency":"EUR","country":"FR","timezone":"Europe/Paris",)"
      R"("brands":[{"slug":"house","name":"House"}],"vatRateBp":2000,"channels":["dine_in","bar"],)"
      R"("dayparts":[{"id":"lunch","start":"12:00","end":"17:00"}],"businessDateRolloverHour":5,)"
      R"("openingHours":[{"day":4,"open":"18:00","close":"02:00"}],)"
      R"("legalEntity":{"vatPayer":true,"name":"Test SARL","companyId":null,"address":null,"phone":null,)"
      R"("paymentAccounts":[{"id":"a1","account":"GB82","label":null,"bankName":"West","currency":null,"extra":null}],)"
      R"("translations":{}},)"
      R"("addresses":{"trading":{"line1":"1 Rue","city":"Paris"},"deliveries":{"line1":"Yard","instructions":""}}})";
  const auto read = [&](const char* key) { return ok("read_settings", {{"keys", Json::array({key})}})[key]; };
  setting("venue.local", stored);
  EXPECT_EQ(read("venue.local"), Json::parse(stored));

  setting("venue.local",
          R"({"venueName": 5, "currency": "EUR", "brands": [{"slug": "house", "name": 7}, "bar"], "vatRateBp": 1850.5,
              "channels": ["bar", 3], "dayparts": [{"id": "b", "start": "9:00", "end": "11:00"},
                                                   {"id": "late", "start": "23:00", "end": "06:00"}],
              "businessDateRolloverHour": 30, "openingHours": [{"day": 7, "open": "09:00", "close": "10:00"}],
              "legalEntity": {"name": " Ltd ", "paymentAccounts": [{"account": "no id"}], "mood": "x"},
              "addresses": {"trading": {"line1": "1 Rue", "city": 5}, "deliveries": "yard"}, "extra": true})");
  EXPECT_EQ(read("venue.local"),
            Json::parse(R"({"venueName": "", "currency": "EUR", "brands": [{"slug": "house", "name": ""}], "vatRateBp": 0,
                            "channels": ["bar"], "dayparts": [{"id": "late", "start": "23:00", "end": "06:00"}],
                            "openingHours": [],
                            "legalEntity": {"vatPayer": null, "name": "Ltd", "companyId": null, "address": null,
                                            "phone": null, "paymentAccounts": [], "translations": {}},
                            "addresses": {"trading": {"line1": "1 Rue"}}})"));
  for (const char* nothing : {R"({"venueName": "No brands"})", R"(["x"])", "not json", ""}) {
    setting("venue.local", nothing);
    EXPECT_EQ(read("venue.local"), nullptr) << nothing;
  }
  setting("venue.addresses", R"({"trading": {"line1": "1 Rue", "region": "idf"}, "deliveries": 5})");
  EXPECT_EQ(read("venue.addresses"), Json::parse(R"({"trading": {"line1": "1 Rue", "region": "idf"}})"));
}

}  // namespace backoffice_test
