/*
 * Reads pre-orders from SQLite at three depths: whole views with lines, deposits and held amount,
 * light rows for a list, and quantities to make summed per item for one day. Both list readers get
 * their WHERE and ORDER BY from one filter builder, so they select and sort alike. Whole views are
 * built in two steps: a row mapper sets the columns of the pre-order itself, then a fill step uses
 * the id it set to query the rest. The production list runs on top of the whole views. Column
 * lists and mappers are tied by position alone, so the two have to change together.
 */
#include "queries/pre_orders.hpp"

#include <algorithm>
#include <string>

#include "queries/business_days.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

const char* const PRE_ORDER_COLUMNS =
    "id, number, customer_id, customer_name, customer_phone, pickup_at, note, "
    "deposit_note_minor, deposit_note, total_minor, status, order_id, price_list_id, reason, "
    "created_by_staff_id, created_at, updated_at";

// Columns are read by index, so inserting one in the middle of PRE_ORDER_COLUMNS shifts each later
// index here. Several neighbours are text, and a swap between them would still compile and run.
PreOrderView pre_order_row(const SQLite::Statement& q) {
  PreOrderView v;
  v.pre_order_id = row::text(q, 0);
  v.number = row::int64(q, 1);
  v.fields.customer_id = row::opt_text(q, 2);
  v.fields.customer_name = row::text(q, 3);
  v.fields.customer_phone = row::opt_text(q, 4);
  v.fields.pickup_at = row::text(q, 5);
  v.fields.note = row::opt_text(q, 6);
  v.fields.deposit_note_minor = row::opt_int64(q, 7);
  v.fields.deposit_note = row::opt_text(q, 8);
  v.total_minor = row::int64(q, 9);
  v.status = row::text(q, 10);
  v.order_id = row::opt_text(q, 11);
  v.price_list_id = row::opt_text(q, 12);
  v.reason = row::opt_text(q, 13);
  v.created_by_staff_id = row::text(q, 14);
  v.created_at = row::text(q, 15);
  v.updated_at = row::text(q, 16);
  return v;
}

