// Reading and writing the records of order changes: line restamps, type change, customer on the
// order, VAT exemption and bill splits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/payload.hpp"
#include "records/bill_split.hpp"
#include "records/order_change.hpp"

namespace order_change_records_test {

namespace r = corvanto::records;
using r::Json;

// "ok", or the reader's words with the path of the member they sit under.
template <class T>
std::string read_outcome(std::string_view text) {
  // The path names the member, and inside a list the index, where reading failed, as in
  // "modifiers.0: missing field ...". A fault in the outermost record has no path, so its message
  // stands alone.
  auto got = r::read<T>(Json::parse(text));
  return got ? std::string("ok") : got.error().with_path();
}

// "ok", or the message of the payload intake's refusal for a command of `kind`.
template <class T>
std::string intake_outcome(std::string_view kind, const Json& payload) {
  // The payload comes in by const reference and is copied into the command. The kind is given
  // apart from T, so the two must be chosen to match; the lambdas in the tests below do that once
  // per command.
  r::Command command{"cmd-1", std::string(kind), "dev-1", "s1", "2025-03-01T10:00:00Z", payload};
  auto got = corvanto::engine::parse_payload<T>(command);
  if (got) return "ok";
  // rejection() gives a pointer that is null when the error is not a refusal, so it is tested
  // before use.
  const auto* rejection = got.error().rejection();
  if (!rejection) return "not a refusal";
  // The code is checked on the spot. A wrong one fails the test even if the message, which is
  // still returned, matches the table.
  EXPECT_EQ(rejection->code, r::RejectionCode::Invariant);
  return rejection->message;
}

// One decoding case: which reader, the input text, and "ok" or the exact message.
struct Case {
  // std::function, because the tables mix plain read_outcome instantiations with lambdas that
  // parse the text and name the command kind.
  std::function<std::string(std::string_view)> outcome;
  // An owned string, because several rows put their text together at run time from shared pieces.
  // The expected messages are literals and can stay pointers.
  std::string text;
  const char* expected;
};

// A JSON object from the members `base` and `extra` (each a comma-separated list).
std::string object(const std::string& base, const std::string& extra = "") {
  // The comma is added when there is something to follow it. object(A) gives {A} and object(A, B)
  // gives {A,B}; an empty base with an extra would start with a comma, so base has to hold at
  // least one member.
  return "{" + base + (extra.empty() ? "" : "," + extra) + "}";
}

// Rows are independent: a mismatch is reported with its input and the remaining rows still run.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.outcome(c.text), c.expected) << c.text;
}

