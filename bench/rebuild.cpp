// Rebuilding the read tables from a log of a million events: a venue's day of sales (orders
// opened, lines with modifiers, kitchen tickets fired and bumped, card payments, closes) between
// time-clock, label and kiosk events. The
// baseline is reading the same log with a plain query, which the rebuild cannot beat; the figures
// are the rebuild's events per second and the memory it held per event against the log's stored
// bytes per event, and its time against raw SQLite inserting the same read rows in one
// transaction (raw/rebuild: 1 would be a rebuild as fast as writing its result).
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "db/db.hpp"
#include "startup/startup.hpp"
#include "projection/rebuild.hpp"
#include "statement_time.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corvanto;

// The count need not be a multiple of the 18 events of a block. With 1,000,000 the last block,
// 55,555, has only ten: its eight background events, an order opened and its first line, so the
// log ends on an order still open.
std::int64_t event_count() {
  if (const char* n = std::getenv("CORVANTO_BENCH_EVENTS")) return std::atoll(n);
  return 1'000'000;
}

// Linux gives ru_maxrss in units of 1024 bytes. It is a high-water mark that never falls, so a
// caller can only take the growth between two readings.
long peak_rss_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// Every month is taken as 28 days (2,419,200 seconds), so no date is ever invalid, and the year
// wraps after 336 days. Event 999,999 lies at 6,999,993 seconds, which gives
// 2025-03-26T00:26:33.000Z.
std::string instant(std::int64_t seconds) {
  return fmt::format("2025-{:02}-{:02}T{:02}:{:02}:{:02}.000Z", 1 + (seconds / 2'419'200) % 12,
                     1 + (seconds / 86'400) % 28, (seconds / 3600) % 24, (seconds / 60) % 60,
                     seconds % 60);
}

// One stored event: its kind, its payload text and the order it belongs to, if any.
struct Generated {
  const char* type;
  std::string payload;
  // Empty for background events; the log's insert then stores NULL.
  std::optional<std::string> order_id;
};

// The same number and tag always give the same id, so events of a block can name each other's
// order, lines, ticket or shift with nothing kept between calls. Each kind of thing needs its own
// tag: lines take 0x10 to 0x12 and modifiers 0x20 upwards, clear of 0x5, 0xa, 0xb and 0xc.
std::string id_of(std::int64_t n, int tag) {
  return fmt::format("0190a8b4-{:012x}-7000-8000-{:012x}", n, tag);
}

// The background of a venue's day besides its sales: shifts, labels, the kiosk, staff changes.
Generated background(std::int64_t block, int position, const std::string& at) {
  // Positions 0 and 7 share the shift id of their block, so the clock-out ends the shift the
  // clock-in began. Their instants are 49 seconds apart (seven events of 7 seconds); the 480
  // minutes are a fixed figure, not worked out from them.
  switch (position) {
    case 0:
      return {"timeclock.clocked_in",
              fmt::format(R"({{"shiftId":"{}","staffId":"staff-{}",)"
                          R"("staffName":"Person {}","actorStaffId":"staff-{}","deviceId":"till-{}",)"
                          R"("at":"{}","businessDate":"2025-03-01"}})",
                          id_of(block, 0x5), block % 40, block % 40, block % 40, block % 4, at)};
    case 1:
      return {"shelf_label.bound",
              fmt::format(R"({{"connectionId":"esl-1","code":"L{}","brand":"main","itemId":"item-{}",)"
                          R"("layoutId":null,"split":"none","actorStaffId":"staff-1","deviceId":"till-1"}})",
                          block % 5000, block % 900)};
    case 2:
      return {"price_label.printed",
              fmt::format(R"({{"how":"printed","sheet":null,"labels":[{{"brand":"main","itemId":"item-{}",)"
                          R"("layoutId":"shelf","key":"k{}","name":"Item {}","priceMinor":{},)"
                          R"("barcode":"4006381333931","copies":1}}],"actorStaffId":"staff-1","deviceId":"till-1"}})",
                          block % 900, block % 900, block % 900, 100 + block % 5000)};
    case 3:
      return {"kiosk.paused", R"({"reason":"restocking","byStaffId":"staff-2"})"};
    case 4:
      return {"kiosk.resumed", R"({"reason":null,"byStaffId":"staff-2"})"};
    case 5:
      // Once the codes have wrapped, the label released is the one bound 4,993 blocks earlier:
      // block 4,993 gives (4,993 + 7) % 5,000 = 0, the label L0 that block 0 bound.
      return {"shelf_label.unbound",
              fmt::format(R"({{"connectionId":"esl-1","code":"L{}","brand":"main","itemId":"item-1",)"
                          R"("actorStaffId":"staff-1","deviceId":"till-1"}})",
                          (block + 7) % 5000)};
    case 6:
      return {"staff.updated", R"({"staffId":"staff-3"})"};
    default:
      return {"timeclock.clocked_out",
              fmt::format(R"({{"shiftId":"{}","staffId":"staff-{}",)"
                          R"("actorStaffId":"staff-{}","deviceId":"till-{}","at":"{}","minutes":480}})",
                          id_of(block, 0x5), block % 40, block % 40, block % 4, at)};
  }
}

// The sale is written out for three lines: positions 1 to 3 add them and the ticket names three
// line ids. Another number here means changing those cases and kSale as well.
constexpr int kLines = 3;
constexpr std::int64_t kUnitPrice[kLines] = {1250, 890, 450};
constexpr std::int64_t kModifierDelta = 150;  // on every line but the last

// Gives 1400, 1040 and 450. The item.added payload and the order's total both take it from here,
// so they agree.
std::int64_t line_total(int line) { return kUnitPrice[line] + (line + 1 < kLines ? kModifierDelta : 0); }

// One table's sale: opened, three lines (two with a modifier), sent to the kitchen, bumped through
// to served, paid by card and closed.
Generated sale(std::int64_t block, int position) {
  // Each call makes one event and works out the ids, waiter and total afresh from the block
  // number, so the ten events of a sale agree without shared state.
  const std::string order = id_of(block, 0xa);
  const std::string waiter = fmt::format("staff-{}", block % 40);
  auto line_id = [&](int line) { return id_of(block, 0x10 + line); };
  // The lines come to 2890. The charge is (2,890,000 + 5,000) / 10,000 = 289 in whole units, the
  // 5,000 rounding halves up, so the total is 3179. The rate of 1000 must match the percentBp that
  // order.opened carries, or the tender and the close would no longer fit the order.
  std::int64_t total = 0;
  for (int line = 0; line < kLines; ++line) total += line_total(line);
  total += (total * 1000 + 5000) / 10000;  // the 10% service charge
  switch (position) {
    case 0:
      return {"order.opened",
              fmt::format(R"({{"orderType":"dine_in","channel":"dine_in","brand":"main",)"
                          R"("tableId":"T{}","guestCount":2,"orderNumber":{},"currency":"EUR",)"
                          R"("currencyDigits":2,"openedByStaffId":"{}","charges":[{{"chargeId":"service",)"
                          R"("label":"Service","kind":"charge","basis":"percent","percentBp":1000,)"
                          R"("appliesToFixedCharges":true,"removalRequiresApproval":true}}]}})",
                          block % 60, 1 + block % 999, waiter),
              order};
    case 1:
    case 2:
    case 3: {
      const int line = position - 1;
      // The test is the same as in line_total, so a line has a modifier in its payload exactly
      // when its total includes the price of one.
      const std::string modifiers =
          line + 1 < kLines
              ? fmt::format(R"([{{"id":"{}","groupId":"sides","modifierId":"fries","name":"Fries",)"
                            R"("priceDeltaMinor":{},"kind":"add","stockComponents":[{{"unit":"item:main:fries",)"
                            R"("perMilli":200}}]}}])",
                            id_of(block, 0x20 + line), kModifierDelta)
              : std::string("[]");
      // Courses come out as 1, 1 and 2. The backslashes in nameI18n stay in the raw string: that
      // field is a string that itself holds JSON, so its inner quotes must arrive escaped.
      return {"item.added",
              fmt::format(R"({{"orderItemId":"{}","catalogItemId":"item-{}","brand":"main",)"
                          R"("name":"Dish {}","nameI18n":"{{\"en\":\"Dish {}\"}}","qty":1,)"
                          R"("unitPriceMinor":{},"modifiers":{},"lineTotalMinor":{},"course":{},)"
                          R"("toGo":false,"vatBp":1300,"stockComponents":[{{"unit":"item:main:item-{}",)"
                          R"("perMilli":1000}}]}})",
                          line_id(line), (block + line) % 900, line, line, kUnitPrice[line],
                          modifiers, line_total(line), 1 + line / 2, (block + line) % 900),
              order};
    }
    case 4:
      return {"ticket.fired",
              fmt::format(R"({{"orderId":"{}","ticketId":"{}","station":"grill",)"
                          R"("orderItemIds":["{}","{}","{}"],"firedByStaffId":"{}"}})",
                          order, id_of(block, 0xb), line_id(0), line_id(1), line_id(2), waiter),
              order};
    case 5:
    case 6:
    case 7: {
      // Positions 5, 6 and 7 pick the states in this order, so a ticket moves one step per event
      // and is served before the payment.
      static constexpr const char* kTo[] = {"in_progress", "ready", "served"};
      return {"ticket.bumped",
              fmt::format(R"({{"ticketId":"{}","to":"{}","bumpedByStaffId":"kds"}})",
                          id_of(block, 0xb), kTo[position - 5]),
              order};
    }
    case 8:
      // The amount covers the whole total, with the tip of 0, 100 or 200 carried apart from it.
      return {"tender.applied",
              fmt::format(R"({{"tenderId":"{}","method":"card","amountMinor":{},"tipMinor":{},)"
                          R"("changeMinor":0,"roundingMinor":0,"surchargeMinor":0,"appliedByStaffId":"{}"}})",
                          id_of(block, 0xc), total, block % 3 * 100, waiter),
              order};
    default:
      // Receipt numbers run on with the block, while the order numbers of order.opened start again
      // after 999.
      return {"order.closed",
              fmt::format(R"({{"totalMinor":{},"closedByStaffId":"{}","receiptNumber":{}}})", total,
                          waiter, block + 1),
              order};
  }
}

// These must equal the number of positions background() and sale() answer. Both end in a default
// case, so a larger figure would repeat the last event instead of failing.
constexpr int kBackground = 8;
constexpr int kSale = 10;

// Event i of the log: blocks of a table's whole sale with the rest of the day's events between.
Generated event(std::int64_t i) {
  // Event 25 is block 1, position 7, its clock-out; event 26 is position 8, which becomes position
  // 0 of that block's sale.
  const std::int64_t block = i / (kBackground + kSale);
  const int position = static_cast<int>(i % (kBackground + kSale));
  if (position < kBackground) return background(block, position, instant(i * 7));
  return sale(block, position - kBackground);
}

struct Venue {
  fs::path dir;
  SQLite::Database conn;
  std::int64_t events;
  std::int64_t stored_bytes;
};

// Built on the first call and shared by every benchmark after it. They call it before their timing
// loop, so writing the log is not in their figures. The object is never destroyed, so the
// connection stays open until the process ends.
Venue& venue() {
  static Venue* v = [] {
    fs::path dir = fs::temp_directory_path() / fmt::format("corvanto-bench-rebuild-{}", getpid());
    fs::create_directories(dir);
    auto conn = startup::open(dir / "venue.db");
    if (!conn) std::abort();
    const std::int64_t n = event_count();
    {
      // One transaction for the whole log, as a commit for each row would make the set-up very
      // slow. The inner scope ends the transaction and its statement before the connection is
      // moved into the Venue.
      SQLite::Transaction tx(*conn);
      SQLite::Statement q(*conn,
                          "INSERT INTO order_events (epoch, seq, event_id, command_id, "
                          "business_date, type, v, order_id, actor_staff_id, device_id, payload, "
                          "created_at) VALUES (1, ?1, ?2, ?3, '2025-03-01', ?4, 1, ?7, "
                          "'staff-1', 'till-1', ?5, ?6)");
      for (std::int64_t i = 0; i < n; ++i) {
        auto [type, payload, order_id] = event(i);
        q.bind(1, i + 1);
        q.bind(2, fmt::format("0190a8b4-{:012x}-7000-8000-00000000000e", i));
        q.bind(3, fmt::format("0190a8b4-{:012x}-7000-8000-00000000000c", i));
        q.bind(4, type);
        q.bind(5, payload);
        q.bind(6, instant(i * 7));
        // Bindings outlive a reset, so a missing order must be bound as NULL explicitly; otherwise
        // a background event would keep the order id of the sale before it.
        if (order_id)
          q.bind(7, *order_id);
        else
          q.bind(7);
        q.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        q.reset();
      }
      tx.commit();
    }
    // length() counts characters, which equals bytes here because the generated text is all ASCII.
    // The order, staff and device ids are not part of the sum.
    SQLite::Statement size(*conn,
                           "SELECT sum(length(event_id) + length(command_id) + "
                           "length(business_date) + length(type) + length(payload) + "
                           "length(created_at) + 16) FROM order_events");
    size.executeStep();
    const std::int64_t stored = size.getColumn(0).getInt64();
    return new Venue{dir, std::move(*conn), n, stored};
  }();
  return *v;
}

void BM_ReadLog(benchmark::State& state) {
  auto& v = venue();
  for (auto _ : state) {
    // Prepared inside the loop, so its preparation is timed too. Column 8, counted from 0, is the
    // payload.
    SQLite::Statement q(v.conn,
                        "SELECT epoch, seq, event_id, command_id, business_date, type, v, "
                        "order_id, payload, created_at FROM order_events ORDER BY epoch, seq");
    std::int64_t bytes = 0;
    while (q.executeStep()) bytes += q.getColumn(8).getBytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["events_per_s"] =
      benchmark::Counter(static_cast<double>(v.events) * state.iterations(),
                         benchmark::Counter::kIsRate);
}

// The read rows the rebuild wrote, held in memory for the baseline below.
struct Row {
  // One entry per column in table order; an empty optional stands for NULL.
  std::vector<std::optional<std::variant<std::int64_t, double, std::string>>> values;
};
struct TableRows {
  std::string insert;
  std::vector<Row> rows;
};

std::vector<TableRows> read_rows(SQLite::Database& conn) {
  std::vector<TableRows> tables;
  // Referenced tables first: the list names them after the tables that point at them.
  for (auto table = projection::kProjectedTables.rbegin(); table != projection::kProjectedTables.rend(); ++table) {
    // SELECT * returns the columns in the table's own order, which is what lets the INSERT below
    // go without a column list. For three columns the marks are "?1, ?2, ?3".
    SQLite::Statement q(conn, "SELECT * FROM " + *table);
    TableRows out;
    const int columns = q.getColumnCount();
    std::string marks;
    for (int c = 0; c < columns; ++c) marks += fmt::format("{}?{}", c ? ", " : "", c + 1);
    out.insert = fmt::format("INSERT INTO {} VALUES ({})", *table, marks);
    while (q.executeStep()) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        // SQLite types each value, not the column, so the type is asked for row by row. What is
        // neither null, integer nor float is read as a string.
        auto column = q.getColumn(c);
        if (column.isNull())
          row.values.emplace_back(std::nullopt);
        else if (column.isInteger())
          row.values.emplace_back(column.getInt64());
        else if (column.isFloat())
          row.values.emplace_back(column.getDouble());
        else
          row.values.emplace_back(column.getString());
      }
      out.rows.push_back(std::move(row));
    }
    tables.push_back(std::move(out));
  }
  return tables;
}

// Wall-clock seconds of the last iteration of each benchmark, kept for the ratio main prints. Zero
// means that benchmark did not run, for instance because a filter left it out.
double g_rebuild_seconds = 0;
double g_raw_seconds = 0;

void BM_Rebuild(benchmark::State& state) {
  auto& v = venue();
  // Taken after the log is built, so the growth is only what the rebuild needs beyond the highest
  // point reached until then; a rebuild that stays below it shows 0.
  const long before = peak_rss_bytes();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto report = projection::rebuild(v.conn);
    g_rebuild_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A rebuild that passed over events would look faster than it is, so anything short of the
    // full count is reported as an error, not as a time.
    if (!report || report->applied != static_cast<std::uint64_t>(v.events)) {
      state.SkipWithError(report ? "events were skipped" : report.error().display().c_str());
      return;
    }
  }
  const long after = peak_rss_bytes();
  state.counters["events"] = static_cast<double>(v.events);
  state.counters["events_per_s"] =
      benchmark::Counter(static_cast<double>(v.events) * state.iterations(),
                         benchmark::Counter::kIsRate);
  state.counters["stored_bytes_per_event"] =
      static_cast<double>(v.stored_bytes) / static_cast<double>(v.events);
  state.counters["peak_growth_bytes_per_event"] =
      static_cast<double>(after - before) / static_cast<double>(v.events);
}