namespace {

constexpr const char* kLinesSql =
    "SELECT brand, catalog_item_id, name, qty, qty_milli, measure, price_basis, "
    "unit_price_minor, modifiers, line_total_minor, note FROM pre_order_lines "
    "WHERE pre_order_id = ?1 ORDER BY position";
constexpr const char* kDepositsSql =
    "SELECT id, kind, method, method_id, amount_minor, business_date, session_id, staff_id, "
    "approved_by_staff_id, reason, created_at FROM pre_order_deposits WHERE pre_order_id = ?1 "
    "ORDER BY created_at, id";
// The deposit a pre-order holds: what was taken less what was returned, kept or applied.
#define HELD_MINOR_SUM "COALESCE(SUM(CASE WHEN kind = 'taken' THEN amount_minor ELSE -amount_minor END), 0)"
// SUM over no rows is NULL in SQL, which COALESCE turns into 0. With 5000 taken, 1000 returned and
// 4000 applied, the sum is 5000 - 1000 - 4000 = 0. An aggregate without GROUP BY yields exactly
// one row even for an unknown id.
constexpr const char* kHeldSql =
    "SELECT " HELD_MINOR_SUM " FROM pre_order_deposits WHERE pre_order_id = ?1";

// The three reads that complete a view, prepared once for every pre-order of one call.
struct FillStatements {
  SQLite::Statement lines;
  SQLite::Statement deposits;
  SQLite::Statement held;
  explicit FillStatements(SQLite::Database& conn)
      : lines(conn, kLinesSql), deposits(conn, kDepositsSql), held(conn, kHeldSql) {}
};

// NULL gives an empty list, and the literal text "[]" returns before any parsing. The character
// tests short-circuit, so a text shorter than two characters stops at its terminator and is not
// read past it.
std::vector<records::ItemModifier> stored_modifiers(const SQLite::Statement& q, int column) {
  if (q.getColumn(column).isNull()) return {};
  const char* text = q.getColumn(column).getText();
  if (text[0] == '[' && text[1] == ']' && text[2] == 0) return {};  // most lines have none
  return row::stored<std::vector<records::ItemModifier>>(std::string(text))
      .value_or(std::vector<records::ItemModifier>{});
}

records::PreOrderLine pre_order_line(const SQLite::Statement& q) {
  records::PreOrderLine line;
  line.brand = row::text(q, 0);
  line.catalog_item_id = row::text(q, 1);
  line.name = row::text(q, 2);
  line.qty = row::int64(q, 3);
  line.qty_milli = row::opt_int64(q, 4);
  line.measure = row::opt_text(q, 5);
  line.price_basis = row::opt_int64(q, 6);
  line.unit_price_minor = row::int64(q, 7);
  line.modifiers = stored_modifiers(q, 8);
  line.line_total_minor = row::int64(q, 9);
  line.note = row::opt_text(q, 10);
  return line;
}

// The caller passes in the prepared statement, so one compiled query can serve many ids; this and
// the other two readers only bind a new id to it.
std::vector<records::PreOrderLine> read_lines(SQLite::Statement& q, const std::string& id) {
  return row::all(q, [&](SQLite::Statement& s) { s.bind(1, id); }, pre_order_line);
}

std::vector<PreOrderDepositView> read_deposits(SQLite::Statement& q, const std::string& id) {
  return row::all(q, [&](SQLite::Statement& s) { s.bind(1, id); }, [](const SQLite::Statement& s) {
    // Positional initialisation: the order of the columns in kDepositsSql, of these arguments and
    // of the members of PreOrderDepositView must agree.
    return PreOrderDepositView{row::text(s, 0),     row::text(s, 1),     row::opt_text(s, 2),
                               row::opt_text(s, 3), row::int64(s, 4),    row::text(s, 5),
                               row::opt_text(s, 6), row::text(s, 7),     row::opt_text(s, 8),
                               row::opt_text(s, 9), row::text(s, 10)};
  });
}

std::int64_t read_held(SQLite::Statement& q, const std::string& id) {
  // When the statement is reused it still stands on the row of the previous pre-order, and SQLite
  // refuses to bind to a statement that has been stepped and not reset.
  q.reset();
  q.bind(1, id);
  // The result of the step needs no check for a missing row, because the aggregate always returns
  // one.
  q.executeStep();
  return q.getColumn(0).getInt64();
}

// The view must already carry its pre_order_id, as all three queries are keyed on it. Lines,
// deposits and held amount are replaced, not added to.
void fill_with(FillStatements& s, PreOrderView& view) {
  view.lines = read_lines(s.lines, view.pre_order_id);
  view.deposits = read_deposits(s.deposits, view.pre_order_id);
  view.held_minor = read_held(s.held, view.pre_order_id);
}

}  // namespace

db::Result<std::vector<records::PreOrderLine>> pre_order_lines(SQLite::Database& conn,
                                                               const std::string& pre_order_id) {
  return db::guard([&] {
    SQLite::Statement q(conn, kLinesSql);
    return read_lines(q, pre_order_id);
  });
}

db::Result<std::vector<PreOrderDepositView>> pre_order_deposit_rows(
    SQLite::Database& conn, const std::string& pre_order_id) {
  return db::guard([&] {
    SQLite::Statement q(conn, kDepositsSql);
    return read_deposits(q, pre_order_id);
  });
}

db::Result<std::int64_t> pre_order_held(SQLite::Database& conn, const std::string& pre_order_id) {
  return db::guard([&] {
    SQLite::Statement q(conn, kHeldSql);
    return read_held(q, pre_order_id);
  });
}

// Compiles the three statements for a single view; a loop over many views should share one
// FillStatements, as pre_orders does.
db::Result<void> fill_pre_order(SQLite::Database& conn, PreOrderView& view) {
  return db::guard([&] {
    FillStatements s(conn);
    fill_with(s, view);
  });
}

