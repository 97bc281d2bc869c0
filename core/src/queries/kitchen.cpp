/*
 * Runs the kitchen's reads and turns their rows into the view structs. The display's read loads
 * the ticket rows first, then fills each ticket's flags, lines and modifiers through statements
 * prepared once and rebound per ticket, and last adds the count of the next course's pieces from
 * the order's pending lines. The row readers take columns by position, so a SELECT and its reader
 * must change together. Errors travel up as db::Result through TRY.
 */
#include "queries/kitchen.hpp"

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "config/routing.hpp"
#include "queries/order_columns.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {
namespace {

// The unserved tickets are few, whatever the log's length: the display finds the platform orders'
// tickets among them and the date's tickets through the date's orders, never by reading every
// ticket.
const std::string& kds_tickets_sql() {
  // Formatted once, on the first call, and kept. ?1 is the business date, ?2 a station or NULL for
  // every station, ?3 is 1 to let served tickets in. An unserved ticket of the date comes out of
  // both halves of the UNION ALL, but IN only tests membership, so it still gives one row. The two
  // branches for platform orders ask for unserved tickets themselves, so ?3 = 1 adds served
  // tickets of the date only.
  static const std::string sql = fmt::format(
      "SELECT t.id, t.order_id, t.station, t.status, t.course, t.fired_at, t.started_at, "
      "t.ready_at, t.served_at, o.table_id, o.tab_name, o.order_type, o.source, o.order_number, "
      "eo.platform, eo.customer_name, eo.accepted_at, eo.prep_time_minutes, eo.scheduled_for, "
      "eo.prep_lead_minutes, "
      "CASE WHEN o.type_changed_at > t.fired_at THEN o.previous_order_type END, "
      "t.recalled_at, o.rush_at, {}, {}, eo.ready_soon "
      "FROM kds_tickets t JOIN orders o ON o.id = t.order_id "
      "LEFT JOIN external_orders eo ON eo.id = o.external_ref "
      "WHERE t.id IN (SELECT dt.id FROM orders dord JOIN kds_tickets dt ON dt.order_id = dord.id "
      "WHERE dord.business_date = ?1 UNION ALL SELECT ut.id FROM kds_tickets ut "
      "WHERE ut.status <> 'served') "
      "AND (o.business_date = ?1 "
      "OR (eo.scheduled_for IS NOT NULL AND t.status <> 'served') "
      "OR (eo.status = 'accepted' AND o.status = 'open' AND t.status <> 'served')) "
      "AND (?2 IS NULL OR t.station = ?2) AND (?3 = 1 OR t.status <> 'served') "
      "AND o.status <> 'voided' ORDER BY t.fired_at, t.id",
      NOTE_SQL, CUSTOMER_NOTE_SQL);
  return sql;
}

const std::string& ticket_lines_sql() {
  // A line without a stored qty_milli gets it from qty: 2 pieces read as 2000. status is the order
  // line's own, while kitchen_state and hold_minutes belong to its place on the ticket.
  static const std::string sql = fmt::format(
      "SELECT oi.id, oi.catalog_item_id, oi.name, oi.qty, COALESCE(oi.qty_milli, oi.qty * 1000), "
      "oi.measure, oi.note, oi.status, ti.kitchen_state, {}, oi.brand, ti.hold_minutes "
      "FROM kds_ticket_items ti JOIN order_items oi ON oi.id = ti.order_item_id "
      "JOIN orders o ON o.id = oi.order_id WHERE ti.ticket_id = ?1 ORDER BY oi.created_at, oi.id",
      TO_GO_SQL);
  return sql;
}

// Column numbers follow the SELECT of kds_tickets_sql from 0, with the two note fragments at 23
// and 24. A column added in the middle shifts those after it. next_course, flags and items are
// left empty here and filled later.
KdsTicketView ticket_row(const SQLite::Statement& q) {
  KdsTicketView t;
  t.id = row::text(q, 0);
  t.order_id = row::text(q, 1);
  t.station = row::text(q, 2);
  t.status = row::text(q, 3);
  t.course = row::opt_int64(q, 4);
  t.fired_at = row::text(q, 5);
  t.started_at = row::opt_text(q, 6);
  t.ready_at = row::opt_text(q, 7);
  t.served_at = row::opt_text(q, 8);
  t.table_id = row::opt_text(q, 9);
  t.tab_name = row::opt_text(q, 10);
  t.order_type = row::text(q, 11);
  t.source = row::text(q, 12);
  t.order_number = row::opt_int64(q, 13);
  t.platform = row::opt_text(q, 14);
  t.customer_name = row::opt_text(q, 15);
  t.accepted_at = row::opt_text(q, 16);
  t.prep_time_minutes = row::opt_int64(q, 17);
  t.scheduled_for = row::opt_text(q, 18);
  t.prep_lead_minutes = row::opt_int64(q, 19);
  // Set only if the order's type changed after this ticket was fired. A ticket fired after the
  // change already carries the right type, so the CASE gives NULL for it.
  t.type_changed_from = row::opt_text(q, 20);
  t.recalled_at = row::opt_text(q, 21);
  t.rush_at = row::opt_text(q, 22);
  t.note = row::opt_text(q, 23);
  t.customer_note = row::opt_text(q, 24);
  t.ready_soon = row::stored<records::ExternalReadySoon>(row::opt_text(q, 25));
  return t;
}

KdsTicketItemView ticket_line_row(const SQLite::Statement& q) {
  // Filled by position, so the order must match both the SELECT and the members of
  // KdsTicketItemView; two neighbouring strings swapped would still compile. The last {} is the
  // modifiers, which kds_tickets reads once the lines are in.
  return {row::text(q, 0),      row::text(q, 1),      row::text(q, 2),
          row::int64(q, 3),     row::int64(q, 4),     row::opt_text(q, 5),
          row::opt_text(q, 6),  row::text(q, 7),      row::text(q, 8),
          row::flag(q, 9),      row::text(q, 10),     row::opt_int64(q, 11),
          {}};
}

// The section the catalog's index files an item under, for routing by section; the empty text
// for an item the index does not hold.
config::Read<std::optional<std::string>> indexed_section(SQLite::Database& conn,
                                                         std::string_view brand,
                                                         std::string_view item_id) {
  // The explicit return type lets the lambda return both nullopt, when no row matches the brand
  // and item, and the section's text.
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn,
                        "SELECT section_id FROM catalog_items WHERE brand = ?1 "
                        "AND catalog_item_id = ?2");
    q.bind(1, std::string(brand));
    q.bind(2, std::string(item_id));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

// How many pieces of the next course after the ticket's still wait to be sent to its station.
db::Result<void> fill_next_courses(SQLite::Database& conn, std::vector<KdsTicketView>& tickets) {
  // Without a ticket that has a course there is nothing to count, so the stations and routing
  // rules are not even read.
  const bool any_course =
      std::ranges::any_of(tickets, [](const KdsTicketView& t) { return t.course.has_value(); });
  if (!any_course) return {};
  const auto stations = TRY(config::stations(conn));
  const auto rules = TRY(config::routing(conn));
  // The lambda returns a db::Result itself, so that the TRY in the loop can leave it early with a
  // routing error.
  return db::guard([&]() -> db::Result<void> {
    // Sorting by course first puts the nearest later course at the front, so the loop can stop at
    // the first row of a further one. A line whose course is NULL fails the comparison and is not
    // counted.
    SQLite::Statement pending(conn,
                              "SELECT catalog_item_id, brand, course, qty, prep_area "
                              "FROM order_items WHERE order_id = ?1 AND status = 'pending' "
                              "AND course > ?2 ORDER BY course, created_at, id");
    for (auto& ticket : tickets) {
      if (!ticket.course) continue;
      // SQLite refuses new bindings on a statement that is still being stepped, and the break
      // below can leave it halfway through its rows.
      pending.reset();
      pending.bind(1, ticket.order_id);
      pending.bind(2, *ticket.course);
      std::optional<std::int64_t> next;
      std::int64_t dishes = 0;
      while (pending.executeStep()) {
        const auto course = row::int64(pending, 2);
        // For a ticket of course 1 with pending lines in courses 2, 2 and 3, next becomes 2 and
        // the row of course 3 ends the loop.
        if (next && course != *next) break;
        next = course;
        const auto prep_area = row::opt_text(pending, 4);
        // A view into prep_area, which therefore has to live until line_station has returned.
        std::optional<std::string_view> prep;
        if (prep_area) prep = *prep_area;
        const auto station =
            TRY(config::line_station(conn, rules, stations, row::text(pending, 0),
                                     row::text(pending, 1), prep, indexed_section));
        // The pending line's station is worked out from the routing rules and compared with the
        // ticket's; qty is added, so one line of 3 counts as 3 pieces.
        if (station == ticket.station) dishes += row::int64(pending, 3);
      }
      // next is the order's next course whatever the station. If course 2 waits only for the bar
      // and course 3 for the grill, a grill ticket of course 1 gets no next course, as its count
      // for course 2 is 0.
      if (next && dishes > 0) ticket.next_course = KdsNextCourse{*next, dishes};
    }
    return {};
  });
}

}  // namespace

