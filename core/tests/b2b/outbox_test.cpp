// The revenue-service outbox on a real venue database: what a request queues or refuses, how a
// claim leases a document by the retry schedule, what each report and staff act does, the lists,
// the purge and the answers register.
#include <gtest/gtest.h>

#include "engine/b2b/rules.hpp"
#include "engine/engine.hpp"
#include "records/codec.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"

namespace corvanto {
namespace {

using records::B2bDocumentFilter;
using records::B2bEnqueueRequest;
using records::RejectionCode;

std::string two_lines(std::string_view first, std::string_view second) {
  return fmt::format(R"({{"lines":[{{"name":"Tea","amount":{}}},{{"name":"Cake","amount":{}}}]}})", first, second);
}

struct B2bOutbox : ::testing::Test {
  support::Venue venue;
  engine::Engine* engine = nullptr;

  void SetUp() override {
    venue.clock.set("2026-05-01T10:00:00.000Z");
    venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
    engine = &venue.start_engine();
  }

  static B2bEnqueueRequest invoice(std::string order = "ord-1") {
    B2bEnqueueRequest r;
    r.head.kind = "invoice";
    r.head.order_id = std::move(order);
    r.head.buyer_tin = "  204567890  ";
    r.head.buyer_name = " Acme Ltd ";
    r.head.business_date = "2026-05-01";
    r.head.draft = two_lines("500", "250");
    r.head.gross_total = 750;
    r.requested_by = "mgr";
    r.seller_tin = "405000111";
    return r;
  }
  static B2bEnqueueRequest waybill(std::string order = "ord-1") {
    auto r = invoice(std::move(order));
    r.head.kind = "waybill";
    return r;
  }
  records::B2bDocumentRow queued(const B2bEnqueueRequest& request) {
    auto row = engine->b2b().enqueue(request);
    EXPECT_TRUE(row) << row.error().display();
    return row ? *row : records::B2bDocumentRow{};
  }
  template <class T>
  static std::string refused(const engine::Result<T>& result) {
    auto refusal = support::refusal_of(result);
    return records::to_json(refusal.code).template get<std::string>() + " " + refusal.message;
  }
  std::vector<records::B2bDocumentRow> claim(std::int64_t limit = 3) {
    auto rows = engine->b2b().next_batch(limit);
    EXPECT_TRUE(rows) << rows.error().display();
    return rows ? *rows : std::vector<records::B2bDocumentRow>{};
  }
  records::B2bDocumentRow row(const std::string& id) { return *engine->b2b().document_get(id); }
  // act, status, actor ("-" for none) and detail ("-" for none) of the document's entries in order.
  support::Rows history(const std::string& id) {
    return venue.rows(fmt::format("SELECT act, status, coalesce(actor, '-'), coalesce(detail, '-') FROM "
                                  "b2b_document_history WHERE document_id = '{}' ORDER BY id",
                                  id));
  }
  std::string count(std::string_view table = "b2b_documents") {
    return venue.one(fmt::format("SELECT count(*) FROM {}", table));
  }
  // A document issued at the service: drafted, then issued with the number.
  std::string issued(const B2bEnqueueRequest& request, std::string number = "INV-1") {
    const auto id = queued(request).id;
    EXPECT_TRUE(engine->b2b().mark_drafted(id, "rs-" + id));
    EXPECT_TRUE(engine->b2b().mark_issued(id, number));
    return id;
  }
};

TEST(B2bStatuses, OnlyTheStandingOnesAreLive) {
  for (const char* live : {"queued", "drafted", "sent", "activated", "closed", "confirmed", "cancel_requested"})
    EXPECT_TRUE(engine::b2b::is_live(live)) << live;
  for (const char* ended : {"cancelled", "refused", "error", "Queued", ""}) EXPECT_FALSE(engine::b2b::is_live(ended)) << ended;
}

TEST_F(B2bOutbox, QueueingRefusesWhatDoesNotAddUpAndStoresNothing) {
  constexpr auto kMax = "9223372036854775807";
  struct Case {
    std::string kind, draft;
    std::int64_t total;
    bool correction;
    std::string sentence;
  };
  const Case cases[] = {
      {"Invoice", two_lines("500", "250"), 750, false, "unknown document kind Invoice"},
      {"invoice", two_lines("500", "250"), 700, false, "the lines add up to 750 but the document says 700"},
      {"invoice", two_lines("12.5", "250"), 262, false, "line 1 has no integer amount"},
      {"invoice", two_lines("12.0", "250"), 262, false, "line 1 has no integer amount"},
      {"invoice", two_lines("\"500\"", "250"), 750, false, "line 1 has no integer amount"},
      {"invoice", two_lines("9223372036854775808", "0"), 0, false, "line 1 has no integer amount"},
      {"invoice", R"({"lines":[{"name":"Tea"}]})", 0, false, "line 1 has no integer amount"},
      {"invoice", two_lines("500", "-1"), 499, false, "line 2 has a negative amount"},
      {"invoice", two_lines(kMax, kMax), 0, false, "the lines overflow"},
      {"invoice", "[]", 0, false, "the draft has no lines"},
      {"invoice", R"({"lines":{}})", 0, false, "the draft has no lines"},
      {"invoice", R"({"lines":[]})", 0, false, "the draft has no lines"},
      {"invoice", R"({"lines":[]})", 5, true, "the draft has no lines"},
  };
  for (const auto& c : cases) {
    auto request = invoice();
    request.head.kind = c.kind;
    request.head.draft = c.draft;
    request.head.gross_total = c.total;
    if (c.correction) request.prev_document_id = "doc-0";
    EXPECT_EQ(refused(engine->b2b().enqueue(request)), "INVARIANT " + c.sentence) << c.draft;
  }
  auto not_json = invoice();
  not_json.head.draft = "{lines";
  EXPECT_TRUE(refused(engine->b2b().enqueue(not_json)).starts_with("INVARIANT the draft is not JSON: ")) ;
  auto long_name = invoice();
  long_name.head.buyer_name = std::string(4001, 'a');
  EXPECT_EQ(refused(engine->b2b().enqueue(long_name)), "INVARIANT b2b document: `buyerName` is over 4000 characters");
  EXPECT_EQ(count(), "0");
  EXPECT_EQ(count("b2b_document_history"), "0");
}

TEST_F(B2bOutbox, QueuesOnceWhileLiveAndCountsTheKeyAfterAWithdrawal) {
  const auto first = queued(invoice());
  EXPECT_EQ(first.status, "queued");
  EXPECT_EQ(first.head.gross_total, 750);
  EXPECT_EQ(first.idempotency_key, "invoice:ord-1:0");
  EXPECT_EQ(first.head.buyer_tin, "204567890");
  EXPECT_EQ(first.head.buyer_name, "Acme Ltd");
  EXPECT_EQ(first.requested_at, "2026-05-01T10:00:00.000Z");
  EXPECT_EQ(first.next_attempt_at, std::nullopt);
  auto again = invoice();
  again.head.draft = two_lines("100", "650");
  again.simulated = true;  // reuse looks at neither the mode nor the seller
  EXPECT_EQ(queued(again), first);
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(history(first.id), (support::Rows{{"requested", "queued", "mgr", "-"}}));
  EXPECT_EQ(queued(waybill()).idempotency_key, "waybill:ord-1:0");  // another kind is another document

  ASSERT_TRUE(engine->b2b().cancel(first.id, "mgr"));
  const auto second = queued(invoice());
  EXPECT_NE(second.id, first.id);
  EXPECT_EQ(second.idempotency_key, "invoice:ord-1:1");

  auto loose = invoice();
  loose.head.order_id.reset();
  const auto a = queued(loose), b = queued(loose);
  EXPECT_NE(a.id, b.id);
  EXPECT_TRUE(a.idempotency_key.starts_with("invoice:") && a.idempotency_key.ends_with(":0"));
}

TEST_F(B2bOutbox, ACorrectionQueuesBesideTheLiveInvoiceItCorrects) {
  const auto corrected = issued(invoice());
  EXPECT_EQ(queued(invoice()).id, corrected);  // an issued invoice still stands for its order
  auto correction = invoice();
  correction.prev_document_id = corrected;
  correction.head.draft = R"({"lines":[]})";  // refunded in full
  correction.head.gross_total = 0;
  const auto first = queued(correction);
  EXPECT_NE(first.id, corrected);
  EXPECT_EQ(first.idempotency_key, "invoice:ord-1:1");
  EXPECT_EQ(history(first.id), (support::Rows{{"requested", "queued", "mgr", fmt::format(R"({{"corrects":"{}"}})", corrected)}}));
  EXPECT_EQ(queued(correction).id, first.id);
  EXPECT_EQ(row(corrected).status, "activated");
}

TEST_F(B2bOutbox, TheBuyerIsRecordedOnceAndTheDetailsOnlyAsAnObject) {
  const auto id = queued(invoice()).id;
  venue.clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(engine->b2b().set_buyer(id, " 204567890 ", "Acme Ltd"));  // unverified: a change
  ASSERT_TRUE(engine->b2b().set_buyer(id, "204567890", "Acme Ltd"));    // the same: no entry
  ASSERT_TRUE(engine->b2b().set_buyer(id, "204567890", "Acme Limited"));
  EXPECT_TRUE(row(id).head.buyer_verified);
  EXPECT_EQ(row(id).head.buyer_name, "Acme Limited");
  EXPECT_EQ(row(id).updated_at, "2026-05-01T10:00:05.000Z");
  EXPECT_EQ(history(id), (support::Rows{{"requested", "queued", "mgr", "-"},
                                        {"buyer_set", "queued", "-", R"({"buyerName":"Acme Ltd"})"},
                                        {"buyer_set", "queued", "-", R"({"buyerName":"Acme Limited"})"}}));
  EXPECT_EQ(refused(engine->b2b().set_buyer("nope", "1", "x")),
            "NOT_FOUND no b2b document nope in a state this act applies to");

  EXPECT_EQ(refused(engine->b2b().set_details(id, "[1]")), "INVARIANT the details are not a JSON object");
  EXPECT_TRUE(refused(engine->b2b().set_details(id, "{")).starts_with("INVARIANT the details are not JSON: "));
  EXPECT_EQ(refused(engine->b2b().set_details("nope", "{}")), "NOT_FOUND no b2b document nope");
  ASSERT_TRUE(engine->b2b().set_details(id, R"({"ID":7})"));
  EXPECT_EQ(row(id).rsge_details, R"({"ID":7})");
  EXPECT_EQ(refused(engine->b2b().document_get("nope")), "NOT_FOUND no b2b document nope");
}

TEST_F(B2bOutbox, ClaimsLeaseByTheScheduleUntilTheEighthThenEveryBatch) {
  const auto id = queued(invoice()).id;
  auto first = claim();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].attempts, 1);
  EXPECT_EQ(first[0].next_attempt_at, "2026-05-01T10:01:00.000Z");
  EXPECT_TRUE(claim().empty());                  // leased
  venue.clock.set("2026-05-01T10:00:59.999Z");
  EXPECT_TRUE(claim().empty());
  venue.clock.set("2026-05-01T10:01:00.000Z");  // due at exactly its time
  ASSERT_EQ(claim().size(), 1u);
  for (int n = 3; n <= 7; ++n) {
    venue.clock.advance(std::chrono::hours(9));
    ASSERT_EQ(claim().size(), 1u) << n;
  }
  EXPECT_EQ(row(id).attempts, 7);
  EXPECT_EQ(row(id).next_attempt_at, "2026-05-03T15:01:00.000Z");  // 480 minutes after the seventh
  venue.clock.advance(std::chrono::hours(9));
  const auto eighth = claim();
  ASSERT_EQ(eighth.size(), 1u);
  EXPECT_EQ(eighth[0].attempts, 8);
  EXPECT_EQ(eighth[0].next_attempt_at, std::nullopt);
  EXPECT_EQ(claim().size(), 1u);  // due in every batch until an outcome
  EXPECT_TRUE(claim(0).empty());
  EXPECT_EQ(history(id).size(), 1u);  // a claim writes no entry
}

