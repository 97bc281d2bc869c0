// The venue's own deliveries through the real engine: details, dispatch, tracking, and a courier
// booked through the intake service with the reports it sends back.
#include <gtest/gtest.h>

#include "bookings/bookings.hpp"

namespace {

using bookings::Bookings;
using bookings::Json;
using corvanto::records::RejectionCode;
using corvanto::support::lit;
using corvanto::support::Rows;

// Runs the delivery commands through the real engine and checks either the refusal text or what
// ended up in order_deliveries. Each helper takes an order one stage further: delivery_order opens
// one with a single line, ready_order adds address and guest, pay settles it, and report plays the
// intake service. The courier tests open the register and pay before they book, because a booking
// asks for an order with nothing owed. A report that the engine ignores is still accepted but
// gives no events, so those tests look for an empty list and not for a refusal.
class Deliveries : public ::testing::Test, public Bookings {
 protected:
  std::string delivery_order(long long total = 1000) {
    auto opened = ok("order.open", {{"orderType", "delivery"}, {"channel", "delivery"},
                                    {"brand", "main"}});
    const auto id = *opened.at(0).order_id;
    // The qualifier is needed: Bookings has its own static line, which builds JSON, and that name
    // hides the inherited one that adds a line to an order.
    Cashier::line(id, id + "-line", total);
    return id;
  }
  // A delivery order with an address and a guest to call.
  std::string ready_order(long long total = 1000) {
    const auto id = delivery_order(total);
    ok("order.set_delivery", {{"orderId", id},
                              {"address", {{"street", "Trubarjeva 5"}, {"city", "Ljubljana"}}},
                              {"contactName", "Vera"},
                              {"contactPhone", "+386 40 111"}});
    return id;
  }
  // Status and provider reference in one string. The COALESCE matters: in SQL, joining text with
  // NULL gives NULL, so a job without a reference would otherwise lose its status here too.
  std::string courier(const std::string& order) {
    return one("SELECT courier_status || ' ' || COALESCE(courier_provider_ref, '-') FROM "
               "order_deliveries WHERE order_id = " + lit(order));
  }
  // Sends the report as "intake-bridge", the actor the engine accepts courier reports from.
  // Without a ref the payload has no providerRef key at all.
  std::vector<corvanto::records::Event> report(const std::string& order, const std::string& status,
                                               std::optional<std::string> ref = std::nullopt) {
    Json payload{{"orderId", order}, {"status", status}};
    if (ref) payload["providerRef"] = *ref;
    return ok("order.courier_update", payload, "intake-bridge");
  }
  void pay(const std::string& order, long long amount) {
    ok("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", amount}}, "mia");
  }
};

TEST_F(Deliveries, OnlyAnOwnDeliveryOrderTakesAnAddress) {
  const Json address{{"street", "Trubarjeva 5"}};
  const auto take_away = order_of(1000);
  EXPECT_EQ(message("order.set_delivery", {{"orderId", take_away}, {"address", address}}),
            "only a delivery order has a delivery address");
  const auto platform = delivery_order();
  // Only the source is changed, directly in the table, so the order is still a delivery order and
  // the refusal can come from nothing but the source.
  exec("UPDATE orders SET source = 'platform' WHERE id = " + lit(platform));
  EXPECT_EQ(message("order.set_delivery", {{"orderId", platform}, {"address", address}}),
            "the platform sent this order's address; it is not changed here");
  // The kitchen screen's own actor, straight through the dispatcher (admission keeps it to the
  // kitchen's kinds).
  const Json payload{{"orderId", delivery_order()}, {"address", address}};
  const auto kitchen = with_conn([&](SQLite::Database& conn) {
    return corvanto::support::dispatched(
        conn, corvanto::support::till_command("order.set_delivery", payload, "dev-1", "kds"),
        clock.now());
  });
  EXPECT_EQ(corvanto::support::refusal_of(kitchen).message,
            "a kitchen screen does not handle deliveries");
}

