#include "queries/reservations.hpp"

#include <SQLiteCpp/Statement.h>

#include "queries/row.hpp"

namespace corvanto::queries {

db::Result<std::vector<ReservationView>> reservations(SQLite::Database& conn,
                                                      const std::optional<std::string>& from,
                                                      const std::optional<std::string>& to,
                                                      const std::optional<std::string>& customer_id) {
  return db::guard([&] {
    std::string sql =
        "SELECT id, party_name, customer_id, customer_display_name, customer_phone, phone, "
        "party_size, starts_at, duration_min, note, status, deposit_minor, deposit_note, "
        "order_id, created_at, updated_at FROM reservations";
    std::vector<const std::string*> bound;
    auto add = [&](const std::optional<std::string>& value, const char* clause) {
      if (!value) return;
      bound.push_back(&*value);
      sql += (bound.size() == 1 ? " WHERE " : " AND ") + std::string(clause) + "?" +
             std::to_string(bound.size());
    };
    add(from, "starts_at >= ");
    add(to, "starts_at < ");
    add(customer_id, "customer_id = ");
    sql += " ORDER BY starts_at, id";
    SQLite::Statement q(conn, sql);
    for (std::size_t i = 0; i < bound.size(); ++i) q.bind(static_cast<int>(i + 1), *bound[i]);
    std::vector<ReservationView> out;
    while (q.executeStep()) {
      ReservationView v;
      v.reservation_id = row::text(q, 0);
      v.fields.party_name = row::text(q, 1);
      v.fields.customer_id = row::opt_text(q, 2);
      v.fields.customer_display_name = row::opt_text(q, 3);
      v.fields.customer_phone = row::opt_text(q, 4);
      v.fields.phone = row::opt_text(q, 5);
      v.fields.party_size = row::opt_int64(q, 6);
      v.fields.starts_at = row::text(q, 7);
      v.fields.duration_min = row::int64(q, 8);
      v.fields.note = row::opt_text(q, 9);
      v.status = row::text(q, 10);
      v.fields.deposit_minor = row::opt_int64(q, 11);
      v.fields.deposit_note = row::opt_text(q, 12);
      v.order_id = row::opt_text(q, 13);
      v.created_at = row::text(q, 14);
      v.updated_at = row::text(q, 15);
      out.push_back(std::move(v));
    }
    // One statement for every booking's claims.
    SQLite::Statement claims(conn,
                             "SELECT resource_kind, resource_id FROM reservation_resources "
                             "WHERE reservation_id = ?1 ORDER BY resource_kind, resource_id");
    for (auto& v : out) {
      claims.bind(1, v.reservation_id);
      while (claims.executeStep())
        v.fields.resources.push_back({row::text(claims, 0), row::text(claims, 1)});
      claims.reset();
    }
    return out;
  });
}

}  // namespace corvanto::queries
