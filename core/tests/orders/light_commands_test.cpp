// Opening an order and the light order commands: header updates, bill requests, hand-overs, age
// checks, striking a stamped charge and receipt print records.
#include <gtest/gtest.h>

#include "orders/till.hpp"
#include "queries/order_totals.hpp"

namespace light_commands_test {

using corvanto::orders_till::approval;
using corvanto::orders_till::kMiaPin;
using corvanto::orders_till::Till;
using corvanto::records::Json;
using corvanto::records::RejectionCode;
using corvanto::support::add_order;
using corvanto::support::refusal_of;
using corvanto::support::Rows;

struct Refusal {
  const char* name;
  // gtest finds this by argument-dependent lookup and prints a failing row by its name instead of
  // dumping the bytes of the struct. As a friend function it is no member, so the struct stays an
  // aggregate and the rows below fill name, kind, payload, code and message by position.
  // Reordering the fields breaks those rows.
  friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
  const char* kind;
  Json payload;
  RejectionCode code;
  const char* message;
};

// Orders laid down for the refusal table: o-open and o-2 open, o-closed closed.
class LightCommandRefusals : public ::testing::TestWithParam<Refusal> {};

// Each row gets its own Till with the same seeded orders, so a row cannot depend on what another
// one did. The command goes through run without an engine being started, and as mia, whose PIN
// serves as an approval further down, so the rows test the command's own checks and not a missing
// right.
TEST_P(LightCommandRefusals, RefuseWithTheirOwnSentence) {
  const auto& c = GetParam();
  Till till;
  add_order(till, "o-open");
  add_order(till, "o-2");
  add_order(till, "o-closed", "pos", "closed");
  till.exec("INSERT INTO reservations (id, party_name, starts_at, duration_min, status, "
            "created_by_staff_id, created_at, updated_at) VALUES ('r-seated', 'Lee', 't', 90, 'seated', 'ana', 't', 't')");
  // The fourth argument stamps the charge as needing approval, the fifth is its amount. The fee
  // carries that stamp too, yet the row strike_payment_fee expects the sentence about payment
  // fees: its basis decides, not its stamp.
  till.add_charge("o-open", "fee", "payment_surcharge", true, 50);
  till.add_charge("o-2", "svc", "fixed_per_order", true, 300);
  // A struck charge stays in the table with removed = 1. This row lets strike_removed get "charge
  // already removed", while a charge id without a row on the order, such as svc on o-open, gets
  // "no charge svc on this order".
  till.exec("INSERT INTO order_charges (order_id, charge_id, label, basis, amount_config_minor, "
            "removed, created_at) VALUES ('o-open', 'gone', 'Old', 'fixed_per_order', 100, 1, 't')");
  auto refusal = refusal_of(till.run(c.kind, c.payload, "mia"));
  EXPECT_EQ(refusal.code, c.code);
  EXPECT_EQ(refusal.message, c.message);
  // Permission is filled when an approval is asked for and reason when the platform's basket is
  // protected; both cases are tested further down. The refusals in this table are plain ones, so
  // both fields have to stay empty.
  EXPECT_EQ(refusal.permission, std::nullopt);
  EXPECT_EQ(refusal.reason, std::nullopt);
}

// A complete opening payload without guests or a booking. The rows that use it add or replace one
// key, so that key alone can cause the refusal they expect.
const Json kOpen = {{"orderType", "take_away"}, {"channel", "takeaway"}, {"brand", "main"}};
// The base comes in by value, so kOpen itself stays unchanged. Keys in `more` win over those in
// the base: with(kOpen, {{"orderType", "takeaway"}}) replaces the valid "take_away", while
// guestCount or reservationId is simply added.
Json with(Json base, const Json& more) {
  base.update(more);
  return base;
}

// Several rows are wrong in two ways at once and so pin the order of the checks: a closed order is
// reported before guestCount 0, an empty order list before a blank receiver, minimumAge 0 before a
// blank method, and an unknown order before a bad print kind. Swapping two such checks in a
// command changes the sentence and fails the row. The lambda at the end turns the row's name into
// the test name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LightCommandRefusals,
    ::testing::Values(
        Refusal{"open_no_guests_take_away", "order.open", with(kOpen, {{"guestCount", 0}}),
                RejectionCode::Invariant, "guestCount must be positive"},
        Refusal{"open_negative_guests_dine_in", "order.open",
                {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}, {"guestCount", -2}},
                RejectionCode::Invariant, "guestCount must be positive"},
        Refusal{"open_unknown_booking", "order.open", with(kOpen, {{"reservationId", "r-9"}}),
                RejectionCode::NotFound, "reservation r-9 not found"},
        Refusal{"open_seated_booking", "order.open", with(kOpen, {{"reservationId", "r-seated"}}),
                RejectionCode::IllegalState, "that reservation is already seated"},
        Refusal{"open_bad_type", "order.open", with(kOpen, {{"orderType", "takeaway"}}),
                RejectionCode::Invariant,
                "invalid order.open payload: unknown variant `takeaway`, expected one of `dine_in`, `take_away`, `delivery`"},
        Refusal{"update_empty", "order.update", {{"orderId", "o-open"}}, RejectionCode::Invariant, "empty patch"},
        Refusal{"update_all_null", "order.update",
                {{"orderId", "o-open"}, {"tableId", nullptr}, {"tabName", nullptr}, {"guestCount", nullptr},
                 {"note", nullptr}, {"brand", nullptr}},
                RejectionCode::Invariant, "empty patch"},
        Refusal{"update_no_guests", "order.update", {{"orderId", "o-open"}, {"guestCount", 0}},
                RejectionCode::Invariant, "guestCount must be positive"},
        Refusal{"update_closed_first", "order.update", {{"orderId", "o-closed"}, {"guestCount", 0}},
                RejectionCode::IllegalState, "order o-closed is closed"},
        Refusal{"update_unknown", "order.update", {{"orderId", "o-9"}, {"note", "x"}},
                RejectionCode::NotFound, "order o-9 not found"},
        Refusal{"update_guests_as_text", "order.update", {{"orderId", "o-open"}, {"guestCount", "2"}},
                RejectionCode::Invariant,
                "invalid order.update payload: invalid type: string \"2\", expected i64"},
        Refusal{"update_unknown_key", "order.update", {{"orderId", "o-open"}, {"colour", "red"}},
                RejectionCode::Invariant,
                "invalid order.update payload: unknown field `colour`, expected one of `orderId`, `tableId`, `tabName`, `guestCount`, `note`, `brand`"},
        Refusal{"bill_closed", "order.request_bill", {{"orderId", "o-closed"}},
                RejectionCode::IllegalState, "order o-closed is closed"},
        Refusal{"transfer_nothing", "order.transfer", {{"orderIds", Json::array()}, {"toStaffId", " "}},
                RejectionCode::Invariant, "no orders to hand over"},
        Refusal{"transfer_blank_receiver", "order.transfer", {{"orderIds", {"o-open"}}, {"toStaffId", "  "}},
                RejectionCode::Invariant, "a receiving operator is required"},
        Refusal{"transfer_unknown_receiver", "order.transfer", {{"orderIds", {"o-open"}}, {"toStaffId", " ghost "}},
                RejectionCode::NotFound, "staff ghost not found"},
        Refusal{"transfer_inactive_receiver", "order.transfer", {{"orderIds", {"o-open"}}, {"toStaffId", "ivy"}},
                RejectionCode::Invariant, "staff ivy is not active"},
        Refusal{"transfer_twice", "order.transfer", {{"orderIds", {"o-open", "o-open"}}, {"toStaffId", "max"}},
                RejectionCode::Invariant, "order o-open listed twice"},
        Refusal{"transfer_second_closed", "order.transfer", {{"orderIds", {"o-open", "o-closed"}}, {"toStaffId", "max"}},
                RejectionCode::IllegalState, "order o-closed is closed"},
        Refusal{"transfer_to_opener", "order.transfer", {{"orderIds", {"o-open", "o-2"}}, {"toStaffId", "s1"}},
                RejectionCode::NotFound, "staff s1 not found"},
        Refusal{"age_zero_and_blank", "order.verify_age", {{"orderId", "o-open"}, {"minimumAge", 0}, {"method", " "}},
                RejectionCode::Invariant, "minimumAge must be positive"},
        Refusal{"age_blank_method", "order.verify_age", {{"orderId", "o-open"}, {"minimumAge", 18}, {"method", " \t"}},
                RejectionCode::Invariant, "a verification method is required"},
        Refusal{"age_null_method", "order.verify_age", {{"orderId", "o-open"}, {"minimumAge", 18}, {"method", nullptr}},
                RejectionCode::Invariant, "invalid order.verify_age payload: invalid type: null, expected a string"},
        Refusal{"age_closed", "order.verify_age", {{"orderId", "o-closed"}, {"minimumAge", 18}, {"method", "x"}},
                RejectionCode::IllegalState, "order o-closed is closed"},
        Refusal{"strike_unknown_charge", "order.remove_charge", {{"orderId", "o-open"}, {"chargeId", "svc"}, {"reason", ""}},
                RejectionCode::NotFound, "no charge svc on this order"},
        Refusal{"strike_removed", "order.remove_charge", {{"orderId", "o-open"}, {"chargeId", "gone"}, {"reason", ""}},
                RejectionCode::IllegalState, "charge already removed"},
        Refusal{"strike_payment_fee", "order.remove_charge", {{"orderId", "o-open"}, {"chargeId", "fee"}, {"reason", ""}},
                RejectionCode::IllegalState, "a payment fee cannot be struck \u2014 refund the payment it was taken with"},
        Refusal{"strike_closed", "order.remove_charge", {{"orderId", "o-closed"}, {"chargeId", "svc"}, {"reason", ""}},
                RejectionCode::IllegalState, "order o-closed is closed"},
        Refusal{"strike_no_reason", "order.remove_charge", {{"orderId", "o-2"}, {"chargeId", "svc"}},
                RejectionCode::Invariant, "invalid order.remove_charge payload: missing field `reason`"},
        Refusal{"print_bad_case", "receipt.record_print", {{"orderId", "o-open"}, {"kind", "Original"}},
                RejectionCode::Invariant, "kind must be original or copy"},
        Refusal{"print_spaced", "receipt.record_print", {{"orderId", "o-open"}, {"kind", " copy"}},
                RejectionCode::Invariant, "kind must be original or copy"},
        Refusal{"print_unknown_order_first", "receipt.record_print", {{"orderId", "o-9"}, {"kind", "x"}},
                RejectionCode::NotFound, "order o-9 not found"},
        Refusal{"print_one_element", "receipt.record_print", Json::array({"o-open"}),
                RejectionCode::Invariant,
                "invalid receipt.record_print payload: invalid length 1, expected struct ReceiptRecordPrintPayload with 2 elements"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Through the engine ---------------------------------------------------------------------------

struct LightCommands : ::testing::Test {
  Till till;
  // With the engine started, send stores the resulting events and updates the order tables, which
  // the tests then read back. Unless a test names another actor, the command is sent by ana from
  // device dev-1.
  LightCommands() { till.start_engine(); }

  // Takes the payload of event i out of a handled command. A refused command is reported with its
  // error text and yields a null Json, so the comparisons in the test go on and fail visibly
  // instead of reading a result that is not there. ADD_FAILURE is used because the ASSERT macros
  // need a function returning void.
  Json payload_of(const corvanto::engine::Result<corvanto::engine::Handled>& handled, std::size_t i = 0) {
    if (!handled) {
      ADD_FAILURE() << handled.error().display();
      return {};
    }
    return handled->events.at(i).payload;
  }
  // NULL is read as '-', which keeps a column that was not set apart from one holding an empty
  // text. The update test relies on it by expecting "" for a cleared note, and the refused
  // hand-over by expecting "-" for an order nobody took over.
  std::string column(const std::string& order_id, const std::string& name) {
    return till.one("SELECT COALESCE(" + name + ", '-') FROM orders WHERE id = '" + order_id + "'");
  }
};

TEST_F(LightCommands, AnOpeningCarriesWhatThePayloadAndTheSettingsGive) {
  // The blanks and the lower case are deliberate: the opening has to record the currency trimmed
  // and in capitals, so " eur " becomes "EUR".
  till.store("venue.currency", " eur ");
  auto plain = till.send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"},
                                        {"brand", "main"}, {"tabName", "Window"}});
  Json opened = payload_of(plain);
  EXPECT_EQ(opened["tabName"], "Window");
  EXPECT_EQ(opened["openedByStaffId"], "ana");
  EXPECT_EQ(opened["currency"], "EUR");
  // What neither the payload nor the settings give is left out of the event altogether. The check
  // is on contains, because a key holding null or 0 would be a different event.
  EXPECT_FALSE(opened.contains("currencyDigits"));
  EXPECT_FALSE(opened.contains("charges"));
  EXPECT_FALSE(opened.contains("guestCount"));

