/*
 * Tests how a role id turns into a set of permissions, and how the role document is read and
 * written. of_role answers from the stored permissions document if it parses; with none stored, or
 * one that does not parse, a built-in rule looks at the manager and camera settings and at the
 * active staff. Table tests that need a database build a new support::Venue per row, so no row
 * sees another's settings. Log output is checked through util::LogCapture, which has to exist
 * before the lookup under test.
 */
#include <gtest/gtest.h>

#include "permissions/roles.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

using namespace corvanto;
using namespace corvanto::permissions;

namespace {

// On a database error the test is marked failed and an empty set returned, so a table loop goes on
// to its next row.
PermissionSet set_of(SQLite::Database& conn, const std::string& role) {
  auto set = of_role(conn, role);
  EXPECT_TRUE(set) << (set ? "" : set.error().message);
  return set ? *set : PermissionSet{};
}

const PermissionSet kStandard = *bundle("standard");
const PermissionSet kFull = PermissionSet::everything();

}  // namespace

TEST(RoleDocument, ResolvesListedRolesAndTheDefault) {
  struct Case {
    const char* doc;
    const char* role;
    PermissionSet expected;
    const char* warning;  // expected warning, or nullptr for none
  };
  using P = Permission;
  // A host with neither bundle nor grants holds nothing, not the default. Where a bundle is given
  // the grants are not looked at, hence no warning for "nonsense". settings.venue is one name that
  // expands to several permissions, and an unknown permission is dropped with a warning while the
  // rest stand.
  const Case cases[] = {
      {R"({"roles":{}})", "waiter", kStandard, nullptr},
      {R"({"default":null,"roles":{}})", "waiter", kStandard, nullptr},
      {R"({"default":"manager"})", "waiter", kFull, nullptr},
      {R"({"default":"boss"})", "waiter", kStandard,
       "permissions: default names unknown bundle boss; falling back to standard"},
      {R"({"roles":{"host":{"label":"Host"}}})", "host", {}, nullptr},
      {R"({"roles":{"host":{"bundle":"full","grants":["nonsense"]}}})", "host", kFull, nullptr},
      {R"({"roles":{"host":"chef"}})", "host", kStandard,
       "permissions: role host names unknown bundle chef; falling back to standard"},
      {R"({"roles":{"host":{"grants":["settings.venue","order.void"]}}})", "host",
       {P::OrderVoid, P::CatalogWrite, P::VenueRead, P::VenueWrite, P::HardwareRead, P::HardwareWrite,
        P::SalesRead, P::SalesWrite},
       nullptr},
      {R"({"roles":{"host":{"grants":["order.void","order.fly"]}}})", "host", {P::OrderVoid},
       "permissions: role host grants unknown permission order.fly; ignored"},
      // Role ids are compared exactly: neither case nor surrounding blanks cover a staff role.
      {R"({"default":"full","roles":{"Host":"standard"," host":"standard"}})", "host", kFull, nullptr},
      // Implied reads come last, also for a listed role.
      {R"({"roles":{"stock":{"grants":["inventory.write","loyalty.adjust"]}}})", "stock",
       {P::InventoryRead, P::InventoryWrite, P::LoyaltyRead, P::LoyaltyAdjust}, nullptr},
  };
  for (const Case& c : cases) {
    support::Venue venue;
    venue.store("permissions", c.doc);
    // A readable document is the whole answer: the built-in rule's settings do not count.
    venue.store("cameras.viewRoles", R"(["nobody"])");
    // Opened after the documents are stored, so it holds what the lookup itself logs.
    util::LogCapture capture;
    EXPECT_EQ(set_of(venue.conn(), c.role).ids(), c.expected.ids()) << c.doc;
    auto warnings = capture.messages("corvanto_pos_core::permissions");
    if (c.warning)
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.doc;
    else
      EXPECT_TRUE(warnings.empty()) << c.doc;
  }
}

