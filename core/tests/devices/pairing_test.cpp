// Pairing on the master: the one live code and its limits, new rows and rejoins, and the token
// check every device request passes.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devices_fixture.hpp"
#include "engine/devices/devices.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"

namespace devices_test {
namespace {

using records::RejectionCode;
// Pairs devices with a running master and checks the result in the registry rows, the event log,
// the captured log lines and authenticate_device. Most tests mint a code, send it through
// pair_device and then look at what changed or stayed; two plain tests cover drawing a code and
// reading a request without an engine. Two clocks are in play: mono ages pairing codes, while
// clock moves the wall time written to last_seen_at. Wrong, replaced, withdrawn and timed-out
// codes all get this same answer, so a caller cannot tell them apart.
constexpr std::string_view kWrongCode = "invalid or expired pairing code";
// The text logged when the guesses came without an address. With an address the line ends in "for"
// and that address, so an exact comparison tells the two apart.
constexpr std::string_view kWithdrawn = "pairing: 5 wrong codes — the live code is withdrawn";

// A code other than the live one, of the same shape.
std::string other_than(const std::string& code) { return code == "000000" ? "000001" : "000000"; }

// A drawn number such as 42 has to come out as 000042; without the padding it would fail the
// length check.
TEST(PairingCodes, EveryCodeHasSixDigitsLeadingZerosKept) {
  bool short_number_seen = false;
  for (int i = 0; i < 2000; ++i) {
    const std::string code = engine::random_pairing_code();
    ASSERT_EQ(code.size(), 6u) << code;
    ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    short_number_seen = short_number_seen || code[0] == '0';
  }
  // About one code in ten starts with a zero; two thousand without one would mean it is cut.
  EXPECT_TRUE(short_number_seen);
}

TEST(PairRequests, AreReadStrictlyWithoutQuotingACode) {
  // Platform and form factor are left out, so this also shows that they are optional.
  auto read = engine::read_pair_request(
      R"({"code":"123456","deviceName":"Till","role":"terminal","appVersion":"1.0","installId":"i"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->install_id, std::optional<std::string>("i"));
  struct Case {
    const char* text;
    const char* path;
  };
  // A value of the wrong type is reported at its field, while an unknown, repeated or missing
  // field is reported with an empty path, for the object as a whole.
  const Case refused[] = {
      {R"({"code":123456,"deviceName":"Till","role":"terminal","appVersion":"1.0"})", "code"},
      {R"({"code":["123456"],"deviceName":"Till","role":"terminal","appVersion":"1.0"})", "code"},
      {R"({"code":"1","deviceName":"Till","role":"terminal","appVersion":"1.0","extra":1})", ""},
      {R"({"code":"1","deviceName":"Till","deviceName":"Bar","role":"terminal","appVersion":"1.0"})", ""},
      {R"({"code":"1","role":"terminal","appVersion":"1.0"})", ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    auto r = engine::read_pair_request(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().path, c.path);
    // A rejected body may hold a live code, so the error text must not repeat the value. The first
    // two cases carry 123456 and give this check its force.
    EXPECT_EQ(r.error().text().find("123456"), std::string::npos) << r.error().text();
  }
}

TEST_F(DeviceVenue, MintingAgainRefusesTheOldCode) {
  const std::string first = engine().devices().generate_pairing_code();
  const std::string second = engine().devices().generate_pairing_code();
  // Two draws can give the same code. The first would then still be live and the refusals below
  // would not hold.
  if (first == second) GTEST_SKIP() << "the same code was drawn twice";
  auto refused = engine().devices().pair_device(request(first));
  EXPECT_EQ(code_of(refused), RejectionCode::Unauthenticated);
  EXPECT_EQ(message_of(refused), kWrongCode);
  EXPECT_FALSE(engine().devices().pairing_code_alive(first));
  EXPECT_TRUE(engine().devices().pairing_code_alive(second));
  // The failed try with the old code did not use up the new one.
  EXPECT_TRUE(engine().devices().pair_device(request(second)));
}

TEST_F(DeviceVenue, FourWrongCodesThenTheRightOneIsAdmittedAndTheCountStartsAgain) {
  util::LogCapture logs;
  const std::string code = engine().devices().generate_pairing_code();
  // Four is one below the limit of 5. other_than gives a well-formed code, so each try fails as a
  // wrong code and not on its shape.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(code_of(engine().devices().pair_device(request(other_than(code)))), RejectionCode::Unauthenticated);
  ASSERT_TRUE(engine().devices().pair_device(request(code)));
  // Counted from 0 again: a fifth wrong code in all withdraws nothing.
  EXPECT_FALSE(engine().devices().pair_device(request(other_than(code))));
  // Without the reset this would have been the fifth wrong code and the withdrawal line would be
  // in the log.
  for (const auto& line : logs.messages()) EXPECT_NE(line, kWithdrawn);
}

TEST_F(DeviceVenue, TheFifthWrongCodeWithdrawsTheLiveOne) {
  // Capturing has to begin before the guesses, since the withdrawal is logged during the fifth
  // one.
  util::LogCapture logs;
  const std::string code = engine().devices().generate_pairing_code();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(engine().devices().pair_device(request(other_than(code))));
  const auto messages = logs.messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kWithdrawn)), 1);
  // Even the right code is now refused, with the same words as a wrong one.
  EXPECT_EQ(message_of(engine().devices().pair_device(request(code))), kWrongCode);
  // The master has a row of its own, so a count of 1 means that no device was added.
  EXPECT_EQ(one("SELECT COUNT(*) FROM device_registry"), "1") << "only the master";
  // Neither the code nor anything else secret reached the log.
  for (const auto& line : logs.messages()) EXPECT_EQ(line.find(code), std::string::npos) << line;
}

// A stranger guessing from one address withdraws the code from that address, not from the till
// that was handed it; guessing spread over many addresses still ends the code for everyone.
TEST_F(DeviceVenue, WrongCodesAreCountedByTheAddressTheyCameFrom) {
  util::LogCapture logs;
  const std::string code = engine().devices().generate_pairing_code();
  // The fifth guess withdraws the code for this address. The two after it must not log the
  // withdrawal again, which the count of 1 below checks.
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(engine().devices().pair_device(request(other_than(code)), "10.0.0.66"));
  EXPECT_EQ(message_of(engine().devices().pair_device(request(code), "10.0.0.66")), kWrongCode) << "withdrawn from it";
  const auto messages = logs.messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       std::string("pairing: 5 wrong codes — the live code is withdrawn for 10.0.0.66")),
            1);
  // This asks about the code as a whole, without an address, so it stays true while one address is
  // shut out.
  EXPECT_TRUE(engine().devices().pairing_code_alive(code));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(engine().devices().pair_device(request(other_than(code)), "10.0.0.7"));
  EXPECT_TRUE(engine().devices().pair_device(request(code), "10.0.0.7")) << "four of its own wrong codes withdraw nothing";

  const std::string next = engine().devices().generate_pairing_code();
  // One wrong guess from each of as many addresses as the table holds. None comes near 5 guesses,
  // so the code stays live.
  for (std::size_t i = 0; i < engine::kPairingGuessingAddresses; ++i)
    EXPECT_FALSE(engine().devices().pair_device(request(other_than(next)), "10.1.0." + std::to_string(i)));
  EXPECT_TRUE(engine().devices().pairing_code_alive(next));
  // An address not yet in the full table. It cannot be counted separately, so the code ends for
  // everyone instead of allowing uncounted guesses.
  EXPECT_FALSE(engine().devices().pair_device(request(other_than(next)), "10.2.0.1"));
  EXPECT_FALSE(engine().devices().pairing_code_alive(next)) << "an address more than the table holds";
}