  till.store("venue.currencyDigits", "2");
  // The setting takes effect on the next opening, without a restart of the engine. The charge is
  // stamped because its channels list holds dine_in, the channel of this order, and its "id" in
  // the setting becomes "chargeId" in the event.
  till.store("charges", R"([{"id":"svc","label":"Service","basis":"percent","percentBp":1000,"channels":["dine_in"]}])");
  Json with_charge = payload_of(till.send(
      "order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}, {"guestCount", 4}}));
  EXPECT_EQ(with_charge["currencyDigits"], 2);
  ASSERT_EQ(with_charge["charges"].size(), 1u);
  EXPECT_EQ(with_charge["charges"][0]["chargeId"], "svc");
  EXPECT_EQ(with_charge["guestCount"], 4);
}

// Without a tabName in the payload, a dine-in order from the kiosk takes its own order number as
// the name, written as text: number 437 would give "437". A take-away order from the same kiosk
// gets no name at all.
TEST_F(LightCommands, AKiosksDineInOrderIsCalledByItsNumber) {
  till.store("kiosk.enabled", "true");
  auto kiosk = till.send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}}, "kiosk");
  Json dine_in = payload_of(kiosk);
  EXPECT_EQ(dine_in["tabName"], std::to_string(dine_in["orderNumber"].get<long long>()));
  EXPECT_EQ(dine_in["openedByStaffId"], "kiosk");
  // The name must also reach the order row, not just the event, so the column is compared with
  // what the event says.
  EXPECT_EQ(column(*kiosk->events[0].order_id, "tab_name"), dine_in["tabName"].get<std::string>());

  Json take_away = payload_of(till.send("order.open", {{"orderType", "take_away"}, {"channel", "takeaway"},
                                                       {"brand", "main"}}, "kiosk"));
  EXPECT_FALSE(take_away.contains("tabName"));
}