TEST(LineRestamps, DecodingCases) {
  // Short names for the reader instantiations. They are function pointers, which convert to the
  // std::function in Case.
  constexpr auto line = read_outcome<r::LineVatRestamp>;
  constexpr auto restamped = read_outcome<r::RestampedLine>;
  constexpr auto modifier = read_outcome<r::ModifierRestamp>;
  constexpr auto prices = read_outcome<r::MovePrices>;
  // Optional keys follow different rules in the two forms. As an object, LineVatRestamp needs just
  // orderItemId and toGo. As an array it also needs the places of the two rates: ["l",false] is
  // refused at length 2, while ["l",false,1000,null] passes and the four later fields may be left
  // off. A ninth element is too many for the eight fields. RestampedLine has no such places, so
  // ["l"] is enough there.
  run_cases({
      {line, R"({"orderItemId":"l","toGo":true,"extra":1})", "ok"},
      {line, R"({"toGo":true})", "missing field `orderItemId`"},
      {line, R"({"orderItemId":"l"})", "missing field `toGo`"},
      {line, R"({"orderItemId":"l","toGo":null})", "toGo: invalid type: null, expected a boolean"},
      {line, R"({"orderItemId":"l","toGo":true,"modifiers":null})",
       "modifiers: invalid type: null, expected a sequence"},
      {line, R"({"orderItemId":"l","toGo":true,"vatBp":1.5})",
       "vatBp: invalid type: floating point `1.5`, expected i64"},
      {line, R"(["l",false,1000,null])", "ok"},
      {line, R"(["l",false])", "invalid length 2, expected struct LineVatRestamp with 8 elements"},
      {line, R"(["l",false,null,null,1,2,3,[],"x"])",
       "invalid length 9, expected fewer elements in array"},
      {line, R"({"orderItemId":"l","toGo":true,"modifiers":[{"id":"m"}]})",
       "modifiers.0: missing field `priceDeltaMinor`"},
      {modifier, R"({"id":"m","priceDeltaMinor":-50})", "ok"},
      {modifier, R"(["m"])", "invalid length 1, expected struct ModifierRestamp with 2 elements"},
      {restamped, R"({"orderItemId":"l","vatBp":null,"x":[]})", "ok"},
      {restamped, R"(["l"])", "ok"},
      {restamped, R"([])", "invalid length 0, expected struct RestampedLine with 5 elements"},
      {restamped, R"({"vatBp":0})", "missing field `orderItemId`"},
      {restamped, R"({"orderItemId":"l","lineTotalMinor":"5"})",
       "lineTotalMinor: invalid type: string \"5\", expected i64"},
      {prices, R"("reprice")", "ok"},
      {prices, R"({"keep":null})", "ok"},
      {prices, R"("Reprice")", "unknown variant `Reprice`, expected `keep` or `reprice`"},
  });
}

TEST(LineRestamps, ReadAndWrittenForms) {
  // Third place is the rate, fourth the natural rate. The null keeps its place and reads as none,
  // and the four fields after it take their empty values.
  auto line = r::read<r::LineVatRestamp>(Json::parse(R"(["l",false,1000,null])"));
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, (r::LineVatRestamp{"l", false, 1000, std::nullopt, {}, {}, {}, {}}));

  // A line that changes only its flag and rate keeps both rates, null included, and nothing else.
  EXPECT_EQ(r::to_text(r::LineVatRestamp{"l", true, std::nullopt, std::nullopt, {}, {}, {}, {}}),
            R"({"orderItemId":"l","toGo":true,"vatBp":null,"vatBpNatural":null})");
  // Here every field is filled. The rate of 0 is a real rate and is written as 0, unlike none in
  // the record above, which is written as null.
  const r::LineVatRestamp repriced{"l", true, 0, 1000, 450, 900, 82, {{"m1", -20}}};
  EXPECT_EQ(
      r::to_text(repriced),
      R"({"orderItemId":"l","toGo":true,"vatBp":0,"vatBpNatural":1000,"unitPriceMinor":450,)"
      R"("lineTotalMinor":900,"vatRemovedMinor":82,"modifiers":[{"id":"m1","priceDeltaMinor":-20}]})");
  // Goes through the Json form rather than the text, and the complete record has to come back
  // equal.
  EXPECT_EQ(r::read<r::LineVatRestamp>(r::to_json(repriced)), repriced);

  // A restamped line leaves a rate that is none out.
  EXPECT_EQ(r::to_text(r::RestampedLine{"l", std::nullopt, std::nullopt, std::nullopt, 0}),
            R"({"orderItemId":"l","vatRemovedMinor":0})");
  // Reading from raw text can notice a repeated key and say where it is. The second orderItemId
  // begins at column 20 with its quote and ends at column 32, the position in the message.
  EXPECT_EQ(
      r::read_text<r::RestampedLine>(R"({"orderItemId":"l","orderItemId":"m"})").error().text(),
      "duplicate field `orderItemId` at line 1 column 32");
}

