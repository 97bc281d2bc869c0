// Which configured charges a new order is stamped with, and how each is stamped.
#include <gtest/gtest.h>

#include "engine/orders/orders.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

namespace charges_test {

using corvanto::records::Channel;
using corvanto::records::StampedCharge;

struct StampCharges : corvanto::support::VenueTest {
  // Unwraps the result so that tests can compare plain vectors. A failure is recorded without
  // stopping the test and an empty list is returned, so a test that expects stamp_charges to fail
  // has to call it directly.
  std::vector<StampedCharge> stamp(Channel channel) {
    auto stamped = corvanto::engine::orders::stamp_charges(conn(), channel);
    EXPECT_TRUE(stamped) << (stamped ? "" : stamped.error().display());
    return stamped ? *stamped : std::vector<StampedCharge>{};
  }
};

// Builds an expected value, using the id as the label too, which is why the configuration in the
// first test gives both the same text. A percent charge sets percent_bp and a fixed one sets
// amount; the other stays empty.
StampedCharge charge(const char* id, const char* kind, const char* basis,
                     std::optional<std::int64_t> percent_bp, std::optional<std::int64_t> amount,
                     bool on_fixed, bool approval) {
  return StampedCharge{id, id, kind, basis, percent_bp, amount, on_fixed, approval};
}

TEST_F(StampCharges, StampsTheChannelsChargesInConfigurationOrder) {
  // Some entries test defaults and edges: "svc" names no kind and comes back as "charge", "bag"
  // has an amount of 0 and is still stamped, and "nowhere" lists no channels and so appears on no
  // order.
  store("charges", R"([
    {"id": "svc", "label": "svc", "basis": "percent", "percentBp": 1000,
     "channels": ["bar", "dine_in"]},
    {"id": "happy", "label": "happy", "kind": "discount", "basis": "percent", "percentBp": 500,
     "appliesToFixedCharges": true, "removalRequiresApproval": true, "channels": ["bar"]},
    {"id": "cover", "label": "cover", "basis": "fixed_per_guest", "amountMinor": 250,
     "appliesToFixedCharges": true, "removalRequiresApproval": false, "channels": ["bar"]},
    {"id": "bag", "label": "bag", "kind": "charge", "basis": "fixed_per_order", "amountMinor": 0,
     "channels": ["takeaway", "bar"]},
    {"id": "tip", "label": "tip", "basis": "percent", "percentBp": 1200,
     "appliesToFixedCharges": false, "channels": ["bar"]},
    {"id": "nowhere", "label": "nowhere", "basis": "percent", "percentBp": 100}
  ])");
  // A percent charge says nothing about fixed charges or removal: both true. A discount carries
  // both false whatever it configures; a fixed charge never applies to fixed charges.
  EXPECT_EQ(stamp(Channel::bar),
            (std::vector<StampedCharge>{
                charge("svc", "charge", "percent", 1000, std::nullopt, true, true),
                charge("happy", "discount", "percent", 500, std::nullopt, false, false),
                charge("cover", "charge", "fixed_per_guest", std::nullopt, 250, false, false),
                charge("bag", "charge", "fixed_per_order", std::nullopt, 0, false, true),
                charge("tip", "charge", "percent", 1200, std::nullopt, false, true)}));
  // Of the six entries just "bag" lists takeaway.
  EXPECT_EQ(stamp(Channel::takeaway).size(), 1u);
  // Channel names are matched exactly: "take_away" is an order type, not a channel.
  store("charges", R"([{"id": "x", "label": "x", "basis": "percent", "percentBp": 1,
                        "channels": ["take_away", "Bar"]}])");
  // Both lookups succeed with an empty list: a channel name that matches nothing is not an error.
  EXPECT_TRUE(stamp(Channel::takeaway).empty());
  EXPECT_TRUE(stamp(Channel::bar).empty());
}

// One bad entry does not fail the call or hide the good ones: it is skipped with a warning and the
// rest are still stamped.
TEST_F(StampCharges, LeavesOutAndLogsWhatCannotBeStamped) {
  // The rates sit on either side of the limit: 10000 basis points, which is 100 percent, is
  // stamped and 10001 is not. Likewise an amount of -1 is refused here, while 0 was accepted in
  // the test above. "norate" lacks the value its basis needs, "weird" has an unknown basis and
  // "fee" an unknown kind.
  store("charges", R"([
    {"id": "high", "label": "L", "basis": "percent", "percentBp": 10001, "channels": ["other"]},
    {"id": "norate", "label": "L", "basis": "percent", "channels": ["other"]},
    {"id": "neg", "label": "L", "basis": "fixed_per_order", "amountMinor": -1, "channels": ["other"]},
    {"id": "weird", "label": "L", "basis": "per_table", "amountMinor": 1, "channels": ["other"]},
    {"id": "fee", "label": "L", "kind": "fee", "basis": "percent", "percentBp": 1, "channels": ["other"]},
    {"id": "full", "label": "L", "basis": "percent", "percentBp": 10000, "channels": ["other"]},
    {"id": "elsewhere", "label": "L", "basis": "per_table", "channels": ["bar"]}
  ])");
  // The capture has to exist before the call whose warnings it collects.
  corvanto::util::LogCapture capture;
  auto stamped = stamp(Channel::other);
  // This stops the test if the list is empty, so that the next line can index it.
  ASSERT_EQ(stamped.size(), 1u);
  EXPECT_EQ(stamped[0].charge_id, "full");
  // Only charges of the channel are looked at, so "elsewhere" is not logged.
  EXPECT_EQ(capture.messages("corvanto_pos_core::engine"),
            (std::vector<std::string>{
                "charge high is misconfigured (basis percent) \u2014 not applied",
                "charge norate is misconfigured (basis percent) \u2014 not applied",
                "charge neg is misconfigured (basis fixed_per_order) \u2014 not applied",
                "charge weird is misconfigured (basis per_table) \u2014 not applied",
                "charge fee is misconfigured (basis percent) \u2014 not applied"}));
  EXPECT_EQ(capture.lines().front().level, spdlog::level::warn);
}

// Having no configuration and being unable to read it must stay apart: the first gives an empty
// list, the second an error, so an order is not opened without its charges just because the store
// failed.
TEST_F(StampCharges, NoChargesConfiguredStampsNothingAndAnUnreadableStoreFails) {
  EXPECT_TRUE(stamp(Channel::dine_in).empty());
  break_settings();
  // Called directly because stamp() would report the expected failure as a test failure.
  auto failed = corvanto::engine::orders::stamp_charges(conn(), Channel::dine_in);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is_storage());
}

}  // namespace charges_test
