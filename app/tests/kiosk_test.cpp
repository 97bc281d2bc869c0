// The kiosk's commands on a master whose profile is turned into a kiosk's where a test needs a
// kiosk: its settings reads, the maintenance code, the door, the window lock, the power and the
// films. Pairing and the replica's own copy are the LAN tests' business.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "images/images.hpp"
#include "app_config.hpp"
#include "kiosk_lock/kiosk_lock.hpp"
#include "master_fixture.hpp"
#include "runtime/profile.hpp"
#include "util/digest.hpp"

namespace {

using corvanto::app::Json;
namespace app = corvanto::app;
namespace kiosk_lock = corvanto::app::kiosk_lock;

// Mia may manage devices; Wes's PIN is six digits, as is the inactive Ivy's.
class KioskCommands : public app_test::MasterWithStaff {
 protected:
  // The base creates all three as active staff, so Ivy is switched off afterwards by a direct
  // UPDATE. Both dispatchers work on one state: the inherited one has no shell, while the second
  // gets the recording shell, from which the tests read back window and restart requests.
  KioskCommands()
      : MasterWithStaff(R"({"roles":{"manager":{"grants":["devices.write","order.write"]},"waiter":"standard"}})",
                        {{"m", "Mia", "manager", "1111"}, {"w", "Wes", "waiter", "246810"},
                         {"i", "Ivy", "waiter", "135790"}}) {
    engine().with_conn([](SQLite::Database& conn) { conn.exec("UPDATE staff SET active = 0 WHERE id = 'i'"); });
    windowed_ = std::make_unique<app::Dispatcher>(app::built_in_handlers(), *state_, &shell_,
                                                  [](std::function<void()> task) { task(); });
  }

