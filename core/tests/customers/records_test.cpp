// Customer records: what validation refuses and how it normalises, who may write, and what the
// customers table holds after each event.
#include <gtest/gtest.h>

#include "customers/guests.hpp"
#include "support/refusal.hpp"

namespace customers_records_test {

using corvanto::guests::Guests;
using corvanto::records::Json;
using corvanto::support::refusal_of;

// One row of the table below, filled by position, so the order of the members matters.
struct FieldsCase {
  const char* name;
  // GoogleTest picks this up when it prints a parameter, so a failure shows the case's name.
  friend void PrintTo(const FieldsCase& c, std::ostream* os) { *os << c.name; }
  Json fields;
  const char* refused;   // empty: accepted
  // A null member means the field must be missing from the event; leaving the whole value out
  // checks no field.
  Json stored = nullptr;  // expected members of the stored fields
};

class Validation : public ::testing::TestWithParam<FieldsCase> {};

// 64 characters of Georgian: 192 bytes.
std::string georgian(int n) {
  // The limit on an exemption's ground counts characters, not bytes: 64 of these pass and 65 are
  // refused, though each takes three bytes.
  std::string out;
  for (int i = 0; i < n; ++i) out += "\u10D0";
  return out;
}

const Json kExempt = {{"kind", "company"}, {"displayName", "Acme"}, {"vatTreatment", "exempt"}};

// Takes the base by value, so kExempt stays unchanged for the next case; a key present in both
// takes its value from `more`.
Json with(Json base, const Json& more) {
  base.update(more);
  return base;
}

// Text is trimmed and upper-cased before a country is checked, so the refusal quotes the changed
// form: abc is reported as ABC. A group is trimmed before it is looked up. Kind and payer are
// matched with their case, so Company and Yes are refused. A VAT number on an individual, or a
// ground without an exemption, is dropped without a refusal. The case names become part of the
// test names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Customers, Validation,
    ::testing::Values(
        FieldsCase{"blank_name", {{"kind", "individual"}, {"displayName", "   "}},
                   "a customer needs a name"},
        FieldsCase{"name_trimmed", {{"kind", "individual"}, {"displayName", " Ann "}}, "",
                   {{"displayName", "Ann"}}},
        FieldsCase{"country_upper", {{"kind", "individual"}, {"displayName", "A"}, {"country", " ge "}},
                   "", {{"country", "GE"}}},
        FieldsCase{"country_three",
                   {{"kind", "individual"}, {"displayName", "A"}, {"country", "abc"}},
                   "country must be a two-letter ISO code, not 'ABC'"},
        FieldsCase{"country_digit",
                   {{"kind", "individual"}, {"displayName", "A"}, {"country", "g1"}},
                   "country must be a two-letter ISO code, not 'G1'"},
        FieldsCase{"ground_64_non_latin", with(kExempt, {{"vatExemptBasis", georgian(64)}}), "",
                   {{"vatExemptBasis", georgian(64)}}},
        FieldsCase{"ground_65", with(kExempt, {{"vatExemptBasis", georgian(65)}}),
                   "the exemption's ground or reference is too long"},
        FieldsCase{"ground_without_exemption",
                   {{"kind", "company"}, {"displayName", "A"}, {"vatExemptBasis", "art. 5"}}, "",
                   {{"vatExemptBasis", nullptr}}},
        FieldsCase{"vat_number_individual",
                   {{"kind", "individual"}, {"displayName", "A"}, {"vatNumber", "GE1"}}, "",
                   {{"vatNumber", nullptr}}},
        FieldsCase{"kind_capital", {{"kind", "Company"}, {"displayName", "A"}},
                   "kind must be 'individual' or 'company'"},
        FieldsCase{"payer_capital", {{"kind", "company"}, {"displayName", "A"}, {"vatPayer", "Yes"}},
                   "unknown vatPayer 'Yes'"},
        FieldsCase{"group_unknown", {{"kind", "company"}, {"displayName", "A"}, {"groupId", " x "}},
                   "this venue has no customer group 'x'"},
        FieldsCase{"group_trimmed", {{"kind", "company"}, {"displayName", "A"}, {"groupId", " vip "}},
                   "", {{"groupId", "vip"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Validation, CreateNormalisesOrRefuses) {
  Guests till;
  const auto& c = GetParam();
  auto drafts = till.send("customer.create", {{"fields", c.fields}}, "mia");
  if (*c.refused) {
    EXPECT_EQ(refusal_of(drafts).message, c.refused);
    // The till is new for each case, so a count of zero shows that the refused command wrote no
    // customer.
    EXPECT_EQ(till.one("SELECT COUNT(*) FROM customers"), "0");
    return;
  }
  ASSERT_TRUE(drafts) << drafts.error().display();
  const Json fields = drafts->events.at(0).payload.at("fields");
  for (const auto& [key, value] : c.stored.items()) {
    if (value.is_null())
      EXPECT_FALSE(fields.contains(key)) << key;
    else
      EXPECT_EQ(fields.at(key), value) << key;
  }
}

// Ana's command has two reasons to fail, the missing permission and the module being off, so the
// code she gets tells which is checked first. Mia has the permission and meets the switch.
TEST(CustomerWrites, ThePermissionIsAskedBeforeTheModuleSwitch) {
  Guests till;
  till.store("customers.enabled", "false");
  const Json create = {{"fields", {{"kind", "individual"}, {"displayName", "A"}}}};
  auto refused = refusal_of(till.send("customer.create", create, "ana"));
  EXPECT_EQ(refused.code, corvanto::records::RejectionCode::Forbidden);
  EXPECT_EQ(till.rejected("customer.create", create, "mia"),
            "the customers module is switched off for this venue");
}

TEST(CustomerWrites, AKindNeverChangesAndAnUpdateStatesTheWholeRecord) {
  Guests till;
  const auto id = till.customer("Ann", {{"note", "window seat"}, {"phone", "+995 (32) 2-11"}});
  EXPECT_EQ(till.one("SELECT phone_digits || '|' || note FROM customers WHERE id = " +
                     corvanto::support::lit(id)),
            "99532211|window seat");
  EXPECT_EQ(till.rejected("customer.update",
                          {{"customerId", id},
                           {"fields", {{"kind", "company"}, {"displayName", "Ann Ltd"}}}}),
            "a customer's kind cannot change \u2014 archive this record and create the other kind");
  // Note and phone are left out of this update, so both are cleared, and the digits go with the
  // phone.
  till.ok("customer.update",
          {{"customerId", id}, {"fields", {{"kind", "individual"}, {"displayName", "Ann B"}}}}, "mia");
  EXPECT_EQ(till.rows("SELECT display_name, note, phone, phone_digits, vat_treatment FROM "
                      "customers"),
            (corvanto::support::Rows{{"Ann B", "NULL", "NULL", "NULL", "standard"}}));
  till.ok("customer.archive", {{"customerId", id}, {"archived", true}}, "mia");
  EXPECT_EQ(till.one("SELECT archived FROM customers"), "1");
  // An archived record stays editable; a group the venue no longer lists may be kept.
  till.exec("UPDATE customers SET group_id = 'gone'");
  // The group was set in the table because creating a customer in an unlisted group is refused.
  // The update passes as the record already holds that group.
  till.ok("customer.update",
          {{"customerId", id},
           {"fields", {{"kind", "individual"}, {"displayName", "Ann C"}, {"groupId", "gone"}}}},
          "mia");
  // The group followed by the archived flag: the update left the record archived.
  EXPECT_EQ(till.one("SELECT group_id || archived FROM customers"), "gone1");
}

}  // namespace customers_records_test
