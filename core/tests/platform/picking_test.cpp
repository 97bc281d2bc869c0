// Picking a basket order: one device holds the claim, counts are checked against the platform's
// lines, and the platform's first "ready" turns the basket into line changes whose sum moves the
// platform order's total by exactly what the local order's lines moved.
#include <string>

#include <gtest/gtest.h>

#include "projection/rebuild.hpp"

#include "platform_venue.hpp"

namespace platform_picking_test {

using platform_venue::Json;
using platform_venue::platform_document;
using platform_venue::platform_line;
using platform_venue::PlatformVenue;

// The document's total of 2600 equals its lines, 1000 + 900 + 700, so platform and local sums
// start level and later moves of the two can be compared. `local` is the id of the local order
// that accepting o1 opened.
struct BasketVenue : PlatformVenue {
  std::string local;
  BasketVenue() {
    // x 2 × 500 fired, y 3 × 300 fired, z 1 × 700 never sent.
    local = accepted(platform_document(
        "o1", Json::array({platform_line("x", 2, 500), platform_line("y", 3, 300),
                           platform_line("z", 1, 700, {{"catalogItemId", "bag"}})}),
        2600));
  }
  // The actor is always ana and just the device varies, so a refusal here turns on the device and
  // not on the person. The takeover key is left out of a plain claim rather than sent as false.
  platform_venue::engine::Result<platform_venue::engine::Handled> claim(const std::string& device, bool takeover = false) {
    Json payload{{"externalOrderId", "o1"}};
    if (takeover) payload["takeover"] = true;
    return staff("external_order.pick_claim", payload, "ana", device);
  }
  // All three lists are sent each time, empty ones too, so a call states the whole basket as it
  // stands.
  platform_venue::engine::Result<platform_venue::engine::Handled> update(Json packed, Json unavailable, Json replacements,
                                         const std::string& device = "dev-1") {
    return staff("external_order.pick_update",
                 {{"externalOrderId", "o1"}, {"packed", std::move(packed)},
                  {"unavailable", std::move(unavailable)}, {"replacements", std::move(replacements)}},
                 "ana", device);
  }
  // Voided and removed lines stay in the table but no longer count as money. COALESCE turns the
  // null sum of an order with no counted lines into 0, because stoll throws on text that holds no
  // number.
  std::int64_t lines_total() {
    return std::stoll(one("SELECT COALESCE(SUM(line_total_minor), 0) FROM order_items WHERE "
                          "order_id = '" + local + "' AND status NOT IN ('voided', 'removed')"));
  }
  // There is no WHERE: the query relies on the venue holding a single platform order.
  std::int64_t platform_total() { return std::stoll(one("SELECT total_minor FROM external_orders")); }
};

Json pick_count(const std::string& id, std::int64_t count) {
  return Json{{"externalId", id}, {"count", count}};
}

TEST(PlatformPicking, OneDeviceHoldsTheClaimAndCountsMustFitTheLines) {
  BasketVenue venue;
  ASSERT_TRUE(venue.claim("dev-1"));
  // The holder itself is refused even with takeover set, so a takeover has to come from another
  // device.
  EXPECT_EQ(PlatformVenue::outcome(venue.claim("dev-1", true)),
            "ILLEGAL_STATE this device already holds the claim");
  EXPECT_EQ(PlatformVenue::outcome(venue.claim("dev-2")), "ILLEGAL_STATE being picked on device dev-1");
  struct Case {
    Json packed, unavailable, replacements;
    const char* outcome;
  };
  // Complete in itself, so the cases that use it are refused for how it fits the other lists and
  // not for a missing field.
  const Json stand_in{{"forExternalId", "x"}, {"sku", "S"}, {"name", "Other"}, {"qty", 1}, {"unitPriceMinor", 100}};
  // Each case breaks one rule while dev-1 holds the claim. Line x was ordered twice, so its count
  // may run from 0 to 2 and 3 is refused; naming a line twice is refused even when both counts
  // would fit.
  const Case cases[] = {
      {Json::array({pick_count("x", 3)}), Json::array(), Json::array(), "INVARIANT line x packs 0..=2 units"},
      {Json::array({pick_count("q", 1)}), Json::array(), Json::array(), "INVARIANT line q is not on this order"},
      {Json::array({pick_count("x", 1), pick_count("x", 2)}), Json::array(), Json::array(),
       "INVARIANT line x named twice"},
      {Json::array(), Json::array({"x", "x"}), Json::array(), "INVARIANT line x named twice"},
      {Json::array(), Json::array({"y"}), Json::array({stand_in}), "INVARIANT line x is not marked unavailable"},
      {Json::array(), Json::array({"x"}), Json::array({stand_in, stand_in}), "INVARIANT line x replaced twice"},
  };
  // The lists are copied out of the const table into each call. The expected text is streamed as
  // well, so a failure names its case.
  for (const auto& c : cases)
    EXPECT_EQ(PlatformVenue::outcome(venue.update(c.packed, c.unavailable, c.replacements)), c.outcome)
        << c.outcome;
  // Empty lists hold nothing to object to, which leaves the device as the reason for the refusal.
  EXPECT_EQ(PlatformVenue::outcome(venue.update(Json::array(), Json::array(), Json::array(), "dev-2")),
            "ILLEGAL_STATE being picked on device dev-1");
  // The same device was refused above without takeover; with it, the claim moves and the stored
  // device changes.
  ASSERT_TRUE(venue.claim("dev-2", true));
  EXPECT_EQ(venue.one("SELECT picker_device_id FROM external_order_picking"), "dev-2");
}

TEST(PlatformPicking, AtReadyTheBasketBecomesLineChangesThatMoveTheTotalByTheirSum) {
  BasketVenue venue;
  // z was never sent: it is a packaging line. Send nothing else; x and y went out on accept.
  const auto before_lines = venue.lines_total();
  // Both sums are read before the basket is sent, so the differences below cover the update and
  // the sync together.
  const auto before_total = venue.platform_total();
  // No device has claimed the order here, and the update is still accepted. Line y drops from 3 to
  // 2, x and z are unavailable, and x is replaced by 2 × 450.
  ASSERT_TRUE(venue.update(Json::array({pick_count("y", 2)}), Json::array({"x", "z"}),
                           Json::array({Json{{"forExternalId", "x"}, {"sku", "S-9"}, {"name", "Other soup"},
                                             {"qty", 2}, {"unitPriceMinor", 450}}})));
  auto ready = venue.sync("o1", "ready");
  ASSERT_TRUE(ready) << ready.error().display();
  // Line x had been fired and is voided, while z was never sent and is removed. The replacement is
  // added and fired in the same step. The indexes used below depend on this order of events.
  EXPECT_EQ(PlatformVenue::kinds(ready),
            (std::vector<std::string>{"item.voided", "item.removed", "item.qty_changed", "item.added",
                                      "ticket.fired", "external_order.basket_adjusted",
                                      "external_order.status_synced"}));
  EXPECT_EQ(ready->events[0].payload.value("reason", ""), "not_available_at_picking");
  // The payload carries the new quantity, 2, and not the difference of 1.
  EXPECT_EQ(ready->events[2].payload.value("qty", 0), 2);
  EXPECT_EQ(ready->events[3].payload.value("externalId", ""), "repl:x");
  const auto delta = ready->events[5].payload.value("deltaMinor", std::int64_t{0});
  // In order: x gone (2 × 500), z gone (1 × 700), one y fewer (300), replacement added (2 × 450).
  // The sum is -1100.
  EXPECT_EQ(delta, -1000 - 700 - 300 + 900);
  // The money invariant: the platform's total moved by exactly what the lines moved.
  EXPECT_EQ(venue.lines_total() - before_lines, delta);
  // The platform's total goes from 2600 to 1500.
  EXPECT_EQ(venue.platform_total() - before_total, delta);
  EXPECT_EQ(venue.one("SELECT picked_delta_minor FROM external_orders"), std::to_string(delta));

  // A second "ready" changes nothing, and picking is over.
  auto again = venue.intake("extord-ready-o1-again", "external_order.status_sync",
                            {{"externalOrderId", "o1"}, {"state", "ready"}});
  // The second report has a command id of its own, because sync() would repeat the first id and be
  // answered as a replay. It yields the status event alone, so the delta is not applied twice.
  EXPECT_EQ(PlatformVenue::kinds(again), std::vector<std::string>{"external_order.status_synced"});
  EXPECT_EQ(venue.platform_total() - before_total, delta);
  EXPECT_EQ(PlatformVenue::outcome(venue.claim("dev-3")), "ILLEGAL_STATE the order is past picking");

  // The log rebuilds the same rows.
  const auto snapshot = [&] {
    // Every call reads the tables afresh. Order lines are sorted by id so that the comparison does
    // not depend on the order in which a rebuild writes them.
    auto rows = venue.rows("SELECT * FROM external_orders");
    for (const char* sql : {"SELECT * FROM external_order_picking",
                            "SELECT id, status, qty, line_total_minor FROM order_items ORDER BY id"})
      for (auto& row : venue.rows(sql)) rows.push_back(std::move(row));
    return rows;
  };
  const auto before = snapshot();
  // ASSERT_TRUE returns from the lambda alone, so the comparison after it runs even when the
  // rebuild fails.
  venue.with_conn([](SQLite::Database& conn) { ASSERT_TRUE(corvanto::projection::rebuild(conn)); });
  EXPECT_EQ(snapshot(), before);
}

TEST(PlatformPicking, ADeltaThatWouldReachTwoToThe53IsRefused) {
  PlatformVenue venue;
  // 2^53 - 1 is the largest value of the range in which a double holds every integer exactly. Half
  // of it rounded down, plus 1, is 2^52, and two units at that price make 2^53, one too many.
  const std::int64_t big = (std::int64_t{1} << 53) - 1;
  venue.accepted(platform_document("o1", Json::array({platform_line("x", 1, 1)}), 1));
  // The update is accepted, since the unit price alone is within the range; the line total is
  // refused when ready arrives.
  ASSERT_TRUE(venue.staff("external_order.pick_update",
                          {{"externalOrderId", "o1"}, {"unavailable", {"x"}},
                           {"replacements", Json::array({Json{{"forExternalId", "x"}, {"sku", "S"},
                                                               {"name", "Gold"}, {"qty", 2},
                                                               {"unitPriceMinor", big / 2 + 1}}})}}));
  EXPECT_EQ(PlatformVenue::outcome(venue.sync("o1", "ready")),
            "INVARIANT line total is too large to be money");
}

}  // namespace platform_picking_test
