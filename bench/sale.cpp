// Whole sales through the engine: the register opened once, then per sale "order.open", five
// "item.add" with modifiers, "order.send", "ticket.bump" to served and a cash "tender.apply" that
// closes the order. The baseline, in the same run, stores the same event rows and writes the read
// rows those commands leave with prepared statements, the same pragmas and one transaction per
// command: what a hand-written till with no checks at all would cost.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <map>
#include <set>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "catalog/index.hpp"
#include "bench_files.hpp"
#include "statement_time.hpp"
#include "db/db.hpp"
#include "engine/engine.hpp"
#include "records/json_text.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"

using namespace corvanto;

namespace {

using bench::bench_dir;
using bench::fresh_path;

using Json = records::Json;

constexpr const char* kCommandKinds[] = {"order.open", "item.add", "order.send", "ticket.bump",
                                         "tender.apply"};

struct Figures {
  double sales_per_second = 0;
  std::map<std::string, std::vector<double>> micros;  // by command kind
};
std::map<std::string, Figures> g_figures;
// With the tracing on: each run's seconds in SQLite's statements, and in all.
struct Traced {
  double statements = 0;
  double whole = 0;
};
std::map<std::string, Traced> g_traced;

Json menu() {
  auto item = [](const char* id, std::int64_t price) {
    return Json{{"id", id},
                {"name", Json{{"en", id}}},
                {"priceMinor", price},
                {"taxRate", "std"},
                {"modifications",
                 Json::array({Json{{"slug", "extras"},
                                   {"type", "choose-many"},
                                   {"options", {Json{{"slug", "cheese"}, {"priceDeltaMinor", 150}},
                                                Json{{"slug", "bacon"}, {"priceDeltaMinor", 250}}}}},
                              Json{{"slug", "sauce"},
                                   {"type", "choose-one"},
                                   {"options", {Json{{"slug", "ketchup"}, {"priceDeltaMinor", 0}},
                                                Json{{"slug", "mayo"}, {"priceDeltaMinor", -50}}}}}})}};
  };
  Json items = Json::array();
  for (int i = 0; i < 40; ++i) items.push_back(item(("dish-" + std::to_string(i)).c_str(), 800 + 10 * i));
  return Json{{"brands", Json::array({Json{
                             {"brand", "main"},
                             {"sections", Json::array({Json{{"id", "mains"}, {"items", items}}})}}})}};
}

Json modifiers() {
  return Json::array(
      {Json{{"groupId", "extras"}, {"modifierId", "cheese"}, {"name", "cheese"}, {"priceDeltaMinor", 150}},
       Json{{"groupId", "sauce"}, {"modifierId", "mayo"}, {"name", "mayo"}, {"priceDeltaMinor", -50}}});
}

// Stock units the venue tracks besides the dishes (CORVANTO_BENCH_STOCK_UNITS, none by default):
// a large venue's stock, which no sale here draws on.
std::int64_t tracked_units() {
  if (const char* n = std::getenv("CORVANTO_BENCH_STOCK_UNITS")) return std::max(0, std::atoi(n));
  return 0;
}

// The venue the engine sells in: tax rates, a menu of forty dishes, one register session.
void lay_out_venue(SQLite::Database& conn) {
  SQLite::Statement units(
      conn,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
      "INSERT INTO stock_units (id, brand, catalog_item_id, name, unit, on_hand_milli, "
      "reserved_milli, updated_at) SELECT 'item:main:stock-' || i, 'main', 'stock-' || i, "
      "'Stock ' || i, 'pcs', 1000 * i, 0, '2026-01-01T00:00:00.000Z' FROM n WHERE ?1 > 0");
  units.bind(1, static_cast<std::int64_t>(tracked_units()));
  units.exec();
  conn.exec("INSERT INTO venue_config (key, value) VALUES ('tax.rates', "
            "'[{\"id\":\"std\",\"bp\":2000}]')");
  SQLite::Statement q(conn,
                      "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) "
                      "VALUES ('main', 'e1', ?1, '2026-01-01T00:00:00.000Z')");
  q.bind(1, *catalog::normalise_menu(records::write_text(menu())));
  q.exec();
  if (!catalog::rebuild_catalog_index(conn)) throw std::runtime_error("catalog index");
}

// One command of a sale as the engine stored it, for the baseline to store again.
struct Stored {
  std::string kind;
  std::string command_id;
  std::vector<records::Event> events;
};
std::vector<Stored> g_log;

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

std::int64_t sales() {
  if (const char* n = std::getenv("CORVANTO_BENCH_SALES")) return std::max(1, std::atoi(n));
  return 1000;
}

void quiet() {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db",
                           "corvanto_pos_core::engine", "corvanto_pos_core::catalog"})
    util::logger(area)->set_level(spdlog::level::err);
}

