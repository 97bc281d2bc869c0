// What a platform does to an order that already holds money: a cancel gives the platform's own
// payments back before it voids and leaves an order holding any other payment open for staff; a
// picked basket that arrives after the order was settled changes nothing of it. Either way staff
// are told on the platform order's row, and the log rebuilds the same rows.
#include <string>

#include <gtest/gtest.h>

#include "projection/rebuild.hpp"
#include "queries/platform_orders.hpp"

#include "platform_venue.hpp"

namespace platform_settled_test {

using platform_venue::Json;
using platform_venue::platform_document;
using platform_venue::platform_line;
using platform_venue::PlatformVenue;

// Starts each test with an open register and platform order o1 already accepted but unpaid. The
// local member keeps the id under which that order sits in the orders table; the platform's own
// id, o1, is what the cancel, courier and picking calls use.
struct PaidVenue : PlatformVenue {
  std::string local;
  // The cola line takes up whatever the two soups leave of the total: 1600 gives 2 x 500 for soup
  // and 600 for cola, and the default 1000 leaves cola at 0. A total below 1000 would make the
  // cola price negative. Extra fields, such as a payment type, are handed on to the order
  // document.
  explicit PaidVenue(std::int64_t total = 1000, Json extra = Json::object()) {
    expect_ok(staff("register.open", {{"openingFloatMinor", 0}}));
    local = accepted(platform_document(
        "o1", Json::array({platform_line("soup", 2, 500), platform_line("cola", 1, total - 1000)}),
        total, std::move(extra)));
  }
  // A platform payment arrives through the intake and names the platform, while cash and card are
  // taken by staff. The intake id is built from the amount, as in settle-600, so two platform
  // payments in one venue need different amounts to have ids of their own.
  void pay(const std::string& method, std::int64_t amount) {
    Json payload{{"orderId", local}, {"method", method}, {"amountMinor", amount}};
    if (method == "platform") {
      payload["platform"] = "wolt";
      expect_ok(intake("settle-" + std::to_string(amount), "tender.apply", payload));
    } else {
      expect_ok(staff("tender.apply", payload));
    }
  }
  // Hands back the unchecked result, because the tests read the kinds and payloads of the events
  // it produced.
  auto cancel() {
    return intake("extord-cancel-o1", "external_order.cancel", {{"externalOrderId", "o1"}});
  }
  std::string order(const std::string& columns) {
    return one("SELECT " + columns + " FROM orders WHERE id = '" + local + "'");
  }
  // What the order's tenders still hold after their refunds.
  std::string held() {
    // Each tender counts as its amount less change and less its refunds: 600 paid with 200
    // refunded holds 400. The inner COALESCE matters because a sum over no refunds is NULL, which
    // would drop an unrefunded tender from the total; the outer one gives 0 for an order without
    // tenders.
    return one("SELECT COALESCE(SUM(t.amount_minor - t.change_minor - (SELECT COALESCE(SUM("
               "r.amount_minor), 0) FROM refunds r WHERE r.original_tender_id = t.id)), 0) FROM "
               "tenders t WHERE t.order_id = '" + local + "'");
  }
  // Reads the notice through the query for platform orders and not from the table, so the query's
  // mapping is tested along with the stored text. It relies on o1 being there.
  std::optional<std::string> notice() {
    return with_conn([](SQLite::Database& conn) {
      return corvanto::queries::external_order(conn, "o1").value()->staff_notice;
    });
  }
  // Compares whole rows of five tables before and after a rebuild from the log, so a column
  // written live but not by the replay shows up here. Items, tenders and refunds are sorted by id
  // because a rebuild may insert them in another order; the two order tables hold one row each in
  // these tests.
  void expect_rebuild_equal() {
    const auto snapshot = [&] {
      auto rows = this->rows("SELECT * FROM external_orders");
      for (const char* sql : {"SELECT * FROM orders", "SELECT * FROM order_items ORDER BY id",
                              "SELECT * FROM tenders ORDER BY id", "SELECT * FROM refunds ORDER BY id"})
        for (auto& row : this->rows(sql)) rows.push_back(std::move(row));
      return rows;
    };
    // Must be taken before the rebuild, which works on the same database and replaces what the
    // live events wrote.
    const auto before = snapshot();
    // A failed assertion inside the lambda leaves just the lambda, so the comparison below still
    // runs and reports its own difference.
    with_conn([](SQLite::Database& conn) { ASSERT_TRUE(corvanto::projection::rebuild(conn)); });
    EXPECT_EQ(snapshot(), before);
  }
};

// What the platform's payment still holds goes back, whatever the till refunded of it already.
TEST(PlatformCancel, ThePlatformsPaymentsGoBackBeforeTheVoid) {
  // The platform pays 600 of the 1000 in each case. With 0 refunded at the till the cancel returns
  // 600, with 200 it returns 400, and with 600 nothing is left, so no refund event appears between
  // the cancel and the void.
  const struct {
    std::int64_t refunded_at_the_till;
    std::vector<std::string> kinds;
  } cases[] = {
      {0, {"external_order.cancelled", "refund.applied", "order.voided"}},
      {200, {"external_order.cancelled", "refund.applied", "order.voided"}},
      {600, {"external_order.cancelled", "order.voided"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refunded_at_the_till);
    PaidVenue venue;
    venue.pay("platform", 600);
    // The zero case takes no till refund at all, so its cancel meets an untouched payment.
    if (c.refunded_at_the_till > 0) {
      const std::string tender = venue.one("SELECT id FROM tenders");
      PlatformVenue::expect_ok(venue.staff(
          "refund.apply", {{"originalTenderId", tender}, {"amountMinor", c.refunded_at_the_till}, {"reason", ""}}));
    }
    auto cancelled = venue.cancel();
    ASSERT_TRUE(cancelled) << cancelled.error().display();
    EXPECT_EQ(PlatformVenue::kinds(cancelled), c.kinds);
    // The refund sits at index 1, between cancel and void. In the 600 case that index is the void,
    // so these checks would read the wrong payload.
    if (c.refunded_at_the_till < 600) {
      const auto& refund = cancelled->events[1].payload;
      EXPECT_EQ(refund.at("amountMinor"), 600 - c.refunded_at_the_till);
      EXPECT_EQ(refund.at("method"), "platform");
      EXPECT_EQ(refund.at("reason"), "platform_cancelled");
      EXPECT_EQ(refund.at("refundedByStaffId"), "intake-bridge");
    }
    EXPECT_EQ(venue.order("status"), "voided");
    EXPECT_EQ(venue.held(), "0");
    // Nothing is left for staff to do once the order is empty and voided, so the row carries no
    // notice.
    EXPECT_EQ(venue.notice(), std::nullopt);
    venue.expect_rebuild_equal();
  }
}

// Of the 1000 due, 400 came from the platform and 300 by card. The cancel returns the 400 and
// stops there: no void event follows, and the order still holds 300.
TEST(PlatformCancel, APaymentOfAnotherMethodLeavesTheOrderOpenWithANotice) {
  PaidVenue venue;
  venue.pay("platform", 400);
  venue.pay("card", 300);
  auto cancelled = venue.cancel();
  ASSERT_TRUE(cancelled) << cancelled.error().display();
  EXPECT_EQ(PlatformVenue::kinds(cancelled),
            (std::vector<std::string>{"external_order.cancelled", "refund.applied"}));
  EXPECT_EQ(venue.order("status"), "open");
  EXPECT_EQ(venue.held(), "300");
  // A platform order is known to staff by the platform's code.
  const std::string text = "wolt cancelled order A12, which holds a card payment \u2014 refund it, then void";
  // The event carries the notice text itself, which lets a rebuild restore it on the row. A
  // missing notice reads as empty text and fails the comparison without throwing.
  EXPECT_EQ(cancelled->events[0].payload.value("notice", ""), text);
  EXPECT_EQ(venue.notice(), text);
  // The two statuses part here: the platform's order is cancelled while the venue's own order
  // stays open until the card payment is refunded.
  EXPECT_EQ(venue.one("SELECT status FROM external_orders"), "cancelled");
  venue.expect_rebuild_equal();
}

// Staff mark a cash order not collected: one that holds money is refused until it is given back,
// so that no voided order keeps a payment.
TEST(PlatformNotCollected, AnOrderHoldingAPaymentIsRefusedUntilItIsGivenBack) {
  // Paying 500 of the 1000 leaves the order open with money in it, which is the state that must
  // block the marking.
  PaidVenue venue(1000, {{"paymentType", "cash_on_delivery"}});
  venue.pay("cash", 500);
  ASSERT_TRUE(venue.sync("o1", "ready"));
  // Takes the id as a parameter so that the second attempt, made after the refund, is a request of
  // its own and not a repeat of the refused one.
  const auto not_collect = [&](const std::string& id) {
    return venue.intake(id, "external_order.not_collect", {{"externalOrderId", "o1"}});
  };
  EXPECT_EQ(PlatformVenue::outcome(not_collect("extord-notcollected-o1")),
            "ILLEGAL_STATE wolt order A12 holds a cash payment \u2014 refund it, then mark it not "
            "collected");
  EXPECT_EQ(venue.order("status"), "open");
  // The refusal leaves the platform row as it was. The dash stands for a NULL end reason, without
  // which the whole joined text would be NULL.
  EXPECT_EQ(venue.one("SELECT status || '|' || COALESCE(end_reason, '-') FROM external_orders"),
            "accepted|-");

  const auto tender = venue.one("SELECT id FROM tenders WHERE order_id = '" + venue.local + "'");
  venue.expect_ok(venue.staff("refund.apply", {{"originalTenderId", tender}, {"amountMinor", 500},
                                               {"reason", "not collected"}}));
  auto marked = not_collect("extord-notcollected-o1-2");
  ASSERT_TRUE(marked) << marked.error().display();
  // No refund event this time: staff gave the 500 back beforehand, so the marking goes straight to
  // the void.
  EXPECT_EQ(PlatformVenue::kinds(marked),
            (std::vector<std::string>{"external_order.not_collected", "order.voided"}));
  EXPECT_EQ(venue.order("status"), "voided");
  EXPECT_EQ(venue.held(), "0");
  venue.expect_rebuild_equal();
}

// A redaction clears what was known when it ran: a courier the platform names afterwards is a
// new fact, kept by the live row, by its stored event and by a rebuild alike.
TEST(PlatformRedaction, ACourierNamedAfterTheRedactionStaysNamedThroughARebuild) {
  PaidVenue venue;
  int reports = 0;
  // The counter gives each report an id of its own, so the second courier is taken as a new
  // report.
  const auto courier = [&](const std::string& name, const std::string& phone) {
    venue.expect_ok(venue.intake("extord-courier-" + std::to_string(++reports),
                                 "external_order.courier_assign",
                                 {{"externalOrderId", "o1"}, {"courierName", name}, {"courierPhone", phone}}));
  };
  courier("Rider Q", "+49 1");
  // Paying the full 1000 closes the order, so the redaction runs on a finished one.
  venue.pay("platform", 1000);
  ASSERT_EQ(venue.order("status"), "closed");
  venue.expect_ok(venue.intake("extord-redact-o1", "external_order.redact", {{"externalOrderId", "o1"}}));
  EXPECT_EQ(venue.one("SELECT COALESCE(courier_name, 'cleared') FROM external_orders"), "cleared");
  courier("Rider R", "+49 2");

  EXPECT_EQ(venue.one("SELECT courier_name || '|' || courier_phone FROM external_orders"),
            "Rider R|+49 2");
  // Read straight from the log, since a rebuild works from these payloads. The first event has
  // lost the name and phone but kept its order id; the second, stored after the redaction, is
  // whole.
  std::vector<Json> stored;
  for (const auto& row : venue.rows("SELECT payload FROM order_events WHERE type = "
                                    "'external_order.courier_assigned' ORDER BY seq"))
    stored.push_back(Json::parse(row[0]));
  EXPECT_EQ(stored, (std::vector<Json>{
                        {{"externalOrderId", "o1"}},
                        {{"externalOrderId", "o1"}, {"courierName", "Rider R"}, {"courierPhone", "+49 2"}}}));
  venue.expect_rebuild_equal();
}

// The order is 1000 of soup and 600 of cola. Ana packs one soup of two and no cola, goods worth
// 1100 less than was paid, yet no total, line or payment moves because the order is already
// closed.
TEST(PlatformPicking, ABasketReachingASettledOrderChangesNothingOfIt) {
  PaidVenue venue(1600);
  venue.pay("platform", 1600);
  ASSERT_EQ(venue.order("status"), "closed");
  ASSERT_TRUE(venue.staff("external_order.pick_claim", {{"externalOrderId", "o1"}}, "ana"));
  auto picked = venue.staff("external_order.pick_update",
                            {{"externalOrderId", "o1"},
                             {"packed", Json::array({{{"externalId", "soup"}, {"count", 1}}})},
                             {"unavailable", Json::array({"cola"})}, {"replacements", Json::array()}},
                            "ana");
  ASSERT_TRUE(picked) << picked.error().display();
  // The pick update alone does not adjust the order; the basket event comes out with the move to
  // ready, ahead of the status event.
  auto ready = venue.sync("o1", "ready");
  ASSERT_TRUE(ready) << ready.error().display();
  EXPECT_EQ(PlatformVenue::kinds(ready),
            (std::vector<std::string>{"external_order.basket_adjusted", "external_order.status_synced"}));
  // The delta is 0 because nothing was repriced, but the event still lists the missing soup and
  // cola, so the log keeps what was really packed.
  EXPECT_EQ(ready->events[0].payload.at("deltaMinor"), 0);
  EXPECT_EQ(ready->events[0].payload.at("short"), Json::array({{{"externalId", "soup"}, {"count", 1}}}));
  EXPECT_EQ(ready->events[0].payload.at("unavailable"), Json::array({"cola"}));
  // Both lines still count in full, 1000 + 600 over 2 lines. A line voided or removed by the
  // basket would drop out of the filter and lower both numbers.
  EXPECT_EQ(venue.one("SELECT SUM(line_total_minor) || '|' || COUNT(*) FROM order_items WHERE "
                      "order_id = '" + venue.local + "' AND status NOT IN ('voided', 'removed')"),
            "1600|2");
  // The event says 0 but the row keeps its delta NULL, which reads as none here: the total was not
  // adjusted, not even by zero.
  EXPECT_EQ(venue.one("SELECT total_minor || '|' || COALESCE(picked_delta_minor, 'none') FROM "
                      "external_orders"),
            "1600|none");
  EXPECT_EQ(venue.order("status"), "closed");
  EXPECT_EQ(venue.held(), "1600");
  EXPECT_EQ(venue.notice(), "wolt changed order A12 after it was settled \u2014 check it and refund if needed");
  venue.expect_rebuild_equal();
}

}  // namespace platform_settled_test
