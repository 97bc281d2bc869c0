// The customer list and a member's close, each next to a baseline measured in the same run.
//  - "rare/prefix": `customers_list` over 100,000 customers for a query matching 20, over an
//    indexed prefix query on display_name returning 50 rows (medians); both with their statements
//    prepared once, as the master keeps them with its connection;
//  - "half/count": the same for a query matching half of them, over a raw COUNT(*) … LIKE scan;
//  - "member/plain": closing an order of a member of two programmes with tiers, over the same
//    close of an order without a customer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_files.hpp"
#include "engine/engine.hpp"
#include "queries/customers.hpp"
#include "queries/order_totals.hpp"
#include "engine/staff/staff.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"

using namespace corvanto;

namespace {

constexpr int kCustomers = 100000;

std::map<std::string, double> g_median;

// Sorts `micros` in place and needs at least one time in it, since it reads the middle element.
// The median also goes to g_median, where main finds it for the ratios.
void finish(benchmark::State& state, const std::string& name, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  g_median[name] = micros[micros.size() / 2];
  state.counters["p50_us"] = micros[micros.size() / 2];
}

template <class F>
void timed(benchmark::State& state, const std::string& name, F&& work) {
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!work()) state.SkipWithError("the read failed");
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  finish(state, name, micros);
}

