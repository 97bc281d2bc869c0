/*
 * Answers the loyalty programs' questions with SELECTs: membership, balance, tier measure, coming
 * expiry, and what an order earns. A balance is the sum of the member's entries less the cost of
 * holds, and the membership views and the expiry reads build on it. Earning runs in two steps:
 * valued_lines spreads the order's reductions over its lines, then earn applies the program's
 * rules to the paid amounts. Dates are text as YYYY-MM-DD, so comparing them as text, in SQL or in
 * C++, compares them as dates. Wide products and sums go through 128 bits before they are
 * narrowed.
 */
#include "queries/loyalty/loyalty.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>

#include <date/date.h>
#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"

#include "queries/loyalty/loyalty_reads.hpp"
#include "queries/allocation.hpp"
#include "queries/order_totals.hpp"
#include "queries/row.hpp"
#include "util/money.hpp"
#include "util/calendar_date.hpp"
#include "util/try.hpp"

namespace corvanto::loyalty {

namespace {

// Gives none for a day that does not exist and for a year outside 0 to 9999, which would not fit
// the four digits and would break the ordering of dates as text.
std::optional<std::string> format_date(const date::year_month_day& ymd) {
  const int y = int(ymd.year());
  if (!ymd.ok() || y < 0 || y > 9999) return std::nullopt;
  // Written digit by digit: every member's close formats its tier windows' dates, and snprintf
  // costs many times the arithmetic.
  const unsigned m = unsigned(ymd.month()), d = unsigned(ymd.day());
  // The dashes at positions 4 and 7 are already in place; only the digits are overwritten below.
  std::string out = "0000-00-00";
  // For 2024 the four steps give 2024 / 1000 = 2, 20 % 10 = 0, 202 % 10 = 2 and 2024 % 10 = 4.
  out[0] = char('0' + y / 1000);
  out[1] = char('0' + y / 100 % 10);
  out[2] = char('0' + y / 10 % 10);
  out[3] = char('0' + y % 10);
  out[5] = char('0' + m / 10);
  out[6] = char('0' + m % 10);
  out[8] = char('0' + d / 10);
  out[9] = char('0' + d % 10);
  return out;
}

// Keeps SQL NULL apart from empty text, which getString alone would not.
std::optional<std::string> opt_text(SQLite::Statement& q, int column) {
  if (q.getColumn(column).isNull()) return std::nullopt;
  return q.getColumn(column).getString();
}

// Reads NULL as 0, for columns where a missing number means nothing to count.
std::int64_t int_or_zero(SQLite::Statement& q, int column) {
  return q.getColumn(column).isNull() ? 0 : q.getColumn(column).getInt64();
}

}  // namespace

// --- Calendar ---------------------------------------------------------------------------------

std::optional<std::string> add_months(std::string_view text, std::int64_t months) {
  // Text that is not a calendar date gives none, which callers pass on as "no date" rather than as
  // an error.
  const auto ymd = util::parse_calendar_date(text);
  if (!ymd) return std::nullopt;
  // Ten thousand years either way, more than the four-digit years can span. Tested before the
  // count becomes a date::months, so that a huge value cannot overflow the calendar arithmetic.
  if (months > 120000 || months < -120000) return std::nullopt;
  const date::year_month target =
      date::year_month{ymd->year(), ymd->month()} + date::months{months};
  if (!target.ok()) return std::nullopt;
  // The day is cut to the target month's last one: 2024-01-31 plus 1 month is 2024-02-29. Going
  // back does not undo this, since 2024-02-29 minus 1 month is 2024-01-29.
  const date::day last = date::year_month_day_last{target.year(),
                                                   date::month_day_last{target.month()}}
                             .day();
  return format_date({target.year(), target.month(), std::min(ymd->day(), last)});
}

std::optional<std::string> next_day(std::string_view text) {
  const auto ymd = util::parse_calendar_date(text);
  if (!ymd) return std::nullopt;
  // Counting in days carries over months and years, so 2023-12-31 becomes 2024-01-01. The day
  // after 9999-12-31 is none, as format_date turns the year down.
  return format_date(date::year_month_day{date::sys_days{*ymd} + date::days{1}});
}

// --- Memberships and the ledger -----------------------------------------------------------------

db::Result<bool> is_member(SQLite::Database& conn, const std::string& customer_id,
                           const std::string& program_id) {
  // Someone who has left keeps a row with left_at set and does not count as a member here.
  return db::guard([&] {
    db::KeptStatement q_kept(conn, "SELECT 1 FROM loyalty_members WHERE customer_id = ?1 AND program_id = ?2 "
                        "AND left_at IS NULL");
    auto& q = *q_kept;
    q.bind(1, customer_id);
    q.bind(2, program_id);
    return q.executeStep();
  });
}

db::Result<std::int64_t> entries_sum(SQLite::Database& conn, const std::string& customer_id,
                                     const std::string& program_id) {
  return db::guard([&]() -> std::int64_t {
    // The day sums, kept by the entries' triggers, so that a regular's close does not add up
    // every entry of years of visits.
    db::KeptStatement q_kept(conn, "SELECT COALESCE(SUM(units), 0) FROM loyalty_day_units WHERE "
                                   "customer_id = ?1 AND program_id = ?2");
    auto& q = *q_kept;
    q.bind(1, customer_id);
    q.bind(2, program_id);
    // An aggregate without GROUP BY returns exactly one row, also when nothing matches, so the
    // result of the step is not tested; COALESCE turns the empty sum into 0.
    q.executeStep();
    return q.getColumn(0).getInt64();
  });
}

// Reads the customer's current programs in one query, keyed by program id. The units are the plain
// sum of entries, from which, unlike in balance, no holds are taken off.
db::Result<std::map<std::string, Standing>> standings(SQLite::Database& conn,
                                                      const std::string& customer_id,
                                                      const std::string& order_id) {
  return db::guard([&] {
    // A comparison is 1 or 0 in SQLite, so the sums count entries. The order counts as earned
    // while its earned entries outnumber those reversed by a reopening: earned once is 1 > 0, then
    // reopened 1 > 1 fails, then closed again 2 > 1 holds. An order without entries gives 0 > 0,
    // which is false.
    db::KeptStatement q_kept(
        conn,
        "SELECT m.program_id, m.tier_id, (SELECT COALESCE(SUM(d.units), 0) FROM loyalty_day_units "
        "d WHERE d.customer_id = m.customer_id AND d.program_id = m.program_id), (SELECT "
        "COALESCE(SUM(e.kind = 'earned'), 0) > COALESCE(SUM(e.kind = 'reversed' AND e.cause = "
        "'reopened'), 0) FROM loyalty_entries e WHERE e.order_id = ?2 AND e.program_id = "
        "m.program_id) FROM loyalty_members m WHERE m.customer_id = ?1 AND m.left_at IS NULL");
    auto& q = *q_kept;
    q.bind(1, customer_id);
    q.bind(2, order_id);
    std::map<std::string, Standing> out;
    while (q.executeStep())
      out.emplace(q.getColumn(0).getString(),
                  Standing{opt_text(q, 1), q.getColumn(2).getInt64(), q.getColumn(3).getInt64() != 0});
    return out;
  });
}

// Returns two figures: the balance, less redeemed holds only, and what is available, less the open
// holds as well.
db::Result<Balance> balance(SQLite::Database& conn, const std::string& customer_id,
                            const std::string& program_id) {
  const std::int64_t sum = TRY(entries_sum(conn, customer_id, program_id));
  // Each hold's state comes from the shared hold_state_sql, so this sum and the ledger agree on
  // it. A hold in a state other than redeemed or held costs nothing: the CASE has no ELSE, and SUM
  // passes over the NULL.
  static const std::string holds_sql =
      "SELECT COALESCE(SUM(CASE WHEN s = 'redeemed' THEN cost END), 0), COALESCE(SUM(CASE WHEN s "
      "= 'held' THEN cost END), 0) FROM (SELECT h.cost AS cost, " +
      loyalty_reads::hold_state_sql("h") +
      " AS s FROM loyalty_holds h WHERE h.customer_id = ?1 AND h.program_id = ?2)";
  return db::guard([&]() -> Balance {
    db::KeptStatement q_kept(conn, holds_sql.c_str());
    auto& q = *q_kept;
    q.bind(1, customer_id);
    q.bind(2, program_id);
    q.executeStep();
    const std::int64_t redeemed = q.getColumn(0).getInt64(), held = q.getColumn(1).getInt64();
    // With entries of 100, 30 redeemed and 20 held, the balance is 70 and 50 is available.
    return Balance{sum - redeemed, sum - redeemed - held};
  });
}

// Asks whether another order already earned this program's visit on the date, so that a second
// order of the day is not paid as a new visit.
db::Result<bool> visited_on(SQLite::Database& conn, const std::string& customer_id,
                            const std::string& program_id, const std::string& business_date,
                            const std::string& order_id) {
  return db::guard([&] {
    // Only entries without an origin venue count, and only while the other order's earning still
    // stands, by the same count of earned against reopened as in standings. An entry without an
    // order passes IS NOT ?4 but fails this last test, because nothing equals a NULL order id and
    // 0 > 0 is false.
    db::KeptStatement q_kept(
        conn,
        "SELECT 1 FROM loyalty_entries e WHERE e.customer_id = ?1 AND e.program_id = ?2 AND "
        "e.kind = 'earned' AND e.visit = 1 AND e.business_date = ?3 AND e.order_id IS NOT ?4 AND "
        "e.origin_venue IS NULL AND (SELECT COALESCE(SUM(x.kind = 'earned'), 0) > "
        "COALESCE(SUM(x.kind = 'reversed' AND x.cause = 'reopened'), 0) FROM loyalty_entries x "
        "WHERE x.order_id = e.order_id AND x.program_id = e.program_id) LIMIT 1");
    auto& q = *q_kept;
    q.bind(1, customer_id);
    q.bind(2, program_id);
    q.bind(3, business_date);
    q.bind(4, order_id);
    return q.executeStep();
  });
}

// Puts entries and holds into one list, newest first. A hold is not an entry of its own, so it is
// shaped like one here.
db::Result<std::vector<records::LoyaltyLedgerRow>> ledger(SQLite::Database& conn,
                                                          const std::string& customer_id,
                                                          const std::string& program_id) {
  // A hold's state takes the place of the kind and its cost is negated: a hold of 50 shows as -50
  // units. Both halves must keep the same columns in the same order. The sort names columns by
  // number, as the two halves have no common table: 8 is created_at and 1 the id, which settles
  // ties.
  static const std::string sql =
      "SELECT id, kind, units, order_id, reason, cause, business_date, created_at, origin_venue "
      "FROM loyalty_entries WHERE customer_id = ?1 AND program_id = ?2 UNION ALL SELECT h.id, " +
      loyalty_reads::hold_state_sql("h") +
      ", -h.cost, h.order_id, h.reward_name, NULL, (SELECT o.business_date FROM orders o WHERE "
      "o.id = h.order_id), h.created_at, NULL FROM loyalty_holds h WHERE h.customer_id = ?1 AND "
      "h.program_id = ?2 ORDER BY 8 DESC, 1 DESC";
  using Rows = std::vector<records::LoyaltyLedgerRow>;
  auto rows = TRY(db::guard([&]() -> std::optional<Rows> {
    db::KeptStatement q_kept(conn, sql.c_str());
    auto& q = *q_kept;
    q.bind(1, customer_id);
    q.bind(2, program_id);
    Rows out;
    while (q.executeStep()) {
      // The subselect gives NULL when the hold's order is not found or has no date. A row needs a
      // date, so the whole read is given up and becomes an error below, rather than returning a
      // list with a gap.
      if (q.getColumn(6).isNull()) return std::nullopt;
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                     q.getColumn(2).getInt64(), opt_text(q, 3), opt_text(q, 4), opt_text(q, 5),
                     q.getColumn(6).getString(), q.getColumn(7).getString(), opt_text(q, 8)});
    }
    return out;
  }));
  if (!rows)
    return std::unexpected(db::Error::other("a loyalty hold's order has no business date"));
  // Moves the list out of the optional instead of copying it.
  return std::move(*rows);
}

