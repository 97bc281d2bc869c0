#pragma once
// A guest's personal details taken out of the read tables and out of the stored events that
// carry them, while every business record that refers to the guest stays. Runs inside the
// transaction that stores or applies "customer.erased", on the master, on a replica and in a
// rebuild alike, so all three reach the same rows. Names that cannot be empty become "∅".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::erasure {

inline constexpr std::string_view kPlaceholder = "\u2205";

using Ids = std::vector<std::string>;
using Payload = nlohmann::ordered_json;

// Where the erasure stands in the log. It covers what was the guest's when it ran: events stored
// after it (a later guest's details on a record the guest once held) are never looked at, so a
// rebuild, which replays the erasure before those events, reaches what the live tables hold.
struct LogPosition {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
};

// The customer, then every customer merged into it, level by level (each level in id order):
// a record merged into one that was itself merged into the guest carries the guest's details too.
db::Result<Ids> ids_of(SQLite::Database& conn, const std::string& customer_id);

// The guest's reservations, pre-orders and orders (held now, or once assigned), each id once in
// the order found. A record found through an old event may belong to someone else by now: the
// writers check the current owner before they touch it.
db::Result<Ids> reservations_of(SQLite::Database& conn, const Ids& erased, LogPosition before);
db::Result<Ids> pre_orders_of(SQLite::Database& conn, const Ids& erased, LogPosition before);
db::Result<Ids> guest_orders_of(SQLite::Database& conn, const Ids& erased, LogPosition before);

// Rewrites in place the stored payloads that name the guest, each at most once, so that a
// replay of the log cannot bring the details back; only events stored before `before`. The number
// of payloads rewritten.
db::Result<std::size_t> redact_stored_events(SQLite::Database& conn, const Ids& erased,
                                             LogPosition before);

// Edits one stored payload of `kind` in place; whether it now differs from before.
bool redact_payload_with(std::string_view kind, Payload& payload, const Ids& erased,
                         const Ids& reservations, const Ids& pre_orders);
// A delivery's contact: the name "∅", the address null, the phone gone.
void redact_delivery(Payload& payload);

// Blanks the guest's details in the read tables; `erased_at` is the erasing event's createdAt.
db::Result<void> erase_projection(SQLite::Database& conn, const Ids& erased,
                                  const std::string& erased_at, LogPosition before);

// The customer's details were erased.
db::Result<bool> is_erased(SQLite::Database& conn, const std::string& customer_id);

}  // namespace corvanto::erasure
