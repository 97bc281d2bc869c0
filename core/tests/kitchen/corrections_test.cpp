// Correcting what the kitchen recorded: recalling a served ticket, undoing the last step within
// the grace window (measured on the engine's clock), and re-weighing a measured line.
#include <chrono>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kitchen/kitchen_venue.hpp"

namespace corrections_test {

using kitchen_venue::Json;
using kitchen_venue::Kitchen;
using kitchen_venue::KitchenVenue;
using kitchen_venue::Line;
using kitchen_venue::N;
using kitchen_venue::Rows;
using namespace std::chrono_literals;

// Reads the clock without moving it, so a value taken just before a command equals the instant
// that command stores.
std::string now_text(const Kitchen& k) { return corvanto::util::rfc3339_millis(k.clock.now()); }

// Both lines start as new on one fired ticket. Commands do not move the clock, so the time between
// two steps is exactly what a test advances.
struct Corrections : KitchenVenue {
  Corrections() {
    add({{.id = "l1"}, {.id = "l2"}});
    t = fire().at(0);
  }
  Json whole(const char* to) { return {{"ticketId", t}, {"to", to}}; }
  Json item(const char* line, const char* to) {
    return {{"ticketId", t}, {"orderItemId", line}, {"to", to}};
  }
  // Without a line the ticket itself is undone; with one, only that line is, measured from its own
  // times.
  Json revert() { return {{"ticketId", t}}; }
  Json revert(const char* line) { return {{"ticketId", t}, {"orderItemId", line}}; }
  std::string t;
};

TEST_F(Corrections, ARecallTakesBackOnlyAServedTicketHoweverLongAgo) {
  done("ticket.bump", whole("ready"));
  EXPECT_EQ(refused("ticket.recall", {{"ticketId", t}}),
            "ILLEGAL_STATE ticket is ready, not served");
  EXPECT_EQ(refused("ticket.recall", {{"ticketId", "nope"}}), "NOT_FOUND ticket nope not found");

  done("ticket.bump", whole("served"));
  // An hour is far past the ten-second default for a revert, yet the recall goes through: it has
  // no window. The closed order does not stop it either.
  clock.advance(1h);
  exec("UPDATE orders SET status = 'closed'");
  auto events = done("ticket.recall", {{"ticketId", t}});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "ticket.recalled");
  EXPECT_EQ(events[0].order_id, "o1");
  EXPECT_EQ(events[0].payload, (Json{{"ticketId", t}, {"recalledByStaffId", "s1"}}));
  EXPECT_EQ(ticket(t)[0][0], "ready");
  // The lines go back to ready along with the ticket; the second one is checked here.
  EXPECT_EQ(ticket_lines(t)[1][1], "ready");
}

// The window is read from its two settings and measured from the state's instant to the
// engine's clock; equal to the window is still inside it.
TEST(KitchenRevert, TheGraceWindowComesFromItsTwoSettings) {
  // An empty setting is not stored at all, which differs from storing a value that cannot be used.
  struct Case {
    std::optional<const char*> stations;
    std::optional<const char*> kds;
    std::chrono::milliseconds after;
    std::optional<const char*> refused_window;  // the window named in the refusal
  };
  // The stations setting wins whenever it is stored: 30 beats 5, so 29s is accepted. If it is not
  // a whole number (quoted, or 1.5) the window is 10, not the kds value: with 1.5 and 60, 11s is
  // refused. The kds value counts only when stations is absent. Elapsed time is not cut to
  // seconds, so 10.5s is past 10. The last two rows hold the limits of a 64-bit integer, where
  // turning seconds into milliseconds would overflow.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 9s, std::nullopt},
      {std::nullopt, std::nullopt, 10s, std::nullopt},
      {std::nullopt, std::nullopt, 10500ms, "10"},
      {"30", "5", 29s, std::nullopt},
      {R"("30")", "5", 11s, "10"},
      {"1.5", "60", 11s, "10"},
      {std::nullopt, "5", 6s, "5"},
      {"+20", std::nullopt, 20s, std::nullopt},
      {"0", std::nullopt, 0ms, std::nullopt},
      {"0", std::nullopt, 1ms, "0"},
      {"-1", std::nullopt, 0ms, "-1"},
      {"9223372036854775807", std::nullopt, 24h, std::nullopt},
      {"-9223372036854775808", std::nullopt, -1h, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    const std::string label = fmt::format("{} / {} after {}ms", c.stations.value_or("-"),
                                          c.kds.value_or("-"), c.after.count());
    // A new kitchen for each row, so neither a setting nor the moved clock reaches the next one.
    Kitchen k;
    if (c.stations) k.store("stations.bumpGraceSeconds", *c.stations);
    if (c.kds) k.store("kds.bumpGraceSeconds", *c.kds);
    k.add({.id = "l1"});
    const auto t = k.fire().at(0);
    k.done("ticket.bump", {{"ticketId", t}, {"to", "ready"}});
    // The last row's advance is negative: the clock then stands an hour before the bump, and the
    // window is still reported as passed.
    k.clock.advance(c.after);
    if (c.refused_window) {
      EXPECT_EQ(k.refused("ticket.revert", {{"ticketId", t}}),
                fmt::format("ILLEGAL_STATE grace window of {}s has passed", *c.refused_window))
          << label;
    } else {
      auto events = k.done("ticket.revert", {{"ticketId", t}});
      ASSERT_EQ(events.size(), 1u) << label;
      // The bump went from new straight to ready, but the revert goes to in_progress: it steps
      // back one state, not to where the bump began.
      EXPECT_EQ(events[0].payload,
                (Json{{"ticketId", t}, {"to", "in_progress"}, {"revertedByStaffId", "s1"}}))
          << label;
    }
  }
}

