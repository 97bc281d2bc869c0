// Reading and writing the line payloads: new lines, voids and comps, line changes, discounts and
// lines moving between orders.
#include <gtest/gtest.h>

#include "engine/payload.hpp"
#include "records/lines.hpp"

namespace line_records_test {

namespace records = corvanto::records;
namespace engine = corvanto::engine;
using records::Json;

// What the payload intake answers for a command: "ok" or the refusal's message (always INVARIANT).
template <class P>
std::string intake(std::string_view kind, Json payload) {
  // The envelope around the payload is fixed; kind and payload are what vary. The kind has to be
  // copied into a string because the command holds its own, and it comes back in the messages, as
  // in "invalid item.add payload".
  records::Command command{"cmd-1", std::string(kind), "dev-1", "s1", "2025-03-01T10:00:00Z",
                           std::move(payload)};
  // P and the command's kind are passed separately and nothing here ties them together, so a case
  // must name a matching pair.
  auto got = engine::parse_payload<P>(command);
  if (got) return "ok";
  // An error that is not a refusal gets a fixed text which matches no expected message. The check
  // must come before the next line, which dereferences the rejection.
  if (!got.error().is_rejected()) return "not a refusal";
  // The reference points into got, which lives until the function returns; the message is copied
  // out on return.
  const auto& rejection = *got.error().rejection();
  // A wrong code replaces the message, so a case with the right words but another code still
  // fails.
  if (rejection.code != records::RejectionCode::Invariant) return "not INVARIANT";
  return rejection.message;
}

// What reading an event payload answers: "ok" or the reader's message.
template <class P>
std::string reading(std::string_view text) {
  // Goes straight to the record's reader without a command around it, so messages come without the
  // "invalid ... payload" prefix.
  auto got = records::read<P>(Json::parse(text));
  return got ? std::string("ok") : got.error().text();
}

// The decode pointer fits both command_of<P> and reading<P>, so one table can mix commands with
// events. What text holds depends on it: "kind|payload" for command_of, bare JSON for reading.
struct Case {
  std::string (*decode)(std::string_view);
  const char* text;
  const char* expected;
};

// Cuts at the first bar, so a later bar inside the JSON would stay in the payload. For
// "item.remove|[...]" the bar is at 11: the kind is characters 0 to 10 and the JSON starts at 12.
template <class P>
std::string command_of(std::string_view kind_and_text) {
  // "kind|payload", so one table holds commands of several kinds.
  const auto bar = kind_and_text.find('|');
  // The bar must be there. Without one, find gives npos, npos + 1 wraps to 0, and the whole text
  // would be taken both as the kind and as the JSON.
  return intake<P>(kind_and_text.substr(0, bar), Json::parse(kind_and_text.substr(bar + 1)));
}

// The span takes a table of whatever length without copying it. A mismatch is reported with its
// input text and the loop goes on to the next row.
void run(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(c.decode(c.text), c.expected) << c.text;
}

// ---------------------------------------------------------------------------------------------

TEST(LineAddRecords, DecodingCases) {
  using records::ItemAddedPayload;
  using records::ItemAddPayload;
  // Commands refuse a key they do not know, events skip it: made is an error in item.add, laterKey
  // is fine in the added line. The start of a message tells which step answered. "item.add: ..."
  // comes from the checks on the raw payload, "invalid item.add payload: ..." from the reader. A
  // unitPriceMinor of 4.5 gets the first kind, so the money check runs before the reader could
  // complain about the type. The limit case, 9007199254740992, is 2 to the power 53.
  const Case cases[] = {
      {command_of<ItemAddPayload>,
       R"(item.add|{"orderId":"o","catalogItemId":"c","brand":"b","qty":2,"unitPriceMinor":450})",
       "ok"},
      {command_of<ItemAddPayload>,
       R"(item.add|{"orderId":"o","catalogItemId":"c","brand":"b","qty":2,"unitPriceMinor":450,
                    "made":true})",
       "invalid item.add payload: unknown field `made`, expected one of `orderId`, "
       "`catalogItemId`, `brand`, `qty`, `qtyMilli`, `unitPriceMinor`, `labelPriceMinor`, "
       "`modifiers`, `course`, `seat`, `note`, `toGo`"},
      {command_of<ItemAddPayload>,
       R"(item.add|{"orderId":"o","catalogItemId":"c","brand":"b","qty":2,"unitPriceMinor":450,
                    "modifiers":null})",
       "invalid item.add payload: invalid type: null, expected a sequence"},
      {command_of<ItemAddPayload>,
       R"(item.add|{"orderId":"o","catalogItemId":"c","brand":"b","qty":2,"unitPriceMinor":4.5})",
       "item.add: `unitPriceMinor` is too large to be money (or is not a whole number)"},
      {command_of<ItemAddPayload>,
       R"(item.add|{"orderId":"o","catalogItemId":"c","brand":"b","qty":1,"unitPriceMinor":1,
                    "qtyMilli":9007199254740992})",
       "item.add: `qtyMilli` is too large to be money (or is not a whole number)"},
      {command_of<ItemAddPayload>,
       R"(item.add|{"orderId":"o","catalogItemId":"c","brand":"b","qty":1,"unitPriceMinor":1,
                    "modifiers":[{"groupId":"g","modifierId":"m","name":"n","priceDeltaMinor":0,
                                  "extra":1}]})",
       "invalid item.add payload: unknown field `extra`, expected one of `groupId`, "
       "`modifierId`, `name`, `priceDeltaMinor`, `kind`"},
      {command_of<ItemAddPayload>, R"(item.add|{"orderId":"o","brand":"b"})",
       "invalid item.add payload: missing field `catalogItemId`"},
      // The array form: a required element missing from the end is named by its position (the
      // absent qtyMilli at 4 may be left off, unitPriceMinor at 5 may not).
      {command_of<ItemAddPayload>, R"(item.add|["o","c","b",1,null,100])", "ok"},
      {command_of<ItemAddPayload>, R"(item.add|["o","c","b",1])",
       "invalid item.add payload: invalid length 5, expected struct ItemAddPayload with 12 "
       "elements"},
      {reading<ItemAddedPayload>,
       R"({"orderItemId":"l","catalogItemId":"c","brand":"b","name":"n","nameI18n":"",
           "qty":1,"unitPriceMinor":1,"lineTotalMinor":1})",
       "missing field `modifiers`"},
      {reading<ItemAddedPayload>,
       R"({"orderItemId":"l","catalogItemId":"c","brand":"b","name":"n","nameI18n":"",
           "qty":1,"unitPriceMinor":1,"lineTotalMinor":1,"modifiers":[],"laterKey":{}})",
       "ok"},
      {reading<ItemAddedPayload>,
       R"({"orderItemId":"l","catalogItemId":"c","brand":"b","name":"n","nameI18n":"",
           "qty":1,"unitPriceMinor":1,"lineTotalMinor":1,"modifiers":[],"toGo":null})",
       "invalid type: null, expected a boolean"},
      {reading<ItemAddedPayload>,
       R"({"orderItemId":"l","catalogItemId":"c","brand":"b","name":"n","nameI18n":"",
           "qty":1,"unitPriceMinor":1,"lineTotalMinor":1,"modifiers":[],"stockComponents":null})",
       "invalid type: null, expected a sequence"},
  };
  // The long-text case that follows is built in code because its note has 4001 characters, one
  // over the limit. Its price of 0.5 would be refused as well, so the answer shows which check
  // comes first.
  run(cases);

  // Long texts are refused before anything else is looked at.
  EXPECT_EQ(intake<ItemAddPayload>("item.add", Json{{"note", std::string(4001, 'x')},
                                                    {"unitPriceMinor", 0.5}}),
            "item.add: `note` is over 4000 characters");
}

