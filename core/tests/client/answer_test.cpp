// What a forwarded command's exchange with the master means: accepted, refused or unreachable,
// and when unreachable, whether the command certainly did not run.
#include <gtest/gtest.h>

#include "client/answer.hpp"
#include "records/json_text.hpp"

namespace corvanto::client {
namespace {

using records::Json;
using Outcome = Unreachable::Outcome;

// Sends a table of exchanges through classify_answer and checks which kind of Classified comes
// back and what it carries. The event text declared here feeds both sides: events_body wraps it
// into the body a master would send, while the_event reads the same text into the record expected
// back. The refusal body and forbidden() mirror each other in the same way. Each case states its
// whole expected value, and the loop at the end treats Unreachable apart from the rest because its
// error text may be left open.
const char* kEvent =
    R"({"epoch":1,"seq":7,"eventId":"e-7","commandId":"c-1","type":"order.opened","v":1,)"
    R"("businessDate":"2026-03-14","orderId":"o-1","payload":{},"createdAt":"2026-03-14T12:00:00.000Z"})";

// The pattern arrives at run time, so fmt cannot check it while compiling, and literal braces in
// it must be doubled: {{"events":[{}]}} becomes {"events":[...]} around the event. Braces inside
// kEvent are left alone, being an argument and not part of the pattern.
std::string events_body(const char* wrap) { return fmt::format(fmt::runtime(wrap), kEvent); }

// Dereferenced without a check, so kEvent must stay readable as an Event.
records::Event the_event() { return *records::read_text<records::Event>(kEvent); }

// Must match the refusal JSON in the test field for field; its null reason reads as nullopt.
records::Rejection forbidden() {
  return {records::RejectionCode::Forbidden, "no", "orders.void", std::nullopt};
}

TEST(ClassifyAnswer, SortsEachExchangeByStatusAndBody) {
  // Stands in when a 401 or 403 holds no readable refusal. It is compared whole, wording included.
  const Refused not_accepted{records::Rejection::make(records::RejectionCode::Unauthenticated,
                                                      "the master does not accept this device")};
  const std::string refusal =
      R"({"error":{"code":"FORBIDDEN","message":"no","permission":"orders.void","reason":null}})";
  struct Case {
    const char* what;
    Exchange exchange;
    Classified expected;
  };
  // Status comes before body: the same refusal text gives Refused under 401, 403 and 422, but
  // Unreachable under 500.
  const Case cases[] = {
      {"200 with events", Answered{200, events_body(R"({{"events":[{}]}})")},
       Accepted{{the_event()}, false}},
      {"200 with no events", Answered{200, R"({"events":[]})"}, Accepted{{}, false}},
      {"409 replays the stored events", Answered{409, events_body(R"({{"error":{{"events":[{}]}}}})")},
       Accepted{{the_event()}, true}},
      {"401 with a refusal", Answered{401, refusal}, Refused{forbidden()}},
      {"422 with a refusal", Answered{422, refusal}, Refused{forbidden()}},
      {"403 with a refusal", Answered{403, refusal}, Refused{forbidden()}},
      // A revoked device must not go on buffering orders the master will never take.
      {"401 without JSON", Answered{401, "Unauthorized"}, not_accepted},
      {"403 with an unknown code",
       Answered{403, R"({"error":{"code":"REVOKED","message":"gone"}})"}, not_accepted},
      {"401 with an empty body", Answered{401, ""}, not_accepted},
      // Sent, then no usable answer: the master may have booked it.
      {"422 with an unknown code", Answered{422, R"({"error":{"code":"NOPE","message":"x"}})"},
       Unreachable{Outcome::Unknown, "status 422: the answer holds no readable refusal"}},
      {"500", Answered{500, refusal}, Unreachable{Outcome::Unknown, "the master answered status 500"}},
      {"404", Answered{404, "{}"}, Unreachable{Outcome::Unknown, "the master answered status 404"}},
      {"200 not JSON", Answered{200, "<html>"}, Unreachable{Outcome::Unknown, ""}},
      {"200 without events", Answered{200, R"({"ok":true})"},
       Unreachable{Outcome::Unknown, "status 200: the answer holds no events"}},
      {"200 with an event that does not read", Answered{200, R"({"events":[{"seq":"x"}]})"},
       Unreachable{Outcome::Unknown, ""}},
      {"409 with events at the top", Answered{409, events_body(R"({{"events":[{}]}})")},
       Unreachable{Outcome::Unknown, "status 409: the answer holds no events"}},
      {"time-out after sending", NoAnswer{"timed out after 10 s"},
       Unreachable{Outcome::Unknown, "timed out after 10 s"}},
      {"not delivered", NotDelivered{"connection refused"},
       Unreachable{Outcome::NotDelivered, "connection refused"}},
  };
  for (const Case& c : cases) {
    const Classified got = classify_answer(c.exchange);
    // A different alternative must stop the test here, or std::get below would throw on it.
    ASSERT_EQ(got.index(), c.expected.index()) << c.what;
    if (const auto* u = std::get_if<Unreachable>(&c.expected)) {
      const auto& g = std::get<Unreachable>(got);
      EXPECT_EQ(g.outcome, u->outcome) << c.what;
      // Where the case names no text, only that there is one for the log.
      if (u->error.empty())
        EXPECT_FALSE(g.error.empty()) << c.what;
      else
        EXPECT_EQ(g.error, u->error) << c.what;
      // Whole equality would fail for a case whose error text is left empty, so Unreachable skips
      // it.
      continue;
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace corvanto::client
