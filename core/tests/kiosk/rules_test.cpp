/*
 * Checks what the engine lets a kiosk do, by sending commands as the kiosk or as the till and
 * reading the answer, the log and the projected rows. Refusals are flattened into text first, so
 * that code, reason and guest-facing sentence are compared as they go out. Settings are stored in
 * the venue before the command that should feel them, and rows laid down by hand need a recount,
 * since the projection did not see them. Later tests compare the kept count of unpaid orders with
 * one taken from the rows, and opening hours with a set clock.
 */
#include <functional>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "engine/kiosk/kiosk.hpp"
#include "kiosk/kiosk_venue.hpp"
#include "projection/rebuild.hpp"

using namespace corvanto;
using kiosk_venue::KioskVenue;
using records::Json;

namespace {

// A rejection with its enums turned into their JSON names, so a failed comparison prints words.
// The reason stays empty for the refusals that carry only a code and a sentence.
struct Refusal {
  std::string code;
  std::optional<std::string> reason;
  std::string message;
};

// Gives nullopt when the command was accepted, so callers must assert that there is a value before
// reading its fields.
std::optional<Refusal> refusal_of(const engine::Result<engine::Handled>& handled) {
  if (handled) return std::nullopt;
  const auto* r = handled.error().rejection();
  // Errors of another sort get a code that no expected code equals, so the table test fails with
  // their text instead of reading a null rejection.
  if (!r) return Refusal{"(not a refusal)", std::nullopt, handled.error().display()};
  std::optional<std::string> reason;
  if (r->reason) reason = records::to_json(*r->reason).get<std::string>();
  // Kiosk refusals must not name a permission, and this holds for each rejection that passes
  // through here.
  EXPECT_FALSE(r->permission) << r->message;
  return Refusal{records::to_json(r->code).get<std::string>(), reason, r->message};
}

const char* kCounters =
    "a kiosk may open, fill, send and void its own order, and nothing else — order.close is the "
    "counter's";

struct Case {
  const char* label;
  std::string kind;
  // Built only when the case runs, because some payloads first need an order opened, paid or fired
  // in the venue and have to carry its id.
  std::function<Json(KioskVenue&)> payload;
  std::string code;
  std::optional<std::string> reason;
  std::string message;
};

}  // namespace