// The counterpart of the refused seated booking in the table above. Opening the order records the
// reservation's id but does not seat it: the status is still booked afterwards.
TEST_F(LightCommands, ABookedReservationIsAcceptedAndStaysBooked) {
  till.exec("INSERT INTO reservations (id, party_name, starts_at, duration_min, status, "
            "created_by_staff_id, created_at, updated_at) VALUES ('r-1', 'Lee', 't', 90, 'booked', 'ana', 't', 't')");
  Json opened = payload_of(till.send("order.open", with(kOpen, {{"reservationId", "r-1"}})));
  EXPECT_EQ(opened["reservationId"], "r-1");
  EXPECT_EQ(till.one("SELECT status FROM reservations WHERE id = 'r-1'"), "booked");
}

// An empty text is a given value, unlike null, which counts as not given in the table above: the
// note goes from "old" to "". The table is sent although it is t1 already, and it still appears in
// the event, so the command does not compare the patch with the stored order.
TEST_F(LightCommands, AnUpdateCarriesExactlyWhatWasGiven) {
  const std::string order_id = till.open();
  till.exec("UPDATE orders SET note = 'old', table_id = 't1' WHERE id = '" + order_id + "'");
  Json updated = payload_of(till.send("order.update", {{"orderId", order_id}, {"note", ""}, {"tableId", "t1"}}));
  EXPECT_EQ(updated, (Json{{"note", ""}, {"tableId", "t1"}, {"updatedByStaffId", "ana"}}));
  EXPECT_EQ(column(order_id, "note"), "");
  EXPECT_EQ(column(order_id, "table_id"), "t1");
}