TEST_F(B2bOutbox, ClaimsComeOldestFirstAndOnlyWhileQueuedOrDrafted) {
  const auto a = queued(invoice("a")).id;
  venue.clock.advance(std::chrono::seconds(1));
  const auto b = queued(invoice("b")).id;
  venue.clock.advance(std::chrono::seconds(1));
  const auto c = queued(invoice("c")).id;
  ASSERT_TRUE(engine->b2b().mark_issued(b, "N"));
  const auto rows = claim(-1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, a);
  EXPECT_EQ(rows[1].id, c);
}

TEST_F(B2bOutbox, AFailureWaitsUntilTheEighthAttemptOrARefusal) {
  const auto id = queued(invoice()).id;
  for (int n = 1; n <= 7; ++n) {
    ASSERT_EQ(claim().size(), 1u);
    venue.clock.advance(std::chrono::hours(9));
  }
  const auto leased = row(id).next_attempt_at;
  constexpr auto kUnreachable = "the Revenue Service could not be reached";
  ASSERT_TRUE(engine->b2b().mark_failed(id, kUnreachable, "retryable"));
  EXPECT_EQ(row(id).status, "queued");
  EXPECT_EQ(row(id).next_attempt_at, leased);
  EXPECT_EQ(row(id).last_error, kUnreachable);
  ASSERT_EQ(claim().size(), 1u);
  ASSERT_TRUE(engine->b2b().mark_failed(id, kUnreachable, "retryable"));
  EXPECT_EQ(row(id).status, "error");
  EXPECT_EQ(row(id).next_attempt_at, std::nullopt);
  const auto entries = history(id);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1], (std::vector<std::string>{
                            "failed", "queued", "-",
                            R"({"attempts":7,"error":"the Revenue Service could not be reached","final":false})"}));
  EXPECT_EQ(entries[2], (std::vector<std::string>{
                            "failed", "error", "-",
                            R"({"attempts":8,"error":"the Revenue Service could not be reached","final":true})"}));

  const auto other = queued(invoice("ord-2")).id;
  EXPECT_EQ(refused(engine->b2b().mark_failed(other, "x", "Retryable")),
            "INVARIANT unknown b2b failure classification Retryable");
  EXPECT_EQ(row(other).last_error, std::nullopt);
  EXPECT_EQ(refused(engine->b2b().mark_failed("nope", "x", "Retryable")), "NOT_FOUND no b2b document nope");
  ASSERT_TRUE(engine->b2b().mark_failed(other, "refused by the service", "rejected"));
  EXPECT_EQ(row(other).status, "error");
}