TEST(OrderType, DecodingCases) {
  // Ties the payload type to its command kind in one place, so a row needs only the JSON. The kind
  // reappears in the expected message.
  auto change = [](std::string_view text) {
    return intake_outcome<r::OrderChangeTypePayload>("order.change_type", Json::parse(text));
  };
  auto correct = [](std::string_view text) {
    return intake_outcome<r::OrderCorrectTypePayload>("order.correct_type", Json::parse(text));
  };
  constexpr auto changed = read_outcome<r::OrderTypeChangedPayload>;
  // The required members that follow channel, without the closing brace of the object. Rows that
  // need another beginning can join it too, as the one without channel does.
  const std::string lists =
      R"("chargesAdded":[],"chargesDropped":[],"lines":[],"changedByStaffId":"s")";
  // Left open on purpose: a row appends its extra members and closes the object itself.
  const std::string event = R"({"from":"dine_in","to":"take_away","channel":"takeaway",)" + lists;
  // One character over the limit of 4000 named in the refusal.
  const std::string long_table(4001, 't');
  // Rows that append lines or chargesAdded to the event repeat a key that is already in it with an
  // empty list. The later value is the one that counts after Json::parse, which is why the errors
  // speak of lines.0 and chargesAdded.0. The event takes the unknown key newer, while both
  // commands refuse theirs, and prices is known to change_type but not to correct_type.
  run_cases({
      {change, R"({"orderId":"o","orderType":"delivery","prices":"keep","tableId":null})", "ok"},
      {change, R"({"orderId":"o","orderType":"delivery","note":"x"})",
       "invalid order.change_type payload: unknown field `note`, expected one of `orderId`, "
       "`orderType`, `tableId`, `guestCount`, `approval`, `prices`"},
      {change, R"({"orderId":"o","orderType":"takeaway"})",
       "invalid order.change_type payload: unknown variant `takeaway`, expected one of "
       "`dine_in`, `take_away`, `delivery`"},
      {change, R"({"orderId":"o","orderType":"dine_in","prices":"Reprice"})",
       "invalid order.change_type payload: unknown variant `Reprice`, expected `keep` or "
       "`reprice`"},
      {change, R"({"orderId":"o","orderType":"dine_in","tableId":")" + long_table + R"("})",
       "order.change_type: `tableId` is over 4000 characters"},
      {change, R"({"orderId":"o","orderType":"dine_in","approval":{"staffId":"a"}})",
       "invalid order.change_type payload: missing field `pinProof`"},
      {change, R"({"orderType":"dine_in"})",
       "invalid order.change_type payload: missing field `orderId`"},
      {correct, R"({"orderId":"o","orderType":"take_away","approval":null})", "ok"},
      {correct, R"({"orderId":"o","orderType":"take_away","prices":"keep"})",
       "invalid order.correct_type payload: unknown field `prices`, expected one of `orderId`, "
       "`orderType`, `approval`"},
      {changed, event + R"(,"newer":1})", "ok"},
      {changed, R"({"from":"dine_in","to":"take_away",)" + lists + "}", "missing field `channel`"},
      {changed,
       R"({"from":"dine_in","to":"take_away","channel":"takeaway","chargesAdded":[],)"
       R"("lines":[],"changedByStaffId":"s"})",
       "missing field `chargesDropped`"},
      {changed, event + R"(,"repriced":null})", "repriced: invalid type: null, expected a boolean"},
      {changed, event + R"(,"lines":[{"orderItemId":"l"}]})", "lines.0: missing field `toGo`"},
      {changed, event + R"(,"chargesAdded":[{"chargeId":"c"}]})",
       "chargesAdded.0: missing field `label`"},
      {changed, R"(["dine_in","take_away","takeaway",[],[],[]])",
       "invalid length 6, expected struct OrderTypeChangedPayload with 12 elements"},
  });
}

