// The e-mail outbox on a real venue database: what one request queues, which rules two kinds
// carry, how a claim leases a mail by the retry schedule, and what each report does.
#include <gtest/gtest.h>

#include "engine/email/email.hpp"
#include "engine/engine.hpp"
#include "records/purchasing.hpp"
#include "support/refusal.hpp"
#include "support/venue.hpp"

namespace corvanto {
namespace {

using records::EmailEnqueueRequest;
using records::EmailOutboxFilter;
using records::RejectionCode;

// "%PDF-1.4\n" in Base64, with its padding.
constexpr const char* kPdf = "JVBERi0xLjQK";

// Each test gets a fresh venue with a clock that moves only when told to, three staff members of
// different roles, and a started engine. The helpers turn the engine's results into plain values,
// so that a test reads as a list of requests and outcomes.
struct EmailOutbox : ::testing::Test {
  support::Venue venue;
  // Borrowed: it points at the engine that start_engine returned by reference, and is not deleted
  // here.
  engine::Engine* engine = nullptr;

  void SetUp() override {
    venue.clock.set("2025-03-01T10:15:00.000Z");
    // The buyer's one grant covers purchase mails but not drawer closes, which the permission
    // checks below rely on.
    venue.store("permissions",
                R"({"roles":{"manager":"full","waiter":"standard","buyer":{"grants":["purchasing.write"]}}})");
    venue.add_staff({.id = "mgr", .name = "Mia", .role = "manager"});
    venue.add_staff({.id = "buy", .name = "Ben", .role = "buyer"});
    venue.add_staff({.id = "wt", .name = "Will", .role = "waiter"});
    engine = &venue.start_engine();
  }

  // The subject, order and customer are the same on each call. Only the address and the variant
  // vary, and both are part of the key that decides whether a request is a new mail.
  static EmailEnqueueRequest receipt(std::string recipient = "guest@example.test", std::string variant = "original-page") {
    return {{"receipt", "rcpt-1", "ord-1", "cust-1", std::move(recipient), "en"}, std::move(variant),
            R"({"subject":"Your receipt","text":"Thanks"})", kPdf, "wt"};
  }
  // The error is read only if the expectation fails, so a success never touches it. After a
  // refusal the test goes on with an empty row.
  records::EmailOutboxRow queued(const EmailEnqueueRequest& request) {
    auto row = engine->email().enqueue(request);
    EXPECT_TRUE(row) << row.error().display();
    return row ? *row : records::EmailOutboxRow{};
  }
  // Joins code and message into one text, as in "INVARIANT no such purchase order", so one
  // comparison checks both.
  std::string refused(const EmailEnqueueRequest& request) {
    auto refusal = support::refusal_of(engine->email().enqueue(request));
    return records::to_json(refusal.code).get<std::string>() + " " + refusal.message;
  }
  // This is no mere look at the queue: each call adds an attempt to the mails it returns and moves
  // their next due time.
  std::vector<records::EmailOutboxJob> claim(std::int64_t limit = 5) {
    auto jobs = engine->email().next_batch(limit);
    EXPECT_TRUE(jobs) << jobs.error().display();
    return jobs ? *jobs : std::vector<records::EmailOutboxJob>{};
  }
  // The id must exist, because the result is used without a check. It returns a copy, which later
  // changes to the row don't reach.
  records::EmailOutboxRow row(const std::string& id) { return *engine->email().get(id); }
  std::string count() { return venue.one("SELECT count(*) FROM email_outbox"); }
};

TEST_F(EmailOutbox, OneKeyOneRowWhileWaitingWhateverTheAddressCaseAndBlanks) {
  const auto first = queued(receipt("Guest@Example.test"));
  EXPECT_EQ(first.status, "pending");
  // The key is kind, subject, variant and address joined by colons, with the address trimmed and
  // in lower case.
  EXPECT_EQ(first.idempotency_key, "receipt:rcpt-1:original-page:guest@example.test");
  EXPECT_TRUE(first.has_attachment);
  EXPECT_EQ(first.requested_at, "2025-03-01T10:15:00.000Z");
  auto again = receipt("  GUEST@example.TEST ");
  again.message = R"({"subject":"other"})";
  again.head.order_id = "ord-2";
  const auto second = queued(again);
  EXPECT_EQ(second, first);  // the first request's content stays
  EXPECT_EQ(count(), "1");
  queued(receipt("guest@example.test", "copy-page"));  // another variant is another mail
  EXPECT_EQ(count(), "2");

  // Without a subject its place in the key stays empty, so two colons follow the kind.
  auto bare = receipt();
  bare.head.subject_id.reset();
  EXPECT_EQ(queued(bare).idempotency_key, "receipt::original-page:guest@example.test");
}

TEST_F(EmailOutbox, QueueingAgainAfterAFailureResetsTheRowWithTheRetryNote) {
  const auto first = queued(receipt());
  // Nine hours outlast the longest wait of the schedule, 480 minutes, so the mail is due again in
  // each round and ends with eight attempts.
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(claim().size(), 1u) << i;
    venue.clock.advance(std::chrono::hours(9));
  }
  // With eight attempts used up, a retryable failure is final; before that the row would have gone
  // back to waiting.
  ASSERT_TRUE(engine->email().mark_failed(first.id, "connection refused", "retryable", "smtp"));
  EXPECT_EQ(row(first.id).status, "failed");
  venue.clock.advance(std::chrono::minutes(1));
  auto again = receipt();
  again.message = R"({"subject":"new"})";
  again.attachment_base64.reset();
  // Unlike a request for a waiting mail, this one replaces the content: same row and id, but the
  // new message and no attachment any more.
  const auto reset = queued(again);
  EXPECT_EQ(reset.id, first.id);
  EXPECT_EQ(reset.status, "pending");
  EXPECT_EQ(reset.attempts, 0);
  EXPECT_EQ(reset.next_attempt_at, std::nullopt);
  // The note keeps the attempts and status from before the reset, which the row itself no longer
  // shows. The provider stays as well.
  EXPECT_EQ(reset.last_error, "(retried after 8 attempt(s), failed) connection refused");
  EXPECT_EQ(reset.message, again.message);
  EXPECT_FALSE(reset.has_attachment);
  EXPECT_EQ(reset.provider, "smtp");

