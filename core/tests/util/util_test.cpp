#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "util/calendar_date.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

using namespace corvanto::util;

// The digest's context is kept between calls: each call must still hash its own bytes alone, as
// the stored command digests and PIN proofs were made.
TEST(Digest, EachCallHashesItsOwnBytesAlone) {
  const std::string million(1'000'000, 'a');
  const std::pair<std::string_view, const char*> known[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& [bytes, hex] : known) EXPECT_EQ(sha256_hex(bytes), hex) << bytes.size();
}

TEST(Uuid, VersionsVariantAndShape) {
  const std::regex v7("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  const std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(std::regex_match(uuid_v7(), v7));
  EXPECT_TRUE(std::regex_match(uuid_v4(), v4));
}

TEST(Uuid, V7MintedInOrderSortInOrderAndAreUnique) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20000; ++i) ids.push_back(uuid_v7());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

// Ids are drawn from a block of random bytes kept in memory, which a forked child inherits: the
// child must not hand out the ids its parent hands out next.
TEST(Uuid, AForkedChildDrawsOtherIdsThanItsParent) {
  (void)uuid_v4();  // the block drawn, and most of it left for the next ids
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string id = uuid_v4();
    _exit(write(pipe_ends[1], id.data(), id.size()) == static_cast<ssize_t>(id.size()) ? 0 : 1);
  }
  close(pipe_ends[1]);
  const std::string parents = uuid_v4();
  std::string childs(36, '\0');
  ASSERT_EQ(read(pipe_ends[0], childs.data(), childs.size()), 36);
  close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(childs, parents);
}

TEST(Uuid, V5IsTheStandardNameBasedId) {
  // The DNS namespace and "python.org": the usual published example.
  const std::string dns = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
  EXPECT_EQ(uuid_v5(dns, "python.org"), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
  EXPECT_NE(uuid_v5(dns, "python.org"), uuid_v5(dns, "python.orh"));
  EXPECT_THROW(uuid_v5("not-a-uuid", "x"), std::invalid_argument);
}

TEST(Time, FormatsUtcWithThreeDecimals) {
  auto t = parse_rfc3339("2026-03-29T01:30:05.1234+02:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(rfc3339_millis(*t), "2026-03-28T23:30:05.123Z");
  EXPECT_EQ(rfc3339_millis(*parse_rfc3339("2026-01-02T03:04:05Z")), "2026-01-02T03:04:05.000Z");
}

TEST(Time, ReadsEveryYearTheTextCanHold) {
  const std::pair<const char*, const char*> cases[] = {
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z"},
      {"1000-06-15T12:00:00+01:00", "1000-06-15T11:00:00.000Z"},
      // Either side of what a count of nanoseconds could hold.
      {"1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43.145Z"},
      {"2262-04-11T23:47:16.854775808Z", "2262-04-11T23:47:16.854Z"},
      {"9999-12-31T23:59:59.9999Z", "9999-12-31T23:59:59.999Z"},
      // Before 1970 the fraction is still floored, not cut towards 1970.
      {"1969-12-31T23:59:59.9996Z", "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& [text, written] : cases) {
    auto t = parse_rfc3339(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(rfc3339_millis(*t), written) << text;
  }
  EXPECT_EQ(rfc3339_millis(kFirstRecordable), "0001-01-01T00:00:00.000Z");
  EXPECT_EQ(rfc3339_millis(kLastRecordable), "9999-12-31T23:59:59.999Z");
  // An offset may carry a text's instant out of the recordable span; it is read all the same.
  EXPECT_LT(*parse_rfc3339("0001-01-01T00:30:00+01:00"), kFirstRecordable);
  EXPECT_GT(*parse_rfc3339("9999-12-31T23:59:59-23:59"), kLastRecordable);
}

TEST(Time, RefusesWhatIsNotAnInstant) {
  for (const char* bad : {"", "2026-01-02", "2026-01-02T03:04:05", "2026-02-30T00:00:00Z",
                          "2026-01-02T03:04:05.Z", "2026-01-02T03:04:05Z ", "2026-01-02 03:04:05Z",
                          "2026-01-02T24:00:00Z", "2026-01-02T03:04:05+2:00"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

namespace {
std::expected<int, std::string> half(int v) {
  if (v % 2) return std::unexpected("odd " + std::to_string(v));
  return v / 2;
}
std::expected<int, std::string> quarter(int v) {
  int h = TRY(half(v));
  return TRY(half(h));
}
}  // namespace

TEST(CalendarDate, ReadsOnlyTheFullDashedShapeOfARealDay) {
  const auto day = parse_calendar_date("2024-02-29");
  ASSERT_TRUE(day);
  EXPECT_EQ(*day, date::year{2024} / 2 / 29);
  EXPECT_TRUE(parse_calendar_date("0000-01-01"));
  for (const char* odd : {"2023-02-29", "2024-13-01", "2024-00-10", "2024x01x05", "24-1-5", "2024-1-5",
                          "+2024-01-05", " 2024-01-05", "2024-01-05 ", "2024-01-05T00:00", "", "2024-01-0x"})
    EXPECT_FALSE(parse_calendar_date(odd)) << odd;
}

TEST(Try, PassesValuesAndReturnsTheFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  EXPECT_EQ(quarter(6).error(), "odd 3");
}

TEST(Log, CaptureSeesLinesOfEveryModuleLogger) {
  LogCapture capture;
  logger("corvanto_pos_core::test_a")->info("first {}", 1);
  logger("corvanto_pos_core::test_b")->warn("second");
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].logger, "corvanto_pos_core::test_a");
  EXPECT_EQ(lines[0].message, "first 1");
  EXPECT_EQ(lines[1].level, spdlog::level::warn);
  EXPECT_EQ(capture.messages("corvanto_pos_core::test_b"), std::vector<std::string>{"second"});
}
