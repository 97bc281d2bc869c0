#include "engine/loyalty/outbox.hpp"

#include <optional>

#include <SQLiteCpp/SQLiteCpp.h>

#include "engine/event_rows.hpp"
#include "util/try.hpp"

namespace corvanto::loyalty {

db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit) {
  if (limit < 1) return std::vector<records::Event>{};
  std::optional<SQLite::Statement> q;
  TRY(db::guard([&] {
    q.emplace(conn,
              "SELECT epoch, seq, event_id, command_id, business_date, type, v, order_id, payload, created_at "
              "FROM order_events WHERE type IN (SELECT value FROM json_each(?4)) "
              "AND (epoch, seq) > (?1, ?2) ORDER BY epoch, seq LIMIT ?3");
    q->bind(1, after_epoch);
    q->bind(2, after_seq);
    q->bind(3, limit);
    q->bind(4, R"(["loyalty.member_enrolled","loyalty.member_left","loyalty.member_code_set","loyalty.earned",)"
               R"("loyalty.reversed","loyalty.adjusted","loyalty.expired"])");
  }));
  return engine::rows_to_events(*q);
}

}  // namespace corvanto::loyalty
