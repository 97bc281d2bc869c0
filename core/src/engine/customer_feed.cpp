#include "engine/customer_feed.hpp"

#include <optional>

#include <SQLiteCpp/SQLiteCpp.h>

#include "engine/engine.hpp"
#include "util/try.hpp"

namespace corvanto::customers {

db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit) {
  std::vector<records::Event> events;
  if (limit < 1) return events;
  std::optional<SQLite::Statement> q;
  // An erasure's origin is read in its plain form and in its one-key object form.
  TRY(db::guard([&] {
    q.emplace(conn,
              "SELECT e.epoch, e.seq, e.event_id, e.command_id, e.business_date, e.type, e.v, e.order_id, e.payload, "
              "e.created_at FROM order_events e "
              "WHERE (e.type IN ('customer.created', 'customer.updated', 'customer.archived') "
              "OR (e.type = 'customer.erased' AND (json_extract(e.payload, '$.origin') = 'local' "
              "OR json_type(e.payload, '$.origin.local') IS NOT NULL))) "
              "AND (e.epoch > ?1 OR (e.epoch = ?1 AND e.seq > ?2)) "
              "AND (e.type = 'customer.erased' OR NOT EXISTS (SELECT 1 FROM customers c "
              "WHERE c.id = json_extract(e.payload, '$.customerId') AND c.erased_at IS NOT NULL)) "
              "ORDER BY e.epoch, e.seq LIMIT ?3");
    q->bind(1, after_epoch);
    q->bind(2, after_seq);
    q->bind(3, limit);
  }));
  for (;;) {
    const bool more = TRY(db::guard([&] { return q->executeStep(); }));
    if (!more) break;
    events.push_back(TRY(engine::row_to_event(*q)));
  }
  return events;
}

}  // namespace corvanto::customers

namespace corvanto::engine {

Result<std::vector<records::Event>> Engine::customer_outbox(std::int64_t after_epoch, std::int64_t after_seq,
                                                            std::int64_t limit) {
  auto guard = lock();
  return TRY(::corvanto::customers::outbox(guard->conn, after_epoch, after_seq, limit));
}

}  // namespace corvanto::engine
