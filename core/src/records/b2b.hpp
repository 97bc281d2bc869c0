/*
 * Pairs each struct with a describe overload, from which the codec derives both reading and
 * writing. A member added to a struct but left out of its describe is neither read nor written,
 * though operator== still compares it. The order of fields in describe fixes the order of written
 * keys and the positions in the array form, so a field inserted in the middle shifts those after
 * it. Kinds, statuses and dates are plain texts here, and reading checks no format.
 */
#pragma once
// The revenue-service outbox as it crosses the command interface: a request to queue a waybill or
// an invoice, one stored document and one entry of its history, the list's filter, the counts per
// seller, and the answers given at the service to documents addressed to the venue.
#include <cstdint>
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

// A document as the request and the stored row name it: what kind, for which order and buyer, its
// business date, its draft and its total. Written flat into both.
struct B2bDocumentHead {
  std::string kind;
  std::optional<std::string> order_id;
  std::optional<std::string> customer_id;
  std::optional<std::string> buyer_tin;
  std::optional<std::string> buyer_name;
  // The initializer is no fallback for reading: the field is not defaulted, so a text without
  // "buyerVerified" is refused, not taken as false.
  bool buyer_verified = false;
  std::string business_date;
  // Held as text, so a JSON object given here unquoted is refused.
  std::string draft;
  std::int64_t gross_total = 0;
  bool operator==(const B2bDocumentHead&) const = default;
};

constexpr auto describe(Tag<B2bDocumentHead>) {
  using R = B2bDocumentHead;
  // These keys land among those of the record that holds the head, so none may be repeated there:
  // key lookup stops at the first match, and a second field of the same name would never be
  // filled.
  return record<R>("B2bDocumentHead", skip_unknown, field("kind", &R::kind), field("orderId", &R::order_id),
                   field("customerId", &R::customer_id), field("buyerTin", &R::buyer_tin),
                   field("buyerName", &R::buyer_name), field("buyerVerified", &R::buyer_verified),
                   field("businessDate", &R::business_date), field("draft", &R::draft),
                   field("grossTotal", &R::gross_total));
}

struct B2bEnqueueRequest {
  B2bDocumentHead head;
  std::optional<std::string> prev_document_id;
  std::string requested_by;
  std::optional<std::string> seller_tin;
  bool simulated = false;
  bool operator==(const B2bEnqueueRequest&) const = default;
};

constexpr auto describe(Tag<B2bEnqueueRequest>) {
  using R = B2bEnqueueRequest;
  // The head takes array positions 0 to 8, which puts "prevDocumentId" at 9. Only "simulated", at
  // 12, may be left off the end; absent it stays false, but an explicit null is refused because
  // the member is a plain bool.
  return record<R>("B2bEnqueueRequest", skip_unknown, flat(&R::head), field("prevDocumentId", &R::prev_document_id),
                   field("requestedBy", &R::requested_by), field("sellerTin", &R::seller_tin),
                   field("simulated", &R::simulated).defaulted());
}

// A stored document: the request's head with its own identity, progress and times around it.
struct B2bDocumentRow {
  std::string id;
  std::string idempotency_key;
  B2bDocumentHead head;
  std::string status;
  std::int64_t attempts = 0;
  std::optional<std::string> next_attempt_at;
  std::optional<std::string> last_error;
  std::optional<std::string> rsge_id;
  std::optional<std::string> rsge_number;
  std::optional<std::string> prev_document_id;
  std::string requested_by;
  std::string requested_at;
  std::optional<std::string> issued_at;
  std::string updated_at;
  std::optional<std::string> rsge_details;
  std::optional<std::string> seller_tin;
  bool simulated = false;
  bool operator==(const B2bDocumentRow&) const = default;
};

constexpr auto describe(Tag<B2bDocumentRow>) {
  using R = B2bDocumentRow;
  // Here the head follows two fields and so fills array positions 2 to 10. Empty optionals are
  // written as null, not left out, and "simulated" is required, unlike in the request.
  return record<R>(
      "B2bDocumentRow", skip_unknown, field("id", &R::id), field("idempotencyKey", &R::idempotency_key),
      flat(&R::head), field("status", &R::status),
      field("attempts", &R::attempts), field("nextAttemptAt", &R::next_attempt_at),
      field("lastError", &R::last_error), field("rsgeId", &R::rsge_id), field("rsgeNumber", &R::rsge_number),
      field("prevDocumentId", &R::prev_document_id), field("requestedBy", &R::requested_by),
      field("requestedAt", &R::requested_at), field("issuedAt", &R::issued_at),
      field("updatedAt", &R::updated_at), field("rsgeDetails", &R::rsge_details),
      field("sellerTin", &R::seller_tin), field("simulated", &R::simulated));
}

