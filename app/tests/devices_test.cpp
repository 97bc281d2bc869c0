// The device registry, pairing-code and join-answer commands through the real dispatcher over a
// master on a temporary folder: who may write, the answers' shapes, and the arms before set-up.
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "master_fixture.hpp"
#include "engine/engine.hpp"
#include "pin/pin.hpp"
#include "sign_in.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"

namespace devices_commands_test {

namespace app = corvanto::app;
using app::Answer;
using app::Json;

// Builds the whole envelope of a refused command. The tests compare it with ==, so a missing or
// extra key fails them as surely as a wrong code. `permission` stays null unless the refusal is
// about a permission, and `reason` is null in every refusal checked here.
Json rejected(std::string code, std::string message, Json permission = nullptr) {
  return Json{{"kind", "rejected"},
              {"rejection", {{"code", code}, {"message", message}, {"permission", permission}, {"reason", nullptr}}}};
}
// The other failing shape: it has no code or permission, only a message. It is expected where the
// device's own state rules the command out, such as before set-up.
Json internal(std::string message) { return Json{{"kind", "internal"}, {"message", message}}; }

// "m" Mia may devices.write; "w" Wes serves. Each one's PIN is their id four times.
class DeviceCommands : public app_test::ManagerAndWaiter {
 protected:
  void sign_out() { app::report_presence(*state_, "main", std::nullopt); }
  // Pairs straight through the engine, so the till exists before anyone signs in. ASSERT can't be
  // used in a function that returns a value, so a failed pairing is recorded by EXPECT and gives
  // an empty id.
  std::string paired_till() {
    corvanto::engine::PairRequest r{engine().devices().generate_pairing_code(), "Bar", "terminal", "1.0.0"};
    auto answer = engine().devices().pair_device(r);
    EXPECT_TRUE(answer);
    return answer ? answer->device_id : "";
  }
};

// The permission is refused before anything about the device is looked at, signed in or not.
TEST_F(DeviceCommands, EveryWriteNeedsSomeoneWhoMayDevicesWrite) {
  const std::string till = paired_till();
  struct Case {
    const char* command;
    Json payload;
    const char* wording;
  };
  // The id "nope" matches no device or request, and "Orders" is not a known job. A handler that
  // looked at its payload first would answer NOT_FOUND or INVARIANT instead of FORBIDDEN.
  // `wording` is the start of the expected message.
  const Case cases[] = {
      {"rename_device", {{"deviceId", "nope"}, {"name", "X"}}, "renaming a device"},
      {"revoke_device", {{"deviceId", "nope"}}, "revoking a device"},
      {"forget_device", {{"deviceId", "nope"}}, "removing a device"},
      {"set_device_policy", {{"deviceId", "nope"}, {"policy", {{"jobs", Json::array({"Orders"})}}}},
       "changing what a device may do"},
      {"set_device_payments", {{"deviceId", "nope"}, {"payments", nullptr}}, "changing what a device takes"},
      {"request_device_update", {{"deviceId", nullptr}}, "updating devices"},
      {"generate_pairing_code", Json::object(), "pairing a device"},
      {"answer_join_request", {{"requestId", "nope"}, {"allow", true}, {"personal", nullptr}}, "letting a device join"},
  };
  // One string holds the row count followed by each row's name and active flag, so a paired till
  // called Bar shows up as "Bar1". A rename, a revocation or a removal by a refused write would
  // change it.
  const std::string before = one("SELECT COUNT(*) || group_concat(name || active, ',') FROM device_registry");
  // The empty string stands for nobody signed in. Wes is signed in but lacks the permission, and
  // both must get the same refusal.
  for (const char* who : {"", "w"}) {
    sign_out();
    if (*who) sign_in(who);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " as " + (*who ? who : "nobody"));
      EXPECT_EQ(ask(c.command, c.payload).value,
                rejected("FORBIDDEN", std::string(c.wording) + " needs someone who may devices.write", "devices.write"));
    }
  }
  EXPECT_EQ(one("SELECT COUNT(*) || group_concat(name || active, ',') FROM device_registry"), before);
  // Pairing the till may log its own two event types, so these are left out of the count; any
  // other device event would have come from a refused write.
  EXPECT_EQ(one("SELECT COUNT(*) FROM order_events WHERE type LIKE 'device.%' AND type NOT IN ('device.paired', 'device.started')"), "0");

  sign_out();
  sign_in("m");
  // The same payload that was forbidden above now gets as far as the lookup, which shows that the
  // permission was what stopped it.
  EXPECT_EQ(ask("revoke_device", {{"deviceId", "nope"}}).value,
            rejected("NOT_FOUND", "device nope not found or already revoked"));
  // Uses the real till, so the refusal comes from the unknown job and not from a missing device.
  EXPECT_EQ(ask("set_device_policy", {{"deviceId", till}, {"policy", {{"jobs", Json::array({"Orders"})}}}}).value,
            rejected("INVARIANT", "unknown job in a device policy"));
  EXPECT_TRUE(ok("revoke_device", {{"deviceId", till}}).is_null());
  // Revoking keeps the row and only clears its flag.
  EXPECT_EQ(one("SELECT active FROM device_registry WHERE id = '" + till + "'"), "0");
}

