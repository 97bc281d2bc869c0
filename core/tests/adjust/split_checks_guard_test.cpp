// A bill split into checks holds each check's amount as the order stood when it was split, so
// nothing that changes the order's lines, discounts, charges or type is taken until the split is
// undone.
#include <gtest/gtest.h>

#include "adjust/adjust_till.hpp"

namespace split_checks_guard_test {

using adjust_till::AdjustTill;
using corvanto::records::Json;

// This is the whole refusal as the tests compare it, the error code followed by its message, so a
// change to either part fails every case that expects it.
constexpr const char* kUndoFirst =
    "ILLEGAL_STATE an order split into checks cannot be changed \u2014 undo the split first";

// Lines "a" 1000 and "b" 500, split into checks of 750 and 750.
struct SplitBill : AdjustTill {
  // The split is made through the real order.split command, not by inserting rows. The two checks
  // add up to the full 1500 of the lines, and neither check matches a single line's price.
  SplitBill() {
    lines({{.id = "a", .unit = 1000}, {.id = "b", .unit = 500}});
    done("order.split", {{"orderId", order},
                         {"checks", Json::array({{{"amountMinor", 750}}, {{"amountMinor", 750}}})}});
  }
};

// One row per guarded command. The struct stays an aggregate so that the table can fill it
// positionally and leave the last two fields at their defaults.
struct GuardCase {
  const char* name;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }
  const char* kind;
  Json payload;  // "orderId" is filled in with the order
  const char* after_split = "";  // SQL run once the bill is split
  const char* actor = "ana";
};

class SplitChecksGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SplitChecksGuard, RefusesEveryChangeToWhatTheChecksShare) {
  const auto& c = GetParam();
  SplitBill till;
  // This runs after the split because the rows it plants, such as a discount or a charge, could no
  // longer be added by command at that point.
  till.exec(c.after_split);
  Json payload = c.payload;
  // The order's id exists only once the till has been built, so the table carries a placeholder.
  // Payloads that address a line or a discount by its own id have no such key and are sent
  // unchanged.
  if (payload.contains("orderId")) payload["orderId"] = till.order;
  EXPECT_EQ(till.refused(c.kind, payload, c.actor), kUndoFirst);
}

const Json kOrder = {{"orderId", ""}};

Json with_order(Json more) {
  more["orderId"] = "";
  return more;
}

// The planted SQL selects from or updates orders without a filter, which relies on the till
// holding a single order. The last case acts as "mia" because taking back an exemption needs a
// right that "ana" lacks, and her refusal would be about approval instead of the split.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitChecksGuard,
    ::testing::Values(
        GuardCase{"add", "item.add",
                  with_order({{"catalogItemId", "soup"}, {"brand", "main"}, {"qty", 1},
                              {"unitPriceMinor", 1000}})},
        GuardCase{"void", "item.void", {{"orderItemId", "b"}, {"reason", ""}}},
        GuardCase{"comp", "item.comp", {{"orderItemId", "b"}, {"reason", ""}}},
        GuardCase{"remove", "item.remove", {{"orderItemId", "b"}}},
        GuardCase{"quantity", "item.set_qty", {{"orderItemId", "a"}, {"qty", 2}}},
        GuardCase{"modifiers", "item.set_modifiers", {{"orderItemId", "a"}}},
        GuardCase{"split_a_line", "item.split", {{"orderItemId", "a"}, {"qty", 1}}},
        GuardCase{"note", "item.note", {{"orderItemId", "a"}, {"note", "no salt"}}},
        GuardCase{"order_discount", "discount.apply",
                  with_order({{"kind", "amount"}, {"value", 100}, {"reason", ""}})},
        GuardCase{"line_discount", "discount.apply",
                  with_order({{"orderItemId", "a"}, {"kind", "amount"}, {"value", 100},
                              {"reason", ""}})},
        GuardCase{"take_a_discount_back", "discount.remove", {{"discountId", "d1"}},
                  "INSERT INTO discounts (id, order_id, kind, value, amount_minor, reason, "
                  "staff_id, created_at) SELECT 'd1', id, 'amount', 0, 100, '', 'ana', 't' "
                  "FROM orders"},
        GuardCase{"strike_a_charge", "order.remove_charge",
                  with_order({{"chargeId", "cover"}, {"reason", ""}}),
                  "INSERT INTO order_charges (order_id, charge_id, label, basis, "
                  "amount_config_minor, created_at) SELECT id, 'cover', 'Cover', "
                  "'fixed_per_order', 200, 't' FROM orders"},
        GuardCase{"guests", "order.update", with_order({{"guestCount", 4}})},
        GuardCase{"type", "order.change_type", with_order({{"orderType", "take_away"}})},
        GuardCase{"outside_ticket", "order.add_external_items",
                  with_order({{"src", "kiosk"}, {"source", "web"}, {"brand", "main"},
                              {"items", Json::array({{{"sku", "soup"}, {"name", "Soup"},
                                                      {"qty", 1}, {"unitPriceMinor", 500}}})}})},
        GuardCase{"vat_exemption_back", "order.remove_vat_exemption", kOrder,
                  "UPDATE orders SET vat_exemption_basis = 'diplomatic', "
                  "vat_exemption_removes_vat = 1",
                  "mia"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitChecksGuardFlow, AVoidAfterTheSplitWaitsForTheSplitToBeUndone) {
  SplitBill till;
  EXPECT_EQ(till.refused("item.void", {{"orderItemId", "b"}, {"reason", ""}}), kUndoFirst);
  // The refused void has left both checks as they were, 750 + 750 = 1500.
  EXPECT_EQ(till.one("SELECT SUM(amount_minor) FROM checks"), "1500");
  // What does not touch the money stays open.
  till.done("order.update", {{"orderId", till.order}, {"tabName", "window"}});

  // Undoing the split lifts the guard: the same void now succeeds and leaves only line "a", so the
  // total drops from 1500 to 1000.
  till.done("order.unsplit", {{"orderId", till.order}});
  till.done("item.void", {{"orderItemId", "b"}, {"reason", ""}});
  EXPECT_EQ(till.total(), "1000");
}

}  // namespace split_checks_guard_test
