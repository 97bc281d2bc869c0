// Queueing a mail and the outbox's lists.
#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/email.hpp"
#include "config/store.hpp"
#include "db/nullable.hpp"
#include "engine/email/key.hpp"
#include "engine/email/email.hpp"
#include "engine/email/outbox.hpp"
#include "engine/payload.hpp"
#include "images/images.hpp"
#include "permissions/authorize.hpp"
#include "queries/purchasing/purchasing.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

using records::EmailOutboxRow;
using records::RejectionCode;

namespace email {

namespace {

// Counted in characters, not bytes, and compared with ">", so a message of exactly this length
// still passes.
constexpr std::size_t kLongestMessage = 131072;

// SQLiteCpp's `bind` with an index alone binds NULL, so an absent value stays distinct from an
// empty text when the row is read back.
void bind_optional(SQLite::Statement& q, int at, const std::optional<std::string>& text) {
  if (text)
    q.bind(at, *text);
  else
    q.bind(at);
}

// Equal but for the case of the letters A to Z: the address staff typed under Settings → Email
// is matched as mail servers match a domain, without touching other scripts' letters.
bool same_but_ascii_case(std::string_view a, std::string_view b) {
  return util::utf8::ascii_lower(a) == util::utf8::ascii_lower(b);
}

// The first condition that fails is the answer: permission, then the setting, the address, and
// last the session. It only reads, and runs before the outbox transaction opens.
Result<void> check_report_close(SQLite::Database& conn, const records::EmailEnqueueRequest& request) {
  TRY(permissions::authorize(conn, request.requested_by, Permission::RegisterClose));
  if (!TRY(config::read(conn, config::row::email_enabled))) return std::unexpected(invariant("Email must be on"));
  const auto close_to = TRY(config::email_close_to(conn));
  // With no address set every recipient is refused; without the `empty` test a blank recipient
  // would match the blank setting.
  if (close_to.empty() || !same_but_ascii_case(close_to, util::utf8::trim(request.head.recipient)))
    return std::unexpected(
        invariant("a drawer close is emailed only to the address set under Settings → Email"));
  if (!request.head.subject_id) return std::unexpected(invariant("a drawer close email needs its session"));
  // none: no such session; a null closed_at: still open.
  auto closed = TRY(db::guard([&]() -> std::optional<std::optional<std::string>> {
    SQLite::Statement q(conn, "SELECT closed_at FROM register_sessions WHERE id = ?1");
    q.bind(1, *request.head.subject_id);
    if (!q.executeStep()) return std::nullopt;
    return db::optional_text(q.getColumn(0));
  }));
  if (!closed) return std::unexpected(invariant("no such drawer session"));
  if (!*closed) return std::unexpected(illegal_state("only a closed drawer session can be emailed"));
  return {};
}

// An optional sign and digits only, within 64 bits.
std::optional<std::int64_t> revision_number(std::string_view text) {
  // `at` is the index of the first digit. Empty text or a lone sign leaves no digits and returns
  // here, which also guarantees that `text[0]` exists when the sign is read below.
  std::size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (at == text.size()) return std::nullopt;
  for (std::size_t i = at; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int64_t value = 0;
  const bool negative = text[0] == '-';
  for (std::size_t i = at; i < text.size(); ++i) {
    const int digit = text[i] - '0';
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    // Negative numbers are built downwards, "-12" as 0, -1, -12, so the lowest 64-bit value parses
    // too; building its positive counterpart first would overflow.
    if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
      return std::nullopt;
  }
  return value;
}

// The subject must read "<order id>:<revision>": "po-7:3" asks for order "po-7" at revision 3.
Result<void> check_purchase_order(SQLite::Database& conn, const records::EmailEnqueueRequest& request) {
  TRY(permissions::authorize(conn, request.requested_by, Permission::PurchasingWrite));
  if (!TRY(config::read(conn, config::row::purchasing_enabled)) || !TRY(config::read(conn, config::row::email_enabled)))
    return std::unexpected(invariant("Purchasing and Email must be on"));
  // Splitting at the last colon keeps an order id whole even if it contains colons. A missing
  // subject takes the same refusal as one without a colon.
  const auto colon = request.head.subject_id ? request.head.subject_id->rfind(':') : std::string::npos;
  if (colon == std::string::npos)
    return std::unexpected(invariant("purchase email needs its issued document revision"));
  const std::string order_id = request.head.subject_id->substr(0, colon);
  // Text that is no number is not refused here: the empty optional compares unequal to a revision
  // number in the check below.
  const auto revision = revision_number(std::string_view(*request.head.subject_id).substr(colon + 1));
  auto order = TRY(purchasing::order(conn, order_id));
  if (!order) return std::unexpected(invariant("no such purchase order"));
  // A request for "po-7:2" is refused once the order stands at revision 3, so a superseded
  // document is not queued.
  if (order->owner_scope || order->status != records::PurchaseStatus::Issued || revision != order->revision)
    return std::unexpected(illegal_state("only the current issued local purchase order can be emailed"));
  return {};
}

// What the outbox already holds under the request's key. `status` decides whether the row is
// reused; `attempts` and `last_error` are kept only for the retry note.
struct Stored {
  std::string id;
  std::string status;
  std::int64_t attempts = 0;
  std::optional<std::string> last_error;
};

// Three attempts, status "failed" and error "timeout" give "(retried after 3 attempt(s), failed)
// timeout". Requeueing resets the count and overwrites the error, so this note carries the earlier
// outcome on; an older note still in `last_error` is nested inside it.
std::string retry_note(const Stored& stored) {
  const auto head = fmt::format("(retried after {} attempt(s), {})", stored.attempts, stored.status);
  return stored.last_error ? fmt::format("{} {}", head, *stored.last_error) : head;
}

// The caller must hold the engine lock, so what the checks read cannot be changed by another
// engine call before the write. Returns only the id, of a new row or of the one already stored
// under the key.
Result<std::string> enqueue_held(SQLite::Database& conn, const records::EmailEnqueueRequest& request,
                                 util::Instant now) {
  if (request.head.kind == "report_close") TRY(check_report_close(conn, request));
  if (request.head.kind == "purchase_order") TRY(check_purchase_order(conn, request));
  const auto key = idempotency_key(request.head.kind, request.head.subject_id, request.variant, request.head.recipient);
  const auto stamp = util::rfc3339_millis(now);
  // Trimmed like the key but with its case kept, so the mail goes to the address as it was typed.
  const std::string recipient(util::utf8::trim(request.head.recipient));
  // Undecodable Base64 queues the mail without it; the sender refuses it then, visibly.
  std::optional<images::Bytes> attachment;
  if (request.attachment_base64) attachment = images::from_base64(*request.attachment_base64);
  // The bytes go to their own table (the row's column stays empty), replacing what was kept.
  const auto keep_attachment = [&](const std::string& id) {
    // The delete comes first and runs even when there is no new attachment; otherwise a retry
    // without one would still hold the earlier request's bytes.
    SQLite::Statement drop(conn, "DELETE FROM email_outbox_attachments WHERE outbox_id = ?1");
    drop.bind(1, id);
    drop.exec();
    // NULL here is what readers take as "no attachment", so the size must change together with the
    // bytes.
    SQLite::Statement size(conn, "UPDATE email_outbox SET attachment_size = ?2 WHERE id = ?1");
    size.bind(1, id);
    if (attachment)
      size.bind(2, static_cast<int64_t>(attachment->size()));
    else
      size.bind(2);
    size.exec();
    if (!attachment) return;
    SQLite::Statement put(conn, "INSERT INTO email_outbox_attachments (outbox_id, bytes) VALUES (?1, ?2)");
    put.bind(1, id);
    put.bind(2, attachment->data(), static_cast<int>(attachment->size()));
    put.exec();
  };
  // The transaction rolls back when destroyed without a commit, so a failure between the row and
  // its attachment leaves neither. The early return for a sent or pending mail relies on this too:
  // it has written nothing.
  return TRY(db::guard([&]() -> std::string {
    // The row and its attachment together.
    SQLite::Transaction tx(conn);
    std::optional<Stored> stored;
    {
      // The inner block finalises this select before anything is written or committed.
      SQLite::Statement q(conn, "SELECT id, status, attempts, last_error FROM email_outbox WHERE idempotency_key = ?1");
      q.bind(1, key);
      if (q.executeStep())
        stored = Stored{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getInt64(),
                        db::optional_text(q.getColumn(3))};
    }
    if (!stored) {
      const auto id = util::uuid_v7();
      SQLite::Statement q(conn,
                          "INSERT INTO email_outbox (id, idempotency_key, kind, subject_id, order_id, "
                          "customer_id, recipient, language, message, status, attempts, "
                          "next_attempt_at, requested_by, requested_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                          "?7, ?8, ?9, 'pending', 0, NULL, ?10, ?11)");
      q.bind(1, id);
      q.bind(2, key);
      q.bind(3, request.head.kind);
      bind_optional(q, 4, request.head.subject_id);
      bind_optional(q, 5, request.head.order_id);
      bind_optional(q, 6, request.head.customer_id);
      q.bind(7, recipient);
      q.bind(8, request.head.language);
      q.bind(9, request.message);
      q.bind(10, request.requested_by);
      q.bind(11, stamp);
      q.exec();
      keep_attachment(id);
      tx.commit();
      return id;
    }
    // A delivered or waiting mail is never queued twice; a failed or withdrawn one is asked
    // for again with the new content.
    if (stored->status == "sent" || stored->status == "pending") return stored->id;
    // Reuses the row under its old id instead of adding a second one with the same key. With
    // `attempts` at 0 and no next attempt time, the mail starts its retry schedule from the
    // beginning.
    SQLite::Statement q(conn,
                        "UPDATE email_outbox SET status = 'pending', attempts = 0, next_attempt_at = NULL, "
                        "sent_at = NULL, last_error = ?2, recipient = ?3, language = ?4, message = ?5, "
                        "requested_by = ?6, requested_at = ?7 WHERE id = ?1");
    q.bind(1, stored->id);
    q.bind(2, retry_note(*stored));
    q.bind(3, recipient);
    q.bind(4, request.head.language);
    q.bind(5, request.message);
    q.bind(6, request.requested_by);
    q.bind(7, stamp);
    q.exec();
    keep_attachment(stored->id);
    tx.commit();
    return stored->id;
  }));
}

// `sql` must select kRowColumns, because rows are read by position. `bind` runs once, before the
// first step; no match gives an empty vector, not an error. The caller holds the engine lock.
template <class Bind>
db::Result<std::vector<EmailOutboxRow>> select_rows(SQLite::Database& conn, const std::string& sql, Bind&& bind) {
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    bind(q);
    std::vector<EmailOutboxRow> rows;
    while (q.executeStep()) rows.push_back(email_outbox_row(q));
    return rows;
  });
}

}  // namespace