TEST_F(B2bOutbox, DraftingResetsTheCountAndIssuingGivesSentOrActivated) {
  const auto inv = queued(invoice()).id;
  for (int n = 0; n < 5; ++n) {
    claim();
    venue.clock.advance(std::chrono::hours(9));
  }
  ASSERT_TRUE(engine->b2b().mark_drafted(inv, "rs-77"));
  EXPECT_EQ(row(inv).attempts, 0);
  EXPECT_EQ(row(inv).next_attempt_at, std::nullopt);
  EXPECT_EQ(refused(engine->b2b().mark_drafted(inv, "rs-78")),
            "NOT_FOUND no b2b document " + inv + " in a state this act applies to");
  ASSERT_TRUE(engine->b2b().mark_issued(inv, std::nullopt));
  EXPECT_EQ(row(inv).status, "activated");
  EXPECT_EQ(row(inv).issued_at, "2026-05-03T07:00:00.000Z");
  const auto way = queued(waybill()).id;
  ASSERT_TRUE(engine->b2b().mark_issued(way, "WB-1"));  // straight from queued
  EXPECT_EQ(row(way).status, "sent");
  EXPECT_EQ(row(way).rsge_number, "WB-1");
  EXPECT_EQ(refused(engine->b2b().mark_issued(way, "WB-2")),
            "NOT_FOUND no b2b document " + way + " in a state this act applies to");
  EXPECT_EQ(history(inv).back(), (std::vector<std::string>{"issued", "activated", "-", "-"}));
  EXPECT_EQ(history(way).back(), (std::vector<std::string>{"issued", "sent", "-", R"({"number":"WB-1"})"}));
  EXPECT_EQ(refused(engine->b2b().mark_closed(inv, "mgr")),
            "NOT_FOUND no b2b document " + inv + " in a state this act applies to");
  ASSERT_TRUE(engine->b2b().mark_closed(way, ""));
  EXPECT_EQ(history(way).back(), (std::vector<std::string>{"closed", "closed", "", "-"}));
}