// One sale: an order opened, five lines, sent, its tickets bumped, paid in cash. `send` takes a
// command's kind and payload and answers the events it stored.
template <class Send>
void sell(Send& send, std::int64_t sold) {
  const auto opened = send("order.open", {{"orderType", "dine_in"}, {"channel", "dine_in"},
                                          {"brand", "main"}});
  const std::string order = *opened.front().order_id;
  std::int64_t total = 0;
  for (int line = 0; line < 5; ++line) {
    const int dish = static_cast<int>((sold * 5 + line) % 40);
    const auto added =
        send("item.add", {{"orderId", order},
                          {"catalogItemId", "dish-" + std::to_string(dish)},
                          {"brand", "main"},
                          {"qty", 1 + line % 2},
                          {"unitPriceMinor", 800 + 10 * dish},
                          {"modifiers", modifiers()}});
    total += added.front().payload.at("lineTotalMinor").template get<std::int64_t>();
  }
  const auto fired = send("order.send", {{"orderId", order}});
  for (const auto& ticket : fired)
    if (ticket.type == "ticket.fired")
      send("ticket.bump", {{"ticketId", ticket.payload.at("ticketId")}, {"to", "served"}});
  send("tender.apply", {{"orderId", order}, {"method", "cash"}, {"amountMinor", total}});
}

void BM_Engine(benchmark::State& state) {
  quiet();
  auto conn = startup::open(fresh_path("engine.db"));
  if (!conn) return state.SkipWithError(conn.error().message.c_str());
  lay_out_venue(*conn);
  // The handle stays with the connection the engine takes over.
  sqlite3* handle = conn->getHandle();
  auto engine = engine::Engine::create(std::move(*conn));
  if (!engine) return state.SkipWithError(engine.error().display().c_str());
  std::optional<bench::StatementTime> traced;
  if (bench::components_wanted()) traced.emplace(handle);
  const auto run_start = std::chrono::steady_clock::now();
  Figures figures;
  g_log.clear();
  auto send = [&](const std::string& kind, Json payload) {
    records::Command command{util::uuid_v7(), kind, "till-1", "ana", util::now_rfc3339_millis(),
                             std::move(payload)};
    const std::string id = command.command_id;
    const auto t0 = std::chrono::steady_clock::now();
    auto handled = (*engine)->handle_from(std::move(command), std::nullopt);
    figures.micros[kind].push_back(since(t0));
    if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
    // Moved, not copied: keeping the log for the baseline is the bench's work, not the engine's.
    // The span is over the events' own buffer, which stays put as the log grows.
    g_log.push_back({kind, id, std::move(handled->events)});
    return std::span<const records::Event>(g_log.back().events);
  };
  try {
    send("register.open", {{"openingFloatMinor", 10000}});
    const auto start = std::chrono::steady_clock::now();
    std::int64_t sold = 0;
    for (auto _ : state) sell(send, sold++);
    figures.sales_per_second =
        static_cast<double>(sold) / (since(start) / 1e6);
  } catch (const std::exception& e) {
    return state.SkipWithError(e.what());
  }
  state.counters["sales/s"] = figures.sales_per_second;
  g_figures["engine"] = std::move(figures);
  if (traced) {
    const double whole =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count();
    // Every statement a sale runs, the quick ones too: a sale runs about a hundred.
    traced->print("the engine's sales, traced (its figures above are slowed by the tracing)", whole,
                  60);
    g_traced["engine"] = {traced->traced_seconds(), whole};
  }
}

