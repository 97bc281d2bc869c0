// The delivery-platform records: the order document's forms and three promotion states, the
// command payloads that refuse undeclared keys while everything nested skips them, and the
// stored requests that read back with their absent members.
#include <string>

#include <gtest/gtest.h>

#include "records/platform.hpp"

namespace platform_records_test {
namespace records = corvanto::records;
using records::Json;

// Turns a read into text: "ok", or the error without a path. Each instance has the same signature
// whatever T is, which lets the table further down hold them as plain function pointers.
template <class T>
std::string platform_error_of(const Json& value) {
  auto got = records::read<T>(value);
  return got ? std::string("ok") : got.error().text();
}

// A fresh valid document on each call, so a test can alter one member without affecting another.
// The items come to 2 x 500 = 1000 while totalMinor is 1400, and it still reads: the reader does
// not compare the sums.
Json platform_document() {
  return Json::parse(R"({"externalOrderId":"o1","platform":"wolt","orderType":"delivery",
    "channel":"delivery","paymentType":"prepaid","totalMinor":1400,
    "items":[{"externalId":"l1","name":"Soup","qty":2,"unitPriceMinor":500}]})");
}

// A value of the wrong kind is named by its type and quoted, except null, which has no value to
// quote.
TEST(PlatformRecords, ReadErrorsOfTheOrderDocumentAndTheRejection) {
  using Reject = records::ExternalOrderRejectPayload;
  using Receive = records::ExternalOrderReceivePayload;
  EXPECT_EQ(platform_error_of<Reject>(Json(nullptr)),
            "invalid type: null, expected struct ExternalOrderRejectPayload");
  EXPECT_EQ(platform_error_of<Reject>(Json(true)),
            "invalid type: boolean `true`, expected struct ExternalOrderRejectPayload");
  EXPECT_EQ(platform_error_of<Reject>(Json(7)),
            "invalid type: integer `7`, expected struct ExternalOrderRejectPayload");
  EXPECT_EQ(platform_error_of<Reject>(Json("x")),
            "invalid type: string \"x\", expected struct ExternalOrderRejectPayload");
  // Two elements are given but the message says 5: bridgeVenueId, displayCode and brand at indexes
  // 2 to 4 may be missing, and orderType at index 5 is the first that may not.
  EXPECT_EQ(platform_error_of<Receive>(Json::parse(R"(["o1","wolt"])")),
            "invalid length 5, expected struct ExternalOrderReceivePayload with 26 elements");

  auto takeaway = platform_document();
  // The two members spell the same idea differently: orderType wants `take_away` and channel wants
  // `takeaway`. Using either spelling for both would break one of them.
  takeaway["orderType"] = "takeaway";
  EXPECT_NE(platform_error_of<Receive>(takeaway), "ok");
  takeaway["orderType"] = "take_away";
  takeaway["channel"] = "takeaway";
  EXPECT_EQ(platform_error_of<Receive>(takeaway), "ok");

  // A whole number written with a fraction is not one.
  auto fraction = platform_document();
  // The literal 5.0 makes a floating point value, so it is refused for its type even though it
  // equals a whole number.
  fraction["items"][0]["qty"] = 5.0;
  EXPECT_EQ(platform_error_of<Receive>(fraction),
            "invalid type: floating point `5.0`, expected i64");
}

