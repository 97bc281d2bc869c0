// Register sessions, cash movements, drawer openings and training records through the engine.
#include <limits>

#include <gtest/gtest.h>

#include "register/cashier.hpp"

namespace sessions_test {

using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::register_cashier::Cashier;
using corvanto::support::add_order;
using corvanto::support::refusal_of;

// One command that must be refused, with the exact refusal it gets. The cases are filled by
// position, so a new member belongs at the end with a default, as permission has: left out, it is
// null and the refusal must carry no permission. PrintTo gives the test framework the case name to
// show in failures.
struct Refusal {
  const char* name;
  friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
  bool session_open;
  const char* kind;
  Json payload;
  const char* actor;
  RejectionCode code;
  const char* message;
  const char* permission = nullptr;
};

// Holds nothing, since each case starts its own till and no session or event can leak from one
// case to the next.
class RegisterRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(RegisterRefusals, StoreNothingAndSayWhy) {
  const auto& c = GetParam();
  Cashier till;
  if (c.session_open) till.open_register();
  // Counted after the session is opened, so the event of register.open is not mistaken for one
  // stored by the refused command.
  const auto before = till.event_count();
  auto refusal = refusal_of(till.send(c.kind, c.payload, c.actor));
  EXPECT_EQ(refusal.code, c.code);
  EXPECT_EQ(refusal.message, c.message);
  // Compared as optionals, so a permission that turns up where none is expected fails just as a
  // missing one does.
  EXPECT_EQ(refusal.permission,
            c.permission ? std::optional<std::string>(c.permission) : std::nullopt);
  EXPECT_EQ(till.event_count(), before);
}

// Most cases break one rule so that the message can have one cause; close_unknown_actor breaks
// three at once to fix which is reported first. A session is opened only where the rule under test
// lies behind the check for one: a drop of 0 needs it, a drop without a session must not have it.
// Messages are compared whole, so the trigger " test" leaves two spaces before the word, showing
// that it is neither trimmed nor accepted. The closing lambda turns each name into part of a test
// name, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RegisterRefusals,
    ::testing::Values(
        Refusal{"open_negative_float",
                false,
                "register.open",
                {{"openingFloatMinor", -1}},
                "ana",
                RejectionCode::Invariant,
                "opening float must be non-negative"},
        Refusal{"open_twice_by_anyone",
                true,
                "register.open",
                {{"openingFloatMinor", 0}},
                "mia",
                RejectionCode::IllegalState,
                "a register session is already open"},
        // The actor's right comes before the payload and the session.
        Refusal{"close_unknown_actor",
                false,
                "register.close",
                {{"bogus", 1}},
                "ghost",
                RejectionCode::Forbidden,
                "this account may not register.close",
                "register.close"},
        Refusal{"close_extra_key",
                true,
                "register.close",
                {{"countedMinor", 0}, {"extra", 1}},
                "ana",
                RejectionCode::Invariant,
                "invalid register.close payload: unknown field `extra`, expected one of "
                "`countedMinor`, `zReportRef`, `openOrdersNote`"},
        Refusal{"close_without_session",
                false,
                "register.close",
                {{"countedMinor", 0}},
                "ana",
                RejectionCode::Invariant,
                "no open register session"},
        Refusal{"close_negative_count",
                true,
                "register.close",
                {{"countedMinor", -1}},
                "ana",
                RejectionCode::Invariant,
                "counted amount must be non-negative"},
        Refusal{"move_unknown_actor",
                true,
                "cash.move",
                {{"kind", "drop"}, {"amountMinor", 5}, {"reason", ""}},
                "ghost",
                RejectionCode::Forbidden,
                "this account may not cash.move",
                "cash.move"},
        Refusal{"move_without_session",
                false,
                "cash.move",
                {{"kind", "drop"}, {"amountMinor", 5}, {"reason", ""}},
                "ana",
                RejectionCode::Invariant,
                "no open register session"},
        Refusal{"no_sale_with_money",
                true,
                "cash.move",
                {{"kind", "no_sale"}, {"amountMinor", 1}, {"reason", ""}},
                "ana",
                RejectionCode::Invariant,
                "a no-sale moves no money"},
        Refusal{"drop_of_nothing",
                true,
                "cash.move",
                {{"kind", "drop"}, {"amountMinor", 0}, {"reason", ""}},
                "ana",
                RejectionCode::Invariant,
                "amount must be positive"},
        Refusal{"payout_negative",
                true,
                "cash.move",
                {{"kind", "payout"}, {"amountMinor", -5}, {"reason", ""}},
                "ana",
                RejectionCode::Invariant,
                "amount must be positive"},
        Refusal{"drawer_capital",
                false,
                "drawer.record_open",
                {{"trigger", "Test"}},
                "ana",
                RejectionCode::Invariant,
                "unknown drawer trigger Test"},
        Refusal{"drawer_leading_space",
                false,
                "drawer.record_open",
                {{"trigger", " test"}},
                "ana",
                RejectionCode::Invariant,
                "unknown drawer trigger  test"},
        Refusal{"training_without_right", false, "training.start", Json::object(), "ana",
                RejectionCode::Forbidden, "this account may not training.start", "training.start"},
        Refusal{"training_end_without_end",
                false,
                "training.end",
                {{"startedAt", "x"}},
                "ana",
                RejectionCode::Invariant,
                "invalid training.end payload: missing field `endedAt`"}),
    [](const auto& info) { return std::string(info.param.name); });

