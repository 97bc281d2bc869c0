// The delivery cycle of revenue-service documents: claims as leases by time, the sender's three
// reports, reconciliation, and staff's acts on a document.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/transaction.hpp"
#include "engine/b2b/b2b.hpp"
#include "engine/b2b/outbox.hpp"
#include "engine/outbox_base/outbox_base.hpp"
#include "util/time.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

using records::B2bDocumentRow;
using records::RejectionCode;

namespace {

// A retryable failure at this many attempts or more ends the document.
constexpr std::int64_t kMaxB2bAttempts = 8;

EngineError no_document(std::string_view id) {
  return reject(RejectionCode::NotFound, fmt::format("no b2b document {}", id));
}

// Covers an unknown id as well as a document in another state, because a guarded UPDATE that
// changes no row does not tell the two apart.
EngineError not_in_state(std::string_view id) {
  return reject(RejectionCode::NotFound, fmt::format("no b2b document {} in a state this act applies to", id));
}

// Binding without a value stores NULL, which the coalesce in the UPDATEs below reads as "keep the
// number already there".
void bind_optional_text(SQLite::Statement& q, int at, const std::optional<std::string>& text) {
  if (text)
    q.bind(at, *text);
  else
    q.bind(at);
}

// What the history entry says beside the status. The actor is empty for the sender's reports and
// set for staff's acts.
struct B2bAct {
  std::optional<std::string> actor;
  std::string_view act;
  std::optional<records::Json> detail;
};

// One guarded UPDATE (?1 the id, ?2 now, then `bind` from ?3 on) and, when it changed the row, its
// history entry in the same transaction. Whether a row changed.
template <class Bind>
db::Result<bool> act_on(SQLite::Database& conn, const std::string& id, const std::string& now, std::string_view sql,
                        Bind&& bind, const B2bAct& act) {
  return db::in_transaction(conn, [&] {
    SQLite::Statement q(conn, std::string(sql));
    q.bind(1, id);
    q.bind(2, now);
    bind(q);
    // No row changed means the id is unknown or the WHERE clause ruled the document out; returning
    // before record keeps such acts out of the history. The entry must follow the UPDATE, since it
    // carries the status the UPDATE has just set.
    if (q.exec() == 0) return false;
    engine::b2b::record(conn, id, now, act.actor, act.act, act.detail);
    return true;
  });
}

// For statements that use only ?1 and ?2, which act_on binds itself.
constexpr auto kNothingMore = [](SQLite::Statement&) {};

std::optional<records::Json> number_detail(const std::optional<std::string>& number) {
  if (!number) return std::nullopt;
  return records::Json{{"number", *number}};
}

}  // namespace

