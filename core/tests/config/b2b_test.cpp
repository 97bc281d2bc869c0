/*
 * Checks that a stored waybill text of whatever form still reads as a full set of defaults, with
 * 3, 3 and an empty address standing in for what cannot be used.
 */
#include <gtest/gtest.h>

#include "config/b2b.hpp"

namespace corvanto::config::b2b_test {

TEST(B2bWaybillDefaults, EachMemberFallsBackAlone) {
  struct Case {
    const char* text;
    std::int64_t type, trans;
    const char* start;
  };
  // From waybillType 1 and transId 4 the 1 is kept, and only the 4 goes back to 3.
  const Case cases[] = {
      {"", 3, 3, ""},
      {"not json", 3, 3, ""},
      {"[1]", 3, 3, ""},
      {R"({"waybillType":5,"transId":1,"startAddress":"Rustaveli 1"})", 5, 1, "Rustaveli 1"},
      // Out of the service's lists, or not a whole number: that member keeps its default.
      {R"({"waybillType":7,"transId":0,"startAddress":3})", 3, 3, ""},
      {R"({"waybillType":2.5,"transId":"1"})", 3, 3, ""},
      {R"({"waybillType":1,"transId":4})", 1, 3, ""},
  };
  for (const auto& c : cases) {
    const auto read = parse_b2b_waybill_defaults(c.text);
    EXPECT_EQ(read.waybill_type, c.type) << c.text;
    EXPECT_EQ(read.trans_id, c.trans) << c.text;
    EXPECT_EQ(read.start_address, c.start) << c.text;
  }
}

}  // namespace corvanto::config::b2b_test