// The guard goes by the field that is patched: a note passes, a table is refused, though both come
// through order.update on the same open order. This refusal carries a reason code besides its
// sentence.
TEST_F(LightCommands, APlatformOrdersBasketIsKeptButItsNoteMayChange) {
  add_order(till, "o-plat", "platform");
  EXPECT_TRUE(till.send("order.update", {{"orderId", "o-plat"}, {"note", "ring twice"}}));
  auto seated = till.send("order.update", {{"orderId", "o-plat"}, {"tableId", "t4"}});
  auto refusal = refusal_of(seated);
  EXPECT_EQ(refusal.message, "the platform priced this order; its basket is not changed here");
  EXPECT_EQ(refusal.reason, corvanto::records::RefusalReason::PlatformBasket);
}

TEST_F(LightCommands, EveryBillRequestIsRecordedWithWhereItWasAskedFor) {
  const std::string order_id = till.open();
  auto first = till.send("order.request_bill", {{"orderId", order_id}});
  auto second = till.send("order.request_bill", {{"orderId", order_id}});
  // requestedOnMaster is false because the request comes from dev-1, which is not the master
  // device. How the master is recognised is tested separately below.
  EXPECT_EQ(payload_of(first), (Json{{"requestedByStaffId", "ana"}, {"requestedOnDeviceId", "dev-1"},
                                     {"requestedOnMaster", false}}));
  EXPECT_TRUE(second);
  // Two requests give two events; the second is neither refused nor merged with the first.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM order_events WHERE type = 'order.bill_requested'"), "2");
}