TEST(OrderType, AnEventWithoutRepricedKeepsPricesAndWritesOnlyWhatItHas) {
  // Has the required members and no repriced key.
  auto read = r::read<r::OrderTypeChangedPayload>(
      Json::parse(R"({"from":"take_away","to":"delivery","channel":"delivery","chargesAdded":[],)"
                  R"("chargesDropped":[],"lines":[],"changedByStaffId":"s","priceListId":"p"})"));
  ASSERT_TRUE(read);
  // The missing flag reads as false. A null would be refused, as the table above shows, so absent
  // and null are not the same here.
  EXPECT_FALSE(read->repriced);

  // The lists and "repriced" are written also when empty or false; absent options are left out.
  r::OrderTypeChangedPayload plain{r::OrderKind::take_away, r::OrderKind::delivery,
                                   r::Channel::delivery};
  // Assigned by name because other fields lie between channel and the staff id; those keep their
  // defaults, which the two written forms below then show.
  plain.changed_by_staff_id = "s";
  // to_text follows the order of declaration, from first and the staff id last. The to_json form
  // further down holds the same members sorted, so changedByStaffId moves to the front.
  EXPECT_EQ(r::to_text(plain),
            R"({"from":"take_away","to":"delivery","channel":"delivery","chargesAdded":[],)"
            R"("chargesDropped":[],"lines":[],"repriced":false,"changedByStaffId":"s"})");
  // Stored payloads list their keys in byte order.
  EXPECT_EQ(r::to_json(plain).dump(),
            R"({"changedByStaffId":"s","channel":"delivery","chargesAdded":[],"chargesDropped":[],)"
            R"("from":"take_away","lines":[],"repriced":false,"to":"delivery"})");
}

TEST(CustomerOnOrder, DecodingCases) {
  // The commands go through the payload intake and the events through the bare reader, so the two
  // groups of rows have different message prefixes.
  auto assign = [](std::string_view text) {
    return intake_outcome<r::OrderAssignCustomerPayload>("order.assign_customer",
                                                         Json::parse(text));
  };
  auto clear = [](std::string_view text) {
    return intake_outcome<r::OrderClearCustomerPayload>("order.clear_customer", Json::parse(text));
  };
  constexpr auto assigned = read_outcome<r::OrderCustomerAssignedPayload>;
  constexpr auto cleared = read_outcome<r::OrderCustomerClearedPayload>;
  // The required members of the assigned event without braces, ready for object(), which adds the
  // extra member under test.
  const std::string customer =
      R"("customerId":"c","kind":"company","displayName":"D","assignedByStaffId":"s")";
  // An absent option may be null (groupId, priceListId), but a flag or a list may not: vatExempt
  // and restampedLines are refused when null. In the array ["c",true], places 2 and 3, the price
  // list and the restamped lines, may be missing, but the staff id at place 4 may not. The length
  // reported is therefore 4, the place of the first missing required element, and not the 2
  // elements that were given.
  run_cases({
      {assign, R"({"orderId":"o1","customerId":"c1"})", "ok"},
      {assign, R"({"orderId":"o1","customerId":"c1","note":"x"})",
       "invalid order.assign_customer payload: unknown field `note`, expected `orderId` or "
       "`customerId`"},
      {assign, R"({"orderId":"o1"})",
       "invalid order.assign_customer payload: missing field `customerId`"},
      {clear, R"({"orderId":"o1","customerId":"c1"})",
       "invalid order.clear_customer payload: unknown field `customerId`, expected `orderId`"},
      {clear, R"({"orderId":7})",
       "invalid order.clear_customer payload: invalid type: integer `7`, expected a string"},
      {assigned, object(customer, R"("note":"x","groupId":null)"), "ok"},
      {assigned, object(customer, R"("vatExempt":null)"),
       "vatExempt: invalid type: null, expected a boolean"},
      {assigned, object(customer, R"("restampedLines":null)"),
       "restampedLines: invalid type: null, expected a sequence"},
      {assigned, object(customer, R"("restampedLines":[{}])"),
       "restampedLines.0: missing field `orderItemId`"},
      {assigned, R"({"customerId":"c","kind":"company","assignedByStaffId":"s"})",
       "missing field `displayName`"},
      {cleared, R"({"customerId":"c","clearedByStaffId":"s","priceListId":null,"x":1})", "ok"},
      {cleared, R"({"customerId":"c"})", "missing field `clearedByStaffId`"},
      {cleared, R"({"customerId":"c","clearedByStaffId":"s","priceListReselected":"yes"})",
       "priceListReselected: invalid type: string \"yes\", expected a boolean"},
      {cleared, R"(["c",true])",
       "invalid length 4, expected struct OrderCustomerClearedPayload with 5 elements"},
  });
}

