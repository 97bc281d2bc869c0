// Kitchen screens and the kitchen actor through the engine: exactly the kitchen's kinds pass
// admission, and the ticket commands then run for them like for a till.
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "kitchen/kitchen_venue.hpp"

namespace senders_test {

using kitchen_venue::Json;
using kitchen_venue::KitchenVenue;
using kitchen_venue::Rows;

// Both texts hold the code and the message in the form `refused` returns, so they can be compared
// whole. Which one comes back tells whether the device's role or the actor was turned away.
const std::string kKitchenDevice =
    "FORBIDDEN a kitchen device may act on tickets, request platform decisions or almost ready, "
    "or set a pre-order's lead";
const std::string kKitchenActor =
    "FORBIDDEN the kds actor may only act on tickets, mark a rush, request platform decisions or "
    "almost ready, or set a pre-order's lead";

// Goes through the whole dispatch table, not a list of forbidden kinds. A kind added to the table
// is therefore expected to be closed to the kitchen until it is also entered in the set below.
TEST_F(KitchenVenue, OnlyTheKitchensKindsAreAdmittedFromTheKitchen) {
  const std::set<std::string_view> kitchen_kinds = {"receipt.record_print",
                                                    "order.set_rush",
                                                    "ticket.bump",
                                                    "ticket.bump_item",
                                                    "ticket.reweigh",
                                                    "ticket.flag",
                                                    "ticket.flag_clear",
                                                    "ticket.revert",
                                                    "ticket.recall",
                                                    "ticket.report_print",
                                                    "external_order.request_decision",
                                                    "external_order.request_ready_soon",
                                                    "external_order.set_prep_lead",
                                                    "drawer.record_open"};
  for (const auto& entry : corvanto::engine::dispatch_table()) {
    const std::string kind(entry.kind);
    // The two calls separate the two rules. The first has an ordinary staff member on a device
    // with the "kds" role; the second has the "kds" actor with no role given, so no sender is
    // passed and only the actor can be the reason.
    const std::string from_device = refused(kind, Json::object(), "s1", "kds");
    const std::string from_actor = refused(kind, Json::object(), "kds");
    if (kitchen_kinds.contains(entry.kind)) {
      // The payload is empty, so an admitted command is still expected to be refused, only for
      // some other reason. The test asks no more than that the refusal is not the one for
      // admission.
      EXPECT_NE(from_device, kKitchenDevice) << kind;
      EXPECT_NE(from_actor, kKitchenActor) << kind;
    } else if (entry.senders.intake_only != corvanto::engine::IntakeOnly::no) {
      // What only the intake service records is refused to every device before its role counts.
      EXPECT_TRUE(from_device.starts_with("FORBIDDEN only the master intake service")) << kind;
      // The actor's call names no device, so the intake refusal for devices does not come up and
      // the actor's own refusal is expected.
      EXPECT_EQ(from_actor, kKitchenActor) << kind;
    } else {
      EXPECT_EQ(from_device, kKitchenDevice) << kind;
      EXPECT_EQ(from_actor, kKitchenActor) << kind;
    }
  }
  // Neither the refusals at admission nor those for the empty payloads may leave an event behind.
  EXPECT_EQ(event_count(), 0);
}

// Takes one ticket through the kitchen's commands, mixing the two senders, and then reads back who
// and which device each event was stored under.
TEST_F(KitchenVenue, AKitchenScreenAndTheKitchenActorWorkTheTickets) {
  // `add` stores a measured line with 1500 thousandths and a total equal to its unit price, here
  // 1000. The total checked at the end can therefore only come from the reweigh.
  add({.id = "l1", .measure = "kg", .unit_price_minor = 1000});
  const auto t = fire().at(0);
  const std::string screen = "kds";

  // The role decides the device: with one, `send` uses "screen-1" and passes a sender; without
  // one, it uses "till-1" and passes none. The device ids expected below follow from this.
  auto by = [&](const char* kind, Json payload, const std::string& actor,
                std::optional<std::string> role) {
    auto handled = send(kind, std::move(payload), actor, role);
    EXPECT_TRUE(handled) << kind << ": " << (handled ? "" : handled.error().display());
  };
  by("ticket.bump", {{"ticketId", t}, {"to", "in_progress"}}, "s1", screen);
  by("order.set_rush", {{"orderId", "o1"}, {"rush", true}}, "kds", std::nullopt);
  by("ticket.flag", {{"ticketId", t}, {"orderItemIds", nullptr}, {"reason", "rush"}}, "kds",
     std::nullopt);
  by("ticket.report_print", {{"ticketId", t}, {"printed", false}}, "s1", screen);
  by("ticket.reweigh", {{"ticketId", t}, {"orderItemId", "l1"}, {"qtyMilli", 2400}}, "kds", screen);
  by("ticket.bump_item", {{"ticketId", t}, {"orderItemId", "l1"}, {"to", "served"}}, "kds",
     std::nullopt);
  by("ticket.recall", {{"ticketId", t}}, "s1", screen);
  by("ticket.revert", {{"ticketId", t}}, "kds", screen);

  // The stored type is not always the command's name: a report with `printed` false becomes
  // "ticket.print_failed", and a reweigh becomes "item.qty_changed". Actor and device are kept
  // apart, so "kds" appears with both devices.
  EXPECT_EQ(rows("SELECT type, actor_staff_id, device_id FROM order_events ORDER BY seq"),
            (Rows{{"ticket.fired", "s1", "till-1"},
                  {"ticket.bumped", "s1", "screen-1"},
                  {"order.rush_set", "kds", "till-1"},
                  {"ticket.flagged", "kds", "till-1"},
                  {"ticket.print_failed", "s1", "screen-1"},
                  {"item.qty_changed", "kds", "screen-1"},
                  {"ticket.item_bumped", "kds", "till-1"},
                  {"ticket.recalled", "s1", "screen-1"},
                  {"ticket.reverted", "kds", "screen-1"}}));
  // 1000 per kilo at 2400 thousandths: 1000 × 2400 / 1000 = 2400.
  EXPECT_EQ(one("SELECT line_total_minor FROM order_items WHERE id = 'l1'"), "2400");
}

}  // namespace senders_test