TEST(KioskRules, EachRefusalHasItsCodeReasonAndSentenceAndStoresNothing) {
  KioskVenue v;
  const std::string own = v.kiosk_order();
  v.kiosk_line(own);
  // The extra fields are copied into the returned function, while own is held by reference and
  // must outlive the table.
  auto line = [&](const char* item, Json extra = Json::object()) {
    return [item, extra, &own](KioskVenue&) { return KioskVenue::line(own, item, 1000, extra); };
  };
  // Starts from a payload the kiosk may send and overwrites or adds just the named fields. With
  // orderType alone set to take_away, the channel stays dine_in and the two disagree.
  auto opening = [](Json extra) {
    return [extra](KioskVenue&) {
      Json p = KioskVenue::open_payload();
      p.update(extra);
      return p;
    };
  };
  // The order is made when the payload is asked for, not when the table is built, so each such
  // case gets an order of its own.
  auto add_to = [](std::function<std::string(KioskVenue&)> order) {
    return [order](KioskVenue& v) { return KioskVenue::line(order(v), "burger", 1000); };
  };
  const std::string not_sold = "this item is not sold at the kiosk";
  const Case cases[] = {
      {"a counter's kind", "order.close", [&](KioskVenue&) { return Json{{"orderId", own}}; },
       "FORBIDDEN", {}, kCounters},
      {"paying", "tender.apply", [](KioskVenue&) { return Json::object(); }, "FORBIDDEN",
       "kiosk_payment_unavailable",
       "paying at the kiosk is not available here — no terminal this kiosk owns has an automatic "
       "driver; the guest pays at the counter"},
      {"a table", "order.open", opening({{"tableId", "t-1"}}), "FORBIDDEN", {},
       "a kiosk knows no table — a dine-in kiosk order is called by its number"},
      {"a tab", "order.open", opening({{"tabName", "Bob"}}), "FORBIDDEN", {},
       "a kiosk order carries no name — it is called by its number"},
      {"a booking", "order.open", opening({{"reservationId", "r-1"}}), "FORBIDDEN", {},
       "a booking is seated at the counter, not at a kiosk"},
      {"delivery", "order.open", opening({{"orderType", "delivery"}, {"channel", "delivery"}}),
       "FORBIDDEN", {}, "this kiosk does not sell delivery orders"},
      {"take-away eaten in", "order.open", opening({{"orderType", "take_away"}}), "FORBIDDEN", {},
       "a kiosk order's channel is its order type's"},
      {"dine-in taken away", "order.open", opening({{"channel", "takeaway"}}), "FORBIDDEN", {},
       "a kiosk order's channel is its order type's"},
      {"a label price", "item.add", line("burger", {{"labelPriceMinor", 900}}), "FORBIDDEN", {},
       "a kiosk sells at the catalog's price — it sends no label price"},
      {"age 18", "item.add", line("beer"), "FORBIDDEN", {}, "this item is only sold at the counter"},
      {"off sale", "item.add", line("retired"), "FORBIDDEN", {}, "this item is not on sale"},
      {"hidden by a parent section", "item.add", line("secret_soda"), "FORBIDDEN", {}, not_sold},
      {"hidden itself", "item.add", line("hidden_pie"), "FORBIDDEN", {}, not_sold},
      {"a staff reason", "order.void",
       [&](KioskVenue&) { return Json{{"orderId", own}, {"reason", "changed_mind"}}; }, "FORBIDDEN",
       {}, "a kiosk voids with kiosk_abandoned or kiosk_declined only"},
      {"an approval", "order.void",
       [&](KioskVenue&) {
         return Json{{"orderId", own},
                     {"reason", "kiosk_abandoned"},
                     {"approval", {{"staffId", "mia"}, {"pinProof", orders_till::proof("2222")}}}};
       },
       "FORBIDDEN", {}, "a kiosk asks nobody for approval"},
      {"a till's order", "item.add", add_to([](KioskVenue& v) { return v.open_order(); }),
       "FORBIDDEN", {}, "this order was not opened at this kiosk"},
      {"another kiosk's order", "item.add",
       add_to([](KioskVenue& v) { return v.kiosk_order("kiosk-2"); }), "FORBIDDEN", {},
       "this order was not opened at this kiosk"},
      {"a till's line", "item.remove",
       [](KioskVenue& v) {
         const auto order = v.open_order();
         return Json{{"orderItemId", v.added_id(KioskVenue::line(order, "burger", 1000))}};
       },
       "FORBIDDEN", {}, "this order was not opened at this kiosk"},
      {"paid and fired", "item.add",
       add_to([](KioskVenue& v) {
         // Both refusals would fit this order. The expected sentence shows that payment is looked
         // at before the kitchen.
         auto order = v.kiosk_order();
         v.pay_toward(order);
         v.fire(order);
         return order;
       }),
       "FORBIDDEN", {}, "this order has been paid toward — the counter looks after it now"},
      {"fired only", "order.send",
       [](KioskVenue& v) {
         auto order = v.kiosk_order();
         v.fire(order);
         return Json{{"orderId", order}};
       },
       "FORBIDDEN", {}, "this order is with the kitchen — the counter looks after it now"},
      {"fired, a line's quantity", "item.set_qty",
       [](KioskVenue& v) {
         auto order = v.kiosk_order();
         // The line has to be added before the order is fired, since afterwards the kiosk would be
         // refused here too.
         auto item = v.kiosk_line(order);
         v.fire(order);
         return Json{{"orderItemId", item}, {"qty", 2}};
       },
       "FORBIDDEN", {}, "this order is with the kitchen — the counter looks after it now"},
  };
  for (const auto& c : cases) {
    // Building the payload may itself open orders and add lines. The log is therefore counted
    // after it, so that the count compared below covers the refused command alone.
    Json payload = c.payload(v);
    const auto before = v.order_events();
    auto refused = refusal_of(v.from_kiosk(c.kind, payload));
    ASSERT_TRUE(refused) << c.label << " was accepted";
    EXPECT_EQ(refused->code, c.code) << c.label;
    EXPECT_EQ(refused->reason, c.reason) << c.label;
    EXPECT_EQ(refused->message, c.message) << c.label;
    EXPECT_EQ(v.order_events(), before) << c.label;
  }
}

TEST(KioskRules, SwitchedOffRefusesAllButTheMaintenanceRecord) {
  KioskVenue v;
  // Replaces the "true" that the venue's constructor stored.
  v.store("kiosk.enabled", "false");
  auto refused = refusal_of(v.from_kiosk("order.open", KioskVenue::open_payload()));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, "kiosk_off");
  EXPECT_EQ(refused->message, "the kiosk is switched off at this venue — please order at the counter");
  auto kept = v.from_kiosk("kiosk.maintenance",
                           {{"action", "unlocked"}, {"occurredAt", "2024-05-01T10:00:00+02:00"}});
  ASSERT_TRUE(kept) << kept.error().display();
  // A single row proves two things: the refused opening left no event, and the maintenance record
  // names the sender's kiosk and not the device and staff ids written in the command.
  EXPECT_EQ(v.rows("SELECT type, actor_staff_id, device_id FROM order_events"),
            (support::Rows{{"kiosk.maintenance", "kiosk", "kiosk-1"}}));
}