TEST(RoleDocument, BuiltInRuleWithoutADocument) {
  struct Case {
    const char* manager_roles;  // nullptr: setting absent
    const char* camera_roles;   // nullptr: setting absent
    std::vector<std::pair<std::string, bool>> staff;  // role, active
    const char* role;
    PermissionSet expected;
  };
  PermissionSet standard_without_cameras = kStandard;
  standard_without_cameras.erase(Permission::CamerasRead);
  // An empty list means different things in the two settings. In approvals.managerRoles "[]"
  // leaves no manager role, so an active gm no longer keeps bartender at standard and it becomes
  // full. In cameras.viewRoles "[]" restricts nobody, whereas ["gm"] takes cameras.read from
  // staff.
  const Case cases[] = {
      {nullptr, nullptr, {}, "owner", kFull},
      {nullptr, nullptr, {}, "staff", kStandard},
      {nullptr, nullptr, {}, "bartender", kFull},  // nobody manages yet: everyone else is full
      {nullptr, nullptr, {{"gm", true}}, "bartender", kStandard},
      {nullptr, nullptr, {{"gm", false}}, "bartender", kFull},
      {"[]", nullptr, {{"gm", true}}, "staff", kStandard},
      {"[]", nullptr, {{"gm", true}}, "bartender", kFull},
      {R"(["staff"])", nullptr, {}, "staff", kFull},
      {R"(["boss"])", nullptr, {{"gm", true}}, "bartender", kFull},  // "gm" is no manager here
      {R"("owner")", nullptr, {{"gm", true}}, "bartender", kStandard},  // not a list: the default list
      {nullptr, R"(["gm"])", {}, "staff", standard_without_cameras},
      {nullptr, R"(["gm"])", {}, "owner", kFull},  // cameras.write implies the read again
      {nullptr, R"(["staff"])", {}, "staff", kStandard},
      {nullptr, "[]", {}, "staff", kStandard},
      {nullptr, "{}", {}, "staff", kStandard},
      {nullptr, nullptr, {}, "Staff", kFull},  // "staff" matches only exactly
  };
  for (const Case& c : cases) {
    support::Venue venue;
    if (c.manager_roles) venue.store("approvals.managerRoles", c.manager_roles);
    if (c.camera_roles) venue.store("cameras.viewRoles", c.camera_roles);
    int n = 0;
    for (const auto& [role, active] : c.staff) venue.add_staff({"s" + std::to_string(++n), "N", role, active});
    EXPECT_EQ(set_of(venue.conn(), c.role).ids(), c.expected.ids())
        << c.role << " managers=" << (c.manager_roles ? c.manager_roles : "-")
        << " cameras=" << (c.camera_roles ? c.camera_roles : "-");
  }
}

TEST(RoleDocument, UnreadableDocumentIsLoggedAndTheBuiltInRuleAnswers) {
  support::Venue venue;
  venue.store("permissions", R"({"roles":{"waiter":42}})");
  venue.add_staff({"m", "Mia", "manager"});
  util::LogCapture capture;
  EXPECT_EQ(set_of(venue.conn(), "waiter"), kStandard);
  // Taken before the stored_doc and stored_default calls below, so the single line belongs to the
  // one of_role lookup.
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  EXPECT_TRUE(lines[0].message.starts_with("venue_config permissions does not parse: ")) << lines[0].message;
  // The call succeeds and yields no document; a failed query would be an error in the outer result
  // instead.
  EXPECT_FALSE(stored_doc(venue.conn()).value());
  EXPECT_EQ(stored_default(venue.conn()).value(), "standard");
}

