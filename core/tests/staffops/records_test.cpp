// The command-argument records of the staff operations and the stored role document, read with
// the record codec.
#include <gtest/gtest.h>

#include "engine/staff/staff.hpp"
#include "records/codec.hpp"

using namespace corvanto;
using permissions::RoleGrants;
using permissions::ServedRole;
using staff::StaffUpsert;

namespace {

// Gives the error text with its path in front, as in "grants.0: ...". Text that reads without
// error yields "<read>", which matches no expected message, so a wrongly accepted input shows up
// as an ordinary mismatch.
template <class T>
std::string error_of(std::string_view text) {
  auto read = records::read_text<T>(text);
  if (read) return "<read>";
  return read.error().with_path();
}

// The error with the list of accepted names cut out, since that list grows with every new name.
std::string without_choices(std::string error) {
  auto from = error.find("expected one of ");
  auto to = error.rfind(" at line ");
  // "expected one of " is 16 characters long, so the cut begins right after it and ends before the
  // last " at line ", which keeps the position. An error without such a list comes back unchanged.
  if (from != std::string::npos && to != std::string::npos && to > from)
    error.replace(from + 16, to - from - 16, "...");
  return error;
}

}  // namespace

// A record reads from an object or from an array of its fields in order. The object may leave out
// optional fields and carry unknown ones, like "x" here; the array needs all four places, with
// null for an absent value. A permission may also be written as an object with a null value.
TEST(StaffRecords, RoleGrantsReadTypedPermissionsInBothForms) {
  EXPECT_EQ(records::read_text<RoleGrants>(R"({"role":"bar","grants":["order.void","terminal.write"],"x":1})").value(),
            (RoleGrants{"bar", std::nullopt, {Permission::OrderVoid, Permission::TerminalWrite}, std::nullopt}));
  EXPECT_EQ(records::read_text<RoleGrants>(R"(["bar","full",[{"order.void":null}],"Bar"])").value(),
            (RoleGrants{"bar", "full", {Permission::OrderVoid}, "Bar"}));
  // Absent optional fields are written out as null, not left out.
  EXPECT_EQ(records::to_text(RoleGrants{"bar", std::nullopt, {Permission::OrderVoid}, std::nullopt}),
            R"({"role":"bar","bundle":null,"grants":["order.void"],"label":null})");

  struct Case {
    const char* text;
    const char* error;
  };
  // Columns count from 1 and point at where reading stopped. In the duplicate case the first pair
  // and its comma fill 14 characters, so the repeated key ends at column 20. Names are compared
  // exactly: the leading space in " order.void" makes it unknown.
  const Case cases[] = {
      {R"({"role":"bar"})", "missing field `grants` at line 1 column 14"},
      // Legacy names are not typed names.
      {R"({"role":"bar","grants":["staff.manage"]})",
       "grants.0: unknown variant `staff.manage`, expected one of ... at line 1 column 38"},
      {R"({"role":"bar","grants":[" order.void"]})",
       "grants.0: unknown variant ` order.void`, expected one of ... at line 1 column 37"},
      {R"({"role":"bar","role":"x","grants":[]})", "duplicate field `role` at line 1 column 20"},
      {R"(["bar",null,[]])", "invalid length 3, expected struct RoleGrants with 4 elements at line 1 column 15"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(without_choices(error_of<RoleGrants>(c.text)), c.error) << c.text;
}

// The two records differ in strictness: a served role ignores fields it does not know, while a
// pulled member is refused for one. Both keep spaces as sent, and trimming a role id is left to
// the code that applies the map.
TEST(StaffRecords, ServedRolesAndPulledMembers) {
  EXPECT_EQ(records::read_text<ServedRole>(R"({"role":" a ","permissions":["x"],"other":true})").value(),
            (ServedRole{" a ", std::nullopt, std::nullopt, std::vector<std::string>{"x"}}));
  EXPECT_EQ(records::read_text<ServedRole>(R"(["a",null,"full",null])").value(),
            (ServedRole{"a", std::nullopt, "full", std::nullopt}));
  EXPECT_EQ(error_of<ServedRole>(R"({"role":"a","label":"x","label":"y"})"),
            "duplicate field `label` at line 1 column 31");
  EXPECT_EQ(error_of<ServedRole>(R"({"label":"x"})"), "missing field `role` at line 1 column 13");

  EXPECT_EQ(records::read_text<StaffUpsert>(R"({"id":"s1","name":" Sam ","role":"waiter"})").value(),
            (StaffUpsert{"s1", " Sam ", "waiter", std::nullopt}));
  EXPECT_EQ(records::read_text<StaffUpsert>(R"(["s1","Sam","waiter","http://pic"])").value(),
            (StaffUpsert{"s1", "Sam", "waiter", "http://pic"}));
  // The array form needs its fourth element even though the object form may leave out `avatarUrl`.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"id":"s1","name":"Sam","role":"waiter","pin":"1234"})",
       "unknown field `pin`, expected one of `id`, `name`, `role`, `avatarUrl` at line 1 column 45"},
      {R"({"id":"s1","id":"s2","name":"Sam","role":"waiter"})",
       "duplicate field `id` at line 1 column 15"},
      {R"(["s1","Sam","waiter"])",
       "invalid length 3, expected struct StaffUpsert with 4 elements at line 1 column 21"},
      {R"({"id":"s1","name":"Sam"})", "missing field `role` at line 1 column 24"},
  };
  for (const auto& [text, error] : refused) EXPECT_EQ(error_of<StaffUpsert>(text), error) << text;
}

// A stored role is either a bundle name or an object, so the number 3 fits neither form and the
// error names the role it sits under.
TEST(StaffRecords, StoredRoleDocumentErrorsNameTheirPlace) {
  EXPECT_EQ(permissions::parse_permissions_doc(R"({"roles":{"a":3}})").error(),
            "roles.a: the value matches neither form of RoleGrant at line 1 column 15");
  EXPECT_EQ(permissions::parse_permissions_doc(R"({"managed":true,"managed":false})").error(),
            "duplicate field `managed` at line 1 column 25");
  auto doc = permissions::parse_permissions_doc(R"({"roles":{"a":{"grants":["x"],"other":1},"b":"full"},"v":1})");
  ASSERT_TRUE(doc);
  // Stored grants stay plain strings: "x" is kept although it is no known permission, where
  // RoleGrants would refuse it. The extra key "other" is ignored.
  EXPECT_EQ(doc->roles.at("a"), (permissions::RoleGrant{permissions::RoleGrantObject{std::nullopt, {"x"}, std::nullopt}}));
}
