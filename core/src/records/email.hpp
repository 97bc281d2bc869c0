#pragma once
// The e-mail outbox as it crosses the command interface: a request to queue a mail, the list's
// filter, one row as staff and the sender see it (never the attachment's bytes), and one claimed
// mail with its attachment for the sender.
#include <cstdint>
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

// A mail as the request and the row name it: what kind, about what, to whom and in which
// language. Written flat into both.
struct EmailHead {
  std::string kind;
  std::optional<std::string> subject_id;
  std::optional<std::string> order_id;
  std::optional<std::string> customer_id;
  std::string recipient;
  std::string language;
  bool operator==(const EmailHead&) const = default;
};

constexpr auto describe(Tag<EmailHead>) {
  using R = EmailHead;
  return record<R>("EmailHead", skip_unknown, field("kind", &R::kind), field("subjectId", &R::subject_id),
                   field("orderId", &R::order_id), field("customerId", &R::customer_id),
                   field("recipient", &R::recipient), field("language", &R::language));
}

struct EmailEnqueueRequest {
  EmailHead head;
  std::string variant;
  std::string message;
  std::optional<std::string> attachment_base64;
  std::string requested_by;
  bool operator==(const EmailEnqueueRequest&) const = default;
};

constexpr auto describe(Tag<EmailEnqueueRequest>) {
  using R = EmailEnqueueRequest;
  return record<R>("EmailEnqueueRequest", skip_unknown, flat(&R::head), field("variant", &R::variant),
                   field("message", &R::message), field("attachmentBase64", &R::attachment_base64),
                   field("requestedBy", &R::requested_by));
}

// Absent or null sets no condition.
struct EmailOutboxFilter {
  std::optional<std::string> status;
  std::optional<std::string> kind;
  std::optional<std::string> recipient;
  bool operator==(const EmailOutboxFilter&) const = default;
};

constexpr auto describe(Tag<EmailOutboxFilter>) {
  using R = EmailOutboxFilter;
  return record<R>("EmailOutboxFilter", skip_unknown, field("status", &R::status),
                   field("kind", &R::kind), field("recipient", &R::recipient));
}

struct EmailOutboxRow {
  std::string id;
  std::string idempotency_key;
  EmailHead head;
  std::string message;
  bool has_attachment = false;
  std::string status;
  std::int64_t attempts = 0;
  std::optional<std::string> next_attempt_at;
  std::optional<std::string> last_error;
  std::optional<std::string> provider;
  std::optional<std::string> provider_message_id;
  std::string requested_by;
  std::string requested_at;
  std::optional<std::string> sent_at;
  bool operator==(const EmailOutboxRow&) const = default;
};

constexpr auto describe(Tag<EmailOutboxRow>) {
  using R = EmailOutboxRow;
  return record<R>(
      "EmailOutboxRow", skip_unknown, field("id", &R::id),
      field("idempotencyKey", &R::idempotency_key), flat(&R::head), field("message", &R::message),
      field("hasAttachment", &R::has_attachment), field("status", &R::status),
      field("attempts", &R::attempts), field("nextAttemptAt", &R::next_attempt_at),
      field("lastError", &R::last_error), field("provider", &R::provider),
      field("providerMessageId", &R::provider_message_id), field("requestedBy", &R::requested_by),
      field("requestedAt", &R::requested_at), field("sentAt", &R::sent_at));
}

struct EmailOutboxJob {
  EmailOutboxRow row;
  std::optional<std::string> attachment_base64;
  bool operator==(const EmailOutboxJob&) const = default;
};

constexpr auto describe(Tag<EmailOutboxJob>) {
  using R = EmailOutboxJob;
  return record<R>("EmailOutboxJob", skip_unknown, field("row", &R::row),
                   field("attachmentBase64", &R::attachment_base64));
}

}  // namespace corvanto::records