TEST_F(B2bOutbox, ReconciliationTakesOnlyItsStatusesWithinTheWindow) {
  const auto old = issued(invoice("a"));
  venue.clock.advance(std::chrono::milliseconds(1));
  const auto recent = issued(invoice("b"), "INV-2");
  venue.clock.advance(std::chrono::days(30));
  const auto ids = [&](std::int64_t days) {
    std::vector<std::string> got;
    const auto rows = *engine->b2b().reconcile_candidates(days, 10);
    for (const auto& r : rows) got.push_back(r.id);
    return got;
  };
  EXPECT_EQ(ids(30), std::vector<std::string>{recent});  // exactly 30 days is in, a millisecond more is out
  EXPECT_EQ(ids(31), (std::vector<std::string>{old, recent}));
  EXPECT_TRUE(ids(-1).empty());
  EXPECT_EQ(ids(std::numeric_limits<std::int64_t>::max()).size(), 2u);
  EXPECT_TRUE(ids(std::numeric_limits<std::int64_t>::min()).empty());

  EXPECT_EQ(refused(engine->b2b().mark_reconciled("nope", "closed", std::nullopt)),
            "INVARIANT not a reconcile status: closed");
  ASSERT_TRUE(engine->b2b().mark_reconciled(recent, "confirmed", std::nullopt));
  EXPECT_EQ(row(recent).status, "confirmed");
  EXPECT_EQ(row(recent).rsge_number, "INV-2");
  const auto failed = queued(invoice("c")).id;
  ASSERT_TRUE(engine->b2b().mark_failed(failed, "x", "rejected"));
  EXPECT_EQ(refused(engine->b2b().mark_reconciled(failed, "confirmed", std::nullopt)),
            "NOT_FOUND no b2b document " + failed + " in a state this act applies to");
}