class RegisterSessions : public ::testing::Test {
 protected:
  // Built anew for each test, so every test begins without a session, orders or money.
  Cashier till;
};

TEST_F(RegisterSessions, OneSessionForTheWholeVenueClosedWithExpectedCashAndOverShort) {
  const auto session = till.open_register(10000, "mia");
  EXPECT_EQ(till.one("SELECT device_id || '/' || opened_by_staff_id FROM register_sessions"),
            "dev-1/mia");
  // Read from the session just opened instead of written as a constant, so the rows below carry
  // the date the engine gave that session.
  const auto today = till.today();
  // The tenders below name o-paid by default. It is closed already, so the register can later
  // close without a note about open orders.
  add_order(till, "o-paid", "pos", "closed");
  // Cash 2500 with 500 back and a 200 tip counts 2200; a card tip is not drawer cash.
  till.tender_row({.id = "t-cash",
                   .amount = 2500,
                   .change = 500,
                   .tip = 200,
                   .session_id = session,
                   .business_date = today});
  // Adds 900 to the grand payments and nothing to the drawer; its tip of 100 enters neither
  // figure.
  till.tender_row({.id = "t-card",
                   .method = "card",
                   .amount = 900,
                   .tip = 100,
                   .session_id = session,
                   .business_date = today});
  // Of the two refunds only the cash one lowers the drawer, by 300; both count in the grand
  // refunds, 300 + 50 = 350. The deposits below split in the same way: 1500 reaches the drawer,
  // 2200 the grand payments.
  till.refund_row("r-cash", "t-cash", "cash", 300, session, today);
  till.refund_row("r-card", "t-card", "card", 50, session, today);
  till.deposit_row("d-1", "taken", "cash", 1500, session);
  till.deposit_row("d-2", "taken", "card", 700, session);
  // Movements come from another device and actor: the session is the venue's.
  till.ok("cash.move", {{"kind", "pay_in"}, {"amountMinor", 1000}, {"reason", "coins"}}, "max");
  till.ok("cash.move", {{"kind", "drop"}, {"amountMinor", 4000}, {"reason", "safe"}});
  till.ok("cash.move", {{"kind", "payout"}, {"amountMinor", 250}, {"reason", "window cleaner"}});
  // A no-sale moves no money but is still recorded under the session, and its blank reason is kept
  // as sent.
  auto no_sale = till.ok("cash.move", {{"kind", "no_sale"}, {"amountMinor", 0}, {"reason", " "}});
  EXPECT_EQ(no_sale.at(0).payload.at("sessionId"), session);
  EXPECT_EQ(no_sale.at(0).payload.at("reason"), " ");

  // The report reference comes back with its spaces, unlike the note on open orders, which is
  // trimmed.
  auto closed = till.ok("register.close", {{"countedMinor", 10000}, {"zReportRef", " Z-7 "}});
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].type, "register.closed");
  EXPECT_FALSE(closed[0].order_id);
  // 10000 + 2500 − 500 + 200 − 300 + 1500 + 1000 − 4000 − 250
  EXPECT_EQ(closed[0].payload, Json({{"sessionId", session},
                                     {"countedMinor", 10000},
                                     {"expectedMinor", 10150},
                                     {"overShortMinor", -150},
                                     {"zReportRef", " Z-7 "},
                                     {"closedByStaffId", "ana"},
                                     {"grandPaymentsMinor", 2000 + 900 + 2200},
                                     {"grandRefundsMinor", 350}}));
  // The same figures must stand in the session's row. The query names no session, so it has to run
  // while there is only one.
  EXPECT_EQ(till.one("SELECT expected_minor || '/' || over_short_minor FROM register_sessions"),
            "10150/-150");
  // Once closed, the session takes neither a second close nor a movement, and both refusals read
  // alike.
  EXPECT_EQ(refusal_of(till.send("register.close", {{"countedMinor", 0}})).message,
            "no open register session");
  EXPECT_EQ(
      refusal_of(till.send("cash.move", {{"kind", "drop"}, {"amountMinor", 5}, {"reason", ""}}))
          .message,
      "no open register session");
  // A new session starts from its own float.
  till.open_register(300);
  // The rows of the first session bear the same venue and are still stored, but they are stamped
  // with its id, so nothing but the float of 300 is expected here: 0 − 300 = −300.
  auto next = till.ok("register.close", {{"countedMinor", 0}});
  EXPECT_EQ(next[0].payload.at("expectedMinor"), 300);
  EXPECT_EQ(next[0].payload.at("overShortMinor"), -300);
}