Result<void> require_message_caps(std::string_view message) {
  if (util::utf8::char_count(message) > kLongestMessage)
    return std::unexpected(invariant(fmt::format("email: `message` is over {} characters", kLongestMessage)));
  // With exceptions turned off, malformed text yields a discarded value instead of throwing.
  auto parsed = records::Json::parse(message, nullptr, false);
  // Wrapping plain text in an object lets the same cap function measure it: 5000 plain characters
  // are refused, while the same 5000 as the "text" of a JSON message pass.
  if (parsed.is_discarded()) return require_text_caps("email", records::Json{{"message", std::string(message)}});
  // The bodies are bounded by the whole message's cap; every other text by the usual one.
  if (parsed.is_object()) {
    // Only object members are removed, since erasing by key throws on other JSON such as "[1]". A
    // "text" nested deeper keeps the usual cap.
    parsed.erase("text");
    parsed.erase("html");
  }
  return require_text_caps("email message", parsed);
}

// The indexes follow kRowColumns: a column inserted there shifts every later one, so change both
// together. Columns read with `optional` may be NULL.
EmailOutboxRow email_outbox_row(SQLite::Statement& q) {
  const auto text = [&](int i) { return q.getColumn(i).getString(); };
  const auto optional = [&](int i) { return db::optional_text(q.getColumn(i)); };
  return EmailOutboxRow{.id = text(0),
                        .idempotency_key = text(1),
                        .head = {.kind = text(2),
                                 .subject_id = optional(3),
                                 .order_id = optional(4),
                                 .customer_id = optional(5),
                                 .recipient = text(6),
                                 .language = text(7)},
                        .message = text(8),
                        .has_attachment = q.getColumn(9).getInt64() != 0,
                        .status = text(10),
                        .attempts = q.getColumn(11).getInt64(),
                        .next_attempt_at = optional(12),
                        .last_error = optional(13),
                        .provider = optional(14),
                        .provider_message_id = optional(15),
                        .requested_by = text(16),
                        .requested_at = text(17),
                        .sent_at = optional(18)};
}

}  // namespace email

