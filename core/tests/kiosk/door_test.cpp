/*
 * Exercises a code-locked door whose state is a plain value: an attempt takes the present file,
 * the stored record, the typed code and the time, and hands back an outcome together with the file
 * to keep. The tests carry misses forward by passing each returned file into a later attempt. Time
 * is an argument in Unix seconds, so a wait is crossed by adding to it.
 */
#include <gtest/gtest.h>

#include "engine/kiosk/door.hpp"
#include "pin/pin.hpp"
#include "util/digest.hpp"

using namespace corvanto;
using kiosk_door::DoorFile;
using kiosk_door::DoorOutcome;

namespace {

const std::string kCode = "482913";
// The record is made over the SHA-256 hex of the code while matches is handed the typed digits, so
// matches has to take the digest itself.
std::string code_record() { return pin::store_at_cost(util::sha256_hex(kCode), 1); }

std::string outcome_text(const DoorOutcome& outcome) { return kiosk_door::to_json(outcome).dump(); }

}  // namespace

TEST(KioskDoor, TheShutLengthDoublesFromTheFifthMissUpToAnHour) {
  // Five misses give 60 seconds and each further one doubles it: ten give 60 * 32 = 1920, eleven
  // would give 3840 and are cut to 3600. Plain doubling would overflow on the last row, which must
  // still give 3600.
  const std::pair<std::uint32_t, std::optional<std::uint32_t>> table[] = {
      {0, {}}, {4, {}}, {5, 60}, {6, 120}, {7, 240}, {8, 480}, {9, 960}, {10, 1920}, {11, 3600}, {21, 3600},
      {22, 3600}, {4294967295u, 3600}};
  for (auto [misses, shut] : table) EXPECT_EQ(kiosk_door::lock_after(misses), shut) << misses;
}

TEST(KioskDoor, OnlyTheCodeOpensOnlyAProperRecord) {
  const auto record = code_record();
  EXPECT_TRUE(kiosk_door::matches(record, kCode));
  const auto eight = pin::store_at_cost(util::sha256_hex("12345678"), 1);
  EXPECT_TRUE(kiosk_door::matches(eight, "12345678"));
  // "482913000" begins with the right code, and "+48291" has six characters and would pass as a
  // number.
  for (const char* typed : {"48291", "482913000", "48291a", " 482913", "+48291", "", "482914"})
    EXPECT_FALSE(kiosk_door::matches(record, typed)) << typed;
  // The older bare digest form opens nothing, not even with its own code.
  EXPECT_FALSE(kiosk_door::matches(util::sha256_hex(kCode), kCode));
  EXPECT_FALSE(kiosk_door::matches("garbage", kCode));
}

TEST(KioskDoor, MissesShutTheDoorAndTheRightCodeOpensItOnlyOnceTheWaitIsOver) {
  const auto record = code_record();
  DoorFile file;
  std::int64_t now = 1'700'000'000;
  for (int i = 0; i < 4; ++i) {
    auto a = kiosk_door::attempt(file, record, "000000", now);
    EXPECT_EQ(outcome_text(a.outcome), R"({"kind":"wrong","shutForSecs":null})");
    file = a.file;
  }
  auto fifth = kiosk_door::attempt(file, record, "12345", now);
  EXPECT_EQ(outcome_text(fifth.outcome), R"({"kind":"wrong","shutForSecs":60})");
  EXPECT_EQ(records::to_text(fifth.file), R"({"misses":5,"shutUntilUnix":1700000060})");
  auto shut = kiosk_door::attempt(fifth.file, record, kCode, now + 15);
  EXPECT_EQ(outcome_text(shut.outcome), R"({"kind":"shut","secondsLeft":45})");
  // Even the right code is turned away during the wait, and the try neither adds a miss nor moves
  // the end.
  EXPECT_EQ(shut.file, fifth.file);
  // The wait is over at exactly its last second. This sixth miss shuts the door until now + 180.
  auto later = kiosk_door::attempt(fifth.file, record, "999999", now + 60);
  EXPECT_EQ(outcome_text(later.outcome), R"({"kind":"wrong","shutForSecs":120})");
  auto opened = kiosk_door::attempt(later.file, record, kCode, now + 181);
  EXPECT_EQ(outcome_text(opened.outcome), R"({"kind":"opened"})");
  EXPECT_EQ(records::to_text(opened.file), R"({"misses":0})");
}

TEST(KioskDoor, NoCodeChangesNothingAndAnUnreadableFileIsOneMissFromShut) {
  const DoorFile old{.misses = 7, .shut_until_unix = 10};
  for (const std::optional<std::string>& stored : {std::optional<std::string>(), std::optional<std::string>("")}) {
    auto a = kiosk_door::attempt(old, stored, kCode, 100);
    EXPECT_EQ(outcome_text(a.outcome), R"({"kind":"noCode"})");
    EXPECT_EQ(a.file, old);
  }
  EXPECT_EQ(kiosk_door::read_door_file(std::nullopt), DoorFile{});
  // Four misses are assumed here, so the next wrong code is the fifth and shuts the door for 60
  // seconds.
  for (const char* text : {"not json", R"({"shutUntilUnix":5})", R"({"misses":1,"misses":2})", R"({"misses":-1})"}) {
    const auto file = kiosk_door::read_door_file(std::string(text));
    EXPECT_EQ(file, DoorFile{.misses = 4}) << text;
    EXPECT_EQ(outcome_text(kiosk_door::attempt(file, code_record(), "000000", 100).outcome),
              R"({"kind":"wrong","shutForSecs":60})");
  }
  EXPECT_EQ(kiosk_door::read_door_file(std::string(R"({"extra":true,"shutUntilUnix":9,"misses":3})")),
            (DoorFile{.misses = 3, .shut_until_unix = 9}));
}
