// How the order-level command and event payloads read and write.
#include <gtest/gtest.h>

#include "engine/payload.hpp"
#include "records/order.hpp"
#include "support/orders.hpp"

namespace order_records_test {

using corvanto::records::Channel;
using corvanto::records::Json;
using corvanto::records::LineCost;
using corvanto::records::OrderAgeVerifiedPayload;
using corvanto::records::OrderChargeRemovedPayload;
using corvanto::records::OrderClosedPayload;
using corvanto::records::OrderClosePayload;
using corvanto::records::OrderKind;
using corvanto::records::OrderOpenedPayload;
using corvanto::records::OrderOpenPayload;
using corvanto::records::OrderReopenedPayload;
using corvanto::records::OrderRushSetPayload;
using corvanto::records::OrderSendPayload;
using corvanto::records::OrderSetRushPayload;
using corvanto::records::OrderTierDiscountSetPayload;
using corvanto::records::OrderTransferredPayload;
using corvanto::records::OrderUpdatedPayload;
using corvanto::records::OrderVoidedPayload;
using corvanto::records::OrderWrittenOffPayload;
using corvanto::records::read;
using corvanto::records::to_json;

// The refusal text of a command payload, "ok" when it decodes.
template <class P>
std::string refusal(const char* kind, const Json& payload) {
  // Goes through parse_payload, the command path, and not the bare reader that read_error uses, so
  // the text returned is the whole refusal. The expected texts in the table below name the command
  // kind, so the kind passed in has to fit P.
  auto got = corvanto::engine::parse_payload<P>(corvanto::support::till_command(kind, payload));
  if (got) return "ok";
  const auto* rejection = got.error().rejection();
  // An error that holds no rejection comes back as marked text. The table comparison then fails
  // and shows what the error was, and the null pointer is never dereferenced on the lines after
  // this one.
  if (!rejection) return "not a refusal: " + got.error().display();
  // EXPECT and not ASSERT, because gtest's fatal macros need a function that returns void. A wrong
  // code is recorded as a failure and the message is still returned for comparison.
  EXPECT_EQ(rejection->code, corvanto::records::RejectionCode::Invariant) << rejection->message;
  return rejection->message;
}

// The reader's message for an event payload, "ok" when it reads.
template <class P>
std::string read_error(const Json& payload) {
  // Reads the JSON directly, with no command around it. The messages therefore carry no `invalid
  // ... payload:` prefix: a missing key is just "missing field `reason`".
  auto got = read<P>(payload);
  return got ? std::string("ok") : got.error().text();
}

// These three keys are enough for order.open to decode. Most open cases change one key of this
// payload, so that the refusal has a single cause. Each call builds a new value.
Json open_payload() { return {{"orderType", "dine_in"}, {"channel", "bar"}, {"brand", "main"}}; }

// Takes the payload by value, so a shared fixture such as `opened` is not altered and no case
// leaks into the next. An existing key is replaced (`orderType`) and a new one is added
// (`customerId`). Passing nullptr stores a JSON null, which is not the same as leaving the key
// out.
Json with(Json payload, const char* key, Json value) {
  payload[key] = std::move(value);
  return payload;
}

// Removes the key entirely, which the decoder tells apart from null: without `brand` the refusal
// is "missing field `brand`", while a null brand gives "invalid type: null, expected a string".
Json without(Json payload, const char* key) {
  payload.erase(key);
  return payload;
}

// Commands are strict: a key the payload doesn't know is refused, where events skip it. Two
// message forms are pinned. Shape errors start with `invalid <kind> payload:`, while limits on
// values start with `<kind>:` alone, as with a note of 4001 characters against a limit of 4000.
// Whole texts are compared, so a change of wording fails here.
TEST(OrderCommandRecords, DecodingCases) {
  // The nine keys in the order the message lists them. The array form is read by position and also
  // wants nine elements, its first three being type, channel and brand, so a new field affects
  // both this string and the case that passes eight elements.
  const std::string open_keys =
      "expected one of `orderType`, `channel`, `brand`, `tableId`, `tabName`, `guestCount`, "
      "`note`, `reservationId`, `takenAt`";
  // `got` is computed while the table is built, so every payload is decoded before the loop
  // starts. The tail of an unknown-field message depends on how many keys exist: one gives
  // "expected `orderId`", two give "`orderId` or `rush`", three or more give "expected one of".
  // The last case shows that the money check comes before the unknown-key check: order.set_rush
  // has no `tipMinor`, yet 0.5 is refused as an amount.
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  } cases[] = {
      {"open: the type spelled as a channel",
       refusal<OrderOpenPayload>("order.open", with(open_payload(), "orderType", "takeaway")),
       "invalid order.open payload: unknown variant `takeaway`, expected one of `dine_in`, "
       "`take_away`, `delivery`"},
      {"open: the channel spelled as a type",
       refusal<OrderOpenPayload>("order.open", with(open_payload(), "channel", "take_away")),
       "invalid order.open payload: unknown variant `take_away`, expected one of `dine_in`, "
       "`takeaway`, `delivery`, `bar`, `other`"},
      {"open: brand null",
       refusal<OrderOpenPayload>("order.open", with(open_payload(), "brand", nullptr)),
       "invalid order.open payload: invalid type: null, expected a string"},
      {"open: no brand", refusal<OrderOpenPayload>("order.open", without(open_payload(), "brand")),
       "invalid order.open payload: missing field `brand`"},
      {"open: unknown key",
       refusal<OrderOpenPayload>("order.open", with(open_payload(), "customerId", "c1")),
       "invalid order.open payload: unknown field `customerId`, " + open_keys},
      {"open: fractional guest count",
       refusal<OrderOpenPayload>("order.open", with(open_payload(), "guestCount", 2.5)),
       "invalid order.open payload: invalid type: floating point `2.5`, expected i64"},
      {"open: tagged type with two members",
       refusal<OrderOpenPayload>(
           "order.open",
           with(open_payload(), "orderType", Json{{"delivery", nullptr}, {"dine_in", nullptr}})),
       "invalid order.open payload: invalid value: map, expected map with a single key"},
      {"open: array form one short",
       refusal<OrderOpenPayload>("order.open",
                                 Json::array({"dine_in", "bar", "main", nullptr, nullptr, nullptr,
                                              nullptr, nullptr})),
       "invalid order.open payload: invalid length 8, expected struct OrderOpenPayload with 9 "
       "elements"},
      {"open: a text over the limit",
       refusal<OrderOpenPayload>("order.open", with(open_payload(), "note", std::string(4001, 'n'))),
       "order.open: `note` is over 4000 characters"},
      {"close: unknown key",
       refusal<OrderClosePayload>("order.close", {{"orderId", "o1"}, {"force", true}}),
       "invalid order.close payload: unknown field `force`, expected `orderId`"},
      {"send: unknown key",
       refusal<OrderSendPayload>("order.send", {{"orderId", "o1"}, {"rush", true}}),
       "invalid order.send payload: unknown field `rush`, expected one of `orderId`, `courses`, "
       "`withUncoursed`"},
      {"send: withUncoursed null",
       refusal<OrderSendPayload>("order.send", {{"orderId", "o1"}, {"withUncoursed", nullptr}}),
       "invalid order.send payload: invalid type: null, expected a boolean"},
      {"send: a fractional course",
       refusal<OrderSendPayload>("order.send", {{"orderId", "o1"}, {"courses", {1.5}}}),
       "invalid order.send payload: invalid type: floating point `1.5`, expected i64"},
      {"set_rush: no rush", refusal<OrderSetRushPayload>("order.set_rush", {{"orderId", "o1"}}),
       "invalid order.set_rush payload: missing field `rush`"},
      {"set_rush: unknown key",
       refusal<OrderSetRushPayload>("order.set_rush",
                                    {{"orderId", "o1"}, {"rush", true}, {"staffId", "s"}}),
       "invalid order.set_rush payload: unknown field `staffId`, expected `orderId` or `rush`"},
      {"set_rush: an amount that is not whole",
       refusal<OrderSetRushPayload>("order.set_rush",
                                    {{"orderId", "o1"}, {"rush", true}, {"tipMinor", 0.5}}),
       "order.set_rush: `tipMinor` is too large to be money (or is not a whole number)"},
  };
  // A mismatch doesn't stop the loop, so one run reports every wrong case. The name is needed
  // because all cases fail on this same line.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Covers what the refusal table can't: the values a successful decode leaves in the struct when a
// key is null, absent or in its tagged form.
TEST(OrderCommandRecords, OptionalFieldsAndTheTaggedForm) {
  // The inner call adds a null guestCount, and the outer one replaces the plain "dine_in" with the
  // object {"delivery": null}. An object with exactly one key names the variant, and with two keys
  // it is refused.
  auto open = corvanto::engine::parse_payload<OrderOpenPayload>(corvanto::support::till_command(
      "order.open", with(with(open_payload(), "guestCount", nullptr), "orderType",
                         Json{{"delivery", nullptr}})));
  // Fatal on purpose: the lines below dereference the result.
  ASSERT_TRUE(open);
  EXPECT_EQ(open->order_type, OrderKind::delivery);
  EXPECT_EQ(open->channel, Channel::bar);
  // guestCount was sent as null and tableId was not sent at all; both must end up empty.
  EXPECT_FALSE(open->guest_count);
  EXPECT_FALSE(open->table_id);

  // No list sends every pending line; an empty list is a list.
  auto all = corvanto::engine::parse_payload<OrderSendPayload>(
      corvanto::support::till_command("order.send", {{"orderId", "o1"}, {"courses", nullptr}}));
  ASSERT_TRUE(all);
  EXPECT_FALSE(all->courses);
  // An absent withUncoursed reads as false, although an explicit null for it is refused in the
  // table above.
  EXPECT_FALSE(all->with_uncoursed);
  auto none = corvanto::engine::parse_payload<OrderSendPayload>(corvanto::support::till_command(
      "order.send", {{"orderId", "o1"}, {"courses", Json::array()}, {"withUncoursed", true}}));
  ASSERT_TRUE(none);
  // Compared with an empty vector and not just tested for being false: a list dropped to none
  // would not equal it, and none means something else here.
  EXPECT_EQ(none->courses, std::vector<std::int64_t>{});
  EXPECT_TRUE(none->with_uncoursed);
}

// Events tolerate unknown keys but still insist on their required ones. Null is judged field by
// field: a null `reason` on a transfer reads as none, while null for `charges`, `lineCosts`,
// `closedOnMaster` or `method` is an error.
TEST(OrderEventRecords, DecodingCases) {
  // The smallest payload that reads. Type and channel spell the same idea differently, `take_away`
  // against `takeaway`, and neither accepts the other's spelling.
  const Json opened = {{"orderType", "take_away"}, {"channel", "takeaway"},
                       {"openedByStaffId", "s1"}};
  // Leaves out lineCosts and closedOnMaster, which may be absent but not null.
  const Json closed = {{"totalMinor", 1200}, {"closedByStaffId", "s1"}};
  // An error inside a nested charge surfaces as the bare field message, with no path to the
  // charge. The array form checks its length: ["dine_in"] holds a valid type but is refused for
  // having 1 element of 19.
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  } cases[] = {
      {"opened: the three required keys", read_error<OrderOpenedPayload>(opened), "ok"},
      {"opened: an unknown key is skipped",
       read_error<OrderOpenedPayload>(with(opened, "newerKey", 1)), "ok"},
      {"opened: charges null", read_error<OrderOpenedPayload>(with(opened, "charges", nullptr)),
       "invalid type: null, expected a sequence"},
      {"opened: a charge without its approval flag",
       read_error<OrderOpenedPayload>(with(
           opened, "charges",
           Json::array({{{"chargeId", "svc"}, {"label", "Service"}, {"basis", "percent"}}}))),
       "missing field `removalRequiresApproval`"},
      {"opened: no actor", read_error<OrderOpenedPayload>(without(opened, "openedByStaffId")),
       "missing field `openedByStaffId`"},
      {"opened: unknown order type",
       read_error<OrderOpenedPayload>(with(opened, "orderType", "Dine_in")),
       "unknown variant `Dine_in`, expected one of `dine_in`, `take_away`, `delivery`"},
      {"opened: array form with only the type",
       read_error<OrderOpenedPayload>(Json::array({"dine_in"})),
       "invalid length 1, expected struct OrderOpenedPayload with 19 elements"},
      {"updated: no actor", read_error<OrderUpdatedPayload>({{"note", ""}}),
       "missing field `updatedByStaffId`"},
      {"transferred: reason null reads as none",
       read_error<OrderTransferredPayload>({{"fromStaffId", "a"},
                                            {"toStaffId", "b"},
                                            {"transferredByStaffId", "c"},
                                            {"reason", nullptr}}),
       "ok"},
      {"age_verified: method null",
       read_error<OrderAgeVerifiedPayload>(
           {{"minimumAge", 18}, {"method", nullptr}, {"verifiedByStaffId", "s"}}),
       "invalid type: null, expected a string"},
      {"voided: no reason", read_error<OrderVoidedPayload>({{"voidedByStaffId", "s"}}),
       "missing field `reason`"},
      {"written_off: lineCosts null",
       read_error<OrderWrittenOffPayload>({{"writeOffId", "w"},
                                           {"amountMinor", 100},
                                           {"reason", "r"},
                                           {"writtenOffByStaffId", "s"},
                                           {"lineCosts", nullptr}}),
       "invalid type: null, expected a sequence"},
      {"reopened: an unknown key is skipped",
       read_error<OrderReopenedPayload>(
           {{"reason", ""}, {"reopenedByStaffId", "s"}, {"newerKey", true}}),
       "ok"},
      {"charge_removed: no amount",
       read_error<OrderChargeRemovedPayload>(
           {{"chargeId", "c"}, {"label", "L"}, {"reason", ""}, {"removedByStaffId", "s"}}),
       "missing field `amountMinor`"},
      {"tier_discount_set: no rate",
       read_error<OrderTierDiscountSetPayload>({{"label", "Gold"}}), "missing field `percentBp`"},
      {"closed: closedOnMaster null",
       read_error<OrderClosedPayload>(with(closed, "closedOnMaster", nullptr)),
       "invalid type: null, expected a boolean"},
      {"closed: lineCosts null", read_error<OrderClosedPayload>(with(closed, "lineCosts", nullptr)),
       "invalid type: null, expected a sequence"},
      {"closed: an unknown key is skipped",
       read_error<OrderClosedPayload>(with(closed, "newerKey", "x")), "ok"},
      {"rush_set: no rush", read_error<OrderRushSetPayload>({{"setByStaffId", "s"}}),
       "missing field `rush`"},
      {"rush_set: an unknown key is skipped",
       read_error<OrderRushSetPayload>({{"rush", false}, {"setByStaffId", "s"}, {"deviceId", "d"}}),
       "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Optional fields that are empty, and fields such as the line costs and the master flag at their
// defaults, are left out and not written as null, which the reader would refuse for several of
// them. Required fields are written even when false, zero or empty. Keys come out in alphabetical
// order, whatever order the struct has, so the expected strings must be sorted too.
TEST(OrderEventRecords, WritersLeaveOutNoneAndDefaults) {
  // An order opened with nothing optional carries exactly its three required keys.
  OrderOpenedPayload bare;
  bare.order_type = OrderKind::take_away;
  bare.channel = Channel::takeaway;
  bare.opened_by_staff_id = "kiosk";
  EXPECT_EQ(to_json(bare).dump(),
            R"({"channel":"takeaway","openedByStaffId":"kiosk","orderType":"take_away"})");
  // Reading the short form back must restore the left-out fields to the same defaults, or the two
  // structs would differ.
  auto read_back = read<OrderOpenedPayload>(to_json(bare));
  ASSERT_TRUE(read_back);
  EXPECT_EQ(*read_back, bare);

  OrderClosedPayload closed;
  closed.total_minor = 900;
  closed.closed_by_staff_id = "s1";
  // Checked before the optional fields are set, so the same struct shows both the short form and
  // the full one.
  EXPECT_EQ(to_json(closed).dump(), R"({"closedByStaffId":"s1","totalMinor":900})");
  closed.receipt_number = 17;
  closed.receipt_series = "A";
  // The second line has no known cost. Its entry is still written, with only `orderItemId`, so
  // that an unknown cost is not mistaken for a cost of 0.
  closed.line_costs = {LineCost{"l1", 250}, LineCost{"l2", std::nullopt}};
  closed.closed_on_device_id = "till-1";
  closed.closed_on_master = true;
  EXPECT_EQ(to_json(closed).dump(),
            R"({"closedByStaffId":"s1","closedOnDeviceId":"till-1","closedOnMaster":true,)"
            R"("lineCosts":[{"costMinor":250,"orderItemId":"l1"},{"orderItemId":"l2"}],)"
            R"("receiptNumber":17,"receiptSeries":"A","totalMinor":900})");
  EXPECT_EQ(read<OrderClosedPayload>(to_json(closed)), closed);

  // false is written here because `rush` is required: the reader reports a missing field without
  // it.
  EXPECT_EQ(to_json(OrderRushSetPayload{false, "s1"}).dump(), R"({"rush":false,"setByStaffId":"s1"})");
  // The empty reason stays for the same cause, while the trailing nullopt leaves no key behind.
  EXPECT_EQ(to_json(OrderVoidedPayload{"", "kiosk", std::nullopt}).dump(),
            R"({"reason":"","voidedByStaffId":"kiosk"})");
  EXPECT_EQ(to_json(OrderTierDiscountSetPayload{std::nullopt, std::nullopt, "Gold", 0}).dump(),
            R"({"label":"Gold","percentBp":0})");
  // The values are positional, and the fourth is the note. It is set to an empty text, which is a
  // value and so is written, while the four nullopt entries vanish. Dropping the empty note would
  // lose the difference between clearing it and not touching it.
  EXPECT_EQ(to_json(OrderUpdatedPayload{std::nullopt, std::nullopt, std::nullopt, "", std::nullopt,
                                        "s1"})
                .dump(),
            R"({"note":"","updatedByStaffId":"s1"})");
}

}  // namespace order_records_test
