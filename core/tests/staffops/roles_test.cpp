// Saving the role document and taking, adopting and restoring served role maps through the engine.
#include <gtest/gtest.h>

#include "permissions/role_save.hpp"
#include "records/json_text.hpp"
#include "support/refusal.hpp"
#include "support/staff_operations.hpp"
#include "util/log.hpp"

using namespace corvanto;
using namespace corvanto::support;
using StaffOps = SeededVenueTest<staff_operations_venue>;
using permissions::RoleGrants;
using permissions::ServedRole;
using P = Permission;

namespace {

RoleGrants bundle_role(std::string id, std::string bundle, std::optional<std::string> label = std::nullopt) {
  return {std::move(id), std::move(bundle), {}, std::move(label)};
}
// Holds both permissions that the last-administrator check asks for, so a list containing it gets
// past that check and a case can fail on the fault it is about.
RoleGrants admin_role() { return {"admin", std::nullopt, {P::RolesWrite, P::StaffWrite}, std::nullopt}; }

const std::string kLeavesNoAdmin(permissions::kLeavesNoAdmin);

}  // namespace

// Several cases carry a second fault that a later step would catch, such as an unknown bundle or
// default. The expected message therefore pins down the order of the steps as well as the wording;
// moving a check changes which refusal comes back.
TEST_F(StaffOps, RoleSaveRefusalsComeInStepOrderAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    const char* actor;
    std::vector<RoleGrants> roles;
    const char* default_bundle;
    records::Rejection expected;
  };
  // Account "a" may edit roles but does not hold order.void, which the "full" bundle contains, so
  // it can neither make "full" the default nor give it to a role. In the last case the admin role
  // keeps roles.write but loses staff.write, which is enough to be refused.
  const std::vector<Case> cases = {
      {"no roles.write, before the broken list is looked at", "w",
       {bundle_role(" x", "boss"), bundle_role(" x", "boss")}, "nope",
       forbidden("this account may not roles.write", "roles.write")},
      {"spaces around an id, before the unknown bundle", "a",
       {admin_role(), bundle_role("waiter ", "boss")}, "nope",
       invariant("the role name \"waiter \" has spaces around it")},
      {"an empty id", "a", {admin_role(), bundle_role("  ", "standard")}, "standard",
       invariant("a role needs a name")},
      {"an id twice", "a", {admin_role(), bundle_role("admin", "standard")}, "standard",
       invariant("there are two roles with the id \"admin\" — ids have to be distinct")},
      {"labels equal ignoring case and spaces, before the unknown default", "a",
       {admin_role(), bundle_role("waiter", "standard", "Floor"), bundle_role("host", "standard", " floor ")},
       "nope", invariant("there are two roles called \"floor\" — two roles cannot read the same")},
      {"an unknown default bundle", "a", {admin_role()}, "nope",
       invariant("\"nope\" is not a set of permissions this version ships")},
      {"a default wider than the saver", "a", {admin_role()}, "full",
       forbidden("you cannot hand every unnamed role order.void — you do not hold it yourself", "order.void")},
      {"a role wider than the saver", "a",
       {admin_role(), bundle_role("lead", "standard"), bundle_role("waiter", "full")}, "standard",
       forbidden("you cannot give waiter order.void — you do not hold it yourself", "order.void")},
      {"nobody active left with both", "boss",
       {{"admin", std::nullopt, {P::RolesWrite}, std::nullopt}, bundle_role("lead", "standard")}, "standard",
       invariant(kLeavesNoAdmin)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal_of(engine().roster().set_permissions(c.actor, c.roles, c.default_bundle)), c.expected);
    // Checked after each case, so that a refusal that had already written something is caught at
    // the case that did it.
    EXPECT_EQ(setting("permissions"), kStaffOperationsRoles);
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(StaffOps, ASaveWritesTheDocumentWithOneEventAndAnUnchangedOneWritesNothing) {
  // Subscribed before the save, so that the event it sends is there to be received.
  auto listener = engine().subscribe();
  const std::vector<RoleGrants> roles = {admin_role(), bundle_role("lead", "full"),
                                         bundle_role("waiter", "standard", " Floor ")};
  ASSERT_TRUE(engine().roster().set_permissions("boss", roles, "manager"));
  // A role with nothing but a bundle is stored as the bare name, like "lead"; one with a label or
  // grants of its own becomes an object. The label " Floor " is stored trimmed.
  EXPECT_EQ(setting("permissions"),
            R"({"default":"manager","roles":{"admin":{"grants":["roles.write","staff.write"]},)"
            R"("lead":"full","waiter":{"bundle":"standard","label":"Floor"}},"v":1})");
  EXPECT_EQ(events(), (Rows{{"1", "config.updated", "boss", "master", R"({"keys":["permissions"]})"}}));
  auto sent = listener.try_receive();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->type, "config.updated");

  // The same list again comes to the same document, so the save succeeds without a second event.
  ASSERT_TRUE(engine().roster().set_permissions("boss", roles, "manager"));
  EXPECT_EQ(events().size(), 1u);
}