TEST_F(B2bOutbox, StaffActsOnlyWhereTheirStatusesAllow) {
  const auto way = issued(waybill());
  EXPECT_EQ(refused(engine->b2b().cancel(way, "mgr")), "INVARIANT a document that is sent cannot be withdrawn here");
  EXPECT_EQ(refused(engine->b2b().cancel("nope", "mgr")), "NOT_FOUND no b2b document nope");
  ASSERT_TRUE(engine->b2b().mark_cancel_requested(way, "mgr"));
  EXPECT_EQ(row(way).status, "cancel_requested");
  EXPECT_EQ(refused(engine->b2b().mark_cancel_requested(way, "mgr")),
            "NOT_FOUND no b2b document " + way + " in a state this act applies to");

  const auto queued_one = queued(invoice("q")).id;
  claim();
  ASSERT_TRUE(engine->b2b().mark_failed(queued_one, "boom", "rejected"));
  ASSERT_TRUE(engine->b2b().cancel(queued_one, "mgr"));
  EXPECT_EQ(row(queued_one).status, "cancelled");
  EXPECT_EQ(row(queued_one).last_error, std::nullopt);
  EXPECT_EQ(history(queued_one).back(), (std::vector<std::string>{"withdrawn", "cancelled", "mgr", "-"}));
}