TEST(CustomerOnOrder, WrittenForms) {
  // Carries just the four required members. The display name is outside ASCII and must come out
  // below as the same character, not as an escape.
  auto read = r::read<r::OrderCustomerAssignedPayload>(Json::parse(
      R"({"customerId":"c","kind":"individual","displayName":"∅","assignedByStaffId":"s"})"));
  ASSERT_TRUE(read);
  // The three flags and the list are absent from the input, so these lines pin what absence means:
  // false and empty.
  EXPECT_FALSE(read->vat_exempt);
  EXPECT_FALSE(read->offers_vat_exemption);
  EXPECT_FALSE(read->price_list_reselected);
  EXPECT_TRUE(read->restamped_lines.empty());

  // The two flags are always written, "offersVatExemption" only when true, no option as null.
  EXPECT_EQ(r::to_text(*read),
            R"({"customerId":"c","kind":"individual","displayName":"∅","vatExempt":false,)"
            R"("priceListReselected":false,"assignedByStaffId":"s"})");
  // From here the members that were left out above are filled one by one, to see them appear in
  // the sorted form.
  read->offers_vat_exemption = true;
  read->group_id = "g";
  // A restamped line with just its id and rate. The rate 0 is written as "vatBp":0, and the
  // members not given leave no key.
  read->restamped_lines = {{"l", 0}};
  EXPECT_EQ(r::to_json(*read).dump(),
            R"({"assignedByStaffId":"s","customerId":"c","displayName":"∅","groupId":"g",)"
            R"("kind":"individual","offersVatExemption":true,"priceListReselected":false,)"
            R"("restampedLines":[{"orderItemId":"l","vatBp":0}],"vatExempt":false})");

  // The empty list of restamped lines and the missing price list are left out, while the flag and
  // the staff id are written.
  EXPECT_EQ(r::to_text(r::OrderCustomerClearedPayload{"c", true, std::nullopt, {}, "s"}),
            R"({"customerId":"c","priceListReselected":true,"clearedByStaffId":"s"})");
}