// Starts from a line with just the basic fields set, then adds optional ones and checks that they
// appear and survive a round trip.
TEST(LineAddRecords, TheAddedLineWritesOnlyWhatItHolds) {
  // Fields not assigned below keep their defaults, and those defaults decide which keys the first
  // check expects to be missing.
  records::ItemAddedPayload line;
  line.order_item_id = "l1";
  line.catalog_item_id = "c1";
  line.brand = "b";
  line.name = "Soup";
  // The translated names are a string that itself contains JSON. That is why the expected payload
  // below shows it quoted and escaped, not as a nested object.
  line.name_i18n = R"({"en":"Soup"})";
  line.qty = 3;
  line.unit_price_minor = 450;
  // Set by hand to 3 * 450 = 1350. The record only carries the total.
  line.line_total_minor = 1350;
  const Json written = records::to_json(line);
  // Both sides are Json values, so the key order of the literal plays no part here; the text
  // prefix below checks the order. An empty modifiers list and a false toGo are written, while the
  // flags, lists and options that were not set leave no key.
  EXPECT_EQ(written,
            Json::parse(R"({"orderItemId":"l1","catalogItemId":"c1","brand":"b","name":"Soup",
                            "nameI18n":"{\"en\":\"Soup\"}","qty":3,"unitPriceMinor":450,
                            "modifiers":[],"lineTotalMinor":1350,"toGo":false})"));
  // Stored payloads list their keys in byte order.
  EXPECT_EQ(written.dump().substr(0, 22), R"({"brand":"b","catalogI)");

  // These three were absent from the payload above. Setting them makes the round trip cover fields
  // that are written conditionally, where a key missing from either the writer or the reader would
  // lose data.
  line.no_kitchen = true;
  line.stock_components = {{"item:b:c1", 1000}};
  line.measure = "kg";
  auto back = records::read<records::ItemAddedPayload>(records::to_json(line));
  ASSERT_TRUE(back);
  // Compares the complete record, so a field that is forgotten on one side fails here if its value
  // is not the default.
  EXPECT_EQ(*back, line);
  // The flag gets a key once it is true; before, it was left out.
  EXPECT_EQ(records::to_json(line)["noKitchen"], true);
}

