// Decoding and writing the payment, refund, return, receipt-print and register records.
#include <gtest/gtest.h>

#include "engine/payload.hpp"
#include "records/payments.hpp"
#include "records/register.hpp"
#include "support/orders.hpp"

namespace payment_records_test {

namespace records = corvanto::records;
using records::Json;

// A command payload as a handler receives it: the refusal's message, or "ok".
template <class P>
std::string command(const char* kind, const char* payload) {
  // The reader gets a whole command instead of a bare payload, because the refusal text begins
  // with the command's kind, as in `tender.apply: ...` or `invalid tender.apply payload: ...`.
  auto got = corvanto::engine::parse_payload<P>(
      corvanto::support::till_command(kind, Json::parse(payload)));
  // Only the fact of decoding is reported. A row that expects "ok" says nothing of the values
  // read, so defaults and positions are compared separately after the table.
  if (got) return "ok";
  // The pointer is null when the error is something other than a refusal, so it is tested before
  // its code is read.
  const auto* refusal = got.error().rejection();
  // Both a non-refusal and a refusal with another code become one fixed text that no row expects.
  // Every row with a message therefore also pins the code to Invariant.
  if (!refusal || refusal->code != records::RejectionCode::Invariant) return "not an INVARIANT";
  return refusal->message;
}

// A stored event payload as the projection reads it.
template <class P>
std::string stored(const char* payload) {
  // The record is read directly, without the command intake, so these messages have no `invalid
  // ... payload:` prefix and neither the money bounds nor the text length limit is applied by this
  // helper.
  auto got = records::read<P>(Json::parse(payload));
  return got ? "ok" : got.error().text();
}

// One row of a table: the text a helper returned and the text it should equal.
struct Case {
  // Owned, because the helpers return a temporary string.
  std::string got;
  // Only a pointer, so the text must outlive the call to expect_all: a literal, or a named string
  // in the calling test.
  const char* want;
};

// The whole list is built before the loop starts, so every decode has already run when the first
// comparison is made. A crash inside a reader thus shows no row number.
void expect_all(std::initializer_list<Case> cases) {
  int row = 0;
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch. The row number counts from 0 in list
    // order, so inserting a row shifts the numbers after it. Comparing a std::string with a char
    // pointer compares the characters, not the addresses.
    EXPECT_EQ(c.got, c.want) << "row " << row;
    ++row;
  }
}

// The order here is the order in which the message lists the variants, so it has to change
// together with the reader's table of methods.
constexpr const char* kEnumList =
    "expected one of `cash`, `card`, `platform`, `other`, `deposit`";