  const auto other = queued(receipt("other@example.test"));
  ASSERT_TRUE(engine->email().cancel(other.id, "mgr"));
  // Cancelling wrote a note; a row never claimed and without a note ends at the parenthesis.
  venue.exec("UPDATE email_outbox SET last_error = NULL WHERE id = '" + other.id + "'");
  EXPECT_EQ(queued(receipt("other@example.test")).last_error, "(retried after 0 attempt(s), cancelled)");
}

TEST_F(EmailOutbox, ASentMailIsAnsweredAsSentNotQueuedAgain) {
  const auto first = queued(receipt());
  // A mail can be reported sent without having been claimed first.
  ASSERT_TRUE(engine->email().mark_sent(first.id, "smtp", "2.0.0 Ok: queued as ABC"));
  const auto again = queued(receipt());
  EXPECT_EQ(again.status, "sent");
  EXPECT_EQ(again.provider_message_id, "2.0.0 Ok: queued as ABC");
}

TEST_F(EmailOutbox, ADrawerCloseGoesOnlyToTheSetAddressForAClosedSessionByACloser) {
  // One session without a closing time and one with it; only the second may be mailed.
  venue.exec("INSERT INTO register_sessions (id, business_date, device_id, opened_by_staff_id, opened_at, "
             "opening_float_minor, closed_at) VALUES ('open-1', '2025-03-01', 'till-1', 'mgr', "
             "'2025-03-01T08:00:00.000Z', 0, NULL), ('closed-1', '2025-03-01', 'till-1', 'mgr', "
             "'2025-03-01T08:00:00.000Z', 0, '2025-03-01T10:00:00.000Z')");
  // The defaults make a request that can pass once the settings are in place, so each call below
  // changes one thing to meet one refusal.
  auto close = [](std::optional<std::string> session, std::string to = "owner@example.test",
                  std::string by = "mgr") {
    return EmailEnqueueRequest{{"report_close", std::move(session), std::nullopt, std::nullopt, std::move(to), "en"},
                               "roll", R"({"subject":"close"})", kPdf, std::move(by)};
  };
  // The permission is tested before the switch.
  EXPECT_EQ(refused(close("closed-1", "owner@example.test", "buy")).substr(0, 10), "FORBIDDEN ");
  // The manager has the permission, so now the switch is what stops the mail.
  EXPECT_EQ(refused(close("closed-1")), "INVARIANT Email must be on");
  venue.store("email.enabled", "true");
  const std::string elsewhere = "INVARIANT a drawer close is emailed only to the address set under Settings → Email";
  EXPECT_EQ(refused(close("closed-1")), elsewhere);  // no address set
  // The setting is stored with blanks and capitals and still matches the plain address further
  // down, so both sides are normalised before they are compared.
  venue.store("email.closeTo", "  Owner@Example.TEST ");
  EXPECT_EQ(refused(close("closed-1", "someone@example.test")), elsewhere);
  EXPECT_EQ(refused(close(std::nullopt)), "INVARIANT a drawer close email needs its session");
  EXPECT_EQ(refused(close("missing")), "INVARIANT no such drawer session");
  EXPECT_EQ(refused(close("open-1")), "ILLEGAL_STATE only a closed drawer session can be emailed");
  EXPECT_EQ(queued(close("closed-1", " owner@example.test")).head.recipient, "owner@example.test");
  // Only A to Z fold: another script's capital is another address.
  venue.store("email.closeTo", "Ösa@example.test");
  EXPECT_EQ(refused(close("closed-1", "ösa@example.test")), elsewhere);
  // Only the one accepted request made a row; the refusals stored nothing.
  EXPECT_EQ(count(), "1");
}

TEST_F(EmailOutbox, APurchaseOrderIsMailedOnlyAtItsCurrentIssuedLocalRevision) {
  // Writes the document straight into the table, which lets the test choose any revision, status
  // and owner without going through the steps that normally lead there.
  auto put_order = [&](std::string id, std::int64_t revision, records::PurchaseStatus status,
                       std::optional<std::string> scope = std::nullopt) {
    records::PurchaseOrder order;
    order.id = id;
    order.revision = revision;
    order.status = status;
    order.owner_scope = std::move(scope);
    venue.exec(fmt::format("INSERT INTO purchase_orders (id, document, updated_at) VALUES ('{}', '{}', 'x')", id,
                           records::to_text(order)));
  };
  put_order("po-1", 2, records::PurchaseStatus::Issued);
  put_order("po:2", 3, records::PurchaseStatus::Issued);
  put_order("po-draft", 1, records::PurchaseStatus::Draft);
  put_order("po-owned", 2, records::PurchaseStatus::Issued, "backoffice");
  // The subject is the order's id, a colon and the revision, as in "po-1:2".
  auto mail = [](std::optional<std::string> subject, std::string by = "buy") {
    return EmailEnqueueRequest{{"purchase_order", std::move(subject), std::nullopt, std::nullopt,
                                "supplier@example.test", "en"}, "page", R"({"subject":"PO"})", kPdf, std::move(by)};
  };
  EXPECT_EQ(refused(mail("po-1:2", "wt")).substr(0, 10), "FORBIDDEN ");
  // One switch alone is not enough: the next request is still refused until email is on too.
  venue.store("purchasing.enabled", "true");
  EXPECT_EQ(refused(mail("po-1:2")), "INVARIANT Purchasing and Email must be on");
  venue.store("email.enabled", "true");
  EXPECT_EQ(refused(mail("po-1")), "INVARIANT purchase email needs its issued document revision");
  EXPECT_EQ(refused(mail(std::nullopt)), "INVARIANT purchase email needs its issued document revision");
  EXPECT_EQ(refused(mail("po-9:1")), "INVARIANT no such purchase order");
  const std::string not_current = "ILLEGAL_STATE only the current issued local purchase order can be emailed";
  // An older revision, an empty one, one with a letter after the digit, a draft, and an issued
  // order that has an owner scope. A revision that can't be read gets the same answer as an
  // outdated one.
  for (const char* subject : {"po-1:1", "po-1:", "po-1:2x", "po-draft:1", "po-owned:2"})
    EXPECT_EQ(refused(mail(subject)), not_current) << subject;
  queued(mail("po-1:2"));
  // "+2" reads as revision 2 and is accepted, but the key is built from the subject as written, so
  // this is a second mail and not a repeat of the first.
  queued(mail("po-1:+2"));
  queued(mail("po:2:3"));  // the id is all before the last colon
  EXPECT_EQ(count(), "3");
}

TEST_F(EmailOutbox, CapsAreCountedBeforeParsingAndNameTheirLabel) {
  auto with_message = [](std::string message) {
    auto request = receipt();
    request.message = std::move(message);
    return request;
  };
  // The opening text, the filler and the two closing characters add up to exactly 131072, the
  // largest message that passes.
  const std::string wrap = R"({"subject":"s","text":")";
  const std::string fits = wrap + std::string(131072 - wrap.size() - 2, 'x') + "\"}";
  ASSERT_EQ(fits.size(), 131072u);
  queued(with_message(fits));
  // One more character, and not JSON at all: refused before any parsing.
  EXPECT_EQ(refused(with_message(std::string(131073, '{'))), "INVARIANT email: `message` is over 131072 characters");
  EXPECT_EQ(refused(with_message(R"({"subject":")" + std::string(4001, 's') + "\"}")),
            "INVARIANT email message: `subject` is over 4000 characters");
  // The same field has two caps: a JSON message may reach 131072 characters with each text in it
  // up to 4000, while this plain text is already refused at 4001.
  EXPECT_EQ(refused(with_message(std::string(4001, 'm'))), "INVARIANT email: `message` is over 4000 characters");
  auto long_language = receipt();
  long_language.head.language = std::string(4001, 'e');
  EXPECT_EQ(refused(long_language), "INVARIANT email: `language` is over 4000 characters");
  // Unpadded Base64 is no refusal: the mail waits without its attachment.
  auto unpadded = receipt("x@example.test");
  // Eleven characters, which is not a multiple of four.
  unpadded.attachment_base64 = "JVBERi0xLjQ";
  EXPECT_FALSE(queued(unpadded).has_attachment);
}

