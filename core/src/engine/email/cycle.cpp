// The delivery cycle: claims as leases by time, the sender's reports, and staff's resend and
// withdrawal.
#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "db/nullable.hpp"
#include "engine/email/email.hpp"
#include "engine/email/outbox.hpp"
#include "images/images.hpp"
#include "engine/outbox_base/outbox_base.hpp"
#include "util/time.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

using records::EmailOutboxJob;
using records::EmailOutboxRow;
using records::RejectionCode;

namespace {

// A retryable failure at this many attempts or more is the last.
constexpr std::int64_t kMaxEmailAttempts = 8;

EngineError no_outbox_row(std::string_view id) {
  return reject(RejectionCode::NotFound, fmt::format("no outbox row {}", id));
}

// The row's attempts and status, none when no row has the id.
db::Result<std::optional<std::pair<std::int64_t, std::string>>> outbox_state(SQLite::Database& conn,
                                                                             const std::string& id) {
  // None means there is no such row, which the callers answer as not found; a failed query travels
  // separately as the error of the result.
  return db::guard([&]() -> std::optional<std::pair<std::int64_t, std::string>> {
    SQLite::Statement q(conn, "SELECT attempts, status FROM email_outbox WHERE id = ?1");
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return std::pair{q.getColumn(0).getInt64(), q.getColumn(1).getString()};
  });
}

constexpr std::string_view kAttachmentOf = "SELECT bytes FROM email_outbox_attachments WHERE outbox_id = ?1";

// The mail's attachment in Base64, none without one; the statement is kAttachmentOf.
std::optional<std::string> attachment_of(SQLite::Statement& bytes, const std::string& id) {
  std::optional<std::string> base64;
  // The statement must arrive reset. It is handed back reset too, so next_batch can use one
  // statement for all its rows.
  bytes.bind(1, id);
  if (bytes.executeStep() && !bytes.getColumn(0).isNull()) {
    const auto column = bytes.getColumn(0);
    const auto* data = static_cast<const std::uint8_t*>(column.getBlob());
    // Encoded before the reset because the blob pointer belongs to the current row and is no
    // longer valid once the statement is reset.
    base64 = images::to_base64({data, static_cast<std::size_t>(column.getBytes())});
  }
  bytes.reset();
  return base64;
}

}  // namespace

// Reads one mail in whatever status it has, without claiming it: attempts and the next attempt
// time stay as they were.
Result<EmailOutboxJob> EmailOutbox::job(const std::string& id) {
  auto guard = lock();
  auto job = TRY(db::guard([&]() -> std::optional<EmailOutboxJob> {
    SQLite::Statement read(guard->conn, fmt::format("SELECT {} FROM email_outbox WHERE id = ?1", email::kRowColumns));
    read.bind(1, id);
    if (!read.executeStep()) return std::nullopt;
    SQLite::Statement bytes(guard->conn, std::string(kAttachmentOf));
    return EmailOutboxJob{email::email_outbox_row(read), attachment_of(bytes, id)};
  }));
  if (!job) return std::unexpected(no_outbox_row(id));
  return std::move(*job);
}

// Claims due mails, oldest request first. A claim raises the attempts and sets the next attempt
// time but leaves the status pending, so a mail with a later time that gets no report comes due
// again by itself when that time passes.
Result<std::vector<EmailOutboxJob>> EmailOutbox::next_batch(std::int64_t limit) {
  auto guard = lock();
  // One clock reading serves the whole batch, both for what is due and for the next times. The due
  // test compares text, which works because UTC stamps of one fixed width sort in time order.
  const auto now = clock();
  const auto stamp = util::rfc3339_millis(now);
  auto& conn = guard->conn;
  return TRY(db::guard([&] {
    // Leaving before the commit rolls back every claim of the batch, so no attempt is counted for
    // a job that was not returned.
    SQLite::Transaction tx(conn);
    // The ids are collected first, so the updates below do not change rows the query is still
    // walking through.
    std::vector<std::string> due;
    {
      SQLite::Statement q(conn,
                          "SELECT id FROM email_outbox WHERE status = 'pending' AND "
                          "(next_attempt_at IS NULL OR next_attempt_at <= ?1) "
                          "ORDER BY requested_at ASC, id ASC LIMIT ?2");
      q.bind(1, stamp);
      // SQLite takes a negative limit as no limit; zero gives an empty batch.
      q.bind(2, static_cast<int64_t>(limit));
      while (q.executeStep()) due.push_back(q.getColumn(0).getString());
    }
    std::vector<EmailOutboxJob> jobs;
    jobs.reserve(due.size());
    SQLite::Statement attempts(conn, "SELECT attempts FROM email_outbox WHERE id = ?1");
    SQLite::Statement claim(conn, "UPDATE email_outbox SET attempts = ?2, next_attempt_at = ?3 WHERE id = ?1");
    SQLite::Statement read(conn, fmt::format("SELECT {} FROM email_outbox WHERE id = ?1", email::kRowColumns));
    SQLite::Statement bytes(conn, std::string(kAttachmentOf));
    for (const auto& id : due) {
      attempts.bind(1, id);
      if (!attempts.executeStep()) throw std::runtime_error(fmt::format("outbox row {} vanished mid-claim", id));
      // Attempts are counted at the claim, not at the failure: a new mail with 0 goes out as
      // attempt 1, and a sender that never reports has still used it up.
      const std::int64_t n = attempts.getColumn(0).getInt64() + 1;
      // SQLite refuses new bindings on a statement that was stepped and not reset, so each reused
      // statement is reset before the next row.
      attempts.reset();
      const auto next = retry::next_attempt_after(n, now);
      claim.bind(1, id);
      claim.bind(2, static_cast<int64_t>(n));
      if (next)
        claim.bind(3, *next);
      else
        claim.bind(3);
      claim.exec();
      claim.reset();
      // Read after the update, so the job carries the row as claimed.
      read.bind(1, id);
      read.executeStep();
      EmailOutboxJob job{email::email_outbox_row(read), std::nullopt};
      read.reset();
      job.attachment_base64 = attachment_of(bytes, id);
      jobs.push_back(std::move(job));
    }
    tx.commit();
    return jobs;
  }));
}