TEST_F(Deliveries, AnAddressNeedsAStreetAWrittenAddressOrAPin) {
  const auto id = delivery_order();
  // Blank text counts as absent: both fields hold only spaces, so no usable part of the address is
  // left.
  EXPECT_EQ(message("order.set_delivery",
                    {{"orderId", id}, {"address", {{"street", "  "}, {"formatted", " "}}}}),
            "an address needs a street, a written address or a pin");
  // A pin at 0/0 is a real pin, not an unset one. The blank street and the false noContact are
  // left out of the stored JSON, and the contact name is trimmed.
  ok("order.set_delivery",
     {{"orderId", id},
      {"address", {{"street", "  "}, {"coordinates", {{"lat", 0}, {"lng", 0}}}, {"noContact", false}}},
      {"contactName", "  Vera "}});
  EXPECT_EQ(rows("SELECT address_json, contact_name FROM order_deliveries WHERE order_id = " +
                 lit(id)),
            (Rows{{R"({"coordinates":{"lat":0.0,"lng":0.0}})", "Vera"}}));
  // Details without an address take the stored one away.
  ok("order.set_delivery", {{"orderId", id}});
  // The pin stored above would have been enough to leave with, so this refusal shows that
  // set_delivery replaces the details as a whole and does not merge them.
  EXPECT_EQ(message("order.dispatch", {{"orderId", id}}),
            "the order needs an address before it leaves");
}

TEST_F(Deliveries, AnOrderLeavesWithADriverOrACarrier) {
  const auto id = ready_order();
  EXPECT_EQ(message("order.dispatch",
                    {{"orderId", id}, {"driverStaffId", "ana"}, {"carrierName", "DPD"}}),
            "an order leaves with a driver or with a carrier, not both");
  // One character over the limit; the 64-character name further down is accepted.
  EXPECT_EQ(message("order.dispatch", {{"orderId", id}, {"carrierName", std::string(65, 'c')}}),
            "a carrier or tracking number is at most 64 characters");
  EXPECT_EQ(message("order.dispatch", {{"orderId", id}, {"driverStaffId", "ivy"}}),
            "the driver must be an active staff member");
  EXPECT_EQ(message("order.mark_delivered", {{"orderId", id}}), "the order has not left yet");
  // Names are trimmed before the driver-or-carrier check: "  " becomes no carrier, so it does not
  // clash with the driver, and " ana " finds ana.
  ok("order.dispatch", {{"orderId", id}, {"driverStaffId", " ana "}, {"carrierName", "  "}});
  EXPECT_EQ(message("order.dispatch", {{"orderId", id}}), "the order is already out for delivery");
  EXPECT_EQ(message("order.set_tracking", {{"orderId", id}, {"trackingNumber", "X1"}}),
            "the order left with the venue's own driver");
  ok("order.mark_delivered", {{"orderId", id}});
  EXPECT_EQ(message("order.mark_delivered", {{"orderId", id}}), "the order is already delivered");
  // In SQLite an IS NOT NULL test gives 1 or 0, so "11" says that both the dispatch and the
  // delivery time are set.
  EXPECT_EQ(one("SELECT driver_staff_id || ' ' || (dispatched_at IS NOT NULL) || "
                "(delivered_at IS NOT NULL) FROM order_deliveries WHERE order_id = " + lit(id)),
            "ana 11");

  const auto carried = ready_order();
  ok("order.dispatch", {{"orderId", carried}, {"carrierName", std::string(64, 'c')}});
  // Tracking details are replaced together: this command names no carrier, so the 64-character
  // name given at dispatch is cleared and reads as "-".
  ok("order.set_tracking", {{"orderId", carried}, {"trackingNumber", " T-9 "}});
  EXPECT_EQ(one("SELECT COALESCE(carrier_name, '-') || ' ' || tracking_number FROM "
                "order_deliveries WHERE order_id = " + lit(carried)),
            "- T-9");
}

