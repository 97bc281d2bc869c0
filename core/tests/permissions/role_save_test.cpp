/*
 * Checks the rules for changing what roles may do: the tests store a permissions document and
 * staff rows in a support::Venue, then compare the refusal returned with the exact one expected.
 * SaveFixture tests mostly start from as_now(), the stored map as a role list, alter it and pass
 * it to check_save through save(). document_keeping_ownership is tried on a managed and an
 * unmanaged map. The last two tests set up their own venues for roles_in_use and for the guards on
 * assigning roles and keeping an admin.
 */
#include <gtest/gtest.h>

#include "permissions/role_save.hpp"
#include "permissions/roles.hpp"
#include "support/venue.hpp"

using namespace corvanto;
using namespace corvanto::permissions;
using P = Permission;

namespace {

// An empty result stands for acceptance, but a database error returns empty too; ADD_FAILURE marks
// the test failed then, so an expectation of std::nullopt cannot hide it.
std::optional<Refusal> save_refusal_of(const std::expected<void, Failure>& result) {
  if (result) return std::nullopt;
  if (const auto* refusal = result.error().rejection()) return *refusal;
  ADD_FAILURE() << "database error: " << result.error().display();
  return std::nullopt;
}

Refusal invariant(std::string message) { return Refusal::make(RefusalCode::Invariant, std::move(message)); }

// With neither bundle nor grants the role holds nothing, unlike a role left out of the list, which
// gets the default bundle.
RoleGrants role(std::string id, std::optional<std::string> bundle, std::vector<Permission> grants = {},
                std::optional<std::string> label = std::nullopt) {
  return RoleGrants{std::move(id), std::move(bundle), std::move(grants), std::move(label)};
}

// "a" may manage roles and staff but holds nothing else; "m" holds everything.
struct SaveFixture : ::testing::Test {
  support::Venue venue;
  void SetUp() override {
    venue.store("permissions",
              R"({"default":"standard","roles":{"admin":{"grants":["roles.write","staff.write"]},)"
              R"("host":{"label":"Host"},"manager":"full","waiter":"standard"},"v":1})");
    venue.add_staff({"a", "Ada", "admin"});
    venue.add_staff({"m", "Mia", "manager"});
    venue.add_staff({"w", "Wes", "waiter"});
  }
  // Must mean the same as the document stored in SetUp, or an unchanged save would count as a
  // change. Tests edit entries by position (0 admin, 1 host, 2 manager, 3 waiter), so the order
  // matters too.
  std::vector<RoleGrants> as_now() {
    return {role("admin", std::nullopt, {P::RolesWrite, P::StaffWrite}), role("host", std::nullopt, {}, "Host"),
            role("manager", "full"), role("waiter", "standard")};
  }
  std::optional<Refusal> save(std::string_view actor, const std::vector<RoleGrants>& roles, std::string_view def = "standard") {
    return save_refusal_of(check_save(venue.conn(), actor, roles, def));
  }
};

}  // namespace

TEST_F(SaveFixture, SaverNeedsRolesWriteBeforeAnythingElseIsLookedAt) {
  // Blank id, repeated id, unknown bundle and unknown default would each be refused; getting the
  // roles.write refusal instead shows that the saver is checked first.
  std::vector<RoleGrants> invalid = {role("", "nonsense"), role("", "nonsense")};
  EXPECT_EQ(save("w", invalid, "nonsense"),
            (refuse_naming("this account may not roles.write", P::RolesWrite)));
  EXPECT_EQ(save("a", as_now()), std::nullopt);
}

TEST_F(SaveFixture, RoleIdsLabelsAndBundlesAreChecked) {
  struct Case {
    std::vector<RoleGrants> roles;
    const char* default_bundle;
    std::optional<Refusal> expected;
  };
  // Rows with two faults fix which one is reported: ids are taken in list order, so " " at
  // position 1 wins over " x" after it. Labels are compared trimmed and without regard to case,
  // also beyond ASCII ("Größe" equals "GRÖSSE"), and the message quotes the later one, trimmed.
  // Blank labels count as none and do not collide. Bundle names must match exactly.
  const Case cases[] = {
      {{role("manager", "full"), role(" ", "full"), role(" x", "full")}, "standard", invariant("a role needs a name")},
      {{role("manager", "full"), role("waiter ", "full"), role("", "full")}, "standard",
       invariant("the role name \"waiter \" has spaces around it")},
      {{role("manager", "full"), role("manager", "standard")}, "standard",
       invariant("there are two roles with the id \"manager\" — ids have to be distinct")},
      {{role("manager", "full", {}, "Boss"), role("waiter", "standard", {}, "  boss ")}, "standard",
       invariant("there are two roles called \"boss\" — two roles cannot read the same")},
      {{role("manager", "full", {}, "Größe"), role("waiter", "standard", {}, "GRÖSSE")}, "standard",
       invariant("there are two roles called \"GRÖSSE\" — two roles cannot read the same")},
      {{role("manager", "full", {}, "Élan"), role("waiter", "standard", {}, "élan")}, "standard",
       invariant("there are two roles called \"élan\" — two roles cannot read the same")},
      {{role("manager", "full", {}, "  "), role("waiter", "standard", {}, " "), role("host", std::nullopt)}, "standard",
       std::nullopt},
      {{role("manager", "Full")}, "standard", invariant("\"Full\" is not a set of permissions this version ships")},
      {{role("manager", "full")}, " standard", invariant("\" standard\" is not a set of permissions this version ships")},
      {{role("manager", "manager"), role("waiter", "service")}, "service", std::nullopt},
  };
  // Mia holds everything, so no row can fail for giving a role more than the saver has.
  for (const Case& c : cases) EXPECT_EQ(save("m", c.roles, c.default_bundle), c.expected) << c.roles.size();
}

