#include "engine/payments/payment_reads.hpp"

#include "db/statement_cache.hpp"
#include "engine/orders/orders.hpp"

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

namespace {

db::Result<std::int64_t> paid_read(SQLite::Database& conn, const std::string& sql,
                                   std::initializer_list<std::string_view> ids) {
  return db::guard([&] {
    db::KeptStatement q_kept(conn, sql.c_str());
    auto& q = *q_kept;
    int at = 1;
    for (auto id : ids) q.bind(at++, std::string(id));
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

const std::string& paid_on_check_sql() {
  static const std::string sql = "(" + orders::tenders_paid_sql("t.check_id = c.id") + ")";
  return sql;
}

}  // namespace

db::Result<std::int64_t> check_paid(SQLite::Database& conn, std::string_view check_id) {
  static const std::string sql = orders::tenders_paid_sql("t.check_id = ?1");
  return paid_read(conn, sql, {check_id});
}

db::Result<std::int64_t> checks_paid(SQLite::Database& conn, std::string_view order_id) {
  static const std::string sql =
      "SELECT COALESCE(SUM(" + paid_on_check_sql() + "), 0) FROM checks c WHERE c.order_id = ?1";
  return paid_read(conn, sql, {order_id});
}

db::Result<std::int64_t> checks_unsettled_besides(SQLite::Database& conn, std::string_view order_id,
                                                  std::string_view check_id) {
  static const std::string sql =
      "SELECT COUNT(*) FROM checks c WHERE c.order_id = ?1 AND c.id <> ?2 AND c.amount_minor > " +
      paid_on_check_sql();
  return paid_read(conn, sql, {order_id, check_id});
}

db::Result<std::optional<OpenSession>> open_session(SQLite::Database& conn) {
  // Every tender asks; the engine keeps the answer until a session is written.
  auto* memo = orders::HeaderMemo::for_connection(conn);
  if (memo)
    if (const auto* kept = memo->open_session()) return *kept;
  return db::guard([&]() -> std::optional<OpenSession> {
    // The greatest of each rather than ORDER BY ... LIMIT 1, which builds a temporary b-tree on
    // every run (every tender reads this); of sessions opened at the same instant the greater id,
    // the one the projection credits.
    db::KeptStatement q_kept(
        conn,
        "SELECT id, business_date, opening_float_minor FROM register_sessions WHERE id = "
        "(SELECT max(id) FROM register_sessions WHERE closed_at IS NULL AND opened_at = "
        "(SELECT max(opened_at) FROM register_sessions WHERE closed_at IS NULL))");
    auto& q = *q_kept;
    std::optional<OpenSession> open;
    if (q.executeStep())
      open = OpenSession{q.getColumn(0).getString(), q.getColumn(1).getString(),
                         q.getColumn(2).getInt64()};
    // The projection of what the command stores credits the same session.
    if (memo) memo->keep_open_session(open);
    return open;
  });
}

}  // namespace corvanto::engine::payments
