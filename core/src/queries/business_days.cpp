/*
 * Converts between venue dates and UTC instants in two different ways, and runs three read queries
 * on orders, deposits, tenders and write-offs. A day window runs from local midnight to local
 * midnight and ignores the roll-over hour, while the business date of an instant is shifted by it
 * first. With roll-over hour 6, a sale at 02:00 on 31 March has business date 30 March, yet lies
 * in the window of 31 March.
 */
#include "queries/business_days.hpp"

#include <sstream>

#include <date/date.h>
#include <date/tz.h>
#include <SQLiteCpp/Statement.h>

#include "config/store.hpp"
#include "db/statement_cache.hpp"
#include "config/venue.hpp"
#include "queries/business_clock.hpp"
#include "queries/row.hpp"
#include "util/calendar_date.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

namespace {

using Seconds = date::sys_seconds;

// The instant a local midnight stands for: the earlier of two, or for a midnight the clocks
// jumped over, the first instant after the jump.
Seconds midnight(date::local_days day, const date::time_zone* zone) {
  const date::local_seconds local{day};
  if (!zone) return Seconds{local.time_since_epoch()};
  const auto info = zone->get_info(local);
  switch (info.result) {
    // No offset maps a skipped midnight to an instant, so the start of the period after the jump
    // is used.
    case date::local_info::nonexistent:
      return info.second.begin;
    case date::local_info::ambiguous:
    case date::local_info::unique:
    default:
      // For an ambiguous midnight, first holds the offset in force before the clocks went back,
      // which gives the earlier instant. At offset +01:00, local 2024-03-31 00:00 becomes
      // 2024-03-30T23:00:00Z.
      return Seconds{(local - info.first.offset).time_since_epoch()};
  }
}

std::string whole_seconds(Seconds t) { return date::format("%Y-%m-%dT%H:%M:%SZ", t); }

// The statement must already have its parameters bound; rows keep the query's order, and no rows
// give an empty list.
db::Result<std::vector<std::string>> texts(SQLite::Statement& q) {
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  return out;
}

}  // namespace

std::optional<DayWindow> day_window(std::string_view date_text, const date::time_zone* zone) {
  auto ymd = util::parse_calendar_date(date_text);
  if (!ymd) return std::nullopt;
  const date::local_days day{*ymd};
  const date::local_days next = day + date::days{1};
  // 9999-12-31 is refused here: its end would fall in year 10000, which no longer fits the
  // four-digit year of the text form.
  if (!date::year_month_day{next}.ok() || date::year_month_day{next}.year() > date::year{9999})
    return std::nullopt;
  return DayWindow{whole_seconds(midnight(day, zone)), whole_seconds(midnight(next, zone))};
}

db::Result<std::optional<DayWindow>> venue_day_window(SQLite::Database& conn,
                                                      std::string_view date_text) {
  // Checked before the setting is read, so a malformed date gives none even when that read would
  // fail.
  if (!util::parse_calendar_date(date_text)) return std::nullopt;
  auto zone_name = TRY(config::venue_timezone(conn));
  return day_window(date_text, zone_name ? find_zone(*zone_name) : nullptr);
}

db::Result<std::string> business_date_of(SQLite::Database& conn, util::Instant instant) {
  auto clock = TRY(BusinessClock::read(
      [&](std::string_view key) { return config::value(conn, key); }));
  return clock.date_of(instant);
}

db::Result<std::vector<std::string>> trading_dates_after(SQLite::Database& conn,
                                                         const std::string& after) {
  return db::guard([&] {
    // UNION drops a date found in both tables, and ORDER BY 1 sorts the combined result.
    SQLite::Statement q(conn,
                        "SELECT business_date FROM orders WHERE business_date > ?1 "
                        "UNION SELECT business_date FROM pre_order_deposits "
                        "WHERE business_date > ?1 ORDER BY 1");
    q.bind(1, after);
    return texts(q);
  });
}

db::Result<std::vector<std::string>> dates_settled_late(SQLite::Database& conn,
                                                        const std::string& session_id) {
  return db::guard([&] {
    // The join supplies the session's own date and opening time, so an unknown session id yields
    // an empty list.
    SQLite::Statement q(
        conn,
        "SELECT t.business_date FROM tenders t JOIN register_sessions s ON s.id = ?1 "
        "WHERE t.session_id = ?1 AND t.business_date < s.business_date "
        "UNION SELECT w.business_date FROM write_offs w JOIN register_sessions s ON s.id = ?1 "
        "WHERE w.created_at >= s.opened_at AND w.business_date < s.business_date ORDER BY 1");
    q.bind(1, session_id);
    return texts(q);
  });
}

db::Result<std::vector<MoneyStampRow>> money_stamps(SQLite::Database& conn,
                                                    const std::string& first,
                                                    const std::string& last) {
  return db::guard([&] {
    // Grouping is by the pair, so one currency stamped with two digit counts gives two rows;
    // orders with neither value form one group.
    db::KeptStatement kept(conn,
                           "SELECT currency, currency_digits, COUNT(*) AS n FROM orders "
                           "WHERE business_date >= ?1 AND business_date <= ?2 "
                           "AND status <> 'voided' GROUP BY currency, currency_digits "
                           "ORDER BY n DESC, currency ASC");
    return row::all(
        *kept,
        [&](SQLite::Statement& q) {
          q.bind(1, first);
          q.bind(2, last);
        },
        [](const SQLite::Statement& q) {
          MoneyStampRow stamp;
          // NULL is tested first because SQLiteCpp would read it as an empty text, or as 0 for the
          // digits, hiding that the order has no stamp.
          if (!q.getColumn(0).isNull()) stamp.currency = q.getColumn(0).getString();
          if (!q.getColumn(1).isNull()) stamp.currency_digits = q.getColumn(1).getInt64();
          stamp.orders = q.getColumn(2).getInt64();
          return stamp;
        });
  });
}

}  // namespace corvanto::queries
