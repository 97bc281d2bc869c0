/*
 * Checks how a role map served by a back office becomes the venue's permissions settings, and how
 * the venue gets its own map back. served_document returns setting pairs and an outcome but writes
 * nothing, so a later call sees a served map only after apply has stored its pairs.
 * adopted_document, restored_document and ownership work from the same two settings: the current
 * document and the preserved copy of the venue's own.
 */
#include <gtest/gtest.h>

#include "permissions/served_roles.hpp"
#include "support/venue.hpp"

using namespace corvanto;
using namespace corvanto::permissions;

namespace {

ServedRole served(std::string role, std::optional<std::string> label, std::optional<std::string> bundle,
                  std::optional<std::vector<std::string>> permissions = std::nullopt) {
  return ServedRole{std::move(role), std::move(label), std::move(bundle), std::move(permissions)};
}

struct ServedFixture : ::testing::Test {
  support::Venue venue;
  // Compared as exact text later on, so it is compact with sorted keys. It holds both forms of a
  // role: an object with a label and a bare bundle name.
  const std::string own = R"({"default":"standard","roles":{"bar":{"bundle":"standard","label":"Bar team"},"boss":"full"},"v":1})";
  void SetUp() override {
    venue.store("permissions", own);
    venue.add_staff({"1", "One", "boss"});
  }
  // Writes the pairs as the engine's settings writer would.
  void apply(const SettingPairs& pairs) {
    for (const auto& [key, text] : pairs) venue.store(key, text);
  }
  std::pair<SettingPairs, ServedOutcome> take(const std::optional<std::vector<ServedRole>>& roles) {
    auto result = served_document(venue.conn(), roles);
    EXPECT_TRUE(result);
    return result ? *result : std::pair<SettingPairs, ServedOutcome>{};
  }
  std::optional<Refusal> refusal(const std::vector<ServedRole>& roles) {
    auto result = served_document(venue.conn(), roles);
    if (result) return std::nullopt;
    return *result.error().rejection();
  }
};

}  // namespace

TEST_F(ServedFixture, BuildsTheManagedDocumentAndPreservesTheVenuesOwn) {
  venue.add_staff({"2", "Two", "cook"});
  venue.add_staff({"3", "Three", "cook"});
  // Switched off and so not counted: cook has three holders, yet the outcome reports 2.
  venue.add_staff({"4", "Four", "cook", false});
  venue.add_staff({"5", "Five", "bar"});
  // Ids are trimmed, manager becomes full and service becomes standard. The blank label of host
  // counts as none. The list of runner beats its bundle, with reports.view written as reports.read
  // and fly dropped.
  auto [pairs, outcome] = take(std::vector<ServedRole>{
      served(" boss ", "Owner", "manager"),
      served("bar", std::nullopt, "service"),  // keeps the venue's label, locks nothing
      served("host", "  ", "chef"),
      served("runner", std::nullopt, "full", std::vector<std::string>{"order.void", "reports.view", "fly"}),
      served("temp", std::nullopt, std::nullopt),
  });
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, "permissions");
  // boss alone was served a label that is not blank, so its label alone is locked. cook is held
  // but neither served nor in the venue's map, so it gets no entry and falls to the default.
  EXPECT_EQ(pairs[0].second,
            R"({"default":"standard","lockedLabels":["boss"],"managed":true,"roles":{)"
            R"("bar":{"bundle":"standard","label":"Bar team"},"boss":{"bundle":"full","label":"Owner"},"host":"standard",)"
            R"("runner":{"grants":["order.void","reports.read"]},"temp":"standard"},"v":1})");
  // The first served map replaces a document the venue owns, so that text is kept word for word
  // for a later withdrawal.
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"permissions.preserved", own}));
  EXPECT_EQ(to_json(outcome).dump(),
            R"({"notes":["permissions: role host names unknown bundle chef; standard applied",)"
            R"("permissions: role runner came with both a bundle (full) and a list; the list wins",)"
            R"("permissions: role runner grants unknown permission fly; ignored",)"
            R"("permissions: role temp came with neither a bundle nor a list; standard applied",)"
            R"("permissions: 2 colleague(s) hold roles the backoffice does not serve (cook); they hold standard until it names them"],)"
            R"("unserved":[{"role":"cook","label":null,"count":2}]})");
}