TEST_F(RegisterSessions, UnstampedRowsCountTowardTheSessionOfTheirDate) {
  till.open_register(0);
  const auto today = till.today();
  // Without a session id the business date decides: t-1 counts, t-2 of another day does not. For
  // t-3 the stamp goes before the date, so a row of today that names another session stays out.
  till.tender_row({.id = "t-1", .amount = 100, .business_date = today});
  till.tender_row({.id = "t-2", .amount = 1000, .business_date = "2000-01-01"});
  till.tender_row({.id = "t-3", .amount = 10, .session_id = "another", .business_date = today});
  // Refunds follow the same rule: r-1 has no stamp and today's date and is taken off, r-2 belongs
  // to the other session. That leaves 100 − 40 = 60.
  till.refund_row("r-1", "t-1", "cash", 40, std::nullopt, today);
  till.refund_row("r-2", "t-3", "cash", 5, "another", today);
  auto closed = till.ok("register.close", {{"countedMinor", 60}});
  EXPECT_EQ(closed[0].payload.at("expectedMinor"), 60);
  EXPECT_EQ(closed[0].payload.at("overShortMinor"), 0);
}

TEST_F(RegisterSessions, OpenOrdersNeedANoteAndAreCountedAtTheClose) {
  till.open_register();
  // Two open orders and a closed one: the count of 2 below shows that o-done is passed over.
  add_order(till, "o-1");
  add_order(till, "o-2");
  add_order(till, "o-done", "pos", "closed");
  // o-1 owes 500 less 200 paid; o-2 has nothing on it.
  corvanto::support::add_line(till, "l-1", "o-1");
  // Paid by card so that it lowers what o-1 owes without adding to the drawer.
  till.tender_row({.id = "t-1",
                   .order_id = "o-1",
                   .method = "card",
                   .amount = 200,
                   .business_date = till.today()});
  // A note of spaces and a tab is no note. The refusal leaves the session open, which lets the
  // next close be tried on it.
  auto refusal =
      refusal_of(till.send("register.close", {{"countedMinor", 0}, {"openOrdersNote", " \t "}}));
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message, "2 orders are still open \u2014 the close needs a note saying why");
  auto closed = till.ok("register.close", {{"countedMinor", 0}, {"openOrdersNote", "  tab 4  "}});
  // The note is stored without the spaces around it. The sum is what the open orders still owe,
  // (500 − 200) + 0 = 300, not their full totals.
  EXPECT_EQ(closed[0].payload.at("openOrdersNote"), "tab 4");
  EXPECT_EQ(closed[0].payload.at("openOrdersCount"), 2);
  EXPECT_EQ(closed[0].payload.at("openOrdersMinor"), 300);
}