TEST_F(EmailOutbox, ListsFilterAndPage) {
  // The ids are kept in the order of queueing. The second between two mails gives each its own
  // request time, so the sorting is certain.
  std::vector<std::string> ids;
  for (const char* to : {"a@example.test", "B@Example.test", "c@example.test"}) {
    ids.push_back(queued(receipt(to)).id);
    venue.clock.advance(std::chrono::seconds(1));
  }
  auto list = [&](EmailOutboxFilter filter, std::int64_t limit = 100, std::int64_t offset = 0) {
    std::vector<std::string> got;
    // The result is held in a variable because, before C++23, a loop directly over the
    // dereferenced call could outlive the temporary it reads from.
    const auto rows = engine->email().list(filter, limit, offset);
    for (const auto& r : *rows) got.push_back(r.id);
    return got;
  };
  // Newest first, while for_order further down answers oldest first.
  EXPECT_EQ(list({}), (std::vector<std::string>{ids[2], ids[1], ids[0]}));
  EXPECT_EQ(list({}, 0), std::vector<std::string>{});
  // A negative limit means no limit, whereas 0 gives nothing.
  EXPECT_EQ(list({}, -1).size(), 3u);
  // The offset counts from the newest, so skipping two leaves the oldest.
  EXPECT_EQ(list({}, 100, 2), std::vector<std::string>{ids[0]});
  EXPECT_EQ(list({.recipient = " b@EXAMPLE.test "}), std::vector<std::string>{ids[1]});
  EXPECT_EQ(list({.status = ""}), std::vector<std::string>{});
  // The filters must all match: each row is pending, but none is of this kind.
  EXPECT_EQ(list({.status = "pending", .kind = "bill"}), std::vector<std::string>{});
  std::vector<std::string> of_order;
  const auto rows = engine->email().for_order("ord-1");
  for (const auto& r : *rows) of_order.push_back(r.id);
  EXPECT_EQ(of_order, ids);
  EXPECT_TRUE(engine->email().for_order("ord-9")->empty());
}

