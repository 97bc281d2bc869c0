// A customer's activity: counts of open and closed orders and of bookings by status, the last
// order (the latest close, else the latest open) and the last booking (which may lie ahead).
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "queries/customers.hpp"
#include "support/orders.hpp"
#include "support/venue.hpp"

namespace customers_activity_test {

using corvanto::support::lit;

struct OrderRow {
  const char* id;
  const char* customer;
  const char* status;
  const char* opened_at;
  std::optional<const char*> closed_at;
};
struct BookingRow {
  const char* id;
  const char* customer;
  const char* status;
  const char* starts_at;
};

class Activity : public corvanto::support::VenueTest {
 protected:
  void order(const OrderRow& o) {
    corvanto::support::add_order(*this, o.id, "pos", o.status);
    exec("UPDATE orders SET customer_id = " + lit(std::string(o.customer)) +
         ", opened_at = " + lit(std::string(o.opened_at)) + ", closed_at = " +
         lit(o.closed_at ? std::optional<std::string>(*o.closed_at) : std::nullopt) +
         " WHERE id = " + lit(std::string(o.id)));
  }
  void booking(const BookingRow& b) {
    exec("INSERT INTO reservations (id, party_name, starts_at, duration_min, status, customer_id, "
         "created_by_staff_id, created_at, updated_at) VALUES (" +
         lit(std::string(b.id)) + ", 'Ana', " + lit(std::string(b.starts_at)) + ", 90, " +
         lit(std::string(b.status)) + ", " + lit(std::string(b.customer)) + ", 'ana', 't', 't')");
  }
  corvanto::records::CustomerActivityView of(const std::string& customer) {
    auto read = corvanto::queries::customer_activity(conn(), customer);
    EXPECT_TRUE(read);
    return read.value_or(corvanto::records::CustomerActivityView{});
  }
};

// One guest with every kind of order and booking, and another guest whose rows must not count.
TEST_F(Activity, CountsEachStatusAndTakesTheLatestCloseElseTheLatestOpen) {
  const OrderRow orders[] = {
      {"o-closed-1", "ana", "closed", "2026-03-01T10:00:00Z", "2026-03-01T11:00:00Z"},
      {"o-closed-2", "ana", "closed", "2026-03-05T10:00:00Z", "2026-03-05T12:00:00Z"},
      // Opened later than every close: the last order is still the latest close.
      {"o-open", "ana", "open", "2026-03-09T09:00:00Z", std::nullopt},
      // Voided and written off after the last close: neither is a closed order.
      {"o-void", "ana", "voided", "2026-03-06T10:00:00Z", "2026-03-07T10:00:00Z"},
      {"o-off", "ana", "written_off", "2026-03-06T10:00:00Z", "2026-03-08T10:00:00Z"},
      {"o-other", "bo", "closed", "2026-03-10T10:00:00Z", "2026-03-10T11:00:00Z"},
      {"b-open", "bo", "open", "2026-03-11T10:00:00Z", std::nullopt},
      {"c-open-1", "cai", "open", "2026-02-01T10:00:00Z", std::nullopt},
      {"c-open-2", "cai", "open", "2026-02-03T10:00:00Z", std::nullopt},
      {"c-void", "cai", "voided", "2026-02-04T10:00:00Z", "2026-02-05T10:00:00Z"},
  };
  for (const auto& o : orders) order(o);
  const BookingRow bookings[] = {
      {"r-booked", "ana", "booked", "2026-04-01T19:00:00Z"},
      {"r-cancelled", "ana", "cancelled", "2026-02-01T19:00:00Z"},
      {"r-no-show-1", "ana", "no_show", "2026-02-02T19:00:00Z"},
      {"r-no-show-2", "ana", "no_show", "2026-02-03T19:00:00Z"},
      // A booking ahead of today is the last one.
      {"r-future", "ana", "booked", "2027-01-15T19:00:00Z"},
      {"r-other", "bo", "no_show", "2028-01-01T19:00:00Z"},
  };
  for (const auto& b : bookings) booking(b);

  struct Case {
    const char* customer;
    std::uint32_t open, closed;
    std::optional<std::string> last_order;
    std::uint32_t made, cancelled, no_show;
    std::optional<std::string> last_booking;
  };
  const Case cases[] = {
      {"ana", 1, 2, "2026-03-05T12:00:00Z", 5, 1, 2, "2027-01-15T19:00:00Z"},
      {"bo", 1, 1, "2026-03-10T11:00:00Z", 1, 0, 1, "2028-01-01T19:00:00Z"},
      // Only open orders: the latest open.
      {"cai", 2, 0, "2026-02-03T10:00:00Z", 0, 0, 0, std::nullopt},
      {"nobody", 0, 0, std::nullopt, 0, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = of(c.customer);
    EXPECT_EQ(v.orders_open, c.open) << c.customer;
    EXPECT_EQ(v.orders_closed, c.closed) << c.customer;
    EXPECT_EQ(v.last_order_at, c.last_order) << c.customer;
    EXPECT_EQ(v.reservations_made, c.made) << c.customer;
    EXPECT_EQ(v.reservations_cancelled, c.cancelled) << c.customer;
    EXPECT_EQ(v.reservations_no_show, c.no_show) << c.customer;
    EXPECT_EQ(v.last_reservation_at, c.last_booking) << c.customer;
  }
}

}  // namespace customers_activity_test