// Current memberships only, in order of enrolment, each with its balance.
db::Result<std::vector<records::LoyaltyMemberView>> memberships(SQLite::Database& conn,
                                                                const std::string& customer_id) {
  auto members = TRY(db::guard([&] {
    db::KeptStatement q_kept(conn, "SELECT program_id, code, enrolled_at, tier_id FROM loyalty_members WHERE "
                        "customer_id = ?1 AND left_at IS NULL ORDER BY enrolled_at, program_id");
    return queries::row::all(
        *q_kept, [&](SQLite::Statement& q) { q.bind(1, customer_id); },
        [&](SQLite::Statement& q) -> records::LoyaltyMemberView {
          // Filled by position. The two zeros stand for balance and available until the loop below
          // sets them.
          return {customer_id, q.getColumn(0).getString(), opt_text(q, 1),
                  q.getColumn(2).getString(), 0, 0, opt_text(q, 3)};
        });
  }));
  // One balance read per membership, so the cost grows with the number of programs the customer is
  // in.
  for (auto& m : members) {
    const Balance b = TRY(balance(conn, customer_id, m.program_id));
    m.balance = b.balance;
    m.available = b.available;
  }
  return members;
}

// --- Tiers --------------------------------------------------------------------------------------

db::Result<std::int64_t> tier_measure(SQLite::Database& conn, const std::string& customer_id,
                                      const config::LoyaltyProgram& program,
                                      const std::string& window_start,
                                      const std::optional<std::string>& extra_visit) {
  // Measures a member from window_start on, that day included, either in units earned or in days
  // visited, as the program says. extra_visit matters only for the days.
  return db::guard([&]() -> std::int64_t {
    if (program.tier_measure == config::LoyaltyTierMeasure::earned) {
      // Sums tier_units, not the units that make up the balance, so spending through holds does
      // not lower the measure.
      db::KeptStatement q_kept(conn, "SELECT COALESCE(SUM(tier_units), 0) FROM loyalty_day_units WHERE "
                                     "customer_id = ?1 AND program_id = ?2 AND business_date >= ?3");
      auto& q = *q_kept;
      q.bind(1, customer_id);
      q.bind(2, program.id);
      q.bind(3, window_start);
      q.executeStep();
      return q.getColumn(0).getInt64();
    }
    // Day by day, each the next one found by one seek in the guest's index: a guest (a company's
    // account, a regular) may have many orders on one day, and the count grows only with days.
    // The statuses are written into the text, not bound: the planner weighs a bound status
    // against the open orders' partial index, and a statement whose plan hangs on a bound value
    // is prepared again every time that value is bound. Each step finds the next day of either.
    std::set<std::string> days;
    // Lets the caller count a day that may have no closed order yet. It is ignored when it lies
    // before the window, and as the set holds each day once, a day that also has a closed order is
    // not counted twice.
    if (extra_visit && *extra_visit >= window_start) days.insert(*extra_visit);
    std::string from = window_start;
    // The first search includes the window's start, the later ones ask for a day strictly after
    // the last one found. With > from the beginning the first day would be lost; with >=
    // throughout, the loop would find the same day for ever.
    for (bool first = true;; first = false) {
      db::KeptStatement q_kept(
          conn, first ? "SELECT MIN(d) FROM (SELECT MIN(business_date) AS d FROM orders WHERE "
                        "customer_id = ?1 AND status = 'closed' AND business_date >= ?2 UNION ALL "
                        "SELECT MIN(business_date) FROM orders WHERE customer_id = ?1 AND status = "
                        "'written_off' AND business_date >= ?2)"
                      : "SELECT MIN(d) FROM (SELECT MIN(business_date) AS d FROM orders WHERE "
                        "customer_id = ?1 AND status = 'closed' AND business_date > ?2 UNION ALL "
                        "SELECT MIN(business_date) FROM orders WHERE customer_id = ?1 AND status = "
                        "'written_off' AND business_date > ?2)");
      auto& q = *q_kept;
      q.bind(1, customer_id);
      q.bind(2, from);
      // MIN over no rows is a row holding NULL, and that ends the search. Two closed orders on
      // 2024-01-01 and one written off on 2024-01-05 take three steps and count as 2 days.
      if (!q.executeStep() || q.getColumn(0).isNull()) break;
      from = q.getColumn(0).getString();
      days.insert(from);
    }
    return static_cast<std::int64_t>(days.size());
  });
}