// Commands and stored events are held to different rules in one table: a command refuses a key it
// does not know, an event skips it. The row with 4001 characters also leaves out `amountMinor`,
// yet gets the length message and not `missing field`, which shows that the intake's check runs
// first. 4001 is one past the limit, and 9007199254740992 is 2^53, which is already refused as
// money.
TEST(PaymentRecords, DecodingMessages) {
  using records::RefundApplyPayload;
  using records::RefundAppliedPayload;
  using records::TenderAddTipPayload;
  using records::TenderApplyPayload;
  using records::TenderAppliedPayload;
  using records::TenderSetTipPayload;
  using records::TenderTipSetPayload;
  const char* apply = "tender.apply";
  // Kept in a named local because the row holds only its c_str(). A temporary built inside the
  // list would be gone by the time the loop compares it.
  const std::string unknown_method =
      std::string("invalid tender.apply payload: unknown variant `Cash`, ") + kEnumList;
  // In the array form the reported length is the index of the first required element that is not
  // there, not the number given. `["o"]` has one element, but checkId at index 1 may be missing
  // and method at index 2 may not, so the message says 2. In the same way nine elements of
  // TenderAppliedPayload give 12, since indexes 9 to 11 may be left off and the staff id at 12 may
  // not. A wrongly typed approval is shown as `***`, while a wrong method is quoted as it came.
  expect_all({
      // Optional amounts: absent is 0, null refused; optional texts: null is none.
      {command<TenderApplyPayload>(apply, R"({"orderId":"o","method":"cash","amountMinor":5})"),
       "ok"},
      {command<TenderApplyPayload>(
           apply, R"({"orderId":"o","method":"cash","amountMinor":5,"tipMinor":null})"),
       "invalid tender.apply payload: invalid type: null, expected i64"},
      {command<TenderApplyPayload>(apply, R"({"orderId":"o","checkId":null,"methodId":null,
           "platform":null,"method":"card","amountMinor":5})"),
       "ok"},
      {command<TenderApplyPayload>(
           apply, R"({"orderId":"o","method":"cash","amountMinor":5,"note":"x"})"),
       "invalid tender.apply payload: unknown field `note`, expected one of `orderId`, "
       "`checkId`, `method`, `methodId`, `platform`, `amountMinor`, `tipMinor`, "
       "`surchargeMinor`"},
      {command<TenderApplyPayload>(apply, R"({"method":"cash","amountMinor":5})"),
       "invalid tender.apply payload: missing field `orderId`"},
      // The method: lower case only; the one-member object form; nothing else.
      {command<TenderApplyPayload>(apply, R"({"orderId":"o","method":"Cash","amountMinor":5})"),
       unknown_method.c_str()},
      {command<TenderApplyPayload>(
           apply, R"({"orderId":"o","method":{"card":null},"amountMinor":5})"),
       "ok"},
      {command<TenderApplyPayload>(
           apply, R"({"orderId":"o","method":{"card":null,"cash":null},"amountMinor":5})"),
       "invalid tender.apply payload: invalid value: map, expected map with a single key"},
      {command<TenderApplyPayload>(
           apply, R"({"orderId":"o","method":{"card":1},"amountMinor":5})"),
       "invalid tender.apply payload: invalid type: integer `1`, expected unit"},
      {command<TenderApplyPayload>(apply, R"({"orderId":"o","method":7,"amountMinor":5})"),
       "invalid tender.apply payload: invalid type: integer `7`, expected string or map"},
      // The array form: trailing optional values may be left off, required ones may not.
      {command<TenderApplyPayload>(apply, R"(["o", null, "cash", null, null, 500])"), "ok"},
      {command<TenderApplyPayload>(apply, R"(["o"])"),
       "invalid tender.apply payload: invalid length 2, expected struct TenderApplyPayload "
       "with 8 elements"},
      {command<TenderApplyPayload>(apply, R"(["o", null, "cash", null, null, 5, 0, 0, 9])"),
       "invalid tender.apply payload: invalid length 9, expected fewer elements in array"},
      {command<TenderApplyPayload>(apply, R"("o")"),
       "invalid tender.apply payload: invalid type: string \"o\", expected struct "
       "TenderApplyPayload"},
      // The intake's own checks come before decoding.
      {command<TenderApplyPayload>(apply, R"({"orderId":"o","method":"cash","amountMinor":5.5})"),
       "tender.apply: `amountMinor` is too large to be money (or is not a whole number)"},
      {command<TenderApplyPayload>(
           apply, R"({"orderId":"o","method":"cash","amountMinor":9007199254740992})"),
       "tender.apply: `amountMinor` is too large to be money (or is not a whole number)"},
      {command<TenderAddTipPayload>(
           "tender.add_tip", (R"({"tenderId":")" + std::string(4001, 't') + R"("})").c_str()),
       "tender.add_tip: `tenderId` is over 4000 characters"},
      // Two-key records name both keys with "or".
      {command<TenderAddTipPayload>("tender.add_tip",
                                    R"({"tenderId":"t","amountMinor":1,"x":0})"),
       "invalid tender.add_tip payload: unknown field `x`, expected `tenderId` or "
       "`amountMinor`"},
      {command<TenderSetTipPayload>("tender.set_tip",
                                    R"({"tenderId":"t","amountMinor":1,"approval":5})"),
       "invalid tender.set_tip payload: invalid type: integer `***`, expected struct Approval"},
      {command<TenderSetTipPayload>("tender.set_tip",
                                    R"({"tenderId":"t","amountMinor":1,"approval":null})"),
       "ok"},
      // Refunds: the reason is required (empty is fine), unknown keys refused.
      {command<RefundApplyPayload>("refund.apply", R"({"originalTenderId":"t","amountMinor":1})"),
       "invalid refund.apply payload: missing field `reason`"},
      {command<RefundApplyPayload>("refund.apply",
                                   R"({"originalTenderId":"t","amountMinor":1,"reason":"",
                                       "tipMinor":1})"),
       "invalid refund.apply payload: unknown field `tipMinor`, expected one of "
       "`originalTenderId`, `amountMinor`, `reason`, `approval`, `method`, `methodId`"},
      {command<RefundApplyPayload>("refund.apply", R"(["t", 1, ""])"), "ok"},
      {command<RefundApplyPayload>("refund.apply", R"(["t", 1])"),
       "invalid refund.apply payload: invalid length 2, expected struct RefundApplyPayload "
       "with 6 elements"},
      // Stored events: unknown keys skipped, older events without rounding or surcharge read.
      {stored<TenderAppliedPayload>(R"({"tenderId":"t","method":"cash","amountMinor":5,
           "tipMinor":0,"changeMinor":0,"appliedByStaffId":"s","newer":true})"),
       "ok"},
      {stored<TenderAppliedPayload>(R"({"tenderId":"t","method":"cash","amountMinor":5,
           "tipMinor":0,"appliedByStaffId":"s"})"),
       "missing field `changeMinor`"},
      {stored<TenderAppliedPayload>(R"(["t", null, "cash", null, null, null, 5, 0, 0])"),
       "invalid length 12, expected struct TenderAppliedPayload with 13 elements"},
      {stored<TenderTipSetPayload>(R"({"tenderId":"t","amountMinor":1,"setByStaffId":"s"})"),
       "missing field `previousMinor`"},
      {stored<RefundAppliedPayload>(R"({"refundId":"r","originalTenderId":"t","method":"card",
           "amountMinor":5,"refundedByStaffId":"s"})"),
       "missing field `reason`"},
      {stored<RefundAppliedPayload>(R"(["r", "t", "card", null, 5])"),
       "invalid length 6, expected struct RefundAppliedPayload with 9 elements"},
  });

  // The table showed only that changeMinor is required. This event has it but lacks the rounding
  // and surcharge keys, and the values they take are checked here.
  auto applied = records::read<TenderAppliedPayload>(Json::parse(
      R"({"tenderId":"t","method":"cash","amountMinor":5,"tipMinor":0,"changeMinor":0,
          "appliedByStaffId":"s"})"));
  // Fatal, because the next lines dereference the result.
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->rounding_minor, 0);
  EXPECT_EQ(applied->surcharge_minor, 0);
  // Six of the eight elements are given, so tipMinor and surchargeMinor at indexes 6 and 7 must
  // come out as 0, and 500 must land in amountMinor at index 5.
  auto from_array = corvanto::engine::parse_payload<TenderApplyPayload>(
      corvanto::support::till_command("tender.apply",
                                      Json::parse(R"(["o",null,"cash",null,null,500])")));
  ASSERT_TRUE(from_array);
  // The parentheses around the braced record are needed: the preprocessor splits macro arguments
  // at commas inside braces, but not inside parentheses.
  EXPECT_EQ(*from_array,
            (TenderApplyPayload{"o", {}, records::TenderMethod::cash, {}, {}, 500, 0, 0}));
}