TEST_F(SaveFixture, SaverMayNarrowFreelyButWidenOnlyWithinTheirOwnPermissions) {
  // Adding order.void to a role is refused, naming the role and the permission.
  auto widened = as_now();
  // The waiter's standard bundle already includes order.write, so only order.void is new. Ada
  // holds neither, yet the refusal names just the added one.
  widened[3] = role("waiter", std::nullopt, {P::OrderWrite, P::OrderVoid});
  EXPECT_EQ(save("a", widened),
            (refuse_naming("you cannot give waiter order.void — you do not hold it yourself", P::OrderVoid)));
  // A default that hands unnamed roles more than the saver holds names the first such permission.
  EXPECT_EQ(save("a", as_now(), "full"),
            (refuse_naming("you cannot hand every unnamed role order.void — you do not hold it yourself", P::OrderVoid)));
  // Taking order.void away from a role that has it is fine.
  auto narrowed = as_now();
  PermissionSet all_but_void = PermissionSet::everything();
  all_but_void.erase(P::OrderVoid);
  narrowed[2] = role("manager", std::nullopt, all_but_void.list());
  EXPECT_EQ(save("a", narrowed), std::nullopt);
  // A role left out of the list falls to the default: that is a change like any other.
  auto without_host = as_now();
  // Position 1 is host, stored with no permissions. Left out, it would get the standard default
  // and gain order.write, which Ada lacks. That counts although no staff member carries the role.
  without_host.erase(without_host.begin() + 1);
  EXPECT_EQ(save("a", without_host),
            (refuse_naming("you cannot give host order.write — you do not hold it yourself", P::OrderWrite)));
  EXPECT_EQ(save("m", without_host), std::nullopt);
}

TEST_F(SaveFixture, SomeActiveColleagueMustKeepRolesAndStaff) {
  // Admin loses staff.write and manager drops to standard, so no one person holds both
  // permissions. Mia may narrow her own role; it is the missing admin that gets the save refused.
  auto nobody = as_now();
  nobody[0] = role("admin", std::nullopt, {P::RolesWrite});
  nobody[2] = role("manager", "standard");
  EXPECT_EQ(save("m", nobody), invariant(std::string(kLeavesNoAdmin)));
  // Both only with a role nobody active carries.
  auto only_host = nobody;
  only_host[1] = role("host", "full", {}, "Host");
  EXPECT_EQ(save("m", only_host), invariant(std::string(kLeavesNoAdmin)));
  venue.add_staff({"h", "Hal", "host"});
  EXPECT_EQ(save("m", only_host), std::nullopt);
  // With nobody active at all, every save is refused.
  for (const char* id : {"a", "m", "w", "h"}) venue.set_active(id, false);
  // "system" has no staff row and still gets past the roles.write check, but this rule binds it
  // too, even for an unchanged map.
  EXPECT_EQ(save("system", as_now()), invariant(std::string(kLeavesNoAdmin)));
}

