#pragma once
// The e-mail outbox as the Engine holds it: mails queued by the front end, claimed in batches by
// its sender and marked with each outcome. Local state of the master beside the event log: no
// events, each call under one hold of the engine lock (`Engine::email()`).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_part.hpp"
#include "engine/error.hpp"
#include "records/email.hpp"

namespace corvanto::engine {

class EmailOutbox : public EnginePart {
 public:
  using EnginePart::EnginePart;

  // Queues a mail once per kind, subject, variant and recipient: a waiting or delivered mail is
  // answered as it stands, a failed, refused or withdrawn one is asked for again. Drawer-close
  // reports and purchase orders are held to their permission, settings and document first.
  Result<records::EmailOutboxRow> enqueue(const records::EmailEnqueueRequest& request);
  Result<records::EmailOutboxRow> get(const std::string& id);
  // Newest first; a negative limit sets no bound.
  Result<std::vector<records::EmailOutboxRow>> list(const records::EmailOutboxFilter& filter, std::int64_t limit,
                                                    std::int64_t offset);
  // Oldest first.
  Result<std::vector<records::EmailOutboxRow>> for_order(const std::string& order_id);
  // Claims the due mails, oldest request first: each claim raises the attempt count and keeps the
  // mail out of later batches until the retry schedule's time (from the eighth, due at once).
  Result<std::vector<records::EmailOutboxJob>> next_batch(std::int64_t limit);
  // A mail as its sender finds it, the attachment's bytes included; nothing is claimed.
  Result<records::EmailOutboxJob> job(const std::string& id);
  Result<void> mark_sent(const std::string& id, const std::string& provider,
                         const std::optional<std::string>& provider_message_id);
  // "rejected" ends the mail; "retryable" ends it from the eighth attempt, else it waits.
  Result<void> mark_failed(const std::string& id, const std::string& error, const std::string& classification,
                           const std::optional<std::string>& provider);
  Result<records::EmailOutboxRow> resend(const std::string& id, const std::string& actor);
  // Only a waiting mail can be withdrawn.
  Result<void> cancel(const std::string& id, const std::string& actor);
};

}  // namespace corvanto::engine