TEST_F(Corrections, ALineIsUndoneStepByStepEachFromItsOwnInstant) {
  const auto started = now_text(*this);
  done("ticket.bump_item", item("l1", "in_progress"));
  clock.advance(4s);
  done("ticket.bump_item", item("l1", "ready"));

  // Five seconds after ready: back to in_progress, its ready_at emptied.
  clock.advance(5s);
  // Measured from ready at 4s, this revert at 9s is 5s old. Measured from the start it would be
  // 9s, still inside the window, so the next refusal is what tells the two apart.
  auto events = done("ticket.revert", revert("l1"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, (Json{{"ticketId", t},
                                     {"orderItemId", "l1"},
                                     {"to", "in_progress"},
                                     {"revertedByStaffId", "s1"}}));
  // The columns are id, state, then the started, ready and served times. The started time survives
  // the revert, and the next step back is measured from it.
  EXPECT_EQ(ticket_lines(t)[0], (std::vector<std::string>{"l1", "in_progress", started, N, N}));

  // The next step back is measured from when the line was started, not from the first revert.
  clock.advance(2s);
  // Started at 0s and now at 11s, so one second too late; counted from the revert at 9s it would
  // have been 2s.
  EXPECT_EQ(refused("ticket.revert", revert("l1")), "ILLEGAL_STATE grace window of 10s has passed");

  // Line l2 was never bumped, so there is no step to take back. The refusal says ticket even
  // though a line was named.
  EXPECT_EQ(refused("ticket.revert", revert("l2")), "ILLEGAL_STATE ticket has not been bumped");
  EXPECT_EQ(refused("ticket.revert", revert("l9")), "NOT_FOUND item l9 is not on ticket " + t);
  EXPECT_EQ(refused("ticket.revert", {{"ticketId", "nope"}}), "NOT_FOUND ticket nope not found");
}

TEST_F(Corrections, AWholeTicketIsUndoneOnlyNearTheFirstTimeItReachedItsState) {
  EXPECT_EQ(refused("ticket.revert", revert()), "ILLEGAL_STATE ticket has not been bumped");
  const auto ready = now_text(*this);
  done("ticket.bump", whole("ready"));
  clock.advance(1s);
  // Pulling l2 back and readying it a minute later gives the line a new ready time while the
  // ticket keeps its first one.
  done("ticket.revert", revert("l2"));
  clock.advance(59s);
  done("ticket.bump_item", item("l2", "ready"));
  // These two must hold for the refusal below to mean anything: the ticket is ready again, and its
  // ready_at is still the first.
  ASSERT_EQ(ticket(t)[0][0], "ready");
  ASSERT_EQ(ticket(t)[0][2], ready);
  clock.advance(5s);
  // The last line became ready 5s ago, but the ticket's own ready_at is 65s old, and that is what
  // counts.
  EXPECT_EQ(refused("ticket.revert", revert()), "ILLEGAL_STATE grace window of 10s has passed");

  // A served line goes back to ready, its served_at emptied; neither the order nor the order
  // line is looked at.
  done("ticket.bump_item", item("l1", "served"));
  exec("UPDATE orders SET status = 'closed'; UPDATE order_items SET status = 'voided'");
  // Line l1 became ready 65s ago and was served just now. The revert is accepted because it is
  // measured from the served time.
  done("ticket.revert", revert("l1"));
  EXPECT_EQ(ticket_lines(t)[0][1], "ready");
  EXPECT_EQ(ticket_lines(t)[0][4], N);
}

TEST_F(Corrections, ARevertNeedsAKnownStateAndAReadableInstant) {
  done("ticket.bump", whole("in_progress"));
  // The rows build on each other. In the third, started_at is still unreadable, yet the refusal
  // names the state, so the state is judged before the time.
  const struct {
    const char* sql;
    const char* refusal;
  } cases[] = {
      {"UPDATE kds_tickets SET started_at = NULL",
       "ILLEGAL_STATE ticket has no transition timestamp"},
      {"UPDATE kds_tickets SET started_at = 'yesterday'",
       "ILLEGAL_STATE ticket has no transition timestamp"},
      {"UPDATE kds_tickets SET status = 'held'", "ILLEGAL_STATE ticket is held"},
  };
  for (const auto& c : cases) {
    exec(c.sql);
    EXPECT_EQ(refused("ticket.revert", revert()), c.refusal) << c.sql;
  }
  // States are matched to the letter: Ready with a capital is not the known ready, and is named as
  // stored.
  exec("UPDATE kds_ticket_items SET kitchen_state = 'Ready' WHERE order_item_id = 'l1'");
  EXPECT_EQ(refused("ticket.revert", revert("l1")), "ILLEGAL_STATE ticket is Ready");
}

// ---------------------------------------------------------------------------------------------
// Re-weigh

struct Reweigh : KitchenVenue {
  // One line of each kind: kg is priced per one unit of its measure, piece is sold by count, and
  // half has a price that covers two units.
  Reweigh() {
    add({{.id = "kg", .measure = "kg", .unit_price_minor = 1200},
         {.id = "piece"},
         {.id = "half", .measure = "kg", .unit_price_minor = 300, .price_basis = 2}});
    t = fire().at(0);
  }
  // The weight is in thousandths of the measure, so 750 is 0.75 kg.
  Json weigh(const char* line, std::int64_t qty_milli) {
    return {{"ticketId", t}, {"orderItemId", line}, {"qtyMilli", qty_milli}};
  }
  std::string t;
};

TEST_F(Reweigh, AMeasuredLineIsRepricedForItsNewWeight) {
  exec(
      "INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, modifier_id, "
      "name, price_delta_minor, created_at) VALUES ('m1', 'kg', 'g', 'sauce', 'Sauce', 100, 't')");
  // A served dish can be weighed again.
  done("ticket.bump", {{"ticketId", t}, {"to", "served"}});
  auto events = done("ticket.reweigh", weigh("kg", 750));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "item.qty_changed");
  EXPECT_EQ(events[0].order_id, "o1");
  // (1200 + 100) × 0.75
  EXPECT_EQ(events[0].payload,
            (Json{{"orderItemId", "kg"}, {"qty", 1}, {"qtyMilli", 750}, {"lineTotalMinor", 975}}));
  // A new weight changes qty_milli and the total; qty stays 1.
  EXPECT_EQ(rows("SELECT qty, qty_milli, line_total_minor FROM order_items WHERE id = 'kg'"),
            (Rows{{"1", "750", "975"}}));

  // 300 for two units of the measure, 0.75 of one: 112.5 rounds away from zero.
  EXPECT_EQ(done("ticket.reweigh", weigh("half", 750)).at(0).payload["lineTotalMinor"], 113);
  // The largest weight one line may have is itself accepted; one more is refused in a later test.
  EXPECT_EQ(done("ticket.reweigh", weigh("half", 9999000)).at(0).payload["qtyMilli"], 9999000);

  // Under an exemption that removes VAT the net unit price is weighed and the VAT removed told.
  exec(
      "UPDATE orders SET vat_exemption_basis = 'embassy', vat_exemption_removes_vat = 1; "
      "UPDATE order_items SET vat_bp = 2000 WHERE id = 'kg'");
  // The unit price with its modifier is 1300 including 20% VAT. Net that is 1300 / 1.2 = 1083.33,
  // rounded to 1083, and the 217 left over is the VAT removed.
  EXPECT_EQ(done("ticket.reweigh", weigh("kg", 1000)).at(0).payload,
            (Json{{"orderItemId", "kg"},
                  {"qty", 1},
                  {"qtyMilli", 1000},
                  {"lineTotalMinor", 1083},
                  {"vatRemovedMinor", 217}}));
}