// An empty optional leaves no key at all, but a zero amount or an empty text is still written. The
// difference matters on reading, where an absent changeMinor or reason is an error.
TEST(PaymentRecords, WrittenPayloadsLeaveOutNoneAndListKeysInByteOrder) {
  // Initialised by position, so the order of the struct's members counts. The four zeros after the
  // amount 500 are tip, change, rounding and surcharge.
  records::TenderAppliedPayload bare{"t", {}, records::TenderMethod::other, {}, {}, {},
                                     500, 0, 0, 0, 0, {}, "s"};
  // The expected text is exact, so a new member that is written even when unset would change it
  // and fail here.
  EXPECT_EQ(records::to_json(bare).dump(),
            R"({"amountMinor":500,"appliedByStaffId":"s","changeMinor":0,"method":"other",)"
            R"("roundingMinor":0,"surchargeMinor":0,"tenderId":"t","tipMinor":0})");

  // Every optional is set and the non-zero amounts all differ (500, 20, -2, 30), so two swapped
  // members would show in the text.
  records::TenderAppliedPayload full{"t", "c", records::TenderMethod::card, "visa", "manual",
                                     "p", 500, 20,  0, -2, 30, "Card fee", "s"};
  const auto json = records::to_json(full);
  // Byte order compares character by character: `changeMinor` comes before `checkId` because `a`
  // sorts before `e` in the third place.
  EXPECT_EQ(json.dump(),
            R"({"amountMinor":500,"appliedByStaffId":"s","changeMinor":0,"checkId":"c",)"
            R"("fiscalPath":"manual","method":"card","methodId":"visa","platform":"p",)"
            R"("roundingMinor":-2,"surchargeLabel":"Card fee","surchargeMinor":30,)"
            R"("tenderId":"t","tipMinor":20})");
  // The left side is a result, not a record, so the comparison fails both when reading fails and
  // when any compared member differs.
  EXPECT_EQ(records::read<records::TenderAppliedPayload>(json), full);

  // Zero amounts and an empty reason are used on purpose here as edge values, with the optional
  // members left unset.
  records::RefundAppliedPayload refund{"r", "t", records::TenderMethod::cash, {}, 0, 0, "",
                                       "s", {}};
  // The empty reason is still written, because a stored refund without that key cannot be read
  // back. `refundId` precedes `refundedByStaffId` since upper case letters sort before lower case
  // ones in byte order.
  EXPECT_EQ(records::to_json(refund).dump(),
            R"({"amountMinor":0,"method":"cash","originalTenderId":"t","reason":"",)"
            R"("refundId":"r","refundedByStaffId":"s","roundingMinor":0})");
  // A tip set to 300 where it was 100, with both optional members left empty.
  records::TenderTipSetPayload tip{"t", 300, 100, {}, "s", {}};
  // contains() is true even for a key whose value is null, so these two checks demand that the key
  // itself is missing.
  EXPECT_FALSE(records::to_json(tip).contains("reason"));
  EXPECT_FALSE(records::to_json(tip).contains("approvedByStaffId"));
}

