// Queueing a revenue-service document, its buyer and service details, the row reader and the
// history writer.
#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/b2b/rules.hpp"
#include "db/nullable.hpp"
#include "db/transaction.hpp"
#include "engine/b2b/b2b.hpp"
#include "engine/b2b/outbox.hpp"
#include "engine/payload.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

using records::B2bDocumentRow;
using records::RejectionCode;

namespace b2b {

namespace {

// An absent text is stored as SQL NULL, while an empty one stays an empty string, so the two
// remain distinguishable in the table.
void bind_text(SQLite::Statement& q, int at, const std::optional<std::string>& text) {
  if (text)
    q.bind(at, *text);
  else
    q.bind(at);
}

// Absent stays absent, but a text of spaces alone becomes an empty string and not NULL.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string(util::utf8::trim(*text));
}

// The newest live document among the rows the statement selects as (id, status), newest first.
std::optional<std::string> newest_live(SQLite::Statement& q) {
  // Ended documents are stepped over, not treated as the answer: with a newer ended document in
  // front of an older live one, the older one is still found.
  while (q.executeStep())
    if (is_live(q.getColumn(1).getString())) return q.getColumn(0).getString();
  return std::nullopt;
}

// The live document that already stands for the request, else the new one's id.
std::string enqueue_held(SQLite::Database& conn, const records::B2bEnqueueRequest& request, std::string_view now) {
  // A correction is matched only by the document it corrects, even when it also names an order.
  // The document being corrected may itself still be live for that order and kind, so matching by
  // order would answer the original and the correction would never be queued.
  if (request.prev_document_id) {
    SQLite::Statement q(conn,
                        "SELECT id, status FROM b2b_documents WHERE prev_document_id = ?1 "
                        "ORDER BY requested_at DESC, id DESC");
    q.bind(1, *request.prev_document_id);
    if (auto live = newest_live(q)) return *live;
  } else if (request.head.order_id) {
    SQLite::Statement q(conn,
                        "SELECT id, status FROM b2b_documents WHERE order_id = ?1 AND kind = ?2 "
                        "ORDER BY requested_at DESC, id DESC");
    q.bind(1, *request.head.order_id);
    q.bind(2, request.head.kind);
    if (auto live = newest_live(q)) return *live;
  }
  // The subject and count make the idempotency key. The count takes in documents of every status,
  // so a new request after an ended one gets a new key: a first waybill for order o1 is
  // "waybill:o1:0", and once that has ended the next is "waybill:o1:1". A correction of o1 also
  // counts the original when both are of the same kind.
  std::string subject;
  std::int64_t count = 0;
  if (request.head.order_id) {
    subject = *request.head.order_id;
    SQLite::Statement q(conn, "SELECT count(*) FROM b2b_documents WHERE order_id = ?1 AND kind = ?2");
    q.bind(1, *request.head.order_id);
    q.bind(2, request.head.kind);
    q.executeStep();
    count = q.getColumn(0).getInt64();
  } else {
    // With no order to count against, a fresh UUID as subject keeps the key distinct while the
    // count stays 0.
    subject = util::uuid_v7();
  }
  const auto id = util::uuid_v7();
  // The document starts as queued with no attempts and no next attempt time. Parameter 14 fills
  // both requested_at and updated_at, so a document that was never touched shows the same time in
  // both.
  SQLite::Statement q(conn,
                      "INSERT INTO b2b_documents (id, idempotency_key, kind, order_id, customer_id, buyer_tin, "
                      "buyer_name, buyer_verified, business_date, draft, gross_total, status, attempts, "
                      "next_attempt_at, prev_document_id, requested_by, requested_at, updated_at, seller_tin, "
                      "simulated) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'queued', 0, NULL, ?12, "
                      "?13, ?14, ?14, ?15, ?16)");
  q.bind(1, id);
  q.bind(2, idempotency_key(request.head.kind, subject, count));
  q.bind(3, request.head.kind);
  bind_text(q, 4, request.head.order_id);
  bind_text(q, 5, request.head.customer_id);
  bind_text(q, 6, trimmed(request.head.buyer_tin));
  bind_text(q, 7, trimmed(request.head.buyer_name));
  q.bind(8, request.head.buyer_verified ? 1 : 0);
  q.bind(9, request.head.business_date);
  q.bind(10, request.head.draft);
  q.bind(11, static_cast<int64_t>(request.head.gross_total));
  bind_text(q, 12, request.prev_document_id);
  q.bind(13, request.requested_by);
  q.bind(14, std::string(now));
  bind_text(q, 15, trimmed(request.seller_tin));
  q.bind(16, request.simulated ? 1 : 0);
  q.exec();
  std::optional<records::Json> detail;
  if (request.prev_document_id) detail = records::Json{{"corrects", *request.prev_document_id}};
  // This has to follow the insert: record() copies the status out of the document's row, and
  // without that row it would write no history at all.
  record(conn, id, now, request.requested_by, "requested", detail);
  return id;
}

}  // namespace

