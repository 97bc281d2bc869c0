// The venue's own delivery reads.
#include <gtest/gtest.h>

#include "queries/deliveries.hpp"
#include "reads/reads_rows.hpp"
#include "support/venue.hpp"

namespace deliveries_test {

namespace q = corvanto::queries;
namespace rows = corvanto::reads_rows;
using Strings = std::vector<std::string>;

constexpr const char* kAddress = R"({"street":"Main 1","city":"Town","extra":true})";

struct Deliveries : ::testing::Test {
  corvanto::support::Venue venue;
  SQLite::Database& conn = venue.conn();

  void delivery(const std::string& order_id, const rows::Cols& o = {}) {
    rows::insert(conn, "order_deliveries",
                 {{"order_id", order_id}, {"address_json", kAddress}, {"updated_at", rows::kAt}}, o);
  }
  void delivery_order(const std::string& id, int minute, const rows::Cols& o = {}) {
    rows::Cols cols = o;
    cols.push_back({"order_type", "delivery"});
    cols.push_back({"opened_at", fmt::format("2024-05-01T10:{:02}:00Z", minute)});
    rows::order(conn, id, cols);
  }
};

Strings order_ids(const std::vector<q::OrderDeliveryView>& list) {
  Strings out;
  for (const auto& d : list) out.push_back(d.order_id);
  return out;
}

TEST_F(Deliveries, OneOrdersDeliveryRecord) {
  conn.exec("INSERT INTO staff (id, name, role) VALUES ('drv', 'Dan', 'driver')");
  delivery_order("o1", 1);
  delivery("o1", {{"driver_staff_id", "drv"}, {"dispatched_at", "2024-05-01T11:00:00Z"},
                  {"courier_provider", "bolt"}, {"courier_status", "requested"}});
  delivery_order("o2", 2);
  delivery("o2", {{"address_json", "[1, 2"}, {"contact_name", "Eve"},
                  {"courier_provider", "bolt"}});

  EXPECT_EQ(corvanto::records::to_text(**q::order_delivery(conn, "o1")),
            R"({"orderId":"o1","address":{"street":"Main 1","city":"Town"},"contactName":null,)"
            R"("contactPhone":null,"customerId":null,"dispatchedAt":"2024-05-01T11:00:00Z",)"
            R"("driverStaffId":"drv","driverName":"Dan","deliveredAt":null,"carrierName":null,)"
            R"("trackingNumber":null,"courier":{"provider":"bolt","status":"requested",)"
            R"("providerRef":null,"trackingUrl":null,"feeMinor":null,"feeCurrency":null,)"
            R"("reason":null,"requestedAt":"","updatedAt":""}})");
  // Unreadable address text and a courier without a status are simply absent.
  const auto o2 = **q::order_delivery(conn, "o2");
  EXPECT_EQ(o2.address, std::nullopt);
  EXPECT_EQ(o2.contact_name, "Eve");
  EXPECT_EQ(o2.courier, std::nullopt);
  EXPECT_FALSE(*q::order_delivery(conn, "none"));
}

TEST_F(Deliveries, WhatIsStillToSendAndWhatIsOnTheRoad) {
  delivery_order("waiting", 5);
  delivery("waiting");
  delivery_order("paid", 1, {{"status", "closed"}});
  delivery("paid");
  delivery_order("booked", 2);
  delivery("booked", {{"courier_provider", "bolt"}, {"courier_status", "requested"}});
  delivery_order("refused", 3);
  delivery("refused", {{"courier_provider", "bolt"}, {"courier_status", "refused"}});
  delivery_order("no-address", 4);
  delivery("no-address", {{"address_json", nullptr}});
  delivery_order("voided", 6, {{"status", "voided"}});
  delivery("voided");
  rows::order(conn, "takeaway", {{"order_type", "takeaway"}});
  delivery("takeaway");
  delivery_order("out-late", 7, {{"status", "voided"}});
  delivery("out-late", {{"dispatched_at", "2024-05-01T12:00:00Z"}});
  delivery_order("out", 8);
  delivery("out", {{"dispatched_at", "2024-05-01T11:00:00Z"}});
  delivery_order("done", 9);
  delivery("done", {{"dispatched_at", "2024-05-01T10:30:00Z"},
                    {"delivered_at", "2024-05-01T10:50:00Z"}});

  EXPECT_EQ(order_ids(*q::orders_to_send(conn)), (Strings{"paid", "refused", "waiting"}));
  EXPECT_EQ(order_ids(*q::orders_on_the_road(conn)), (Strings{"out", "out-late"}));
}

TEST_F(Deliveries, LastAddressByTheDeliverysOrTheOrdersCustomer) {
  rows::order(conn, "o1", {{"customer_id", "c1"}});
  delivery("o1", {{"customer_id", "c1"}, {"address_json", R"({"street":"Old"})"},
                  {"updated_at", "2024-05-01T09:00:00Z"}});
  rows::order(conn, "o2", {{"customer_id", "c1"}});
  delivery("o2", {{"address_json", R"({"street":"New"})"}, {"updated_at", "2024-05-01T12:00:00Z"}});
  rows::order(conn, "o3", {{"customer_id", "c2"}});
  delivery("o3", {{"address_json", "nonsense"}});

  EXPECT_EQ((*q::last_delivery_address(conn, "c1"))->street, "New");
  EXPECT_EQ(*q::last_delivery_address(conn, "c2"), std::nullopt);
  EXPECT_EQ(*q::last_delivery_address(conn, "c9"), std::nullopt);
}

}  // namespace deliveries_test
