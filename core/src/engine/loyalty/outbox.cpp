#include "engine/loyalty/outbox.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include "engine/event_rows.hpp"

namespace corvanto::loyalty {

db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit) {
  return engine::select_events_after(
      conn,
      "SELECT epoch, seq, event_id, command_id, business_date, type, v, order_id, payload, created_at "
      "FROM order_events WHERE type IN (SELECT value FROM json_each(?4)) "
      "AND (epoch, seq) > (?1, ?2) ORDER BY epoch, seq LIMIT ?3",
      after_epoch, after_seq, limit,
      [](SQLite::Statement& q) {
        q.bind(4, R"(["loyalty.member_enrolled","loyalty.member_left","loyalty.member_code_set","loyalty.earned",)"
               R"("loyalty.reversed","loyalty.adjusted","loyalty.expired"])");
      });
}

}  // namespace corvanto::loyalty