// Columns are read by position, 0 to 24, so the statement must select them in exactly this order;
// document_get does so through kRowColumns. A column added, moved or dropped there needs the same
// change here, since a mismatch between two text columns would raise no error.
B2bDocumentRow b2b_row(SQLite::Statement& q) {
  const auto text = [&](int i) { return q.getColumn(i).getString(); };
  const auto optional = [&](int i) { return db::optional_text(q.getColumn(i)); };
  return B2bDocumentRow{.id = text(0),
                        .idempotency_key = text(1),
                        .head = {.kind = text(2),
                                 .order_id = optional(3),
                                 .customer_id = optional(4),
                                 .buyer_tin = optional(5),
                                 .buyer_name = optional(6),
                                 .buyer_verified = q.getColumn(7).getInt64() != 0,
                                 .business_date = text(8),
                                 .draft = text(9),
                                 .gross_total = q.getColumn(10).getInt64()},
                        .status = text(11),
                        .attempts = q.getColumn(12).getInt64(),
                        .next_attempt_at = optional(13),
                        .last_error = optional(14),
                        .rsge_id = optional(15),
                        .rsge_number = optional(16),
                        .prev_document_id = optional(17),
                        .requested_by = text(18),
                        .requested_at = text(19),
                        .issued_at = optional(20),
                        .updated_at = text(21),
                        .rsge_details = optional(22),
                        .seller_tin = optional(23),
                        .simulated = q.getColumn(24).getInt64() != 0};
}

// Adds one history entry for a document. Call it after the change it describes and in the same
// transaction, so that both commit or neither does. For an id without a row the SELECT yields
// nothing, so no entry is written and no error is raised.
void record(SQLite::Database& conn, std::string_view document_id, std::string_view at,
            const std::optional<std::string>& actor, std::string_view act,
            const std::optional<records::Json>& detail) {
  // The status is the row's own, read in the same statement, so the entry shows what this
  // transaction has just left.
  SQLite::Statement q(conn,
                      "INSERT INTO b2b_document_history (document_id, at, actor, act, status, detail) "
                      "SELECT id, ?2, ?3, ?4, status, ?5 FROM b2b_documents WHERE id = ?1");
  q.bind(1, std::string(document_id));
  q.bind(2, std::string(at));
  bind_text(q, 3, actor);
  q.bind(4, std::string(act));
  // nlohmann's objects keep their keys sorted, and dump() writes them without spaces.
  bind_text(q, 5, detail ? std::optional<std::string>(detail->dump()) : std::nullopt);
  q.exec();
}

}  // namespace b2b

// The checks that need no database run first, without the lock. Then the live document is looked
// up, or a new one inserted, and the row is read back by id, so the caller gets the same kind of
// answer in both cases.
Result<B2bDocumentRow> B2bOutbox::enqueue(const records::B2bEnqueueRequest& request) {
  if (request.head.kind != "waybill" && request.head.kind != "invoice")
    return std::unexpected(invariant(fmt::format("unknown document kind {}", request.head.kind)));
  // The top-level draft leaves this copy because it goes through the caps on its own below, as
  // parsed JSON and not as one long string.
  auto capped = records::to_json(request);
  capped.erase("draft");
  TRY(require_text_caps("b2b document", capped));
  // This parse does not throw. A draft that is not JSON skips the caps here and is refused just
  // below by check_totals, which can say what is wrong with it.
  if (auto draft = records::Json::parse(request.head.draft, nullptr, false); !draft.is_discarded())
    TRY(require_text_caps("b2b document draft", draft));
  // Only a correction may have empty lines: with a total of 0 it passes, while the same draft
  // without prev_document_id is refused.
  if (auto totals =
          b2b::check_totals(request.head.draft, request.head.gross_total, request.prev_document_id.has_value());
      !totals)
    return std::unexpected(invariant(std::move(totals.error())));
  std::string id;
  {
    // The inner scope ends this hold of the lock before document_get takes the lock for itself.
    auto guard = lock();
    const auto now = util::rfc3339_millis(clock());
    // The search for a live document and the insert share one transaction under the lock. Were
    // they split, two requests for the same order could both find nothing live and queue two
    // documents.
    id = TRY(db::in_transaction(guard->conn, [&] { return b2b::enqueue_held(guard->conn, request, now); }));
  }
  return document_get(id);
}