TEST(BillRequestDevice, TheMasterIsNamedOrStored) {
  Till till;
  add_order(till, "o-1");
  // Asks for the bill as ana from the given device and returns the master flag of the first draft.
  // It uses run, so no engine has to be started and the device can be chosen for each call.
  auto on = [&](const std::string& device) {
    auto drafts = till.run("order.request_bill", {{"orderId", "o-1"}}, "ana", device);
    return drafts ? drafts->at(0).payload["requestedOnMaster"].get<bool>() : false;
  };
  // Clears the stored master id whatever the fixture put there. Without one, a device with the id
  // "master" counts as the master and dev-7 does not; once dev-7 is stored, the comparison is with
  // that id.
  till.exec("DELETE FROM sync_state WHERE key = 'master_device_id'");
  EXPECT_TRUE(on("master"));
  EXPECT_FALSE(on("dev-7"));
  till.exec("INSERT INTO sync_state (key, value) VALUES ('master_device_id', 'dev-7')");
  EXPECT_TRUE(on("dev-7"));
  EXPECT_FALSE(on("dev-8"));
}

TEST_F(LightCommands, AHandOverSkipsOrdersTheReceiverAlreadyServesAndTrimsWhatItRecords) {
  const std::string mine = till.open("ana");
  const std::string theirs = till.open("max");
  // The order already served by max stands first in the list, so skipping it must not end the loop
  // before ana's order is reached. The blanks around the receiver and the reason have to be gone
  // in the event.
  auto handed = till.send("order.transfer", {{"orderIds", {theirs, mine}}, {"toStaffId", " max "},
                                             {"reason", "  end of shift "}});
  ASSERT_TRUE(handed) << handed.error().display();
  // One event for two listed orders. The skipped order was merely opened by max and not handed to
  // him, so the opener counts as the one serving until a hand-over names somebody else.
  ASSERT_EQ(handed->events.size(), 1u);
  EXPECT_EQ(*handed->events[0].order_id, mine);
  EXPECT_EQ(handed->events[0].payload, (Json{{"fromStaffId", "ana"}, {"toStaffId", "max"},
                                             {"transferredByStaffId", "ana"}, {"reason", "end of shift"}}));
  EXPECT_EQ(column(mine, "served_by_staff_id"), "max");

  // Handed back: the present holder is now Max; a blank reason is no reason.
  Json back = payload_of(till.send("order.transfer", {{"orderIds", {mine}}, {"toStaffId", "ana"}, {"reason", "  "}}, "mia"));
  // ana opened this order, yet she is not skipped as its present server: the recorded hand-over to
  // max outweighs the opening. mia, who sent the command, appears just as the one who transferred
  // it.
  EXPECT_EQ(back, (Json{{"fromStaffId", "max"}, {"toStaffId", "ana"}, {"transferredByStaffId", "mia"}}));

  // When the skipping leaves no order at all, the command is refused instead of succeeding without
  // an event.
  auto nothing = till.send("order.transfer", {{"orderIds", {mine}}, {"toStaffId", "ana"}});
  EXPECT_EQ(refusal_of(nothing).message, "those orders are already served by that operator");
}

TEST_F(LightCommands, AHandOverIsAllOrNothing) {
  const std::string first = till.open();
  const std::string second = till.open();
  till.exec("UPDATE orders SET status = 'closed' WHERE id = '" + second + "'");
  // Counted after both openings, so that only the hand-over could change it. The valid order comes
  // first in the list, which means it passed its checks before the closed one was met and must
  // still be left alone.
  const long long events = till.event_count();
  auto refused = till.send("order.transfer", {{"orderIds", {first, second}}, {"toStaffId", "max"}});
  EXPECT_EQ(refusal_of(refused).message, "order " + second + " is closed");
  EXPECT_EQ(till.event_count(), events);
  EXPECT_EQ(column(first, "served_by_staff_id"), "-");
}