TEST_F(DeviceVenue, ACodeLastsThreeHundredSeconds) {
  const std::string code = engine().devices().generate_pairing_code();
  mono += 299s;
  EXPECT_TRUE(engine().devices().pairing_code_alive(code));
  // The limit is exclusive: at 299 seconds the code works, at exactly 300 it has ended.
  mono += 1s;
  EXPECT_FALSE(engine().devices().pairing_code_alive(code));
  EXPECT_EQ(message_of(engine().devices().pair_device(request(code))), kWrongCode);
}

TEST_F(DeviceVenue, EachCodeJoinsOnlyItsOwnKind) {
  add_staff({"ada", "Ada", "owner"});
  const std::string code = engine().devices().generate_pairing_code();
  // The code is right but of the wrong kind, so the refusal is Forbidden, not Unauthenticated, and
  // the code survives for the till below.
  auto agent = engine().devices().pair_device(request(code, "Helper", "agent"));
  EXPECT_EQ(code_of(agent), RejectionCode::Forbidden);
  EXPECT_EQ(message_of(agent), "this code was minted to join a device, not to connect an assistant");
  auto till = engine().devices().pair_device(request(code));
  ASSERT_TRUE(till) << "the refusal left the code live";
  EXPECT_EQ(nullable(till->device_id, "actor_staff_id"), "NULL");

  auto assistant_code = engine().devices().generate_agent_pairing_code("ada");
  ASSERT_TRUE(assistant_code);
  // The reverse mix-up is refused too and also leaves its code live, as the assistant pairs with
  // it next.
  EXPECT_EQ(message_of(engine().devices().pair_device(request(*assistant_code))),
            "this code was minted to connect an assistant, not to join a device");
  auto assistant = engine().devices().pair_device(request(*assistant_code, "Helper", "agent"));
  ASSERT_TRUE(assistant);
  // The person is fixed when the code is minted and is copied to the device's row at pairing; the
  // request itself does not name anyone.
  EXPECT_EQ(column(assistant->device_id, "actor_staff_id"), "ada");
  EXPECT_EQ(*engine().devices().agent_actor(assistant->device_id), std::optional<std::string>("ada"));
  // The outer result holds a value and the inner optional is empty: the lookup worked, and a till
  // acts for nobody.
  EXPECT_EQ(*engine().devices().agent_actor(till->device_id), std::nullopt);

  add_staff({"nia", "Nia", "nobody-role"});
  // An account that is inactive and has a role of no standing gets no code at all, so the refusal
  // comes at minting, before any pairing.
  exec("UPDATE staff SET active = 0 WHERE id = 'nia'");
  EXPECT_EQ(message_of(engine().devices().generate_agent_pairing_code("nia")),
            "an assistant acts as the person who connects it, and this account holds nothing");
}