TEST_F(EmailOutbox, ClaimsLeaseByTheScheduleAndReportsEndAfterEightAttempts) {
  const auto id = queued(receipt()).id;
  auto first = claim();
  ASSERT_EQ(first.size(), 1u);
  // The job shows the row as it is after the claim, with this attempt counted and the next due
  // time one minute on.
  EXPECT_EQ(first[0].row.attempts, 1);
  EXPECT_EQ(first[0].row.next_attempt_at, "2025-03-01T10:16:00.000Z");
  EXPECT_EQ(first[0].attachment_base64, kPdf);
  EXPECT_TRUE(claim().empty());  // leased
  venue.clock.set("2025-03-01T10:16:00.000Z");  // due at exactly its time
  EXPECT_EQ(claim().size(), 1u);
  // Attempts three to seven. Each step of nine hours is longer than the wait before it.
  for (int n = 3; n <= 7; ++n) {
    venue.clock.advance(std::chrono::hours(9));
    auto jobs = claim();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].row.attempts, n);
  }
  // Five steps of nine hours take 10:16 on 1 March to 07:16 on 3 March, and 480 minutes more make
  // 15:16.
  EXPECT_EQ(row(id).next_attempt_at, "2025-03-03T15:16:00.000Z");  // 480 minutes after the 7th
  // Before the eighth attempt a retryable failure leaves the mail waiting, and the due time set by
  // the claim stands.
  ASSERT_TRUE(engine->email().mark_failed(id, "busy", "retryable", std::nullopt));
  EXPECT_EQ(row(id).status, "pending");
  EXPECT_EQ(row(id).next_attempt_at, "2025-03-03T15:16:00.000Z");
  venue.clock.advance(std::chrono::hours(9));
  auto eighth = claim();
  ASSERT_EQ(eighth.size(), 1u);
  EXPECT_EQ(eighth[0].row.attempts, 8);
  // The schedule has no wait after the eighth claim, and a row without a due time counts as due.
  EXPECT_EQ(eighth[0].row.next_attempt_at, std::nullopt);
  EXPECT_EQ(claim().size(), 1u);  // from the eighth on, due in every batch
  const auto before = row(id);
  // The classification is matched with its case, and an unknown one leaves the row untouched.
  auto wrong = engine->email().mark_failed(id, "x", "Retryable", "smtp");
  EXPECT_EQ(support::refusal_of(wrong).message, "unknown email failure classification Retryable");
  EXPECT_EQ(row(id), before);
  // Both the id and the classification are wrong here, and the answer names the id, so the row is
  // looked up first.
  EXPECT_EQ(support::refusal_of(engine->email().mark_failed("nope", "x", "Retryable", std::nullopt)).message,
            "no outbox row nope");
  ASSERT_TRUE(engine->email().mark_failed(id, "busy", "retryable", std::nullopt));
  EXPECT_EQ(row(id).status, "failed");
  EXPECT_TRUE(claim().empty());
}