// Does not look at left_at, so a member who has left still shows the stored tier. None means
// either that there is no row or that the row has no tier.
db::Result<std::optional<std::string>> member_tier(SQLite::Database& conn,
                                                   const std::string& customer_id,
                                                   const std::string& program_id) {
  return db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement q_kept(conn, "SELECT tier_id FROM loyalty_members WHERE customer_id = ?1 AND "
                        "program_id = ?2");
    auto& q = *q_kept;
    q.bind(1, customer_id);
    q.bind(2, program_id);
    if (!q.executeStep()) return std::nullopt;
    return opt_text(q, 0);
  });
}

// --- Expiry -------------------------------------------------------------------------------------

std::optional<std::string> expiry_cutoff(std::string_view date, std::int64_t months) {
  // The result is an exclusive bound, for use with business_date < cutoff. For 2024-03-31 and 12
  // months it is 2023-04-01, so units earned on 2023-03-31 are just old enough.
  const auto back = add_months(date, -months);
  if (!back) return std::nullopt;
  return next_day(*back);
}

// Finds how many units earned before the cutoff are still unspent, on the rule that the oldest
// units are spent first.
db::Result<std::int64_t> expirable(SQLite::Database& conn, const std::string& customer_id,
                                   const std::string& program_id, const std::string& cutoff) {
  struct Sums {
    std::int64_t old = 0, positive = 0;
  };
  const Sums sums = TRY(db::guard([&]() -> Sums {
    // Entries above 0 are wanted separately from negative ones, so this reads the entries and not
    // the day sums that entries_sum uses.
    db::KeptStatement q_kept(conn, "SELECT COALESCE(SUM(CASE WHEN business_date < ?3 THEN units END), 0), "
                        "COALESCE(SUM(units), 0) FROM loyalty_entries WHERE customer_id = ?1 AND "
                        "program_id = ?2 AND units > 0");
    auto& q = *q_kept;
    q.bind(1, customer_id);
    q.bind(2, program_id);
    q.bind(3, cutoff);
    q.executeStep();
    return Sums{q.getColumn(0).getInt64(), q.getColumn(1).getInt64()};
  }));
  const Balance b = TRY(balance(conn, customer_id, program_id));
  // Positive units less what is available is what has gone, and it is taken from the old units
  // first. With 100 old, 50 newer and 90 available, 60 are gone and 40 can expire. As old is at
  // most the positive sum, the result cannot exceed a positive available amount.
  const corvanto::i128 left = corvanto::i128(sums.old) - (corvanto::i128(sums.positive) - b.available);
  return left > 0 ? std::int64_t(left) : 0;
}

