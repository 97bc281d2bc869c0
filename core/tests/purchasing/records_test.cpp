// The purchasing documents' JSON forms: what is written, in which key order, and what reading
// refuses with which words.
#include <gtest/gtest.h>

#include "records/purchasing.hpp"

namespace corvanto::records {
namespace {

// Reads the text as a T and returns "ok" or the codec's message. Every instance has the same
// signature, which lets one table of cases hold readers for different types.
template <class T>
std::string refusal(std::string_view text) {
  auto read = read_text<T>(text);
  return read ? "ok" : read.error().message;
}

// An order that exercises the writer: a buyer name with quotes, a slash and non-ASCII letters, one
// line with every field filled, and one with its optional fields absent.
PurchaseOrder sample_order() {
  PurchaseOrder order;
  order.id = "o-1";
  order.revision = 3;
  order.status = PurchaseStatus::Issued;
  order.supplier = {"s-1", 2, "Mill", "", "", "", {{"GE", "VAT", "1"}}, false, std::nullopt};
  order.buyer_name = "Bistro \"Corner\" / ünï";
  order.reference = "PO-1";
  order.currency = "EUR";
  order.currency_digits = 2;
  order.lines = {{"l-1", "unit:1", "Flour", "SKU", "g", 12000, 6000, 150, 900},
                 {"l-2", "unit:2", "Salt", std::nullopt, std::nullopt, 1500, std::nullopt, 333,
                  std::nullopt}};
  order.updated_by_staff_id = "mgr";
  order.request_outcome = RequestOutcome{"received", std::nullopt, std::nullopt};
  return order;
}

// The bare 2 after the two ids is the purchase revision; the one after EUR is the number of
// currency digits.
PurchaseReceipt sample_receipt() {
  PurchaseReceipt receipt{"r-1", "o-1", 2, std::nullopt, "EUR", 2, std::nullopt, {}, "mgr", std::nullopt};
  InventoryReceiveLine delivery;
  delivery.stock_unit_id = "unit:1";
  delivery.qty_milli = 6000;
  delivery.lot = "L1";
  receipt.lines.push_back({"l-1", delivery});
  return receipt;
}

// There are two ways to text, and both must read back to an equal record: to_text() prints the
// record directly, while write_text(to_json()) goes through a Json value. read() takes the value
// without any text between.
TEST(PurchasingForms, TextAndValueFormsReadBackEqual) {
  const auto order = sample_order();
  const auto receipt = sample_receipt();
  EXPECT_EQ(read_text<PurchaseOrder>(to_text(order)).value(), order);
  EXPECT_EQ(read_text<PurchaseOrder>(write_text(to_json(order))).value(), order);
  EXPECT_EQ(read<PurchaseOrder>(to_json(order)).value(), order);
  EXPECT_EQ(read_text<PurchaseReceipt>(to_text(receipt)).value(), receipt);
  EXPECT_EQ(read_text<PurchaseReceipt>(write_text(to_json(receipt))).value(), receipt);
  // Printed directly, keys follow the record's own order, id first. Through a Json value they come
  // out alphabetically, so buyerName leads.
  EXPECT_TRUE(to_text(order).starts_with(R"({"id":"o-1","revision":3,"status":"issued",)"));
  EXPECT_TRUE(write_text(to_json(order)).starts_with(R"({"buyerName":"Bistro \"Corner\" / ünï","closureNote":null,)"));
}

TEST(PurchasingForms, EveryKeyIsWrittenAbsentAsNull) {
  const Supplier bare{"s-1", 1, "Mill", "", "", "", {}, false, std::nullopt};
  EXPECT_EQ(to_text(bare),
            R"({"id":"s-1","revision":1,"name":"Mill","email":"","phone":"","address":"",)"
            R"("identifiers":[],"archived":false,"ownerScope":null})");
  // The second line is the one without supplier SKU, measure, pack size or pack cost; each of
  // these is still written, as null.
  EXPECT_EQ(to_text(sample_order().lines[1]),
            R"({"id":"l-2","stockUnitId":"unit:2","name":"Salt","supplierSku":null,"measure":null,)"
            R"("qtyMilli":1500,"packMilli":null,"unitCostMinor":333,"packCostMinor":null})");
  // The delivery keeps the stock ledger's own form: what it does not have is left out.
  EXPECT_EQ(write_text(to_json(sample_receipt())),
            R"({"backoffice":null,"currency":"EUR","currencyDigits":2,"lines":[{"delivery":)"
            R"({"lot":"L1","qtyMilli":6000,"stockUnitId":"unit:1"},"purchaseLineId":"l-1"}],)"
            R"("ownerScope":null,"purchaseOrderId":"o-1","purchaseRevision":2,"receiveId":"r-1",)"
            R"("receivedByStaffId":"mgr","reference":null})");
  EXPECT_EQ(to_text(PurchasingView{}), R"({"suppliers":[],"orders":[],"receipts":[]})");
  // Eight values are given and the rest keep their defaults, yet all eleven keys are written, with
  // staffName as null.
  PurchasingOutboxItem item{1, 2, "receipt", "r-1", "t", "d", std::nullopt, sample_receipt()};
  EXPECT_EQ(to_json(item).size(), 11u);
  EXPECT_TRUE(to_json(item).at("staffName").is_null());
}

TEST(PurchasingForms, ReadingRefusesWithTheCodecsWords) {
  // Shared by the two misspelt-key cases below, which differ just in the name they complain about.
  const std::string supplier_keys =
      "one of `id`, `revision`, `name`, `email`, `phone`, `address`, `identifiers`, `archived`, "
      "`ownerScope`";
  // Has no braces, so that a case can append a further key before closing the object. It leaves
  // out identifiers and ownerScope, and the first case shows that both may be absent.
  const std::string good = R"("id":"s","revision":1,"name":"n","email":"","phone":"","address":"","archived":false)";
  // One text, the reader to give it to, and the result: "ok", or the beginning of the expected
  // message.
  struct Case {
    std::string (*read)(std::string_view);
    std::string text;
    std::string expect;
  };
  // Points to notice: names are case-sensitive, so Name is as unknown as adress; 3.0 is not taken
  // as an integer; identifiers may be absent but not null. RequestOutcome lets an unknown key pass
  // where Supplier and PurchaseLine refuse it. The last case gives a receipt as an array, which
  // needs all ten elements, nulls included, and has nine.
  const Case cases[] = {
      {refusal<Supplier>, "{" + good + "}", "ok"},
      {refusal<Supplier>, "{" + good + R"(,"adress":"x"})", "unknown field `adress`, expected " + supplier_keys},
      {refusal<Supplier>, "{" + good + R"(,"Name":"x"})", "unknown field `Name`, expected " + supplier_keys},
      {refusal<Supplier>, R"({"id":"s","revision":3.0,"name":"n"})", "invalid type: floating point `3.0`, expected i64"},
      {refusal<Supplier>, "{" + good + R"(,"identifiers":null})", "invalid type: null, expected a sequence"},
      {refusal<Supplier>, R"({"id":"s","revision":1,"name":"n","email":"","phone":"","address":""})",
       "missing field `archived`"},
      {refusal<PurchaseLine>, R"({"id":"l","stockUnitId":"u","name":"n","qtyMilli":1,"total":5})",
       "unknown field `total`, expected one of `id`, `stockUnitId`, `name`, `supplierSku`, `measure`, "
       "`qtyMilli`, `packMilli`, `unitCostMinor`, `packCostMinor`"},
      {refusal<PurchaseLine>, R"({"id":"l","stockUnitId":"u"})", "missing field `name`"},
      {refusal<RequestOutcome>, R"({"state":"received","extra":[1]})", "ok"},
      {refusal<PurchaseTransition>, R"({"id":"o","expectedRevision":1,"status":"Issued"})",
       "unknown variant `Issued`, expected one of `draft`, `issued`, `closed`, `cancelled`, "
       "`submitted`, `approved`, `declined`"},
      {refusal<PurchaseReceiveLine>, R"({"purchaseLineId":"l","delivery":{"qtyMilli":1},"note":1})",
       "unknown field `note`, expected `purchaseLineId` or `delivery`"},
      {refusal<PurchaseReceiveLine>, R"({"purchaseLineId":"l","stockUnitId":"u"})",
       "unknown field `stockUnitId`, expected `purchaseLineId` or `delivery`"},
      {refusal<ReceiptAck>, R"({"needsReconciliation":false})", "missing field `reasons`"},
      {refusal<PurchaseReceipt>, R"(["r","o",1,null,"EUR",2,null,[],"mgr"])",
       "invalid length 9, expected struct PurchaseReceipt with 10 elements"},
  };
  for (const auto& c : cases) {
    const auto got = c.read(c.text);
    // "ok" must match exactly, while a message is compared by its beginning, so anything the codec
    // adds after the expected words does not matter.
    if (c.expect == "ok")
      EXPECT_EQ(got, "ok") << c.text;
    else
      EXPECT_TRUE(got.starts_with(c.expect)) << c.text << "\n  got: " << got;
  }
  // A stored order keeps reading with keys it does not know, which the next write drops.
  auto order = read_text<PurchaseOrder>(to_text(sample_order()).insert(1, R"("legacy":1,)"));
  // insert(1, ...) puts the unknown key right after the opening brace, so it is met before any
  // known one.
  ASSERT_TRUE(order);
  EXPECT_EQ(*order, sample_order());
}

TEST(PurchasingExchange, TaggedRecordsReadByKindOrPosition) {
  // Gives "ok:" and the index of the alternative that was read, or the codec's message. A request
  // is index 2.
  const auto change = [](std::string_view text) {
    auto read = read_text<PurchasingSyncChange>(text);
    return read ? std::string("ok:") + std::to_string(read->change.index()) : read.error().message;
  };
  EXPECT_EQ(change(R"({"kind":"request","requestId":"o","state":"approved","extra":1})"), "ok:2");
  // In the array form the kind comes first and the fields follow by position, so the two optional
  // ones must be present as null. The object form above may leave them out.
  EXPECT_EQ(change(R"(["request","o","declined",null,null])"), "ok:2");
  // The reported length is 2 although the array has three elements: the kind is not counted.
  EXPECT_TRUE(change(R"(["request","o","declined"])").starts_with("invalid length 2")) << change(R"(["request","o","declined"])");
  EXPECT_EQ(change(R"({"requestId":"o","state":"approved"})"), "missing field `kind`");
  // An empty array is reported as lacking its kind, not as having the wrong length.
  EXPECT_EQ(change("[]"), "missing field `kind`");
  EXPECT_EQ(change(R"({"kind":"Supplier"})"),
            "unknown variant `Supplier`, expected one of `supplier`, `order`, `request`");
  // Once the kind is known, a missing field is reported by its own name, as for a plain supplier.
  EXPECT_EQ(change(R"({"kind":"supplier","id":"s","revision":1,"name":"n","phone":"","address":"",)"
                   R"("identifiers":[],"archived":false})"),
            "missing field `email`");
  auto ack = read_text<PurchasingAck>(R"({"kind":"receipt","receiveId":"r","needsReconciliation":true,"reasons":[]})");
  ASSERT_TRUE(ack);
  // The kind is written beside the record's own fields, not wrapped around them. Both sides are
  // Json values, so key order plays no part here.
  EXPECT_EQ(to_json(*ack), Json::parse(R"({"kind":"receipt","receiveId":"r","needsReconciliation":true,"reasons":[]})"));
  EXPECT_EQ(read_text<PurchasingAck>(to_text(*ack)).value(), *ack);
}

}  // namespace
}  // namespace corvanto::records
