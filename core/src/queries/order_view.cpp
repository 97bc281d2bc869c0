/*
 * Reads one order and all its parts into an `OrderView` over a single connection. The header goes
 * first, since it decides whether anything else is read and tells the line query whether to look
 * for returns. Lines are sorted and reduced to one row each in memory, and only then are modifiers
 * attached to them by position. Discounts, tenders and charges follow, and the paid and cash-due
 * figures are worked out last from what was read. The two public functions share this path and
 * differ in how the statements are kept.
 */
#include "queries/order_view.hpp"

#include <algorithm>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "config/rows.hpp"
#include "config/money.hpp"
#include "config/store.hpp"
#include "queries/order_columns.hpp"
#include "queries/order_totals.hpp"
#include "queries/prepared.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {
namespace {

// The column order is a contract with `header_row`, which reads by number: the shared head fills 0
// to 13, the platform is 14, the total 41 and the returns flag 42. A column added in the middle
// shifts all the numbers after it. The external order is fetched by scalar subqueries, so an order
// without one still gives its row, with nulls.
const std::string& order_header_sql() {
  static const std::string sql = fmt::format(
      "SELECT {}, "
      "(SELECT eo.platform FROM external_orders eo WHERE eo.id = o.external_ref), "
      "(SELECT eo.bridge_venue_id FROM external_orders eo WHERE eo.id = o.external_ref), "
      "o.external_ref, o.opened_by_staff_id, COALESCE(o.served_by_staff_id, o.opened_by_staff_id), "
      "o.closed_by_staff_id, o.opened_at, o.closed_at, o.guest_count, {}, {}, o.age_verified_at, "
      "o.age_verified_method, o.age_verified_min, o.age_verified_by_staff_id, o.customer_id, "
      "o.customer_display_name, o.customer_vat_exempt, o.vat_exemption_basis, "
      "o.vat_exemption_reference, o.vat_exemption_removes_vat, o.vat_exemption_verification, "
      "o.customer_group_id, o.price_list_id, o.rush_at, o.currency, o.currency_digits, {}, "
      "EXISTS (SELECT 1 FROM returns r WHERE r.order_id = o.id) "
      "FROM orders o WHERE o.id = ?1",
      ORDER_HEAD_SQL, NOTE_SQL, CUSTOMER_NOTE_SQL, order_total_expr());
  return sql;
}

// A line fired again sits on a later ticket too: the view keeps its row of the newest ticket, where
// the line stands now. Returns are looked up only on an order that has some. The rows come in no
// order (a sort in SQLite copies every column of every row through a sorter); the view orders the
// lines by when they were added, then by id.
const std::string& order_lines_sql() {
  // ?1 is the order id, ?2 switches the stock lookup and ?3 the returns lookup; a switch at 0
  // gives a constant 0 without touching the table. A line with no milli quantity gets qty * 1000,
  // so 2 becomes 2000. Columns 0 to 24 go to `line_row`, while the last two, 25 and 26, serve only
  // sorting in `read_lines`.
  static const std::string sql = fmt::format(
      "SELECT oi.id, oi.order_id, oi.catalog_item_id, oi.brand, oi.name, oi.name_i18n, oi.qty, "
      "COALESCE(oi.qty_milli, oi.qty * 1000), oi.measure, COALESCE(oi.price_basis, 1), "
      "oi.unit_price_minor, oi.line_total_minor, oi.course, oi.seat, oi.status, oi.note, "
      "CASE WHEN ?2 = 1 THEN EXISTS (SELECT 1 FROM order_item_stock st "
      "WHERE st.order_item_id = oi.id) ELSE 0 END, "
      "CASE WHEN ?3 = 1 THEN COALESCE((SELECT SUM(rl.qty_milli) FROM return_lines rl "
      "WHERE rl.order_item_id = oi.id), 0) ELSE 0 END, "
      "t.fired_at, ti.kitchen_state, t.print_failed_at IS NOT NULL, {}, oi.source, oi.vat_bp, "
      "oi.vat_removed_minor, oi.created_at, ti.rowid "
      "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
      "LEFT JOIN kds_ticket_items ti ON ti.order_item_id = oi.id "
      "LEFT JOIN kds_tickets t ON t.id = ti.ticket_id "
      "WHERE oi.order_id = ?1",
      TO_GO_SQL);
  return sql;
}

// Every modifier of the order's lines in one run, in no order: the view puts each on its line and
// orders a line's modifiers by when they were added, then by id, as each line's own read does.
constexpr const char* kOrderModifiersSql =
    "SELECT m.id, m.modifier_group_id, m.modifier_id, m.name, m.price_delta_minor, m.kind, "
    "m.order_item_id, m.created_at FROM order_items oi "
    "JOIN order_item_modifiers m ON m.order_item_id = oi.id WHERE oi.order_id = ?1";

// Carries the returns flag beside the view, because it steers the line query and is not part of
// the result.
struct OrderHeader {
  OrderView view;
  bool has_returns = false;
};

OrderHeader header_row(const SQLite::Statement& q) {
  OrderView v;
  // Stops the build when the shared head gains or loses a column, since the fixed numbers below
  // would then read the wrong values.
  static_assert(kOrderHeadColumns == 14);  // the columns below follow the head
  read_order_head(q, v);
  v.platform = row::opt_text(q, 14);
  v.platform_venue_id = row::opt_text(q, 15);
  v.external_ref = row::opt_text(q, 16);
  v.opened_by_staff_id = row::text(q, 17);
  v.served_by_staff_id = row::text(q, 18);
  v.closed_by_staff_id = row::opt_text(q, 19);
  v.opened_at = row::text(q, 20);
  v.closed_at = row::opt_text(q, 21);
  v.guest_count = row::opt_int64(q, 22);
  v.note = row::opt_text(q, 23);
  v.customer_note = row::opt_text(q, 24);
  v.age_verified_at = row::opt_text(q, 25);
  v.age_verified_method = row::opt_text(q, 26);
  v.age_verified_min = row::opt_int64(q, 27);
  v.age_verified_by_staff_id = row::opt_text(q, 28);
  v.customer_id = row::opt_text(q, 29);
  v.customer_display_name = row::opt_text(q, 30);
  const auto basis = row::opt_text(q, 32);
  // Either the customer's flag or a stored basis makes the order exempt. A flag without a basis
  // therefore gives `vat_exempt` true with no exemption details, and a basis with the flag off
  // gives both.
  v.vat_exempt = row::flag(q, 31) || basis.has_value();
  if (basis) {
    VatExemptionView exemption{*basis, row::opt_text(q, 33).value_or(""), row::flag(q, 34), {}};
    exemption.verification = row::stored<records::VatExemptionVerification>(row::opt_text(q, 35));
    v.vat_exemption = std::move(exemption);
  }
  v.customer_group_id = row::opt_text(q, 36);
  v.price_list_id = row::opt_text(q, 37);
  v.rush_at = row::opt_text(q, 38);
  v.currency = row::opt_text(q, 39);
  v.currency_digits = row::opt_int64(q, 40);
  v.total_minor = row::int64(q, 41);
  return {std::move(v), row::flag(q, 42)};
}

// Expects the column order of `order_lines_sql` and leaves `modifiers` empty; `read_modifiers`
// fills it later.
OrderItemView line_row(const SQLite::Statement& q) {
  OrderItemView l;
  l.id = row::text(q, 0);
  l.order_id = row::text(q, 1);
  l.catalog_item_id = row::text(q, 2);
  l.brand = row::text(q, 3);
  l.name = row::text(q, 4);
  l.name_i18n = row::opt_text(q, 5);
  l.qty = row::int64(q, 6);
  l.qty_milli = row::int64(q, 7);
  l.measure = row::opt_text(q, 8);
  l.price_basis = row::int64(q, 9);
  l.unit_price_minor = row::int64(q, 10);
  l.line_total_minor = row::int64(q, 11);
  l.course = row::opt_int64(q, 12);
  l.seat = row::opt_int64(q, 13);
  l.status = row::text(q, 14);
  l.note = row::opt_text(q, 15);
  l.moves_stock = row::flag(q, 16);
  l.returned_milli = row::int64(q, 17);
  l.fired_at = row::opt_text(q, 18);
  l.kitchen_state = row::opt_text(q, 19);
  l.ticket_print_failed = row::flag(q, 20);
  l.to_go = row::flag(q, 21);
  l.source = row::opt_text(q, 22);
  l.vat_bp = row::opt_int64(q, 23);
  l.vat_removed_minor = row::int64(q, 24);
  return l;
}

// Returns one view per line, sorted by creation time and then id. A line on two ticket items comes
// as two rows; with rowids 5 and 9 the row of 9 sorts first and is kept, and the row of 5 is
// dropped.
std::vector<OrderItemView> read_lines(SQLite::Statement& q) {
  struct Found {
    std::string created_at;
    std::int64_t ticket = 0;  // the ticket item's rowid; no ticket sorts below every one
    OrderItemView line;
  };
  std::vector<Found> found;
  while (q.executeStep())
    found.push_back({row::text(q, 25), row::opt_int64(q, 26).value_or(0), line_row(q)});
  std::vector<Found*> order;
  order.reserve(found.size());
  // The pointers are taken once `found` has stopped growing, because a later push could move its
  // elements. Sorting pointers also spares moving the large line views around.
  for (auto& f : found) order.push_back(&f);
  std::sort(order.begin(), order.end(), [](const Found* a, const Found* b) {
    if (a->created_at != b->created_at) return a->created_at < b->created_at;
    if (a->line.id != b->line.id) return a->line.id < b->line.id;
    return a->ticket > b->ticket;
  });
  std::vector<OrderItemView> lines;
  lines.reserve(order.size());
  // Comparing with the last kept line is enough: rows of one line share both creation time and id,
  // so the sort puts them side by side.
  for (auto* f : order)
    if (lines.empty() || lines.back().id != f->line.id) lines.push_back(std::move(f->line));
  return lines;
}

// Must run after `items` has its final order, because the modifiers are held by index into it
// until they are sorted. Columns 6 and 7, the line id and creation time, are read here, and the
// rest is left to `modifier_row`.
void read_modifiers(SQLite::Statement& q, const std::string& order_id,
                    std::vector<OrderItemView>& items) {
  struct Found {
    std::size_t line;
    std::string created_at;
    OrderItemModifierView modifier;
  };
  std::vector<Found> found;
  q.bind(1, order_id);
  while (q.executeStep()) {
    const std::string line_id = row::text(q, 6);
    const auto line = std::find_if(items.begin(), items.end(),
                                   [&](const OrderItemView& item) { return item.id == line_id; });
    if (line == items.end()) continue;  // cannot be: the line is the order's
    found.push_back({static_cast<std::size_t>(line - items.begin()), row::text(q, 7), modifier_row(q)});
  }
  // Sorting by line index first and then by time and id lets one pass append each line's modifiers
  // in their final order.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.created_at != b.created_at) return a.created_at < b.created_at;
    return a.modifier.id < b.modifier.id;
  });
  for (auto& f : found) items[f.line].modifiers.push_back(std::move(f.modifier));
}

