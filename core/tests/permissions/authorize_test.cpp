/*
 * Checks who may do what, with authorize reading the staff and the role settings from the database
 * at the time of the call. Each test builds its own Venue, stores a "permissions" document and
 * staff rows in it, and passes its connection to the functions under test. Pseudo-actors such as
 * "system" and "kiosk" are answered from fixed sets instead. A refusal and a storage failure are
 * kept apart throughout, since both arrive as the error of the same result.
 */
#include <gtest/gtest.h>

#include "permissions/authorize.hpp"
#include "records/rejection.hpp"
#include "support/venue.hpp"

using namespace corvanto;
using namespace corvanto::permissions;

namespace {

// An empty return stands for "allowed". A database error returns empty too, but ADD_FAILURE has by
// then failed the test, so it can't pass for permission.
std::optional<Refusal> refusal_of(const std::expected<void, Failure>& result) {
  if (result) return std::nullopt;
  if (const auto* refusal = result.error().rejection()) return *refusal;
  ADD_FAILURE() << "database error: " << result.error().display();
  return std::nullopt;
}

// staff_holding takes this local type and hands back rows of it, so it depends on the fields and
// not on one particular staff type.
struct Row {
  std::string id, name, role;
  bool active, has_pin;
};

}  // namespace

TEST(Authorize, PseudoActorsHoldTheirFixedSets) {
  support::Venue venue;
  // A staff row that claims a pseudo-actor's id changes nothing.
  venue.add_staff({"kiosk", "Fake", "owner"});
  for (Permission p : all_permissions()) EXPECT_TRUE(authorize(venue.conn(), "system", p)) << p.id();
  // The staff row above gives "kiosk" the owner role. The kiosk may void but not discount, which
  // is its fixed set, so the row is ignored.
  EXPECT_TRUE(authorize(venue.conn(), "kiosk", Permission::OrderVoid));
  auto refusal = refusal_of(authorize(venue.conn(), "kiosk", Permission::OrderDiscount));
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, (refuse_naming("this account may not order.discount", Permission::OrderDiscount)));
  EXPECT_EQ(code_text(refusal->code), "FORBIDDEN");
  EXPECT_EQ(records::to_text(*refusal),
            R"({"code":"FORBIDDEN","message":"this account may not order.discount","permission":"order.discount","reason":null})");
}

// An actor without the grant, an inactive one and an unknown one get equal refusals, so the answer
// doesn't reveal which of these applied.
TEST(Authorize, UnknownInactiveAndUngrantedActorsGetTheSameRefusal) {
  support::Venue venue;
  venue.store("permissions", R"({"roles":{"host":{"label":"Host"},"owner":"full"}})");
  venue.add_staff({"o", "Olga", "owner"});
  venue.add_staff({"h", "Hal", "host"});
  venue.add_staff({"x", "Xan", "owner", /*active=*/false});
  const Refusal expected = refuse_naming("this account may not order.void", Permission::OrderVoid);
  EXPECT_TRUE(authorize(venue.conn(), "o", Permission::OrderVoid));
  // Ids are matched exactly: "SYSTEM" is not the pseudo-actor and "O" is not Olga's "o".
  for (const char* actor : {"h", "x", "nobody", "", "SYSTEM", "O"})
    EXPECT_EQ(refusal_of(authorize(venue.conn(), actor, Permission::OrderVoid)), expected) << actor;
  // Lacking a permission is a normal value here, false or an empty set, and not an error.
  EXPECT_EQ(holds(venue.conn(), "x", Permission::OrderVoid).value(), false);
  EXPECT_TRUE(of_staff(venue.conn(), "nobody").value().empty());
}

TEST(Authorize, ChangesTakeEffectAtTheNextCheck) {
  support::Venue venue;
  venue.store("permissions", R"({"roles":{"lead":"full"}})");
  venue.add_staff({"l", "Lee", "lead"});
  EXPECT_TRUE(authorize(venue.conn(), "l", Permission::OrderVoid));
  venue.store("permissions", R"({"roles":{"lead":"standard"}})");
  EXPECT_TRUE(refusal_of(authorize(venue.conn(), "l", Permission::OrderVoid)));
  // Full rights are restored first, so the refusal that follows can only come from the account
  // being inactive.
  venue.store("permissions", R"({"roles":{"lead":"full"}})");
  venue.set_active("l", false);
  EXPECT_TRUE(refusal_of(authorize(venue.conn(), "l", Permission::OrderVoid)));
}

TEST(Authorize, DatabaseErrorIsNeverReadAsHoldingNothing) {
  support::Venue venue;
  // Without the table the staff lookup itself fails, which has to surface as a storage error and
  // not as a refusal.
  venue.conn().exec("DROP TABLE staff");
  auto result = authorize(venue.conn(), "someone", Permission::OrderWrite);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is_storage());
  // Still allowed with the table gone, so "system" is settled without reading staff.
  EXPECT_TRUE(authorize(venue.conn(), "system", Permission::OrderWrite));
}

TEST(Authorize, StaffHoldingOffersActiveColleaguesWithAPin) {
  support::Venue venue;
  venue.store("permissions", R"({"roles":{"manager":"full","waiter":"standard"}})");
  // For order.void, Bea drops out for lack of a PIN, Cy because a waiter's standard bundle lacks
  // it, and Dan as inactive. Ada and Eve remain, in roster order.
  std::vector<Row> roster = {
      {"a", "Ada", "manager", true, true},  {"b", "Bea", "manager", true, false},
      {"c", "Cy", "waiter", true, true},    {"d", "Dan", "manager", false, true},
      {"e", "Eve", "manager", true, true},
  };
  auto names = [](const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& r : rows) out.push_back(r.name);
    return out;
  };
  EXPECT_EQ(names(staff_holding(venue.conn(), roster, Permission::OrderVoid)), (std::vector<std::string>{"Ada", "Eve"}));
  // The last argument leaves out one id, here Ada's, so that only colleagues are offered.
  EXPECT_EQ(names(staff_holding(venue.conn(), roster, Permission::OrderVoid, "a")), std::vector<std::string>{"Eve"});
  EXPECT_EQ(names(staff_holding(venue.conn(), roster, Permission::OrderWrite)),
            (std::vector<std::string>{"Ada", "Cy", "Eve"}));
}
