// Every command that lowers a line's total keeps the order's lines above the order-level
// discounts taken from them, whichever road it lowers the total by.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "lines/line_venue.hpp"

namespace line_total_paths_test {

using line_venue::Json;
using line_venue::LineTill;

Json option(const std::string& group, const std::string& id, std::int64_t delta) {
  return {{"groupId", group}, {"modifierId", id}, {"name", id}, {"priceDeltaMinor", delta}};
}

// One burger line added with `line`, an order discount of `order_discount`, then the command
// `kind` with the payload `change` builds for the order and the line.
struct PathCase {
  const char* name;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
  Json line;
  std::int64_t order_discount;
  const char* kind;
  std::function<Json(const std::string& order, const std::string& line)> change;
  const char* actor;
  std::string outcome;  // "accepted", or the refusal
};

class LineTotalPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(LineTotalPaths, KeepTheLinesAboveTheOrderDiscounts) {
  const auto& c = GetParam();
  LineTill till;
  const std::string order = till.open_order();
  const std::string line = till.added_id(LineTill::line(order, "burger", 1000, c.line));
  till.discount_line(order, std::nullopt, c.order_discount);
  auto handled = till.send(c.kind, c.change(order, line), c.actor);
  if (handled) {
    EXPECT_EQ(c.outcome, "accepted");
    return;
  }
  const auto refusal = corvanto::support::refusal_of(handled);
  EXPECT_EQ(std::string(corvanto::records::wire(refusal.code)) + " " + refusal.message, c.outcome);
}

const Json kBacon = {{"modifiers", {option("extras", "bacon", 250)}}};
const Json kTwoWithBacon = {{"qty", 2}, {"modifiers", {option("extras", "bacon", 250)}}};

Json no_modifiers(const std::string&, const std::string& line) {
  return {{"orderItemId", line}, {"modifiers", Json::array()}};
}
Json split_one_plain(const std::string&, const std::string& line) {
  return {{"orderItemId", line}, {"qty", 1}, {"modifiers", Json::array()}};
}
Json exempt(const std::string& order, const std::string&) {
  return {{"orderId", order}, {"basis", "diplomatic"}, {"reference", "D-1"}, {"removesVat", true}};
}
Json one_piece(const std::string&, const std::string& line) {
  return {{"orderItemId", line}, {"qty", 1}};
}

std::string below(std::int64_t discounts, std::int64_t lines_and_charges) {
  return "INVARIANT order discount of " + std::to_string(discounts) +
         " exceeds what the order's lines and charges would come to (" +
         std::to_string(lines_and_charges) + "); remove the discount first";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineTotalPaths,
    ::testing::Values(
        PathCase{"fewer_modifiers", kBacon, 1250, "item.set_modifiers", no_modifiers, "ana",
                 below(1250, 1000)},
        PathCase{"fewer_modifiers_still_covered", kBacon, 1000, "item.set_modifiers",
                 no_modifiers, "ana", "accepted"},
        // The part split off without bacon: 1250 kept and 1000 split off.
        PathCase{"a_cheaper_part_split_off", kTwoWithBacon, 2500, "item.split", split_one_plain,
                 "ana", below(2500, 2250)},
        PathCase{"a_part_split_off_still_covered", kTwoWithBacon, 2250, "item.split",
                 split_one_plain, "ana", "accepted"},
        // 1000 at 20 % without VAT: 833.
        PathCase{"the_vat_taken_out", Json::object(), 1000, "order.apply_vat_exemption", exempt,
                 "mia", below(1000, 833)},
        PathCase{"the_vat_taken_out_still_covered", Json::object(), 833,
                 "order.apply_vat_exemption", exempt, "mia", "accepted"},
        PathCase{"a_cut_in_quantity", kTwoWithBacon, 2000, "item.set_qty", one_piece, "ana",
                 below(2000, 1250)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace line_total_paths_test