// The entry has an id of its own; document_id names the document it belongs to.
struct B2bHistoryEntry {
  std::int64_t id = 0;
  std::string document_id;
  std::string at;
  std::optional<std::string> actor;
  std::string act;
  std::string status;
  std::optional<std::string> detail;
  bool operator==(const B2bHistoryEntry&) const = default;
};

constexpr auto describe(Tag<B2bHistoryEntry>) {
  using R = B2bHistoryEntry;
  // Only "actor" and "detail" may be absent or null in the object form; the array form needs all
  // seven elements.
  return record<R>("B2bHistoryEntry", skip_unknown, field("id", &R::id), field("documentId", &R::document_id),
                   field("at", &R::at), field("actor", &R::actor), field("act", &R::act),
                   field("status", &R::status), field("detail", &R::detail));
}

// Absent or null sets no condition; a present text is compared unchanged.
struct B2bDocumentFilter {
  std::optional<std::string> status;
  std::optional<std::string> kind;
  std::optional<std::string> order_id;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
  std::optional<std::string> seller_tin;
  // Three states: none sets no condition, while false is a condition of its own and differs from
  // leaving the key out.
  std::optional<bool> simulated;
  bool operator==(const B2bDocumentFilter&) const = default;
};

constexpr auto describe(Tag<B2bDocumentFilter>) {
  using R = B2bDocumentFilter;
  // With every field defaulted, "{}" and "[]" both read as a filter without conditions, and a
  // one-element array sets the status alone. Unknown keys are skipped, so a misspelt one sets no
  // condition and raises no error.
  return record<R>("B2bDocumentFilter", skip_unknown, field("status", &R::status).defaulted(),
                   field("kind", &R::kind).defaulted(), field("orderId", &R::order_id).defaulted(),
                   field("fromDate", &R::from_date).defaulted(), field("toDate", &R::to_date).defaulted(),
                   field("sellerTin", &R::seller_tin).defaulted(), field("simulated", &R::simulated).defaulted());
}

struct B2bSellerCount {
  std::optional<std::string> seller_tin;
  bool simulated = false;
  std::int64_t count = 0;
  bool operator==(const B2bSellerCount&) const = default;
};

constexpr auto describe(Tag<B2bSellerCount>) {
  using R = B2bSellerCount;
  // A count without a seller is written with "sellerTin" as null, so the key is present in each
  // written record.
  return record<R>("B2bSellerCount", skip_unknown, field("sellerTin", &R::seller_tin),
                   field("simulated", &R::simulated), field("count", &R::count));
}

struct B2bAnswerRequest {
  std::string kind;
  std::string external_ref;
  std::optional<std::string> company_tin;
  // Must be stated by the sender: the description does not default it, so an absent "simulated" is
  // an error here, whereas an enqueue request may omit it.
  bool simulated = false;
  std::string answer;
  std::optional<std::string> number;
  bool operator==(const B2bAnswerRequest&) const = default;
};

constexpr auto describe(Tag<B2bAnswerRequest>) {
  using R = B2bAnswerRequest;
  return record<R>("B2bAnswerRequest", skip_unknown, field("kind", &R::kind),
                   field("externalRef", &R::external_ref), field("companyTin", &R::company_tin),
                   field("simulated", &R::simulated), field("answer", &R::answer), field("number", &R::number));
}

// The answer as recorded, with who gave it and when; it carries neither the company's number nor
// the simulated flag of the request.
struct B2bAnswerRow {
  std::string kind;
  std::string external_ref;
  std::string answer;
  std::optional<std::string> number;
  std::string actor;
  std::optional<std::string> actor_name;
  std::string at;
  bool operator==(const B2bAnswerRow&) const = default;
};

constexpr auto describe(Tag<B2bAnswerRow>) {
  using R = B2bAnswerRow;
  // "actor" is required while "actorName" may be null, so a reader must cope with an answer whose
  // actor has no name.
  return record<R>("B2bAnswerRow", skip_unknown, field("kind", &R::kind), field("externalRef", &R::external_ref),
                   field("answer", &R::answer), field("number", &R::number), field("actor", &R::actor),
                   field("actorName", &R::actor_name), field("at", &R::at));
}

}  // namespace corvanto::records
