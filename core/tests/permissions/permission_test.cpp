/*
 * Pins down the permission vocabulary and what is built on it: bundles, pseudo-actor sets, implied
 * reads and the text helpers for labels. Names are turned into Permission values, collected in a
 * PermissionSet and listed again in vocabulary order, whatever order they came in. Lookups match
 * names exactly and return an empty optional for an unknown one. Nothing here needs a database.
 */
#include <gtest/gtest.h>

#include "permissions/permission.hpp"

using namespace corvanto;
using namespace corvanto::permissions;

namespace {
// Serves the plain vectors that expand_permission returns, keeping their order; a PermissionSet
// has its own ids().
std::vector<std::string> ids(const std::vector<Permission>& list) {
  std::vector<std::string> out;
  for (Permission p : list) out.emplace_back(p.id());
  return out;
}
}  // namespace

TEST(Vocabulary, FiftySevenNamesInTableOrderAndEachReadsBack) {
  const auto& all = all_permissions();
  // An ASSERT, because the fixed positions read below would run past the end of a shorter list.
  ASSERT_EQ(all.size(), 57u);
  // Samples from the start, middle and end catch an entry that was inserted or moved, which a
  // check of the size alone would miss.
  EXPECT_EQ(all.front().id(), "order.write");
  EXPECT_EQ(all[8].id(), "register.close");
  EXPECT_EQ(all[24].id(), "cameras.read");
  EXPECT_EQ(all[30].id(), "roles.write");
  EXPECT_EQ(all[48].id(), "loyalty.read");
  EXPECT_EQ(all.back().id(), "terminal.write");
  // Each entry's index equals its position, and its name leads back to the same value, so a
  // duplicate name would fail here.
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].index(), i);
    auto back = Permission::from_id(all[i].id());
    ASSERT_TRUE(back) << all[i].id();
    EXPECT_EQ(*back, all[i]);
    EXPECT_EQ(nlohmann::json(all[i]), std::string(all[i].id()));
  }
}

TEST(Vocabulary, NamesAreExact) {
  for (const char* near : {"Order.write", "ORDER.WRITE", " order.write", "order.write ", "", "order",
                           "reports.view", "order.write\n"}) {
    EXPECT_FALSE(Permission::from_id(near)) << near;
    // "reports.view" is a legacy name: from_id refuses it, but expand_permission turns it into
    // reports.read, so it is left out of the second check.
    if (std::string_view(near) != "reports.view") {
      EXPECT_FALSE(expand_permission(near)) << near;
    }
  }
}

// A current name expands to itself, while a legacy one may stand for several: "settings.venue"
// becomes four write permissions. The order of the result is compared too.
TEST(Vocabulary, ExpandsCurrentAndLegacyNames) {
  struct Case {
    const char* name;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"order.write", {"order.write"}},
      {"reports.view", {"reports.read"}},
      {"cameras.view", {"cameras.read"}},
      {"settings.device", {"terminal.write"}},
      {"staff.manage", {"staff.write"}},
      {"permissions.manage", {"roles.write"}},
      {"device.manage", {"devices.write"}},
      {"settings.venue", {"venue.write", "catalog.write", "hardware.write", "sales.write"}},
      {"settings.connections", {"backoffice.write", "intake.write", "fiscal.write", "cameras.write"}},
      {"data.destructive", {"data.reset", "data.export"}},
  };
  for (const Case& c : cases) {
    auto expanded = expand_permission(c.name);
    // Stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(expanded) << c.name;
    EXPECT_EQ(ids(*expanded), c.expected) << c.name;
  }
  EXPECT_FALSE(expand_permission("Settings.venue"));
  EXPECT_FALSE(expand_permission("settings.everything"));
}

TEST(Bundles, NamesAliasesAndUnknowns) {
  EXPECT_EQ(bundle("standard")->ids(),
            (std::vector<std::string>{"order.write", "register.close", "cash.move", "cameras.read", "terminal.write"}));
  // Two empty optionals would compare equal as well, so the alias check means something only
  // because "standard" was already shown to exist.
  EXPECT_EQ(bundle("service"), bundle("standard"));
  EXPECT_EQ(bundle("full")->size(), 57u);
  EXPECT_EQ(bundle("manager"), bundle("full"));
  // Case and blanks count, and "owner" is unknown because it is a role name used elsewhere, not a
  // bundle.
  for (const char* unknown : {"Standard", "Full", "Manager", "", "owner", " full"})
    EXPECT_FALSE(bundle(unknown)) << unknown;
}

