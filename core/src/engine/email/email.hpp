#pragma once
// The e-mail outbox: mails queued by the front end, claimed in batches by its sender and marked
// with each outcome. Local state of the master beside the event log: no events, changed in place
// under the engine lock; `EmailOutbox` (outbox.hpp) runs these.
#include <string_view>

#include <SQLiteCpp/Statement.h>

#include "engine/email/outbox.hpp"
#include "engine/error.hpp"
#include "records/email.hpp"

namespace corvanto::engine::email {

// The nineteen columns every read of the outbox selects, in the row record's order; the tenth
// says whether an attachment is held, never its bytes.
inline constexpr std::string_view kRowColumns =
    "id, idempotency_key, kind, subject_id, order_id, customer_id, recipient, language, message, "
    "attachment_size IS NOT NULL, status, attempts, next_attempt_at, last_error, provider, "
    "provider_message_id, requested_by, requested_at, sent_at";

// At most 131072 characters, counted before parsing; then 4000 for every text of a JSON message
// but its top-level bodies, or for a message that is not JSON.
Result<void> require_message_caps(std::string_view message);

// One row selected with kRowColumns; throws what SQLiteCpp throws (run it under db::guard).
records::EmailOutboxRow email_outbox_row(SQLite::Statement& row);

}  // namespace corvanto::engine::email