TEST_F(RegisterSessions, WithoutOpenOrdersANoteIsKeptAndNoCountWritten) {
  till.open_register();
  // Nothing is open, so the note is not required, yet it is trimmed and kept. An empty report
  // reference is also written, as an empty string, and not left out.
  auto closed = till.ok("register.close",
                        {{"countedMinor", 0}, {"openOrdersNote", " quiet "}, {"zReportRef", ""}});
  EXPECT_EQ(closed[0].payload.at("openOrdersNote"), "quiet");
  EXPECT_EQ(closed[0].payload.at("zReportRef"), "");
  // The keys must be absent, not zero: their presence is what tells that orders were open at the
  // close.
  EXPECT_FALSE(closed[0].payload.contains("openOrdersCount"));
  EXPECT_FALSE(closed[0].payload.contains("openOrdersMinor"));
}

TEST_F(RegisterSessions, AnExpectedCashBeyondMoneyIsRefused) {
  // The float of 1 matters: added to the largest signed 64-bit value it makes a sum of 2^63, which
  // no longer fits.
  const auto session = till.open_register(1);
  till.tender_row({.id = "t-big",
                   .amount = std::numeric_limits<long long>::max(),
                   .session_id = session,
                   .business_date = till.today()});
  EXPECT_EQ(refusal_of(till.send("register.close", {{"countedMinor", 0}})).message,
            "the drawer's expected cash is too large to be money");
}

// One open order is as much in need of a note as several: the wording stays plural.
TEST_F(RegisterSessions, OneOpenOrderNeedsANoteToo) {
  till.open_register();
  add_order(till, "o-1");
  // A missing note and a blank one must be refused alike. Both tries run against the same session,
  // which a refused close leaves open for the final one.
  for (const Json& payload : {Json{{"countedMinor", 0}}, Json{{"countedMinor", 0}, {"openOrdersNote", " "}}}) {
    auto refusal = refusal_of(till.send("register.close", payload));
    EXPECT_EQ(refusal.message, "1 orders are still open \u2014 the close needs a note saying why")
        << payload.dump();
  }
  auto closed = till.ok("register.close", {{"countedMinor", 0}, {"openOrdersNote", "tab 1"}});
  EXPECT_EQ(closed[0].payload.at("openOrdersCount"), 1);
}

// A command whose amount is acceptable alone but takes a running sum too far. The sum is laid as
// rows beforehand, with marks for what is known only at run time or is too long to read; the test
// replaces the marks in both the SQL and the payload before it sends anything.
struct Overflowing {
  const char* name;
  friend void PrintTo(const Overflowing& c, std::ostream* os) { *os << c.name; }
  // The session's sums so far, laid down as rows; {S} stands for the session, {TOP} for
  // 2^63 − 1024, {EDGE} for 2^53 − 2000.
  const char* laid;
  const char* kind;
  Json payload;  // "O" stands for an open order of 2000, "T" for a cash tender of the session
  const char* message;
};

// A card payment of an earlier day and session, near the top of the money range.
constexpr const char* kOldCardTender =
    "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, staff_id, "
    "session_id, created_at) VALUES ('t-old', 'o-old', '2000-01-01', 'card', {TOP}, 'ana', "
    "'gone', 't')";

// Carries no state, as the session, the order and the tender are made afresh for each case.
class RegisterSumsOverflowing : public ::testing::TestWithParam<Overflowing> {};

// What 1024 pay-ins of 2^53 − 1 add up to.
constexpr const char* kNearTheTop = "9223372036854774784";
// 2^53 − 2000: one amount of 2000 more reaches money's bound.
constexpr const char* kBelowTheBound = "9007199254738992";

