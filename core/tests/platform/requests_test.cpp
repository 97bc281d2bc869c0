// What staff and kitchen screens ask of the intake service (decisions, cancels, almost ready),
// what only the intake service may answer, and how an order ends: a cancel voids the local
// order only while it is open, a cash order not collected is voided, a prepaid one is not.
#include <string>

#include <gtest/gtest.h>

#include "platform_venue.hpp"

namespace platform_requests_test {

using platform_venue::Json;
using platform_venue::platform_document;
using platform_venue::platform_line;
using platform_venue::PlatformVenue;

// `extra` is merged into the document and not into the line, so callers use it for fields such as
// the payment type.
Json platform_one_line(const std::string& id, Json extra = Json::object()) {
  return platform_document(id, Json::array({platform_line("l1", 1, 500)}), 500, std::move(extra));
}

// A reason is sent just with a reject. No preparation time is ever given, which is why the stored
// request below shows it as null.
Json decision(const std::string& id, const std::string& point, const std::string& action = "accept") {
  Json payload{{"externalOrderId", id}, {"action", action}, {"decisionPoint", point}};
  if (action == "reject") payload["reason"] = "closed";
  return payload;
}

TEST(PlatformDecisions, KitchenPointsFollowTheVenuesSwitchAndOnlyTheIntakeServiceResolves) {
  PlatformVenue venue;
  // Set before the first request, since the kitchen's request for the expo point is meant to pass
  // with the switch on.
  venue.store("stations.acceptIntake", "true");
  ASSERT_TRUE(venue.receive(platform_one_line("o1")));
  // The switch does not open every kitchen point: the same actor is refused for this station and
  // for the front desk, then accepted for expo.
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_decision",
                                               decision("o1", "station:grill"), "kds")),
            "FORBIDDEN this station does not handle online-order decisions");
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_decision",
                                               decision("o1", "front"), "kds")),
            "FORBIDDEN front-desk decisions require order-write permission");
  auto asked = venue.staff("external_order.request_decision", decision("o1", "expo"), "kds");
  ASSERT_TRUE(asked) << asked.error().display();
  // The request takes the id of the command that made it. staff() numbers refused commands too, so
  // after two refusals the accepted one is staff-3; another staff call added above would shift
  // this number.
  const std::string request_id = "staff-3";
  // The column is compared as text, so the order of the keys and the explicit nulls are part of
  // what is expected.
  EXPECT_EQ(venue.one("SELECT decision_request FROM external_orders WHERE id = 'o1'"),
            R"({"requestId":")" + request_id +
                R"(","action":"accept","decisionPoint":"expo","prepTimeMinutes":null,"reason":null,"requestedBy":"kds","deviceId":"dev-1","error":null})");
  // While a request waits for its answer, a second is refused even from a manager and for a
  // different action.
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_decision",
                                               decision("o1", "front", "reject"), "mia")),
            "ILLEGAL_STATE this order already has a decision or a pending request");

  // The same correct report is used for every sender, so the refusal of mia rests on who sends it
  // and not on its content.
  const Json failure{{"externalOrderId", "o1"}, {"requestId", request_id}, {"error", "timeout"}};
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.decision_failed", failure, "mia")),
            "FORBIDDEN only the master intake service resolves requests");
  // One character over the limit of 4000.
  Json long_error = failure;
  long_error["error"] = std::string(4001, 'e');
  EXPECT_EQ(PlatformVenue::outcome(venue.intake("too-long", "external_order.decision_failed", long_error)),
            "INVARIANT external_order.decision_failed: `error` is over 4000 characters");
  Json wide_error = failure;
  wide_error["error"] = "";
  // The euro sign takes three bytes in UTF-8, so 1400 of them are 4200 bytes but far fewer than
  // 4000 characters. The text passes the character limit and is stopped by the second check, which
  // has its own message.
  for (int i = 0; i < 1400; ++i) wide_error["error"] = wide_error["error"].get<std::string>() + "\u20ac";
  EXPECT_EQ(PlatformVenue::outcome(venue.intake("too-wide", "external_order.decision_failed", wide_error)),
            "INVARIANT decision failure needs a bounded explanation");
  // The refused reports left the request unresolved, so the valid one still finds it. Each attempt
  // has its own command id, as a repeated id would count as a replay.
  ASSERT_TRUE(venue.intake("extord-decision-failed-" + request_id, "external_order.decision_failed", failure));
  // The error is written into the existing request, which stays in the row.
  EXPECT_EQ(venue.one("SELECT json_extract(decision_request, '$.error') FROM external_orders"), "timeout");
  // A failed request makes room for a new one.
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_decision",
                                               decision("o1", "front", "reject"), "mia")),
            "accepted");
  // The intake service's reject goes through while mia's new request is waiting. Its reason is
  // stored with the spaces around it, unlike the reason of a venue cancel, which is trimmed.
  ASSERT_TRUE(venue.intake("extord-reject-o1", "external_order.reject",
                           {{"externalOrderId", "o1"}, {"reason", " closed "}}));
  EXPECT_EQ(venue.one("SELECT status || '|' || end_reason FROM external_orders"), "rejected| closed ");
  EXPECT_EQ(PlatformVenue::outcome(venue.accept("o1")), "ILLEGAL_STATE external order is rejected");
}