TEST(KioskRules, OwnOrdersPassAndCarryTheKioskWhateverItWrote) {
  KioskVenue v;
  const auto order = v.kiosk_order();
  const auto item = v.kiosk_line(order);
  ASSERT_TRUE(v.from_kiosk("item.set_qty", {{"orderItemId", item}, {"qty", 2}}));
  // Another line is added and removed so that item.remove is also tried on an order the kiosk
  // owns.
  const auto second = v.kiosk_line(order);
  ASSERT_TRUE(v.from_kiosk("item.remove", {{"orderItemId", second}}));
  auto voided = v.from_kiosk("order.void", {{"orderId", order}, {"reason", "kiosk_declined"}});
  ASSERT_TRUE(voided) << voided.error().display();
  // DISTINCT folds the whole log into one row. One event stored under the ids the kiosk wrote,
  // "s-9" or "written-by-kiosk", would add a second.
  EXPECT_EQ(v.rows("SELECT DISTINCT actor_staff_id, device_id FROM order_events"),
            (support::Rows{{"kiosk", "kiosk-1"}}));
  // Unknown orders, lines and items are the handler's to refuse.
  for (auto [kind, payload] : {std::pair<std::string, Json>{"item.add", KioskVenue::line("o-none", "burger", 1000)},
                               {"item.add", KioskVenue::line(v.kiosk_order(), "nothing", 1000)},
                               {"item.remove", Json{{"orderItemId", 7}}},
                               {"item.remove", Json::object()}}) {
    auto refused = refusal_of(v.from_kiosk(kind, payload));
    ASSERT_TRUE(refused) << payload;
    // The ownership check must let these through, although it finds no owner for them. A FORBIDDEN
    // here would tell the kiosk that the order is someone else's when it does not exist or the id
    // is not even text.
    EXPECT_NE(refused->code, "FORBIDDEN") << refused->message;
  }
}