namespace {

// The list's filters, each only when given, as a WHERE clause over `pre_orders` with its
// parameters in order, and the list's order.
struct Filter {
  std::string sql;
  // Points at the caller's strings without copying them, so a Filter must not outlive the
  // arguments given to listed. Entry i belongs to placeholder ?i+1, since SQLite counts parameters
  // from 1.
  std::vector<const std::string*> bound;
  void bind(SQLite::Statement& q) const {
    for (std::size_t i = 0; i < bound.size(); ++i) q.bind(static_cast<int>(i + 1), *bound[i]);
  }
};

Filter listed(const std::optional<std::string>& status, const std::optional<std::string>& from,
              const std::optional<std::string>& to, const std::optional<std::string>& customer_id) {
  Filter f;
  auto add = [&](const std::optional<std::string>& value, const char* clause) {
    if (!value) return;
    // Pushed before the clause is written, so the new size is both the placeholder number and the
    // test for the first clause. With only status and to given, the text becomes " WHERE status =
    // ?1 AND pickup_at < ?2 ORDER BY pickup_at, number".
    f.bound.push_back(&*value);
    f.sql += std::string(f.bound.size() == 1 ? " WHERE " : " AND ") + clause + "?" +
             std::to_string(f.bound.size());
  };
  add(status, "status = ");
  add(from, "pickup_at >= ");
  add(to, "pickup_at < ");
  add(customer_id, "customer_id = ");
  f.sql += " ORDER BY pickup_at, number";
  return f;
}

// Ends at the table name so that the filter text can be appended directly. The filter's
// unqualified column names resolve to pre_orders, the only table in the outer FROM.
constexpr const char* kRowSql =
    "SELECT id, number, customer_name, pickup_at, deposit_note_minor, total_minor, status, "
    "(SELECT " HELD_MINOR_SUM " FROM pre_order_deposits d WHERE d.pre_order_id = p.id), "
    "(SELECT COUNT(*) FROM pre_order_lines l WHERE l.pre_order_id = p.id) FROM pre_orders p";
#undef HELD_MINOR_SUM
constexpr const char* kFirstLinesSql =
    "SELECT qty, name FROM pre_order_lines WHERE pre_order_id = ?1 ORDER BY position LIMIT 2";

}  // namespace

db::Result<std::vector<PreOrderView>> pre_orders(SQLite::Database& conn,
                                                 const std::optional<std::string>& status,
                                                 const std::optional<std::string>& from,
                                                 const std::optional<std::string>& to,
                                                 const std::optional<std::string>& customer_id) {
  return db::guard([&] {
    const Filter filter = listed(status, from, to, customer_id);
    SQLite::Statement q(conn, std::string("SELECT ") + PRE_ORDER_COLUMNS + " FROM pre_orders" +
                                  filter.sql);
    filter.bind(q);
    std::vector<PreOrderView> out;
    while (q.executeStep()) out.push_back(pre_order_row(q));
    // Prepared after the main query has been read to its end, then reused for each view, so a list
    // of n pre-orders costs 3n small queries but only three compilations.
    FillStatements fill(conn);
    for (auto& view : out) fill_with(fill, view);
    return out;
  });
}

