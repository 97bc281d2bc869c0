/*
 * Checks two small readers against tables of inputs: the venue's epoch, kept as text in sync_state
 * and read through an opened database, and the digits of a phone number, worked out without one.
 * Text that is not exactly a number in range reads as epoch 0, and so does a missing row, while a
 * query that fails has to come back as an error.
 */
#include <optional>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "projection/phone_digits.hpp"
#include "support/venue.hpp"

using namespace corvanto;

TEST(VenueEpoch, ReadsOnlyASignedDecimalThatFits) {
  support::VenueFile fresh;
  auto conn = fresh.open();
  struct Case {
    std::optional<std::string> stored;  // nothing: no row
    std::int64_t epoch;
  } cases[] = {
      {"12", 12},
      {"+7", 7},
      {"-3", -3},
      {"0", 0},
      {"007", 7},
      {"", 0},
      {"abc", 0},
      {"12abc", 0},
      {" 5", 0},
      {"5 ", 0},
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {"1.5", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"99999999999999999999999", 0},
      {std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // One database serves all the cases, so the previous row goes first; the nullopt case then
    // runs with no row.
    conn.exec("DELETE FROM sync_state WHERE key = 'venue_epoch'");
    if (c.stored) {
      SQLite::Statement q(conn, "INSERT INTO sync_state (key, value) VALUES ('venue_epoch', ?1)");
      q.bind(1, *c.stored);
      q.exec();
    }
    auto epoch = db::venue_epoch(conn);
    ASSERT_TRUE(epoch) << epoch.error().message;
    EXPECT_EQ(*epoch, c.epoch) << (c.stored ? "'" + *c.stored + "'" : "no row");
  }
}

TEST(VenueEpoch, AFailingQueryIsAnError) {
  support::VenueFile fresh;
  auto conn = fresh.open();
  // With the table gone the query itself fails, which must stay distinct from the absent row that
  // reads as 0.
  conn.exec("DROP TABLE sync_state");
  auto epoch = db::venue_epoch(conn);
  ASSERT_FALSE(epoch);
  EXPECT_EQ(epoch.error().message, "no such table: sync_state");
}

TEST(PhoneDigits, KeepsTheAsciiDigitsInOrder) {
  struct Case {
    std::optional<std::string_view> phone;
    std::optional<std::string> digits;
  } cases[] = {
      {"+995 (32) 2-11-00", "9953221100"},
      {"555", "555"},
      {"", std::nullopt},
      {"call the bar", std::nullopt},
      {"\xd9\xa3\xd9\xa4 12", "12"},  // Arabic-Indic digits are not ASCII digits
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(projection::phone_digits(c.phone), c.digits) << (c.phone ? *c.phone : "none");
}