TEST(KioskRules, SendingFollowsThePaymentSetting) {
  KioskVenue v;
  const auto order = v.kiosk_order();
  v.kiosk_line(order);
  // With payment set to the kiosk, which cannot take it here, sending is refused even though
  // sendAtConfirm is still true.
  v.store("kiosk.payment", "kiosk");
  auto refused = refusal_of(v.from_kiosk("order.send", {{"orderId", order}}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, "kiosk_payment_unavailable");
  EXPECT_EQ(refused->message,
            "paying at the kiosk is not available here, so the counter sends this order once it is paid");
  // Payment goes back to the counter, so that the next refusal can come from sendAtConfirm alone.
  v.store("kiosk.payment", "counter");
  v.store("kiosk.sendAtConfirm", "false");
  refused = refusal_of(v.from_kiosk("order.send", {{"orderId", order}}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "at this venue the counter sends a kiosk order to the kitchen once it is paid");
}

TEST(KioskRules, TheUnpaidCapCountsOnlyOrdersWithLiveLinesAndNoTender) {
  KioskVenue v;
  v.store("kiosk.maxOpenUnpaid", "2");
  v.kiosk_order();                                // empty
  const auto voided_lines = v.kiosk_order();      // only a voided line
  // The status is changed straight in the table, so the kept count still includes this line until
  // the recount.
  v.set_status(v.kiosk_line(voided_lines), "voided");
  v.recount();
  const auto part_paid = v.kiosk_order();
  v.kiosk_line(part_paid);
  v.pay_toward(part_paid);
  v.kiosk_line(v.kiosk_order("kiosk-2"), "kiosk-2");  // another kiosk's
  // These two orders are the ones that count for kiosk-1. Its empty, voided and part-paid orders
  // do not, so the second is opened at a count of 1 and the next one meets the cap of 2.
  v.kiosk_line(v.kiosk_order());
  v.kiosk_line(v.kiosk_order());
  const auto before = v.order_events();
  auto refused = refusal_of(v.from_kiosk("order.open", KioskVenue::open_payload()));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, "ILLEGAL_STATE");
  EXPECT_EQ(refused->reason, "kiosk_unpaid_cap");
  EXPECT_EQ(refused->message, "Please pay for your earlier orders at the counter first");
  EXPECT_EQ(v.order_events(), before);
  // The cap is per kiosk: kiosk-2 has one unpaid order and may open another.
  EXPECT_TRUE(v.from_kiosk("order.open", KioskVenue::open_payload(), "kiosk-2"));
}

namespace {

// The kiosk's open orders with a live line and nothing paid toward them, counted from the rows.
std::int64_t counted_unpaid(KioskVenue& v, const std::string& kiosk) {
  // The kiosk is taken from the order.opened event, not from whoever holds the order now. EXISTS
  // counts an order once however many lines it has, and a single tender, even a partial one, takes
  // it out.
  return std::stoll(v.one(
      "SELECT COUNT(*) FROM orders o WHERE o.status = 'open' AND o.opened_by_staff_id = 'kiosk' "
      "AND EXISTS(SELECT 1 FROM order_events e WHERE e.order_id = o.id AND e.type = 'order.opened' "
      "AND e.device_id = " + support::lit(kiosk) + " AND e.actor_staff_id = 'kiosk') "
      "AND EXISTS(SELECT 1 FROM order_items i WHERE i.order_id = o.id AND i.status != 'voided') "
      "AND NOT EXISTS(SELECT 1 FROM tenders t WHERE t.order_id = o.id)"));
}

// Reads the number the engine itself keeps. It throws on an error, so that a failed read cannot
// pass for a count of zero.
std::int64_t kept_unpaid(KioskVenue& v, const std::string& kiosk) {
  return v.with_conn([&](SQLite::Database& conn) {
    auto kept = engine::kiosk::open_unpaid_count(conn, kiosk);
    if (!kept) throw std::runtime_error(kept.error().message);
    return *kept;
  });
}

}  // namespace

// Every kind of change to a kiosk order moves the kept count as the rows move, checked after each
// step so that a kind that forgets it is caught before a later one hides it; a rebuild counts the
// same again.
TEST(KioskRules, TheKeptUnpaidCountFollowsEveryChangeAndTheRebuild) {
  KioskVenue v;
  const char* kiosks[] = {"kiosk-1", "kiosk-2"};
  auto agree = [&](const std::string& step) {
    for (const std::string kiosk : kiosks) {
      EXPECT_EQ(kept_unpaid(v, kiosk), counted_unpaid(v, kiosk)) << step << ", " << kiosk;
    }
  };
  // ASSERT_TRUE inside a lambda leaves only the lambda: agree is skipped for a refused step, but
  // the test goes on.
  auto ok = [&](const engine::Result<engine::Handled>& handled, const std::string& step) {
    ASSERT_TRUE(handled) << step << ": " << handled.error().display();
    agree(step);
  };
  const auto removed = v.kiosk_order();
  const auto line = v.kiosk_line(removed);
  agree("a line added");
  // With two lines, removing one must leave the count at 1. A count that dropped with each removed
  // line would be caught at the next step.
  v.kiosk_line(removed);
  ok(v.from_kiosk("item.remove", {{"orderItemId", line}}), "one of two lines removed");
  const auto other = v.kiosk_order("kiosk-2");
  const auto only = v.kiosk_line(other, "kiosk-2");
  // The order stays open but has no live line left, so kiosk-2 goes from 1 to 0, and back to 1
  // when a line is added again.
  ok(v.from_kiosk("item.remove", {{"orderItemId", only}}, "kiosk-2"), "the only line removed");
  const auto again = v.kiosk_line(other, "kiosk-2");
  agree("a line added again");
  // Served from the till now, it is still the kiosk's: who opens an order decides, not who holds it.
  ok(v.from_till("order.transfer", {{"orderIds", {other}}, {"toStaffId", "ana"}}), "transferred");
  ok(v.from_till("item.remove", {{"orderItemId", again}}), "its line removed at the till");
  ok(v.from_till("item.add", v.line(other, "burger", 1000)), "a line added at the till");
  const auto voided = v.kiosk_order();
  v.kiosk_line(voided);
  ok(v.from_kiosk("order.void", {{"orderId", voided}, {"reason", "kiosk_declined"}}), "voided");
  // The register is opened before the card payments below are sent.
  ASSERT_TRUE(v.from_till("register.open", {{"openingFloatMinor", 0}}));
  const auto paid = v.kiosk_order();
  v.kiosk_line(paid);
  // The first 400 of 1000 already takes the order out of the count. The closing payment of 600
  // must not take it out a second time.
  ok(v.from_till("tender.apply", {{"orderId", paid}, {"method", "card"}, {"amountMinor", 400}}),
     "paid toward");
  ok(v.from_till("tender.apply", {{"orderId", paid}, {"method", "card"}, {"amountMinor", 600}}),
     "paid in full, so closed");
  ASSERT_EQ(v.one("SELECT status FROM orders WHERE id = " + support::lit(paid)), "closed");
  // The index picks kiosk-1, kiosk-2, kiosk-1.
  for (int i = 0; i < 3; ++i) v.kiosk_line(v.kiosk_order(kiosks[i % 2]), kiosks[i % 2]);
  agree("more orders");
  // Two of these new orders and the one whose second line survived make three. The voided and the
  // paid order are out.
  ASSERT_EQ(kept_unpaid(v, "kiosk-1"), 3);

  // Wrong on purpose for all rows, so a rebuild that left the table alone would fail the
  // comparison.
  v.exec("UPDATE kiosk_unpaid_counts SET open_unpaid = 40");  // what the rebuild must put right
  ASSERT_TRUE(v.with_conn([](SQLite::Database& conn) { return projection::rebuild(conn).has_value(); }));
  agree("after a rebuild");
  EXPECT_EQ(kept_unpaid(v, "kiosk-1"), 3);
  EXPECT_EQ(kept_unpaid(v, "kiosk-2"), 2);
}

TEST(KioskRules, OpeningHoursFollowTheBusinessDayAndTheGrace) {
  struct Hours {
    const char* hours;
    const char* rollover;
    const char* at;
    bool open;
  };
  // Days count from Monday as 0, so day 4 is Friday, and 13 March 2026 is one. A close earlier
  // than its open runs past midnight.
  const char* friday_evening = R"([{"day":4,"open":"18:00","close":"02:00"}])";
  const char* monday_night = R"([{"day":0,"open":"02:00","close":"05:00"}])";
  const char* friday_until_ten = R"([{"day":4,"open":"18:00","close":"22:00"}])";
  // The rollover hour decides whose hours apply. With rollover 4, Saturday 01:00 still belongs to
  // Friday and is open until 02:00, while Saturday 17:00 is a new day without hours. With rollover
  // 6, Tuesday 03:00 belongs to Monday and is open, but Monday 03:00 belongs to Sunday and is
  // closed. After a 22:00 close the grace still covers 22:01 and has run out by 22:02.
  const Hours cases[] = {
      {friday_evening, "4", "2026-03-13T23:30:00Z", true},
      {friday_evening, "4", "2026-03-14T01:00:00Z", true},
      {friday_evening, "4", "2026-03-14T17:00:00Z", false},
      {monday_night, "6", "2026-03-17T03:00:00Z", true},
      {monday_night, "6", "2026-03-16T03:00:00Z", false},
      {friday_until_ten, "6", "2026-03-13T22:01:00Z", true},
      {friday_until_ten, "6", "2026-03-13T22:02:00Z", false},
  };
  for (const auto& c : cases) {
    // A new venue per case, so that neither the clock nor the settings of one case reach the next.
    KioskVenue v;
    v.store("kiosk.hours", c.hours);
    v.store("businessDate.rolloverHour", c.rollover);
    v.clock.set(c.at);
    auto opened = v.from_kiosk("order.open", KioskVenue::open_payload());
    if (c.open) {
      EXPECT_TRUE(opened) << c.hours << " at " << c.at << ": " << opened.error().display();
      continue;
    }
    auto refused = refusal_of(opened);
    ASSERT_TRUE(refused) << c.hours << " at " << c.at;
    EXPECT_EQ(refused->reason, "kiosk_closed");
    EXPECT_EQ(refused->message, "the kiosk is closed now — please order at the counter");
  }
}

TEST(KioskRules, OpenNowReadsNoClockWithoutHoursAndTreatsAnEndlessGraceAsClosed) {
  support::Venue v;
  config::KioskConfig config;
  const auto at = support::instant("2026-03-13T23:00:00Z");
  config.hours = {{.day = 4, .open_minute = 18 * 60, .close_minute = 22 * 60}};
  // Added to a closing time, a grace this long does not fit into 64 bits. The answer must be a
  // plain "closed", neither an error nor a wrapped time that reads as open.
  config.idle_seconds = std::numeric_limits<std::int64_t>::max();
  auto closed = engine::kiosk::open_now(v.conn(), config, at);
  ASSERT_TRUE(closed) << closed.error().display();
  EXPECT_FALSE(*closed);
  v.break_settings();
  // This tests the Result, not the answer inside it: the call must fail, whereas above it
  // succeeded with false.
  EXPECT_FALSE(engine::kiosk::open_now(v.conn(), config, at));  // the clock was read, and failed
  // No hours means open at any time. The settings are still broken here, so success shows that the
  // clock was not consulted.
  config.hours.clear();
  auto always = engine::kiosk::open_now(v.conn(), config, at);
  ASSERT_TRUE(always);
  EXPECT_TRUE(*always);
}