TEST_F(DeviceCommands, TheRegistryAsTheListsAnswerIt) {
  const std::string till = paired_till();
  sign_in("m");
  // Options are trimmed and repeats dropped: " card ", "cash", "card" are read back as "card",
  // "cash".
  ok("set_device_payments", {{"deviceId", till}, {"payments", {{"options", Json::array({" card ", "cash", "card"})}}}});
  // The choice is sent as an object with a null body and is read back as the bare string
  // "manager"; both forms are accepted as the same value.
  ok("set_device_policy", {{"deviceId", till}, {"policy", {{"leave", {{"manager", nullptr}}}}}});
  ok("rename_device", {{"deviceId", till}, {"name", " Front "}});
  const Json all = ok("list_devices");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["name"], "Front");
  EXPECT_EQ(all[0]["payments"], (Json{{"options", Json::array({"card", "cash"})}}));
  EXPECT_EQ(all[0]["policy"], (Json{{"leave", "manager"}}));
  EXPECT_FALSE(all[0].contains("actorStaffId"));
  EXPECT_EQ(all[1]["role"], "master");
  // Revoking takes the till off the paired list, where only the master remains, but list_devices
  // still shows it as inactive. Forgetting it then removes it there too, so the size goes from 2
  // to 1.
  ok("revoke_device", {{"deviceId", till}});
  const Json paired = ok("list_paired_devices");
  ASSERT_EQ(paired.size(), 1u) << "a revoked device is no longer paired";
  EXPECT_EQ(paired[0]["policy"], Json::object());
  EXPECT_EQ(paired[0]["lastAction"], nullptr);
  EXPECT_EQ(ok("list_devices")[0]["active"], false);
  ok("forget_device", {{"deviceId", till}});
  EXPECT_EQ(ok("list_devices").size(), 1u);
}

TEST_F(DeviceCommands, APairingCodeIsSixDigitsForFiveMinutesAndOnlyTheLatestLives) {
  sign_in("m");
  const Json first = ok("generate_pairing_code");
  ASSERT_TRUE(first["code"].is_string());
  EXPECT_EQ(first["code"].get<std::string>().size(), 6u);
  EXPECT_EQ(first["ttlSeconds"], 300);
  // Checks key order in the text, which comparing values would not show. In
  // {"code":"123456","ttlSeconds":300} the comma is at 16, and adding 2 skips it and the quote,
  // landing on ttlSeconds at 18. Any other key in second place would break the equality.
  EXPECT_EQ(first.dump().find("ttlSeconds"), first.dump().find(",\"") + 2) << "code first, then ttlSeconds";
  const Json second = ok("generate_pairing_code");
  const std::string code = second["code"];
  // Two draws can give the same six digits. The first code would then be the live one too, so its
  // death is checked only when they differ.
  if (first["code"] != second["code"]) {
    EXPECT_EQ(ok("pairing_code_alive", {{"code", first["code"]}}), false);
  }
  EXPECT_EQ(ok("pairing_code_alive", {{"code", code}}), true);
  // The code is matched exactly: a trailing blank is not trimmed away.
  EXPECT_EQ(ok("pairing_code_alive", {{"code", code + " "}}), false);
}