// The rows the engine's commands leave, written by hand: the event rows as stored (the command's
// digest on its first), and for each kind the read rows a till needs.
class RawTill {
 public:
  explicit RawTill(SQLite::Database& conn)
      : conn_(conn),
        event_(conn,
               "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, "
               "v, order_id, actor_staff_id, device_id, payload, created_at, digest) "
               "VALUES (0, ?1, ?2, ?3, ?4, ?5, 1, ?6, 'ana', 'till-1', ?7, ?8, ?9)"),
        order_(conn,
               "INSERT INTO orders (id, business_date, order_type, channel, brand, status, source, "
               "opened_by_staff_id, opened_at, created_at, updated_at, order_number) VALUES "
               "(?1, ?2, 'dine_in', 'dine_in', 'main', 'open', 'pos', 'ana', ?3, ?3, ?3, ?4)"),
        line_(conn,
              "INSERT INTO order_items (id, order_id, catalog_item_id, brand, name, qty, "
              "unit_price_minor, line_total_minor, status, vat_bp, created_at, updated_at) VALUES "
              "(?1, ?2, ?3, 'main', ?4, ?5, ?6, ?7, 'pending', 2000, ?8, ?8)"),
        modifier_(conn,
                  "INSERT INTO order_item_modifiers (id, order_item_id, modifier_group_id, "
                  "modifier_id, name, price_delta_minor, created_at) VALUES "
                  "(?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
        ticket_(conn,
                "INSERT INTO kds_tickets (id, order_id, station, status, fired_at) "
                "VALUES (?1, ?2, 'kitchen', 'new', ?3)"),
        ticket_line_(conn,
                     "INSERT INTO kds_ticket_items (ticket_id, order_item_id, kitchen_state) "
                     "SELECT ?1, id, 'New' FROM order_items WHERE order_id = ?2 AND status = 'pending'"),
        fire_(conn,
              "UPDATE order_items SET status = 'fired', updated_at = ?2 "
              "WHERE order_id = ?1 AND status = 'pending'"),
        bump_(conn, "UPDATE kds_tickets SET status = 'served', served_at = ?2 WHERE id = ?1"),
        bump_lines_(conn,
                    "UPDATE kds_ticket_items SET kitchen_state = 'Served', served_at = ?2 "
                    "WHERE ticket_id = ?1"),
        tender_(conn,
                "INSERT INTO tenders (id, order_id, business_date, method, amount_minor, staff_id, "
                "created_at) VALUES (?1, ?2, ?3, 'cash', ?4, 'ana', ?5)"),
        close_(conn,
               "UPDATE orders SET status = 'closed', closed_at = ?2, updated_at = ?2 "
               "WHERE id = ?1") {}

  void store(const Stored& command) {
    conn_.exec("BEGIN");
    for (const auto& e : command.events) {
      // The command's digest on its first row, as long as the engine's.
      if (&e == &command.events.front())
        run(event_, ++seq_, e.event_id, e.command_id, e.business_date, e.type,
            e.order_id.value_or(""), records::write_text(e.payload), e.created_at, kDigest);
      else
        run(event_, ++seq_, e.event_id, e.command_id, e.business_date, e.type,
            e.order_id.value_or(""), records::write_text(e.payload), e.created_at, static_cast<const char*>(nullptr));
      const auto& p = e.payload;
      const std::string order = e.order_id.value_or("");
      if (e.type == "order.opened") {
        run(order_, order, e.business_date, e.created_at, p.value("orderNumber", 0));
      } else if (e.type == "item.added") {
        const std::string id = p.at("orderItemId");
        run(line_, id, order, p.at("catalogItemId").get<std::string>(),
            p.at("name").get<std::string>(), p.at("qty").get<std::int64_t>(),
            p.at("unitPriceMinor").get<std::int64_t>(), p.at("lineTotalMinor").get<std::int64_t>(),
            e.created_at);
        for (const auto& m : p.at("modifiers"))
          run(modifier_, m.at("id").get<std::string>(), id, m.at("groupId").get<std::string>(),
              m.at("modifierId").get<std::string>(), m.at("name").get<std::string>(),
              m.at("priceDeltaMinor").get<std::int64_t>(), e.created_at);
      } else if (e.type == "ticket.fired") {
        run(ticket_, p.at("ticketId").get<std::string>(), order, e.created_at);
        run(ticket_line_, p.at("ticketId").get<std::string>(), order);
        run(fire_, order, e.created_at);
      } else if (e.type == "ticket.bumped") {
        run(bump_, p.at("ticketId").get<std::string>(), e.created_at);
        run(bump_lines_, p.at("ticketId").get<std::string>(), e.created_at);
      } else if (e.type == "tender.applied") {
        run(tender_, p.at("tenderId").get<std::string>(), order, e.business_date,
            p.at("amountMinor").get<std::int64_t>(), e.created_at);
      } else if (e.type == "order.closed") {
        run(close_, order, e.created_at);
      }
    }
    conn_.exec("COMMIT");
  }

 private:
  template <class... A>
  static void run(SQLite::Statement& q, const A&... values) {
    q.reset();
    int i = 0;
    (q.bind(++i, values), ...);
    q.exec();
  }

  SQLite::Database& conn_;
  std::int64_t seq_ = 0;
  static constexpr const char* kDigest =
      "5f0c9e1d2b3a4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5";
  SQLite::Statement event_, order_, line_, modifier_, ticket_, ticket_line_, fire_,
      bump_, bump_lines_, tender_, close_;
};

void BM_RawSqlite(benchmark::State& state) {
  if (g_log.empty()) return state.SkipWithError("the engine's run stored nothing to replay");
  auto opened = startup::open(fresh_path("raw.db"));
  if (!opened) return state.SkipWithError(opened.error().message.c_str());
  RawTill till(*opened);
  std::optional<bench::StatementTime> traced;
  if (bench::components_wanted()) traced.emplace(opened->getHandle());
  Figures figures;
  std::size_t next = 1;  // the register's opening is not part of a sale
  std::int64_t sold = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // One sale: every command up to and including its tender.
    while (next < g_log.size()) {
      const auto& command = g_log[next++];
      const auto t0 = std::chrono::steady_clock::now();
      till.store(command);
      figures.micros[command.kind].push_back(since(t0));
      if (command.kind == "tender.apply") break;
    }
    ++sold;
  }
  figures.sales_per_second = static_cast<double>(sold) / (since(start) / 1e6);
  state.counters["sales/s"] = figures.sales_per_second;
  g_figures["raw"] = std::move(figures);
  if (traced) {
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    traced->print("the baseline's sales, traced", whole);
    g_traced["raw"] = {traced->traced_seconds(), whole};
  }
}