// Lines of 1200 (kg), 500 and 300.
TEST_F(Reweigh, KeepsTheLineAndTheOrderAboveTheirDiscounts) {
  // The line argument is pasted in as SQL, so the caller quotes an id itself and passes NULL for a
  // discount on the whole order.
  const auto discount = [&](const char* id, const char* line, std::int64_t amount) {
    exec(fmt::format("INSERT INTO discounts (id, order_id, order_item_id, kind, value, amount_minor, "
                     "reason, staff_id, created_at) VALUES ('{}', 'o1', {}, 'amount', {}, {}, "
                     "'r', 's1', 't')",
                     id, line, amount, amount));
  };
  discount("d1", "'kg'", 900);
  // Half a kilo at 1200 comes to 600, less than the 900 already taken off the line.
  EXPECT_EQ(refused("ticket.reweigh", weigh("kg", 500)),
            "INVARIANT line discount of 900 exceeds the changed line total 600; remove the "
            "discount first");
  // A removed discount no longer counts, which leaves only the order discount to be tested.
  exec("UPDATE discounts SET removed = 1");
  discount("d2", "NULL", 2000);
  EXPECT_EQ(refused("ticket.reweigh", weigh("kg", 900)),
            "INVARIANT order discount of 2000 exceeds what the order's lines and charges would "
            "come to (1880); remove the discount first");
  // 1.5 kg gives 1800 and the order 2600, enough to carry the discount.
  EXPECT_EQ(done("ticket.reweigh", weigh("kg", 1500)).at(0).payload["lineTotalMinor"], 1800);
}

