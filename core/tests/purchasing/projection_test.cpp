// The purchasing events applied straight to the read tables: outcomes from the back office,
// acknowledgements, and the reads over what is filed.
#include <gtest/gtest.h>

#include "queries/purchasing/purchasing.hpp"
#include "support/live_log.hpp"
#include "support/venue.hpp"

namespace corvanto::purchasing {
namespace {

using records::Json;

// Payload of an order at revision 4 with the closure note "earlier". Both are there to be watched:
// an outcome must leave the revision alone, and it either keeps or clears the note.
Json order_payload(std::string id, std::string status = "submitted") {
  records::PurchaseOrder order;
  order.id = std::move(id);
  order.revision = 4;
  // The status must be a known wire name such as "issued", since the result is dereferenced
  // without a check.
  order.status = *records::from_wire<records::PurchaseStatus>(status);
  order.owner_scope = "north";
  order.supplier = {"s-1", 1, "Mill", "", "", "", {}, false, std::nullopt};
  order.closure_note = "earlier";
  order.currency = "EUR";
  order.currency_digits = 2;
  order.lines = {{"l-1", "unit:1", "Flour", std::nullopt, "g", 12000, 6000, 150, 900}};
  order.updated_by_staff_id = "mgr";
  return records::to_json(order);
}

// Payload of a receipt with one delivery against line l-1, taken at purchase revision 4. Line and
// revision match what order_payload() writes, so the two can be used together.
Json receipt_payload(std::string receive_id, std::string order_id, std::int64_t qty) {
  records::PurchaseReceipt receipt{std::move(receive_id), std::move(order_id), 4, std::nullopt,
                                   "EUR", 2, std::nullopt, {}, "mgr", std::nullopt};
  records::InventoryReceiveLine delivery;
  delivery.stock_unit_id = "unit:1";
  delivery.qty_milli = qty;
  receipt.lines.push_back({"l-1", delivery});
  return records::to_json(receipt);
}

// Fixture that feeds events straight into the log over the venue's database, with no engine
// started. Members are initialised in the order declared, so venue must stay first: conn refers
// into it and log is built on conn.
struct Projected : ::testing::Test {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  support::LiveLog log{conn};