TEST_F(B2bOutbox, ARetryQueuesAgainOrKeepsTheDraftHeld) {
  const auto plain = queued(invoice("a")).id;
  const auto drafted = queued(invoice("b")).id;
  ASSERT_TRUE(engine->b2b().mark_drafted(drafted, "rs-9"));
  for (const auto& id : {plain, drafted}) {
    claim(-1);
    ASSERT_TRUE(engine->b2b().mark_failed(id, "the stored draft could not be read", "rejected"));
  }
  venue.clock.advance(std::chrono::minutes(3));
  const auto again = engine->b2b().retry(plain, "mgr");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, "queued");
  EXPECT_EQ(again->attempts, 0);
  EXPECT_EQ(again->last_error, "(retried) the stored draft could not be read");
  EXPECT_EQ(again->requested_at, "2026-05-01T10:00:00.000Z");
  EXPECT_EQ(history(plain).back(), (std::vector<std::string>{"retried", "queued", "mgr",
                                                             R"({"previousError":"the stored draft could not be read"})"}));
  EXPECT_EQ(engine->b2b().retry(drafted, "mgr")->status, "drafted");
  EXPECT_EQ(refused(engine->b2b().retry(plain, "mgr")), "INVARIANT document " + plain + " is not in error, nothing to retry");
  EXPECT_EQ(refused(engine->b2b().retry("nope", "mgr")), "INVARIANT document nope is not in error, nothing to retry");
  EXPECT_EQ(claim(-1).front().attempts, 1);
}