// Strictness stops at the outermost level. The same key `note` that is refused on the document is
// skipped inside `remake`.
TEST(PlatformRecords, TheDocumentRefusesAKeyOfItsOwnAndSkipsOnesInsideItsParts) {
  using Receive = records::ExternalOrderReceivePayload;
  auto noted = platform_document();
  noted["note"] = "x";
  // The message lists all 26 keys in declaration order, which is also the order of the array form.
  EXPECT_EQ(platform_error_of<Receive>(noted),
            "unknown field `note`, expected one of `externalOrderId`, `platform`, "
            "`bridgeVenueId`, `displayCode`, `brand`, `orderType`, `channel`, `acceptDeadline`, "
            "`isPreOrder`, `scheduledFor`, `readyBy`, `paymentType`, `customerName`, "
            "`customerPhone`, `customerNote`, `deliveredBy`, `deliveryAddress`, "
            "`platformBrand`, `isTest`, `remake`, `items`, `currency`, `totalMinor`, "
            "`itemsTotalMinor`, `feesMinor`, `promotions`");

  auto remade = platform_document();
  remade["remake"] = Json::parse(R"({"originalExternalId":"o0","note":"x"})");
  // An undeclared key inside an item, next to the one inside the remake, so both kinds of nested
  // part are covered by one read.
  remade["items"][0]["sku"] = "S-1";
  auto read = records::read<Receive>(remade);
  ASSERT_TRUE(read) << read.error().text();
  // The remake is optional, so it must be known to be there before the next line dereferences it.
  ASSERT_TRUE(read->remake);
  // The skipped `note` is gone from the rewritten text: undeclared nested keys are dropped, not
  // carried along.
  EXPECT_EQ(records::to_text(*read->remake), R"({"originalExternalId":"o0"})");
}

// Collapsing any two of the states would lose information: no key means not reported, null means
// unresolved, and an empty list means that promotions were reported and there are none.
TEST(PlatformRecords, PromotionsAbsentNullAndEmptyAreThreeStates) {
  using Receive = records::ExternalOrderReceivePayload;
  auto absent = platform_document();
  auto null = platform_document();
  // Assigning nullptr keeps the key with a null value, unlike `absent`, where there is no key.
  null["promotions"] = nullptr;
  auto empty = platform_document();
  empty["promotions"] = Json::array();

  // Takes a document through the reader and promotion_state to text, so the three checks cover the
  // whole path and not just the parsed member.
  const auto state = [](const Json& doc) {
    auto read = records::read<Receive>(doc);
    EXPECT_TRUE(read);
    return records::to_text(records::promotion_state(read->promotions));
  };
  EXPECT_EQ(state(absent), R"({"state":"notReported"})");
  EXPECT_EQ(state(null), R"({"state":"unresolved"})");
  EXPECT_EQ(state(empty), R"({"state":"applied","campaigns":[]})");

  // The stored text reads the same three.
  auto from_text = records::read_text<Receive>(null.dump());
  ASSERT_TRUE(from_text);
  // A null shows as a pair: `given` says the key was there, and the empty `list` says it held no
  // campaigns list.
  EXPECT_TRUE(from_text->promotions.given);
  EXPECT_FALSE(from_text->promotions.list);

  // An empty object is not taken for an empty list, even though both hold nothing.
  auto object = platform_document();
  object["promotions"] = Json::object();
  EXPECT_EQ(platform_error_of<Receive>(object), "invalid type: map, expected a sequence");
}

// This record is written with explicit nulls, unlike the records in the writers' test below, whose
// unset members leave no key.
TEST(PlatformRecords, AStoredDecisionRequestWithoutItsOptionalMembersIsWrittenBackWithNulls) {
  using Request = records::ExternalDecisionRequest;
  auto read = records::read_text<Request>(
      R"({"requestId":"r","action":"accept","decisionPoint":"front","requestedBy":"s",)"
      R"("deviceId":"d","extra":1})");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_FALSE(read->prep_time_minutes);
  // The undeclared `extra` is dropped, and prepTimeMinutes, reason and error, all absent from the
  // input, come back as null. Keys stand in declaration order here, not byte order.
  EXPECT_EQ(records::to_text(*read),
            R"({"requestId":"r","action":"accept","decisionPoint":"front",)"
            R"("prepTimeMinutes":null,"reason":null,"requestedBy":"s","deviceId":"d",)"
            R"("error":null})");
  // The array form needs all eight.
  EXPECT_EQ(platform_error_of<Request>(Json::parse(R"(["r","accept","front",null,null,"s","d"])")),
            "invalid length 7, expected struct ExternalDecisionRequest with 8 elements");
}