TEST_F(Reweigh, OnlyAMeasuredLiveLineOfAnOpenOrderOnTheTicketIsWeighed) {
  const char* piece =
      "INVARIANT only a dish sold by weight or measure can be re-weighed; a count is corrected at "
      "the till";
  EXPECT_EQ(refused("ticket.reweigh", weigh("kg", 0)), "INVARIANT qtyMilli must be positive");
  EXPECT_EQ(refused("ticket.reweigh", weigh("kg", 9999001)),
            "INVARIANT qtyMilli may not exceed 9999000 on one line");
  EXPECT_EQ(refused("ticket.reweigh", weigh("piece", 500)), piece);
  EXPECT_EQ(
      refused("ticket.reweigh", {{"ticketId", "nope"}, {"orderItemId", "kg"}, {"qtyMilli", 500}}),
      "NOT_FOUND item kg is not on ticket nope");

  // The measure is judged before the line's status.
  exec("UPDATE order_items SET status = 'voided'");
  EXPECT_EQ(refused("ticket.reweigh", weigh("piece", 500)), piece);
  EXPECT_EQ(refused("ticket.reweigh", weigh("kg", 500)), "ILLEGAL_STATE item is voided");
  exec("UPDATE orders SET status = 'closed'");
  // The line is still voided, but the answer is about the order: its status is checked before the
  // line's.
  EXPECT_EQ(refused("ticket.reweigh", weigh("kg", 500)), "ILLEGAL_STATE order is closed");
  // A share of a split bill is changed only by undoing the split.
  exec("UPDATE orders SET status = 'open'; UPDATE order_items SET status = 'fired', "
       "source = 'share' WHERE id = 'kg'");
  // The order is open and the line fired again, so only its source can cause this refusal.
  EXPECT_EQ(refused("ticket.reweigh", weigh("kg", 500)),
            "ILLEGAL_STATE this line is a share of a split bill — undo the split to change it");
  // Nor is a line of a bill split into checks.
  exec("UPDATE order_items SET source = NULL WHERE id = 'kg'; "
       "INSERT INTO checks (id, order_id, kind, amount_minor, seq, created_at) "
       "VALUES ('c1', 'o1', 'amount', 1000, 0, 't')");
  EXPECT_EQ(refused("ticket.reweigh", weigh("kg", 500)),
            "ILLEGAL_STATE an order split into checks cannot be changed — undo the split first");
}

