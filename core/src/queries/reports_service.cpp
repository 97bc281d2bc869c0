/*
 * Turns kitchen ticket stamps and dine-in orders into timing and occupancy figures. Each report
 * makes one pass over its rows, gathers the results in a map keyed by station, table or hour of
 * day, and walks that map to build its answer, which also gives the ascending order. The two
 * timing reports collect seconds as samples and leave counts and percentiles to spread_of. The
 * occupancy report instead turns orders into signed changes, sorts them by UTC instant and replays
 * them with running totals.
 */
#include "queries/reports_service.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include <SQLiteCpp/Statement.h>

#include "queries/reports_frame.hpp"
#include "queries/row.hpp"
#include "util/time.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

namespace {

// Samples are in seconds. The four lists can differ in length, since each leg needs its own pair
// of stamps, so tickets is counted apart from them.
struct StationLegs {
  std::int64_t tickets = 0;
  std::vector<std::int64_t> queue, cook, pass, total;
};

// Guests are summed only over turns that recorded some, and with_guests counts those turns:
// parties of 4, unknown and 2 give 6 and 2, so an average comes to 3 and is not pulled down by the
// unknown one.
struct TableTurns {
  std::vector<std::int64_t> seated;
  std::int64_t guests = 0;
  std::int64_t with_guests = 0;
};

struct SampleSpread {
  std::int64_t count, p50, p90;
};

// Sorts the caller's list in place before the percentiles are read, so the samples lose their
// arrival order.
SampleSpread spread_of(std::vector<std::int64_t>& samples) {
  std::sort(samples.begin(), samples.end());
  return {static_cast<std::int64_t>(samples.size()), percentile(samples, 0.5),
          percentile(samples, 0.9)};
}

// One step of the replay: an opening adds its guests and one order, and its closing carries the
// same amounts negated. Steps are ordered by UTC because local time can jump or repeat at a clock
// change; the local hour only picks the row to raise.
struct SeatingChange {
  std::int64_t at;  // UTC seconds
  std::int64_t guests;
  std::int64_t orders;
  std::int64_t hour;  // local hour index
};

// Drops fractions of a second, so stamps within one second tie. The parse is dereferenced
// unchecked: callers pass only text for which local_seconds has already given a value.
std::int64_t utc_seconds_of(const std::string& text) {
  return std::chrono::floor<std::chrono::seconds>(*util::parse_rfc3339(text))
      .time_since_epoch()
      .count();
}

}  // namespace

db::Result<std::vector<ServiceTimeRow>> report_service_times(SQLite::Database& conn,
                                                             const std::string& from,
                                                             const std::string& to) {
  // The hold counts only when every live item of the ticket has one; then the smallest.
  static const char* sql =
      "SELECT t.station, t.fired_at, t.started_at, t.ready_at, t.served_at, "
      "(SELECT CASE WHEN COUNT(*) > 0 AND COUNT(*) = COUNT(ti.hold_minutes) "
      "THEN MIN(ti.hold_minutes) ELSE 0 END FROM kds_ticket_items ti "
      "JOIN order_items li ON li.id = ti.order_item_id "
      "WHERE ti.ticket_id = t.id AND li.status <> 'voided') "
      "FROM kds_tickets t JOIN orders o ON o.id = t.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status <> 'voided'";
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    q.bind(1, from);
    q.bind(2, to);
    std::map<std::string, StationLegs> stations;
    while (q.executeStep()) {
      // The entry is made before any stamp is examined, so a ticket without usable times still
      // counts.
      StationLegs& legs = stations[row::text(q, 0)];
      const std::optional<std::string> fired = row::text(q, 1);
      const auto started = row::opt_text(q, 2);
      const auto ready = row::opt_text(q, 3);
      const auto served = row::opt_text(q, 4);
      // In minutes: live items holding 10 and 5 give 5, but 10 and NULL give 0, because COUNT of a
      // column skips NULL and the two counts then differ.
      const std::int64_t hold = row::int64(q, 5);
      ++legs.tickets;
      if (auto s = secs_between(fired, started))
        legs.queue.push_back(std::max<std::int64_t>(*s - 60 * hold, 0));
      if (auto s = secs_between(started, ready)) legs.cook.push_back(*s);
      if (auto s = secs_between(ready, served)) legs.pass.push_back(*s);
      if (auto s = secs_between(fired, served)) legs.total.push_back(*s);
    }
    std::vector<ServiceTimeRow> out;
    for (auto& [station, legs] : stations) {
      const auto queue = spread_of(legs.queue), cook = spread_of(legs.cook),
                 pass = spread_of(legs.pass), total = spread_of(legs.total);
      out.push_back({station, legs.tickets, queue.count, queue.p50, queue.p90, cook.count,
                     cook.p50, cook.p90, pass.count, pass.p50, pass.p90, total.count, total.p50,
                     total.p90});
    }
    return out;
  });
}

