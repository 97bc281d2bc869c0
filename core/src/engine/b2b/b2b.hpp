#pragma once
// The revenue-service outbox: waybills and invoices queued by the front end, claimed in batches
// by its sender, marked with each step at the service, acted on by staff, and the answers given
// to documents addressed to the venue. Local state of the master beside the event log: no events,
// changed in place under the engine lock; `B2bOutbox` (outbox.hpp) runs these.
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "engine/b2b/outbox.hpp"
#include "records/b2b.hpp"
#include "records/json_text.hpp"

namespace corvanto::engine::b2b {

// The twenty-five columns of b2b_documents in table order, which the row reader reads by place.
inline constexpr std::string_view kRowColumns =
    "id, idempotency_key, kind, order_id, customer_id, buyer_tin, buyer_name, buyer_verified, "
    "business_date, draft, gross_total, status, attempts, next_attempt_at, last_error, rsge_id, "
    "rsge_number, prev_document_id, requested_by, requested_at, issued_at, updated_at, rsge_details, "
    "seller_tin, simulated";

// One row selected with kRowColumns; throws what SQLiteCpp throws (run it under db::guard).
records::B2bDocumentRow b2b_row(SQLite::Statement& row);

// Appends one history entry carrying the document's status as the open transaction has just left
// it; none for an id no document has. The detail is written compact with its keys sorted.
// Throws what SQLiteCpp throws.
void record(SQLite::Database& conn, std::string_view document_id, std::string_view at,
            const std::optional<std::string>& actor, std::string_view act,
            const std::optional<records::Json>& detail);

}  // namespace corvanto::engine::b2b