// Strictness differs by command here: the register and cash commands refuse undeclared keys, while
// the drawer and training commands skip them. Turning one kind into the other changes which tills'
// payloads are accepted, so both are pinned.
TEST(RegisterRecords, DecodingMessages) {
  using records::CashMovePayload;
  using records::CashMovedPayload;
  using records::DrawerRecordOpenPayload;
  using records::RegisterClosePayload;
  using records::RegisterClosedPayload;
  using records::RegisterOpenPayload;
  using records::RegisterOpenedPayload;
  using records::TrainingEndPayload;
  const char* move = "cash.move";
  // Kinds are matched letter for letter: `no-sale` with a hyphen fails although `no_sale` is in
  // the list. The name points at a literal, which lives for the whole program, so a row may hold
  // the pointer.
  const char* unknown_kind =
      "invalid cash.move payload: unknown variant `no-sale`, expected one of `pay_in`, `drop`, "
      "`payout`, `no_sale`";
  // The wording `with 1 elements` is the reader's fixed phrase and does not follow the count. For
  // RegisterClosedPayload the array `["s", 1, 1, 0, null]` gives length 5: index 4 was given as
  // null, which is allowed there, and the staff id at index 5 is required. `-1.5` gets the same
  // money message as a number that is too large, because one check covers both.
  expect_all({
      {command<RegisterOpenPayload>("register.open", R"({"openingFloatMinor":1000})"), "ok"},
      {command<RegisterOpenPayload>("register.open", R"({"openingFloatMinor":1000,"x":1})"),
       "invalid register.open payload: unknown field `x`, expected `openingFloatMinor`"},
      {command<RegisterOpenPayload>("register.open", R"([])"),
       "invalid register.open payload: invalid length 0, expected struct RegisterOpenPayload "
       "with 1 elements"},
      {command<RegisterClosePayload>("register.close", R"([900])"), "ok"},
      {command<RegisterClosePayload>("register.close",
                                     R"({"countedMinor":900,"zReportRef":null,"y":1})"),
       "invalid register.close payload: unknown field `y`, expected one of `countedMinor`, "
       "`zReportRef`, `openOrdersNote`"},
      {command<CashMovePayload>(move, R"({"kind":"no_sale","amountMinor":0,"reason":"r"})"),
       "ok"},
      {command<CashMovePayload>(move, R"({"kind":"no-sale","amountMinor":0,"reason":"r"})"),
       unknown_kind},
      {command<CashMovePayload>(move, R"({"kind":"Pay_in","amountMinor":1,"reason":"r"})"),
       "invalid cash.move payload: unknown variant `Pay_in`, expected one of `pay_in`, `drop`, "
       "`payout`, `no_sale`"},
      {command<CashMovePayload>(move,
                                R"({"kind":"drop","amountMinor":1,"reason":"r","note":"n"})"),
       "invalid cash.move payload: unknown field `note`, expected one of `kind`, "
       "`amountMinor`, `reason`"},
      {command<CashMovePayload>(move, R"({"kind":"drop","amountMinor":1})"),
       "invalid cash.move payload: missing field `reason`"},
      {command<CashMovePayload>(move, R"({"kind":"drop","amountMinor":-1.5,"reason":"r"})"),
       "cash.move: `amountMinor` is too large to be money (or is not a whole number)"},
      {command<CashMovePayload>(
           move, (R"({"kind":"drop","amountMinor":1,"reason":")" + std::string(4001, 'r') + R"("})")
                     .c_str()),
       "cash.move: `reason` is over 4000 characters"},
      // Drawer and training commands ignore what they do not know.
      {command<DrawerRecordOpenPayload>("drawer.record_open", R"({"trigger":"test","x":1})"),
       "ok"},
      {command<DrawerRecordOpenPayload>("drawer.record_open", R"({"trigger":null})"),
       "invalid drawer.record_open payload: invalid type: null, expected a string"},
      {command<TrainingEndPayload>("training.end",
                                   R"({"startedAt":"a","endedAt":"b","extra":[1]})"),
       "ok"},
      {command<TrainingEndPayload>("training.end", R"({"startedAt":"a"})"),
       "invalid training.end payload: missing field `endedAt`"},
      // Stored events.
      {stored<RegisterOpenedPayload>(R"({"sessionId":"s","openingFloatMinor":0,
           "openedByStaffId":"a","deviceId":"d","currencyDigits":null})"),
       "ok"},
      {stored<RegisterOpenedPayload>(R"({"sessionId":"s","openingFloatMinor":0,
           "openedByStaffId":"a"})"),
       "missing field `deviceId`"},
      {stored<RegisterClosedPayload>(R"({"sessionId":"s","countedMinor":1,"expectedMinor":1,
           "overShortMinor":0,"closedByStaffId":"a"})"),
       "ok"},
      {stored<RegisterClosedPayload>(R"(["s", 1, 1, 0, null])"),
       "invalid length 5, expected struct RegisterClosedPayload with 11 elements"},
      {stored<CashMovedPayload>(R"({"movementId":"m","sessionId":"s","kind":"payout",
           "amountMinor":1,"reason":"r"})"),
       "missing field `movedByStaffId`"},
  });

  // The last two members are optional and left empty, so four of the six appear in the text.
  records::RegisterOpenedPayload opened{"s", 1000, "a", "d", {}, {}};
  EXPECT_EQ(records::to_json(opened).dump(),
            R"({"deviceId":"d","openedByStaffId":"a","openingFloatMinor":1000,"sessionId":"s"})");
  // Counted 900 against expected 1000 makes the difference -100. Of the last two members, 5000 and
  // 0 are the running totals of payments and refunds.
  records::RegisterClosedPayload closed{"s", 900, 1000, -100, {}, "a", {}, {}, {}, 5000, 0};
  // grandRefundsMinor is written as 0 because it was given, while the empty members before it
  // leave no key. A stored close without either total is still readable, as the table above shows.
  EXPECT_EQ(records::to_json(closed).dump(),
            R"({"closedByStaffId":"a","countedMinor":900,"expectedMinor":1000,)"
            R"("grandPaymentsMinor":5000,"grandRefundsMinor":0,"overShortMinor":-100,)"
            R"("sessionId":"s"})");
  // With its second member empty, the record is written with the trigger alone.
  EXPECT_EQ(records::to_json(records::DrawerOpenedPayload{"test", {}}).dump(),
            R"({"trigger":"test"})");
}