  // The first value() unwraps the read, the second the row. A failed read or an absent order
  // throws and so fails the test.
  records::PurchaseOrder stored(const std::string& id) { return order(conn, id).value().value(); }
  records::Event outcome(std::string id, Json outcome) {
    return log.add("purchasing.request_synced", {{"requestId", std::move(id)}, {"outcome", std::move(outcome)}});
  }
};

TEST_F(Projected, OutcomesChangeTheStatusAsTheirStateSaysAndKeepTheRevision) {
  for (const char* id : {"o-a", "o-d", "o-r"}) log.add("purchasing.order_saved", order_payload(id));
  // Kept because its created_at is compared with the order's updated_at at the end.
  const auto approval = outcome("o-a", {{"state", "approved"}, {"purchaseOrderId", "bo-1"}, {"reason", nullptr}});
  outcome("o-d", {{"state", "declined"}});
  outcome("o-r", {{"state", "received"}});
  // There is no order o-none. The event is still accepted, and the count of 3 below shows that it
  // creates no row.
  outcome("o-none", {{"state", "approved"}});

  const auto approved = stored("o-a"), declined = stored("o-d"), received = stored("o-r");
  EXPECT_EQ(approved.status, records::PurchaseStatus::Approved);
  EXPECT_EQ(approved.request_outcome->purchase_order_id, "bo-1");
  // An approval leaves the earlier closure note in place, whereas the declined outcome, sent
  // without a reason, clears it.
  EXPECT_EQ(approved.closure_note, "earlier");
  EXPECT_EQ(declined.status, records::PurchaseStatus::Declined);
  EXPECT_EQ(declined.closure_note, std::nullopt);
  // "received" says that the request has arrived, not how it was settled: the order stays
  // submitted and just the outcome is recorded.
  EXPECT_EQ(received.status, records::PurchaseStatus::Submitted);
  EXPECT_EQ(received.request_outcome->state, "received");
  for (const auto& o : {approved, declined, received}) EXPECT_EQ(o.revision, 4);
  // Rewritten from the record: the table's key order now.
  EXPECT_TRUE(support::one(conn, "SELECT document FROM purchase_orders WHERE id = 'o-a'")
                  .starts_with(R"({"id":"o-a","revision":4,)"));
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM purchase_orders"), "3");
  EXPECT_EQ(support::one(conn, "SELECT updated_at FROM purchase_orders WHERE id = 'o-a'"),
            approval.created_at);
}

TEST_F(Projected, AcknowledgementsAndReversalsChangeOnlyWhatTheySay) {
  log.add("purchasing.order_saved", order_payload("o-1", "issued"));
  log.add("purchasing.received", receipt_payload("r-1", "o-1", 4000));
  log.add("purchasing.received", receipt_payload("r-2", "o-1", 2000));
  log.add("purchasing.receipt_synced",
          {{"receiveId", "r-1"}, {"ack", {{"needsReconciliation", true}, {"reasons", {"short"}}}}});
  // An acknowledgement for a receipt that is not filed is accepted too and adds no row.
  log.add("purchasing.receipt_synced",
          {{"receiveId", "r-none"}, {"ack", {{"needsReconciliation", false}, {"reasons", Json::array()}}}});
  // 4000 and 2000 from the two receipts. The acknowledgement of r-1 does not alter what it counts
  // for.
  EXPECT_EQ(received(conn, "o-1", "l-1").value(), 6000);
  // Sets the flag by SQL, without a reversal event, to test the reads alone: r-2 drops out of the
  // sum and 4000 remains.
  conn.exec("UPDATE purchase_receipts SET reversed = 1 WHERE receive_id = 'r-2'");
  EXPECT_EQ(received(conn, "o-1", "l-1").value(), 4000);
  // A line without receipts sums to zero and is not an error.
  EXPECT_EQ(received(conn, "o-1", "l-other").value(), 0);

  const auto listed = receipts(conn, "o-1").value();
  // The reversed receipt stays in the list, marked as such, though it no longer counts as
  // received.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].receipt.receive_id, "r-2");  // the latest first
  EXPECT_TRUE(listed[0].reversed);
  EXPECT_EQ(listed[1].receipt.backoffice, (records::ReceiptAck{true, {"short"}}));
  EXPECT_EQ(listed[1].business_date, "2025-03-01");

  // A receipt for an order without a row, or booked twice, fails on its key and stores nothing.
  EXPECT_FALSE(log.store(log.next("purchasing.received", receipt_payload("r-3", "o-x", 1))));
  EXPECT_FALSE(log.store(log.next("purchasing.received", receipt_payload("r-1", "o-1", 1))));
  EXPECT_EQ(support::one(conn, "SELECT count(*) FROM purchase_receipts"), "2");
}

TEST_F(Projected, ADocumentThatDoesNotReadFailsItsEventAndEveryReadThatMeetsIt) {
  // store() is used where a failure is expected, because it returns the result for inspection. The
  // payload has an id and none of the other required fields.
  auto bad = log.store(log.next("purchasing.supplier_saved", {{"id", "s-1"}}));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().display().starts_with("bad payload for purchasing.supplier_saved"))
      << bad.error().display();
  // The refused event left nothing behind, so the view is still empty.
  EXPECT_EQ(records::to_text(view(conn).value()), R"({"suppliers":[],"orders":[],"receipts":[]})");
  // Written by SQL to get past the check that the event would have met.
  conn.exec(R"(INSERT INTO purchasing_suppliers VALUES ('s-2', '{"id":"s-2"}'))");
  // One unreadable supplier fails the whole view; it is not skipped.
  EXPECT_FALSE(view(conn));
  EXPECT_FALSE(supplier(conn, "s-2"));
  // An absent row is a successful read holding nothing, unlike s-2, whose row exists but does not
  // read.
  EXPECT_EQ(supplier(conn, "s-3").value(), std::nullopt);
}

// The book's text holds the same value as the records printed, whether a document is stored as its
// record prints (spliced in) or not (printed again: a key the record skips does not reach the
// page); a row changed to a text that does not read fails the book even once its earlier text was
// known good.
TEST_F(Projected, TheBooksTextIsTheRecordsValueAndFailsWholeOnADocumentThatDoesNotRead) {
  // Compares parsed values, so key order and escapes may differ between the two forms. The ASSERT
  // leaves just this lambda when it fails; the test itself goes on.
  const auto same_as_records = [&] {
    const auto text = book_text(conn);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(Json::parse(*text), records::to_json(view(conn).value()));
  };
  same_as_records();
  EXPECT_EQ(Json::parse(book_text(conn).value()), Json::parse(R"({"suppliers":[],"orders":[],"receipts":[]})"));
  log.add("purchasing.order_saved", order_payload("o-1"));
  log.add("purchasing.received", receipt_payload("r-1", "o-1", 5));
  outcome("o-1", {{"state", "declined"}, {"reason", "late"}});  // rewritten as the record prints
  // An order carrying a key the record does not know. It goes in by SQL, so the stored text keeps
  // that key.
  Json listed = order_payload("o-2");
  listed["extra"] = "unknown to the record";
  conn.exec("INSERT INTO purchase_orders (id, document, updated_at) VALUES ('o-2', '" +
            records::write_text(listed) + "', '2026-01-01T00:00:00.000Z')");
  // Stored with its keys in alphabetical order and an M written as an escape: the same value as
  // the record, but not the text the record prints.
  conn.exec(R"(INSERT INTO purchasing_suppliers VALUES ('s', '{"address":"","archived":false,"email":"",)"
            R"("id":"s","identifiers":[],"name":"Mill \u004d","ownerScope":null,"phone":"","revision":1}'))");
  // The second round reads unchanged rows again and must give the same result as the first.
  for (int twice = 0; twice < 2; ++twice) same_as_records();
  EXPECT_FALSE(Json::parse(book_text(conn).value())["orders"][1].contains("extra"));
  EXPECT_EQ(Json::parse(book_text(conn).value())["receipts"][0]["receipt"]["lines"][0]["delivery"]["qtyMilli"], 5);

  // Valid JSON that lacks required fields, in a row whose earlier text had already been read well.
  conn.exec(R"(UPDATE purchase_orders SET document = '{"id":"o-1"}' WHERE id = 'o-1')");
  EXPECT_FALSE(book_text(conn));
  conn.exec("UPDATE purchase_orders SET document = '" + records::write_text(order_payload("o-1")) +
            "' WHERE id = 'o-1'");
  // Once the row holds a readable document again the book recovers, so a failure is not
  // remembered.
  same_as_records();
  // This text lacks its closing brace, so it is not JSON at all, and a receipt fails the book just
  // as an order does.
  conn.exec(R"(UPDATE purchase_receipts SET document = '{"receiveId":"r-1"' WHERE receive_id = 'r-1')");
  EXPECT_FALSE(book_text(conn));
}

}  // namespace
}  // namespace corvanto::purchasing
