/*
 * Checks what stands between a command and a change to an order line: the lookup that returns a
 * line's pricing data if its order is open, and the guard that refuses changes leaving order-level
 * discounts uncovered. The fixture lays down order o1 with two lines of 500, and its helpers add
 * discounts and turn refusals into text. The guard gets proposed totals as arguments, while stored
 * rows change through direct SQL. Steps within a test build on the rows left by earlier ones, so
 * their order matters.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/lines/lines.hpp"
#include "support/orders.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"

namespace line_context_test {

namespace lines = corvanto::engine::lines;

struct Lines : corvanto::support::Venue {
  Lines() {
    corvanto::support::add_order(*this, "o1");
    corvanto::support::add_line(*this, "a", "o1");  // 500
    corvanto::support::add_line(*this, "b", "o1");  // 500
  }
  // Joins the code and the sentence into one text, so that a single comparison checks both,
  // whatever type the command would have returned.
  template <class T>
  std::string refused(const corvanto::engine::Result<T>& result) {
    const auto refusal = corvanto::support::refusal_of(result);
    return std::string(corvanto::records::wire(refusal.code)) + " " + refusal.message;
  }
  // Without a line the discount belongs to the whole order; with one it is that line's own and
  // lowers what the line contributes.
  void discount(const std::string& id, std::optional<std::string> line, std::int64_t amount) {
    exec("INSERT INTO discounts (id, order_id, order_item_id, kind, value, amount_minor, reason, "
         "staff_id, created_at) VALUES (" + corvanto::support::lit(id) + ", 'o1', " +
         corvanto::support::lit(line) + ", 'amount', 0, " + std::to_string(amount) +
         ", 'r', 's1', 't')");
  }
  // Proposes a new total for one line, taking its old total from the lookup. No new total means
  // that the line leaves the order. An unknown line would throw at value().
  std::string below(const std::string& line, std::optional<std::int64_t> new_total) {
    const auto ctx = lines::require_item_on_open_order(conn(), line).value();
    auto checked =
        lines::refuse_discounts_above_lines(conn(), "o1", {line, ctx.line_total_minor, new_total});
    return checked ? "ok" : refused(checked);
  }
};

TEST(LineContext, CarriesWhatTheLineCommandsPriceWith) {
  Lines v;
  v.exec(
      "UPDATE order_items SET measure = 'kg', price_basis = 2, unit_price_minor = 300, "
      "line_total_minor = 450 WHERE id = 'a';"
      "INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, modifier_id, name, "
      "price_delta_minor, created_at) VALUES ('m1', 'a', 'g', 'x', 'X', 100, 't'), "
      "('m2', 'a', 'g', 'y', 'Y', -30, 't')");
  EXPECT_EQ(lines::require_item_on_open_order(v.conn(), "a").value(),
            (lines::ItemCtx{"o1", "pending", "kg", 300, 450, 70, 2}));
  // No modifiers, no measure, an empty basis reads as 1.
  EXPECT_EQ(lines::require_item_on_open_order(v.conn(), "b").value(),
            (lines::ItemCtx{"o1", "pending", std::nullopt, 500, 500, 0, 1}));
}

TEST(LineContext, RefusesAnUnknownLineAClosedOrderAndAShareOfASplitBill) {
  Lines v;
  EXPECT_EQ(v.refused(lines::require_item_on_open_order(v.conn(), "zz")),
            "NOT_FOUND order item zz not found");
  // The line's own status is not judged here.
  v.exec("UPDATE order_items SET status = 'voided' WHERE id = 'a'");
  EXPECT_TRUE(lines::require_item_on_open_order(v.conn(), "a"));
  v.exec("UPDATE order_items SET source = 'share' WHERE id = 'b'");
  EXPECT_EQ(v.refused(lines::require_item_on_open_order(v.conn(), "b")),
            "ILLEGAL_STATE this line is a share of a split bill — undo the split to change it");
  // Line b is still a share at this point, so the answer shows that the closed order is reported
  // first.
  v.exec("UPDATE orders SET status = 'closed'");
  EXPECT_EQ(v.refused(lines::require_item_on_open_order(v.conn(), "b")),
            "ILLEGAL_STATE order is closed");
}

TEST(LineContext, ALineChangeMayNotTakeTheOrderBelowItsOrderDiscounts) {
  Lines v;
  EXPECT_EQ(v.below("b", std::nullopt), "ok");  // no order-level discount at all
  v.discount("d1", std::nullopt, 700);
  v.discount("d2", "b", 100);
  const char* refused =
      "INVARIANT order discount of 700 exceeds what the order's lines and charges would come to "
      "({}); remove the discount first";
  auto with = [&](std::int64_t left) {
    std::string text = refused;
    return text.replace(text.find("{}"), 2, std::to_string(left));
  };
  // Lines 500 + 500 less b's own 100 = 900 against 700.
  EXPECT_EQ(v.below("a", 300), "ok");  // 300 + 500 − 100: exactly covered
  EXPECT_EQ(v.below("a", 299), with(699));
  // Leaving takes b's own discount along: 500 is left.
  EXPECT_EQ(v.below("b", std::nullopt), with(500));
  // Several lines at once: a line added makes up for another's cut.
  const lines::LineTotalChange cut_and_add[] = {{"a", 500, 0}, {"new", 0, 300}};
  EXPECT_TRUE(lines::refuse_discounts_above_lines(v.conn(), "o1", cut_and_add));
  const lines::LineTotalChange cut_and_short_add[] = {{"a", 500, 0}, {"new", 0, 299}};
  EXPECT_EQ(v.refused(lines::refuse_discounts_above_lines(v.conn(), "o1", cut_and_short_add)),
            with(699));
  // A comped line counts nowhere, so its change moves nothing: b's 400 still covers 400.
  v.exec("UPDATE order_items SET status = 'comped' WHERE id = 'a'; "
         "UPDATE discounts SET amount_minor = 400 WHERE id = 'd1'");
  EXPECT_TRUE(lines::refuse_discounts_above_lines(v.conn(), "o1", {"a", 500, 0}));
  // Puts back both values, as the next checks count on 500 + 500 - 100 = 900 against 700.
  v.exec("UPDATE order_items SET status = 'pending' WHERE id = 'a'; "
         "UPDATE discounts SET amount_minor = 700 WHERE id = 'd1'");
  // A new order discount is measured with those already taken.
  EXPECT_TRUE(
      lines::refuse_discounts_above_lines(v.conn(), "o1", {}, {.new_order_discount = 200}));
  EXPECT_EQ(v.refused(lines::refuse_discounts_above_lines(v.conn(), "o1", {},
                                                          {.new_order_discount = 201})),
            "INVARIANT order discounts of 901 would exceed what the order's lines and charges "
            "come to (900)");
  // A fixed charge counts with the lines.
  v.exec("INSERT INTO order_charges (order_id, charge_id, label, basis, amount_config_minor, "
         "created_at) VALUES ('o1', 'c1', 'Cover', 'fixed_per_order', 200, 't')");
  // The same removal was refused above with 500 left. The cover of 200 brings it to 700.
  EXPECT_EQ(v.below("b", std::nullopt), "ok");
}

}  // namespace line_context_test