TEST(PlatformEndings, AVenueCancelNamesItsRequesterAndApprover) {
  PlatformVenue venue;
  const auto local = venue.accepted(platform_one_line("o1"));
  // The reason is padded to show the trimming further down, and the approval is mia's, given with
  // her PIN.
  const Json ask{{"externalOrderId", "o1"}, {"reason", "  Out of stock "},
                 {"approval", corvanto::orders_till::approval("mia", corvanto::orders_till::kMiaPin)}};
  // The approval in the payload does not help here: the intake service may not ask for a cancel in
  // the venue's name.
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_cancel", ask, "intake-bridge", "master")),
            "FORBIDDEN cancelling a platform order is a manager's act");
  // Ana, a waiter, is refused without an approval and accepted with one, so the approval makes up
  // for the role she lacks.
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_cancel",
                                               {{"externalOrderId", "o1"}, {"reason", "x"}}, "ana")),
            "APPROVAL_REQUIRED cancelling a platform order requires approval");
  ASSERT_TRUE(venue.staff("external_order.request_cancel", ask, "ana"));
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_cancel", ask, "ana")),
            "ILLEGAL_STATE a cancel is already on its way to the platform");
  // The platform sends a reason of its own, but the venue's waiting request takes precedence: both
  // events carry the venue's reason, trimmed and prefixed with venue_cancelled.
  auto cancelled = venue.intake("extord-cancel-o1", "external_order.cancel",
                                {{"externalOrderId", "o1"}, {"reason", "platform says so"}});
  ASSERT_TRUE(cancelled) << cancelled.error().display();
  // Stops the test before the indexing below if an event is missing.
  ASSERT_EQ(cancelled->events.size(), 2u);
  EXPECT_EQ(cancelled->events[0].payload.value("reason", ""), "venue_cancelled: Out of stock");
  // The void is put down to ana, who asked, and not to the intake service that delivered the
  // cancel; mia is recorded as the approver.
  EXPECT_EQ(cancelled->events[1].payload,
            (Json{{"reason", "venue_cancelled: Out of stock"}, {"voidedByStaffId", "ana"},
                  {"approvedByStaffId", "mia"}}));
  EXPECT_EQ(venue.one("SELECT status FROM orders WHERE id = '" + local + "'"), "voided");
  EXPECT_EQ(venue.one("SELECT status || '|' || end_reason FROM external_orders"),
            "cancelled|venue_cancelled: Out of stock");
  // A new command id makes this a second cancel and not a replay of the first, so it reaches the
  // check of the order's state.
  EXPECT_EQ(PlatformVenue::outcome(venue.intake("again", "external_order.cancel", {{"externalOrderId", "o1"}})),
            "ILLEGAL_STATE external order is already cancelled");
}