// The second baseline: raw SQLite issuing exactly the engine's statements, its check reads too,
// with the values the engine bound. A second engine run, untimed, records every statement it
// starts (SQLite's trace, which hands out the statement's text and its text with the values
// written in, from which the values are taken back); the baseline runs the same statements,
// prepared once each, on a database laid out the same way, stepping every row and reading every
// column. What the engine spends beyond this is its own code; what this spends beyond the first
// baseline is SQLite's work on the rows the engine's checks read and the rows it keeps.
struct Bound {
  enum class Type { null, integer, real, text, blob } type = Type::null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text, or a blob's bytes
};
struct Issued {
  const std::string* sql;  // interned: one prepared statement per text
  std::vector<Bound> values;
};
struct IssuedCommand {
  std::string kind;
  std::size_t first = 0, end = 0;  // its statements, [first, end) of g_issued
};
std::vector<Issued> g_issued;
std::vector<IssuedCommand> g_issued_commands;

// Reads back the values SQLite wrote into `expanded` where `sql` has its parameters (`?` with or
// without a number); every other character of the two texts is the same. Nothing when the texts
// do not line up.
std::optional<std::vector<Bound>> values_of(std::string_view sql, std::string_view expanded) {
  std::vector<Bound> values;
  std::size_t i = 0, j = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {  // a literal, the same in both
      std::size_t k = i + 1;
      while (k < sql.size() && !(sql[k] == c && (k + 1 >= sql.size() || sql[k + 1] != c)))
        k += sql[k] == c ? 2 : 1;
      const std::size_t n = k + 1 - i;
      if (expanded.substr(j, n) != sql.substr(i, n)) return std::nullopt;
      i += n;
      j += n;
    } else if (c == '?') {
      std::size_t k = i + 1;
      while (k < sql.size() && std::isdigit(static_cast<unsigned char>(sql[k]))) ++k;
      const int index = k > i + 1 ? std::atoi(std::string(sql.substr(i + 1, k - i - 1)).c_str())
                                  : static_cast<int>(values.size()) + 1;
      i = k;
      Bound v;
      if (expanded.substr(j, 4) == "NULL") {
        j += 4;
      } else if (expanded[j] == '\'') {
        v.type = Bound::Type::text;
        ++j;
        for (;;) {
          if (j >= expanded.size()) return std::nullopt;
          if (expanded[j] == '\'') {
            if (j + 1 < expanded.size() && expanded[j + 1] == '\'') {
              v.bytes.push_back('\'');
              j += 2;
              continue;
            }
            ++j;
            break;
          }
          v.bytes.push_back(expanded[j++]);
        }
      } else if (expanded.substr(j, 2) == "x'") {
        v.type = Bound::Type::blob;
        j += 2;
        while (j + 1 < expanded.size() && expanded[j] != '\'') {
          v.bytes.push_back(static_cast<char>(std::stoi(std::string(expanded.substr(j, 2)), nullptr, 16)));
          j += 2;
        }
        ++j;
      } else {
        std::size_t k = j;
        while (k < expanded.size() && (std::isalnum(static_cast<unsigned char>(expanded[k])) ||
                                       expanded[k] == '-' || expanded[k] == '+' || expanded[k] == '.'))
          ++k;
        const std::string number(expanded.substr(j, k - j));
        if (number.empty()) return std::nullopt;
        if (number.find_first_of(".eEn") != std::string::npos) {
          v.type = Bound::Type::real;
          v.real = std::strtod(number.c_str(), nullptr);
        } else {
          v.type = Bound::Type::integer;
          v.integer = std::strtoll(number.c_str(), nullptr, 10);
        }
        j = k;
      }
      if (index < 1) return std::nullopt;
      if (values.size() < static_cast<std::size_t>(index)) values.resize(static_cast<std::size_t>(index));
      values[static_cast<std::size_t>(index) - 1] = std::move(v);
    } else {
      if (j >= expanded.size() || expanded[j] != c) return std::nullopt;
      ++i;
      ++j;
    }
  }
  if (j != expanded.size()) return std::nullopt;
  return values;
}