TEST_F(LightCommands, TheLatestAgeCheckStandsEvenWhenLower) {
  const std::string order_id = till.open();
  Json first = payload_of(till.send("order.verify_age", {{"orderId", order_id}, {"minimumAge", 18},
                                                         {"method", " id_document "}, {"scanner", "x"}}));
  // The method is trimmed and the unknown key "scanner" is dropped without complaint. That differs
  // from order.update, which refuses a key it does not know.
  EXPECT_EQ(first, (Json{{"minimumAge", 18}, {"method", "id_document"}, {"verifiedByStaffId", "ana"}}));
  ASSERT_TRUE(till.send("order.verify_age", {{"orderId", order_id}, {"minimumAge", 16}, {"method", "known_guest"}}, "mia"));
  // Three columns are checked because the later check replaces the earlier one as a whole. Keeping
  // the higher age of 18 beside the new method and operator would describe a check that did not
  // take place.
  EXPECT_EQ(column(order_id, "age_verified_min"), "16");
  EXPECT_EQ(column(order_id, "age_verified_method"), "known_guest");
  EXPECT_EQ(column(order_id, "age_verified_by_staff_id"), "mia");
}

TEST_F(LightCommands, StrikingAChargeNeedsTheRightOrAnApprovalOnlyWhereItsStampSaysSo) {
  const std::string order_id = till.open();
  // The boolean is the approval stamp: true on "guarded", false on "free". The steps below share
  // these two rows and must run in this order, since a strike changes the charge for the ones
  // after it.
  till.add_charge(order_id, "guarded", "fixed_per_order", true, 300);
  till.add_charge(order_id, "free", "fixed_per_order", false, 200);
  // Strikes a charge with an empty reason, which is accepted; a payload without the key is
  // refused, as the table above shows. `more` adds the approval where a step needs one.
  auto strike = [&](const std::string& charge, Json more, const std::string& actor = "ana") {
    Json payload = {{"orderId", order_id}, {"chargeId", charge}, {"reason", ""}};
    payload.update(more);
    return till.send("order.remove_charge", payload, actor);
  };

  auto waiter = refusal_of(strike("guarded", Json::object()));
  EXPECT_EQ(waiter.code, RejectionCode::ApprovalRequired);
  EXPECT_EQ(waiter.message, "removing this charge requires approval");
  // The refusal names the right that is missing, here the same text as the command.
  EXPECT_EQ(waiter.permission, "order.remove_charge");

  // A charge that needs no approval ignores one, even with a wrong PIN.
  Json free = payload_of(strike("free", {{"approval", approval("mia", "0000")}}));
  EXPECT_EQ(free, (Json{{"chargeId", "free"}, {"label", "Service"}, {"amountMinor", 200},
                        {"reason", ""}, {"removedByStaffId", "ana"}}));
  // The wrong PIN was not counted against mia, and the event above has no approvedByStaffId: the
  // approval was not looked at.
  EXPECT_EQ(till.pin_attempts("mia"), 0);

  Json approved = payload_of(strike("guarded", {{"approval", approval("mia", kMiaPin)}}));
  EXPECT_EQ(approved["approvedByStaffId"], "mia");
  EXPECT_EQ(approved["amountMinor"], 300);
  // The charge is marked and not deleted. The last step depends on that, since a missing row would
  // give "no charge guarded on this order" instead.
  EXPECT_EQ(till.one("SELECT removed FROM order_charges WHERE charge_id = 'guarded'"), "1");

  auto again = refusal_of(strike("guarded", Json::object(), "mia"));
  EXPECT_EQ(again.message, "charge already removed");
}

TEST_F(LightCommands, AStruckPercentageRecordsWhatItCameToOnTheLiveLines) {
  const std::string order_id = till.open();
  corvanto::support::add_line(till, "l-1", order_id);  // 500
  corvanto::support::add_line(till, "l-2", order_id);
  corvanto::support::add_line(till, "l-3", order_id);
  // The voided line must not count. With it the base would be 2235 and the recorded amount 224
  // instead of 174. The total of 1235 on l-2 makes the result end in a half, 173.5, so rounding
  // down would show as 173.
  till.exec("UPDATE order_items SET status = 'voided' WHERE id = 'l-3'");
  till.exec("UPDATE order_items SET line_total_minor = 1235 WHERE id = 'l-2'");
  // A percentage charge has 0 as its fixed amount and its rate in the last argument, in hundredths
  // of a percent: 1000 is 10%.
  till.add_charge(order_id, "svc", "percent", false, 0, 1000);
  Json struck = payload_of(till.send("order.remove_charge", {{"orderId", order_id}, {"chargeId", "svc"}, {"reason", "x"}}, "mia"));
  EXPECT_EQ(struck["amountMinor"], 174);  // 10% of 1735, rounded half up
}