TEST(Bundles, ShippedBundlesInVocabularyOrder) {
  auto shipped = shipped_bundles();
  ASSERT_EQ(shipped.size(), 2u);
  // Compares the serialized text, which fixes the key order and the order of the grants along with
  // their values.
  EXPECT_EQ(to_json(shipped[0]).dump(),
            R"({"bundle":"standard","grants":["order.write","register.close","cash.move","cameras.read","terminal.write"]})");
  EXPECT_EQ(shipped[1].bundle, "full");
  std::vector<std::string> everything;
  for (Permission p : all_permissions()) everything.emplace_back(p.id());
  EXPECT_EQ(shipped[1].grants, everything);
}

TEST(PseudoActors, FixedSetsAndExactIds) {
  EXPECT_EQ(system_actor("system"), PermissionSet::everything());
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(system_actor("kiosk"), (PermissionSet{Permission::OrderWrite, Permission::OrderVoid}));
  EXPECT_FALSE(system_actor("kiosk")->contains(Permission::OrderDiscount));
  EXPECT_EQ(system_actor("kds"), PermissionSet{Permission::OrderWrite});
  EXPECT_EQ(system_actor("intake-bridge"), PermissionSet{Permission::OrderWrite});
  for (const char* other : {"System", "KDS", "kiosk ", "", "intake_bridge", "staff-1"})
    EXPECT_FALSE(system_actor(other)) << other;
}

// The read can't be worked out from the name: costing.write brings catalog.cost, and
// customers.erase, preorders.keep and loyalty.claim bring a read without being called a write. An
// empty second member means that nothing is added.
TEST(ImpliedReads, EachWriteAddsItsReadAndNothingElse) {
  struct Case {
    Permission held;
    std::optional<Permission> implied;
  };
  using P = Permission;
  const Case cases[] = {
      {P::VenueWrite, P::VenueRead}, {P::CostingWrite, P::CatalogCost},
      {P::CustomersErase, P::CustomersRead}, {P::PreordersKeep, P::PreordersRead},
      {P::LoyaltyClaim, P::LoyaltyRead}, {P::CamerasWrite, P::CamerasRead},
      {P::PurchasingWrite, P::PurchasingRead}, {P::TimeclockWrite, P::TimeclockRead},
      {P::OrderVoid, std::nullopt}, {P::RolesWrite, std::nullopt}, {P::VenueRead, std::nullopt},
  };
  for (const Case& c : cases) {
    // The expected set starts with the held permission, since closing adds to a set and removes
    // nothing from it.
    PermissionSet expected{c.held};
    if (c.implied) expected.insert(*c.implied);
    EXPECT_EQ(close_reads(PermissionSet{c.held}), expected) << c.held.id();
  }
  // Counting pairs over the whole vocabulary: 22 write permissions imply a read.
  int implying = 0;
  // Each comparison adds 0 or 1. A set of one grows to two only when a read is implied, so the sum
  // counts those permissions.
  for (Permission p : all_permissions()) implying += close_reads(PermissionSet{p}).size() == 2;
  EXPECT_EQ(implying, 22);
  // The full set already contains each implied read, so closing it changes nothing.
  EXPECT_EQ(close_reads(PermissionSet::everything()), PermissionSet::everything());
}

// Four values go in, order.void twice, and three come out, sorted by vocabulary position and not
// by insertion.
TEST(PermissionSet, ListsInVocabularyOrderWhateverTheInsertionOrder) {
  PermissionSet set{Permission::TerminalWrite, Permission::OrderVoid, Permission::CamerasRead, Permission::OrderVoid};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.ids(), (std::vector<std::string>{"order.void", "cameras.read", "terminal.write"}));
  EXPECT_EQ(nlohmann::json(set).dump(), R"(["order.void","cameras.read","terminal.write"])");
}

#include "permissions/text.hpp"

// Trimming works on whole characters at both ends and leaves inner blanks alone, as in "Bar team".
// Text made up of white space becomes empty.
TEST(ScreenText, TrimsUnicodeWhiteSpaceAndFoldsTheCaseOfLabels) {
  EXPECT_EQ(trim("\u3000\u00a0 Bar team\t\n"), "Bar team");
  EXPECT_EQ(trim(" \u2003 "), "");
  EXPECT_EQ(trim("x\u200by"), "x\u200by");  // a zero-width space is not white space
  EXPECT_EQ(trim("\xff a \xfe"), "\xff a \xfe");  // stray bytes are kept, not swallowed
  // Folding covers accented and Greek letters and can lengthen the text: "ß" becomes "ss", so the
  // result may not fit a buffer sized for the input's characters.
  EXPECT_EQ(fold_case("ÉLAN Küche ΣΟΦΊΑ Straße"), "élan küche σοφία strasse");
}
