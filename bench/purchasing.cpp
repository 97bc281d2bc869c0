// What purchasing costs beside the plain work under it, measured in the same run:
// - the purchasing book of 300 suppliers, 2,000 orders and 10,000 receipts (read, checked and
//   written as the command answers it, and as every record decoded and printed again) against a
//   plain SELECT of the three tables' documents;
// - a delivery of 200 lines booked against an order that already has 50 receipts against the
//   same 200 lines booked as a plain stock delivery.
// Processor time of this thread only.
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "bench_clock.hpp"
#include "bench_files.hpp"
#include "engine/engine.hpp"
#include "queries/purchasing/purchasing.hpp"
#include "records/json_text.hpp"
#include "engine/staff/staff.hpp"
#include "startup/startup.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/uuid.hpp"

using namespace corvanto;

namespace {

using Json = records::Json;

// Keeps log lines below the error level out of the measured times.
void quiet() {
  for (const char* area : {"corvanto_pos_core::projection", "corvanto_pos_core::db",
                           "corvanto_pos_core::engine"})
    util::logger(area)->set_level(spdlog::level::err);
}

// Gives the same id for the same pair, so records can refer to one another without a lookup:
// uuid(2, 5) ends in 000000000005 and has 0002 as its second group. Kind 1 is a supplier, 2 an
// order, 3 an order line and 4 a receipt.
std::string uuid(int kind, int n) { return fmt::format("0190a1b2-{:04}-7000-8000-{:012}", kind, n); }

records::Supplier supplier(int n) {
  return {uuid(1, n), 1, "Supplier " + std::to_string(n), "orders@example.com", "+995 555 0100",
          "1 Quay St", {{"GE", "VAT", std::to_string(400000000 + n)}}, false, std::nullopt};
}

// Orders share the 300 suppliers in turn, so order 302 belongs to supplier 2. Its four lines take
// the ids n * 4 to n * 4 + 3 of kind 3, which receipt() works out again; the two formulas must
// change together.
records::PurchaseOrder order(int n) {
  records::PurchaseOrder o;
  o.id = uuid(2, n);
  o.revision = 2;
  o.status = records::PurchaseStatus::Issued;
  o.supplier = supplier(n % 300);
  o.buyer_name = "Corner Bistro";
  o.delivery_addresses = R"([{"line":"1 Quay St"}])";
  o.reference = "PO-" + std::to_string(n);
  o.currency = "EUR";
  o.currency_digits = 2;
  for (int l = 0; l < 4; ++l)
    o.lines.push_back({uuid(3, n * 4 + l), "unit:" + std::to_string(l), "Flour", "SKU-1", "g",
                       12000, 6000, 150, 900});
  o.updated_by_staff_id = "mgr";
  return o;
}

// Spreads the receipts over the 2,000 orders, five to each of them when there are 10,000. Receipt
// 4005 belongs to order 5 and books its first two lines, numbers 5 * 4 = 20 and 21.
records::PurchaseReceipt receipt(int n) {
  records::PurchaseReceipt r{uuid(4, n), uuid(2, n % 2000), 2, std::nullopt, "EUR", 2,
                             "DN-" + std::to_string(n), {}, "mgr", std::nullopt};
  for (int l = 0; l < 2; ++l) {
    records::InventoryReceiveLine d;
    d.stock_unit_id = "unit:" + std::to_string(l);
    d.qty_milli = 6000;
    d.unit_cost_minor = 150;
    r.lines.push_back({uuid(3, (n % 2000) * 4 + l), d});
  }
  return r;
}

// Documents filed as the projection files them: their payloads printed.
SQLite::Database book_database() {
  // Writes the rows straight into the tables, without an engine or commands, which gives the book
  // its full size quickly. Both the book and the plain read then work on these same documents.
  auto conn = startup::open(bench::fresh_path("book.db"));
  if (!conn) throw std::runtime_error(conn.error().message);
  // Holds all 12,300 inserts in one commit.
  SQLite::Transaction tx(*conn);
  SQLite::Statement s(*conn, "INSERT INTO purchasing_suppliers (id, document) VALUES (?1, ?2)");
  for (int i = 0; i < 300; ++i) {
    // SQLiteCpp copies a bound string, so the temporary record may be gone before exec() runs.
    s.bind(1, supplier(i).id);
    s.bind(2, records::write_text(records::to_json(supplier(i))));
    s.exec();
    s.reset();
  }
  SQLite::Statement o(*conn, "INSERT INTO purchase_orders (id, document, updated_at) VALUES (?1, ?2, ?3)");
  for (int i = 0; i < 2000; ++i) {
    o.bind(1, order(i).id);
    o.bind(2, records::write_text(records::to_json(order(i))));
    // Order 125 gets 10:02:05. With 2,000 orders the minutes stop at 33, so no two orders share a
    // time.
    o.bind(3, fmt::format("2026-01-01T10:{:02}:{:02}.000Z", i / 60 % 60, i % 60));
    o.exec();
    o.reset();
  }
  SQLite::Statement r(*conn, "INSERT INTO purchase_receipts (receive_id, purchase_order_id, "
                             "document, received_at, business_date) VALUES (?1, ?2, ?3, ?4, '2026-01-01')");
  for (int i = 0; i < 10000; ++i) {
    r.bind(1, receipt(i).receive_id);
    r.bind(2, receipt(i).purchase_order_id);
    r.bind(3, records::write_text(records::to_json(receipt(i))));
    // Here the times wrap after 3,600 rows: receipts 0, 3600 and 7200 share one, and the plain
    // read needs receive_id to put them in a fixed order.
    r.bind(4, fmt::format("2026-01-01T11:{:02}:{:02}.000Z", i / 60 % 60, i % 60));
    r.exec();
    r.reset();
  }
  tx.commit();
  // A database connection can be moved but not copied, hence the explicit move. The commit has to
  // come first, as the transaction refers to the connection being moved.
  return std::move(*conn);
}

// The sorting is part of the baseline, so the plain side also pays for putting the documents in
// order.
const char* const kPlainReads[] = {
    "SELECT document FROM purchasing_suppliers ORDER BY id",
    "SELECT document FROM purchase_orders ORDER BY updated_at DESC, id DESC",
    "SELECT document FROM purchase_receipts ORDER BY received_at DESC, receive_id"};

// Copies each document out of SQLite and adds up the lengths; the sum gives the callers a result
// to keep, so the reading cannot be optimised away.
std::size_t plain_read(SQLite::Database& conn) {
  std::size_t bytes = 0;
  for (const char* sql : kPlainReads) {
    SQLite::Statement q(conn, sql);
    while (q.executeStep()) bytes += q.getColumn(0).getString().size();
  }
  return bytes;
}

// Turns a failed read into an exception, which the benchmarks catch and report as a skipped run.
std::size_t book_text(SQLite::Database& conn) {
  auto text = purchasing::book_text(conn);
  if (!text) throw std::runtime_error(text.error().message);
  return text->size();
}

// The book as the command answers it: the text the handler hands the dispatcher. The first call
// in a process checks every document; later calls find them known. Cold runs once and first, so
// that it meets none known.
void BM_PurchasingBookCold(benchmark::State& state) {
  quiet();
  try {
    auto conn = book_database();
    std::size_t bytes = 0;
    double cold = 0;
    for (auto _ : state) {
      const double start = bench::cpu_seconds();
      bytes += book_text(conn);
      // Assigned, not added up: main() registers this benchmark with a single iteration, so there
      // is one cold time to keep.
      cold = bench::cpu_seconds() - start;
    }
    // Runs after the cold call, so that the cold call is the first to read the filled tables. The
    // baseline is a mean of five passes, as it can be repeated and the cold call cannot.
    const double plain = bench::mean_seconds(5, [&] { bytes += plain_read(conn); });
    state.counters["plain_us"] = plain * 1e6;
    state.counters["vs_plain"] = cold / plain;
    benchmark::DoNotOptimize(bytes);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void BM_PurchasingBook(benchmark::State& state) {
  quiet();
  try {
    auto conn = book_database();
    // An untimed call first: it meets the documents unchecked if no earlier benchmark has read
    // them, so that the timed calls do not.
    std::size_t bytes = book_text(conn);
    bench::against(state, [&] { bytes += book_text(conn); }, [&] { bytes += plain_read(conn); });
    benchmark::DoNotOptimize(bytes);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// Every document read into its record and the book printed from them, as it was answered before.
void BM_PurchasingBookDecoded(benchmark::State& state) {
  quiet();
  try {
    auto conn = book_database();
    std::size_t bytes = 0;
    // Decoding into records and printing them back are both inside the timed side; the baseline is
    // the same plain read as for the other book figures.
    bench::against(
        state,
        [&] {
          auto book = purchasing::view(conn);
          if (!book) throw std::runtime_error(book.error().message);
          bytes += records::to_text(*book).size();
        },
        [&] { bytes += plain_read(conn); });
    benchmark::DoNotOptimize(bytes);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// A venue with one issued order of 200 lines, fifty receipts already booked against it and an
// engine to take more. The constructor does all of this, so a benchmark can start its clock once
// the object exists. Both kinds of delivery go through the same engine and book the same stock
// units.
class Venue {
 public:
  static constexpr int kLines = 200;

  Venue() {
    auto conn = startup::open(bench::fresh_path("receive.db"));
    if (!conn) throw std::runtime_error(conn.error().message);
    // The settings and the staff member are written through the bare connection, which is possible
    // only until it is moved into the engine below.
    conn->exec("INSERT INTO venue_config (key, value) VALUES ('inventory.enabled', 'true'), "
               "('purchasing.enabled', 'true'), ('venue.currency', 'EUR'), "
               "('venue.currencyDigits', '2'), ('venue.name', 'Corner Bistro')");
    // The same "mia" signs the commands in send().
    if (!staff::create(*conn, "Mia", "manager", std::nullopt, std::string("mia")))
      throw std::runtime_error("no staff");
    auto engine = engine::Engine::create(std::move(*conn));
    if (!engine) throw std::runtime_error(engine.error().display());
    engine_ = std::move(*engine);
    // Units are kept in the order they were tracked, so units_[i] belongs to order line uuid(3,
    // i); line() relies on this pairing.
    for (int i = 0; i < kLines; ++i)
      units_.push_back(send("inventory.track", {{"name", "Unit " + std::to_string(i)}, {"unit", "g"}})
                           .at(0).payload.at("stockUnitId").get<std::string>());
    send("purchasing.supplier_save", {{"expectedRevision", 0}, {"supplier", records::to_json(supplier(0))}});
    Json lines = Json::array();
    // The figure of 1000000000000 on each line is far above what arrives: one earlier delivery and
    // twenty timed ones of 1000 make 21,000, so the order still has room in the last round.
    for (int i = 0; i < kLines; ++i)
      lines.push_back(records::to_json(records::PurchaseLine{
          uuid(3, i), units_[i], "x", std::nullopt, "g", 1000000000000, std::nullopt, 150, std::nullopt}));
    send("purchasing.order_save", {{"id", uuid(2, 0)}, {"expectedRevision", 0}, {"supplierId", uuid(1, 0)},
                                   {"reference", ""}, {"note", ""}, {"lines", lines}});
    // Saving a new order expects revision 0, this step expects 1, and the receipts that follow all
    // name 2. Another change to the order in between would need these numbers moved on.
    send("purchasing.order_transition", {{"id", uuid(2, 0)}, {"expectedRevision", 1}, {"status", "issued"}});
    // Fifty earlier deliveries, four lines each.
    for (int r = 0; r < 50; ++r) {
      Json earlier = Json::array();
      for (int l = 0; l < 4; ++l) earlier.push_back(line((r * 4 + l) % kLines));
      send("purchasing.receive", {{"purchaseOrderId", uuid(2, 0)}, {"expectedRevision", 2}, {"lines", earlier}});
    }
  }

  // Pairs an order line with its delivery. plain() takes the inner part alone, so both sides book
  // the same units, quantities and costs and differ just in the tie to the order.
  Json line(int i) const {
    return {{"purchaseLineId", uuid(3, i)},
            {"delivery", {{"stockUnitId", units_[i]}, {"qtyMilli", 1000}, {"unitCostMinor", 150}}}};
  }

  // Adds a further receipt to the order with each call, so the twenty timed calls meet between 50
  // and 69 earlier ones.
  void against_order() {
    Json lines = Json::array();
    for (int i = 0; i < kLines; ++i) lines.push_back(line(i));
    send("purchasing.receive", {{"purchaseOrderId", uuid(2, 0)}, {"expectedRevision", 2}, {"lines", lines}});
  }
  void plain() {
    Json lines = Json::array();
    for (int i = 0; i < kLines; ++i) lines.push_back(line(i).at("delivery"));
    send("inventory.receive", {{"lines", lines}});
  }

 private:
  // Throws on a refusal, which stops the setup as well as a timed round. It gives the events as
  // records, since the constructor reads a new stock unit's id from the first one's payload.
  std::vector<records::Event> send(const std::string& kind, Json payload) {
    records::Command command{util::uuid_v7(), kind, "till-1", "mia", util::now_rfc3339_millis(),
                             std::move(payload)};
    auto handled = engine_->handle_from(std::move(command), std::nullopt);
    if (!handled) throw std::runtime_error(kind + ": " + handled.error().display());
    return handled->events;
  }

  std::shared_ptr<engine::Engine> engine_;
  std::vector<std::string> units_;
};

void BM_ReceiveAgainstOrder(benchmark::State& state) {
  quiet();
  try {
    Venue venue;
    // Alternating, so that the growing tables weigh on both alike.
    std::vector<double> ordered, plain;
    for (auto _ : state) {
      // Twenty pairs within the single iteration that main() asks for. The library's own time for
      // that iteration covers both sides together, so the counters below are the figures to read.
      for (int i = 0; i < 20; ++i) {
        double start = bench::cpu_seconds();
        venue.against_order();
        ordered.push_back(bench::cpu_seconds() - start);
        start = bench::cpu_seconds();
        venue.plain();
        plain.push_back(bench::cpu_seconds() - start);
      }
    }
    // Medians, so that one slow round, such as a write to disk, does not move the figure.
    state.counters["order_ms"] = bench::median(ordered) * 1e3;
    state.counters["plain_ms"] = bench::median(plain) * 1e3;
    state.counters["vs_plain"] = bench::median(ordered) / bench::median(plain);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must stay first and at one iteration: benchmarks run by default in the order they are
  // registered, and the ones below would leave the documents already checked.
  benchmark::RegisterBenchmark("BM_PurchasingBookCold", BM_PurchasingBookCold)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PurchasingBook", BM_PurchasingBook)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PurchasingBookDecoded", BM_PurchasingBookDecoded)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReceiveAgainstOrder", BM_ReceiveAgainstOrder)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
