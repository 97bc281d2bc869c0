/*
 * Inserts straight over the connection it is given, with ids numbered by a counter so that tests
 * can predict them. The text arguments are formatted into the SQL without escaping, so they must
 * hold no single quote.
 */
#pragma once
// A venue's trading data laid down row by row, without the engine: enough for what clearing,
// resetting and the reset report count.
#include <string>

#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

namespace corvanto::support {

inline void add_events(SQLite::Database& conn, int count, const char* first_date = "2026-01-01",
                       const char* last_date = "2026-01-03") {
  // Only the first event takes `first_date`: a count of 3 gives one on 2026-01-01 and two on
  // 2026-01-03. The doubled braces are fmt's escape for an empty JSON object.
  for (int i = 1; i <= count; ++i)
    conn.exec(fmt::format(
        "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, order_id, "
        "actor_staff_id, device_id, payload, created_at) VALUES (1, {0}, 'e{0}', 'c{0}', '{1}', 'order.note', 1, "
        "NULL, 'boss', 'master', '{{}}', '2026-01-01T10:00:00Z')",
        i, i == 1 ? first_date : last_date));
}

inline void add_orders(SQLite::Database& conn, int count, const char* status = "closed", int from = 1) {
  // `from` lets a later batch carry on the numbering: 2 orders from 1 are o1 and o2, then 1 from 3
  // is o3.
  for (int i = from; i < from + count; ++i)
    conn.exec(fmt::format(
        "INSERT INTO orders (id, business_date, order_type, channel, brand, status, opened_by_staff_id, opened_at, "
        "created_at, updated_at) VALUES ('o{0}', '2026-01-01', 'dine_in', 'pos', 'b', '{1}', 'boss', "
        "'2026-01-01T10:00:00Z', '2026-01-01T10:00:00Z', '2026-01-01T10:00:00Z')",
        i, status));
}

inline void add_tender(SQLite::Database& conn, const char* id) {
  // The tender names order o1, which `add_orders` writes when it starts from 1.
  conn.exec(fmt::format(
      "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, staff_id, created_at) "
      "VALUES ('{}', 'o1', '2026-01-01', 'cash', 500, 'boss', '2026-01-01T10:00:00Z')",
      id));
}

inline void set_epoch(SQLite::Database& conn, int epoch) {
  // A repeated call replaces the stored epoch; events from `add_events` stay in epoch 1
  // regardless.
  conn.exec(fmt::format(
      "INSERT INTO sync_state (key, value) VALUES ('venue_epoch', '{}') "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      epoch));
}

}  // namespace corvanto::support
