#include <string>

#include "engine/engine.hpp"
#include "engine/reference/kiosk_cut.hpp"
#include "erasure/redact.hpp"
#include "records/bill_split.hpp"
#include "records/codec.hpp"
#include "records/order_change.hpp"
#include "support/stand_ins.hpp"
#include "support/venue.hpp"

namespace corvanto::reference_tests {
namespace {

using records::Json;

records::Event stored_event(std::string type, Json payload) {
  records::Event e;
  e.epoch = 3;
  e.seq = 17;
  e.event_id = "ev-17";
  e.command_id = "c-17";
  e.type = std::move(type);
  e.business_date = "2026-03-14";
  e.order_id = "o-1";
  e.payload = std::move(payload);
  e.created_at = "2026-03-14T12:00:00.125Z";
  e.actor_staff_id = "s-1";
  e.device_id = "d-till";
  return e;
}

TEST(EventsLeavingTheMaster, OnlyATerminalLearnsWhoActedAndFromWhichDevice) {
  support::StandIns stand_ins;
  stand_ins.on("order.open", [](SQLite::Database&, const records::Command&) {
    return engine::Result<std::vector<records::EventDraft>>(
        std::vector<records::EventDraft>{{"test.noted", "o-1", Json{{"n", 1}}}});
  });
  support::Venue venue(support::running_engine, stand_ins.dispatch());
  auto& engine = venue.engine();
  auto handled = engine.handle_from(support::command("order.open", "c-1", "dev-7", "s-4"), std::nullopt);
  ASSERT_TRUE(handled) << handled.error().display();
  auto replay = engine.handle_from(support::command("order.open", "c-1", "dev-7", "s-4"), std::nullopt);
  auto paged = engine.copies().events_after(engine.copies().epoch(), 0, 10);
  ASSERT_TRUE(replay && paged);
  ASSERT_EQ(replay->kind, engine::Handled::Kind::Duplicate);
  // The answer and its replay are the record, which names neither who acted nor the device;
  // the broadcast and the catch-up page, which the device server passes on, carry both.
  const records::Event event = handled->events.at(0);
  EXPECT_FALSE(event.actor_staff_id || event.device_id);
  EXPECT_EQ(replay->events.at(0), event);
  EXPECT_EQ(handled->acting.staff_id, "s-4");
  EXPECT_EQ(handled->acting.device_id, "dev-7");
  EXPECT_EQ(replay->acting.staff_id, "s-4");
  EXPECT_EQ(replay->acting.device_id, "dev-7");
  const records::Event stamped = engine::stamped(event, handled->acting);
  EXPECT_EQ(paged->at(0), stamped);
  EXPECT_EQ(venue.broadcast().at(0), stamped);
  EXPECT_EQ(stamped.actor_staff_id, "s-4");
  EXPECT_EQ(stamped.device_id, "dev-7");
  EXPECT_FALSE(records::to_json(event).contains("actorStaffId"));

  for (std::string role : {"terminal", "kds", "display", "kiosk", "agent", "master"}) {
    SCOPED_TRACE(role);
    const Json sent = records::to_json(engine::reference::event_for(role, stamped));
    EXPECT_EQ(sent.contains("actorStaffId"), role == "terminal");
    EXPECT_EQ(sent.contains("deviceId"), role == "terminal");
    EXPECT_EQ(sent.at("seq"), event.seq);
  }
  const Json to_terminal = records::to_json(engine::reference::event_for("terminal", stamped));
  EXPECT_EQ(to_terminal.at("actorStaffId"), "s-4");
  EXPECT_EQ(to_terminal.at("deviceId"), "dev-7");
  // A reader that knows neither member still reads the event.
  EXPECT_TRUE(records::read<records::Event>(to_terminal));
}

TEST(EventsLeavingTheMaster, ScreensAndKiosksReceiveTheirCut) {
  struct Case {
    std::string role;
    std::string kind;
    bool withheld;
  };
  const Case cases[] = {
      {"kds", "loyalty.member_left", true},     {"display", "loyalty.member_left", false},
      {"kiosk", "loyalty.member_left", true},   {"terminal", "loyalty.member_left", false},
      {"kiosk", "reservation.booked", true},    {"display", "reservation.booked", false},
      {"kiosk", "order.courier_updated", true}, {"kds", "timeclock.clocked_in", true},
      {"kiosk", "order.opened", false},         {"agent", "customer.created", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role + " " + c.kind);
    const auto sent = engine::reference::event_for(c.role, stored_event(c.kind, Json{{"memberId", "m"}}));
    EXPECT_EQ(sent.type == "withheld", c.withheld);
    EXPECT_EQ(sent.seq, 17);
    EXPECT_EQ(sent.event_id, "ev-17");
    if (c.withheld) {
      EXPECT_EQ(sent.order_id, std::nullopt);
      EXPECT_EQ(sent.payload, Json::object());
    }
  }
}

TEST(EventsLeavingTheMaster, AKioskLosesCostsAndCustomerDetailsOfWhatItKeeps) {
  auto opened = engine::reference::event_for(
      "kiosk", stored_event("order.opened",
                            Json::parse(R"({"customerNote":"n","lines":[{"priceMinor":5,"costMinor":2,
                            "mods":[{"unitCostMinor":1,"Costing":3,"accostedAt":"x","name":"m"}]}]})")));
  EXPECT_EQ(opened.payload, Json::parse(R"({"lines":[{"priceMinor":5,"mods":[{"name":"m"}]}]})"));