db::Result<std::vector<PreOrderRow>> pre_order_rows(SQLite::Database& conn,
                                                    const std::optional<std::string>& status,
                                                    const std::optional<std::string>& from,
                                                    const std::optional<std::string>& to,
                                                    const std::optional<std::string>& customer_id) {
  return db::guard([&] {
    const Filter filter = listed(status, from, to, customer_id);
    SQLite::Statement q(conn, kRowSql + filter.sql);
    filter.bind(q);
    // A second statement, stepped while q is still in the middle of its rows; each statement keeps
    // its own cursor.
    SQLite::Statement lines(conn, kFirstLinesSql);
    std::vector<PreOrderRow> out;
    while (q.executeStep()) {
      PreOrderRow r;
      r.pre_order_id = row::text(q, 0);
      r.number = row::int64(q, 1);
      r.customer_name = row::text(q, 2);
      r.pickup_at = row::text(q, 3);
      r.deposit_note_minor = row::opt_int64(q, 4);
      r.total_minor = row::int64(q, 5);
      r.status = row::text(q, 6);
      r.held_minor = row::int64(q, 7);
      r.line_count = row::int64(q, 8);
      // Without lines the extra query is skipped and first_lines stays empty. line_count is the
      // full count, so a pre-order of five lines shows 5 here beside two first_lines.
      if (r.line_count > 0)
        r.first_lines = row::all(lines, [&](SQLite::Statement& s) { s.bind(1, r.pre_order_id); },
                                 [](const SQLite::Statement& s) {
                                   return PreOrderRowLine{row::int64(s, 0), row::text(s, 1)};
                                 });
      out.push_back(std::move(r));
    }
    return out;
  });
}

db::Result<std::optional<PreOrderView>> pre_order(SQLite::Database& conn,
                                                  const std::string& pre_order_id) {
  // The return type is spelled out because the lambda returns both nullopt and a view, which could
  // not be deduced as one type. An unknown id is thus a successful empty result, not an error.
  auto view = TRY(db::guard([&]() -> std::optional<PreOrderView> {
    SQLite::Statement q(conn,
                        std::string("SELECT ") + PRE_ORDER_COLUMNS + " FROM pre_orders WHERE id = ?1");
    q.bind(1, pre_order_id);
    if (!q.executeStep()) return std::nullopt;
    return pre_order_row(q);
  }));
  if (view) TRY(fill_pre_order(conn, *view));
  return view;
}

db::Result<std::vector<PreOrderProductionRow>> pre_order_production(SQLite::Database& conn,
                                                                    const std::string& day) {
  const auto window = TRY(venue_day_window(conn, day));
  if (!window) return std::vector<PreOrderProductionRow>{};
  // The window's end is exclusive, so a pickup exactly at that instant belongs to the next window.
  const auto open = TRY(pre_orders(conn, std::string("open"), window->start, window->end,
                                   std::nullopt));
  std::vector<PreOrderProductionRow> rows;
  for (const auto& pre_order : open) {
    for (const auto& line : pre_order.lines) {
      PreOrderProductionSource source{pre_order.pre_order_id, pre_order.number,
                                      pre_order.fields.pickup_at, pre_order.fields.customer_name,
                                      line.qty, line.qty_milli, line.modifiers, line.note,
                                      pre_order.fields.note};
      // Lines merge on brand and item id alone; name and measure are kept from the first line met,
      // which comes from the earliest pickup.
      auto found = std::ranges::find_if(rows, [&](const PreOrderProductionRow& r) {
        return r.brand == line.brand && r.catalog_item_id == line.catalog_item_id;
      });
      if (found != rows.end()) {
        found->qty += line.qty;
        // Stays empty until some line carries a value: none, then 1500, then none, then 500 gives
        // 2000.
        if (line.qty_milli) found->qty_milli = found->qty_milli.value_or(0) + *line.qty_milli;
        found->sources.push_back(std::move(source));
      } else {
        rows.push_back({line.brand, line.catalog_item_id, line.name, line.qty, line.qty_milli,
                        line.measure, {std::move(source)}});
      }
    }
  }
  // Names compare byte by byte, so "Zopf" sorts before "apple". Rows equal in name and item id but
  // of different brands keep the order in which they were first met, which is why the sort is
  // stable. Sources inside a row are left in pickup order.
  std::ranges::stable_sort(rows, [](const PreOrderProductionRow& a, const PreOrderProductionRow& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.catalog_item_id < b.catalog_item_id;
  });
  return rows;
}

}  // namespace corvanto::queries