// Values are placed by position, so this list, the tender query's columns and the members of
// `TenderView` must stay in the same order. Many neighbours share a type, so swapping two of them
// would still compile.
TenderView tender_row(const SQLite::Statement& q) {
  return {row::text(q, 0),      row::opt_text(q, 1),  row::text(q, 2),      row::opt_text(q, 3),
          row::opt_text(q, 4),  row::int64(q, 5),     row::int64(q, 6),     row::int64(q, 7),
          row::int64(q, 8),     row::int64(q, 9),     row::int64(q, 10),    row::opt_text(q, 11),
          row::opt_text(q, 12), row::opt_text(q, 13), row::text(q, 14)};
}

// The total is read with the header, by the shared order-total expression, so the view needs
// no statement of its own for it.
db::Result<std::optional<OrderView>> read_order(Prepared& statements, const std::string& order_id) {
  auto& conn = statements.conn();
  auto header = TRY(db::guard([&]() -> std::optional<OrderHeader> {
    auto& q = statements(order_header_sql());
    q.bind(1, order_id);
    // An unknown id is an empty result, not an error.
    if (!q.executeStep()) return std::nullopt;
    return header_row(q);
  }));
  if (!header) return std::nullopt;
  OrderView view = std::move(header->view);
  // Needed before the line query, which takes it as ?2.
  const bool inventory = TRY(config::read(conn, config::row::inventory_enabled));

  TRY(db::guard([&] {
    auto& lines = statements(order_lines_sql());
    lines.bind(1, order_id);
    lines.bind(2, inventory ? 1 : 0);
    lines.bind(3, header->has_returns ? 1 : 0);
    view.items = read_lines(lines);
    // The lines must already be in the view, since a modifier whose line is not found there is
    // skipped.
    read_modifiers(statements(kOrderModifiersSql), order_id, view.items);

    // Takes all discounts not removed, including those on voided or comped lines, which the order
    // total leaves out.
    auto& discounts = statements(
        "SELECT id, order_item_id, kind, value, amount_minor, reason FROM discounts "
        "WHERE order_id = ?1 AND removed = 0 ORDER BY created_at, id");
    view.discounts = row::all(
        discounts, [&](SQLite::Statement& q) { q.bind(1, order_id); },
        [](const SQLite::Statement& q) {
          return DiscountView{row::text(q, 0),  row::opt_text(q, 1), row::text(q, 2),
                              row::int64(q, 3), row::int64(q, 4),    row::text(q, 5)};
        });

    // The two refund sums stay separate: the first includes the refunds' own cash rounding and the
    // second is that rounding alone. A tender without refunds gets 0 for both.
    auto& tenders = statements(
        "SELECT t.id, t.check_id, t.method, t.method_id, t.platform, t.amount_minor, t.tip_minor, "
        "t.change_minor, t.rounding_minor, "
        "COALESCE((SELECT SUM(r.amount_minor) FROM refunds r WHERE r.original_tender_id = t.id), 0), "
        "COALESCE((SELECT SUM(r.rounding_minor) FROM refunds r "
        "WHERE r.original_tender_id = t.id), 0), "
        "t.fiscal_receipt_ref, t.fiscal_path, t.terminal_receipt_ref, t.created_at "
        "FROM tenders t WHERE t.order_id = ?1 ORDER BY t.created_at, t.id");
    view.tenders = row::all(tenders, [&](SQLite::Statement& q) { q.bind(1, order_id); }, tender_row);
  }));

  // Tips are not counted and refunds are not taken off. A tender of 5000 with 800 change and no
  // rounding adds 4200.
  for (const auto& t : view.tenders) view.paid_minor += tender_net(t.amount_minor, t.change_minor, t.rounding_minor);
  view.charges = TRY(order_charges(statements, order_id));
  const auto step = TRY(config::cash_rounding_step(conn));
  // The difference passed in is negative when more was paid than the order now costs.
  view.cash_due_minor = cash_due(view.total_minor - view.paid_minor, step);
  return view;
}

}  // namespace

db::Result<std::optional<OrderView>> get_order(SQLite::Database& conn,
                                               const std::string& order_id) {
  // No cache is handed over, so the statements are prepared for this read alone.
  Prepared statements(conn, nullptr);
  return read_order(statements, order_id);
}

db::Result<std::optional<OrderView>> get_order(SQLite::Database& conn, const std::string& order_id,
                                               db::StatementCache& kept) {
  // The settings the view reads are kept with its own statements, unless the engine keeps them.
  std::optional<db::ActiveStatements> settings;
  // Created only when the connection has no active statements yet. It lives in the function's
  // scope so that it is still there while `read_order` reads the settings.
  if (!db::ActiveStatements::for_connection(conn)) settings.emplace(conn, kept);
  Prepared statements(conn, &kept);
  return read_order(statements, order_id);
}

}  // namespace corvanto::queries
