// Correcting the type of a sale paid with exactly the money owed under cash rounding: the return
// gives back all the drawer took, never the rounded figure above it.
#include <gtest/gtest.h>

#include "splits/split_floor.hpp"

namespace exact_cash_test {

using corvanto::records::Json;
using corvanto::split_floor::SplitFloor;

TEST(ExactCash, ASaleCorrectedToAnotherTypeGivesBackAllItTook) {
  SplitFloor f;
  f.store_soup_and_bread();
  f.store("payments.cashRounding", R"({"enabled":true,"incrementMinor":10})");
  ASSERT_TRUE(f.send("register.open", {{"openingFloatMinor", 0}}, "mia"));
  f.lay_order("o");
  f.lay_line("o", "o-l", 1, 996);
  // 996 handed over for 996: below the rounded 1000, so no rounding and no change.
  f.lay({SplitFloor::event("tender.applied", "o",
                           {{"tenderId", "t"}, {"method", "cash"}, {"amountMinor", 996},
                            {"tipMinor", 0}, {"changeMinor", 0}, {"roundingMinor", 0},
                            {"appliedByStaffId", "ana"}}),
         SplitFloor::event("order.closed", "o", {{"totalMinor", 996}, {"closedByStaffId", "ana"}})});
  auto corrected = f.send("order.correct_type", {{"orderId", "o"}, {"orderType", "take_away"}}, "mia");
  ASSERT_TRUE(corrected) << corrected.error().display();
  EXPECT_EQ(f.rows("SELECT method, amount_minor, rounding_minor FROM refunds"),
            (corvanto::support::Rows{{"cash", "996", "0"}}));
}

}  // namespace exact_cash_test