TEST(PlatformEndings, ACancelVoidsTheLocalOrderOnlyWhileItIsOpen) {
  PlatformVenue venue;
  const auto local = venue.accepted(platform_one_line("o1"));
  // The status is written straight to the table, which avoids having to pay and close the order
  // through commands.
  venue.exec("UPDATE orders SET status = 'closed' WHERE id = '" + local + "'");
  auto cancelled = venue.intake("extord-cancel-o1", "external_order.cancel", {{"externalOrderId", "o1"}});
  // Without an open local order there is no void event; the platform order alone is cancelled.
  EXPECT_EQ(PlatformVenue::kinds(cancelled), std::vector<std::string>{"external_order.cancelled"});
  EXPECT_EQ(venue.one("SELECT status FROM orders WHERE id = '" + local + "'"), "closed");
  // No reason was sent and the venue had asked for nothing, so none is stored. COALESCE is needed
  // because joining text to a null with || gives null for the whole expression.
  EXPECT_EQ(venue.one("SELECT status || '|' || COALESCE(end_reason, 'null') FROM external_orders"),
            "cancelled|null");

  // Open and no request of the venue's: the platform's cancel.
  const auto open = venue.accepted(platform_one_line("o2"));
  auto platform_cancel = venue.intake("extord-cancel-o2", "external_order.cancel", {{"externalOrderId", "o2"}});
  ASSERT_TRUE(platform_cancel);
  ASSERT_EQ(platform_cancel->events.size(), 2u);
  // The whole payload is compared, so it also shows that no approver is recorded. With no request
  // from the venue, the intake service itself stands as the one who voided.
  EXPECT_EQ(platform_cancel->events[1].payload,
            (Json{{"reason", "platform_cancelled"}, {"voidedByStaffId", "intake-bridge"}}));
  EXPECT_EQ(venue.one("SELECT status FROM orders WHERE id = '" + open + "'"), "voided");
}

TEST(PlatformEndings, NotCollectedVoidsACashOrderAndOnlyMarksAPrepaidOne) {
  PlatformVenue venue;
  const auto cash = venue.accepted(platform_one_line("cash", {{"paymentType", "cash_on_delivery"}}));
  const auto paid = venue.accepted(platform_one_line("paid"));
  // The command id depends on the order's id alone, so a second call for the same order would
  // repeat it. The later attempts are therefore written out with ids ending in -2.
  const auto not_collect = [&](const std::string& id) {
    return venue.intake("extord-notcollected-" + id, "external_order.not_collect", {{"externalOrderId", id}});
  };
  EXPECT_EQ(PlatformVenue::outcome(not_collect("cash")),
            "ILLEGAL_STATE only a READY order can be marked not collected");
  // Both orders have to be ready first, as the refusal above shows.
  for (const char* id : {"cash", "paid"}) ASSERT_TRUE(venue.sync(id, "ready"));
  ASSERT_TRUE(venue.intake("extord-notcollected-cash-2", "external_order.not_collect", {{"externalOrderId", "cash"}}));
  ASSERT_TRUE(venue.intake("extord-notcollected-paid-2", "external_order.not_collect", {{"externalOrderId", "paid"}}));
  // The inner ORDER BY puts cash before paid in the joined text. group_concat skips nulls, so an
  // order without an end reason would vanish from the result and fail the comparison.
  EXPECT_EQ(venue.one("SELECT group_concat(id || ':' || status || ':' || end_reason, ' ') FROM "
                      "(SELECT * FROM external_orders ORDER BY id)"),
            "cash:cancelled:not_collected paid:accepted:not_collected");
  EXPECT_EQ(venue.one("SELECT status FROM orders WHERE id = '" + cash + "'"), "voided");
  // The prepaid order keeps its accepted status and its open local order; the end reason is the
  // one mark of what happened.
  EXPECT_EQ(venue.one("SELECT status FROM orders WHERE id = '" + paid + "'"), "open");
}

