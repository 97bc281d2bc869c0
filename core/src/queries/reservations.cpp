/*
 * Builds one SELECT from whichever filters are given and folds its joined rows into one
 * ReservationView per booking. The left join repeats a booking for each resource it claims, so the
 * loop opens a view when the id changes and appends claims to the last view. That folding depends
 * on the sort keeping a booking's rows together.
 */
#include "queries/reservations.hpp"

#include <SQLiteCpp/Statement.h>

#include "queries/row.hpp"

namespace corvanto::queries {

db::Result<std::vector<ReservationView>> reservations(SQLite::Database& conn,
                                                      const std::optional<std::string>& from,
                                                      const std::optional<std::string>& to,
                                                      const std::optional<std::string>& customer_id) {
  return db::guard([&] {
    // One statement: each booking with its claims beside it, a booking's rows adjacent.
    std::string sql =
        "SELECT r.id, r.party_name, r.customer_id, r.customer_display_name, r.customer_phone, "
        "r.phone, r.party_size, r.starts_at, r.duration_min, r.note, r.status, r.deposit_minor, "
        "r.deposit_note, r.order_id, r.created_at, r.updated_at, c.resource_kind, c.resource_id "
        "FROM reservations r LEFT JOIN reservation_resources c ON c.reservation_id = r.id";
    // Points at the caller's optionals, which outlive this call. The size after a push is also the
    // number of the placeholder just added: with only `to` and a customer given, the SQL gets
    // WHERE r.starts_at < ?1 AND r.customer_id = ?2.
    std::vector<const std::string*> bound;
    auto add = [&](const std::optional<std::string>& value, const char* clause) {
      if (!value) return;
      bound.push_back(&*value);
      sql += (bound.size() == 1 ? " WHERE " : " AND ") + std::string(clause) + "?" +
             std::to_string(bound.size());
    };
    add(from, "r.starts_at >= ");
    add(to, "r.starts_at < ");
    add(customer_id, "r.customer_id = ");
    // Two bookings can share a start; r.id next keeps their rows from interleaving, which would
    // list the same booking twice.
    sql += " ORDER BY r.starts_at, r.id, c.resource_kind, c.resource_id";
    SQLite::Statement q(conn, sql);
    for (std::size_t i = 0; i < bound.size(); ++i) q.bind(static_cast<int>(i + 1), *bound[i]);
    std::vector<ReservationView> out;
    while (q.executeStep()) {
      std::string id = row::text(q, 0);
      if (out.empty() || out.back().reservation_id != id) {
        ReservationView v;
        v.reservation_id = std::move(id);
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
      // A booking without claims still gets one row from the left join, with the claim columns
      // NULL; its resource list stays empty.
      if (!q.isColumnNull(16))
        out.back().fields.resources.push_back({row::text(q, 16), row::text(q, 17)});
    }
    return out;
  });
}

}  // namespace corvanto::queries
