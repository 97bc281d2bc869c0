#include "config/loyalty.hpp"

#include "support/venue.hpp"
#include "util/log.hpp"

namespace corvanto::config {
namespace {

using support::VenueTest;
using Loyalty = VenueTest;

TEST_F(Loyalty, CustomerGroupsByExactId) {
  util::LogCapture capture;
  EXPECT_FALSE(customer_group_exists(conn(), "").value());
  store("customers.groups", R"({"note": 1})");
  EXPECT_FALSE(customer_group_exists(conn(), "").value());
  store("customers.groups", R"({"groups": [{"id": "staff", "name": "Staff"}, {"name": "no id"}]})");
  EXPECT_TRUE(customer_group_exists(conn(), "staff").value());
  EXPECT_TRUE(customer_group_exists(conn(), "").value()) << "a group without id has the empty id";
  EXPECT_FALSE(customer_group_exists(conn(), "Staff").value());
  EXPECT_FALSE(customer_group_exists(conn(), "staff ").value());
  EXPECT_TRUE(capture.lines().empty());
  store("customers.groups", "{groups}");
  EXPECT_FALSE(customer_group_exists(conn(), "staff").value());
  EXPECT_FALSE(customer_group_exists(conn(), "").value());
  auto lines = capture.messages("corvanto_pos_core::config");
  ASSERT_EQ(lines.size(), 2u) << "one error line per call";
  EXPECT_TRUE(lines[0].starts_with("venue_config customers.groups does not parse: "));
}

TEST_F(Loyalty, ProgrammesLeaveOutOnlyWhatCannotBeRead) {
  util::LogCapture capture;
  EXPECT_TRUE(loyalty_programs(conn()).value().empty());
  store("loyalty.programs", R"({"version": 2})");
  EXPECT_TRUE(loyalty_programs(conn()).value().empty());
  EXPECT_TRUE(capture.lines().empty());

  store("loyalty.programs", R"({"programs": [
      {"name": "no id", "unit": "points"},
      {"id": "p1", "name": "Club", "unit": "points", "unitLabel": null,
       "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
       "rewards": [{"id": "r1", "name": "Coffee", "cost": 10, "kind": "amount", "value": 300},
                   {"id": "r2", "name": "Broken", "kind": "percent", "value": 1000},
                   {"id": "r3", "name": "Cake", "cost": 20, "kind": "percent", "value": 1000,
                    "catalogItemIds": ["cake"]}],
       "tiers": [{"id": "gold", "name": "Gold", "threshold": 100, "groupId": "vip"},
                 {"id": "bad", "name": "Bad", "threshold": "high"}],
       "exclusions": {"catalogItemIds": ["gift-card"]}, "expiryMonths": 12},
      {"id": "p2", "name": "Stamps", "unit": "stamps", "active": false, "tierMeasure": "visits",
       "earn": [{"trigger": "someday", "units": 1}]},
      {"id": "p3", "name": "Visits", "unit": "visits", "tierWindowMonths": 6}]})");
  auto programs = loyalty_programs(conn()).value();
  ASSERT_EQ(programs.size(), 2u);
  const auto& p1 = programs[0];
  EXPECT_EQ(p1.id, "p1");
  EXPECT_EQ(p1.unit_label, std::nullopt);
  EXPECT_TRUE(p1.active);
  ASSERT_EQ(p1.rewards.size(), 2u);
  EXPECT_EQ(p1.rewards[0].id, "r1");
  EXPECT_EQ(p1.rewards[1].catalog_item_ids, std::vector<std::string>{"cake"});
  ASSERT_EQ(p1.tiers.size(), 1u);
  EXPECT_EQ(p1.tiers[0], (LoyaltyTier{"gold", "Gold", 100, 10000, 0, "vip"}));
  EXPECT_EQ(p1.exclusions.catalog_item_ids, std::vector<std::string>{"gift-card"});
  EXPECT_EQ(p1.expiry_months, 12);
  EXPECT_EQ(p1.earn.at(0), (LoyaltyEarnRule{LoyaltyEarnTrigger::amount, 100, 0, 1, {}}));
  EXPECT_EQ(programs[1].id, "p3");
  EXPECT_EQ(programs[1].tier_window_months, 6);
  EXPECT_EQ(programs[1].tier_measure, LoyaltyTierMeasure::earned);