// What would take a sum the close adds up past 64 bits is refused and stores nothing, so the
// session can still be closed.
TEST_P(RegisterSumsOverflowing, AreRefusedAndTheSessionStillCloses) {
  const auto& c = GetParam();
  Cashier till;
  const auto session = till.open_register();
  std::string laid = c.laid;
  // The session's id goes in with quotes, as an SQL string, while the two amounts go in bare, as
  // numbers. After each replacement the search goes on behind the inserted text, so that text is
  // never searched again.
  for (const auto& [mark, with] : {std::pair<std::string, std::string>{"{S}", "'" + session + "'"},
                                   {"{TOP}", kNearTheTop},
                                   {"{EDGE}", kBelowTheBound}})
    for (auto at = laid.find(mark); at != std::string::npos; at = laid.find(mark, at + with.size()))
      laid.replace(at, mark.size(), with);
  till.exec(laid);
  // An open order that a tender case can pay in full with its 2000. It is there in the other cases
  // too, which is why the close at the end has to bring a note.
  const auto order = till.order_of(2000);
  // Gives the tip and refund cases a tender to name. Its 10 also joins the drawer and the grand
  // payments in every case, so the laid rows must leave room for it: 2^63 − 1024 + 10 still fits
  // into 64 bits.
  till.tender_row({.id = "t-cash", .order_id = "o-tipped", .amount = 10, .session_id = session,
                   .business_date = till.today()});
  Json payload = c.payload;
  // A key the payload does not have reads as an empty string, so each case gets only the ids it
  // asks for: tenderId for a tip, originalTenderId for a refund.
  if (payload.value("orderId", "") == "O") payload["orderId"] = order;
  for (const char* key : {"tenderId", "originalTenderId"})
    if (payload.value(key, "") == "T") payload[key] = "t-cash";
  // Taken when all rows and the order are in place, so the comparison below sees the refused
  // command alone.
  const auto before = till.event_count();
  auto refusal = refusal_of(till.send(c.kind, payload));
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message, c.message);
  EXPECT_EQ(till.event_count(), before);
  // The close must pass even where the rows laid already put the drawer near 2^63, far beyond the
  // bound of 2^53 that commands are held to. Applying the same bound here would leave such a
  // session with no way to end.
  auto closed = till.send("register.close", {{"countedMinor", 0}, {"openOrdersNote", "hostile"}});
  EXPECT_TRUE(closed) << closed.error().display();
}