TEST(PlatformRecords, ArrayFormsLeaveOffOnlyWhatMayBeMissingAtTheEnd) {
  // One row: which record to read, its JSON text, and the expected "ok" or error.
  struct Case {
    // A function pointer hides the record type, so rows for different records fit in one array.
    std::string (*decode)(const Json&);
    const char* text;
    const char* message;
  };
  // Lengths follow the first missing required index. ExternalCancelRequest given three elements
  // reports 4, as index 3 may be null or absent but the device at index 4 may not; with five
  // elements it reads, since only the sixth is missing. An address accepts `[]`, so none of its
  // members is required.
  const Case cases[] = {
      {platform_error_of<records::ExternalOrderRedactPayload>, "[]",
       "invalid length 0, expected struct ExternalOrderRedactPayload with 1 elements"},
      {platform_error_of<records::ExternalCancelRequest>, R"(["r","why","s"])",
       "invalid length 4, expected struct ExternalCancelRequest with 6 elements"},
      {platform_error_of<records::ExternalCancelRequest>, R"(["r","why","s",null,"d"])", "ok"},
      {platform_error_of<records::ExternalOrderNotCollectedPayload>, R"(["o"])",
       "invalid length 2, expected struct ExternalOrderNotCollectedPayload with 5 elements"},
      {platform_error_of<records::ExternalOrderAcceptedPayload>, R"(["o","l"])",
       "invalid length 3, expected struct ExternalOrderAcceptedPayload with 4 elements"},
      {platform_error_of<records::ExternalItemMeasure>, "[250000]",
       "invalid length 1, expected struct ExternalItemMeasure with 2 elements"},
      {platform_error_of<records::ExternalDeliveryAddress>, "[]", "ok"},
      {platform_error_of<records::ExternalOrderPromotion>, "[null,null,null,null,null]",
       "invalid length 5, expected fewer elements in array"},
      // A ready-soon report needs all three; the stored request may lack both outcomes.
      {platform_error_of<records::ExternalReadySoonSentPayload>,
       R"({"externalOrderId":"o","requestId":"r","sentAt":null})",
       "invalid type: null, expected a string"},
      {platform_error_of<records::ExternalReadySoon>, R"(["r","s","d"])", "ok"},
      {platform_error_of<records::ExternalOrderPickUpdatePayload>,
       R"({"externalOrderId":"o","packed":null})", "invalid type: null, expected a sequence"},
      {platform_error_of<records::ExternalOrderPickUpdatedPayload>,
       R"({"externalOrderId":"o","staffId":"s","deviceId":"d","packed":[],"unavailable":[]})",
       "ok"},
      {platform_error_of<records::ExternalCancelRequestPayload>,
       R"({"externalOrderId":"o","reason":"r","note":1})",
       "unknown field `note`, expected one of `externalOrderId`, `reason`, `approval`"},
      {platform_error_of<records::ExternalOrderRejectedPayload>,
       R"({"externalOrderId":"o","reason":"r","rejectedByStaffId":"s","note":1})", "ok"},
  };
  // The row's JSON text is printed on failure, since the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(c.decode(Json::parse(c.text)), c.message) << c.text;
}

// Unset optionals vanish, but lists do not: an empty `modifiers`, `unavailable`, `short` or
// `replaced` is written as `[]`.
TEST(PlatformRecords, WritersLeaveNoneOut) {
  records::ExternalItem line{.external_id = "l", .name = "Soup", .qty = 1, .unit_price_minor = 5};
  EXPECT_EQ(records::to_text(line),
            R"({"externalId":"l","name":"Soup","qty":1,"unitPriceMinor":5,"modifiers":[]})");
  records::ExternalReadySoon request{.request_id = "r", .requested_by = "s", .device_id = "d"};
  EXPECT_EQ(records::to_text(request), R"({"requestId":"r","requestedBy":"s","deviceId":"d"})");
  // Only the id and the amount are set. The negative -500 has to keep its sign in the text.
  records::ExternalOrderBasketAdjustedPayload adjusted{.external_order_id = "o",
                                                       .delta_minor = -500};
  EXPECT_EQ(records::to_text(adjusted),
            R"({"externalOrderId":"o","deltaMinor":-500,"unavailable":[],"short":[],"replaced":[]})");
}

}  // namespace platform_records_test