// The struck amount is the one the order's total counted: a percentage service is taken after the
// order's discount-kind charges, and a fixed discount-kind charge lowers its base.
TEST_F(LightCommands, AStruckServiceChargeRecordsWhatTheOrderTotalCountedForIt) {
  struct Case {
    const char* name;
    const char* discount_basis;
    long long discount_amount;
    long long discount_bp;
    // Whether the service percentage is also taken on fixed charges. In the second case this
    // brings the bag of 100 into the base; without it the service would be 10% of 800, which is
    // 80.
    bool service_on_fixed;
    long long recorded;
  };
  const Case cases[] = {
      // 10 % of (1000 − 10 % of 1000).
      {"percent_discount", "percent", 0, 1000, false, 90},
      // 10 % of (1000 − 200 + the fixed charge of 100).
      {"fixed_discount", "fixed_per_order", 200, 0, true, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string order_id = till.open();
    // The cases share one Till, so the line ids are built from the order id to keep them apart.
    corvanto::support::add_line(till, order_id + "-1", order_id);  // 500
    corvanto::support::add_line(till, order_id + "-2", order_id);
    till.add_charge(order_id, "svc", "percent", false, 0, 1000);
    till.add_charge(order_id, "off", c.discount_basis, false, c.discount_amount, c.discount_bp);
    till.add_charge(order_id, "bag", "fixed_per_order", false, 100);
    // The discount is stored with a positive amount, and its kind makes it lower the total. Both
    // updates have to come before the total is taken, because they change the base of the service
    // charge.
    till.exec("UPDATE order_charges SET kind = 'discount' WHERE charge_id = 'off'");
    till.exec("UPDATE order_charges SET applies_to_fixed = " +
              std::string(c.service_on_fixed ? "1" : "0") + " WHERE charge_id = 'svc'");
    // Asks the query for the order's current total. A total that cannot be had reads as -1; if
    // that happened both times, the comparison at the end would still fail, because -1 is not -1
    // less 90.
    const auto total_now = [&] {
      return till.with_conn([&](SQLite::Database& conn) {
        return corvanto::queries::order_total(conn, order_id).value_or(-1);
      });
    };
    const auto total = total_now();
    Json struck = payload_of(till.send(
        "order.remove_charge", {{"orderId", order_id}, {"chargeId", "svc"}, {"reason", "x"}}));
    EXPECT_EQ(struck["amountMinor"], c.recorded);
    // What the total loses is exactly what was recorded.
    EXPECT_EQ(total_now(), total - c.recorded);
  }
}

TEST_F(LightCommands, AReceiptPrintIsRecordedOnAnOrderInAnyStatus) {
  for (const char* status : {"open", "closed", "voided", "written_off"}) {
    const std::string order_id = std::string("o-") + status;
    add_order(till, order_id, "pos", status);
    Json printed = payload_of(till.send("receipt.record_print", {{"orderId", order_id}, {"kind", "copy"}, {"printer", "bar"}}));
    // The event holds the kind and nothing else: the extra key "printer" is dropped, and no
    // operator is added.
    EXPECT_EQ(printed, (Json{{"kind", "copy"}})) << status;
  }
  // A payload may also be an array with the fields in their declared order, the order id first and
  // the kind second. The last row of the refusal table shows the error when one of them is
  // missing.
  auto as_array = till.send("receipt.record_print", Json::array({"o-open", "original"}));
  ASSERT_TRUE(as_array) << as_array.error().display();
  EXPECT_EQ(*as_array->events[0].order_id, "o-open");
  ASSERT_TRUE(till.send("receipt.record_print", Json::array({"o-open", "original"})));
  // One copy from the loop and two originals sent as arrays make 3. A second original is recorded
  // like the first and not refused.
  EXPECT_EQ(till.one("SELECT COUNT(*) FROM order_events WHERE type = 'receipt.printed' AND order_id = 'o-open'"), "3");
}

}  // namespace light_commands_test