// The first cases pass 64 bits, those named for a bound only reach 2^53. With the tender of 10 in
// place, a payment of 2000 takes 2^63 − 1024 to 2^63 + 986. The refunds land by their second row:
// 2^53 − 2000 + 1990 leaves 10 to the bound, just the amount refunded. An earlier day and the
// session 'gone' keep the old card tender out of the drawer, so only the grand total can refuse.
// In the drop cases the sum grows downwards, and movements of −(2^53 − 2000) and −2000 make −2^53.
INSTANTIATE_TEST_SUITE_P(
    Table, RegisterSumsOverflowing,
    ::testing::Values(
        Overflowing{"pay_in",
                    "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                    "staff_id, created_at) VALUES ('m-1', {S}, 'pay_in', {TOP}, '', 'ana', 't')",
                    "cash.move",
                    {{"kind", "pay_in"}, {"amountMinor", 9007199254740991LL}, {"reason", ""}},
                    "the drawer's expected cash is too large to be money"},
        Overflowing{"drop",
                    "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                    "staff_id, created_at) VALUES ('m-1', {S}, 'drop', {TOP}, '', 'ana', 't')",
                    "cash.move",
                    {{"kind", "payout"}, {"amountMinor", 9007199254740991LL}, {"reason", ""}},
                    "the drawer's expected cash is too large to be money"},
        Overflowing{"cash_tender",
                    "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                    "staff_id, created_at) VALUES ('m-1', {S}, 'pay_in', {TOP}, '', 'ana', 't')",
                    "tender.apply",
                    {{"orderId", "O"}, {"method", "cash"}, {"amountMinor", 2000}},
                    "the drawer's expected cash is too large to be money"},
        Overflowing{"cash_tip",
                    "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                    "staff_id, created_at) VALUES ('m-1', {S}, 'pay_in', {TOP}, '', 'ana', 't')",
                    "tender.add_tip",
                    {{"tenderId", "T"}, {"amountMinor", 2000}},
                    "the drawer's expected cash is too large to be money"},
        // The all-time grand totals the close stores count every method and every session.
        Overflowing{"card_tender_past_the_grand_total", kOldCardTender, "tender.apply",
                    {{"orderId", "O"}, {"method", "card"}, {"amountMinor", 2000}},
                    "the grand total of payments is too large to be money"},
        Overflowing{"cash_tender_past_the_grand_total", kOldCardTender, "tender.apply",
                    {{"orderId", "O"}, {"method", "cash"}, {"amountMinor", 2000}},
                    "the grand total of payments is too large to be money"},
        Overflowing{"tender_past_the_deposits_taken",
                    "INSERT INTO pre_order_deposits (id, pre_order_id, kind, method, "
                    "amount_minor, business_date, staff_id, created_at) VALUES ('d-1', 'p-1', "
                    "'taken', 'card', {TOP}, '2000-01-01', 'ana', 't')",
                    "tender.apply",
                    {{"orderId", "O"}, {"method", "card"}, {"amountMinor", 2000}},
                    "the grand total of payments is too large to be money"},
        // 2^63 − 5 refunded so far.
        Overflowing{"refund_past_the_grand_total",
                    "INSERT INTO refunds (id, original_tender_id, business_date, method, "
                    "amount_minor, reason, staff_id, created_at) VALUES ('r-1', 't-old', "
                    "'2000-01-01', 'card', {TOP}, '', 'ana', 't'), ('r-2', 't-old', "
                    "'2000-01-01', 'card', 1019, '', 'ana', 't')",
                    "refund.apply",
                    {{"originalTenderId", "T"}, {"amountMinor", 10}, {"reason", "hostile"}},
                    "the grand total of refunds is too large to be money"},
        // Well inside 64 bits, but at 2^53 no page or JSON reader holds the figure exactly.
        Overflowing{"pay_in_to_the_money_bound",
                    "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                    "staff_id, created_at) VALUES ('m-1', {S}, 'pay_in', {EDGE}, '', 'ana', 't')",
                    "cash.move",
                    {{"kind", "pay_in"}, {"amountMinor", 2000}, {"reason", ""}},
                    "the drawer's expected cash is too large to be money"},
        Overflowing{"drop_to_the_money_bound",
                    "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                    "staff_id, created_at) VALUES ('m-1', {S}, 'drop', {EDGE}, '', 'ana', 't')",
                    "cash.move",
                    {{"kind", "drop"}, {"amountMinor", 2000}, {"reason", ""}},
                    "the drawer's expected cash is too large to be money"},
        Overflowing{"cash_tender_to_the_money_bound",
                    "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                    "staff_id, created_at) VALUES ('m-1', {S}, 'pay_in', {EDGE}, '', 'ana', 't')",
                    "tender.apply",
                    {{"orderId", "O"}, {"method", "cash"}, {"amountMinor", 2000}},
                    "the drawer's expected cash is too large to be money"},
        Overflowing{"cash_tip_to_the_money_bound",
                    "INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                    "staff_id, created_at) VALUES ('m-1', {S}, 'pay_in', {EDGE}, '', 'ana', 't')",
                    "tender.add_tip",
                    {{"tenderId", "T"}, {"amountMinor", 2000}},
                    "the drawer's expected cash is too large to be money"},
        Overflowing{"card_tender_to_the_grand_bound",
                    "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, "
                    "staff_id, session_id, created_at) VALUES ('t-old', 'o-old', '2000-01-01', "
                    "'card', {EDGE}, 'ana', 'gone', 't')",
                    "tender.apply",
                    {{"orderId", "O"}, {"method", "card"}, {"amountMinor", 2000}},
                    "the grand total of payments is too large to be money"},
        Overflowing{"refund_to_the_grand_bound",
                    "INSERT INTO refunds (id, original_tender_id, business_date, method, "
                    "amount_minor, reason, staff_id, created_at) VALUES ('r-1', 't-old', "
                    "'2000-01-01', 'card', {EDGE}, '', 'ana', 't'), ('r-2', 't-old', "
                    "'2000-01-01', 'card', 1990, '', 'ana', 't')",
                    "refund.apply",
                    {{"originalTenderId", "T"}, {"amountMinor", 10}, {"reason", "hostile"}},
                    "the grand total of refunds is too large to be money"}),
    [](const auto& info) { return std::string(info.param.name); });