db::Result<std::vector<TableTurnRow>> report_table_turns(SQLite::Database& conn,
                                                         const std::string& from,
                                                         const std::string& to) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT table_id, opened_at, closed_at, guest_count FROM orders "
                        "WHERE business_date BETWEEN ?1 AND ?2 AND status = 'closed' "
                        "AND order_type = 'dine_in' AND table_id IS NOT NULL");
    q.bind(1, from);
    q.bind(2, to);
    std::map<std::string, TableTurns> tables;
    while (q.executeStep()) {
      const auto seated = secs_between(row::opt_text(q, 1), row::opt_text(q, 2));
      // Skipped before the map is touched, so a table with no measurable stay gets no row.
      if (!seated) continue;
      TableTurns& turns = tables[row::text(q, 0)];
      turns.seated.push_back(*seated);
      if (const auto guests = row::opt_int64(q, 3); guests && *guests > 0) {
        turns.guests += *guests;
        ++turns.with_guests;
      }
    }
    std::vector<TableTurnRow> out;
    for (auto& [table, turns] : tables) {
      const auto seated = spread_of(turns.seated);
      out.push_back({table, seated.count, seated.p50, seated.p90, turns.guests, turns.with_guests});
    }
    return out;
  });
}

db::Result<std::vector<OccupancyRow>> report_occupancy(SQLite::Database& conn,
                                                       const std::string& business_date) {
  const date::time_zone* zone = TRY(venue_zone(conn));
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT opened_at, closed_at, COALESCE(guest_count, 0) FROM orders "
                        "WHERE business_date = ?1 AND order_type = 'dine_in' "
                        "AND status NOT IN ('voided', 'split')");
    q.bind(1, business_date);
    std::vector<SeatingChange> changes;
    while (q.executeStep()) {
      const auto opened = row::opt_text(q, 0);
      const auto opened_local = opened ? local_seconds(*opened, zone) : std::nullopt;
      if (!opened_local) continue;
      const std::int64_t guests = row::int64(q, 2);
      const std::int64_t opened_at = utc_seconds_of(*opened);
      changes.push_back({opened_at, guests, 1, hour_index(*opened_local)});
      const auto closed = row::opt_text(q, 1);
      const auto closed_local = closed ? local_seconds(*closed, zone) : std::nullopt;
      // With no usable closing there is no negative step, and the party stays in the totals until
      // the replay ends.
      if (!closed_local) continue;
      // A closing stamped before its opening is moved up to it. Sorted earlier, it would be
      // swallowed by the floor of 0 in the replay and the opening would never be cancelled.
      changes.push_back(
          {std::max(utc_seconds_of(*closed), opened_at), -guests, -1, hour_index(*closed_local)});
    }
    // Openings before closings at one instant: an order closing as another opens counts with it.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const SeatingChange& a, const SeatingChange& b) {
                       if (a.at != b.at) return a.at < b.at;
                       return a.orders > b.orders;
                     });
    std::map<int, OccupancyRow> hours;
    const auto raise = [&](std::int64_t index, std::int64_t guests, std::int64_t orders) {
      const int h = hour_of_day(index);
      OccupancyRow& r = hours[h];
      r.hour = h;
      r.peak_guests = std::max(r.peak_guests, guests);
      r.peak_orders = std::max(r.peak_orders, orders);
    };
    std::int64_t guests = 0, orders = 0;
    std::optional<std::int64_t> previous;
    for (const SeatingChange& c : changes) {
      // The totals before this change held through every hour since the last one, the current hour
      // included. Four guests seated in hour 18 who leave in hour 21 raise 19, 20 and 21 to 4
      // before they are subtracted. From hour 10 to hour 40 the loop starts at 17, which is 24
      // steps.
      if (previous)
        // Past a whole day every hour of day is met; the hours before that add nothing more.
        for (std::int64_t h = std::max(*previous + 1, c.hour - 23); h <= c.hour; ++h)
          raise(h, guests, orders);
      guests = std::max<std::int64_t>(guests + c.guests, 0);
      orders = std::max<std::int64_t>(orders + c.orders, 0);
      raise(c.hour, guests, orders);
      // Kept at the highest hour reached, since local hours can step back while UTC advances, and
      // the hours up to there are already filled.
      previous = previous ? std::max(*previous, c.hour) : c.hour;
    }
    std::vector<OccupancyRow> out;
    for (auto& [h, r] : hours) out.push_back(r);
    return out;
  });
}

}  // namespace corvanto::queries