// 100,000 customers: every second one's name holds "Alpha", twenty hold "Zebedee".
SQLite::Database& register_db() {
  // Made once, at the first call, and kept until the process ends, so statements prepared on it by
  // the benchmarks cannot outlive it.
  static SQLite::Database* db = [] {
    util::logger("corvanto_pos_core::db")->set_level(spdlog::level::err);
    const auto path = bench::fresh_path("customers.db");
    { auto opened = startup::open(path); }
    // The scope above let startup::open make the file with its tables and close it again. This
    // plain connection would not create a missing file.
    auto* conn = new SQLite::Database(path.string(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(*conn);
    SQLite::Statement insert(*conn,
                             "INSERT INTO customers (id, kind, display_name, phone, phone_digits, "
                             "created_at, updated_at) VALUES (?1, 'individual', ?2, ?3, ?4, 't', "
                             "'t')");
    for (int i = 0; i < kCustomers; ++i) {
      char id[16], name[48], phone[24], digits[16];
      std::snprintf(id, sizeof id, "c%06d", i);
      // Zebedee falls on 7, 5007 and so on up to 95007: twenty rows, all of them odd. The even
      // rows are therefore untouched and Alpha holds exactly 50,000, which the benchmarks below
      // check; Guest has the other 49,980.
      const char* word = i % 5000 == 7 ? "Zebedee" : i % 2 == 0 ? "Alpha" : "Guest";
      // The zeros in front make the names of one word sort in the order of their numbers, which
      // the prefix query's range relies on.
      std::snprintf(name, sizeof name, "%s %06d", word, i);
      std::snprintf(phone, sizeof phone, "+995 5%02d %06d", i % 100, i);
      // The same number as `phone` with only its digits: for row 12345, +995 545 012345 becomes
      // 995545012345. The two formats must change together.
      std::snprintf(digits, sizeof digits, "9955%02d%06d", i % 100, i);
      insert.reset();
      insert.bind(1, id);
      insert.bind(2, name);
      insert.bind(3, phone);
      insert.bind(4, digits);
      insert.exec();
    }
    tx.commit();
    // The baseline's own index.
    conn->exec("CREATE INDEX bench_customers_name ON customers (display_name)");
    // Comes after the load and the new index, so that the statistics cover both.
    conn->exec("ANALYZE");
    return conn;
  }();
  return *db;
}

void BM_PrefixSelect(benchmark::State& state) {
  auto& db = register_db();
  // The range takes in the numbers 050100 to 050199. Only the odd ones are named Guest and no
  // Zebedee falls among them, so exactly 50 rows match and the limit cuts nothing off.
  SQLite::Statement q(db, std::string("SELECT ") + queries::CUSTOMER_COLUMNS +
                              " FROM customers WHERE display_name >= 'Guest 0501' AND "
                              "display_name < 'Guest 0502' ORDER BY display_name LIMIT 50");
  timed(state, "prefix", [&] {
    // Without the reset a round would not start again at the first row.
    q.reset();
    int n = 0;
    while (q.executeStep()) ++n;
    return n == 50;
  });
}

// The master reads the list on its engine's connection, whose statements it keeps.
db::StatementCache& kept_statements() {
  // Both list benchmarks share this cache, and it may only be used with register_db's connection,
  // to which its statements belong.
  static db::StatementCache kept;
  return kept;
}

void BM_ListRare(benchmark::State& state) {
  auto& db = register_db();
  timed(state, "rare", [&] {
    // The query is in lower case while the names are stored as Zebedee, so a total of 20 also
    // shows that case is ignored.
    auto page = queries::customers_page(db, std::string("zebedee"), false, std::nullopt, 50, 0,
                                        &kept_statements());
    return page && page->total == 20;
  });
}

void BM_CountScan(benchmark::State& state) {
  auto& db = register_db();
  // LIKE ignores the case of ASCII letters in SQLite, so this finds the Alpha rows. The leading %
  // rules out an index search, and every name has to be tested.
  SQLite::Statement q(db, "SELECT COUNT(*) FROM customers WHERE display_name LIKE '%alpha%'");
  timed(state, "count", [&] {
    q.reset();
    return q.executeStep() && q.getColumn(0).getInt64() == kCustomers / 2;
  });
}

void BM_ListHalf(benchmark::State& state) {
  auto& db = register_db();
  timed(state, "half", [&] {
    auto page = queries::customers_page(db, std::string("alpha"), false, std::nullopt, 50, 0,
                                        &kept_statements());
    // The total counts all 50,000 matches, not just the rows of the page.
    return page && page->total == kCustomers / 2;
  });
}

// A master with a member of two programmes with tiers, and orders of one line ready to pay.
struct Till {
  std::shared_ptr<engine::Engine> engine;
  std::string member;
  // Numbers the commands b-1, b-2 and so on, so that no two sent to this engine share an id.
  int sent = 0;

  // Every command goes out as coming from till-1 and the staff member mia, whom till() must have
  // created first.
  engine::Result<engine::Handled> send(const std::string& type, records::Json payload) {
    records::Command c{"b-" + std::to_string(++sent), type, "till-1", "mia", "x", std::move(payload)};
    return engine->handle_from(std::move(c), std::nullopt);
  }
  std::string open_order(bool with_member) {
    auto opened = send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"}, {"brand", "main"}});
    const std::string order = *opened->events.at(0).order_id;
    // The line is written straight into the table, so the order needs no catalog item behind it.
    // Its id is the order's with -l added, which stays unique because each order gets one line.
    engine->with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn,
                          "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, "
                          "qty, unit_price_minor, line_total_minor, status, created_at, "
                          "updated_at) VALUES (?1, ?2, 'c1', 'main', 'Soup', 1, 2500, 2500, "
                          "'pending', 't', 't')");
      q.bind(1, order + "-l");
      q.bind(2, order);
      q.exec();
    });
    if (with_member) {
      auto assigned = send("order.assign_customer", {{"orderId", order}, {"customerId", member}});
      if (!assigned) std::fprintf(stderr, "assign refused: %s\n", assigned.error().display().c_str());
    }
    return order;
  }
};