  auto assigned = engine::reference::event_for(
      "kiosk", stored_event("order.customer_assigned",
                            Json{{"customerId", "cu-1"}, {"groupId", "g"}, {"idNumber", "X1"}}));
  EXPECT_EQ(assigned.payload, (Json{{"customerId", ""}, {"displayName", ""}}));

  auto split = engine::reference::event_for(
      "kiosk", stored_event("order.split", Json::parse(R"({"checks":[{"customerId":"c","customerDisplayName":"D","n":1},7]})")));
  EXPECT_EQ(split.payload, Json::parse(R"({"checks":[{"n":1},7]})"));

  auto exempt = engine::reference::event_for(
      "kiosk", stored_event("order.vat_exemption_applied", Json{{"reference", "R"}, {"verification", "V"}}));
  EXPECT_EQ(exempt.payload, (Json{{"reference", ""}}));

  // A payload that is not an object passes unchanged.
  EXPECT_EQ(engine::reference::event_for("kiosk", stored_event("order.noted", Json::array({1}))).payload,
            Json::array({1}));
}

// Whatever a guest's erasure clears from an event it rewrites never reaches a kiosk: neither the
// whole event nor, in what a kiosk keeps, any member the erasure blanks or drops. The members are
// found by running the erasure itself over a payload filling every member the record declares, so
// a detail added to either side is checked against the other.
TEST(EventsLeavingTheMaster, AKioskNeverReceivesWhatAGuestsErasureClears) {
  using Payload = erasure::Payload;
  const auto every_member = [](const auto& keys, Payload fixed) {
    Payload p = Payload::object();
    for (std::string_view key : keys) p[std::string(key)] = "personal " + std::string(key);
    for (auto& [key, value] : fixed.items()) p[key] = value;
    return p;
  };
  const Payload guest = {{"customerId", "cu-1"}};
  const Payload assigned = every_member(records::shape_of<records::OrderCustomerAssignedPayload>.keys, guest);
  const Payload split = {
      {"checks", Payload::array({every_member(records::shape_of<records::StampedCheck>.keys, guest),
                                 every_member(records::shape_of<records::StampedCheck>.keys, {{"customerId", "cu-2"}})})}};
  const Payload person = {{"customerId", "cu-1"}, {"fields", {{"kind", "person"}, {"displayName", "Ann"}, {"phone", "5"}}}};
  const Payload booking = {{"reservationId", "r-1"}, {"fields", {{"partyName", "Ann"}, {"customerPhone", "5"}}}};
  const Payload pre_order = {{"preOrderId", "p-1"}, {"fields", {{"customerName", "Ann"}, {"customerPhone", "5"}}}};
  const Payload delivery = {{"customerId", "cu-1"}, {"contactName", "Ann"}, {"contactPhone", "5"}, {"address", "Elm 1"}};
  const Payload member = {{"customerId", "cu-1"}, {"code", "ANN-7"}};
  const std::pair<const char*, Payload> rows[] = {
      {"order.customer_assigned", assigned}, {"order.split", split},
      {"customer.created", person},          {"customer.updated", person},
      {"customer.synced", person},           {"order.delivery_set", delivery},
      {"reservation.created", booking},      {"reservation.updated", booking},
      {"pre_order.created", pre_order},      {"pre_order.updated", pre_order},
      {"loyalty.member_enrolled", member},   {"loyalty.member_code_set", member},
      {"loyalty.member_synced", member},
  };
  for (const auto& [kind, payload] : rows) {
    SCOPED_TRACE(kind);
    Payload erased = payload;
    ASSERT_TRUE(erasure::redact_payload_with(kind, erased, {"cu-1"}, {"r-1"}, {"p-1"}));
    const Json sent = engine::reference::event_for("kiosk", stored_event(kind, Json::parse(payload.dump()))).payload;
    for (const auto& change : Payload::diff(payload, erased)) {
      const Json::json_pointer at(change["path"].get<std::string>());
      if (!sent.contains(at)) continue;
      EXPECT_TRUE(sent[at].is_null() || sent[at] == "") << change["path"] << " reaches a kiosk as " << sent[at];
    }
  }
}

TEST(KioskCatalogues, OnlyCostMinorGoesAndUnreadableTextBecomesAnEmptyDocument) {
  EXPECT_EQ(engine::kiosk::without_cost(R"({"a":[{"costMinor":1,"unitCostMinor":2,"CostMinor":3}]})"),
            R"({"a":[{"CostMinor":3,"unitCostMinor":2}]})");
  EXPECT_EQ(engine::kiosk::without_cost("{"), "{}");
  EXPECT_EQ(engine::kiosk::without_cost(R"( [ 1 , {"costMinor":1} ] )"), "[1,{}]");
}

TEST(KioskSnapshots, TablesMissingFromTheCopyAreNotAdded) {
  Json tables = Json{{"orders", Json::array({Json{{"customer_id", "c"}, {"id", "o"}}, 5})},
                     {"stock_units", Json{{"not", "a list"}}}};
  engine::kiosk::withhold_snapshot(tables);
  EXPECT_EQ(tables, (Json{{"orders", Json::array({Json{{"customer_id", nullptr}, {"id", "o"}}, 5})},
                          {"stock_units", Json{{"not", "a list"}}}}));
}

}  // namespace
}  // namespace corvanto::reference_tests