TEST_F(DeviceVenue, RequestsAreCheckedBeforeTheCodeIsTried) {
  const std::string sixty_four(64, 'x');
  const std::string emoji_64 = [] {
    std::string s;
    // Each takes 4 bytes in UTF-8 and 2 units in UTF-16, so the name is 256 bytes or 128 units
    // long. A limit counted in either would refuse it; it passes because characters are counted.
    for (int i = 0; i < 64; ++i) s += "\xF0\x9F\x8D\x95";  // one character outside the basic plane
    return s;
  }();
  // Both names are exactly at the limit and must be stored whole, not cut.
  EXPECT_EQ(column(pair(request("", sixty_four)).device_id, "name"), sixty_four);
  EXPECT_EQ(column(pair(request("", emoji_64)).device_id, "name"), emoji_64);
  struct Case {
    const char* what;
    engine::PairRequest request;
    std::string message;
  };
  auto platform_65 = request("", "Till");
  platform_65.platform = std::string(65, 'p');
  auto version_65 = request("", "Till");
  version_65.app_version = std::string(65, '1');
  // Each request has one fault, so its message shows which check refused it. The role must match
  // exactly, in lower case, and master is not a role a device can pair as.
  const Case cases[] = {
      {"a 65-character name", request("", std::string(65, 'x')), "a device name is at most 64 characters"},
      {"a 65-character version", version_65, "a app version is at most 64 characters"},
      {"a 65-character platform", platform_65, "a platform is at most 64 characters"},
      {"a master", request("", "Till", "master"), "role must be terminal, kds, display, kiosk or agent"},
      {"a capital letter", request("", "Till", "Terminal"), "role must be terminal, kds, display, kiosk or agent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = c.request;
    // A fresh code for each case, so the check after the refusal speaks about this request alone.
    r.code = engine().devices().generate_pairing_code();
    EXPECT_EQ(message_of(engine().devices().pair_device(r)), c.message);
    EXPECT_TRUE(engine().devices().pairing_code_alive(r.code)) << "the code was not tried";
  }
}

TEST_F(DeviceVenue, ANewRowHoldsWhatTheDeviceSaidAndOnlyTheTokensHash) {
  auto phone = request("", "Ana's phone");
  phone.form_factor = "phone";
  const auto answer = pair(phone);
  // 36 characters is the length of a UUID in text form, and 64 hex digits make a 32-byte token.
  EXPECT_EQ(answer.device_id.size(), 36u);
  EXPECT_EQ(answer.device_token.size(), 64u);
  EXPECT_EQ(answer.device_token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The name comes from the venue.name setting the fixture stores, and the epoch from the engine's
  // copies.
  EXPECT_EQ(answer.venue, (engine::VenueInfo{"Rosa", engine().copies().epoch()}));
  EXPECT_EQ(answer.master_device_id, engine().devices().master_device_id());
  EXPECT_EQ(answer.device_name, std::optional<std::string>("Ana's phone"));
  EXPECT_FALSE(answer.rejoined);
  EXPECT_FALSE(answer.cert_sha256);
  // The registry keeps the SHA-256 of the token, so the answer to pairing is the one place where
  // the device gets the token itself. Last seen starts at the moment of pairing, and the missing
  // install id is stored as NULL.
  EXPECT_EQ(rows("SELECT role, lan_token_hash, active, last_seen_at, app_version, platform, form_factor, "
                 "payments, install_id FROM device_registry WHERE id = '" + answer.device_id + "'"),
            (support::Rows{{"terminal", util::sha256_hex(answer.device_token), "1", "2026-03-14T12:00:00.125Z",
                            "1.2.0", "linux", "phone", R"({"options":[]})", "NULL"}}));
  // Exactly one event is recorded, and it carries the id, name and role but not the token.
  EXPECT_EQ(device_events(),
            (support::Rows{{"device.paired", R"({"deviceId":")" + answer.device_id +
                                                 R"(","name":"Ana's phone","role":"terminal"})"}}));

  // A terminal on a tablet starts with NULL payments, where the phone above got an explicit empty
  // list of options. NULL and an empty list are therefore different states.
  auto tablet = request("", "Tab");
  tablet.form_factor = "tablet";
  const auto tab = pair(tablet).device_id;
  EXPECT_EQ(nullable(tab, "form_factor") + " " + nullable(tab, "payments"), "NULL NULL");
}

TEST_F(DeviceVenue, KioskNamesAreMadeUnique) {
  const auto first = paired("Kiosk", "kiosk");
  // Trimmed and compared without regard to case, this clashes with the first name and gets a
  // number, but it keeps its own lower-case spelling.
  const auto second = paired("kiosk ", "kiosk");
  // A blank name falls back to Kiosk. That name and number 2 are taken, so it becomes Kiosk 3.
  const auto blank = paired("  ", "kiosk");
  EXPECT_EQ(column(first, "name"), "Kiosk");
  EXPECT_EQ(column(second, "name"), "kiosk 2");
  EXPECT_EQ(column(blank, "name"), "Kiosk 3");
  // A revoked kiosk no longer holds its name.
  ASSERT_TRUE(engine().devices().revoke_device(first));
  // The plain name is free again although the numbered kiosks are still active.
  EXPECT_EQ(column(paired("Kiosk", "kiosk"), "name"), "Kiosk");
}

TEST_F(DeviceVenue, ARejoinTakesOverTheRowOfItsInstallation) {
  // Set before the rejoin, because the file read further down is written when the old token ends.
  ASSERT_TRUE(engine().devices().set_revocation_register(revocations::Register::in_dir(dir())));
  auto first = request("", "Bar till");
  // Stored trimmed, so the plain install-1 sent later finds this row.
  first.install_id = "  install-1 ";
  const auto before = pair(first);
  // Members left empty here do not appear in the stored JSON, as the comparison after the rejoin
  // shows.
  ASSERT_TRUE(engine().devices().set_device_policy(before.device_id, {records::DeviceLeave::manager, std::nullopt, false, std::nullopt}));
  ASSERT_TRUE(engine().devices().set_device_payments(before.device_id, engine::DevicePayments{{"card"}}));
  // Subscribed before the rejoin so that the message about the ended token is not missed.
  auto revoked = engine().live().subscribe_revoked();

  // A rejoin ignores the name the device sends; the row keeps Bar till, and the answer tells the
  // device so. The app version, by contrast, is updated.
  auto again = request("", "Some other name");
  again.install_id = "install-1";
  again.app_version = "1.3.0";
  const auto after = pair(again);
  EXPECT_TRUE(after.rejoined);
  EXPECT_EQ(after.device_id, before.device_id);
  EXPECT_EQ(after.device_name, std::optional<std::string>("Bar till"));
  // The master and the one till: the rejoin added no row.
  EXPECT_EQ(one("SELECT COUNT(*) FROM device_registry"), "2");
  EXPECT_EQ(column(after.device_id, "lan_token_hash"), util::sha256_hex(after.device_token));
  EXPECT_EQ(column(after.device_id, "app_version"), "1.3.0");
  EXPECT_EQ(column(after.device_id, "policy"), R"({"leave":"manager","biometrics":false})") << "same role keeps it";
  EXPECT_EQ(column(after.device_id, "payments"), R"({"options":["card"]})");
  // The old token is ended for good and the device's open streams are told.
  EXPECT_EQ(*engine().devices().authenticate_device(before.device_token), std::nullopt);
  EXPECT_EQ(revoked.try_receive().value_or(""), before.device_id);
  std::ifstream file(dir() / "revoked-devices.json");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find(util::sha256_hex(before.device_token)), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find(before.device_token), std::string::npos) << "only hashes are kept";
  EXPECT_EQ(device_events().back()[0], "device.paired");

  auto as_kds = again;
  // Policy and payments were set for a terminal. Under another role they are dropped, while the
  // device keeps its id.
  as_kds.role = "kds";
  const auto kds = pair(as_kds);
  EXPECT_EQ(kds.device_id, before.device_id);
  EXPECT_EQ(nullable(kds.device_id, "policy") + " " + nullable(kds.device_id, "payments"), "NULL NULL")
      << "another role clears the policy and resets the payments";
  EXPECT_EQ(column(kds.device_id, "role"), "kds");
}

TEST_F(DeviceVenue, AnInstallIdOutsideOneToSixtyFourBytesIsNoInstallation) {
  // One id is a byte too long and the other is empty once trimmed. Both are treated as no id, and
  // the request is not refused.
  for (std::string id : {std::string(65, 'i'), std::string("   ")}) {
    auto r = request("", "Till");
    r.install_id = id;
    EXPECT_FALSE(pair(r).rejoined);
    // Sending the same id again still makes a new device. Two ids paired twice each give the 4
    // rows counted below.
    EXPECT_FALSE(pair(r).rejoined);
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM device_registry WHERE install_id IS NULL AND role = 'terminal'"), "4");
}

TEST_F(DeviceVenue, APairingOrRejoinWhoseEventFailsChangesNoRow) {
  auto known = request("", "Bar");
  known.install_id = "install-1";
  const auto bar = pair(known);
  // Taken after Bar is paired and before events are refused, so it is the state that both failed
  // attempts must leave behind.
  const auto before = rows("SELECT * FROM device_registry ORDER BY id");
  refuse_events();
  auto fresh = request(engine().devices().generate_pairing_code());
  fresh.install_id = "install-9";
  // The new row and its event stand or fall together. A row kept without its event would be an
  // active device that never got its token.
  EXPECT_FALSE(engine().devices().pair_device(fresh));
  // The rejoin also changes the role, so a half-done update would show in the role or the token
  // hash.
  known.code = engine().devices().generate_pairing_code();
  known.role = "kds";
  EXPECT_FALSE(engine().devices().pair_device(known));
  EXPECT_EQ(rows("SELECT * FROM device_registry ORDER BY id"), before)
      << "no active row whose token nobody received";
  EXPECT_EQ(*engine().devices().authenticate_device(bar.device_token), std::optional<std::string>(bar.device_id))
      << "the old token still works";
}

TEST_F(DeviceVenue, ATokenLetsItsActiveDeviceInAndIsSeenOnceAMinute) {
  const auto till = pair(request(""));
  const std::string first_seen = column(till.device_id, "last_seen_at");
  // last_seen_at is written only when the stored time is at least 60 seconds old, which spares a
  // write on each request. At 59 seconds the token is accepted and the row is left alone.
  clock.advance(59s);
  EXPECT_EQ(*engine().devices().authenticate_device(till.device_token), std::optional<std::string>(till.device_id));
  EXPECT_EQ(column(till.device_id, "last_seen_at"), first_seen) << "seen under a minute ago";
  // Now exactly 60 seconds after pairing, so the time moves from 12:00:00.125 to 12:01:00.125.
  clock.advance(1s);
  EXPECT_EQ(*engine().devices().authenticate_device(till.device_token), std::optional<std::string>(till.device_id));
  EXPECT_EQ(column(till.device_id, "last_seen_at"), "2026-03-14T12:01:00.125Z");
  // A time that cannot be parsed must neither lock the device out nor stay for good; the next
  // request overwrites it.
  exec("UPDATE device_registry SET last_seen_at = 'yesterday' WHERE id = '" + till.device_id + "'");
  EXPECT_TRUE(*engine().devices().authenticate_device(till.device_token));
  EXPECT_EQ(column(till.device_id, "last_seen_at"), "2026-03-14T12:01:00.125Z") << "unreadable counts as old";

  // The token is compared as sent, without trimming, so one extra space makes it unknown.
  EXPECT_EQ(*engine().devices().authenticate_device(till.device_token + " "), std::nullopt);
  // The stored value is a hash of the token, so sending it back hashes it again and matches no
  // row. Reading the registry does not give a way in.
  EXPECT_EQ(*engine().devices().authenticate_device(util::sha256_hex(till.device_token)), std::nullopt)
      << "the stored hash is no token";
  // The token is unchanged, but revoking ends its use at once.
  ASSERT_TRUE(engine().devices().revoke_device(till.device_id));
  EXPECT_EQ(*engine().devices().authenticate_device(till.device_token), std::nullopt);
}

TEST_F(DeviceVenue, ADeviceIsKnownByItsRowOrItsEndInTheLog) {
  const auto till = paired();
  EXPECT_TRUE(*engine().devices().device_ever_known(till));
  ASSERT_TRUE(engine().devices().revoke_device(till));
  // Revoking records the end of the device in the log before forgetting deletes its row, so the id
  // can still be recognised afterwards.
  ASSERT_TRUE(engine().devices().forget_device(till));
  EXPECT_EQ(one("SELECT COUNT(*) FROM device_registry WHERE id = '" + till + "'"), "0");
  EXPECT_TRUE(*engine().devices().device_ever_known(till));
  // An id with neither a row nor an event. The lookup itself succeeds and answers false.
  EXPECT_FALSE(*engine().devices().device_ever_known("0190c0de-0000-7000-8000-000000000000"));
}

}  // namespace
}  // namespace devices_test