// ---------------------------------------------------------------------------------------------

TEST(VoidAndCompRecords, DecodingCases) {
  using records::ItemCompedPayload;
  using records::ItemCompPayload;
  using records::ItemVoidedPayload;
  using records::ItemVoidPayload;
  // The same key can be treated differently by command and event. A null made is accepted in
  // item.void but refused in the voided event, where the key may be absent but not null. In
  // item.comp, made is not known at all and is refused by name. The first row also shows that an
  // empty reason passes this stage: reading checks that the key is there and is a string, not that
  // it says something.
  const Case cases[] = {
      {command_of<ItemVoidPayload>, R"(item.void|{"orderItemId":"l","reason":"","made":null})",
       "ok"},
      {command_of<ItemVoidPayload>,
       R"(item.void|{"orderItemId":"l","reason":"r","approval":{"staffId":"m"}})",
       "invalid item.void payload: missing field `pinProof`"},
      {command_of<ItemVoidPayload>, R"(item.void|{"orderItemId":"l","reason":"r","qty":1})",
       "invalid item.void payload: unknown field `qty`, expected one of `orderItemId`, `reason`, "
       "`approval`, `made`"},
      {command_of<ItemCompPayload>, R"(item.comp|{"orderItemId":"l","reason":"r","made":true})",
       "invalid item.comp payload: unknown field `made`, expected one of `orderItemId`, "
       "`reason`, `approval`"},
      {command_of<ItemCompPayload>, R"(item.comp|["l"])",
       "invalid item.comp payload: invalid length 1, expected struct ItemCompPayload with 3 "
       "elements"},
      {reading<ItemVoidedPayload>,
       R"({"voidId":"v","orderItemId":"l","amountMinor":5,"reason":"r","voidedByStaffId":"s"})",
       "missing field `wasFired`"},
      {reading<ItemVoidedPayload>,
       R"({"voidId":"v","orderItemId":"l","amountMinor":5,"reason":"r","wasFired":false,
           "voidedByStaffId":"s","made":null})",
       "invalid type: null, expected a boolean"},
      {reading<ItemCompedPayload>,
       R"({"compId":"c","orderItemId":"l","amountMinor":5,"reason":"r","compedByStaffId":"s",
           "later":1})",
       "ok"},
  };
  run(cases);

  // The event carries neither made nor an approver, and the lines below check that writing it
  // again does not add them.
  auto voided = records::read<ItemVoidedPayload>(Json::parse(
      R"({"voidId":"v","orderItemId":"l","amountMinor":5,"reason":"r","wasFired":true,
          "voidedByStaffId":"s"})"));
  ASSERT_TRUE(voided);
  // An absent made tests false after reading, yet it is not written back as false: the next line
  // finds no key.
  EXPECT_FALSE(voided->made);
  EXPECT_FALSE(records::to_json(*voided).contains("made"));
  EXPECT_FALSE(records::to_json(*voided).contains("approvedByStaffId"));
  // Once set to true the value is written, which shows that the key was missing above because of
  // its value and not because the writer lacks it.
  voided->made = true;
  EXPECT_EQ(records::to_json(*voided)["made"], true);
}