TEST(RoleDocument, ReadabilityOfStoredTexts) {
  struct Case {
    const char* text;
    bool readable;
  };
  // The array form gives the members by position: default, roles, managed, lockedLabels. Missing
  // ones at the end get defaults, a fifth is an error. A known member given twice is refused,
  // while role ids and unknown members may repeat. null is accepted for default but not for
  // lockedLabels or a role.
  const Case cases[] = {
      {R"({})", true},
      {R"({"v":1,"other":[1,2],"other":true})", true},       // unknown members, even repeated
      {R"({"roles":{"a":"full","a":"standard"}})", true},     // a role id twice keeps the last
      {R"(["manager",{"a":"full"}])", true},                  // array form, trailing defaults
      {R"([null,{},true,["a"]])", true},
      {R"({"managed":true,"lockedLabels":["a"]})", true},
      {R"({"roles":{"a":{"grants":[]}}})", true},
      {R"({"default":"full","default":"full"})", false},
      {R"({"roles":{},"roles":{}})", false},
      {R"({"roles":{"a":{"label":"x","label":"y"}}})", false},
      {R"({"managed":"yes"})", false},
      {R"({"roles":[]})", false},
      {R"({"lockedLabels":null})", false},
      {R"({"default":5})", false},
      {R"({"roles":{"a":null}})", false},
      {R"({"roles":{"a":["full"]}})", false},
      {R"({"roles":{"a":true}})", false},
      {R"({"roles":{"a":{"grants":"order.void"}}})", false},
      {R"({"roles":{"a":{"grants":[1]}}})", false},
      {R"({"roles":{"a":{"bundle":7}}})", false},
      {R"(["full",{},true,[],"extra"])", false},
      {R"("full")", false},
      {R"({"roles":{})", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_permissions_doc(c.text).has_value(), c.readable) << c.text;

  auto doc = parse_permissions_doc(R"({"roles":{"a":"full","a":"standard"},"managed":true})").value();
  EXPECT_EQ(std::get<std::string>(doc.roles.at("a")), "standard");
  EXPECT_TRUE(doc.managed);
  EXPECT_NE(parse_permissions_doc(R"({"roles":{"a":3}})").error().find("neither form of RoleGrant"),
            std::string::npos);
}

TEST(RoleDocument, StoredDefault) {
  struct Case {
    const char* doc;  // nullptr: no document
    const char* expected;
  };
  // A shipped bundle name comes back as written: "manager" stays "manager" although it grants the
  // same as "full". An unknown name, null or text that does not parse gives "standard".
  const Case cases[] = {
      {nullptr, "standard"},
      {R"({"default":"service"})", "service"},
      {R"({"default":"manager"})", "manager"},
      {R"({"default":"boss"})", "standard"},
      {R"({"default":null})", "standard"},
      {R"({"default":)", "standard"},
  };
  for (const Case& c : cases) {
    support::Venue venue;
    if (c.doc) venue.store("permissions", c.doc);
    EXPECT_EQ(stored_default(venue.conn()).value(), c.expected) << (c.doc ? c.doc : "-");
  }
}

TEST(RoleDocument, WritesCompactSortedDocuments) {
  using P = Permission;
  // A role with a bundle and no label is written as a plain string, and the blank label of boss
  // counts as none; a real label is trimmed and makes the role an object. Without a bundle, grants
  // is written even when empty, and keeps its order and repeats.
  std::vector<RoleGrants> roles = {
      {"waiter", "standard", {}, std::nullopt},
      {"boss", "full", {}, "   "},
      {"host", "standard", {}, "  Front desk "},
      {"bar", std::nullopt, {P::TerminalWrite, P::OrderVoid, P::OrderVoid}, "Bar"},
      {"empty", std::nullopt, {}, std::nullopt},
  };
  EXPECT_EQ(document(roles, "manager"),
            R"({"default":"manager","roles":{"bar":{"grants":["terminal.write","order.void","order.void"],"label":"Bar"},)"
            R"("boss":"full","empty":{"grants":[]},"host":{"bundle":"standard","label":"Front desk"},"waiter":"standard"},"v":1})");
  // What is written reads back with the same meaning.
  auto doc = parse_permissions_doc(document(roles, "manager")).value();
  EXPECT_EQ(doc.default_bundle, "manager");
  // Resolving ignores order and drops the repeated order.void: three written grants become two
  // permissions.
  EXPECT_EQ(resolve(doc.roles.at("bar"), "bar"), (PermissionSet{P::OrderVoid, P::TerminalWrite}));
}

TEST(RoleDocument, GrantsValueOfAServedRole) {
  std::vector<std::string> notes;
  // Unlike document(), this sorts the grants and drops repeats: order.write, given third, comes
  // first. reports.view is turned into reports.read, and fly is left out of the value and reported
  // in notes.
  auto value = grants_value("host", {"order.void", "reports.view", "order.write", "fly", "order.void"},
                            std::string("Host"), notes);
  EXPECT_EQ(value.dump(), R"({"grants":["order.write","order.void","reports.read"],"label":"Host"})");
  EXPECT_EQ(notes, std::vector<std::string>{"permissions: role host grants unknown permission fly; ignored"});
  // Without a label the key is left out, while empty grants are still written.
  EXPECT_EQ(grants_value("x", {}, std::nullopt, notes).dump(), R"({"grants":[]})");
}

TEST(RoleDocument, DatabaseErrorsAreReturned) {
  support::Venue venue;
  // With the table gone the query itself fails. That has to reach the caller as an error;
  // answering from the built-in rule, as for an unreadable document, could hand out permissions
  // the stored map does not give.
  venue.conn().exec("DROP TABLE venue_config");
  EXPECT_FALSE(of_role(venue.conn(), "waiter"));
  EXPECT_FALSE(stored_doc(venue.conn()));
}
