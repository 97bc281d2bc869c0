/*
 * Checks what is held back from events and table snapshots before they go to a screen, depending
 * on its role. Some events are blanked whole, others lose single members, and snapshot tables are
 * emptied or have columns blanked. The functions change the value they are given, so the tests
 * compare it with a copy or with an expected value built separately.
 */
#include <gtest/gtest.h>

#include "engine/reference/screens.hpp"
#include "records/command.hpp"

using namespace corvanto;
using records::Event;
using records::Json;

namespace {

// The order id is set by default so that a blanked event has one to lose.
Event event(std::string type, Json payload, std::optional<std::string> order_id = "o1") {
  return Event{7, 42, "ev-1", "cmd-1", std::move(type), 1, "2024-05-01", std::move(order_id),
               std::move(payload), "2024-05-01T10:00:00.000Z"};
}

// Builds the expected blank form: type, order id and payload are replaced, while the sequence
// number, ids and dates stay as they were.
Event withheld_form(const Event& e) {
  Event out = e;
  out.type = "withheld";
  out.order_id.reset();
  out.payload = Json::object();
  return out;
}

TEST(ScreenEvents, WithheldKindsPerRole) {
  // "timeclock." is withheld as a bare prefix, but "timeclock" without the dot is not. The
  // customer kinds do not follow a prefix, since customer.erased passes, and case counts. Loyalty
  // events are withheld from kds only.
  struct Row {
    const char* kind;
    bool kds;
    bool display;
  } rows[] = {
      {"customer.created", true, true},     {"customer.updated", true, true},
      {"customer.synced", true, true},      {"customer.archived", true, true},
      {"customer.erased", false, false},    {"timeclock.clock_in", true, true},
      {"timeclock.", true, true},           {"timeclock", false, false},
      {"pre_order.created", true, true},    {"order.delivery_set", true, true},
      {"order.tracking_set", true, true},   {"order.dispatched", true, true},
      {"order.delivered", true, true},      {"order.courier_requested", true, true},
      {"order.courier_updated", true, true}, {"order.opened", false, false},
      {"loyalty.earned", true, false},      {"loyalty", false, false},
      {"Customer.created", false, false},
  };
  // The same personal data goes into each event, including those that pass unchanged, so the
  // decision rests on the kind and the role, not on the content.
  const Json payload{{"name", "Ann"}, {"phone", "123"}};
  for (const Row& r : rows) {
    // A role that is not known is treated like display.
    for (auto [role, withheld] : {std::pair{"kds", r.kds}, std::pair{"display", r.display},
                                  std::pair{"anything", r.display}}) {
      Event e = event(r.kind, payload);
      const Event original = e;
      engine::screens::withhold_event(role, e);
      EXPECT_EQ(e, withheld ? withheld_form(original) : original) << r.kind << " to " << role;
    }
  }
  // The withheld form is written without orderId, keeping every number.
  Event e = event("timeclock.clock_in", payload);
  engine::screens::withhold_event("display", e);
  EXPECT_EQ(records::to_text(e),
            R"({"epoch":7,"seq":42,"eventId":"ev-1","commandId":"cmd-1","type":"withheld","v":1,)"
            R"("businessDate":"2024-05-01","payload":{},"createdAt":"2024-05-01T10:00:00.000Z"})");
}

TEST(ScreenEvents, CutsCustomerIdentityAndExemptionDocuments) {
  Event assigned = event("order.customer_assigned",
                         Json{{"customerId", "c1"}, {"displayName", "Acme"}, {"legalName", "Acme Ltd"},
                              {"legalNameIntl", "Acme"}, {"idNumber", "1"}, {"vatExempt", true}});
  engine::screens::withhold_event("kds", assigned);
  EXPECT_EQ(assigned.payload,
            (Json{{"customerId", "c1"}, {"displayName", "Acme"}, {"vatExempt", true}}));
  EXPECT_EQ(assigned.order_id, "o1");

  // Without the identity members the payload stays as it is; nothing is added in their place.
  Event plain = event("order.customer_assigned", Json{{"customerId", "c1"}});
  engine::screens::withhold_event("display", plain);
  EXPECT_EQ(plain.payload, (Json{{"customerId", "c1"}}));

  Event applied = event("order.vat_exemption_applied",
                        Json{{"basis", "diplomat"}, {"verification", {{"by", "s1"}}}});
  // The verification is removed and the reference is written as an empty text even though the
  // input had none.
  engine::screens::withhold_event("display", applied);
  EXPECT_EQ(applied.payload, (Json{{"basis", "diplomat"}, {"reference", ""}}));

  Event with_reference = event("order.vat_exemption_applied", Json{{"reference", "P-123"}});
  engine::screens::withhold_event("kds", with_reference);
  EXPECT_EQ(with_reference.payload, (Json{{"reference", ""}}));

  // A payload that is no object has no members to cut and is left alone, not replaced.
  Event not_object = event("order.vat_exemption_applied", Json::array({1}));
  engine::screens::withhold_event("kds", not_object);
  EXPECT_EQ(not_object.payload, Json::array({1}));
}

// Returns a new value on each call, because the cut works in place. order_items is there as a
// table that neither role loses, and the orders include a row without exemption columns and an
// entry that is no row.
Json snapshot_tables() {
  return Json{
      {"customers", {{{"id", "c1"}}}},
      {"shifts", {{{"id", "sh1"}}}},
      {"pre_orders", {{{"id", "p1"}}}},
      {"pre_order_lines", {{{"id", "pl1"}}}},
      {"pre_order_deposits", {{{"id", "pd1"}}}},
      {"order_deliveries", {{{"id", "d1"}}}},
      {"loyalty_members", {{{"customer_id", "c1"}}}},
      {"loyalty_entries", {{{"id", "le1"}}}},
      {"loyalty_holds", {{{"id", "lh1"}}}},
      {"order_items", {{{"id", "l1"}}}},
      {"orders",
       {{{"id", "o1"}, {"vat_exemption_reference", "P-1"}, {"vat_exemption_verification", "{}"}},
        {{"id", "o2"}},
        "not a row"}},
  };
}

TEST(ScreenSnapshots, EmptiesTablesPerRoleAndBlanksExemptionDocuments) {
  const Json emptied = Json::array();
  // In a snapshot the exemption columns become null, where an event gets an empty text. Row o2
  // does not gain the columns, and the entry that is no object survives.
  const Json orders_cut = {
      {{"id", "o1"}, {"vat_exemption_reference", nullptr}, {"vat_exemption_verification", nullptr}},
      {{"id", "o2"}},
      "not a row"};

  Json kds = snapshot_tables();
  engine::screens::withhold_snapshot("kds", kds);
  Json display = snapshot_tables();
  engine::screens::withhold_snapshot("display", display);

  // Starting from the full tables means that a table not named below is expected to be unchanged.
  Json want_kds = snapshot_tables();
  for (const char* t : {"customers", "shifts", "pre_orders", "pre_order_lines",
                        "pre_order_deposits", "order_deliveries"}) {
    want_kds[t] = emptied;
  }
  want_kds["orders"] = orders_cut;
  // The copy has to be taken before the loyalty tables are emptied in the next step, since display
  // keeps them.
  Json want_display = want_kds;
  for (const char* t : {"loyalty_members", "loyalty_entries", "loyalty_holds"}) want_kds[t] = emptied;
  EXPECT_EQ(kds, want_kds);
  EXPECT_EQ(display, want_display);

  // The same cut over a map of tables; absent tables are not added.
  std::map<std::string, Json> tables{{"shifts", Json::array({1})}, {"orders", Json("odd")}};
  engine::screens::withhold_snapshot("kds", tables);
  EXPECT_EQ(tables, (std::map<std::string, Json>{{"shifts", Json::array()}, {"orders", Json("odd")}}));
}

}  // namespace