// Claims up to `limit` due documents and returns them as they stand after the claim. A claim
// changes no status: it moves next_attempt_at, and the document is left out of later batches until
// that time. If the sender stops without reporting, the document falls due again by itself.
Result<std::vector<B2bDocumentRow>> B2bOutbox::next_batch(std::int64_t limit) {
  auto guard = lock();
  // A single reading of the clock decides what is due, sets the next attempt time and stamps
  // updated_at, so the whole batch shares one instant.
  const auto now = clock();
  const auto stamp = util::rfc3339_millis(now);
  auto& conn = guard->conn;
  return TRY(db::in_transaction(conn, [&] {
    // The ids are collected first and the select is closed with its block, because the claim
    // changes next_attempt_at, which that select filters on; updating rows while it still stepped
    // could change what it visits.
    std::vector<std::string> due;
    {
      // Times are compared as text, so stored times must have the same form as the stamp for the
      // order to hold. The oldest request goes first, and the id settles equal times.
      SQLite::Statement q(conn,
                          "SELECT id FROM b2b_documents WHERE status IN ('queued', 'drafted') AND "
                          "(next_attempt_at IS NULL OR next_attempt_at <= ?1) "
                          "ORDER BY requested_at ASC, id ASC LIMIT ?2");
      q.bind(1, stamp);
      q.bind(2, static_cast<int64_t>(limit));
      while (q.executeStep()) due.push_back(q.getColumn(0).getString());
    }
    std::vector<B2bDocumentRow> rows;
    rows.reserve(due.size());
    // These three statements are prepared once and reused for each id, which is why each is reset
    // before its next round of binds.
    SQLite::Statement attempts(conn, "SELECT attempts FROM b2b_documents WHERE id = ?1");
    SQLite::Statement claim(conn,
                            "UPDATE b2b_documents SET attempts = ?2, next_attempt_at = ?3, updated_at = ?4 "
                            "WHERE id = ?1");
    SQLite::Statement read(conn, fmt::format("SELECT {} FROM b2b_documents WHERE id = ?1", b2b::kRowColumns));
    for (const auto& id : due) {
      attempts.bind(1, id);
      if (!attempts.executeStep()) throw std::runtime_error(fmt::format("b2b document {} vanished mid-claim", id));
      // The attempt is counted when the document is handed out, not when it fails: a new document
      // with 0 attempts leaves here with 1, and a claim that is never reported on still counts.
      const std::int64_t n = attempts.getColumn(0).getInt64() + 1;
      attempts.reset();
      claim.bind(1, id);
      claim.bind(2, static_cast<int64_t>(n));
      bind_optional_text(claim, 3, ::corvanto::retry::next_attempt_after(n, now));
      claim.bind(4, stamp);
      claim.exec();
      claim.reset();
      // Read after the claim, so the returned row carries the new attempt count and next attempt
      // time.
      read.bind(1, id);
      if (!read.executeStep()) throw std::runtime_error(fmt::format("b2b document {} vanished mid-claim", id));
      rows.push_back(b2b::b2b_row(read));
      read.reset();
    }
    return rows;
  }));
}

// Records that the service holds a draft under rsge_id. Only a queued document moves, so a
// repeated report is refused. Attempts go back to 0 and the next attempt time is cleared: the
// document is due again at once, and the issuing step gets its own full count of attempts.
Result<void> B2bOutbox::mark_drafted(const std::string& id, const std::string& rsge_id) {
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  const bool changed = TRY(act_on(
      guard->conn, id, now,
      "UPDATE b2b_documents SET status = 'drafted', rsge_id = ?3, last_error = NULL, attempts = 0, "
      "next_attempt_at = NULL, updated_at = ?2 WHERE id = ?1 AND status = 'queued'",
      [&](SQLite::Statement& q) { q.bind(3, rsge_id); },
      {std::nullopt, "drafted", records::Json{{"externalId", rsge_id}}}));
  if (!changed) return std::unexpected(not_in_state(id));
  return {};
}

// Accepts a document straight from 'queued' as well as from 'drafted'. A waybill becomes 'sent'
// and any other kind 'activated'. A missing number leaves the stored one in place, and issued_at
// is the time reconcile_candidates later filters on.
Result<void> B2bOutbox::mark_issued(const std::string& id, const std::optional<std::string>& rsge_number) {
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  const bool changed = TRY(act_on(
      guard->conn, id, now,
      "UPDATE b2b_documents SET status = CASE WHEN kind = 'waybill' THEN 'sent' ELSE 'activated' END, "
      "rsge_number = coalesce(?3, rsge_number), last_error = NULL, next_attempt_at = NULL, issued_at = ?2, "
      "updated_at = ?2 WHERE id = ?1 AND status IN ('queued', 'drafted')",
      [&](SQLite::Statement& q) { bind_optional_text(q, 3, rsge_number); },
      {std::nullopt, "issued", number_detail(rsge_number)}));
  if (!changed) return std::unexpected(not_in_state(id));
  return {};
}