// One venue goes through the whole life of a served map, and the event count follows it: serving
// gives 1, the editor's resend 2, the second served map 3 and adopting 4. The refused edit in
// between adds none.
TEST_F(StaffOps, AServedMapIsPreservingAndHoldsTheEditorToItUntilAdopted) {
  util::LogCapture logs;
  const std::vector<ServedRole> served = {
      {" admin ", "Admins", std::nullopt, std::vector<std::string>{"roles.write", "staff.write"}},
      {"lead", std::nullopt, "manager", std::nullopt},
  };
  auto outcome = engine().roster().set_served_permissions(served);
  ASSERT_TRUE(outcome) << outcome.error().display();
  const std::string note =
      "permissions: 1 colleague(s) hold roles the backoffice does not serve (waiter); they hold standard until it names them";
  EXPECT_EQ(outcome->notes, std::vector<std::string>{note});
  // The served map has no "waiter", yet one colleague holds that role. They are reported and fall
  // back to the default, standard, instead of blocking the map. The same note goes to the caller
  // and to the log.
  EXPECT_EQ(outcome->unserved, (std::vector<permissions::UnservedRole>{{"waiter", std::nullopt, 1}}));
  EXPECT_EQ(logs.messages("corvanto_pos_core::engine::staff"), std::vector<std::string>{note});

  const std::string served_doc =
      R"({"default":"standard","lockedLabels":["admin"],"managed":true,)"
      R"("roles":{"admin":{"grants":["staff.write","roles.write"],"label":"Admins"},"lead":"full"},"v":1})";
  // The id " admin " is stored trimmed, and since its label was served, it is listed under
  // lockedLabels. The served bundle "manager" is stored as "full". The flag `managed` is what
  // later holds the editor to this map.
  EXPECT_EQ(setting("permissions"), served_doc);
  EXPECT_EQ(setting("permissions.preserved"), kStaffOperationsRoles);
  EXPECT_EQ(events(), (Rows{{"1", "config.updated", "system", "master",
                             R"({"keys":["permissions","permissions.preserved"]})"}}));

  // The editor may resend the served map (its label marks stay), not change it.
  auto in_use = engine().with_conn([](SQLite::Database& conn) { return permissions::roles_in_use(conn); });
  ASSERT_TRUE(in_use);
  // Sending back the roles in use is accepted although the document changes: "waiter" is now
  // written out with standard and staff.read joins the admin grants. Hence a second event.
  ASSERT_TRUE(engine().roster().set_permissions("boss", *in_use, "standard"));
  EXPECT_EQ(setting("permissions"),
            R"({"default":"standard","lockedLabels":["admin"],"managed":true,)"
            R"("roles":{"admin":{"grants":["staff.read","staff.write","roles.write"],"label":"Admins"},)"
            R"("lead":"full","waiter":"standard"},"v":1})");
  EXPECT_EQ(events().size(), 2u);
  // Gives "lead" standard in place of the served "full", which is a real change to the map and is
  // refused for its state, not for a missing permission.
  auto changed = engine().roster().set_permissions("boss", {admin_role(), bundle_role("lead", "standard")}, "standard");
  EXPECT_EQ(refusal_of(changed),
            records::Rejection::make(records::RejectionCode::IllegalState,
                                     "the role map is managed by the backoffice — change it there"));
  EXPECT_EQ(events().size(), 2u);

  // A second served map keeps the venue's own document preserved.
  ASSERT_TRUE(engine().roster().set_served_permissions(std::vector<ServedRole>{{"lead", std::nullopt, "full", std::nullopt}}));
  // Were the first served map copied here instead, restoring could no longer bring back what the
  // venue had set up itself.
  EXPECT_EQ(setting("permissions.preserved"), kStaffOperationsRoles);

  auto adopted = engine().roster().adopt_served_permissions();
  ASSERT_TRUE(adopted);
  ASSERT_EQ(adopted->size(), 1u);
  EXPECT_EQ((*adopted)[0].payload, records::Json::parse(R"({"keys":["permissions","permissions.preserved"]})"));
  // Adopting keeps the served roles but drops `managed` and lockedLabels, which frees the editor
  // again. The preserved copy is cleared in the same event, so there is no way back to the old
  // document.
  EXPECT_EQ(setting("permissions"), R"({"default":"standard","roles":{"lead":"full"},"v":1})");
  EXPECT_EQ(setting("permissions.preserved"), "");
  // Adopted: venue-owned again, nothing to adopt or restore.
  EXPECT_EQ(engine().roster().adopt_served_permissions().value().size(), 0u);
  EXPECT_EQ(engine().roster().restore_preserved_permissions(), false);
  EXPECT_EQ(events().size(), 4u);
}