TEST_F(SaveFixture, ManagedMapMayOnlyBeResent) {
  venue.store("permissions",
            R"({"default":"standard","lockedLabels":["manager"],"managed":true,"roles":{"admin":{"grants":["roles.write","staff.write"]},)"
            R"("manager":{"bundle":"full","label":"Manager"},"waiter":{"bundle":"standard","label":"Server"}},"v":1})");
  // Mostly the stored map in another form: roles reordered, bundles with their grants spelled out,
  // spaces round the manager label. The one real change is the waiter label, Server to Waiter,
  // which lockedLabels does not cover.
  auto served = [] {
    return std::vector<RoleGrants>{
        role("admin", std::nullopt, {P::StaffWrite, P::RolesWrite, P::StaffRead}),  // order and implied reads as listed
        role("waiter", "standard", bundle("standard")->list(), "Waiter"),
        role("manager", "full", PermissionSet::everything().list(), " Manager "),
    };
  };
  // Only the label of a role the back office does not lock changed: accepted, ownership kept.
  EXPECT_EQ(save("m", served()), std::nullopt);
  // The role list carries neither managed nor lockedLabels, so both have to come from the stored
  // document.
  auto text = document_keeping_ownership(venue.conn(), served(), "standard").value();
  auto doc = parse_permissions_doc(text).value();
  EXPECT_TRUE(doc.managed);
  EXPECT_EQ(doc.locked_labels, std::vector<std::string>{"manager"});
  EXPECT_EQ(std::get<RoleGrantObject>(doc.roles.at("waiter")).label, "Waiter");

  const Refusal managed = Refusal::make(RefusalCode::IllegalState, "the role map is managed by the backoffice — change it there");
  auto locked_label = served();
  locked_label[2].label = "Boss";
  auto no_label = served();
  no_label[2].label = std::nullopt;
  auto other_bundle = served();
  // The grants stay those of standard, so the role could do the same as before; giving up the
  // bundle name is a change in itself.
  other_bundle[1].bundle = std::nullopt;
  auto other_grants = served();
  // Drops StaffRead, which is not in the stored grants but implied by staff.write. The list is
  // held against the expanded permissions, so omitting an implied read is a change.
  other_grants[0].grants.pop_back();
  auto fewer = served();
  fewer.pop_back();
  for (const auto& roles : {locked_label, no_label, other_bundle, other_grants, fewer})
    EXPECT_EQ(save("m", roles), managed) << roles.size();
  EXPECT_EQ(save("m", served(), "service"), managed);
}

TEST_F(SaveFixture, DocumentKeepingOwnershipOfAnUnmanagedMapIsThePlainDocument) {
  auto roles = as_now();
  EXPECT_EQ(document_keeping_ownership(venue.conn(), roles, "manager").value(), document(roles, "manager"));
}

TEST(RolesInUse, ListsDocumentRolesAndCarriedRolesInByteOrder) {
  support::Venue venue;
  venue.store("permissions", R"({"default":"full","roles":{"bar":{"grants":["order.void"],"label":" Bar "},"idle":"standard"}})");
  venue.add_staff({"1", "One", "cook"});
  venue.add_staff({"2", "Two", "bar"});
  venue.add_staff({"3", "Three", "gone", false});
  // cook is carried but not listed, so it takes the default; idle is listed but not carried; gone
  // is unlisted and its one holder is inactive, so it is left out.
  auto roles = roles_in_use(venue.conn()).value();
  ASSERT_EQ(roles.size(), 3u);
  EXPECT_EQ(to_json(roles[0]).dump(), R"({"role":"bar","bundle":null,"grants":["order.void"],"label":" Bar "})");
  EXPECT_EQ(roles[1].role, "cook");
  EXPECT_EQ(roles[1].bundle, "full");
  // The size of the full bundle; adding a permission to that bundle changes this number.
  EXPECT_EQ(roles[1].grants.size(), 57u);
  EXPECT_EQ(to_json(roles[2]).dump(),
            R"({"role":"idle","bundle":"standard","grants":["order.write","register.close","cash.move","cameras.read","terminal.write"],"label":null})");
}

TEST(RosterGuards, AssignmentAndKeepingAnAdmin) {
  support::Venue venue;
  venue.store("permissions", R"({"roles":{"admin":{"grants":["roles.write","staff.write"]},"lead":"full"}})");
  venue.add_staff({"a", "Ada", "admin"});
  venue.add_staff({"b", "Bo", "admin"});
  venue.add_staff({"c", "Cy", "lead", false});
  PermissionSet lead = of_role(venue.conn(), "lead").value();
  // The last two arguments are the permissions before and after the change. Going from nothing to
  // lead, the first one Ada does not hold is order.write.
  EXPECT_EQ(save_refusal_of(check_assignment(venue.conn(), "a", "Eve", {}, lead)),
            (refuse_naming("you cannot give Eve order.write — you do not hold it yourself",
                           P::OrderWrite)));
  // Only what the change adds must be held.
  PermissionSet lead_minus = lead;
  lead_minus.erase(P::CashMove);
  EXPECT_EQ(
      save_refusal_of(check_assignment(venue.conn(), "a", "Eve", lead_minus, lead)),
      (refuse_naming("you cannot give Eve cash.move — you do not hold it yourself", P::CashMove)));
  EXPECT_TRUE(check_assignment(venue.conn(), "a", "Eve", lead, {}));
  EXPECT_TRUE(check_assignment(venue.conn(), "system", "Eve", {}, lead));

  // The given id is left out of the count. Without Ada, Bo remains; once Bo is inactive nobody
  // does, while leaving out Bo still finds Ada.
  EXPECT_TRUE(roster_keeps_an_admin(venue.conn(), "a").value());
  venue.set_active("b", false);
  EXPECT_FALSE(roster_keeps_an_admin(venue.conn(), "a").value());  // the inactive lead does not count
  EXPECT_TRUE(roster_keeps_an_admin(venue.conn(), "b").value());
}
