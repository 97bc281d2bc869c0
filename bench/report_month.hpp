/*
 * Builds a repeatable month of orders in a SQLite database, so every run measures the same rows.
 * One seeding call opens the database, writes the orders in a single transaction and then gathers
 * statistics. Everything about an order follows from its number and its minute of the day:
 * remainders choose the status, staff, prices, comps, voids, discounts and returns. Child rows
 * take their ids from the order's id plus a suffix, so later inserts can name earlier rows without
 * reading them back.
 */
#pragma once
// A month of trading laid down for the benches that read reports: 15,000 orders across 30
// business days, with comps, voids, discounts, charges, tips, refunds and returns.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "startup/startup.hpp"

namespace corvanto::bench::report_month {

namespace fs = std::filesystem;

inline constexpr int kDays = 30;
// Keep this a multiple of kDays. With 15,010 orders the quotient would still be 500, and order
// 15,009 would land on day 30, past kTo.
inline constexpr int kOrders = 15'000;
// Both ends are inclusive in the reports' BETWEEN, so they must match day_of(0) and day_of(kDays -
// 1).
inline constexpr const char* kFrom = "2025-03-01";
inline constexpr const char* kTo = "2025-03-30";

inline std::string day_of(int day) { return fmt::format("2025-03-{:02}", day + 1); }

// Owns the open connection but does not delete its folder; whoever holds the venue removes it.
struct Venue {
  fs::path dir;
  SQLite::Database conn;
};

// Values arrive already formatted into the text, unescaped, so none may contain a single quote.
inline void exec(SQLite::Database& conn, const std::string& sql) { conn.exec(sql); }

inline void insert_order(SQLite::Database& conn, int n, const std::string& day, int minute) {
  const std::string id = fmt::format("order-{:05}", n);
  // With 500 orders a day, minute runs from 0 to 499, giving times from 10:00 to 18:19; minute 234
  // is 13:54.
  const std::string at = fmt::format("{}T{:02}:{:02}:00Z", day, 10 + minute / 60 % 12, minute % 60);
  // A voided order still gets its lines and tender below.
  const char* status = n % 50 == 0 ? "voided" : "closed";
  // The staff benchmark aborts unless its report has exactly eight rows, so change this remainder
  // and that check together.
  const std::string staff = fmt::format("staff-{}", n % 8);
  // The server is NULL on two orders in three, which makes the reports fall back to the opener.
  // The quotes sit inside the argument so that NULL stays a real null.
  exec(conn, fmt::format(
                 "INSERT INTO orders (id, business_date, order_type, channel, brand, table_id, status, "
                 "opened_by_staff_id, served_by_staff_id, opened_at, closed_at, guest_count, currency, "
                 "currency_digits, created_at, updated_at) VALUES ('{0}', '{1}', 'dine_in', '{2}', 'main', "
                 "'T{3}', '{4}', '{5}', {6}, '{7}', '{7}', {8}, 'EUR', 2, '{7}', '{7}')",
                 id, day, minute % 3 ? "dine_in" : "takeaway", minute % 40, status, staff,
                 n % 3 ? "NULL" : fmt::format("'staff-{}'", (n + 1) % 8), at, 1 + n % 4));
  if (n % 4 == 0)
    exec(conn, fmt::format("INSERT INTO order_charges (order_id, charge_id, label, basis, percent_bp, "
                           "applies_to_fixed, created_at) VALUES ('{}', 'service', 'Service', 'percent', "
                           "1000, 1, '{}')",
                           id, at));
  // Sums fired lines only; discounts and the service charge leave it unchanged. Order 0 has a
  // comped line at 450, then 560 and 670, so its tender is 1230.
  std::int64_t total = 0;
  for (int l = 0; l < 3; ++l) {
    const std::string line = fmt::format("{}-l{}", id, l);
    const std::int64_t price = 450 + 110 * ((n + l) % 7);
    // Comped is tested first, so a sum divisible by both 37 and 41, such as 0, gives a comp and no
    // void.
    const char* line_status = (n + l) % 37 == 0 ? "comped" : (n + l) % 41 == 0 ? "voided" : "fired";
    if (std::string(line_status) == "fired") total += price;
    exec(conn, fmt::format("INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, "
                           "unit_price_minor, line_total_minor, daypart, status, cost_minor, cost_stamped, "
                           "vat_bp, created_at, updated_at) VALUES ('{0}', '{1}', 'item-{2}', '{3}', 'Item {2}', "
                           "1, {4}, {4}, '{5}', '{6}', {7}, 1, 2000, '{8}', '{8}')",
                           line, id, (n + l) % 24, l % 4 ? "main" : "bar", price,
                           minute < 120 ? "lunch" : "dinner", line_status,
                           (n + l) % 5 ? std::to_string(price / 3) : "NULL", at));
    if (std::string(line_status) == "comped")
      exec(conn, fmt::format("INSERT INTO comps (id, order_item_id, amount_minor, reason, staff_id, "
                             "approved_by_staff_id, created_at) VALUES ('{0}-c', '{0}', {1}, 'birthday', "
                             "'{2}', 'staff-0', '{3}')",
                             line, price, staff, at));
    if (std::string(line_status) == "voided")
      exec(conn, fmt::format("INSERT INTO voids (id, order_item_id, amount_minor, reason, staff_id, "
                             "was_fired, created_at) VALUES ('{0}-v', '{0}', {1}, 'wrong', '{2}', 1, '{3}')",
                             line, price, staff, at));
    if ((n + l) % 9 == 0)
      exec(conn, fmt::format("INSERT INTO discounts (id, order_id, order_item_id, kind, value, amount_minor, "
                             "reason, staff_id, approved_by_staff_id, created_at) VALUES ('{0}-d', '{1}', '{0}', "
                             "'amount', 100, 100, 'regular', '{2}', 'staff-0', '{3}')",
                             line, id, staff, at));
  }
  // No order_item_id is set, so this discount belongs to the whole order and per-line discount
  // sums pass over it.
  if (n % 5 == 0)
    exec(conn, fmt::format("INSERT INTO discounts (id, order_id, kind, value, amount_minor, reason, staff_id, "
                           "created_at) VALUES ('{0}-od', '{0}', 'amount', 50, 50, 'regular', '{1}', '{2}')",
                           id, staff, at));
  exec(conn, fmt::format("INSERT INTO tenders (id, order_id, business_date, method, amount_minor, tip_minor, "
                         "staff_id, created_at) VALUES ('{0}-t', '{0}', '{1}', '{2}', {3}, {4}, '{5}', '{6}')",
                         id, day, n % 2 ? "card" : "cash", total, n % 3 ? 50 : 0, staff, at));
  // Runs after the lines and the tender because the refund names the "-t" tender and the return
  // names line "-l1".
  if (n % 60 == 0) {
    exec(conn, fmt::format("INSERT INTO refunds (id, original_tender_id, business_date, method, amount_minor, "
                           "reason, staff_id, created_at) VALUES ('{0}-r', '{0}-t', '{1}', '{2}', 200, 'cold', "
                           "'{3}', '{4}')",
                           id, day, n % 2 ? "card" : "cash", staff, at));
    exec(conn, fmt::format("INSERT INTO returns (id, order_id, business_date, sale_business_date, reason, "
                           "staff_id, created_at) VALUES ('{0}-ret', '{0}', '{1}', '{1}', 'back', '{2}', '{3}')",
                           id, day, staff, at));
    exec(conn, fmt::format("INSERT INTO return_lines (return_id, order_item_id, qty_milli, restock) VALUES "
                           "('{0}-ret', '{0}-l1', 1000, 1)",
                           id));
  }
}

// A fresh venue in the temporary folder holding the month, its statistics gathered.
inline Venue seeded(const std::string& name) {
  // The process id keeps benches running at once out of each other's folders.
  fs::path dir = fs::temp_directory_path() / fmt::format("corvanto-bench-{}-{}", name, getpid());
  fs::create_directories(dir);
  auto conn = startup::open(dir / "venue.db");
  if (!conn) std::abort();
  {
    // One transaction spares a commit per insert. Its scope closes before the connection it refers
    // to is moved into the result.
    SQLite::Transaction tx(*conn);
    constexpr int per_day = kOrders / kDays;
    for (int n = 0; n < kOrders; ++n) insert_order(*conn, n, day_of(n / per_day), n % per_day);
    tx.commit();
  }
  // Runs once the rows are in, so the query planner's statistics describe the full tables.
  conn->exec("ANALYZE");
  return Venue{dir, std::move(*conn)};
}

}  // namespace corvanto::bench::report_month