// The baseline the rebuild is set against: raw SQLite inserting the rows the rebuild wrote into
// a fresh file of the same schema, with prepared statements and one transaction, and nothing
// else (no log read, no payload decoded, no check).
void BM_RawInsertOfTheReadRows(benchmark::State& state) {
  auto& v = venue();
  // Read before the loop, so neither reading the rows nor holding them in memory counts as insert
  // time. The rows are those standing in the venue's tables, so BM_Rebuild has to run first.
  const auto tables = read_rows(v.conn);
  std::int64_t rows = 0;
  for (auto _ : state) {
    const fs::path file = v.dir / "raw.db";
    // The side files go with the database, since a write-ahead log left from an earlier file must
    // not sit beside a new one. Removing a file that is not there is no error.
    for (auto suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    auto conn = startup::open(file);
    if (!conn) std::abort();
    // The clock starts after the file is opened and its schema made, so g_raw_seconds leaves that
    // out, though the benchmark's own time includes it.
    const auto t0 = std::chrono::steady_clock::now();
    SQLite::Transaction tx(*conn);
    // Has to come inside the transaction, as SQLite switches it off again at each commit. It puts
    // off the foreign key checks to the commit, so a row may come before another that it points
    // at.
    conn->exec("PRAGMA defer_foreign_keys = ON");
    rows = 0;
    for (const auto& table : tables) {
      SQLite::Statement insert(*conn, table.insert);
      for (const auto& row : table.rows) {
        insert.reset();
        for (std::size_t c = 0; c < row.values.size(); ++c) {
          const int at = static_cast<int>(c) + 1;
          // Every column is bound for every row, nulls too, because the values of the previous row
          // are still bound after the reset.
          if (!row.values[c]) {
            insert.bind(at);
            continue;
          }
          std::visit([&](const auto& value) { insert.bind(at, value); }, *row.values[c]);
        }
        insert.exec();
        ++rows;
      }
    }
    // Commits before the clock is read, so the deferred checks and the commit's writes count
    // towards the time.
    tx.commit();
    g_raw_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// With CORVANTO_BENCH_COMPONENTS=1, one more rebuild, traced: the statements its time goes to.
void print_rebuild_components() {
  // Rebuilds the same venue again, apart from the measured run, so that tracing does not weigh on
  // the benchmark's figures.
  auto& v = venue();
  bench::StatementTime time(v.conn.getHandle(), "SELECT epoch, seq, event_id");
  const auto t0 = std::chrono::steady_clock::now();
  auto report = projection::rebuild(v.conn);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!report) std::abort();
  time.print("rebuild, traced", seconds);
}

// One iteration each, as a single pass already covers the whole log. Benchmarks run in the order
// registered here, which puts the rebuild before the insert that reuses its rows.
BENCHMARK(BM_ReadLog)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawInsertOfTheReadRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both times are needed: with one benchmark filtered out there is no ratio to give.
  if (g_rebuild_seconds > 0 && g_raw_seconds > 0)
    std::printf("rebuild %.2f s; raw SQLite inserting the same read rows %.2f s; raw/rebuild = %.2f\n",
                g_rebuild_seconds, g_raw_seconds, g_raw_seconds / g_rebuild_seconds);
  if (bench::components_wanted()) print_rebuild_components();
  // With an error code, a failed removal is ignored instead of throwing at the end of a finished
  // run. The connection is still open here, and POSIX allows open files to be unlinked.
  std::error_code ec;
  fs::remove_all(venue().dir, ec);
  return 0;
}