// The return value tells whether there was anything to restore: true the first time, false once
// the preserved copy has been used up. The second call adds no event, so the count stays at 2, one
// for serving and one for restoring.
TEST_F(StaffOps, RestoringPutsThePreservedDocumentBackOnce) {
  ASSERT_TRUE(engine().roster().set_served_permissions(std::vector<ServedRole>{{"lead", std::nullopt, "full", std::nullopt}}));
  EXPECT_EQ(engine().roster().restore_preserved_permissions(), true);
  EXPECT_EQ(setting("permissions"), kStaffOperationsRoles);
  EXPECT_EQ(setting("permissions.preserved"), "");
  EXPECT_EQ(engine().roster().restore_preserved_permissions(), false);
  EXPECT_EQ(events().size(), 2u);
  // Withdrawing a map that is not served writes nothing.
  auto withdrawn = engine().roster().set_served_permissions(std::nullopt);
  ASSERT_TRUE(withdrawn);
  EXPECT_TRUE(withdrawn->notes.empty());
  EXPECT_EQ(events().size(), 2u);
}

// Ids and labels are compared after trimming, and labels also without regard to case, so " lead"
// clashes with "lead" and "FLOOR " with "Floor". A single clash turns down the whole map.
TEST_F(StaffOps, ARefusedServedMapWritesNothing) {
  struct Case {
    std::vector<ServedRole> served;
    std::string message;
  };
  const Case cases[] = {
      {{{"lead", std::nullopt, "full", std::nullopt}, {" lead", std::nullopt, "standard", std::nullopt}},
       "the backoffice served two roles with the id \"lead\" — the map was not applied"},
      {{{"a", "Floor", std::nullopt, std::nullopt}, {"b", "FLOOR ", std::nullopt, std::nullopt}},
       "the backoffice served two roles reading \"FLOOR\" — the map was not applied"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_of(engine().roster().set_served_permissions(c.served)), invariant(c.message));
    EXPECT_EQ(setting("permissions"), kStaffOperationsRoles);
    // No value at all, since the venue's document is copied aside only when a served map is really
    // applied.
    EXPECT_EQ(setting("permissions.preserved"), std::nullopt);
  }
  EXPECT_TRUE(events().empty());
}