db::Result<std::vector<KdsTicketView>> kds_tickets(SQLite::Database& conn,
                                                   const std::string& business_date,
                                                   const std::optional<std::string>& station,
                                                   bool include_served) {
  auto tickets = TRY(db::guard([&] {
    SQLite::Statement q(conn, kds_tickets_sql());
    q.bind(1, business_date);
    // The one-argument bind sets NULL, which switches the station test in the SQL off.
    if (station)
      q.bind(2, *station);
    else
      q.bind(2);
    q.bind(3, include_served ? 1 : 0);
    std::vector<KdsTicketView> out;
    while (q.executeStep()) out.push_back(ticket_row(q));

    SQLite::Statement lines(conn, ticket_lines_sql());
    // Prepared once here and lent to line_modifiers for each line, rather than prepared anew per
    // line.
    SQLite::Statement modifiers(conn, MODIFIERS_SQL);
    SQLite::Statement flags(conn,
                            "SELECT id, reason, order_item_ids, raised_at, raised_by_staff_id "
                            "FROM ticket_flags WHERE ticket_id = ?1 ORDER BY raised_at, id");
    for (auto& ticket : out) {
      // Both statements are reset before each ticket's id is bound, as they were stepped to their
      // end for the ticket before.
      flags.reset();
      flags.bind(1, ticket.id);
      while (flags.executeStep())
        ticket.flags.push_back({row::text(flags, 0), row::text(flags, 1),
                                row::stored<std::vector<std::string>>(row::opt_text(flags, 2)),
                                row::text(flags, 3), row::text(flags, 4)});
      lines.reset();
      lines.bind(1, ticket.id);
      while (lines.executeStep()) ticket.items.push_back(ticket_line_row(lines));
      for (auto& item : ticket.items) item.modifiers = line_modifiers(modifiers, item.order_item_id);
    }
    return out;
  }));
  // Runs on the finished list, since it needs each ticket's order, course and station. An error
  // here fails the whole read, not just the next courses.
  TRY(fill_next_courses(conn, tickets));
  return tickets;
}