TEST(VatExemption, DecodingCases) {
  // Parses inside the lambda, so the rows stay plain text for commands and events alike.
  auto apply = [](std::string_view text) {
    return intake_outcome<r::OrderApplyVatExemptionPayload>("order.apply_vat_exemption",
                                                            Json::parse(text));
  };
  auto remove = [](std::string_view text) {
    return intake_outcome<r::OrderRemoveVatExemptionPayload>("order.remove_vat_exemption",
                                                             Json::parse(text));
  };
  constexpr auto applied = read_outcome<r::OrderVatExemptionAppliedPayload>;
  constexpr auto removed = read_outcome<r::OrderVatExemptionRemovedPayload>;
  constexpr auto verification = read_outcome<r::VatExemptionVerification>;
  // Lacks removesVat, which the command requires. One row uses it bare to get the missing-field
  // message; the others supply the member through object().
  const std::string command = R"("orderId":"o","basis":"other","reference":"R")";
  // Built the same way for the event: removesVat is left for the rows to add.
  const std::string event = R"("basis":"b","reference":"r","appliedByStaffId":"s")";
  // The money check looks at keys by name before the reader runs. vatRemovedMinor is no field of
  // this command, yet 0.5 in it is answered by that check and not as an unknown field. The
  // verification record refuses unknown keys even inside the applied event, which itself skips
  // newer. In ["b","r",true] the places 3 and 4 may be missing, but the staff id at 5 may not, so
  // the length reported is 5.
  run_cases({
      {apply, object(command, R"("removesVat":false,"verification":null)"), "ok"},
      {apply, object(command),
       "invalid order.apply_vat_exemption payload: missing field `removesVat`"},
      {apply, object(command, R"("removesVat":true,"verification":{"outcome":"verified","x":1})"),
       "invalid order.apply_vat_exemption payload: unknown field `x`, expected one of `outcome`, "
       "`source`, `checkedAt`, `detail`"},
      {apply, object(command, R"("removesVat":true,"vatRemovedMinor":0.5)"),
       "order.apply_vat_exemption: `vatRemovedMinor` is too large to be money (or is not a "
       "whole number)"},
      {apply, object(command, R"("removesVat":true,"extra":1)"),
       "invalid order.apply_vat_exemption payload: unknown field `extra`, expected one of "
       "`orderId`, `basis`, `reference`, `removesVat`, `verification`, `approval`"},
      {remove, R"({"orderId":"o","approval":{"staffId":"a","pinProof":"p"}})", "ok"},
      {remove, R"({"orderId":"o","reason":"x"})",
       "invalid order.remove_vat_exemption payload: unknown field `reason`, expected `orderId` "
       "or `approval`"},
      {verification, R"({"outcome":"verified"})", "ok"},
      {verification, R"({"source":"registry"})", "missing field `outcome`"},
      {applied, object(event, R"("removesVat":true,"newer":1)"), "ok"},
      {applied, object(event), "missing field `removesVat`"},
      {applied, object(event, R"("removesVat":true,"verification":{"outcome":"by_hand","who":1})"),
       "verification: unknown field `who`, expected one of `outcome`, `source`, `checkedAt`, "
       "`detail`"},
      {applied, R"(["b","r",true])",
       "invalid length 5, expected struct OrderVatExemptionAppliedPayload with 7 elements"},
      {removed, R"({"removedByStaffId":"s","restampedLines":[]})", "ok"},
      {removed, R"({"restampedLines":[{"orderItemId":"l"}]})", "missing field `removedByStaffId`"},
  });
}

TEST(VatExemption, WrittenForms) {
  // The check record is stored on the order row as its own text: declared order, absent keys out.
  const r::VatExemptionVerification check{"verified", "registry", "2025-03-01T10:00:00Z",
                                          R"({"id":1})"};
  // The detail is stored as a string that happens to contain JSON, so its quotes are escaped and
  // it is not merged into the record as an object.
  EXPECT_EQ(r::to_text(check),
            R"({"outcome":"verified","source":"registry","checkedAt":"2025-03-01T10:00:00Z",)"
            R"("detail":"{\"id\":1}"})");
  // The source and the detail are none and leave no key; the order of the remaining members does
  // not change.
  EXPECT_EQ(r::to_text(r::VatExemptionVerification{"by_hand", std::nullopt, "t", std::nullopt}),
            R"({"outcome":"by_hand","checkedAt":"t"})");

  // Not const, since the second half of the test adds a verification to the same record.
  r::OrderVatExemptionAppliedPayload applied{"b", "r", false, std::nullopt, {}, "s", std::nullopt};
  // A false removesVat is written, as the reader requires the key. The missing verification, the
  // empty list and the last option are left out.
  EXPECT_EQ(r::to_json(applied).dump(),
            R"({"appliedByStaffId":"s","basis":"b","reference":"r","removesVat":false})");
  // Gives the outcome alone and leaves the other members at none, so the nested object has a
  // single key.
  applied.verification = r::VatExemptionVerification{"unverified"};
  EXPECT_EQ(r::to_json(applied)["verification"].dump(), R"({"outcome":"unverified"})");
}