// Stores the error and decides whether the document ends in 'error' or stays to be claimed again.
// A document that ended there leaves the claim query until staff call retry.
Result<void> B2bOutbox::mark_failed(const std::string& id, const std::string& error,
                                    const std::string& classification) {
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  auto& conn = guard->conn;
  // The count already includes the attempt that has just failed, since next_batch raised it at the
  // claim. The lock is held from here to the UPDATE.
  const auto attempts = TRY(db::guard([&]() -> std::optional<std::int64_t> {
    SQLite::Statement q(conn, "SELECT attempts FROM b2b_documents WHERE id = ?1");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getInt64();
  }));
  if (!attempts) return std::unexpected(no_document(id));
  bool final = false;
  // A rejection is final at the first attempt. A retryable failure is final from the eighth: with
  // 7 attempts the document stays claimable, with 8 it ends. Any other classification is refused
  // before anything is written.
  if (classification == "rejected")
    final = true;
  else if (classification == "retryable")
    final = *attempts >= kMaxB2bAttempts;
  else
    return std::unexpected(invariant(fmt::format("unknown b2b failure classification {}", classification)));
  // A failure that is not the last keeps the status and the time its claim set.
  TRY(act_on(
      conn, id, now,
      final ? "UPDATE b2b_documents SET status = 'error', last_error = ?3, next_attempt_at = NULL, updated_at = ?2 "
              "WHERE id = ?1"
            : "UPDATE b2b_documents SET last_error = ?3, updated_at = ?2 WHERE id = ?1",
      [&](SQLite::Statement& q) { q.bind(3, error); },
      {std::nullopt, "failed", records::Json{{"attempts", *attempts}, {"error", error}, {"final", final}}}));
  return {};
}

// Lists documents awaiting the service's word that were issued within the last `within_days` days,
// oldest first. With 30, the cut-off is this instant 30 days ago, and a document issued exactly
// then is included.
Result<std::vector<B2bDocumentRow>> B2bOutbox::reconcile_candidates(std::int64_t within_days, std::int64_t limit) {
  auto guard = lock();
  const auto now = clock();
  // A cut-off beyond the instants the system writes lists nothing when it is in the future and
  // everything issued when it is before the first recordable day.
  constexpr std::int64_t kMostDays = 4'000'000;
  // The day count is checked before the subtraction, because an extreme value could overflow once
  // converted to the clock's finer unit. The limit is roughly 10,950 years either way; the clamp
  // then brings what remains into the recordable range.
  std::string cut_off;
  if (within_days > kMostDays)
    cut_off = util::rfc3339_millis(util::kFirstRecordable);
  else if (within_days < -kMostDays)
    return std::vector<B2bDocumentRow>{};
  else
    cut_off = util::rfc3339_millis(
        std::clamp(now - std::chrono::days(within_days), util::kFirstRecordable, util::kLastRecordable));
  return TRY(db::guard([&] {
    SQLite::Statement q(guard->conn, fmt::format("SELECT {} FROM b2b_documents WHERE status IN ('activated', "
                                                 "'sent', 'cancel_requested') AND issued_at >= ?1 "
                                                 "ORDER BY issued_at ASC LIMIT ?2",
                                                 b2b::kRowColumns));
    q.bind(1, cut_off);
    q.bind(2, static_cast<int64_t>(limit));
    std::vector<B2bDocumentRow> rows;
    while (q.executeStep()) rows.push_back(b2b::b2b_row(q));
    return rows;
  }));
}

// Takes over the outcome found at the service. A closed waybill is accepted although
// reconcile_candidates does not list it, so one that staff close between the listing and the
// report can still be settled. A document already confirmed, cancelled or refused does not match,
// so a second report is refused.
Result<void> B2bOutbox::mark_reconciled(const std::string& id, const std::string& status,
                                        const std::optional<std::string>& rsge_number) {
  if (status != "confirmed" && status != "cancelled" && status != "refused")
    return std::unexpected(invariant(fmt::format("not a reconcile status: {}", status)));
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  const bool changed = TRY(act_on(
      guard->conn, id, now,
      "UPDATE b2b_documents SET status = ?3, rsge_number = coalesce(?4, rsge_number), updated_at = ?2 "
      "WHERE id = ?1 AND status IN ('activated', 'sent', 'closed', 'cancel_requested')",
      [&](SQLite::Statement& q) {
        // The status comes from the caller and is written as given, which is why it is checked
        // against the three allowed values first.
        q.bind(3, status);
        bind_optional_text(q, 4, rsge_number);
      },
      {std::nullopt, "reconciled", number_detail(rsge_number)}));
  if (!changed) return std::unexpected(not_in_state(id));
  return {};
}