TEST_F(DeviceCommands, AJoinRequestIsListedAndAnsweredOnce) {
  EXPECT_EQ(ok("pending_join_requests"), Json::array());
  // The request is put in through the engine, as a device would cause it and not a command. The
  // fingerprint goes in as "AB" and is listed in lower case as "ab".
  auto id = engine().devices().request_join({"Bar", "terminal", std::nullopt, std::nullopt, std::nullopt}, "AB");
  ASSERT_TRUE(id);
  const Json waiting = ok("pending_join_requests");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0]["certSha256"], "ab");
  sign_in("m");
  EXPECT_TRUE(ok("answer_join_request", {{"requestId", *id}, {"allow", true}, {"personal", nullptr}}).is_null());
  // The first answer uses the request up. A second one finds nothing, even when it says the
  // opposite, so an allowed device can't be turned down afterwards by this command.
  EXPECT_EQ(ask("answer_join_request", {{"requestId", *id}, {"allow", false}, {"personal", false}}).value,
            rejected("NOT_FOUND", "that request has expired or was already answered"));
  EXPECT_EQ(ok("pending_join_requests"), Json::array());
}

// A master's data goes only under the data settings: neither a reset nor a leave touches it here.
TEST_F(DeviceCommands, AMasterIsNeitherResetNorLeftFromTheDeviceDialog) {
  sign_in("m");
  const Json where = rejected("ILLEGAL_STATE", "a master is reset under Settings → This database");
  EXPECT_EQ(ask("reset_device").value, where);
  // The proof is made from Mia's right PIN, so the refusal can only be about the device being a
  // master.
  EXPECT_EQ(ask("leave_venue", {{"staffId", "m"}, {"pinProof", pin_proof("mmmm")}}).value, where);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "corvanto.db"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "device.json"));
  EXPECT_EQ(ok("get_device_profile")["role"], "master");
  EXPECT_EQ(ask("rename_this_device", {{"name", "X"}}).value,
            internal("only a paired device renames itself; the master renames under Settings → Devices"));
}

// Uses its own empty folder instead of the fixture, because the fixture's master is already set
// up.
TEST(DeviceCommandsBeforeSetUp, WritesWaitForTheDeviceAndNoRequestWaits) {
  app_test::ScratchDir dir;
  app::AppState state(dir.path());
  // The last argument runs each task on the spot, so the test needs no waiting for a worker
  // thread.
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](auto task) { task(); });
  const auto ask = [&](std::string name, Json payload) { return app_test::dispatch(dispatcher, name, payload, "main"); };
  // Nobody is signed in, yet revoke_device and generate_pairing_code don't answer FORBIDDEN: the
  // missing set-up is reported before the permission is considered.
  for (const auto& [name, payload] : std::vector<std::pair<std::string, Json>>{
           {"list_devices", Json::object()},
           {"list_paired_devices", Json::object()},
           {"revoke_device", {{"deviceId", "d"}}},
           {"generate_pairing_code", Json::object()},
           {"pairing_code_alive", {{"code", "000000"}}}}) {
    EXPECT_EQ(ask(name, payload).value, internal("device not set up")) << name;
  }
  // The exception to the loop above: with no device there can be no requests, so this command
  // succeeds with an empty list.
  const Answer pending = ask("pending_join_requests", Json::object());
  EXPECT_TRUE(pending.ok);
  EXPECT_EQ(pending.value, Json::array());
}

}  // namespace devices_commands_test