// ---------------------------------------------------------------------------------------------

TEST(LineChangeRecords, DecodingCases) {
  using namespace records;
  // The tail of an unknown-field message depends on how many fields the record has: one name
  // stands alone (item.remove), two are joined by "or" (item.set_course), more are listed after
  // "one of" (item.set_qty). Adding a field to a record therefore changes these texts. A qty of
  // 2.5 is refused by the reader as not an i64, unlike a fractional unitPriceMinor, which the
  // money check stops earlier. The split note with a dash is assembled from three literals because
  // \x escapes have no effect inside a raw string; its bytes E2 80 94 are one character in UTF-8.
  const Case cases[] = {
      {command_of<ItemSetQtyPayload>, R"(item.set_qty|{"orderItemId":"l","qty":2,"x":0})",
       "invalid item.set_qty payload: unknown field `x`, expected one of `orderItemId`, `qty`, "
       "`qtyMilli`"},
      {command_of<ItemSetQtyPayload>, R"(item.set_qty|{"orderItemId":"l","qty":2.5})",
       "invalid item.set_qty payload: invalid type: floating point `2.5`, expected i64"},
      {command_of<ItemSetModifiersPayload>,
       R"(item.set_modifiers|{"orderItemId":"l","modifiers":null})",
       "invalid item.set_modifiers payload: invalid type: null, expected a sequence"},
      {command_of<ItemSetModifiersPayload>, R"(item.set_modifiers|{"orderItemId":"l","y":1})",
       "invalid item.set_modifiers payload: unknown field `y`, expected one of `orderItemId`, "
       "`modifiers`, `note`, `toGo`"},
      {command_of<ItemSetCoursePayload>, R"(item.set_course|{"orderItemId":"l","seat":1})",
       "invalid item.set_course payload: unknown field `seat`, expected `orderItemId` or "
       "`course`"},
      {command_of<ItemNotePayload>, R"(item.note|{"orderItemId":"l"})",
       "invalid item.note payload: missing field `note`"},
      {command_of<ItemNotePayload>, R"(item.note|{"orderItemId":"l","note":null})",
       "invalid item.note payload: invalid type: null, expected a string"},
      {command_of<ItemRemovePayload>, R"(item.remove|{"orderItemId":"l","z":1})",
       "invalid item.remove payload: unknown field `z`, expected `orderItemId`"},
      {command_of<ItemRemovePayload>, R"(item.remove|["l","m"])",
       "invalid item.remove payload: invalid length 2, expected fewer elements in array"},
      {command_of<ItemSplitPayload>, R"(item.split|{"orderItemId":"l","qty":1,"seat":2})",
       "invalid item.split payload: unknown field `seat`, expected one of `orderItemId`, `qty`, "
       "`note`, `modifiers`"},
      {command_of<ItemSplitPayload>,
       R"(item.split|{"orderItemId":"l","qty":1,"note":")" "\xE2\x80\x94" R"("})", "ok"},
      {reading<ItemQtyChangedPayload>, R"({"orderItemId":"l","qty":3})",
       "missing field `lineTotalMinor`"},
      {reading<ItemModifiersChangedPayload>, R"({"orderItemId":"l","lineTotalMinor":3})",
       "missing field `modifiers`"},
      {reading<ItemCourseSetPayload>, R"({"orderItemId":"l","course":"2"})",
       "invalid type: string \"2\", expected i64"},
      {reading<ItemNoteChangedPayload>, R"({"orderItemId":"l","note":"","new":true})", "ok"},
      {reading<ItemRemovedPayload>,
       R"({"orderItemId":"l","name":"n","qty":1,"amountMinor":1})",
       "missing field `removedByStaffId`"},
  };
  // The array is passed as a span, so the number of rows is taken from its type and needs no
  // upkeep.
  run(cases);
}