// Stores the buyer trimmed and marks it verified, whatever the document's status. Giving the same
// buyer again is accepted and adds no history.
Result<void> B2bOutbox::set_buyer(const std::string& id, const std::string& tin, const std::string& name) {
  TRY(require_text_caps("b2b buyer", records::Json{{"tin", tin}, {"name", name}}));
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  const std::string number(util::utf8::trim(tin));
  const std::string buyer(util::utf8::trim(name));
  auto& conn = guard->conn;
  // none: no such document; else whether the buyer changes.
  const auto changes = TRY(db::in_transaction(conn, [&]() -> std::optional<bool> {
    // The comparison must come before the update, which would make the values equal. A NULL counts
    // as an empty string here, and a buyer not yet verified counts as a change even if number and
    // name match. For a verified buyer stored as "123", a tin of " 123 " with the same name is no
    // change.
    SQLite::Statement q(conn,
                        "SELECT buyer_verified = 0 OR coalesce(buyer_tin, '') <> ?2 OR coalesce(buyer_name, '') <> ?3 "
                        "FROM b2b_documents WHERE id = ?1");
    q.bind(1, id);
    q.bind(2, number);
    q.bind(3, buyer);
    if (!q.executeStep()) return std::nullopt;
    const bool changed = q.getColumn(0).getInt() != 0;
    // The row is written even when nothing changed, so updated_at moves on every call that finds
    // the document.
    SQLite::Statement set(conn,
                          "UPDATE b2b_documents SET buyer_tin = ?2, buyer_name = ?3, buyer_verified = 1, "
                          "updated_at = ?4 WHERE id = ?1");
    set.bind(1, id);
    set.bind(2, number);
    set.bind(3, buyer);
    set.bind(4, now);
    set.exec();
    if (changed) b2b::record(conn, id, now, std::nullopt, "buyer_set", records::Json{{"buyerName", buyer}});
    return changed;
  }));
  // This tests whether there is an answer, not what the answer is: a found document whose buyer
  // stayed the same holds false and still succeeds.
  if (!changes)
    return std::unexpected(
        reject(RejectionCode::NotFound, fmt::format("no b2b document {} in a state this act applies to", id)));
  return {};
}

// The text is parsed only to check it. What gets stored is the caller's own string, with its
// spacing and key order kept.
Result<void> B2bOutbox::set_details(const std::string& id, const std::string& details) {
  records::Json parsed;
  try {
    parsed = records::Json::parse(details);
  } catch (const records::Json::parse_error& error) {
    return std::unexpected(
        invariant(fmt::format("the details are not JSON: {}", b2b::parser_words(error.what()))));
  }
  if (!parsed.is_object()) return std::unexpected(invariant("the details are not a JSON object"));
  TRY(require_text_caps("b2b document details", parsed));
  auto guard = lock();
  const auto found = TRY(db::guard([&] {
    // Existence is asked separately because the update below also touches no row when the details
    // are already the same, and that must not be reported as a missing document.
    SQLite::Statement exists(guard->conn, "SELECT 1 FROM b2b_documents WHERE id = ?1");
    exists.bind(1, id);
    if (!exists.executeStep()) return false;
    // The NULL test is needed because comparing NULL with <> is never true in SQL, so the first
    // details would otherwise never be stored. Neither updated_at nor the history changes here.
    SQLite::Statement q(guard->conn,
                        "UPDATE b2b_documents SET rsge_details = ?2 WHERE id = ?1 AND "
                        "(rsge_details IS NULL OR rsge_details <> ?2)");
    q.bind(1, id);
    q.bind(2, details);
    q.exec();
    return true;
  }));
  if (!found) return std::unexpected(reject(RejectionCode::NotFound, fmt::format("no b2b document {}", id)));
  return {};
}

Result<B2bDocumentRow> B2bOutbox::document_get(const std::string& id) {
  auto guard = lock();
  auto row = TRY(db::guard([&]() -> std::optional<B2bDocumentRow> {
    SQLite::Statement q(guard->conn, fmt::format("SELECT {} FROM b2b_documents WHERE id = ?1", b2b::kRowColumns));
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return b2b::b2b_row(q);
  }));
  if (!row) return std::unexpected(reject(RejectionCode::NotFound, fmt::format("no b2b document {}", id)));
  return std::move(*row);
}

}  // namespace corvanto::engine