Result<EmailOutboxRow> EmailOutbox::enqueue(const records::EmailEnqueueRequest& request) {
  // The usual text cap would refuse long bodies and attachments, so both leave this copy; the
  // message is then measured by its own rules. All of this happens before the lock is taken.
  auto capped = records::to_json(request);
  capped.erase("attachmentBase64");
  capped.erase("message");
  TRY(require_text_caps("email", capped));
  TRY(email::require_message_caps(request.message));
  std::string id;
  {
    // The block ends this hold before `get` takes the lock itself. The answer is therefore the row
    // as it stands at that second hold.
    auto guard = lock();
    id = TRY(email::enqueue_held(guard->conn, request, clock()));
  }
  return get(id);
}

Result<EmailOutboxRow> EmailOutbox::get(const std::string& id) {
  auto guard = lock();
  auto rows = TRY(email::select_rows(guard->conn, fmt::format("SELECT {} FROM email_outbox WHERE id = ?1", email::kRowColumns),
                                     [&](SQLite::Statement& q) { q.bind(1, id); }));
  // An unknown id is a rejection here, unlike in the list reads, where no match is an empty
  // result.
  if (rows.empty()) return std::unexpected(reject(RejectionCode::NotFound, fmt::format("no outbox row {}", id)));
  return std::move(rows.front());
}