class Recorder {
 public:
  explicit Recorder(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &Recorder::note, this);
  }
  ~Recorder() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  std::string failed;

 private:
  static int note(unsigned, void* self, void* statement, void* text) {
    auto& recorder = *static_cast<Recorder*>(self);
    const char* unexpanded = static_cast<const char*>(text);
    // A trigger's program is part of the statement that fired it.
    if (!unexpanded || std::string_view(unexpanded).starts_with("--")) return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    const std::string sql = sqlite3_sql(stmt);
    char* expanded = sqlite3_expanded_sql(stmt);
    auto values = expanded ? values_of(sql, expanded) : std::nullopt;
    sqlite3_free(expanded);
    if (!values) {
      if (recorder.failed.empty()) recorder.failed = "could not read the values of: " + sql;
      return 0;
    }
    static std::set<std::string> texts;
    g_issued.push_back({&*texts.insert(sql).first, std::move(*values)});
    return 0;
  }
  sqlite3* db_;
};

// The engine's database as it stands before its first command: what both runs start from.
std::optional<std::string> lay_out_engine_db(const std::filesystem::path& path) {
  auto conn = startup::open(path);
  if (!conn) return conn.error().message;
  lay_out_venue(*conn);
  auto engine = engine::Engine::create(std::move(*conn));
  if (!engine) return engine.error().display();
  return std::nullopt;
}