// Tells a member what will expire within a month of the date, with at most one notice per program.
db::Result<std::vector<records::LoyaltyExpiryNotice>> expiry_notices(
    SQLite::Database& conn, const std::string& customer_id, const std::string& date) {
  std::vector<records::LoyaltyExpiryNotice> out;
  for (const auto& program : TRY(config::loyalty_programs(conn))) {
    // A program without expiry months, or with a count of 0 or less, does not expire units.
    if (!program.expiry_months || *program.expiry_months <= 0) continue;
    const std::int64_t months = *program.expiry_months;
    if (!TRY(is_member(conn, customer_id, program.id))) continue;
    // Looks from one month ahead. For 2024-05-15 and 12 months, that is 2024-06-15, and the cutoff
    // becomes 2023-06-16.
    const auto month_on = add_months(date, 1);
    const auto cutoff = month_on ? expiry_cutoff(*month_on, months) : std::nullopt;
    if (!cutoff) continue;
    const std::int64_t units = TRY(expirable(conn, customer_id, program.id, *cutoff));
    if (units <= 0) continue;
    struct Positive {
      std::string business_date;
      std::int64_t units;
    };
    const auto positives = TRY(db::guard([&] {
      // Oldest first, as the walk below uses the entries up in this order.
      db::KeptStatement q_kept(conn, "SELECT business_date, units FROM loyalty_entries WHERE customer_id = "
                          "?1 AND program_id = ?2 AND units > 0 ORDER BY business_date, "
                          "created_at");
      return queries::row::all(
          *q_kept,
          [&](SQLite::Statement& q) {
            q.bind(1, customer_id);
            q.bind(2, program.id);
          },
          [](SQLite::Statement& q) {
            return Positive{q.getColumn(0).getString(), q.getColumn(1).getInt64()};
          });
    }));
    const Balance b = TRY(balance(conn, customer_id, program.id));
    // Becomes the units already gone: the positive entries less what is available, the same figure
    // expirable works with. Widened before the minus sign, so the negation cannot overflow.
    corvanto::i128 used = -corvanto::i128(b.available);
    for (const auto& p : positives) used += p.units;
    std::optional<std::string> oldest;
    for (const auto& p : positives) {
      // The first entry larger than what is left of used still has units in it. With entries of
      // 100 and 50 and 40 available, used is 110: the first is used up, 10 remain, and the second,
      // 50 > 10, is the oldest.
      if (p.units > used) {
        oldest = p.business_date;
        break;
      }
      used -= p.units;
    }
    if (!oldest) continue;
    const auto on = add_months(*oldest, months);
    if (!on) continue;
    // The units are the total that expires within the month, while the date is that of the oldest
    // entry only; the rest may follow on later days.
    out.push_back({program.id, units, *on});
  }
  return out;
}