// Covers the keys whose absence carries meaning: which of absent, null and empty are told apart
// when reading, and which of them are written.
TEST(LineChangeRecords, AbsentAndNullOptionalKeys) {
  using namespace records;
  // A split without modifiers takes over the line's; an empty list gives none.
  auto split = read<ItemSplitPayload>(Json::parse(R"({"orderItemId":"l","qty":1})"));
  ASSERT_TRUE(split);
  // No modifiers key gives none, which has to stay distinct from the empty list in the next read.
  EXPECT_FALSE(split->modifiers);
  split = read<ItemSplitPayload>(Json::parse(R"({"orderItemId":"l","qty":1,"modifiers":[]})"));
  ASSERT_TRUE(split);
  // Checked before the next line looks inside the option. The key was present, so there is a list,
  // and it has no elements.
  ASSERT_TRUE(split->modifiers);
  EXPECT_TRUE(split->modifiers->empty());

  // A cleared course is written as null; an absent one reads as cleared.
  EXPECT_EQ(to_json(ItemCourseSetPayload{"l", std::nullopt}),
            Json::parse(R"({"orderItemId":"l","course":null})"));
  EXPECT_EQ(read<ItemCourseSetPayload>(Json::parse(R"({"orderItemId":"l"})"))->course,
            std::nullopt);

  // Optional event keys are left out, and read back as none.
  const ItemRemovedPayload piece{"l", "Soup", 2, std::nullopt, std::nullopt, 900, "s"};
  // The two nullopt members leave no key, not even a null one. This differs from the course above,
  // which is written as null when cleared.
  EXPECT_EQ(to_json(piece), Json::parse(R"({"orderItemId":"l","name":"Soup","qty":2,
                                            "amountMinor":900,"removedByStaffId":"s"})"));
  // Reading the written form gives back an equal record, so the omitted keys return as none.
  EXPECT_EQ(read<ItemRemovedPayload>(to_json(piece)), piece);
  // Members are given by position, so the nullopts must stay in step with the order in which the
  // record declares its fields.
  const ItemQtyChangedPayload qty{"l", 3, std::nullopt, 1350, std::nullopt};
  EXPECT_EQ(to_json(qty), Json::parse(R"({"orderItemId":"l","qty":3,"lineTotalMinor":1350})"));
  // The empty modifiers list is written as [] and not left out; the reader refuses this event when
  // the modifiers key is missing.
  const ItemModifiersChangedPayload mods{"l", {}, 10, std::nullopt, std::nullopt};
  EXPECT_EQ(to_json(mods),
            Json::parse(R"({"orderItemId":"l","modifiers":[],"lineTotalMinor":10})"));
}