TEST_F(B2bOutbox, ListsFilterPageAndCountBySeller) {
  auto with = [&](std::string order, std::optional<std::string> seller, bool simulated) {
    auto r = invoice(std::move(order));
    r.seller_tin = std::move(seller);
    r.simulated = simulated;
    venue.clock.advance(std::chrono::seconds(1));
    return queued(r).id;
  };
  const auto a = with("a", "405000111", false);
  const auto b = with("b", std::nullopt, false);
  const auto c = with("c", "105000222", false);
  const auto d = with("d", "405000111", true);
  const auto e = with("e", std::nullopt, true);
  const auto list = [&](B2bDocumentFilter filter, std::int64_t limit = 100, std::int64_t offset = 0) {
    std::vector<std::string> got;
    const auto rows = *engine->b2b().documents_list(filter, limit, offset);
    for (const auto& r : rows) got.push_back(r.id);
    return got;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(list({}), (Ids{e, d, c, b, a}));
  EXPECT_EQ(list({}, 1), Ids{e});
  EXPECT_EQ(list({}, -1, 3), (Ids{b, a}));
  EXPECT_EQ(list({.seller_tin = "405000111", .simulated = false}), Ids{a});
  EXPECT_EQ(list({.status = ""}), Ids{});
  EXPECT_EQ(list({.from_date = "2026-05-01", .to_date = "2026-05-01"}).size(), 5u);
  EXPECT_EQ(list({.from_date = "2026-05-02", .to_date = "2026-05-01"}), Ids{});

  std::vector<std::tuple<std::optional<std::string>, bool, std::int64_t>> counts;
  const auto sellers = *engine->b2b().seller_counts();
  for (const auto& n : sellers) counts.emplace_back(n.seller_tin, n.simulated, n.count);
  using Count = std::tuple<std::optional<std::string>, bool, std::int64_t>;
  EXPECT_EQ(counts, (std::vector<Count>{{std::nullopt, false, 1}, {"105000222", false, 1}, {"405000111", false, 1},
                                        {std::nullopt, true, 1}, {"405000111", true, 1}}));

  ASSERT_TRUE(engine->b2b().record_answer("mgr", {"waybill", "RS-1", "405000111", true, "confirmed", std::nullopt}));
  ASSERT_TRUE(engine->b2b().record_answer("mgr", {"waybill", "RS-2", "405000111", false, "confirmed", std::nullopt}));
  EXPECT_EQ(*engine->b2b().purge_simulated(), 2);
  EXPECT_EQ(list({}), (Ids{c, b, a}));
  EXPECT_EQ(venue.one(fmt::format("SELECT count(*) FROM b2b_document_history WHERE document_id IN ('{}', '{}')", d, e)), "0");
  EXPECT_EQ(count("b2b_account_answers"), "1");
  EXPECT_EQ(*engine->b2b().purge_simulated(), 0);
}

TEST_F(B2bOutbox, OrderAndCustomerReadsAndTheOrdersHistoryInterleaved) {
  auto first = invoice("ord-7");
  first.head.customer_id = "cust-1";
  const auto inv = queued(first).id;
  venue.clock.advance(std::chrono::seconds(1));
  const auto way = queued(waybill("ord-7")).id;
  ASSERT_TRUE(engine->b2b().mark_issued(inv, "I-1"));
  const auto order = *engine->b2b().documents_for_order("ord-7");
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].id, inv);
  std::vector<std::pair<std::string, std::string>> acts;
  const auto entries = *engine->b2b().history_for_order("ord-7");
  for (const auto& h : entries) acts.emplace_back(h.document_id, h.act);
  EXPECT_EQ(acts, (std::vector<std::pair<std::string, std::string>>{{inv, "requested"}, {way, "requested"}, {inv, "issued"}}));
  EXPECT_TRUE(engine->b2b().history_for_order("ord-9")->empty());
  const auto customer = *engine->b2b().documents_for_customer("cust-1", 20);
  ASSERT_EQ(customer.size(), 1u);
  EXPECT_EQ(customer[0].id, inv);
}

TEST_F(B2bOutbox, AnswersAreCheckedTrimmedAndListedInRecordingOrder) {
  struct Case {
    std::string kind, answer, ref, sentence;
  };
  const Case refusals[] = {
      {"Waybill", "rejected", "RS-1", "unknown b2b document kind Waybill"},
      {"invoice", "rejected", "RS-1", "a invoice cannot be answered rejected"},
      {"waybill", "Rejected", "RS-1", "a waybill cannot be answered Rejected"},
      {"waybill", "confirmed", "   ", "an answer needs the authority's document id"},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(refused(engine->b2b().record_answer("mgr", {c.kind, c.ref, std::nullopt, false, c.answer, std::nullopt})),
              "INVARIANT " + c.sentence);
  EXPECT_EQ(count("b2b_account_answers"), "0");

  ASSERT_TRUE(engine->b2b().record_answer("mgr", {"waybill", " RS-1 ", " 405000111 ", false, "rejected", "0012"}));
  venue.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(engine->b2b().record_answer("ghost", {"waybill", "RS-1", "405000111", false, "confirmed", std::nullopt}));
  ASSERT_TRUE(engine->b2b().record_answer("mgr", {"invoice", "RS-3", "  ", false, "confirmed", std::nullopt}));
  const auto listed = *engine->b2b().answers(" 405000111", false);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], (records::B2bAnswerRow{"waybill", "RS-1", "rejected", "0012", "mgr", "Mia", "2026-05-01T10:00:00.000Z"}));
  EXPECT_EQ(listed[1].actor_name, std::nullopt);
  const auto blank = *engine->b2b().answers(std::nullopt, false);
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0].external_ref, "RS-3");
  EXPECT_TRUE(engine->b2b().answers("405000111", true)->empty());
}

}  // namespace
}  // namespace corvanto