  // From here on the device's profile says "kiosk"; the master keeps running under it.
  void become(const std::string& role) {
    // Only the file on disk changes; the runtime in memory is not replaced. Commands that refuse
    // before this call and work after it must therefore be reading the profile anew. The loopback
    // master_url lets the route to the master be worked out without a network.
    auto profile = corvanto::app::runtime::load_profile(dir_.path());
    ASSERT_TRUE(profile);
    profile->role = role;
    profile->device_id = "kiosk-7";
    profile->device_name = "Front kiosk";
    profile->master_url = "https://127.0.0.1";
    ASSERT_TRUE(corvanto::app::runtime::save_profile(dir_.path(), *profile));
  }
  app::Answer in_window(std::string name, Json payload = Json::object(), std::string window = "main") {
    return app_test::dispatch(*windowed_, std::move(name), std::move(payload), std::move(window));
  }
  // A rejection carries its message one level down, under "rejection", while other failures carry
  // it at the top. Both come out as plain text here, and a success as "ok", so one comparison
  // covers either outcome.
  static std::string failure_text(const app::Answer& a) {
    if (a.ok) return "ok";
    const Json value = a.value.json();
    if (value.value("kind", "") == "rejected") return value["rejection"].value("message", "");
    return value.value("message", "");
  }
  // Signs Mia in on the window "main" at each call, so she is the one signed in there afterwards.
  // A null code is passed on as it is.
  std::string set_code(const Json& code) {
    sign_in("m", "1111");
    auto a = ask("set_kiosk_maintenance_code", {{"actorStaffId", "m"}, {"code", code}});
    return a.ok ? "ok" : failure_text(a);
  }
  std::filesystem::path door_file() const { return dir_.path() / kiosk_lock::kDoorFile; }
  // A missing file reads as an empty string, because a stream that failed to open yields no
  // characters.
  std::string door_text() const {
    std::ifstream in(door_file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Works on the state the base class owns. Members of the derived class are destroyed first, so
  // this dispatcher is gone before that state is.
  std::unique_ptr<app::Dispatcher> windowed_;
};

TEST_F(KioskCommands, TheReadsAnswerFromTheDevicesOwnDatabase) {
  EXPECT_EQ(ok("get_kiosk_pause"), nullptr);
  EXPECT_EQ(ok("get_kiosk_maintenance_latest"), Json::array());
  EXPECT_EQ(ok("get_kiosk_config")["enabled"], false);
  // Handed straight to the engine, past the dispatcher, so no sign-in is needed. The staff id in
  // the fourth field is what comes back below as changedByStaffId.
  corvanto::records::Command pause{"c-1", "kiosk.pause", "d", "m", "2024-05-01T10:00:00Z", {{"reason", "rush"}}};
  ASSERT_TRUE(engine().handle_from(pause, std::nullopt));
  const Json view = ok("get_kiosk_pause");
  EXPECT_EQ(view["paused"], true);
  EXPECT_EQ(view["reason"], "rush");
  EXPECT_EQ(view["changedByStaffId"], "m");
}

TEST_F(KioskCommands, TheMaintenanceCodeIsSixToEightDigitsAndNoActiveColleaguesPin) {
  // One digit too few, one too many, and a letter inside. The last has seven characters and so
  // fits the length, which shows that a leading space is neither trimmed nor counted as a digit.
  for (const char* bad : {"12345", "123456789", "12a456", " 123456"})
    EXPECT_EQ(set_code(bad), "a maintenance code is 6 to 8 digits") << bad;
  // Well formed, so it gets past the digit rule and fails only because it matches Wes's PIN. The
  // refusal is told apart by its reason field, not by its wording.
  auto a = ask("set_kiosk_maintenance_code", {{"actorStaffId", "m"}, {"code", "246810"}});
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.value.json()["rejection"]["reason"], "maintenance_code_is_a_pin");
  EXPECT_EQ(set_code("135790"), "ok");  // Ivy's, but Ivy is inactive
  // The stored value is kept to compare with the next one. Setting the same code again must give a
  // different value, so neither the code itself nor a fixed digest of it may be what is stored.
  const auto first = one("SELECT value FROM venue_config WHERE key = 'kiosk.maintenanceCode'");
  EXPECT_EQ(set_code("135790"), "ok");
  EXPECT_NE(one("SELECT value FROM venue_config WHERE key = 'kiosk.maintenanceCode'"), first);
  // One event for each accepted change, even when the code is the same as before. The five refused
  // attempts above have left none.
  EXPECT_EQ(one("SELECT COUNT(*) FROM order_events WHERE type = 'config.updated' AND payload LIKE "
                "'%kiosk.maintenanceCode%'"),
            "2");
  // Null is not measured against the digit rule; it is the accepted way to take the code away.
  EXPECT_EQ(set_code(nullptr), "ok");
  EXPECT_EQ(one("SELECT value FROM venue_config WHERE key = 'kiosk.maintenanceCode'"), "");
  // 999999 has a valid length and is nobody's PIN, so the missing grant is the only thing left to
  // refuse it for.
  sign_in("w", "246810");
  EXPECT_EQ(failure_text(ask("set_kiosk_maintenance_code", {{"actorStaffId", "w"}, {"code", "999999"}})),
            "setting the kiosks' maintenance code needs someone who may devices.write");
}

// Asking whether a code is somebody's PIN is a PIN guess: the window's throttle counts it, and
// once it must wait the code is not even compared.
TEST_F(KioskCommands, AColleaguesPinAsTheCodeCountsAsAWrongPinOfTheWindow) {
  // Signed in once, outside the loop, and not through set_code, which would put an accepted PIN
  // between the guesses.
  sign_in("m", "1111");
  // All ten guesses are still compared and get the ordinary rejection; the wait begins with the
  // attempt after them.
  for (int i = 0; i < 10; ++i) {
    auto a = ask("set_kiosk_maintenance_code", {{"actorStaffId", "m"}, {"code", "246810"}});
    ASSERT_EQ(a.value.json()["rejection"]["reason"], "maintenance_code_is_a_pin") << i;
  }
  auto eleventh = ask("set_kiosk_maintenance_code", {{"actorStaffId", "m"}, {"code", "246810"}});
  ASSERT_FALSE(eleventh.ok);
  EXPECT_TRUE(failure_text(eleventh).starts_with("too many wrong PINs on this screen — wait ")) << eleventh.value;
  // 777777 is nobody's PIN and would otherwise be accepted. Getting the very same wait message
  // shows that the throttle is asked before the code is looked at.
  EXPECT_EQ(failure_text(ask("set_kiosk_maintenance_code", {{"actorStaffId", "m"}, {"code", "777777"}})),
            failure_text(eleventh));
  EXPECT_EQ(one("SELECT COUNT(*) FROM order_events WHERE type = 'config.updated' AND payload LIKE "
                "'%kiosk.maintenanceCode%'"),
            "0");
}

TEST_F(KioskCommands, TheDoorCountsShutsAndOpensThroughItsFile) {
  // Set while the device is still a plain master, so the refusal that follows can only come from
  // the role and not from a missing code.
  ASSERT_EQ(set_code("482913"), "ok");
  // Not a kiosk: nothing is tried and no file is made.
  EXPECT_EQ(failure_text(ask("kiosk_door_open", {{"code", "482913"}})), "this device is not a kiosk");
  EXPECT_FALSE(std::filesystem::exists(door_file()));
  become("kiosk");
  // The same lock object the commands use, so a grant won by calling door_open directly also
  // counts for them.
  auto& lock = state_->kiosk_lock;
  // The time is passed in by hand, which lets the test step through the shut period without
  // sleeping.
  const std::int64_t now = 1'800'000'000;
  // Gives the whole outcome as JSON text, so that a field too many fails the comparison as well.
  // An error is wrapped as a failed answer to reuse failure_text.
  auto attempt = [&](const std::string& code, std::int64_t at) {
    auto outcome = kiosk_lock::door_open(*state_, lock, code, at);
    return outcome ? outcome->dump() : "failed: " + failure_text({false, outcome.error().to_json()});
  };
  // A stale temporary beside the file is never read.
  std::ofstream(dir_.path() / ".kiosk-door.json.a1B2c3") << R"({"misses":9)";
  // Four misses only count; the fifth shuts the door for 60 seconds. The file then holds five
  // misses and the end of the wait, 1800000000 + 60 = 1800000060.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt("000000", now), R"({"kind":"wrong","shutForSecs":null})");
  EXPECT_EQ(attempt("", now), R"({"kind":"wrong","shutForSecs":60})");
  EXPECT_EQ(door_text(), R"({"misses":5,"shutUntilUnix":1800000060})");
  struct stat st {};
  ASSERT_EQ(::stat(door_file().c_str(), &st), 0);
  // The mask drops the file type bits. What remains must be exactly read and write for the owner,
  // with nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Even the right code is turned away while the door is shut, and no grant is given: 60 seconds
  // less the 20 that have passed leaves 40.
  EXPECT_EQ(attempt("482913", now + 20), R"({"kind":"shut","secondsLeft":40})");
  EXPECT_FALSE(lock.require_grant());
  // The end of the wait is already outside it, so the right code opens at exactly 60 seconds.
  // Opening sets the misses back to zero and drops the shut time from the file.
  EXPECT_EQ(attempt("482913", now + 60), R"({"kind":"opened"})");
  EXPECT_EQ(door_text(), R"({"misses":0})");
  EXPECT_TRUE(lock.require_grant());

  // Through the command, the same door.
  EXPECT_EQ(in_window("kiosk_door_open", {{"code", "482913"}}).value, (Json{{"kind", "opened"}}));
}

TEST_F(KioskCommands, WithoutACodeOrAWritableFileTheDoorGrantsNothing) {
  become("kiosk");
  std::ofstream(door_file()) << R"({"misses":7,"shutUntilUnix":5})";
  // With no code set there is nothing to guess, so the attempt is not counted and the seven misses
  // on file stay as they were.
  EXPECT_EQ(in_window("kiosk_door_open", {{"code", "482913"}}).value, (Json{{"kind", "noCode"}}));
  EXPECT_EQ(door_text(), R"({"misses":7,"shutUntilUnix":5})");

  ASSERT_EQ(set_code("482913"), "ok");
  std::filesystem::remove(door_file());
  std::filesystem::create_directory(door_file());  // nothing can be written in its place
  auto refused = in_window("kiosk_door_open", {{"code", "482913"}});
  // The code is right, yet it is refused: an attempt that cannot be written down must not open the
  // door, or the count of misses could be got round by making the file unwritable.
  EXPECT_TRUE(failure_text(refused).starts_with("could not record the attempt: ")) << refused.value;
  EXPECT_FALSE(state_->kiosk_lock.require_grant());
}

TEST_F(KioskCommands, TheLockedWindowClosesOnlyAfterTheDoorAndLeaving) {
  // On a device that is not a kiosk the refused command must leave no lock behind, so the window
  // can still be closed.
  EXPECT_EQ(failure_text(in_window("kiosk_lock_engage")), "this device is not a kiosk");
  EXPECT_FALSE(kiosk_lock::refuse_close_while_locked(state_->kiosk_lock));
  become("kiosk");
  ASSERT_TRUE(in_window("kiosk_lock_engage", Json::object(), "main").ok);
  // The requests are compared as a full list, so their order matters: full screen first, then
  // above other windows.
  EXPECT_EQ(shell_.window_requests(), (std::vector<std::string>{"fullscreen main on", "above main on"}));
  EXPECT_TRUE(kiosk_lock::refuse_close_while_locked(state_->kiosk_lock));
  // Leaving without a grant fails and changes nothing, so the window goes on refusing to close.
  EXPECT_EQ(failure_text(in_window("kiosk_leave", Json::object(), "main")), "the maintenance code has not been entered");
  EXPECT_TRUE(kiosk_lock::refuse_close_while_locked(state_->kiosk_lock));

  ASSERT_EQ(set_code("482913"), "ok");
  ASSERT_EQ(in_window("kiosk_door_open", {{"code", "482913"}}).value, (Json{{"kind", "opened"}}));
  EXPECT_TRUE(kiosk_lock::refuse_close_while_locked(state_->kiosk_lock));  // a grant does not unlock
  ASSERT_TRUE(in_window("kiosk_leave", Json::object(), "main").ok);
  EXPECT_FALSE(kiosk_lock::refuse_close_while_locked(state_->kiosk_lock));
  EXPECT_EQ(shell_.window_requests().back(), "fullscreen main off");
  EXPECT_TRUE(state_->kiosk_lock.require_grant());  // leaving keeps the grant

  // Engaging again ends it.
  ASSERT_TRUE(in_window("kiosk_lock_engage", Json::object(), "main").ok);
  // The grant that outlived leaving does not outlive a new lock; the code has to be entered again
  // for each one.
  EXPECT_EQ(failure_text(in_window("kiosk_leave", Json::object(), "main")), "the maintenance code has not been entered");
}

TEST_F(KioskCommands, PowerRunsSystemctlFromThePathOnlyWithTheGrant) {
  become("kiosk");
  const auto bin = dir_.path() / "bin";
  std::filesystem::create_directories(bin);
  const auto called = dir_.path() / "systemctl.args";
  {
    // The script logs its arguments and exits with the number in the "status" file, so the test
    // can change the result without rewriting it. The block closes the stream before the first
    // run, since Linux will not execute a file that is open for writing.
    std::ofstream script(bin / "systemctl");
    script << "#!/bin/sh\necho \"$@\" >> '" << called.string() << "'\nexit \"$(cat '" << (dir_.path() / "status").string()
           << "')\"\n";
  }
  std::filesystem::permissions(bin / "systemctl", std::filesystem::perms::owner_all);
  std::ofstream(dir_.path() / "status") << "0";
  // Copied into a string because setenv may invalidate the pointer getenv returned; the copy is
  // put back at the end.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  auto power = [&](const char* action) { return failure_text(in_window("kiosk_power", {{"action", action}})); };

  // The grant is checked before anything is started, which the missing log file proves.
  EXPECT_EQ(power("restart_device"), "the maintenance code has not been entered");
  EXPECT_FALSE(std::filesystem::exists(called));
  ASSERT_EQ(set_code("482913"), "ok");
  ASSERT_EQ(in_window("kiosk_door_open", {{"code", "482913"}}).value, (Json{{"kind", "opened"}}));
  EXPECT_EQ(power("restart_device"), "ok");
  EXPECT_EQ(power("shut_down"), "ok");
  std::ofstream(dir_.path() / "status") << "1";
  EXPECT_EQ(power("shut_down"), "systemctl refused (exit status: 1)");
  // Restarting the app goes to the shell and not to systemctl, so it succeeds even while the
  // script reports failure.
  EXPECT_EQ(power("restart_app"), "ok");
  EXPECT_EQ(shell_.restarts, 1);
  ::setenv("PATH", path.c_str(), 1);
  std::ifstream in(called);
  // One reboot and two poweroffs, the second being the call that failed. Neither the attempt
  // without a grant nor restart_app has left a line.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "reboot\npoweroff\npoweroff\n");
}

TEST_F(KioskCommands, TheFactsNameTheDeviceAndTheRouteToTheMaster) {
  EXPECT_EQ(failure_text(in_window("kiosk_device_facts")), "this device is not a kiosk");
  become("kiosk");
  const Json facts = in_window("kiosk_device_facts").value;
  EXPECT_EQ(facts["name"], "Front kiosk");
  EXPECT_EQ(facts["appVersion"], std::string(app::config::kVersion));
  EXPECT_EQ(facts["platform"], "linux");
  EXPECT_EQ(facts["localAddress"], "127.0.0.1");
  // The id matches the profile's device_id. Once the registry has a row for the device, its name
  // there wins over the one in the profile.
  engine().with_conn([](SQLite::Database& conn) {
    conn.exec("INSERT INTO device_registry (id, name, role) VALUES ('kiosk-7', 'Door kiosk', 'kiosk')");
  });
  EXPECT_EQ(in_window("kiosk_device_facts").value.json()["name"], "Door kiosk");
  // In turn: no scheme, an empty port, one above 65535, an unclosed bracket, an IPv6 address, a
  // negative port and a port that is no number. Each gives no address instead of an error.
  for (const char* url : {"127.0.0.1", "https://127.0.0.1:", "https://127.0.0.1:65536", "https://[::1",
                          "https://[::1]", "https://127.0.0.1:-1", "http://127.0.0.1:x"})
    EXPECT_EQ(kiosk_lock::local_address(std::string(url)), std::nullopt) << url;
  // A missing port, a plus sign before the port, a path and a host name are all accepted. The test
  // starts no server on these ports.
  for (const char* url : {"http://127.0.0.1", "https://127.0.0.1:+8443/path", "http://localhost:80"})
    EXPECT_EQ(kiosk_lock::local_address(std::string(url)), "127.0.0.1") << url;
}

TEST_F(KioskCommands, FilmsArriveInPiecesOnTheMasterAndAreReadBack) {
  const std::string film(1000, 'f');
  const auto sha = corvanto::util::sha256_hex(film);
  // Has the shape of a SHA-256 in hex but is not the digest of anything sent below.
  const std::string wrong_sha(64, 'a');
  auto b64 = [](const std::string& bytes) {
    return corvanto::images::to_base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  };
  EXPECT_EQ(ok("kiosk_media_begin", {{"sha", sha}}), nullptr);
  // The answer is the total held so far, which is also the offset the next piece must have: 600
  // now, 1000 after the second piece.
  EXPECT_EQ(ok("kiosk_media_append", {{"sha", sha}, {"offset", 0}, {"base64", b64(film.substr(0, 600))}}), 600);
  EXPECT_EQ(failure_text(ask("kiosk_media_append", {{"sha", sha}, {"offset", 0}, {"base64", b64("x")}})),
            "the piece does not follow what is already here");
  // The offset is right this time, so only the encoding can be at fault. That the next piece still
  // fits at 600 shows that neither refused piece was stored.
  EXPECT_EQ(failure_text(ask("kiosk_media_append", {{"sha", sha}, {"offset", 600}, {"base64", "%%"}})),
            "media bytes are not valid base64");
  EXPECT_EQ(ok("kiosk_media_append", {{"sha", sha}, {"offset", 600}, {"base64", b64(film.substr(600))}}), 1000);
  EXPECT_EQ(ok("kiosk_media_held", {{"shas", {sha}}}), Json::array());  // a part does not count
  EXPECT_EQ(ok("kiosk_media_finish", {{"sha", sha}}), true);
  // Pairs of digest and size in the order asked for: a name given twice is answered twice, and one
  // that is not held is left out.
  EXPECT_EQ(ok("kiosk_media_held", {{"shas", {sha, wrong_sha, sha}}}), Json::array({Json::array({sha, 1000}), Json::array({sha, 1000})}));
  // A read past the end is cut short, so 100 bytes from 990 give the last 10. Starting exactly at
  // the end gives null.
  EXPECT_EQ(ok("kiosk_media_read", {{"sha", sha}, {"offset", 990}, {"len", 100}}), b64(film.substr(990)));
  EXPECT_EQ(ok("kiosk_media_read", {{"sha", sha}, {"offset", 1000}, {"len", 1}}), nullptr);
  EXPECT_EQ(ok("kiosk_media_fetch", {{"sha", sha}}), true);  // the master holds it: nothing is asked
  EXPECT_EQ(ok("kiosk_media_fetch", {{"sha", wrong_sha}}), false);

  // A piece of 8 MiB passes, one byte more is refused before anything else.
  const std::string big(8388608, 'b');
  // No begin was sent for this name; a first piece at offset 0 is enough.
  EXPECT_EQ(ok("kiosk_media_append", {{"sha", wrong_sha}, {"offset", 0}, {"base64", b64(big)}}), 8388608);
  EXPECT_EQ(failure_text(ask("kiosk_media_append",
                             {{"sha", wrong_sha}, {"offset", 8388608}, {"base64", b64(big + "b")}})),
            "the file is larger than a film may be");
  // What arrived is not what was named: false, and neither part nor film is left.
  EXPECT_EQ(ok("kiosk_media_finish", {{"sha", wrong_sha}}), false);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "kiosk-media" / (wrong_sha + ".part")));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "kiosk-media" / wrong_sha));
  // With nothing to keep, the one finished film is removed and counted. The failed upload adds
  // nothing to the count.
  EXPECT_EQ(ok("kiosk_media_prune", {{"keep", Json::array()}}), 1);
}

}  // namespace