// The current status is not tested: the report marks the row sent whatever it was before, and
// clears the last error and the next attempt time.
Result<void> EmailOutbox::mark_sent(const std::string& id, const std::string& provider,
                                    const std::optional<std::string>& provider_message_id) {
  auto guard = lock();
  const auto stamp = util::rfc3339_millis(clock());
  const auto changed = TRY(db::guard([&] {
    SQLite::Statement q(guard->conn,
                        "UPDATE email_outbox SET status = 'sent', sent_at = ?2, last_error = NULL, "
                        "next_attempt_at = NULL, provider = ?3, provider_message_id = ?4 WHERE id = ?1");
    q.bind(1, id);
    q.bind(2, stamp);
    q.bind(3, provider);
    // A missing message id is written as NULL and replaces an earlier one.
    if (provider_message_id)
      q.bind(4, *provider_message_id);
    else
      q.bind(4);
    return q.exec();
  }));
  // SQLite counts every matched row as changed, even when its values stay the same, so zero can
  // only mean that no row has the id.
  if (changed == 0) return std::unexpected(no_outbox_row(id));
  return {};
}

Result<void> EmailOutbox::mark_failed(const std::string& id, const std::string& error,
                                      const std::string& classification,
                                      const std::optional<std::string>& provider) {
  auto guard = lock();
  // Read under the same lock as the update below, so the attempts that decide the status are still
  // current when it is written.
  const auto state = TRY(outbox_state(guard->conn, id));
  if (!state) return std::unexpected(no_outbox_row(id));
  std::string_view status;
  bool clear_next = true;
  // The claim has already counted this attempt. A retryable failure of the 7th claim leaves the
  // mail pending, one of the 8th (8 >= 8) makes it failed. A rejection is final at any count, and
  // an unknown classification returns before anything is written.
  if (classification == "rejected")
    status = "rejected";
  else if (classification == "retryable" && state->first >= kMaxEmailAttempts)
    status = "failed";
  else if (classification == "retryable")
    status = "pending", clear_next = false;  // waits for the time its last claim set
  else
    return std::unexpected(invariant(fmt::format("unknown email failure classification {}", classification)));
  TRY(db::guard([&] {
    SQLite::Statement q(guard->conn,
                        "UPDATE email_outbox SET status = ?2, last_error = ?3, provider = coalesce(?4, provider), "
                        "next_attempt_at = CASE WHEN ?5 THEN NULL ELSE next_attempt_at END WHERE id = ?1");
    q.bind(1, id);
    q.bind(2, std::string(status));
    q.bind(3, error);
    // Without a provider, coalesce keeps the one already stored.
    if (provider)
      q.bind(4, *provider);
    else
      q.bind(4);
    q.bind(5, clear_next ? 1 : 0);
    q.exec();
  }));
  return {};
}

// Starts a mail afresh from any status: attempts return to 0, so it has the full eight again, and
// the empty next attempt time makes it due at once. The new request time places it behind mails
// requested earlier. An old error is kept with a prefix, "timeout" becoming "(resent) timeout".
Result<EmailOutboxRow> EmailOutbox::resend(const std::string& id, const std::string& actor) {
  {
    auto guard = lock();
    const auto stamp = util::rfc3339_millis(clock());
    const auto changed = TRY(db::guard([&] {
      SQLite::Statement q(guard->conn,
                          "UPDATE email_outbox SET status = 'pending', attempts = 0, next_attempt_at = NULL, "
                          "sent_at = NULL, requested_by = ?2, requested_at = ?3, "
                          "last_error = CASE WHEN last_error IS NULL THEN NULL ELSE '(resent) ' || last_error END "
                          "WHERE id = ?1");
      q.bind(1, id);
      q.bind(2, actor);
      q.bind(3, stamp);
      return q.exec();
    }));
    if (changed == 0) return std::unexpected(no_outbox_row(id));
  }
  // The block above has released its lock by the time the row is read back.
  return get(id);
}

Result<void> EmailOutbox::cancel(const std::string& id, const std::string& actor) {
  auto guard = lock();
  const auto state = TRY(outbox_state(guard->conn, id));
  if (!state) return std::unexpected(no_outbox_row(id));
  // A claimed mail is still pending and can be withdrawn too; that stops later claims but does not
  // call back a job already handed out.
  if (state->second != "pending")
    return std::unexpected(invariant(fmt::format("an outbox message that is {} cannot be cancelled", state->second)));
  TRY(db::guard([&] {
    SQLite::Statement q(guard->conn,
                        "UPDATE email_outbox SET status = 'cancelled', next_attempt_at = NULL, last_error = ?2 "
                        "WHERE id = ?1");
    q.bind(1, id);
    // The error column records who withdrew the mail and replaces any earlier delivery error.
    q.bind(2, fmt::format("cancelled by {}", actor));
    q.exec();
  }));
  return {};
}

}  // namespace corvanto::engine