TEST_F(ServedFixture, RefusesRepeatedIdsAndLabels) {
  EXPECT_EQ(refusal({served("bar", std::nullopt, "full"), served(" bar", std::nullopt, "full")}),
            reject("the backoffice served two roles with the id \"bar\" — the map was not applied"));
  // A single blank id is refused too, with the same message around an empty id.
  EXPECT_EQ(refusal({served("  ", std::nullopt, "full")}),
            reject("the backoffice served two roles with the id \"\" — the map was not applied"));
  // Labels are compared trimmed and without regard to case, so these two collide.
  EXPECT_EQ(refusal({served("a", "Kitchen", "full"), served("b", " kitchen ", "full")}),
            reject("the backoffice served two roles reading \"kitchen\" — the map was not applied"));
  EXPECT_EQ(refusal({served("a", std::nullopt, "full"), served("b", " ", "full"), served("c", std::nullopt, "full")}),
            std::nullopt);
  EXPECT_EQ(venue.setting("permissions"), own);
}

// The back office leaves out bar, but two active people hold it and the venue has an entry for it,
// so the entry stays in the managed map and the outcome carries its label.
TEST_F(ServedFixture, UnservedRoleWithAVenueLabelKeepsIt) {
  venue.add_staff({"5", "Five", "bar"});
  venue.add_staff({"6", "Six", "bar"});
  auto [pairs, outcome] = take(std::vector<ServedRole>{served("boss", std::nullopt, "full")});
  EXPECT_EQ(pairs[0].second,
            R"({"default":"standard","lockedLabels":[],"managed":true,"roles":{"bar":{"bundle":"standard","label":"Bar team"},"boss":"full"},"v":1})");
  ASSERT_EQ(outcome.unserved.size(), 1u);
  EXPECT_EQ(outcome.unserved[0], (UnservedRole{"bar", "Bar team", 2}));
}

TEST_F(ServedFixture, ServeServeAgainWithdrawAdoptRestore) {
  // Withdrawing while nothing is served writes nothing.
  auto [none, quiet] = take(std::nullopt);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(quiet.notes.empty());
  EXPECT_TRUE(adopted_document(venue.conn()).value().empty());  // venue-owned: nothing to adopt
  EXPECT_FALSE(restored_document(venue.conn()).value());
  EXPECT_EQ(ownership(venue.conn()).value().preserved_roles, std::nullopt);

  apply(take(std::vector<ServedRole>{served("boss", "Owner", "full")}).first);
  EXPECT_EQ(venue.setting("permissions.preserved"), own);
  auto summary = ownership(venue.conn()).value();
  // The 2 counts the roles in the preserved copy, bar and boss, not the single served one.
  EXPECT_EQ(to_json(summary).dump(), R"({"managed":true,"lockedLabels":["boss"],"preservedRoles":2})");

  // A second served map keeps the venue's copy.
  auto second = take(std::vector<ServedRole>{served("boss", std::nullopt, "standard")}).first;
  // Just the document itself. A second preserved pair would overwrite the venue's copy with the
  // first served map, and withdrawal could no longer bring the venue's back.
  EXPECT_EQ(second.size(), 1u);
  apply(second);
  EXPECT_EQ(venue.setting("permissions.preserved"), own);

  // Withdrawal puts the venue's document back.
  auto [back, note] = take(std::nullopt);
  EXPECT_EQ(note.notes, std::vector<std::string>{"permissions: the backoffice stopped serving a role map; the venue's own is back"});
  apply(back);
  EXPECT_EQ(venue.setting("permissions"), own);
  EXPECT_EQ(venue.setting("permissions.preserved"), "");

  // Adoption keeps the served roles and labels, drops the ownership marks and the preserved copy.
  apply(take(std::vector<ServedRole>{served("boss", "Owner", "full")}).first);
  auto adopted = adopted_document(venue.conn()).value();
  ASSERT_EQ(adopted.size(), 2u);
  EXPECT_EQ(adopted[0].second, R"({"default":"standard","roles":{"boss":{"bundle":"full","label":"Owner"}},"v":1})");
  EXPECT_EQ(adopted[1], (std::pair<std::string, std::string>{"permissions.preserved", ""}));
  apply(adopted);
  // Owner is still the label of boss, but it is no longer locked.
  EXPECT_EQ(to_json(ownership(venue.conn()).value()).dump(), R"({"managed":false,"lockedLabels":[],"preservedRoles":null})");

  // Restoring puts any preserved text back, once.
  venue.store("permissions.preserved", own);
  // The document is not managed at this point, so the preserved text by itself is enough for a
  // restore.
  auto restored = restored_document(venue.conn()).value();
  ASSERT_TRUE(restored);
  apply(*restored);
  EXPECT_EQ(venue.setting("permissions"), own);
  EXPECT_FALSE(restored_document(venue.conn()).value());
}
