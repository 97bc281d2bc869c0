// How the stock ledger's payloads read and write, and how older whole-unit payloads are brought
// to thousandths.
#include <gtest/gtest.h>

#include "records/inventory.hpp"
#include "projection/stock_ledger.hpp"

namespace corvanto::records {
namespace {

// Reads a payload of type T and gives "ok" or the reader's message. Every instantiation has the
// same signature, so the table below can hold them as plain function pointers.
template <class T>
std::string outcome(std::string_view text) {
  // Json::parse throws on malformed text, so a case must be valid JSON; what is tested is the
  // shape of the payload.
  auto got = read<T>(Json::parse(text));
  return got ? std::string("ok") : got.error().text();
}

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A command with an unknown key is refused, so a misspelt field cannot pass unnoticed. An event
// ignores unknown keys, so a stored one still reads when it carries a field this reader does not
// have.
TEST(InventoryRecords, CommandsRefuseUnknownKeysAndEventsIgnoreThem) {
  // Pairs a payload type, chosen by its reader function, with a text and the expected answer.
  struct Case {
    std::string (*read)(std::string_view);
    const char* text;
    const char* expect;  // "ok" or a part of the message
  };
  // The first two cases send the same extra key to a command and to its event. An empty track
  // payload reads well, since the need for a name or a catalog item is the handler's rule, not the
  // reader's. An optional field may be absent, but in the cases here an explicit null is refused.
  const Case cases[] = {
      {outcome<InventoryUntrackPayload>, R"({"stockUnitId":"u","note":"x"})", "note"},
      {outcome<InventoryUntrackedPayload>,
       R"({"stockUnitId":"u","note":"x","untrackedByStaffId":"s"})", "ok"},
      {outcome<InventoryTrackPayload>, "{}", "ok"},
      {outcome<InventoryReceiveLine>, R"({"qtyMilli":1000,"name":"x"})", "name"},
      {outcome<InventoryReceiveLine>, R"({"qtyMilli":1000})", "ok"},
      {outcome<InventoryReceiveLine>, R"({"qtyMilli":1000,"serials":null})", "invalid type: null"},
      {outcome<InventoryReceiveLine>, R"({"qtyMilli":1000.5})", "floating point"},
      {outcome<InventoryReceiveLine>, R"({"qtyMilli":"1000"})", "invalid type: string"},
      {outcome<InventoryReceiveLine>, R"({"lot":"a"})", "qtyMilli"},
      {outcome<InventoryUnreceivePayload>, R"({"note":"x"})", "receiveId"},
      {outcome<InventoryReceiveReversedLine>,
       R"({"movementId":"m","reversedMovementId":"r","stockUnitId":"u"})", "qtyMilli"},
      {outcome<InventoryMakePayload>, R"({"stockUnitId":"u","batches":1,"madeMilli":5})", "ok"},
      {outcome<InventoryMakePayload>, R"({"stockUnitId":"u","yieldMilli":5})", "yieldMilli"},
      {outcome<InventoryMakePayload>, R"({"stockUnitId":"u","batches":"2"})", "invalid type: string"},
      {outcome<InventoryMadeLine>, R"({"movementId":"m","stockUnitId":"u"})", "qtyMilli"},
      {outcome<InventoryCountLine>, R"({"qtyMilli":1,"name":"x"})", "name"},
      {outcome<InventoryCountedLine>,
       R"({"movementId":"m","stockUnitId":"u","qtyMilli":1,"later":true})", "ok"},
      {outcome<InventoryAdjustPayload>,
       R"({"stockUnitId":"u","deltaMilli":-1,"reason":"Waste"})", "unknown variant `Waste`"},
      {outcome<InventoryAdjustPayload>, R"({"stockUnitId":"u","deltaMilli":-1,"reason":null})",
       "invalid type: null"},
      {outcome<InventoryAdjustPayload>, R"({"stockUnitId":"u","deltaMilli":-1})", "reason"},
      {outcome<CostingSetUnitCostPayload>, R"({"stockUnitId":"u","unitCostMinor":null})",
       "invalid type: null"},
      {outcome<CostingSetUnitCostPayload>, R"({"stockUnitId":"u"})", "unitCostMinor"},
  };
  for (const auto& c : cases) {
    const auto got = c.read(c.text);
    // expect is a char pointer, so it is wrapped in a string_view to compare the text and not the
    // address.
    if (std::string_view(c.expect) == "ok")
      EXPECT_EQ(got, "ok") << c.text;
    else
      EXPECT_TRUE(got != "ok" && has(got, c.expect)) << c.text << " gave " << got;
  }
}

// Settings have three states to keep apart: absent, empty and filled. Here a null location reads
// as absent, while an empty component list stays present, because it is the request to clear the
// recipe.
TEST(InventoryRecords, AnAbsentSettingIsUnchangedAndAnEmptyRecipeIsAValue) {
  auto nulled = read<InventoryUpdateUnitPayload>(
      Json::parse(R"({"stockUnitId":"u","location":null,"components":[]})"));
  ASSERT_TRUE(nulled);
  EXPECT_FALSE(nulled->location);
  // The outer check is on the optional, the next on the list inside it. Losing the difference
  // would turn "clear the recipe" into "no change".
  ASSERT_TRUE(nulled->components);
  EXPECT_TRUE(nulled->components->empty());

  // The event wraps the command's settings and adds the staff id. They are written as one flat
  // object, without the settings that were not given.
  InventoryUnitUpdatedPayload par{{.stock_unit_id = "u", .par_milli = 4000}, "s"};
  EXPECT_EQ(to_text(par), R"({"stockUnitId":"u","parMilli":4000,"updatedByStaffId":"s"})");
}

// Fields without a value are omitted rather than written as null, and keys follow a fixed order
// that these literals pin.
TEST(InventoryRecords, EventsLeaveOutWhatTheyDoNotHave) {
  // No serials were given, so the key is missing altogether instead of being an empty list.
  InventoryReceivedLine line{.movement_id = "m", .stock_unit_id = "u", .qty_milli = 2000};
  EXPECT_EQ(to_text(line), R"({"movementId":"m","stockUnitId":"u","qtyMilli":2000})");
  line.serials = {"a", "b"};
  EXPECT_EQ(to_text(line),
            R"({"movementId":"m","stockUnitId":"u","qtyMilli":2000,"serials":["a","b"]})");

  // Unlike serials, the lines of a batch are written even when empty. The missing lot, note and
  // cost leave no trace.
  InventoryMadePayload made{.make_id = "k", .stock_unit_id = "u", .made_milli = 1,
                            .made_movement_id = "mm", .made_by_staff_id = "s"};
  EXPECT_EQ(to_text(made),
            R"({"makeId":"k","stockUnitId":"u","madeMilli":1,"madeMovementId":"mm","lines":[],)"
            R"("madeByStaffId":"s"})");

  // The reason is written as its lower-case word, the form the reader accepts; the record test
  // above refuses "Waste" for its capital.
  InventoryAdjustedPayload adjusted{.adjustment_id = "a", .stock_unit_id = "u",
                                    .delta_milli = -1500, .reason = AdjustReason::Breakage,
                                    .adjusted_by_staff_id = "s"};
  EXPECT_EQ(to_text(adjusted), R"({"adjustmentId":"a","stockUnitId":"u","deltaMilli":-1500,)"
                               R"("reason":"breakage","adjustedByStaffId":"s"})");
}

// Older events hold whole units under other key names. The upcast renames the key and multiplies
// by 1000, so the later code has a single form to read.
TEST(UpcastPayload, BringsWholeUnitsToThousandths) {
  struct Case {
    const char* kind;
    const char* before;
    const char* after;
  };
  // −2 becomes −2000. Where the new key is present already, the payload is left alone, old key
  // included. A line that is not an object, such as 7, passes through. 9223372036854776 × 1000 is
  // just above the 64-bit limit and is dropped, while −9223372036854775 × 1000 still fits. A batch
  // event keeps its "qty", as that kind is not converted, and a payload that is an array is not
  // touched.
  const Case cases[] = {
      {"inventory.adjusted", R"({"delta":-2})", R"({"deltaMilli":-2000})"},
      {"inventory.adjusted", R"({"delta":-2,"deltaMilli":-7})", R"({"delta":-2,"deltaMilli":-7})"},
      {"inventory.counted", R"({"lines":[{"qty":12,"previous":10}]})",
       R"({"lines":[{"previousMilli":10000,"qtyMilli":12000}]})"},
      {"inventory.received", R"({"lines":[{"qty":4,"unitCostMinor":150},7]})",
       R"({"lines":[{"qtyMilli":4000,"unitCostMinor":150},7]})"},
      // A fraction, text or a value whose ×1000 leaves 64 bits is dropped, so the line then
      // fails to read.
      {"inventory.received", R"({"lines":[{"qty":1.5}]})", R"({"lines":[{}]})"},
      {"inventory.counted", R"({"lines":[{"qty":"3"}]})", R"({"lines":[{}]})"},
      {"inventory.adjusted", R"({"delta":9223372036854776})", R"({})"},
      {"inventory.adjusted", R"({"delta":-9223372036854775})", R"({"deltaMilli":-9223372036854775000})"},
      {"inventory.made", R"({"lines":[{"qty":2}]})", R"({"lines":[{"qty":2}]})"},
      {"inventory.counted", R"([1,2])", R"([1,2])"},
  };
  for (const auto& c : cases) {
    // The payload is changed in place, so each case parses its own copy.
    Json payload = Json::parse(c.before);
    stock::upcast_payload(c.kind, payload);
    // Both sides are compared as JSON values, so the order of keys in the literals does not
    // matter.
    EXPECT_EQ(payload, Json::parse(c.after)) << c.kind << " " << c.before;
  }
}

}  // namespace
}  // namespace corvanto::records