// A lighter weight takes money off a line the kitchen already has: it needs someone who may void
// or their approval, as voiding a fired line does; a heavier or equal one needs nothing. The line
// weighs 1.5 kg at 12.00 a kilo (18.00).
TEST(KitchenReweigh, ALighterWeightNeedsWhatVoidingAFiredLineNeeds) {
  // The proof is the SHA-256 hex of the PIN, not the PIN itself. The second proof is well formed
  // but made from a PIN that is not mia's.
  const Json mia_right{{"staffId", "mia"}, {"pinProof", corvanto::util::sha256_hex("4711")}};
  const Json mia_wrong{{"staffId", "mia"}, {"pinProof", corvanto::util::sha256_hex("1111")}};
  // Written as the refusal is put together below: the code's wire name, a space, the message.
  const std::string approval_required = "APPROVAL_REQUIRED lowering a weighed amount requires approval";
  // The last three fields have defaults, so a row that expects plain acceptance can stop after the
  // approval.
  struct Case {
    const char* label;
    std::string actor;
    std::int64_t qty_milli;
    Json approval;  // null: none
    bool void_fired_always = false;
    std::optional<std::string> refused = std::nullopt;
    std::optional<const char*> approver = std::nullopt;
  };
  // Against the 1500 on the line, 2000 and 1500 need no approval and 750 does. An approval that is
  // sent gets checked even where none is needed, so a wrong PIN refuses the heavier weight too.
  // With the always setting on, s1's own right to void is no longer enough.
  const Case cases[] = {
      {"heavier, from the kitchen", "kds", 2000, nullptr},
      {"the same weight, from the kitchen", "kds", 1500, nullptr},
      {"lighter, from the kitchen", "kds", 750, nullptr, false, approval_required},
      {"lighter, approved", "kds", 750, mia_right, false, std::nullopt, "mia"},
      {"lighter, approved with a wrong PIN", "kds", 750, mia_wrong, false,
       "APPROVAL_REQUIRED approver's PIN invalid"},
      {"heavier, with a wrong PIN all the same", "kds", 2000, mia_wrong, false,
       "APPROVAL_REQUIRED approver's PIN invalid"},
      {"lighter, by a manager who may void", "s1", 750, nullptr},
      {"lighter, by a waiter who may not", "wes", 750, nullptr, false, approval_required},
      {"lighter, by a waiter, approved", "wes", 750, mia_right, false, std::nullopt, "mia"},
      {"lighter, a manager where a fired line always needs a second person", "s1", 750, nullptr,
       true, approval_required},
      {"the same, approved", "s1", 750, mia_right, true, std::nullopt, "mia"},
  };
  for (const auto& c : cases) {
    Kitchen k;
    k.add_staff({.id = "mia", .name = "Mia", .role = "manager", .pin = "4711"});
    k.add_staff({.id = "wes", .name = "Wes", .role = "waiter"});
    // Stored only for the rows that ask for it; the others run with the setting absent.
    if (c.void_fired_always) k.store("approvals.voidFiredAlways", "true");
    k.add({.id = "kg", .measure = "kg", .unit_price_minor = 1200});
    const auto t = k.fire().at(0);
    Json payload{{"ticketId", t}, {"orderItemId", "kg"}, {"qtyMilli", c.qty_milli}};
    // With no approval the key is left out, not sent as null.
    if (!c.approval.is_null()) payload["approval"] = c.approval;
    // Counted after the setup, which may write events of its own, so an equal count later means
    // the refused command added none.
    const auto before = k.event_count();
    // The raw result is kept because the permission in the refusal is checked too, not just its
    // code and message.
    auto handled = k.send("ticket.reweigh", payload, c.actor);
    if (c.refused) {
      const auto refusal = corvanto::support::refusal_of(handled);
      EXPECT_EQ(std::string(corvanto::records::wire(refusal.code)) + " " + refusal.message, *c.refused)
          << c.label;
      // A wrong PIN has the same code but another message, so only the missing approval is held to
      // name the permission a client would have to ask for.
      if (*c.refused == approval_required) {
        EXPECT_EQ(refusal.permission, "order.void") << c.label;
      }
      EXPECT_EQ(k.event_count(), before) << c.label;
      EXPECT_EQ(k.one("SELECT qty_milli FROM order_items WHERE id = 'kg'"), "1500") << c.label;
      // A refused command has no events, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(handled) << c.label << ": " << handled.error().display();
    const Json& stored = handled->events.at(0).payload;
    EXPECT_EQ(stored["qtyMilli"], c.qty_milli) << c.label;
    if (c.approver) {
      EXPECT_EQ(stored["approvedByStaffId"], *c.approver) << c.label;
    } else {
      // Someone acting on their own right leaves no approver in the event; the key appears only
      // when an approval was used.
      EXPECT_FALSE(stored.contains("approvedByStaffId")) << c.label;
    }
  }
}

}  // namespace corrections_test