TEST_F(EmailOutbox, BatchesTakeTheOldestFirstUpToTheLimit) {
  const auto a = queued(receipt("a@example.test")).id;
  const auto b = queued(receipt("b@example.test")).id;  // same requested_at: by id
  venue.clock.advance(std::chrono::seconds(1));
  const auto c = queued(receipt("c@example.test")).id;
  auto nothing = receipt("d@example.test");
  nothing.attachment_base64.reset();
  queued(nothing);
  // A limit of 0 claims nothing and leases nothing, so all four mails are still there for the next
  // call.
  EXPECT_TRUE(claim(0).empty());
  auto two = claim(2);
  ASSERT_EQ(two.size(), 2u);
  // The first two share a request time and their ids aren't known beforehand, so the smaller id is
  // expected first.
  EXPECT_EQ(two[0].row.id, std::min(a, b));
  EXPECT_EQ(two[1].row.id, std::max(a, b));
  // A negative limit takes all that is due; the two just leased are left out.
  auto rest = claim(-1);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].row.id, c);
  EXPECT_EQ(rest[1].attachment_base64, std::nullopt);
}

TEST_F(EmailOutbox, ResendAndCancel) {
  const auto id = queued(receipt()).id;
  ASSERT_EQ(claim().size(), 1u);
  // This classification ends the mail at its first attempt, with no regard to the eight that a
  // retryable failure gets.
  ASSERT_TRUE(engine->email().mark_failed(id, "535 bad login", "rejected", "smtp"));
  EXPECT_EQ(row(id).status, "rejected");
  venue.clock.advance(std::chrono::minutes(5));
  ASSERT_TRUE(engine->email().resend(id, "mgr"));
  // Resending works on a waiting mail too, and each time puts another "(resent)" before the note
  // already there.
  const auto twice = *engine->email().resend(id, "mgr");
  EXPECT_EQ(twice.last_error, "(resent) (resent) 535 bad login");
  EXPECT_EQ(twice.status, "pending");
  EXPECT_EQ(twice.attempts, 0);
  // The mail now belongs to whoever resent it, and its request time moves to the present, five
  // minutes after 10:15.
  EXPECT_EQ(twice.requested_by, "mgr");
  EXPECT_EQ(twice.requested_at, "2025-03-01T10:20:00.000Z");
  EXPECT_EQ(twice.provider, "smtp");

  ASSERT_TRUE(engine->email().mark_sent(id, "smtp", std::nullopt));
  EXPECT_EQ(support::refusal_of(engine->email().cancel(id, "mgr")).message,
            "an outbox message that is sent cannot be cancelled");
  // A sent mail can't be cancelled but can be sent again, and it then loses its sending time and
  // starts without a note.
  const auto resent = *engine->email().resend(id, "");
  EXPECT_EQ(resent.status, "pending");
  EXPECT_EQ(resent.sent_at, std::nullopt);
  EXPECT_EQ(resent.last_error, std::nullopt);
  ASSERT_TRUE(engine->email().cancel(id, ""));
  EXPECT_EQ(row(id).status, "cancelled");
  EXPECT_EQ(row(id).last_error, "cancelled by ");
  for (auto result : {engine->email().cancel("nope", "mgr"), engine->email().mark_sent("nope", "smtp", std::nullopt)})
    EXPECT_EQ(support::refusal_of(result).code, RejectionCode::NotFound);
  EXPECT_EQ(support::refusal_of(engine->email().resend("nope", "mgr")).message, "no outbox row nope");
}

TEST_F(EmailOutbox, ABatchThatCannotReadARowClaimsNothing) {
  // This mail is older, so the batch claims it first and has already changed it when the claim of
  // the second one fails.
  const auto a = queued(receipt("a@example.test")).id;
  venue.clock.advance(std::chrono::seconds(1));
  const auto b = queued(receipt("b@example.test")).id;
  // The second claim fails midway through the batch.
  venue.exec("CREATE TRIGGER break_claim BEFORE UPDATE OF attempts ON email_outbox WHEN NEW.id = '" + b +
             "' BEGIN SELECT RAISE(ABORT, 'broken'); END");
  // The batch is all or nothing: the failure also undoes the claim of the first mail, which would
  // otherwise lose an attempt and wait out a lease without ever being handed out.
  EXPECT_FALSE(engine->email().next_batch(5));
  EXPECT_EQ(row(a).attempts, 0);
  EXPECT_EQ(row(a).next_attempt_at, std::nullopt);
}

}  // namespace
}  // namespace corvanto