// --- Earning ------------------------------------------------------------------------------------

namespace {

// Units are capped far below this at crediting; a product past 64 bits only needs to stay large.
std::int64_t saturated(corvanto::i128 v) {
  // Only the upper end is capped, since the callers pass products and sums that are not below
  // zero.
  return v > corvanto::i128(INT64_MAX) ? INT64_MAX : std::int64_t(v);
}

bool listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::ranges::find(ids, id) != ids.end();
}

}  // namespace


// Works out what was really paid for each line, once its own discounts and its share of the
// order's reductions are off. Voided and comped lines are left out and so earn nothing.
db::Result<std::vector<ValuedLine>> valued_lines(SQLite::Database& conn,
                                                 const std::string& order_id,
                                                 std::optional<std::int64_t> order_total) {
  // net is the line's total less its standing discounts and milli its quantity in thousandths.
  // These and total are floored at 0 on reading, so the shares below are worked out from amounts
  // that are not negative.
  struct Raw {
    std::string id, item;
    std::int64_t net, milli, total;
  };
  auto raw = TRY(db::guard([&] {
    db::KeptStatement q_kept(
        conn,
        "SELECT i.catalog_item_id, i.line_total_minor, COALESCE(i.qty_milli, i.qty * 1000), "
        "(SELECT COALESCE(SUM(d.amount_minor), 0) FROM discounts d WHERE d.order_item_id = i.id "
        "AND d.removed = 0), i.id FROM order_items i WHERE i.order_id = ?1 AND i.status NOT IN "
        "('voided', 'comped')");
    auto rows = queries::row::all(
        *q_kept, [&](SQLite::Statement& q) { q.bind(1, order_id); },
        [](SQLite::Statement& q) {
          const std::int64_t total = q.getColumn(1).getInt64();
          const std::int64_t net = total - q.getColumn(3).getInt64();
          return Raw{q.getColumn(4).getString(), q.getColumn(0).getString(),
                     std::max<std::int64_t>(net, 0), std::max<std::int64_t>(int_or_zero(q, 2), 0),
                     std::max<std::int64_t>(total, 0)};
        });
    // In the lines' id order, which the discount's shares follow; sorted here rather than by
    // SQLite, whose sorter costs more than the few lines of an order.
    std::ranges::sort(rows, {}, &Raw::id);
    return rows;
  }));
  std::vector<std::int64_t> nets;
  std::int64_t n = 0;
  for (const auto& r : raw) {
    nets.push_back(r.net);
    n += r.net;
  }
  // A caller that already knows the order's total hands it in, and the net is derived from that.
  // As a lambda it runs only when called, so an order without countable lines costs no query.
  const auto net = [&] {
    return order_total ? queries::order_items_net_from_total(conn, order_id, *order_total)
                       : queries::order_items_net(conn, order_id);
  };
  const std::int64_t o = raw.empty() ? 0 : TRY(net());
  // What the order took off beyond the lines' own discounts. The clamp keeps it from going
  // negative when the order's net is above the lines' sum, and from exceeding that sum. With nets
  // of 600 and 400 and an order net of 900, it is 100.
  const std::int64_t d = std::clamp<std::int64_t>(n - o, 0, n);
  // The shares come back in the order of nets, which is that of raw, so the loop below pairs them
  // by index.
  const auto shares = queries::allocate(d, nets);
  std::vector<ValuedLine> out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::int64_t paid = std::max<std::int64_t>(raw[i].net - shares[i], 0);
    // The quantity shrinks with the price paid: 2000 thousandths of a line that totalled 1000 and
    // was paid at 540 count as 1080, rounded down. A line with a total of 0 counts as 0, which
    // also avoids dividing by zero.
    const std::int64_t milli =
        raw[i].total == 0 ? 0 : std::int64_t(corvanto::i128(raw[i].milli) * paid / raw[i].total);
    out.push_back({raw[i].item, paid, milli});
  }
  return out;
}

