// The kitchen's command payloads as the screens may send them: objects with unknown keys
// refused, and arrays of the values in order that stop early only where the rest is optional.
#include <string>

#include <gtest/gtest.h>

#include "records/kitchen.hpp"

namespace payloads_test {

namespace records = corvanto::records;
using records::Json;
using records::TicketState;

template <class P>
std::string read_error(const char* text) {
  auto read = records::read<P>(Json::parse(text));
  return read ? "read" : read.error().text();
}

TEST(KitchenPayloads, ArraysStopEarlyOnlyWhereTheRestIsOptional) {
  using Bump = records::TicketBumpPayload;
  EXPECT_EQ(records::read<Bump>(Json::parse(R"(["t1", "ready"])")).value(),
            (Bump{"t1", TicketState::ready, std::nullopt}));
  EXPECT_EQ(records::read<Bump>(Json::parse(R"(["t1", {"served": null}, ["a"]])")).value(),
            (Bump{"t1", TicketState::served, std::vector<std::string>{"a"}}));

  using Revert = records::TicketRevertPayload;
  EXPECT_EQ(records::read<Revert>(Json::parse(R"(["t1"])")).value(), (Revert{"t1", std::nullopt}));

  using Report = records::TicketReportPrintPayload;
  EXPECT_EQ(records::read<Report>(Json::parse(R"(["t1", false])")).value(),
            (Report{"t1", false, std::nullopt, false}));
  EXPECT_EQ(
      records::read<Report>(Json::parse(R"({"ticketId": "t1", "printed": false, "printer": null})"))
          .value(),
      (Report{"t1", false, std::nullopt, false}));

  // A call's lines keep their place in the array form, null for the whole ticket.
  using Flag = records::TicketFlagPayload;
  EXPECT_EQ(records::read<Flag>(Json::parse(R"(["t1", null, "late"])")).value(),
            (Flag{"t1", std::nullopt, "late"}));
  EXPECT_NE(read_error<Flag>(R"(["t1", "late"])"), "read");
  EXPECT_NE(read_error<records::TicketReweighPayload>(R"(["t1", "l1"])"), "read");
  EXPECT_NE(read_error<records::TicketBumpItemPayload>(R"(["t1", "l1"])"), "read");

  EXPECT_EQ(read_error<Bump>(R"({"ticketId": "t1", "to": "Ready"})"),
            "unknown variant `Ready`, expected one of `new`, `in_progress`, `ready`, `served`");
  EXPECT_EQ(read_error<records::TicketRecallPayload>(R"({"ticketId": "t1", "extra": 1})"),
            "unknown field `extra`, expected `ticketId`");
  EXPECT_EQ(read_error<records::TicketFlagClearPayload>(R"({"ticketId": "t1"})"),
            "unknown field `ticketId`, expected `flagId`");
}

}  // namespace payloads_test