TEST(PlatformReadySoon, IsAskedOnceAndToldOnce) {
  PlatformVenue venue;
  venue.accepted(platform_one_line("o1"));
  const Json ask{{"externalOrderId", "o1"}};
  ASSERT_TRUE(venue.staff("external_order.request_ready_soon", ask, "kds"));
  // The refusal does not depend on who asks: a waiting request from the kitchen blocks mia as
  // well.
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_ready_soon", ask, "mia")),
            "ILLEGAL_STATE almost ready is already on its way");
  // The first staff command of this venue, so its number is 1; the refused one after it took
  // staff-2.
  const std::string request_id = "staff-1";
  ASSERT_TRUE(venue.intake("extord-readysoon-failed-" + request_id, "external_order.ready_soon_failed",
                           {{"externalOrderId", "o1"}, {"requestId", request_id}, {"error", "down"}}));
  // The sent report is accepted for the same request id even after a failure was reported for it,
  // so a failure does not close the request.
  ASSERT_TRUE(venue.intake("extord-readysoon-sent-" + request_id, "external_order.ready_soon_sent",
                           {{"externalOrderId", "o1"}, {"requestId", request_id}, {"sentAt", "t1"}}));
  // The earlier error is gone from the stored request, and sentAt has taken its place. The text
  // comparison also fixes the order of the keys.
  EXPECT_EQ(venue.one("SELECT ready_soon FROM external_orders"),
            R"({"requestId":"staff-1","requestedBy":"kds","deviceId":"dev-1","sentAt":"t1"})");
  // Once sent, the request can't be made again, and the message differs from the one given while
  // it was still on its way.
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.request_ready_soon", ask, "mia")),
            "ILLEGAL_STATE the platform has already been told");
  EXPECT_EQ(PlatformVenue::outcome(venue.staff("external_order.ready_soon_sent",
                                               {{"externalOrderId", "o1"}, {"requestId", request_id}, {"sentAt", "t2"}},
                                               "mia")),
            "FORBIDDEN only the master intake service resolves requests");
}

TEST(PlatformRedaction, ClearsTheGuestFromTheRowAndTheStoredReceiptOnceTheOrderIsOver) {
  PlatformVenue venue;
  // The address is added to the guest's name, phone and note, which platform_document always
  // fills. isPreOrder says nothing about the guest and has to survive the redaction.
  const auto local = venue.accepted(platform_one_line(
      "o1", {{"deliveryAddress", Json{{"street", "Main 1"}}}, {"isPreOrder", true}}));
  const Json redact{{"externalOrderId", "o1"}};
  EXPECT_EQ(PlatformVenue::outcome(venue.intake("extord-redact-1", "external_order.redact", redact)),
            "ILLEGAL_STATE external order has not reached a terminal state");
  // Read after the refused attempt and before the accepted one, this copy is the base for the
  // expected payload.
  const auto before = venue.one("SELECT payload FROM order_events WHERE type = 'external_order.received'");
  // Closing the local order is the one change between the refused and the accepted redaction, so
  // that is what makes the platform order count as over.
  venue.exec("UPDATE orders SET status = 'closed' WHERE id = '" + local + "'");
  ASSERT_TRUE(venue.intake("extord-redact-2", "external_order.redact", redact));
  auto stored = Json::parse(venue.one("SELECT payload FROM order_events WHERE type = 'external_order.received'"));
  auto expected = Json::parse(before);
  for (const char* key : {"customerName", "customerPhone", "customerNote", "deliveryAddress"}) {
    // Without this check a key missing from the start would let the test pass with nothing
    // cleared.
    EXPECT_TRUE(expected.contains(key)) << key;
    expected.erase(key);
  }
  // Comparing whole documents shows both that the guest's keys are gone and that every other field
  // of the stored event is unchanged.
  EXPECT_EQ(stored, expected);
  // COALESCE returns its first value that is not null, so the result is 'cleared' just when all
  // three columns are null.
  EXPECT_EQ(venue.one("SELECT COALESCE(customer_name, customer_phone, customer_note, 'cleared') "
                      "FROM external_orders"),
            "cleared");
  // The local order has a customer note column of its own, which must be empty as well.
  EXPECT_EQ(venue.one("SELECT COALESCE(customer_note, 'cleared') FROM orders WHERE id = '" + local + "'"),
            "cleared");
}

}  // namespace platform_requests_test