void BM_EngineStatements(benchmark::State& state) {
  quiet();
  g_issued.clear();
  g_issued_commands.clear();
  // The recording run: the same sales through a second engine, traced.
  {
    const auto path = fresh_path("recorded.db");
    if (auto failed = lay_out_engine_db(path)) return state.SkipWithError(failed->c_str());
    auto conn = startup::open(path);
    if (!conn) return state.SkipWithError(conn.error().message.c_str());
    sqlite3* handle = conn->getHandle();
    auto engine = engine::Engine::create(std::move(*conn));
    if (!engine) return state.SkipWithError(engine.error().display().c_str());
    Recorder recorder(handle);
    std::vector<std::vector<records::Event>> answers;
    auto send = [&](const std::string& kind, Json payload) {
      records::Command command{util::uuid_v7(), kind, "till-1", "ana", util::now_rfc3339_millis(),
                               std::move(payload)};
      const std::size_t first = g_issued.size();
      auto handled = (*engine)->handle_from(std::move(command), std::nullopt);
      if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
      g_issued_commands.push_back({kind, first, g_issued.size()});
      answers.push_back(std::move(handled->events));
      return std::span<const records::Event>(answers.back());
    };
    try {
      send("register.open", {{"openingFloatMinor", 10000}});
      for (std::int64_t sold = 0; sold < sales(); ++sold) sell(send, sold);
    } catch (const std::exception& e) {
      return state.SkipWithError(e.what());
    }
    if (!recorder.failed.empty()) return state.SkipWithError(recorder.failed.c_str());
  }
  // The replay, on a database laid out the same way.
  const auto path = fresh_path("replayed.db");
  if (auto failed = lay_out_engine_db(path)) return state.SkipWithError(failed->c_str());
  auto conn = startup::open(path);
  if (!conn) return state.SkipWithError(conn.error().message.c_str());
  sqlite3* db = conn->getHandle();
  // CORVANTO_BENCH_DUMP: the statements of the last sale's commands, for finding what to cut; each
  // marked with the temporary b-trees and sorters its plan opens (each costs SQLite pages to zero).
  if (std::getenv("CORVANTO_BENCH_DUMP")) {
    const auto temporaries = [&](const std::string& sql) {
      std::string opened;
      sqlite3_stmt* explain = nullptr;
      if (sqlite3_prepare_v2(db, ("EXPLAIN " + sql).c_str(), -1, &explain, nullptr) != SQLITE_OK)
        return std::string(" [not explained]");
      while (sqlite3_step(explain) == SQLITE_ROW) {
        const std::string op = reinterpret_cast<const char*>(sqlite3_column_text(explain, 1));
        if (op == "OpenEphemeral" || op == "OpenAutoindex" || op == "SorterOpen") opened += " [" + op + "]";
      }
      sqlite3_finalize(explain);
      return opened;
    };
    const std::size_t last = g_issued_commands.size() > 5 ? g_issued_commands.size() - 5 : 0;
    for (std::size_t c = last; c < g_issued_commands.size(); ++c) {
      const auto& command = g_issued_commands[c];
      std::fprintf(stderr, "== %s\n", command.kind.c_str());
      for (std::size_t k = command.first; k < command.end; ++k)
        std::fprintf(stderr, "  %s%s\n", g_issued[k].sql->c_str(), temporaries(*g_issued[k].sql).c_str());
    }
  }
  std::map<const std::string*, sqlite3_stmt*> prepared;
  std::string failed;
  auto run = [&](const Issued& issued) {
    sqlite3_stmt*& stmt = prepared[issued.sql];
    if (!stmt && sqlite3_prepare_v3(db, issued.sql->c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                    nullptr) != SQLITE_OK)
      throw std::runtime_error("prepare: " + std::string(sqlite3_errmsg(db)) + ": " + *issued.sql);
    for (std::size_t i = 0; i < issued.values.size(); ++i) {
      const Bound& v = issued.values[i];
      const int at = static_cast<int>(i) + 1;
      switch (v.type) {
        case Bound::Type::null: sqlite3_bind_null(stmt, at); break;
        case Bound::Type::integer: sqlite3_bind_int64(stmt, at, v.integer); break;
        case Bound::Type::real: sqlite3_bind_double(stmt, at, v.real); break;
        case Bound::Type::text:
          sqlite3_bind_text(stmt, at, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
          break;
        case Bound::Type::blob:
          sqlite3_bind_blob(stmt, at, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
          break;
      }
    }
    int rc;
    std::size_t read = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      // Read as the engine reads: every column, text as text.
      for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
          read += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
        else
          read += static_cast<std::size_t>(sqlite3_column_int64(stmt, c));
      }
    }
    benchmark::DoNotOptimize(read);
    if (rc != SQLITE_DONE)
      throw std::runtime_error("step: " + std::string(sqlite3_errmsg(db)) + ": " + *issued.sql);
    sqlite3_reset(stmt);
  };
  Figures figures;
  std::size_t next = 0;
  std::int64_t sold = 0;
  double seconds = 0;
  try {
    // The register's opening is not part of a sale.
    for (std::size_t k = g_issued_commands.front().first; k < g_issued_commands.front().end; ++k)
      run(g_issued[k]);
    next = 1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      while (next < g_issued_commands.size()) {
        const auto& command = g_issued_commands[next++];
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t k = command.first; k < command.end; ++k) run(g_issued[k]);
        figures.micros[command.kind].push_back(since(t0));
        if (command.kind == "tender.apply") break;
      }
      ++sold;
    }
    seconds = since(start) / 1e6;
  } catch (const std::exception& e) {
    failed = e.what();
  }
  for (auto& [sql, stmt] : prepared) sqlite3_finalize(stmt);
  if (!failed.empty()) return state.SkipWithError(failed.c_str());
  // The replay is only a baseline if it left the rows the engine left.
  auto rows = [](SQLite::Database& on) {
    SQLite::Statement q(on,
                        "SELECT (SELECT count(*) || '/' || total(length(payload)) FROM order_events) "
                        "|| ' ' || (SELECT count(*) FROM order_items) || ' ' || "
                        "(SELECT count(*) FROM kds_ticket_items) || ' ' || "
                        "(SELECT count(*) FROM orders WHERE status = 'closed')");
    q.executeStep();
    return q.getColumn(0).getString();
  };
  SQLite::Database recorded(bench_dir() / "recorded.db", SQLite::OPEN_READONLY);
  if (rows(recorded) != rows(*conn))
    return state.SkipWithError(("the replay left other rows: " + rows(*conn) + " against " +
                                rows(recorded)).c_str());
  figures.sales_per_second = static_cast<double>(sold) / seconds;
  state.counters["sales/s"] = figures.sales_per_second;
  state.counters["statements/sale"] =
      static_cast<double>(g_issued.size()) / static_cast<double>(g_issued_commands.size()) *
      static_cast<double>(g_issued_commands.size() - 1) / static_cast<double>(sales());
  g_figures["engine-statements"] = std::move(figures);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(values.size() * p))];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The engine's run goes first: the baseline replays what it stored.
  benchmark::RegisterBenchmark("BM_Engine", BM_Engine)->Iterations(sales())->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RawSqlite", BM_RawSqlite)->Iterations(sales())->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_EngineStatements", BM_EngineStatements)
      ->Iterations(sales())
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(bench_dir(), ignored);
  if (!g_figures.count("engine") || !g_figures.count("raw")) return 1;
  const auto& e = g_figures["engine"];
  const auto& r = g_figures["raw"];
  for (const char* kind : kCommandKinds) {
    auto engine_it = e.micros.find(kind);
    auto raw_it = r.micros.find(kind);
    if (engine_it == e.micros.end() || raw_it == r.micros.end()) continue;
    std::printf("%-13s engine p50 %7.1f us p99 %7.1f us | raw p50 %7.1f us p99 %7.1f us\n", kind,
                percentile(engine_it->second, 0.5), percentile(engine_it->second, 0.99),
                percentile(raw_it->second, 0.5), percentile(raw_it->second, 0.99));
  }
  std::printf("engine %.1f sales/s; raw SQLite %.1f sales/s; engine/raw = %.3f\n",
              e.sales_per_second, r.sales_per_second, e.sales_per_second / r.sales_per_second);
  // The second baseline: the engine's own statements, nothing between them.
  if (g_figures.count("engine-statements")) {
    const auto& s = g_figures["engine-statements"];
    for (const char* kind : kCommandKinds)
      if (auto it = s.micros.find(kind); it != s.micros.end())
        std::printf("%-13s raw SQLite of the engine's statements p50 %7.1f us\n", kind,
                    percentile(it->second, 0.5));
    std::printf("raw SQLite of the engine's statements %.1f sales/s; engine/that = %.3f; "
                "that/raw = %.3f\n",
                s.sales_per_second, e.sales_per_second / s.sales_per_second,
                s.sales_per_second / r.sales_per_second);
  }
  // How far the engine's SQLite work alone lets it come: its statements (the rows it writes and
  // the reads its checks make) with its own code between them costing what the baseline's does.
  if (g_traced.count("engine") && g_traced.count("raw")) {
    const auto& te = g_traced["engine"];
    const auto& tr = g_traced["raw"];
    const double raw_code = tr.whole - tr.statements;
    std::printf("traced: engine %.3f s in statements + %.3f s its own code; raw %.3f s + %.3f s; "
                "engine/raw were the engine's code the baseline's = %.2f\n",
                te.statements, te.whole - te.statements, tr.statements, raw_code,
                tr.whole / (te.statements + raw_code));
    const double per_sale = 1e6 / static_cast<double>(sales());
    std::printf("per sale: engine %.1f us in statements + %.1f us outside them; raw %.1f us + "
                "%.1f us\n",
                te.statements * per_sale, (te.whole - te.statements) * per_sale,
                tr.statements * per_sale, raw_code * per_sale);
  }
}
