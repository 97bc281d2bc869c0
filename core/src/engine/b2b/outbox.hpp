#pragma once
// The revenue-service outbox as the Engine holds it: waybills and invoices queued by the front end,
// claimed in batches by its sender, marked with each step at the service, acted on by staff, and
// the answers given to documents addressed to the venue. Local state of the master beside the
// event log: no events, each call under one hold of the engine lock (`Engine::b2b()`).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_part.hpp"
#include "engine/error.hpp"
#include "records/b2b.hpp"

namespace corvanto::engine {

class B2bOutbox : public EnginePart {
 public:
  using EnginePart::EnginePart;

  // Queues a waybill or an invoice, or answers the live document that already stands for the same
  // correction, or else the same order and kind.
  Result<records::B2bDocumentRow> enqueue(const records::B2bEnqueueRequest& request);
  // The buyer as the service knows them: trimmed, verified, and in the history when it changed.
  Result<void> set_buyer(const std::string& id, const std::string& tin, const std::string& name);
  Result<void> set_details(const std::string& id, const std::string& details);
  Result<records::B2bDocumentRow> document_get(const std::string& id);
  // Claims the due documents, oldest request first, as leases by the retry schedule.
  Result<std::vector<records::B2bDocumentRow>> next_batch(std::int64_t limit);
  Result<void> mark_drafted(const std::string& id, const std::string& rsge_id);
  Result<void> mark_issued(const std::string& id, const std::optional<std::string>& rsge_number);
  // "rejected" ends the document; "retryable" ends it from the eighth attempt, else it waits.
  Result<void> mark_failed(const std::string& id, const std::string& error, const std::string& classification);
  // Issued documents whose state at the service is to be read again, oldest issue first.
  Result<std::vector<records::B2bDocumentRow>> reconcile_candidates(std::int64_t within_days, std::int64_t limit);
  Result<void> mark_reconciled(const std::string& id, const std::string& status,
                               const std::optional<std::string>& rsge_number);
  Result<void> mark_closed(const std::string& id, const std::string& actor);
  // Withdraws a document not yet issued.
  Result<void> cancel(const std::string& id, const std::string& actor);
  Result<void> mark_cancel_requested(const std::string& id, const std::string& actor);
  Result<records::B2bDocumentRow> retry(const std::string& id, const std::string& actor);
  // Newest request first; a negative limit sets no bound.
  Result<std::vector<records::B2bDocumentRow>> documents_list(const records::B2bDocumentFilter& filter,
                                                              std::int64_t limit, std::int64_t offset);
  Result<std::vector<records::B2bDocumentRow>> documents_for_order(const std::string& order_id);
  Result<std::vector<records::B2bDocumentRow>> documents_for_customer(const std::string& customer_id,
                                                                      std::int64_t limit);
  Result<std::vector<records::B2bHistoryEntry>> history_for_order(const std::string& order_id);
  Result<std::vector<records::B2bSellerCount>> seller_counts();
  // How many simulated documents went, with their history and every simulated answer.
  Result<std::int64_t> purge_simulated();
  Result<void> record_answer(const std::string& actor, const records::B2bAnswerRequest& request);
  // In recording order, so a later answer to the same document wins.
  Result<std::vector<records::B2bAnswerRow>> answers(const std::optional<std::string>& company_tin, bool simulated);
};

}  // namespace corvanto::engine