  EXPECT_EQ(
      capture.messages("corvanto_pos_core::config"),
      (std::vector<std::string>{
          "loyalty program ? is left out: this build cannot read it (missing field `id`)",
          "loyalty program p1: a reward this build cannot read is left out",
          "loyalty program p1: a tier this build cannot read is left out",
          "loyalty program p2 is left out: this build cannot read it (unknown variant `someday`, "
          "expected one of `amount`, `quantity`, `visit`)"}));
  for (const auto& line : capture.lines()) EXPECT_EQ(line.level, spdlog::level::warn);
}

TEST_F(Loyalty, ProgrammesFollowEveryChangeOfTheDocumentAndWarnAtEveryRead) {
  util::LogCapture capture;
  const std::string a = R"({"programs": [{"id": "a", "name": "A", "unit": "points"}]})";
  const std::string b = R"({"programs": [{"id": "b", "name": "B", "unit": "points"}]})";
  const std::string faulty = R"({"programs": [{"id": "c", "name": "C", "unit": "points",
      "tiers": [{"id": "bad", "name": "Bad", "threshold": "high"}]}]})";
  for (const auto& [text, id] : std::initializer_list<std::pair<std::string, const char*>>{
           {a, "a"}, {a, "a"}, {b, "b"}, {a, "a"}, {faulty, "c"}, {faulty, "c"}, {b, "b"}}) {
    store("loyalty.programs", text);
    auto programs = loyalty_programs(conn()).value();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].id, id);
    EXPECT_EQ(programs[0].tiers.size(), 0u);
  }
  EXPECT_EQ(capture.messages("corvanto_pos_core::config"),
            (std::vector<std::string>(2, "loyalty program c: a tier this build cannot read is left out")));
}

TEST_F(Loyalty, UnreadableDocumentIsLoggedAsAWhole) {
  util::LogCapture capture;
  store("loyalty.programs", R"({"programs": {"id": "p1"}})");
  EXPECT_TRUE(loyalty_programs(conn()).value().empty());
  store("loyalty.programs", R"([{"id": "p1"}])");
  EXPECT_TRUE(loyalty_programs(conn()).value().empty());
  EXPECT_EQ(
      capture.messages("corvanto_pos_core::config"),
      (std::vector<std::string>{
          "venue_config loyalty.programs does not parse: invalid type: map, expected a sequence at "
          "line 1 column 13",
          // A record may also be written as the array of its members; the first is `programs`.
          "venue_config loyalty.programs does not parse: invalid type: map, expected a sequence at "
          "line 1 column 1"}));
}

TEST(ReadableProgram, NamesItsFaultsToACheck) {
  Faults faults;
  util::LogCapture capture;
  auto program =
      readable_program(nlohmann::json::parse(R"({"id": "p", "name": "P", "unit": "points",
      "rewards": [{"id": "r"}], "tiers": "not a list"})"),
                       &faults);
  EXPECT_FALSE(program) << "a tiers member that is not a list fails the programme";
  EXPECT_EQ(faults.first(), "loyalty program p: a reward cannot be read (missing field `name`)");
  EXPECT_TRUE(capture.lines().empty()) << "a check does not log";
}

TEST_F(Loyalty, LoyaltyIsOnOnlyWithBothExactSwitches) {
  const std::tuple<std::optional<const char*>, std::optional<const char*>, bool> cases[] = {
      {std::nullopt, std::nullopt, false}, {"true", std::nullopt, false}, {"true", "true", true},
      {"true\n", "true", false},           {"true", " true", false},      {"false", "true", false},
  };
  for (auto [loyalty, customers, on] : cases) {
    std::optional<std::string_view> l, c;
    if (loyalty) l = *loyalty;
    if (customers) c = *customers;
    store_or_erase("loyalty.enabled", l);
    store_or_erase("customers.enabled", c);
    EXPECT_EQ(loyalty_on(conn()).value(), on)
        << loyalty.value_or("absent") << " / " << customers.value_or("absent");
  }
}

TEST_F(Loyalty, DatabaseErrorsPassUp) {
  break_settings();
  EXPECT_FALSE(customer_group_exists(conn(), "x"));
  EXPECT_FALSE(loyalty_programs(conn()));
  EXPECT_FALSE(loyalty_on(conn()));
}

}  // namespace
}  // namespace corvanto::config