Till& till() {
  static Till* t = [] {
    auto* made = new Till;
    auto conn = startup::open(bench::fresh_path("close.db"));
    conn->exec(R"(INSERT INTO venue_config (key, value) VALUES
      ('customers.enabled', 'true'), ('loyalty.enabled', 'true'),
      ('loyalty.programs', '{"programs": [
        {"id": "p", "name": "Points", "unit": "points",
         "earn": [{"trigger": "amount", "perMinor": 100, "units": 1}],
         "tiers": [{"id": "s", "name": "Silver", "threshold": 100, "multiplierBp": 12000},
                   {"id": "g", "name": "Gold", "threshold": 1000, "multiplierBp": 15000, "discountBp": 500}]},
        {"id": "v", "name": "Visits", "unit": "visits", "tierMeasure": "visits",
         "earn": [{"trigger": "visit", "units": 1}],
         "tiers": [{"id": "r", "name": "Regular", "threshold": 3}]}]}'))");
    (void)staff::create(*conn, "Mia", "manager", std::nullopt, std::string("mia"));
    // The settings and the staff member are written before this, as the connection now passes to
    // the engine and is reached only through with_conn.
    made->engine = *engine::Engine::create(std::move(*conn));
    made->send("register.open", {{"openingFloatMinor", 0}});
    // The new customer's id is known only from the event that answers the command; the enrolments
    // below and open_order use it.
    auto created = made->send("customer.create",
                              {{"fields", {{"kind", "individual"}, {"displayName", "Ann"}}}});
    made->member = created->events.at(0).payload.at("customerId").get<std::string>();
    for (const char* p : {"p", "v"})
      made->send("loyalty.enrol", {{"customerId", made->member}, {"programId", p}, {"consentMethod", "form"}});
    return made;
  }();
  return *t;
}

// Both variants run on the one Till, so orders and the member's loyalty standing build up from one
// close to the next. Only the tender.apply that pays the order is timed; opening it is not.
void close_orders(benchmark::State& state, bool with_member, const std::string& name) {
  Till& t = till();
  std::vector<double> micros;
  for (auto _ : state) {
    // Pausing affects only the library's own clock. The times in `micros` start at t0, after the
    // order is ready.
    state.PauseTiming();
    const auto order = t.open_order(with_member);
    // The amount is read from the order instead of being taken as the line's 2500, so the tender
    // covers what the order really owes.
    const std::int64_t due = t.engine->with_conn(
        [&](SQLite::Database& conn) { return *queries::order_total(conn, order); });
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto paid = t.send("tender.apply", {{"orderId", order}, {"method", "card"}, {"amountMinor", due}});
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (!paid) {
      std::fprintf(stderr, "close refused: %s\n", paid.error().display().c_str());
      state.SkipWithError("the close was refused");
      break;
    }
  }
  // `finish` must not be given an empty list.
  if (!micros.empty()) finish(state, name, micros);
}

void BM_ClosePlain(benchmark::State& state) { close_orders(state, false, "plain"); }
void BM_CloseMember(benchmark::State& state) { close_orders(state, true, "member"); }

}  // namespace

// A prefix read is far shorter than a scan of 100,000 names, so it gets more rounds.
BENCHMARK(BM_PrefixSelect)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRare)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountScan)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListHalf)->Iterations(50)->Unit(benchmark::kMicrosecond);
// Iterations are fixed because each one adds an order to the database; a free count would let its
// size differ from run to run.
BENCHMARK(BM_ClosePlain)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CloseMember)->Iterations(300)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Prints a ratio only when both benchmarks have left a median, as a filter on the command line
  // may skip one.
  auto ratio = [](const char* a, const char* b) {
    if (g_median.count(a) && g_median.count(b))
      std::printf("%s/%s = %.2f (%.1f us over %.1f us)\n", a, b, g_median[a] / g_median[b],
                  g_median[a], g_median[b]);
  };
  ratio("rare", "prefix");
  ratio("half", "count");
  ratio("member", "plain");
  kept_statements().clear();
  // The engine is let go before the directory with its database is removed.
  till().engine.reset();
  std::error_code ignored;
  std::filesystem::remove_all(bench::bench_dir(), ignored);
}
