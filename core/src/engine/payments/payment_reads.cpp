#include "engine/payments/payment_reads.hpp"

#include "db/statement_cache.hpp"

namespace corvanto::engine::payments {

db::Result<std::int64_t> checks_of(SQLite::Database& conn, std::string_view order_id) {
  return db::guard([&] {
    db::KeptStatement q_kept(conn, "SELECT COUNT(*) FROM checks WHERE order_id = ?1");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

db::Result<std::optional<OpenSession>> open_session(SQLite::Database& conn) {
  return db::guard([&]() -> std::optional<OpenSession> {
    db::KeptStatement q_kept(
        conn,
        "SELECT id, business_date, opening_float_minor FROM register_sessions\n"
        "         WHERE closed_at IS NULL ORDER BY opened_at DESC LIMIT 1");
    auto& q = *q_kept;
    if (!q.executeStep()) return std::nullopt;
    return OpenSession{q.getColumn(0).getString(), q.getColumn(1).getString(),
                       q.getColumn(2).getInt64()};
  });
}

}  // namespace corvanto::engine::payments