// ---------------------------------------------------------------------------------------------

TEST(DiscountRecords, DecodingCases) {
  using namespace records;
  // A kind may be the bare name or an object with the name as its one key and null as its value;
  // {"amount":1} is refused because of the 1. In ["o",null,"percent",1250] the null holds the
  // place of orderItemId, the four given elements are taken, and the required reason at the fifth
  // place is missing, hence length 4 of 6. The origin inside an applied discount skips unknown
  // keys like the event around it, but a missing holdId in it fails the whole event.
  const Case cases[] = {
      {command_of<DiscountApplyPayload>,
       R"(discount.apply|{"orderId":"o","kind":{"amount":null},"value":5,"reason":"r"})", "ok"},
      {command_of<DiscountApplyPayload>,
       R"(discount.apply|{"orderId":"o","kind":"Amount","value":5,"reason":"r"})",
       "invalid discount.apply payload: unknown variant `Amount`, expected `percent` or "
       "`amount`"},
      {command_of<DiscountApplyPayload>,
       R"(discount.apply|{"orderId":"o","kind":{"amount":1},"value":5,"reason":"r"})",
       "invalid discount.apply payload: invalid type: integer `1`, expected unit"},
      {command_of<DiscountApplyPayload>,
       R"(discount.apply|{"orderId":"o","kind":"amount","value":5,"reason":"r","note":"x"})",
       "invalid discount.apply payload: unknown field `note`, expected one of `orderId`, "
       "`orderItemId`, `kind`, `value`, `reason`, `approval`"},
      {command_of<DiscountApplyPayload>,
       R"(discount.apply|{"orderId":"o","kind":"amount","value":5,"reason":"r","approval":null})",
       "ok"},
      {command_of<DiscountApplyPayload>, R"(discount.apply|["o",null,"percent",1250])",
       "invalid discount.apply payload: invalid length 4, expected struct DiscountApplyPayload "
       "with 6 elements"},
      {command_of<DiscountRemovePayload>, R"(discount.remove|{})",
       "invalid discount.remove payload: missing field `discountId`"},
      {reading<DiscountAppliedPayload>,
       R"({"discountId":"d","kind":"percent","value":1250,"amountMinor":125,"reason":"r",
           "appliedByStaffId":"s","origin":{"kind":"loyalty","programId":"p","rewardId":"w",
           "holdId":"h","fifth":1},"newer":true})",
       "ok"},
      {reading<DiscountAppliedPayload>,
       R"({"discountId":"d","kind":"amount","value":1,"amountMinor":1,"reason":"r",
           "appliedByStaffId":"s","origin":{"kind":"loyalty","programId":"p","rewardId":"w"}})",
       "missing field `holdId`"},
      {reading<DiscountRemovedPayload>, R"({"discountId":7})",
       "invalid type: integer `7`, expected a string"},
  };
  run(cases);
}

// The origin has its own text form, and the order of its keys is fixed by that form.
TEST(DiscountRecords, TheOriginIsStoredInItsDeclaredOrder) {
  const records::DiscountOrigin origin{"loyalty", "prog-1", "rew-1", "hold-1"};
  // Through a sorted payload, holdId would come before kind. The text form keeps the declared
  // order, so kind comes first and holdId last.
  EXPECT_EQ(records::to_text(origin),
            R"({"kind":"loyalty","programId":"prog-1","rewardId":"rew-1","holdId":"hold-1"})");
  // Reads the text back and compares with the original, so the two directions have to agree on the
  // key names.
  EXPECT_EQ(records::read_text<records::DiscountOrigin>(records::to_text(origin)), origin);

  // A staff discount has neither origin nor approver in its event.
  records::DiscountAppliedPayload staff;
  // Fields are assigned by name, and the ones not mentioned, origin and approver among them, stay
  // at their defaults.
  staff.discount_id = "d";
  staff.kind = records::DiscountKind::percent;
  // Both the value and the amount are stored, as two independent fields: the writer does not work
  // out one from the other.
  staff.value = 1250;
  staff.amount_minor = 125;
  staff.reason = "regular";
  staff.applied_by_staff_id = "s";
  // The expected payload has six keys, so a null written for the missing origin or approver would
  // fail the comparison.
  EXPECT_EQ(records::to_json(staff),
            Json::parse(R"({"discountId":"d","kind":"percent","value":1250,"amountMinor":125,
                            "reason":"regular","appliedByStaffId":"s"})"));
}