// One minor unit below the bound is still money: the drawer then expects 2^53 − 1.
TEST_F(RegisterSessions, APayInJustBelowTheMoneyBoundIsApplied) {
  // No order and no tender here, unlike the table above: the float is 0 and the two pay-ins are
  // all that the drawer holds, so the sum can be placed exactly.
  const auto session = till.open_register();
  till.exec(std::string("INSERT INTO cash_movements (id, session_id, kind, amount_minor, reason, "
                        "staff_id, created_at) VALUES ('m-1', '") +
            session + "', 'pay_in', " + kBelowTheBound + ", '', 'ana', 't')");
  // 1999 is the largest amount that still fits: 2^53 − 2000 + 1999 = 2^53 − 1. With 2000, the
  // table above expects a refusal.
  till.ok("cash.move", {{"kind", "pay_in"}, {"amountMinor", 1999}, {"reason", ""}});
  auto closed = till.ok("register.close", {{"countedMinor", 0}});
  EXPECT_EQ(closed[0].payload.at("expectedMinor"), 9007199254740991LL);
  // Over or short is bounded on the negative side as well: 0 counted less 2^53 − 1 gives the
  // lowest value still exact in a double.
  EXPECT_EQ(closed[0].payload.at("overShortMinor"), -9007199254740991LL);
}

// The order's total is what every page shows of it: a payment on one past the bound is refused.
TEST_F(RegisterSessions, APaymentOnAnOrderTotalBeyondTheMoneyBoundIsRefused) {
  till.open_register();
  // One line of exactly 2^53, one more than the largest amount allowed. The payment itself is only
  // 2000, so neither the drawer nor the grand total is near its limit and the order's total alone
  // causes the refusal.
  const auto order = till.order_of(9007199254740992LL);
  const auto before = till.event_count();
  auto refusal = refusal_of(till.send(
      "tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", 2000}}));
  EXPECT_EQ(refusal.code, RejectionCode::Invariant);
  EXPECT_EQ(refusal.message, "order total is too large to be money");
  EXPECT_EQ(till.event_count(), before);
}

TEST_F(RegisterSessions, DrawerOpeningsNameTheOpenSessionWhenThereIsOne) {
  // Recorded without any session, and then the payload has no sessionId at all instead of a null.
  // The extra key is dropped silently, whereas register.close refuses a field it does not know.
  auto alone = till.ok("drawer.record_open", {{"trigger", "test"}, {"extra", true}});
  EXPECT_EQ(alone.at(0).payload, Json({{"trigger", "test"}}));
  const auto session = till.open_register();
  // The same command now picks up the open session by itself; the sender does not name it.
  auto in_session = till.ok("drawer.record_open", {{"trigger", "cash_tender"}});
  EXPECT_EQ(in_session.at(0).payload, Json({{"trigger", "cash_tender"}, {"sessionId", session}}));
}

TEST_F(RegisterSessions, TrainingPeriodsAreRecordedAsSent) {
  // Sent as mia, because ana has no right to start a training. The unknown key is ignored, and
  // device and staff are filled in from the till and the actor, not from the payload.
  auto started = till.ok("training.start", {{"anything", 1}}, "mia");
  EXPECT_EQ(started.at(0).payload, Json({{"deviceId", "dev-1"}, {"startedByStaffId", "mia"}}));
  EXPECT_FALSE(started.at(0).order_id);
  // Ending needs no such right, so the default actor will do. The times are kept as plain text:
  // "later" is not a time, and nothing checks that the end follows the start. Only the extra key
  // is left out.
  auto ended =
      till.ok("training.end", {{"startedAt", "later"}, {"endedAt", "2000-01-01"}, {"extra", 1}});
  EXPECT_EQ(ended.at(0).payload,
            Json({{"deviceId", "dev-1"}, {"startedAt", "later"}, {"endedAt", "2000-01-01"}}));
}

}  // namespace sessions_test
