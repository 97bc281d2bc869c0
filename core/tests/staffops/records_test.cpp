// The command-argument records of the staff operations and the stored role document, read with
// the record codec.
#include <gtest/gtest.h>

#include "engine/staff.hpp"
#include "records/codec.hpp"

using namespace corvanto;
using permissions::RoleGrants;
using permissions::ServedRole;
using staff::StaffUpsert;

namespace {

template <class T>
std::string error_of(std::string_view text) {
  auto read = records::read_text<T>(text);
  if (read) return "<read>";
  return read.error().with_path();
}

}  // namespace

TEST(StaffRecords, RoleGrantsReadTypedPermissionsInBothForms) {
  EXPECT_EQ(records::read_text<RoleGrants>(R"({"role":"bar","grants":["order.void","terminal.write"],"x":1})").value(),
            (RoleGrants{"bar", std::nullopt, {Permission::OrderVoid, Permission::TerminalWrite}, std::nullopt}));
  EXPECT_EQ(records::read_text<RoleGrants>(R"(["bar","full",[{"order.void":null}],"Bar"])").value(),
            (RoleGrants{"bar", "full", {Permission::OrderVoid}, "Bar"}));
  EXPECT_EQ(records::to_text(RoleGrants{"bar", std::nullopt, {Permission::OrderVoid}, std::nullopt}),
            R"({"role":"bar","bundle":null,"grants":["order.void"],"label":null})");

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"role":"bar"})", "missing field `grants` at line 1 column 14"},
      {R"({"role":"bar","grants":["staff.manage"]})", nullptr},  // legacy names are not typed names
      {R"({"role":"bar","grants":[" order.void"]})", nullptr},
      {R"({"role":"bar","role":"x","grants":[]})", "duplicate field `role` at line 1 column 20"},
      {R"(["bar",null,[]])", "invalid length 3, expected struct RoleGrants with 4 elements at line 1 column 15"},
  };
  for (const Case& c : cases) {
    std::string error = error_of<RoleGrants>(c.text);
    if (c.error)
      EXPECT_EQ(error, c.error) << c.text;
    else
      EXPECT_NE(error.find("unknown variant"), std::string::npos) << c.text << " → " << error;
  }
}

TEST(StaffRecords, ServedRolesAndPulledMembers) {
  EXPECT_EQ(records::read_text<ServedRole>(R"({"role":" a ","permissions":["x"],"other":true})").value(),
            (ServedRole{" a ", std::nullopt, std::nullopt, std::vector<std::string>{"x"}}));
  EXPECT_EQ(records::read_text<ServedRole>(R"(["a",null,"full",null])").value(),
            (ServedRole{"a", std::nullopt, "full", std::nullopt}));
  EXPECT_NE(error_of<ServedRole>(R"({"role":"a","label":"x","label":"y"})"), "<read>");
  EXPECT_NE(error_of<ServedRole>(R"({"label":"x"})"), "<read>");

  EXPECT_EQ(records::read_text<StaffUpsert>(R"({"id":"s1","name":" Sam ","role":"waiter"})").value(),
            (StaffUpsert{"s1", " Sam ", "waiter", std::nullopt}));
  EXPECT_EQ(records::read_text<StaffUpsert>(R"(["s1","Sam","waiter","http://pic"])").value(),
            (StaffUpsert{"s1", "Sam", "waiter", "http://pic"}));
  for (const char* text : {R"({"id":"s1","name":"Sam","role":"waiter","pin":"1234"})",
                           R"({"id":"s1","id":"s2","name":"Sam","role":"waiter"})",
                           R"(["s1","Sam","waiter"])", R"({"id":"s1","name":"Sam"})"})
    EXPECT_NE(error_of<StaffUpsert>(text), "<read>") << text;
}

TEST(StaffRecords, StoredRoleDocumentErrorsNameTheirPlace) {
  EXPECT_EQ(permissions::parse_permissions_doc(R"({"roles":{"a":3}})").error(),
            "roles.a: the value matches neither form of RoleGrant at line 1 column 15");
  EXPECT_EQ(permissions::parse_permissions_doc(R"({"managed":true,"managed":false})").error(),
            "duplicate field `managed` at line 1 column 25");
  auto doc = permissions::parse_permissions_doc(R"({"roles":{"a":{"grants":["x"],"other":1},"b":"full"},"v":1})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->roles.at("a"), (permissions::RoleGrant{permissions::RoleGrantObject{std::nullopt, {"x"}, std::nullopt}}));
}