db::Result<std::vector<OrderTicketView>> order_tickets(SQLite::Database& conn,
                                                       const std::string& order_id) {
  // No filter on status: served tickets are included, and an order without tickets gives an empty
  // list.
  return row::all(
      conn,
      "SELECT station, status, fired_at, ready_at, served_at FROM kds_tickets "
      "WHERE order_id = ?1 ORDER BY fired_at, id",
      [](const SQLite::Statement& q) {
        return OrderTicketView{row::text(q, 0), row::text(q, 1), row::text(q, 2), row::opt_text(q, 3),
                               row::opt_text(q, 4)};
      },
      order_id);
}

db::Result<std::vector<KitchenPrintMiss>> kitchen_print_misses(SQLite::Database& conn) {
  // The {} in the row reader keeps the place of order_item_ids, which the second statement fills
  // below.
  auto out = TRY(row::all(
      conn,
      "SELECT t.id, t.order_id, t.station, t.course, t.fired_at, "
      "t.print_failed_at, t.print_failed_printer FROM kds_tickets t "
      "JOIN orders o ON o.id = t.order_id "
      "WHERE t.print_failed_at IS NOT NULL AND o.status = 'open' "
      "ORDER BY t.print_failed_at, t.id",
      [](const SQLite::Statement& q) {
        return KitchenPrintMiss{row::text(q, 0), row::text(q, 1), row::text(q, 2), row::opt_int64(q, 3),
                                {}, row::text(q, 4), row::text(q, 5), row::opt_text(q, 6)};
      }));
  // With no misses the statement for the line ids is not prepared at all.
  if (out.empty()) return out;
  TRY(db::guard([&] {
    // Sorted by rowid so that a ticket's line ids come in a fixed order.
    SQLite::Statement items(conn,
                            "SELECT order_item_id FROM kds_ticket_items WHERE ticket_id = ?1 "
                            "ORDER BY rowid");
    for (auto& miss : out) {
      items.reset();
      items.bind(1, miss.ticket_id);
      while (items.executeStep()) miss.order_item_ids.push_back(row::text(items, 0));
    }
  }));
  return out;
}

}  // namespace corvanto::queries
