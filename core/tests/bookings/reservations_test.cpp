// The reservation book through the real engine: the fields' rules in their order, the six
// commands' states, and bookings moving on with the order they were seated at.
#include <gtest/gtest.h>

#include "bookings/bookings.hpp"

namespace {

using bookings::Bookings;
using bookings::Json;
using corvanto::records::RejectionCode;
using corvanto::support::lit;
using corvanto::support::Rows;

class Reservations : public ::testing::Test, public Bookings {
 protected:
  Reservations() { store("reservations.enabled", "true"); }

  static Json booking(const std::string& party = "Novak", long long duration = 90) {
    return {{"partyName", party}, {"startsAt", "2026-03-20T19:00"}, {"durationMin", duration}};
  }
  std::string book(Json fields = booking()) {
    return ok("reservation.create", {{"fields", std::move(fields)}}, "mia")
        .at(0)
        .payload.at("reservationId")
        .get<std::string>();
  }
  std::string status(const std::string& id) {
    return one("SELECT status || ' ' || COALESCE(order_id, 'none') FROM reservations WHERE id = " +
               lit(id));
  }
};

TEST_F(Reservations, TheFieldsAreJudgedInTheirOrder) {
  struct Case {
    Json fields;
    std::string refusal;
  };
  auto with = [](Json more) {
    Json f = booking();
    f.update(more);
    return f;
  };
  const Case cases[] = {
      {with({{"partyName", "   "}, {"durationMin", 0}}), "a reservation needs a party name"},
      {with({{"startsAt", " "}}), "a reservation needs a start time"},
      {with({{"durationMin", 0}, {"partySize", 0}}), "durationMin must be positive"},
      {with({{"partySize", 0}}), "partySize must be positive"},
      {with({{"depositMinor", -1}}), "amounts must be non-negative"},
      {with({{"customerId", "nobody"}}), "customer nobody not found"},
      {with({{"resources", Json::array({Json{{"resourceKind", "Table"}, {"resourceId", "t1"}}})}}),
       "unknown resourceKind 'Table'"},
      {with({{"resources", Json::array({Json{{"resourceKind", "staff"}, {"resourceId", " "}}})}}),
       "a resource claim needs an id"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(message("reservation.create", {{"fields", c.fields}}), c.refusal) << c.fields.dump();
}

TEST_F(Reservations, ABookingKeepsWhatValidationMadeOfIt) {
  const auto vera = ok("customer.create",
                       {{"fields", {{"kind", "individual"}, {"displayName", "Vera"},
                                    {"phone", "+386 1 234"}}}},
                       "mia")
                        .at(0)
                        .payload.at("customerId")
                        .get<std::string>();
  auto fields = booking("  Vera's party ");
  fields["customerId"] = vera;
  fields["customerDisplayName"] = "X";
  fields["resources"] = Json::array({Json{{"resourceKind", "table"}, {"resourceId", "t1"}},
                                     Json{{"resourceKind", "table"}, {"resourceId", "t1"}},
                                     Json{{"resourceKind", "staff"}, {"resourceId", "ana"}}});
  const auto id = book(fields);
  EXPECT_EQ(rows("SELECT party_name, customer_display_name, customer_phone, status FROM "
                 "reservations WHERE id = " + lit(id)),
            (Rows{{"Vera's party", "Vera", "+386 1 234", "booked"}}));
  EXPECT_EQ(rows("SELECT resource_kind, resource_id FROM reservation_resources ORDER BY 1, 2"),
            (Rows{{"staff", "ana"}, {"table", "t1"}}));
  exec("UPDATE customers SET erased_at = '2026-03-14T00:00:00Z' WHERE id = " + lit(vera));
  EXPECT_EQ(message("reservation.update", {{"reservationId", id}, {"fields", fields}}),
            "this guest's details were erased");
}

TEST_F(Reservations, OnlyABookedReservationMovesOn) {
  const auto id = book();
  const auto order = open();
  ok("reservation.seat", {{"reservationId", id}, {"orderId", order}}, "mia");
  EXPECT_EQ(status(id), "seated " + order);
  EXPECT_EQ(message("reservation.seat", {{"reservationId", id}, {"orderId", order}}),
            "only a booked reservation can be seated \u2014 this one is seated");
  EXPECT_EQ(message("reservation.cancel", {{"reservationId", id}}),
            "only a booked reservation can be cancelled \u2014 this one is seated");
  EXPECT_EQ(message("reservation.no_show", {{"reservationId", id}}),
            "only a booked reservation can be a no-show \u2014 this one is seated");
  ok("reservation.update", {{"reservationId", id}, {"fields", booking("Novak family")}}, "mia");
  EXPECT_EQ(status(id), "seated " + order);

  const auto gone = book();
  const auto cancelled = ok("reservation.cancel", {{"reservationId", gone}, {"reason", "  ill "}},
                            "mia");
  EXPECT_EQ(cancelled.at(0).payload.at("reason"), "ill");
  EXPECT_FALSE(cancelled.at(0).order_id.has_value());
  EXPECT_EQ(message("reservation.update", {{"reservationId", gone}, {"fields", booking()}}),
            "a cancelled reservation can no longer be edited");
  const auto missed = book();
  ok("reservation.no_show", {{"reservationId", missed}}, "mia");
  EXPECT_EQ(message("reservation.complete", {{"reservationId", missed}}),
            "a no_show reservation can no longer complete");
  EXPECT_EQ(refused("reservation.complete", {{"reservationId", "nope"}}).code,
            RejectionCode::NotFound);
  EXPECT_EQ(refused("reservation.create", {{"fields", booking()}}, "ana").code,
            RejectionCode::Forbidden);
}

TEST_F(Reservations, BookingsSeatedAtOneOrderMoveOnWithIt) {
  const auto closed = order_of(1000);
  const auto first = book();
  const auto second = book();
  for (const auto& id : {first, second})
    ok("reservation.seat", {{"reservationId", id}, {"orderId", closed}}, "mia");
  open_register();
  ok("tender.apply", {{"orderId", closed}, {"method", "card"}, {"amountMinor", 1000}}, "mia");
  EXPECT_EQ(status(first), "completed " + closed);
  EXPECT_EQ(status(second), "completed " + closed);

  const auto voided = order_of(500);
  const auto third = book();
  const auto fourth = book();
  for (const auto& id : {third, fourth})
    ok("reservation.seat", {{"reservationId", id}, {"orderId", voided}}, "mia");
  ok("order.void", {{"orderId", voided}, {"reason", "left"}}, "mia");
  EXPECT_EQ(status(third), "booked none");
  EXPECT_EQ(status(fourth), "booked none");
  EXPECT_EQ(message("reservation.seat", {{"reservationId", third}, {"orderId", voided}}),
            "order " + voided + " is voided");
}

TEST_F(Reservations, ACompletedBookingStaysCompletedWhenItsOrderClosesLater) {
  const auto order = order_of(1000);
  const auto id = book();
  ok("reservation.seat", {{"reservationId", id}, {"orderId", order}}, "mia");
  ok("reservation.complete", {{"reservationId", id}}, "mia");
  open_register();
  ok("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", 1000}}, "mia");
  EXPECT_EQ(status(id), "completed " + order);
  EXPECT_EQ(message("reservation.complete", {{"reservationId", id}}),
            "a completed reservation can no longer complete");
}

}  // namespace
