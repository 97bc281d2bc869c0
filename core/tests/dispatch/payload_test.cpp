/*
 * Checks that a command's payload becomes a typed record or one exact Invariant rejection, and
 * that the general limits on text and money are tested before the record's own fields.
 */
#include <gtest/gtest.h>

#include "engine/payload.hpp"
#include "support/orders.hpp"

using namespace corvanto;
using records::Json;

namespace {

struct TicketBumpPayload {
  std::string ticket_id;
  bool operator==(const TicketBumpPayload&) const = default;
};

constexpr auto describe(records::Tag<TicketBumpPayload>) {
  using namespace records;
  return record<TicketBumpPayload>("TicketBumpPayload", refuse_unknown,
                                   field("ticketId", &TicketBumpPayload::ticket_id));
}

TEST(ParsePayload, ReturnsTheRecordOrTheIntakeRefusal) {
  auto ok = engine::parse_payload<TicketBumpPayload>(
      support::till_command("ticket.bump", Json{{"ticketId", "t1"}}));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->ticket_id, "t1");

  // The first two rows break several rules at once to fix the order. The first has an overlong
  // text, a fractional amount and an unknown member, and the text cap is reported; in the second,
  // tipMinor is unknown too, but the money rule answers first.
  struct Row {
    Json payload;
    const char* message;
  } rows[] = {
      {Json{{"ticketId", std::string(4001, 'a')}, {"xMinor", 0.5}},
       "ticket.bump: `ticketId` is over 4000 characters"},
      {Json{{"ticketId", "t1"}, {"tipMinor", 0.5}},
       "ticket.bump: `tipMinor` is too large to be money (or is not a whole number)"},
      {Json{{"ticketId", "t1"}, {"extra", 1}},
       "invalid ticket.bump payload: unknown field `extra`, expected `ticketId`"},
  };
  for (const Row& r : rows) {
    auto refused = engine::parse_payload<TicketBumpPayload>(
        support::till_command("ticket.bump", r.payload));
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().is_rejected());
    EXPECT_EQ(*refused.error().rejection(),
              records::Rejection::make(records::RejectionCode::Invariant, r.message));
  }

  // The cap also works without a record type, under whatever name the caller gives; 4001
  // characters is one past the limit.
  auto capped = engine::require_text_caps("email", Json{{"body", std::string(4001, 'x')}});
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().display(), "Invariant: email: `body` is over 4000 characters");
  EXPECT_TRUE(engine::require_text_caps("email", Json{{"body", "short"}}));
}

}  // namespace