// Nested records take part here: errors from inside `lines` and `refunds` come out with the same
// bare text as errors of the outer record, without saying which element failed.
TEST(ReturnAndReceiptRecords, DecodingMessages) {
  using records::ReceiptRecordPrintPayload;
  using records::ReturnAppliedPayload;
  const char* print = "receipt.record_print";
  // The kind of a print is read as free text, so `Original` decodes, while the number 1 fails
  // because it is not a string. The restock row has `restock` but not `restocked`: these are two
  // separate keys and both are required. An array of seven elements stops at index 7, the staff
  // id, so the message says 7; only the approver at index 8 may be left off.
  expect_all({
      {command<ReceiptRecordPrintPayload>(print, R"({"orderId":"o","kind":"copy","x":1})"), "ok"},
      // The handler, not the reader, knows the kinds.
      {command<ReceiptRecordPrintPayload>(print, R"(["o","Original"])"), "ok"},
      {command<ReceiptRecordPrintPayload>(print, R"(["o"])"),
       "invalid receipt.record_print payload: invalid length 1, expected struct "
       "ReceiptRecordPrintPayload with 2 elements"},
      {command<ReceiptRecordPrintPayload>(print, R"(["o","copy","x"])"),
       "invalid receipt.record_print payload: invalid length 3, expected fewer elements in "
       "array"},
      {command<ReceiptRecordPrintPayload>(print, R"({"orderId":"o","kind":1})"),
       "invalid receipt.record_print payload: invalid type: integer `1`, expected a string"},
      {command<ReceiptRecordPrintPayload>(
           print, (R"({"kind":"copy","orderId":")" + std::string(4001, 'o') + R"("})").c_str()),
       "receipt.record_print: `orderId` is over 4000 characters"},
      // The return event: every key required but the approver; inside a refund, methodId and
      // roundingMinor may be absent.
      {stored<ReturnAppliedPayload>(R"({"returnId":"r","lines":[],"refunds":[{"refundId":"f",
           "originalTenderId":"t","method":"cash","amountMinor":5}],"reason":"x",
           "saleBusinessDate":"2025-03-01","windowDays":30,"beyondWindow":false,
           "returnedByStaffId":"s","more":1})"),
       "ok"},
      {stored<ReturnAppliedPayload>(R"({"returnId":"r","lines":[{"orderItemId":"l",
           "qtyMilli":1000,"restock":true}],"refunds":[],"reason":"x",
           "saleBusinessDate":"2025-03-01","windowDays":30,"beyondWindow":false,
           "returnedByStaffId":"s"})"),
       "missing field `restocked`"},
      {stored<ReturnAppliedPayload>(R"({"returnId":"r","lines":[],"refunds":[{"refundId":"f",
           "originalTenderId":"t","method":"voucher","amountMinor":5}],"reason":"x",
           "saleBusinessDate":"2025-03-01","windowDays":30,"beyondWindow":false,
           "returnedByStaffId":"s"})"),
       "unknown variant `voucher`, expected one of `cash`, `card`, `platform`, `other`, "
       "`deposit`"},
      {stored<ReturnAppliedPayload>(R"({"returnId":"r","lines":[],"refunds":[],"reason":"x",
           "saleBusinessDate":"2025-03-01","windowDays":30,"returnedByStaffId":"s"})"),
       "missing field `beyondWindow`"},
      {stored<ReturnAppliedPayload>(R"(["r", [], [], "x", "2025-03-01", 30, false])"),
       "invalid length 7, expected struct ReturnAppliedPayload with 9 elements"},
  });

  // Outer braces follow the member order, inner ones build one line with one restocked movement
  // and one refund. The line returns 500 but restocks 750, so neither writing nor reading compares
  // the two quantities.
  records::ReturnAppliedPayload returned{"r",
                                         {{"l", 500, true, {{"m", "u", 750}}}},
                                         {{"f", "t", records::TenderMethod::card, {}, 400, 0}},
                                         "x",
                                         "2025-03-01",
                                         30,
                                         false,
                                         "s",
                                         {}};
  // Keys are sorted at every depth, not just the outermost: the movement is given as `m`, `u`, 750
  // but written as movementId, qtyMilli, stockUnitId. The refund's roundingMinor of 0 is written
  // although the reader can do without it, and its unset methodId is left out.
  EXPECT_EQ(records::to_json(returned).dump(),
            R"({"beyondWindow":false,"lines":[{"orderItemId":"l","qtyMilli":500,"restock":true,)"
            R"("restocked":[{"movementId":"m","qtyMilli":750,"stockUnitId":"u"}]}],"reason":"x",)"
            R"("refunds":[{"amountMinor":400,"method":"card","originalTenderId":"t",)"
            R"("refundId":"f","roundingMinor":0}],"returnId":"r","returnedByStaffId":"s",)"
            R"("saleBusinessDate":"2025-03-01","windowDays":30})");
  // Equality here covers the nested lists too, so a movement or refund lost on the way would fail
  // it.
  EXPECT_EQ(records::read<records::ReturnAppliedPayload>(records::to_json(returned)), returned);
  EXPECT_EQ(records::to_json(records::ReceiptPrintedPayload{"copy"}).dump(), R"({"kind":"copy"})");
}

}  // namespace payment_records_test
