// The bookings' lists over a venue of 2,000 open pre-orders (5 lines and 2 deposit movements
// each, pickups spread over 20 days) and a reservation book of 30 days with 200 bookings a day
// (each claiming a table, every third also a member of staff). Each list is set against plain SQL
// reading the same rows in the same run: the pre-order list against one pass over the open
// pre-orders, their lines and their deposits; the list's rows against one pass over the open
// pre-orders with what a row shows of their lines and deposits; the day's book against one join
// of the day's bookings with their claims. The figure "vs_plain" is the read's mean processor time over the
// plain read's.
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "queries/pre_orders.hpp"
#include "queries/reservations.hpp"
#include "startup/startup.hpp"
#include "bench_clock.hpp"

namespace {
using corvanto::bench::against;

namespace fs = std::filesystem;
using namespace corvanto;

// Each pre-order gets kLinesEach lines and two deposit rows, so the seeded tables hold 2,000
// pre-orders, 10,000 lines and 4,000 deposits. The benchmarks compare the length of the returned
// lists with kPreOrders and kBookingsADay, so seeding and checks follow these constants together.
constexpr int kPreOrders = 2'000;
constexpr int kLinesEach = 5;
// Used directly as the day of the month in April 2026, so 30 is the highest value that still gives
// real dates.
constexpr int kBookingDays = 30;
constexpr int kBookingsADay = 200;
// Must fall within the seeded days. The day after it is written out as "2026-04-16" in both
// plain_booking_rows and BM_ReservationsOfADay, so a change here has to be made in those two
// places as well.
constexpr const char* kBookDay = "2026-04-15";

// The folder is kept beside the connection so that main can delete it once the benchmarks are
// done.
struct Venue {
  fs::path dir;
  SQLite::Database conn;
};

void insert_pre_order(SQLite::Database& conn, int n) {
  const std::string id = fmt::format("po-{:05}", n);
  // The day, hour and minute all come from n: n = 25 gives 2026-04-06T13:25:00Z. The pattern
  // repeats every 60 pre-orders, so n = 25 and n = 85 share a pickup time, which is why the plain
  // queries also sort by number.
  const std::string pickup =
      fmt::format("2026-04-{:02}T{:02}:{:02}:00Z", 1 + n % 20, 8 + n % 10, n % 60);
  SQLite::Statement p(conn,
                      "INSERT INTO pre_orders (id, number, customer_name, customer_phone, "
                      "pickup_at, note, status, total_minor, created_by_staff_id, created_at, "
                      "updated_at) VALUES (?1, ?2, ?3, '+386 40 000', ?4, 'for the party', "
                      "'open', 5000, 'staff-1', '2026-03-01T10:00:00.000Z', "
                      "'2026-03-01T10:00:00.000Z')");
  p.bind(1, id);
  p.bind(2, n + 1);
  p.bind(3, fmt::format("Guest {}", n));
  p.bind(4, pickup);
  p.exec();
  // Five lines of 1000 each make up the fixed total_minor of 5000 above; a different kLinesEach
  // needs that literal changed too.
  for (int l = 0; l < kLinesEach; ++l) {
    SQLite::Statement li(conn,
                         "INSERT INTO pre_order_lines (pre_order_id, position, brand, "
                         "catalog_item_id, name, qty, unit_price_minor, modifiers, "
                         "line_total_minor, note) VALUES (?1, ?2, 'main', ?3, ?4, 1, 1000, ?5, "
                         "1000, ?6)");
    li.bind(1, id);
    li.bind(2, l);
    li.bind(3, fmt::format("item-{}", l));
    li.bind(4, fmt::format("Item {}", l));
    li.bind(5, l == 0 ? R"([{"groupId":"extras","modifierId":"cream","name":"Cream","priceDeltaMinor":0,"kind":"add"}])"
                      : "[]");
    // bind with no value stores NULL, so one line in each pre-order carries a note and the others
    // have none.
    if (l == 1) li.bind(6, "no nuts"); else li.bind(6);
    li.exec();
  }
  // 2000 taken and 500 returned leave 1500 held on each pre-order. The two rows are a minute
  // apart, which gives the sort on created_at a definite order.
  for (int d = 0; d < 2; ++d) {
    SQLite::Statement dep(conn,
                          "INSERT INTO pre_order_deposits (id, pre_order_id, kind, method, "
                          "amount_minor, session_id, business_date, staff_id, created_at) VALUES "
                          "(?1, ?2, ?3, 'cash', ?4, 'session-1', '2026-03-01', 'staff-1', ?5)");
    dep.bind(1, fmt::format("{}-d{}", id, d));
    dep.bind(2, id);
    dep.bind(3, d == 0 ? "taken" : "returned");
    dep.bind(4, d == 0 ? 2000 : 500);
    dep.bind(5, fmt::format("2026-03-01T10:0{}:00.000Z", d));
    dep.exec();
  }
}

// Writes one booking and its claims straight into the tables. Nothing here looks at overlaps:
// staff-1 is claimed by 67 bookings of 90 minutes on each day.
void insert_booking(SQLite::Database& conn, int day, int n) {
  const std::string id = fmt::format("r-{:02}-{:03}", day, n);
  SQLite::Statement r(conn,
                      "INSERT INTO reservations (id, party_name, phone, party_size, starts_at, "
                      "duration_min, note, status, created_by_staff_id, created_at, updated_at) "
                      "VALUES (?1, ?2, '+386 40 000', 4, ?3, 90, 'window seat', 'booked', "
                      "'staff-1', '2026-03-01T10:00:00.000Z', '2026-03-01T10:00:00.000Z')");
  r.bind(1, id);
  r.bind(2, fmt::format("Party {}", n));
  // Hours run from 11 to 21 and minutes step by 7, so n = 13 on day 15 starts at 2026-04-15T13:31.
  // With 200 bookings no two on the same day share a start, since the pair of hour and minute
  // first repeats after 660.
  r.bind(3, fmt::format("2026-04-{:02}T{:02}:{:02}", day, 11 + n % 11, (n * 7) % 60));
  r.exec();
  SQLite::Statement claim(conn,
                          "INSERT INTO reservation_resources (reservation_id, resource_kind, "
                          "resource_id) VALUES (?1, ?2, ?3)");
  claim.bind(1, id);
  claim.bind(2, "table");
  // Forty tables over 200 bookings: each table is claimed five times a day.
  claim.bind(3, fmt::format("T{}", n % 40));
  claim.exec();
  if (n % 3 == 0) {
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    claim.reset();
    claim.bind(1, id);
    claim.bind(2, "staff");
    claim.bind(3, "staff-1");
    claim.exec();
  }
}

// Seeds the database on the first call and hands back the same one afterwards. The benchmarks call
// it before handing over to the timed loops, so the seeding is not measured. The object is never
// deleted, so the connection stays open until the process ends.
Venue& venue() {
  static Venue* v = [] {
    fs::path dir = fs::temp_directory_path() / fmt::format("corvanto-bench-bookings-{}", getpid());
    fs::create_directories(dir);
    auto conn = startup::open(dir / "venue.db");
    if (!conn) std::abort();
    {
      // One transaction spares a commit for each insert. The block ends it before the connection
      // it refers to is moved into the Venue.
      SQLite::Transaction tx(*conn);
      for (int n = 0; n < kPreOrders; ++n) insert_pre_order(*conn, n);
      for (int day = 1; day <= kBookingDays; ++day)
        for (int n = 0; n < kBookingsADay; ++n) insert_booking(*conn, day, n);
      tx.commit();
    }
    // Run after the rows are in, so that the planner's statistics describe the full tables. Both
    // sides of each comparison use this connection and so the same statistics.
    conn->exec("ANALYZE");
    return new Venue{dir, std::move(*conn)};
  }();
  return *v;
}

// Every column of every row the list shows: the open pre-orders, their lines and deposits.
void plain_pre_order_rows() {
  auto& v = venue();
  std::int64_t sum = 0;
  std::size_t text = 0;
  // Prepares the query on each call and reads every column of every row. The totals have no
  // meaning of their own; they give the values a use, so that the reading cannot be optimised
  // away.
  auto step_all = [&](const char* sql) {
    SQLite::Statement q(v.conn, sql);
    while (q.executeStep()) {
      for (int c = 0; c < q.getColumnCount(); ++c) {
        const auto column = q.getColumn(c);
        // getString builds a std::string, so the plain side pays for copying text too. NULL
        // columns add nothing.
        if (column.isInteger()) sum += column.getInt64();
        else if (column.isText()) text += column.getString().size();
      }
    }
  };
  step_all(
      "SELECT id, number, customer_id, customer_name, customer_phone, pickup_at, note, "
      "deposit_note_minor, deposit_note, total_minor, status, order_id, price_list_id, reason, "
      "created_by_staff_id, created_at, updated_at FROM pre_orders WHERE status = 'open' "
      "ORDER BY pickup_at, number");
  step_all(
      "SELECT l.brand, l.catalog_item_id, l.name, l.qty, l.qty_milli, l.measure, l.price_basis, "
      "l.unit_price_minor, l.modifiers, l.line_total_minor, l.note FROM pre_orders p "
      "JOIN pre_order_lines l ON l.pre_order_id = p.id WHERE p.status = 'open' "
      "ORDER BY p.pickup_at, p.number, l.position");
  step_all(
      "SELECT d.id, d.kind, d.method, d.method_id, d.amount_minor, d.business_date, d.session_id, "
      "d.staff_id, d.approved_by_staff_id, d.reason, d.created_at FROM pre_orders p "
      "JOIN pre_order_deposits d ON d.pre_order_id = p.id WHERE p.status = 'open' "
      "ORDER BY p.pickup_at, p.number, d.created_at, d.id");
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(text);
}

// What the list's rows show: each open pre-order's columns a row draws, the money it holds, its
// line count and its first two lines.
void plain_pre_order_row_columns() {
  auto& v = venue();
  // Each pre-order comes back as two rows, one for each of its first two lines, both repeating the
  // held money (1500) and the line count (5). The position test sits in the join condition because
  // in WHERE it would drop a pre-order without lines.
  SQLite::Statement q(
      v.conn,
      "SELECT p.id, p.number, p.customer_name, p.pickup_at, p.deposit_note_minor, p.total_minor, "
      "p.status, (SELECT COALESCE(SUM(CASE WHEN d.kind = 'taken' THEN d.amount_minor ELSE "
      "-d.amount_minor END), 0) FROM pre_order_deposits d WHERE d.pre_order_id = p.id), "
      "(SELECT COUNT(*) FROM pre_order_lines l WHERE l.pre_order_id = p.id), l.qty, l.name "
      "FROM pre_orders p LEFT JOIN pre_order_lines l ON l.pre_order_id = p.id AND l.position < 2 "
      "WHERE p.status = 'open' ORDER BY p.pickup_at, p.number, l.position");
  std::int64_t sum = 0;
  std::size_t text = 0;
  while (q.executeStep()) {
    for (int c = 0; c < q.getColumnCount(); ++c) {
      const auto column = q.getColumn(c);
      if (column.isInteger()) sum += column.getInt64();
      else if (column.isText()) text += column.getString().size();
    }
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(text);
}

// Returns one row per claim, so the day's 200 bookings come back as 267 rows: 200 table claims and
// 67 staff claims. The LEFT JOIN would also keep a booking that claims nothing.
void plain_booking_rows() {
  auto& v = venue();
  SQLite::Statement q(
      v.conn,
      "SELECT r.id, r.party_name, r.customer_id, r.customer_display_name, r.customer_phone, "
      "r.phone, r.party_size, r.starts_at, r.duration_min, r.note, r.status, r.deposit_minor, "
      "r.deposit_note, r.order_id, r.created_at, r.updated_at, c.resource_kind, c.resource_id "
      "FROM reservations r LEFT JOIN reservation_resources c ON c.reservation_id = r.id "
      "WHERE r.starts_at >= ?1 AND r.starts_at < ?2 "
      "ORDER BY r.starts_at, r.id, c.resource_kind, c.resource_id");
  // The bounds are compared as text and the upper one is excluded. "2026-04-15T11:00" sorts after
  // "2026-04-15" because it is longer, and "2026-04-15T21:50" still sorts before "2026-04-16".
  q.bind(1, std::string(kBookDay));
  q.bind(2, std::string("2026-04-16"));
  std::int64_t sum = 0;
  std::size_t text = 0;
  while (q.executeStep()) {
    for (int c = 0; c < q.getColumnCount(); ++c) {
      const auto column = q.getColumn(c);
      if (column.isInteger()) sum += column.getInt64();
      else if (column.isText()) text += column.getString().size();
    }
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(text);
}

void BM_PreOrdersList(benchmark::State& state) {
  auto& v = venue();
  against(
      state,
      [&] {
        auto list = queries::pre_orders(v.conn, std::string("open"), {}, {}, {});
        // A failed or incomplete read ends the process, so that no ratio is reported for a list
        // that did less work than its plain counterpart. An abort also skips the clean-up in main.
        if (!list || list->size() != kPreOrders) std::abort();
        benchmark::DoNotOptimize(list);
      },
      plain_pre_order_rows);
}

void BM_PreOrderRows(benchmark::State& state) {
  auto& v = venue();
  against(
      state,
      [&] {
        auto list = queries::pre_order_rows(v.conn, std::string("open"), {}, {}, {});
        if (!list || list->size() != kPreOrders) std::abort();
        benchmark::DoNotOptimize(list);
      },
      plain_pre_order_row_columns);
}

void BM_ReservationsOfADay(benchmark::State& state) {
  auto& v = venue();
  against(
      state,
      [&] {
        auto list = queries::reservations(v.conn, std::string(kBookDay), std::string("2026-04-16"),
                                          {});
        // The expected length counts bookings and not claims, so the reader has to fold the claims
        // of a booking into one entry.
        if (!list || list->size() != kBookingsADay) std::abort();
        benchmark::DoNotOptimize(list);
      },
      plain_booking_rows);
}

// The unit affects the reported times but not the counters: a read of 12 ms beside a plain_us of
// 6000 is a vs_plain of 2.
BENCHMARK(BM_PreOrdersList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreOrderRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReservationsOfADay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // The connection is still open at this point; on POSIX systems an open file can be unlinked.
  // With the error code passed in, a failed removal does not throw or change the exit status.
  fs::remove_all(venue().dir, ignored);
  return 0;
}
