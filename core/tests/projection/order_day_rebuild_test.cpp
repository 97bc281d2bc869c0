// A day at one venue, with an event of every order, line, bill-split, payment, register and
// kitchen kind in it: live application, a second database fed the same log and a rebuild of the
// first all end with the same rows, copied modifier ids included.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "projection/rebuild.hpp"
#include "records/lines.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"

namespace order_day_rebuild_test {

namespace support = corvanto::support;
namespace records = corvanto::records;
using records::Json;
using support::Rows;

// Every kind the day must hold at least once.
const std::set<std::string> kDayKinds = {
    "order.opened", "order.updated", "order.closed", "order.voided", "order.reopened",
    "order.written_off", "order.transferred", "order.age_verified", "order.rush_set",
    "order.charge_removed", "order.tier_discount_set", "order.split", "order.unsplit",
    "order.split_undone", "order.split_into_orders", "order.type_changed",
    "order.customer_assigned", "order.customer_cleared", "order.vat_exemption_applied",
    "order.vat_exemption_removed", "item.added", "item.voided", "item.comped", "item.removed",
    "item.course_set", "item.qty_changed", "item.transferred", "item.share_added",
    "item.note_changed", "item.modifiers_changed", "discount.applied", "discount.removed",
    "tender.applied", "tender.tip_set", "tender.tip_added", "tender.fiscalized",
    "tender.terminal_ref_recorded", "refund.applied", "return.applied", "register.opened",
    "register.closed", "cash.moved", "ticket.fired", "ticket.bumped", "ticket.item_bumped",
    "ticket.recalled", "ticket.reverted", "ticket.flagged", "ticket.flag_cleared",
    "ticket.print_failed", "ticket.print_recovered"};

// The id names this one row on this one line, while modifierId names the option picked, so two
// lines with cheese share the option "cheese" but never the id. The delta is per unit of the line:
// cheese at 100 and bacon at 150 raise a 1200 burger to 1450.
Json day_modifier(const std::string& id, const std::string& option, const std::string& name,
                  std::int64_t delta, Json extra = Json::object()) {
  Json m = {{"id", id}, {"groupId", "extras"}, {"modifierId", option}, {"name", name},
            {"priceDeltaMinor", delta}};
  // Merging last lets extra add keys, such as the kind of a removal or stock components, and
  // replace a default of the same name.
  m.update(extra);
  return m;
}

// The total is passed in rather than computed, so each caller must keep it in step with the
// quantity, the unit price and the modifier deltas: three burgers are 3 x (1200 + 100 + 150) =
// 4350.
Json day_line(const std::string& id, const std::string& item, const std::string& name,
              std::int64_t qty, std::int64_t unit, std::int64_t total,
              Json extra = Json::object()) {
  Json p = {{"orderItemId", id}, {"catalogItemId", item}, {"brand", "main"},
            {"name", name},      {"nameI18n", ""},       {"qty", qty},
            {"unitPriceMinor", unit}, {"lineTotalMinor", total}, {"vatBp", 1000},
            {"modifiers", Json::array()}};
  // The merge works key by key at the top level, so a modifiers list in extra takes the place of
  // the empty one set above instead of being appended to it.
  p.update(extra);
  return p;
}

// The order's own id is not part of this payload; callers hand it to the log as the last argument.
Json day_order(const std::string& type, const std::string& channel, Json extra = Json::object()) {
  Json p = {{"orderType", type}, {"channel", channel}, {"brand", "main"},
            {"openedByStaffId", "ana"}};
  // Since extra wins over the defaults, the child orders can be opened by "cy" although the
  // default opener is "ana".
  p.update(extra);
  return p;
}

// The defaults describe a line that moves whole, with nothing left behind. A partial move has to
// override both remaining fields and name a new line id, because the old id stays with the part
// that did not move.
Json day_move(const std::string& line, const std::string& to, std::int64_t qty,
              std::int64_t total, Json extra = Json::object()) {
  Json p = {{"orderItemId", line}, {"toOrderId", to},         {"qty", qty},
            {"lineTotalMinor", total}, {"status", "fired"},   {"remainingQty", 0},
            {"remainingTotalMinor", 0}, {"transferredByStaffId", "ana"}};
  p.update(extra);
  return p;
}

// Without orderItemIds the bump is meant for the whole ticket; passing them in extra narrows it to
// those lines.
Json day_bump(const std::string& to, Json extra = Json::object()) {
  Json p = {{"ticketId", "t1"}, {"to", to}, {"bumpedByStaffId", "kds"}};
  p.update(extra);
  return p;
}

// Values come back as text, so callers compare counts and amounts with strings such as "0".
std::string day_one(support::LiveLog& log, const std::string& sql) {
  return support::one(log.conn, sql);
}
Rows day_rows(support::LiveLog& log, const std::string& sql) {
  return support::rows(log.conn, sql);
}
// Sorting by option rather than by row id keeps the expected order readable: bacon comes before
// cheese, whatever the copied ids look like.
Rows modifier_ids_of(support::LiveLog& log, const std::string& line) {
  return day_rows(log, "SELECT id FROM order_item_modifiers WHERE order_item_id = '" + line +
                           "' ORDER BY modifier_id");
}

// Table 4 has lunch: burgers with extras, soup, fries and drinks. One burger is split off, the
// kitchen works and recalls the ticket, the bill is split into checks and into child orders and
// put back together, the party takes the rest away, pays by card and cash, gets a refund and
// returns the boxed burger. A guest from the bar joins with a beer, the bar tab is voided, a
// walk-out is written off, the till is closed.
void store_day(support::LiveLog& log) {
  // The session id s1 ties this opening to the cash drop and the closing at the end of the day.
  log.add("register.opened", {{"sessionId", "s1"}, {"openingFloatMinor", 15000},
                              {"openedByStaffId", "mgr"}, {"deviceId", "till-1"},
                              {"currency", "EUR"}, {"currencyDigits", 2}});

  // The two charges have different bases so that both get exercised. The cover depends on the
  // guest count: 3 x 150 = 450 here, and 600 once a fourth guest sits down. Service is dropped by
  // the change to take-away, the cover by its own removal.
  log.add("order.opened",
          day_order("dine_in", "dine_in",
                    {{"tableId", "T4"}, {"guestCount", 3}, {"orderNumber", 12},
                     {"charges",
                      {{{"chargeId", "svc"}, {"label", "Service"}, {"basis", "percent"},
                        {"percentBp", 1000}, {"removalRequiresApproval", true}},
                       {{"chargeId", "cover"}, {"label", "Cover"}, {"basis", "fixed_per_guest"},
                        {"amountMinor", 150}, {"removalRequiresApproval", false}}}}}),
          "o1");
  // This line is the source of both later burgers: l5 is parted from it at the table and l8 by a
  // move to a child order. Its modifier ids m1 and m2 are therefore the originals from which the
  // copied ids are made.
  log.add("item.added",
          day_line("l1", "burger", "Burger", 3, 1200, 4350,
                   {{"seat", 1},
                    {"prepArea", "grill"},
                    {"stockComponents", {{{"unit", "item:main:patty"}, {"per", 1}}}},
                    {"modifiers",
                     {day_modifier("m1", "cheese", "Cheese", 100),
                      day_modifier("m2", "bacon", "Bacon", 150,
                                   {{"stockComponents", {{{"unit", "item:main:bacon"}}}}})}}}),
          "o1");
  // One soup is 600 + 50 = 650 until its modifiers are changed below.
  log.add("item.added",
          day_line("l2", "soup", "Soup", 1, 600, 650,
                   {{"modifiers", {day_modifier("m3", "croutons", "Croutons", 50)}}}),
          "o1");
  log.add("item.added", day_line("l3", "fries", "Fries", 3, 400, 1200), "o1");
  // A line marked noKitchen is left off the ticket fired later, as is the beer.
  log.add("item.added", day_line("l4", "cola", "Cola", 1, 300, 300, {{"noKitchen", true}}), "o1");
  // The tab's beer must match this one in item, price and modifier, as it is later folded into
  // this line: 450 + 50 = 500 each.
  log.add("item.added",
          day_line("l9", "beer", "Beer", 1, 450, 500,
                   {{"noKitchen", true},
                    {"modifiers", {day_modifier("m9", "lime", "Lime", 50)}}}),
          "o1");
  log.add("item.added", day_line("l6", "wine", "House red", 1, 900, 900), "o1");
  // The cake is here to have its course set and then to be removed before anything is fired, so it
  // never reaches the ticket.
  log.add("item.added", day_line("l7", "cake", "Cheesecake", 1, 700, 700), "o1");
  // The new count of four is what the cover charge removed later is worked out from.
  log.add("order.updated", {{"guestCount", 4}, {"note", "one more chair"},
                            {"updatedByStaffId", "ana"}},
          "o1");
  // Line events like this one pass no order id; the line is found by the orderItemId in the
  // payload. The new total is 4 x 400 = 1600.
  log.add("item.qty_changed", {{"orderItemId", "l3"}, {"qty", 4}, {"lineTotalMinor", 1600}});
  log.add("item.note_changed", {{"orderItemId", "l1"}, {"note", "medium"}});
  log.add("item.course_set", {{"orderItemId", "l7"}, {"course", 2}});
  // The payload carries the whole new list, not a difference: m4 stands where m3 was. A removal
  // costs nothing, so the total falls from 650 to 600 + 0 = 600.
  log.add("item.modifiers_changed",
          {{"orderItemId", "l2"},
           {"modifiers",
            {day_modifier("m4", "no-croutons", "No croutons", 0, {{"kind", "remove"}})}},
           {"lineTotalMinor", 600}});
  // Taking off a line that was not fired is a removal; the wine, which has been fired by the time
  // it goes, is voided instead, with a reason and an approver.
  log.add("item.removed", {{"orderItemId", "l7"}, {"name", "Cheesecake"}, {"qty", 1},
                           {"amountMinor", 700}, {"removedByStaffId", "ana"}},
          "o1");
  log.add("order.age_verified",
          {{"minimumAge", 18}, {"method", "id_document"}, {"verifiedByStaffId", "ana"}}, "o1");
  log.add("order.rush_set", {{"rush", true}, {"setByStaffId", "ana"}}, "o1");

  // The kitchen: a missed print, a call on one line, the wine voided after firing, bumps, a line
  // sent back, the ticket served, recalled and served again.
  log.add("ticket.fired",
          {{"ticketId", "t1"}, {"station", "grill"}, {"orderItemIds", {"l1", "l2", "l3", "l6"}},
           {"firedByStaffId", "ana"}, {"holds", {{{"orderItemId", "l3"}, {"minutes", 5}}}}},
          "o1");
  log.add("ticket.print_failed", {{"ticketId", "t1"}, {"printer", "grill printer"}});
  log.add("ticket.print_recovered", {{"ticketId", "t1"}});
  // The flag has its own id, f1, and the clearing event refers to it by that id as well as by the
  // ticket.
  log.add("ticket.flagged", {{"flagId", "f1"}, {"ticketId", "t1"}, {"orderItemIds", {"l1"}},
                             {"reason", "nut allergy"}, {"flaggedByStaffId", "ana"}});
  log.add("ticket.flag_cleared", {{"flagId", "f1"}, {"ticketId", "t1"},
                                  {"clearedByStaffId", "kds"}});
  // The void has to come after the firing and before the first bump: the wine is then on the
  // ticket but no longer live, so the bumps of the whole ticket below must pass it by.
  log.add("item.voided", {{"voidId", "v1"}, {"orderItemId", "l6"}, {"amountMinor", 900},
                          {"reason", "corked"}, {"wasFired", true}, {"made", true},
                          {"voidedByStaffId", "ana"}, {"approvedByStaffId", "mgr"}});
  // One line moving on is enough to take the ticket out of "new", though the soup and the fries
  // have not been started; the check below holds this.
  log.add("ticket.item_bumped", {{"ticketId", "t1"}, {"orderItemId", "l1"},
                                 {"to", "in_progress"}, {"bumpedByStaffId", "kds"}});
  EXPECT_EQ(day_one(log, "SELECT status FROM kds_tickets WHERE id = 't1'"), "in_progress");
  // No lines are named, so the burger, the soup and the fries all become ready together.
  log.add("ticket.bumped", day_bump("ready"));
  // Only the soup goes back, yet the ticket must follow it: with one live line in progress and the
  // others ready, the ticket is in progress again.
  log.add("ticket.reverted", {{"ticketId", "t1"}, {"orderItemId", "l2"}, {"to", "in_progress"},
                              {"revertedByStaffId", "kds"}});
  EXPECT_EQ(day_one(log, "SELECT status FROM kds_tickets WHERE id = 't1'"), "in_progress");
  // Naming just the soup brings it level with the other live lines, which makes the whole ticket
  // ready to be served.
  log.add("ticket.bumped", day_bump("ready", {{"orderItemIds", {"l2"}}}));
  log.add("ticket.bumped", day_bump("served"));
  log.add("ticket.recalled", {{"ticketId", "t1"}, {"recalledByStaffId", "kds"}});
  // A recall takes a served ticket back one step, to "ready", not to the start of the kitchen's
  // work.
  EXPECT_EQ(day_one(log, "SELECT status FROM kds_tickets WHERE id = 't1'"), "ready");
  log.add("ticket.bumped", day_bump("served"));
  // The voided wine never left "new", yet the ticket follows only its live lines.
  EXPECT_EQ(day_rows(log, "SELECT t.status, i.kitchen_state FROM kds_tickets t "
                          "JOIN kds_ticket_items i ON i.ticket_id = t.id "
                          "WHERE i.order_item_id = 'l6'"),
            (Rows{{"served", "new"}}));

  // One burger is boxed apart: the line splits, the new part taking copies of its extras.
  log.add("item.qty_changed", {{"orderItemId", "l1"}, {"qty", 2}, {"lineTotalMinor", 2900}});
  // The parted burger takes 1450 and the first line keeps 2900, so together they still make the
  // 4350 of before. The ids of the extras are derived from the new line and the original modifier;
  // any other ids here would fail the comparison of copies at the end of the test.
  log.add("item.added",
          day_line("l5", "burger", "Burger", 1, 1200, 1450,
                   {{"seat", 1},
                    {"prepArea", "grill"},
                    {"modifiers",
                     {day_modifier(records::copied_modifier_id("l5", "m1"), "cheese", "Cheese",
                                   100),
                      day_modifier(records::copied_modifier_id("l5", "m2"), "bacon", "Bacon",
                                   150)}}}),
          "o1");

  // The comp covers the whole cola, 300, and the line stays on the order.
  log.add("item.comped", {{"compId", "c1"}, {"orderItemId", "l4"}, {"amountMinor", 300},
                          {"reason", "waited long"}, {"compedByStaffId", "ana"}});
  // This discount names no line and so belongs to the order as a whole; the next one carries an
  // orderItemId and belongs to the soup.
  log.add("discount.applied", {{"discountId", "d1"}, {"kind", "percent"}, {"value", 1000},
                               {"amountMinor", 530}, {"reason", "regulars"},
                               {"appliedByStaffId", "ana"}},
          "o1");
  // For the kind "amount" the value and the amount are the same figure, 100. The origin block
  // appears only on this discount, which is then removed by its id.
  log.add("discount.applied", {{"discountId", "d2"}, {"orderItemId", "l2"}, {"kind", "amount"},
                               {"value", 100}, {"amountMinor", 100}, {"reason", "soup cold"},
                               {"appliedByStaffId", "ana"}, {"approvedByStaffId", "mgr"},
                               {"origin", {{"kind", "loyalty"}, {"programId", "p1"},
                                           {"rewardId", "r1"}, {"holdId", "h1"}}}},
          "o1");
  log.add("discount.removed", {{"discountId", "d2"}});
  // The amount is the cover for the updated party: 4 guests x 150 = 600, not the 450 it stood at
  // when the order was opened.
  log.add("order.charge_removed", {{"chargeId", "cover"}, {"label", "Cover"},
                                   {"amountMinor", 600}, {"reason", "regulars"},
                                   {"removedByStaffId", "mgr"}},
          "o1");
  // Assigning the customer also changes the tax rate of the soup, from 1000 to 700 basis points.
  // The new rate is written in the event, so applying it needs no lookup of the customer.
  log.add("order.customer_assigned",
          {{"customerId", "cu-7"}, {"kind", "company"}, {"groupId", "trade"},
           {"displayName", "Mara Ltd"}, {"legalName", "Mara Trading Ltd"},
           {"restampedLines", {{{"orderItemId", "l2"}, {"vatBp", 700}}}},
           {"assignedByStaffId", "ana"}},
          "o1");
  log.add("order.tier_discount_set", {{"programId", "p1"}, {"tierId", "gold"}, {"label", "Gold"},
                                      {"percentBp", 500}},
          "o1");
  // Clearing the customer must send the old rate along, or the soup would stay at 700.
  log.add("order.customer_cleared",
          {{"customerId", "cu-7"}, {"restampedLines", {{{"orderItemId", "l2"}, {"vatBp", 1000}}}},
           {"clearedByStaffId", "ana"}},
          "o1");
  // Prices include VAT, so removing 10% from the two burgers gives 2900 / 1.1 = 2636, and 2900 -
  // 2636 = 264 is recorded as removed. The natural rate, 1000, is kept beside the zero rate.
  log.add("order.vat_exemption_applied",
          {{"basis", "diplomatic"}, {"reference", "DIP-9"}, {"removesVat", true},
           {"verification", {{"outcome", "by_hand"}, {"source", "card"}}},
           {"restampedLines", {{{"orderItemId", "l1"}, {"vatBp", 0}, {"vatBpNatural", 1000},
                                {"lineTotalMinor", 2636}, {"vatRemovedMinor", 264}}}},
           {"appliedByStaffId", "ana"}, {"approvedByStaffId", "mgr"}},
          "o1");
  // The line gets back its rate and its full 2900; the check amounts and the move of one burger at
  // 1450 further down count on that total.
  log.add("order.vat_exemption_removed",
          {{"restampedLines", {{{"orderItemId", "l1"}, {"vatBp", 1000}, {"lineTotalMinor", 2900},
                                {"vatRemovedMinor", 0}}}},
           {"removedByStaffId", "mgr"}},
          "o1");
  // The order passes from "ana" to "cy", who is named on the later steps of the table's bill.
  log.add("order.transferred", {{"fromStaffId", "ana"}, {"toStaffId", "cy"},
                                {"transferredByStaffId", "ana"}, {"reason", "shift end"}},
          "o1");

  // The bill into two checks, and back.
  log.add("order.split",
          {{"checks",
            {{{"checkId", "k1"}, {"kind", "seat"}, {"amountMinor", 4350}, {"covers", 1},
              {"seq", 0}, {"lines", {{{"orderItemId", "l1"}, {"qty", 2}, {"amountMinor", 2900}},
                                     {{"orderItemId", "l5"}, {"qty", 1}, {"amountMinor", 1450}}}}},
             {{"checkId", "k2"}, {"kind", "seat"}, {"amountMinor", 2200}, {"seq", 1},
              {"lines", {{{"orderItemId", "l2"}, {"qty", 1}, {"amountMinor", 600}},
                         {{"orderItemId", "l3"}, {"qty", 4}, {"amountMinor", 1600}}}}}}},
           {"splitByStaffId", "cy"}},
          "o1");
  // The checks only divide the bill on paper and no line changes order, so a single event undoes
  // them. The split into child orders below moves lines and has to be taken back line by line.
  log.add("order.unsplit", {{"unsplitByStaffId", "cy"}}, "o1");

  // The bill into two child orders: one burger moves alone, the soup moves whole, the second
  // child owes a share; then it is all put back.
  log.add("order.split_into_orders", {{"childOrderIds", {"o1-a", "o1-b"}},
                                      {"splitByStaffId", "cy"}},
          "o1");
  // Each child is an order of its own that points to o1 as its parent and keeps the table and the
  // number 12; the suffix tells the two apart.
  for (const auto& [child, suffix] : {std::pair{"o1-a", 1}, std::pair{"o1-b", 2}})
    log.add("order.opened",
            day_order("dine_in", "dine_in",
                      {{"tableId", "T4"}, {"orderNumber", 12}, {"parentOrderId", "o1"},
                       {"orderNumberSuffix", suffix}, {"openedByStaffId", "cy"}}),
            child);
  // One of two burgers leaves, so the moved part needs a new id, l8, and l1 stays with 1 at 1450.
  // The event carries no modifiers: the copies for l8 have to be made while it is applied, with
  // ids that come out the same on each replay.
  log.add("item.transferred",
          day_move("l1", "o1-a", 1, 1450,
                   {{"newOrderItemId", "l8"}, {"remainingQty", 1}, {"remainingTotalMinor", 1450}}),
          "o1");
  // The soup moves whole, so it keeps its id and its modifier row and needs no copies.
  log.add("item.transferred", day_move("l2", "o1-b", 1, 600), "o1");
  log.add("item.share_added", {{"orderItemId", "sh1"}, {"brand", "main"},
                               {"name", "Share of #12"}, {"amountMinor", 800}, {"vatBp", 1000}},
          "o1-b");
  // The parent is neither open nor closed while its children hold the bill.
  EXPECT_EQ(day_one(log, "SELECT status FROM orders WHERE id = 'o1'"), "split");
  EXPECT_EQ(modifier_ids_of(log, "l8"), (Rows{{records::copied_modifier_id("l8", "m2")},
                                              {records::copied_modifier_id("l8", "m1")}}));

  // The burger travels back under the id l8 and is not merged into l1, so its copied extras keep
  // their ids.
  log.add("item.transferred", day_move("l8", "o1", 1, 1450), "o1-a");
  log.add("item.transferred", day_move("l2", "o1", 1, 600), "o1-b");
  // The share exists only on the child and has nowhere to return to, so it is removed rather than
  // moved. This and the two moves come before the undoing, which leaves both children without
  // lines.
  log.add("item.removed", {{"orderItemId", "sh1"}, {"name", "Share of #12"}, {"qty", 1},
                           {"amountMinor", 800}, {"removedByStaffId", "cy"}},
          "o1-b");
  log.add("order.split_undone", {{"childOrderIds", {"o1-a", "o1-b"}},
                                 {"unsplitByStaffId", "cy"}},
          "o1");
  EXPECT_EQ(day_rows(log, "SELECT id, status FROM orders WHERE id LIKE 'o1%' ORDER BY id"),
            (Rows{{"o1", "open"}, {"o1-a", "unsplit"}, {"o1-b", "unsplit"}}));
  // The burgers are back on one order but still two lines. The quantity is held twice, in units
  // and in thousandths, and a move has to keep both in step: 1 and 1000.
  EXPECT_EQ(day_rows(log, "SELECT order_id, qty, qty_milli FROM order_items "
                          "WHERE id IN ('l1', 'l8') ORDER BY id"),
            (Rows{{"o1", "1", "1000"}, {"o1", "1", "1000"}}));

  // A guest from the bar joins: the tab's beer folds into the table's, and the tab is voided.
  log.add("order.opened", day_order("dine_in", "bar", {{"tabName", "Lee"}}), "o2");
  log.add("item.added",
          day_line("l10", "beer", "Beer", 1, 450, 500,
                   {{"noKitchen", true},
                    {"modifiers", {day_modifier("m10", "lime", "Lime", 50)}}}),
          "o2");
  // A merge target makes the moved line vanish into l9 instead of changing its order: 1 + 1 = 2
  // beers and 500 + 500 = 1000.
  log.add("item.transferred",
          day_move("l10", "o1", 1, 500, {{"mergeIntoOrderItemId", "l9"}, {"status", "no_kitchen"}}),
          "o2");
  // By now the tab's only line has been moved away, so the void takes no beer with it.
  log.add("order.voided", {{"reason", "guest joined table 4"}, {"voidedByStaffId", "mgr"}}, "o2");
  // The table's beer is whole, and the folded line's modifier went with it.
  EXPECT_EQ(day_rows(log, "SELECT order_id, qty, qty_milli, line_total_minor FROM order_items "
                          "WHERE id = 'l9'"),
            (Rows{{"o1", "2", "2000", "1000"}}));
  // This covers the modifiers of all lines, not just m10 of the folded beer: no modifier may point
  // to a line that is gone.
  EXPECT_EQ(day_one(log, "SELECT count(*) FROM order_item_modifiers WHERE order_item_id NOT IN "
                         "(SELECT id FROM order_items)"),
            "0");

  // The party takes the rest away: the order is repriced, the copied extras of both burgers that
  // were parted from the first line addressed by their ids.
  log.add("order.type_changed",
          {{"from", "dine_in"},
           {"to", "take_away"},
           {"channel", "takeaway"},
           {"chargesAdded", {{{"chargeId", "packing"}, {"label", "Packing"},
                              {"basis", "fixed_per_order"}, {"amountMinor", 50},
                              {"removalRequiresApproval", false}}}},
           {"chargesDropped", {"svc"}},
           {"lines",
            {{{"orderItemId", "l1"}, {"toGo", true}, {"vatBp", 700}, {"vatBpNatural", nullptr},
              {"unitPriceMinor", 1100}, {"lineTotalMinor", 1350},
              {"modifiers", {{{"id", "m1"}, {"priceDeltaMinor", 100}},
                             {{"id", "m2"}, {"priceDeltaMinor", 150}}}}},
             {{"orderItemId", "l8"}, {"toGo", true}, {"vatBp", 700}, {"vatBpNatural", nullptr},
              {"unitPriceMinor", 1100}, {"lineTotalMinor", 1330},
              {"modifiers", {{{"id", records::copied_modifier_id("l8", "m1")},
                              {"priceDeltaMinor", 90}},
                             {{"id", records::copied_modifier_id("l8", "m2")},
                              {"priceDeltaMinor", 140}}}}},
             {{"orderItemId", "l5"}, {"toGo", true}, {"vatBp", 700}, {"vatBpNatural", nullptr},
              {"unitPriceMinor", 1100}, {"lineTotalMinor", 1330},
              {"modifiers", {{{"id", records::copied_modifier_id("l5", "m1")},
                              {"priceDeltaMinor", 90}},
                             {{"id", records::copied_modifier_id("l5", "m2")},
                              {"priceDeltaMinor", 140}}}}}}},
           {"priceListId", "takeaway"},
           {"repriced", true},
           {"changedByStaffId", "cy"},
           {"approvedByStaffId", "mgr"}},
          "o1");
  // The deltas differ on purpose. The original extras stay at 100 and 150 while the copies drop to
  // 90 and 140, so a reprice that matched by option instead of by row id would give wrong figures
  // here. The line totals agree: 1100 + 100 + 150 = 1350 and 1100 + 90 + 140 = 1330.
  EXPECT_EQ(day_rows(log, "SELECT order_item_id, modifier_id, price_delta_minor "
                          "FROM order_item_modifiers WHERE order_item_id IN ('l1', 'l5', 'l8') "
                          "ORDER BY order_item_id, modifier_id"),
            (Rows{{"l1", "bacon", "150"}, {"l1", "cheese", "100"}, {"l5", "bacon", "140"},
                  {"l5", "cheese", "90"}, {"l8", "bacon", "140"}, {"l8", "cheese", "90"}}));

  // Paid by card with a fee, and by cash; closed, reopened for a tip, closed again.
  log.add("tender.applied", {{"tenderId", "p1"}, {"method", "card"}, {"methodId", "visa"},
                             {"amountMinor", 4000}, {"tipMinor", 0}, {"changeMinor", 0},
                             {"surchargeMinor", 60}, {"surchargeLabel", "Card fee"},
                             {"appliedByStaffId", "cy"}},
          "o1");
  log.add("tender.terminal_ref_recorded", {{"tenderId", "p1"}, {"terminalReceiptRef", "TRM-88"},
                                           {"recordedByStaffId", "cy"}});
  log.add("tender.tip_set", {{"tenderId", "p1"}, {"amountMinor", 300}, {"previousMinor", 0},
                             {"setByStaffId", "cy"}});
  // Change and rounding appear only on this cash tender, as the surcharge appears only on the card
  // one, so between them the two fill different fields.
  log.add("tender.applied", {{"tenderId", "p2"}, {"method", "cash"}, {"amountMinor", 2000},
                             {"tipMinor", 0}, {"changeMinor", 150}, {"roundingMinor", -2},
                             {"appliedByStaffId", "cy"}},
          "o1");
  log.add("tender.fiscalized", {{"tenderId", "p1"}, {"fiscalReceiptRef", "FIS-1"},
                                {"fiscalizedByStaffId", "cy"}});
  // This first closing is the one that brings the receipt number and series.
  log.add("order.closed", {{"totalMinor", 5790}, {"closedByStaffId", "cy"},
                           {"receiptNumber", 101}, {"receiptSeries", "A"},
                           {"lineCosts", {{{"orderItemId", "l1"}, {"costMinor", 420}},
                                          {{"orderItemId", "l3"}, {"costMinor", 180}}}}},
          "o1");
  log.add("order.reopened", {{"reason", "tip forgotten"}, {"reopenedByStaffId", "mgr"}}, "o1");
  // The tip is added between the reopening and the second closing, while the order is open again.
  log.add("tender.tip_added", {{"tenderId", "p1"}, {"amountMinor", 50}, {"addedByStaffId", "cy"}});
  // No receipt number is given this time; the order must keep the 101 of its first closing, as
  // checked below. The costs now name only l1, where the first closing named l3 too.
  log.add("order.closed", {{"totalMinor", 5790}, {"closedByStaffId", "cy"},
                           {"lineCosts", {{{"orderItemId", "l1"}, {"costMinor", 420}}}}},
          "o1");
  // The refund points to the card tender it pays back and comes after the order is closed.
  log.add("refund.applied", {{"refundId", "rf1"}, {"originalTenderId", "p1"}, {"method", "card"},
                             {"methodId", "visa"}, {"amountMinor", 200}, {"reason", "cold fries"},
                             {"refundedByStaffId", "cy"}, {"approvedByStaffId", "mgr"}});
  // One whole unit is 1000 thousandths. The 1330 paid back is the take-away price of l5, not the
  // 1450 it was parted at, and it goes against the cash tender p2.
  log.add("return.applied",
          {{"returnId", "ret1"},
           {"lines", {{{"orderItemId", "l5"}, {"qtyMilli", 1000}, {"restock", false},
                       {"restocked", Json::array()}}}},
           {"refunds", {{{"refundId", "rf2"}, {"originalTenderId", "p2"}, {"method", "cash"},
                         {"amountMinor", 1330}}}},
           {"reason", "wrong order"},
           {"saleBusinessDate", "2025-03-01"},
           {"windowDays", 14},
           {"beyondWindow", false},
           {"returnedByStaffId", "cy"},
           {"approvedByStaffId", "mgr"}},
          "o1");
  // The table reads as NULL although the order was opened at T4: changing to take-away has
  // released it.
  EXPECT_EQ(day_rows(log, "SELECT status, receipt_number, order_type, table_id FROM orders "
                          "WHERE id = 'o1'"),
            (Rows{{"closed", "101", "take_away", "NULL"}}));

  // A walk-out.
  log.add("order.opened", day_order("take_away", "takeaway", {{"tabName", "Walk-in"}}), "o3");
  // Two coffees at 250 make 500, the full amount written off next.
  log.add("item.added", day_line("l11", "coffee", "Coffee", 2, 250, 500), "o3");
  log.add("order.written_off", {{"writeOffId", "w1"}, {"amountMinor", 500},
                                {"reason", "walked out"}, {"writtenOffByStaffId", "cy"},
                                {"approvedByStaffId", "mgr"},
                                {"lineCosts", {{{"orderItemId", "l11"}, {"costMinor", 60}}}}},
          "o3");

  log.add("cash.moved", {{"movementId", "cm1"}, {"sessionId", "s1"}, {"kind", "drop"},
                         {"amountMinor", 10000}, {"reason", "safe"}, {"movedByStaffId", "mgr"}});
  // The difference is counted minus expected: 6848 - 6850 = -2, a negative figure meaning the till
  // is short.
  log.add("register.closed", {{"sessionId", "s1"}, {"countedMinor", 6848},
                              {"expectedMinor", 6850}, {"overShortMinor", -2},
                              {"zReportRef", "Z-1"}, {"closedByStaffId", "mgr"}});
}

TEST(OrderDayLog, ARebuildAndASecondDatabaseGiveTheRowsOfLiveApplication) {
  // The venues come before the logs because each log works on its venue's connection and must not
  // outlive it.
  support::Venue master, replica;
  support::LiveLog master_log(master.conn()), replica_log(replica.conn());
  store_day(master_log);
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the day went wrong before the comparison";
  store_day(replica_log);

  // The kinds are read from the stored log, not from the calls above, and compared as whole sets.
  // A listed kind that the day lacks fails, and so does a kind in the day that is not listed, so a
  // new event needs a change in both places.
  std::set<std::string> kinds;
  for (const auto& row : master.rows("SELECT DISTINCT type FROM order_events"))
    kinds.insert(row[0]);
  EXPECT_EQ(kinds, kDayKinds);

  // The snapshot has to be taken before the rebuild, which works on this same database; afterwards
  // there would be no live rows left to compare with.
  const auto live = support::projected_rows(master.conn());
  // The second database applied the same payloads on its own, so an id made up at random during
  // application, rather than derived from the event, would show as a difference.
  EXPECT_EQ(support::projected_rows(replica.conn()), live);

  // The copied extras, of the split-off line and of the part moved to a child order and back,
  // carry ids made from the new line and the original alone.
  Rows copied;
  // The loops build the rows in the order of the query below: by line, then cheese before bacon,
  // which is why that query sorts the options in descending order.
  for (const char* line : {"l5", "l8"})
    for (const auto& [original, option] : {std::pair{"m1", "cheese"}, std::pair{"m2", "bacon"}})
      copied.push_back({line, records::copied_modifier_id(line, original), option});
  const std::string copies_sql =
      "SELECT order_item_id, id, modifier_id FROM order_item_modifiers "
      "WHERE order_item_id IN ('l5', 'l8') ORDER BY order_item_id, modifier_id DESC";
  // Equal databases alone would not prove the ids right, as both could share the same mistake;
  // here they are held against ids computed afresh from line and original.
  EXPECT_EQ(master.rows(copies_sql), copied);

  auto report = corvanto::projection::rebuild(master.conn());
  ASSERT_TRUE(report) << report.error().display();
  // The first field must equal the log's last sequence number, so a rebuild that skipped an event
  // fails even if the rows happen to agree.
  EXPECT_EQ(*report, (corvanto::projection::RebuildReport{
                         static_cast<std::uint64_t>(master_log.seq), 0, {}}));
  EXPECT_EQ(support::projected_rows(master.conn()), live);
  // The copies made during the rebuild must again have the derived ids, since the repricing event
  // finds them by those ids when it is replayed.
  EXPECT_EQ(master.rows(copies_sql), copied);
}

}  // namespace order_day_rebuild_test