Result<std::vector<EmailOutboxRow>> EmailOutbox::list(const records::EmailOutboxFilter& filter,
                                                      std::int64_t limit, std::int64_t offset) {
  std::vector<std::string> conditions, values;
  if (filter.status) conditions.push_back("status = ?"), values.push_back(*filter.status);
  if (filter.kind) conditions.push_back("kind = ?"), values.push_back(*filter.kind);
  if (filter.recipient)
    conditions.push_back("lower(recipient) = ?"), values.push_back(util::utf8::lower(util::utf8::trim(*filter.recipient)));
  auto sql = fmt::format("SELECT {} FROM email_outbox", email::kRowColumns);
  if (!conditions.empty()) sql += fmt::format(" WHERE {}", fmt::join(conditions, " AND "));
  // The id settles the order of mails stamped in the same millisecond, so pages taken by offset do
  // not overlap while the table is unchanged.
  sql += " ORDER BY requested_at DESC, id DESC LIMIT ? OFFSET ?";
  auto guard = lock();
  return TRY(email::select_rows(guard->conn, sql, [&](SQLite::Statement& q) {
    int at = 1;
    for (const auto& value : values) q.bind(at++, value);
    q.bind(at++, static_cast<int64_t>(limit));
    q.bind(at, static_cast<int64_t>(offset));
  }));
}

// An order without mails gives an empty list, and mails queued without an order never match, as
// NULL equals nothing in SQL.
Result<std::vector<EmailOutboxRow>> EmailOutbox::for_order(const std::string& order_id) {
  auto guard = lock();
  return TRY(email::select_rows(
      guard->conn, fmt::format("SELECT {} FROM email_outbox WHERE order_id = ?1 ORDER BY requested_at ASC", email::kRowColumns),
      [&](SQLite::Statement& q) { q.bind(1, order_id); }));
}

}  // namespace corvanto::engine