// Applies only to a waybill that is still 'sent'; once it has been reconciled or its cancellation
// requested, closing is refused.
Result<void> B2bOutbox::mark_closed(const std::string& id, const std::string& actor) {
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  const bool changed = TRY(act_on(guard->conn, id, now,
                                  "UPDATE b2b_documents SET status = 'closed', last_error = NULL, updated_at = ?2 "
                                  "WHERE id = ?1 AND kind = 'waybill' AND status = 'sent'",
                                  kNothingMore, {actor, "closed", std::nullopt}));
  if (!changed) return std::unexpected(not_in_state(id));
  return {};
}

// Withdraws a document that has not been issued. The status is read first so that the refusal can
// tell an unknown id from a wrong state and name that state.
Result<void> B2bOutbox::cancel(const std::string& id, const std::string& actor) {
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  auto& conn = guard->conn;
  const auto status = TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT status FROM b2b_documents WHERE id = ?1");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!status) return std::unexpected(no_document(id));
  if (*status != "queued" && *status != "drafted" && *status != "error")
    return std::unexpected(invariant(fmt::format("a document that is {} cannot be withdrawn here", *status)));
  // This UPDATE does not test the status itself: it relies on the check above and on the lock
  // being held since the read. History shows the act as "withdrawn", while the status is the same
  // 'cancelled' that mark_reconciled can set.
  TRY(act_on(conn, id, now,
             "UPDATE b2b_documents SET status = 'cancelled', next_attempt_at = NULL, last_error = NULL, "
             "updated_at = ?2 WHERE id = ?1",
             kNothingMore, {actor, "withdrawn", std::nullopt}));
  return {};
}

// Notes that staff want an issued document cancelled; the outcome arrives later through
// mark_reconciled. The new status puts closed and confirmed documents back among the reconcile
// candidates, as long as their issue date is within the window asked for.
Result<void> B2bOutbox::mark_cancel_requested(const std::string& id, const std::string& actor) {
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  const bool changed = TRY(act_on(guard->conn, id, now,
                                  "UPDATE b2b_documents SET status = 'cancel_requested', last_error = NULL, "
                                  "updated_at = ?2 WHERE id = ?1 AND status IN ('activated', 'sent', 'closed', "
                                  "'confirmed')",
                                  kNothingMore, {actor, "cancel_requested", std::nullopt}));
  if (!changed) return std::unexpected(not_in_state(id));
  return {};
}

// Puts a document in 'error' back in line and returns its new row. The inner block releases the
// lock before document_get is called.
Result<B2bDocumentRow> B2bOutbox::retry(const std::string& id, const std::string& actor) {
  {
    auto guard = lock();
    const auto now = util::rfc3339_millis(clock());
    auto& conn = guard->conn;
    // Read before the UPDATE, which rewrites last_error, so that history keeps the error as it was
    // first written.
    const auto previous = TRY(db::guard([&]() -> std::optional<std::string> {
      SQLite::Statement q(conn, "SELECT last_error FROM b2b_documents WHERE id = ?1");
      q.bind(1, id);
      if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
      return q.getColumn(0).getString();
    }));
    std::optional<records::Json> detail;
    if (previous) detail = records::Json{{"previousError", *previous}};
    // A document with an rsge_id resumes as 'drafted', so its draft is not created a second time;
    // others start again as 'queued'. Attempts restart at 0, while requested_at stays, so the
    // document keeps its old place in the claim order. An error "timeout" becomes "(retried)
    // timeout"; the prefix does not pile up, because each failure writes the text anew.
    const bool changed = TRY(act_on(
        conn, id, now,
        "UPDATE b2b_documents SET status = CASE WHEN rsge_id IS NULL THEN 'queued' ELSE 'drafted' END, "
        "attempts = 0, next_attempt_at = NULL, requested_by = ?3, updated_at = ?2, "
        "last_error = CASE WHEN last_error IS NULL THEN NULL ELSE '(retried) ' || last_error END "
        "WHERE id = ?1 AND status = 'error'",
        [&](SQLite::Statement& q) { q.bind(3, actor); }, {actor, "retried", detail}));
    if (!changed)
      return std::unexpected(invariant(fmt::format("document {} is not in error, nothing to retry", id)));
  }
  return document_get(id);
}

}  // namespace corvanto::engine