TEST(BillSplit, DecodingCases) {
  // These are all event-side records, so they go to the reader directly and no command kind is
  // involved.
  constexpr auto check = read_outcome<r::StampedCheck>;
  constexpr auto check_line = read_outcome<r::StampedCheckLine>;
  constexpr auto split = read_outcome<r::OrderSplitEventPayload>;
  constexpr auto unsplit = read_outcome<r::OrderUnsplitEventPayload>;
  constexpr auto into_orders = read_outcome<r::OrderSplitIntoOrdersPayload>;
  constexpr auto undone = read_outcome<r::OrderSplitUndonePayload>;
  // The staff id of a split may be absent from the object but needs its place in the array:
  // {"checks":[]} passes and [[]] is refused at length 1, while [[],null] is fine. The same holds
  // for unsplit, where {} passes and [] does not. A check may omit its lines but not give them as
  // null. For the undone split, the 1 in childOrderIds.1 is the index of the bad element, counted
  // from 0.
  run_cases({
      {check, R"({"checkId":"k","kind":"amount","amountMinor":500,"seq":0,"extra":1})", "ok"},
      {check, R"({"checkId":"k","kind":"line","amountMinor":500})", "missing field `seq`"},
      {check, R"({"checkId":"k","kind":"line","amountMinor":500,"seq":0,"lines":null})",
       "lines: invalid type: null, expected a sequence"},
      {check,
       R"({"checkId":"k","kind":"line","amountMinor":500,"seq":0,"lines":[{"orderItemId":"l","qty":1}]})",
       "lines.0: missing field `amountMinor`"},
      {check_line, R"(["l",1])",
       "invalid length 2, expected struct StampedCheckLine with 3 elements"},
      {split, R"({"splitByStaffId":"s"})", "missing field `checks`"},
      {split, R"({"checks":[]})", "ok"},
      {split, R"([[]])",
       "invalid length 1, expected struct OrderSplitEventPayload with 2 elements"},
      {split, R"([[],null])", "ok"},
      {unsplit, R"({})", "ok"},
      {unsplit, R"([])",
       "invalid length 0, expected struct OrderUnsplitEventPayload with 1 elements"},
      {into_orders, R"({"splitByStaffId":null})", "missing field `childOrderIds`"},
      {into_orders, R"([["c1"],"s","x"])", "invalid length 3, expected fewer elements in array"},
      {undone, R"({"childOrderIds":["c1",2]})",
       "childOrderIds.1: invalid type: integer `2`, expected a string"},
      {undone, R"([["c1"]])",
       "invalid length 1, expected struct OrderSplitUndonePayload with 2 elements"},
  });
}

TEST(BillSplit, WrittenForms) {
  // An amount check writes its empty lines and leaves out what it has not got; the staff id is
  // written as null when none.
  const r::OrderSplitEventPayload split{{r::StampedCheck{"k", "amount", 500, std::nullopt, 0}},
                                        std::nullopt};
  // The seq of 0 and the empty lines are written in the check, and the option given as nullopt is
  // not.
  EXPECT_EQ(r::to_text(split),
            R"({"checks":[{"checkId":"k","kind":"amount","amountMinor":500,"seq":0,"lines":[]}],)"
            R"("splitByStaffId":null})");
  // The same check without its lines key. It has to equal the one built above, so an absent list
  // and an empty one mean the same when read.
  auto without_lines = r::read<r::StampedCheck>(
      Json::parse(R"({"checkId":"k","kind":"amount","amountMinor":500,"seq":0})"));
  ASSERT_TRUE(without_lines);
  // Compares against the element inside split, so the expected values are stated in one place.
  EXPECT_EQ(*without_lines, split.checks[0]);

  // Child orders keep the order in which they are given; sorting applies to the keys.
  EXPECT_EQ(r::to_json(r::OrderSplitUndonePayload{{"c1", "c2"}, "s"}).dump(),
            R"({"childOrderIds":["c1","c2"],"unsplitByStaffId":"s"})");
  // A default record still writes its one key, with null for the missing staff id. The array form
  // [] is refused above for lacking that same place.
  EXPECT_EQ(r::to_text(r::OrderUnsplitEventPayload{}), R"({"unsplitByStaffId":null})");
}

}  // namespace order_change_records_test