TEST_F(Deliveries, ACourierIsBookedOnlyForAnOrderWithNothingOwed) {
  open_register();
  const auto id = ready_order(1000);
  // One minor unit short of the 1000 total, which is enough to refuse the courier.
  pay(id, 999);
  EXPECT_EQ(message("order.courier_book", {{"orderId", id}, {"provider", "wolt"}}),
            "a courier is booked only for an order with nothing owed");
  // No further payment is made. With cash rounding to 5, the remaining 1 rounds to 0, so the same
  // order now counts as having nothing owed.
  cash_rounding(5);
  ok("order.courier_book", {{"orderId", id}, {"provider", " wolt "}});
  EXPECT_EQ(one("SELECT courier_provider || ' ' || courier_status FROM order_deliveries "
                "WHERE order_id = " + lit(id)),
            "wolt requested");
}

TEST_F(Deliveries, ALiveCourierJobLapsesOnlyAfterTenMinutesWithoutNews) {
  open_register();
  const auto id = ready_order(1000);
  pay(id, 1000);
  ok("order.courier_book", {{"orderId", id}, {"provider", "wolt"}});
  report(id, "pending");
  // The limit is exclusive: at exactly 600 seconds the job is still live, and at 601 another
  // courier may be booked.
  clock.advance(std::chrono::seconds(600));
  EXPECT_EQ(message("order.courier_book", {{"orderId", id}, {"provider", "wolt"}}),
            "the order already has a courier");
  clock.advance(std::chrono::seconds(1));
  ok("order.courier_book", {{"orderId", id}, {"provider", "bolt"}});
  // The new booking starts from scratch: the "pending" reported for the first job is gone.
  EXPECT_EQ(courier(id), "requested -");
}

TEST_F(Deliveries, CourierReportsOnlyMoveTheJobForward) {
  open_register();
  const auto id = ready_order(1000);
  pay(id, 1000);
  ok("order.courier_book", {{"orderId", id}, {"provider", "wolt"}});
  EXPECT_EQ(refused("order.courier_update", {{"orderId", id}, {"status", "booked"}}, "mia").message,
            "only the intake service reports a courier");
  // "requested" is the state a booking itself sets, so it is not accepted as a reported status.
  EXPECT_EQ(message("order.courier_update", {{"orderId", id}, {"status", "requested"}},
                    "intake-bridge"),
            "unknown courier status requested");
  EXPECT_EQ(report(id, "booked", "R1").size(), 1u);
  EXPECT_TRUE(report(id, "booked", "R1").empty());        // the same report again
  // The job already carries R1, so a report with a different reference is dropped without an
  // event.
  EXPECT_TRUE(report(id, "en_route", "OTHER").empty());   // another booking's
  // A report without a reference applies to the current job, and it may skip stages: this one goes
  // from booked straight to delivered.
  report(id, "delivered");
  // Delivered is final, so a later cancellation changes nothing. The check below also shows that
  // R1 outlives the report that named no reference.
  EXPECT_TRUE(report(id, "cancelled").empty());
  EXPECT_EQ(courier(id), "delivered R1");
}

// A late report of the replaced courier must not take over the new job.
TEST_F(Deliveries, AfterANewBookingTheEarlierBookingsReportsAreIgnored) {
  open_register();
  const auto id = ready_order(1000);
  pay(id, 1000);
  ok("order.courier_book", {{"orderId", id}, {"provider", "wolt"}});
  report(id, "booked", "R1");
  // The cancellation ends the job, so the next booking goes through at once, without the
  // ten-minute wait that a silent live job needs.
  report(id, "cancelled", "R1");
  ok("order.courier_book", {{"orderId", id}, {"provider", "wolt"}});
  const auto before = event_count();
  // The new job has no reference yet, so comparing with the stored one cannot rule R1 out. The
  // engine has to know R1 as an earlier booking's, since R2 is accepted below in the very same
  // state.
  EXPECT_TRUE(report(id, "courier_assigned", "R1").empty());
  EXPECT_EQ(event_count(), before);
  EXPECT_EQ(courier(id), "requested -");
  EXPECT_EQ(report(id, "booked", "R2").size(), 1u);
  EXPECT_EQ(courier(id), "booked R2");
}

}  // namespace