// ---------------------------------------------------------------------------------------------

TEST(TransferRecords, DecodingCases) {
  using namespace records;
  // An optional key may be null in these events: mergeIntoOrderItemId and vatBp are both accepted
  // that way. What stays behind on the old line, remainingQty and remainingTotalMinor, is
  // required.
  const Case cases[] = {
      {reading<ItemTransferredPayload>,
       R"({"orderItemId":"l","toOrderId":"o2","qty":2,"lineTotalMinor":200,"status":"fired",
           "remainingQty":3,"remainingTotalMinor":300,"transferredByStaffId":"s",
           "mergeIntoOrderItemId":null,"later":[]})",
       "ok"},
      {reading<ItemTransferredPayload>,
       R"({"orderItemId":"l","toOrderId":"o2","qty":2,"lineTotalMinor":200,"status":"fired",
           "remainingQty":3,"transferredByStaffId":"s"})",
       "missing field `remainingTotalMinor`"},
      {reading<ItemShareAddedPayload>, R"({"orderItemId":"l","brand":"","name":"Share of #4"})",
       "missing field `amountMinor`"},
      {reading<ItemShareAddedPayload>,
       R"({"orderItemId":"l","brand":"","name":"n","amountMinor":1,"vatBp":null})", "ok"},
  };
  run(cases);

  // The whole line moves, 5 pieces and 500, so the remaining quantity and total are 0. Those zeros
  // must be written, because the reader refuses the event when remainingTotalMinor is missing; the
  // two nullopts leave no key.
  const ItemTransferredPayload whole{"l", "o2", 5, 500, "fired", std::nullopt, 0, 0, "s",
                                     std::nullopt};
  EXPECT_EQ(to_json(whole),
            Json::parse(R"({"orderItemId":"l","toOrderId":"o2","qty":5,"lineTotalMinor":500,
                            "status":"fired","remainingQty":0,"remainingTotalMinor":0,
                            "transferredByStaffId":"s"})"));
  // The empty brand is an ordinary string and is written as "", while the missing VAT rate is left
  // out.
  EXPECT_EQ(to_json(ItemShareAddedPayload{"l", "", "Share of the bill", 700, std::nullopt}),
            Json::parse(R"({"orderItemId":"l","brand":"","name":"Share of the bill",
                            "amountMinor":700})"));
}

// The id is computed from its two arguments and nothing random, so copying the same modifier to
// the same line again gives the same id. Changing either argument has to change it, or two copies
// could share an id.
TEST(CopiedModifierIds, DependOnTheNewLineAndTheOriginalModifierOnly) {
  const auto id = records::copied_modifier_id("line-2", "mod-1");
  EXPECT_EQ(id, records::copied_modifier_id("line-2", "mod-1"));
  EXPECT_NE(id, records::copied_modifier_id("line-3", "mod-1"));
  EXPECT_NE(id, records::copied_modifier_id("line-2", "mod-2"));
  // The text form of a UUID: 32 hex digits and 4 hyphens make 36 characters.
  EXPECT_EQ(id.size(), 36u);
  // The version digit sits at index 14, after 8 digits, a hyphen, 4 digits and a second hyphen.
  // Version 5 is the kind derived from a name by hashing.
  EXPECT_EQ(id[14], '5');  // name-based
}

}  // namespace line_records_test