// Reads the order's lines and hands them on. With several programs for one order, valued_lines can
// be called once and its result passed to the other overload for each.
db::Result<Earning> earn(SQLite::Database& conn, const std::string& order_id,
                         const std::string& customer_id, const std::string& business_date,
                         const config::LoyaltyProgram& program) {
  return earn(conn, TRY(valued_lines(conn, order_id)), order_id, customer_id, business_date,
              program);
}

// Applies the program's rules one by one and adds their units up. A rule that pays leaves a stamp
// of what it was based on; one that pays nothing leaves no trace.
db::Result<Earning> earn(SQLite::Database& conn, const std::vector<ValuedLine>& lines,
                         const std::string& order_id, const std::string& customer_id,
                         const std::string& business_date, const config::LoyaltyProgram& program) {
  Earning out;
  using config::LoyaltyEarnTrigger;
  for (const auto& rule : program.earn) {
    if (rule.units <= 0) continue;
    std::int64_t base_minor = 0, base_milli = 0;
    bool counted = false;
    for (const auto& line : lines) {
      // An exclusion wins even over a rule that lists the item. A rule with an empty list takes
      // every line that is not excluded.
      if (listed(program.exclusions.catalog_item_ids, line.catalog_item_id)) continue;
      if (!rule.catalog_item_ids.empty() && !listed(rule.catalog_item_ids, line.catalog_item_id))
        continue;
      // Noted apart from the sums, as a line paid at 0 still makes the order count as a visit.
      counted = true;
      base_minor += line.paid;
      base_milli += line.paid_milli;
    }
    std::int64_t paid = 0;
    // Starts out as an amount stamp; the other triggers overwrite the name and their own fields.
    // The base amount is kept whatever the trigger.
    records::LoyaltyEarnStamp stamp{"amount", 0, 0, rule.units, base_minor, 0};
    switch (rule.trigger) {
      case LoyaltyEarnTrigger::amount:
        // Only whole steps pay, so the division comes before the product: 2599 at 1000 a step with
        // 5 units is 2 steps and 10 units. A step of 0 or less pays nothing and is not divided by.
        if (rule.per_minor > 0) paid = saturated(corvanto::i128(base_minor / rule.per_minor) * rule.units);
        stamp.per_minor = rule.per_minor;
        break;
      case LoyaltyEarnTrigger::quantity:
        // The lines are summed before dividing, so two lines of 1500 thousandths make 3 steps of
        // 1000, not 2.
        if (rule.per_milli > 0) paid = saturated(corvanto::i128(base_milli / rule.per_milli) * rule.units);
        stamp.trigger = "quantity";
        stamp.per_milli = rule.per_milli;
        stamp.base_milli = base_milli;
        break;
      case LoyaltyEarnTrigger::visit:
        // counted is tested first, so an order without a matching line needs no query. visited_on
        // leaves this order out, so a second visit rule of the same program is paid too.
        if (counted && !TRY(visited_on(conn, customer_id, program.id, business_date, order_id)))
          paid = rule.units;
        stamp.trigger = "visit";
        break;
    }
    if (paid <= 0) continue;
    out.stamps.push_back(stamp);
    // Added in 128 bits and capped again, as two capped rules together would overflow 64 bits.
    out.units = saturated(corvanto::i128(out.units) + paid);
  }
  return out;
}

}  // namespace corvanto::loyalty
