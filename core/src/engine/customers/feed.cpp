/*
 * Selects what is to leave the venue about its customers: pages of the event log, and single
 * orders condensed into a summary. outbox and orders_due take the same (epoch, seq) cursor and
 * answer in that order, so a caller moves on by passing the last pair it received. orders_due
 * gives only the order's id and a revision; order_summary builds the summary from the order's
 * current rows, not from the event. It can answer none for an order just listed, since it tests
 * the order's status and orders_due does not.
 */
#include "engine/customers/feed.hpp"

#include <algorithm>
#include <optional>

#include <SQLiteCpp/SQLiteCpp.h>

#include "config/tax.hpp"
#include "engine/event_rows.hpp"
#include "queries/customers.hpp"
#include "queries/order_totals.hpp"
#include "util/try.hpp"

namespace corvanto::customers {

// An erasure skips the erased-customer test, since its own customer may already be in that set and
// it would then be withheld too. A payload without customerId is compared as empty text, because
// NULL NOT IN a filled list is NULL and would drop the row.
db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit) {
  // An erasure's origin is read in its plain form and in its one-key object form. The cursor as a
  // row value and the type list as the feed's partial index states it let each page start at the
  // cursor among the customer events alone, rather than scan the log from its beginning.
  return engine::select_events_after(
      conn,
      "SELECT e.epoch, e.seq, e.event_id, e.command_id, e.business_date, e.type, e.v, e.order_id, e.payload, "
      "e.created_at FROM order_events e "
      "WHERE (e.epoch, e.seq) > (?1, ?2) "
      "AND (e.type IN ('customer.created', 'customer.updated') OR "
      "e.type IN ('customer.archived', 'customer.erased')) "
      "AND (e.type <> 'customer.erased' OR json_extract(e.payload, '$.origin') = 'local' "
      "OR json_type(e.payload, '$.origin.local') IS NOT NULL) "
      "AND (e.type = 'customer.erased' OR COALESCE(json_extract(e.payload, '$.customerId'), '') "
      "NOT IN (SELECT id FROM customers WHERE erased_at IS NOT NULL)) "
      "ORDER BY e.epoch, e.seq LIMIT ?3",
      after_epoch, after_seq, limit);
}

db::Result<std::vector<records::CustomerOrderDue>> orders_due(SQLite::Database& conn, std::int64_t after_epoch,
                                                              std::int64_t after_seq, std::int64_t limit) {
  return db::guard([&] {
    std::vector<records::CustomerOrderDue> due;
    // SQLite takes a negative LIMIT as no limit, so without this test -1 would return all of the
    // log after the cursor.
    if (limit < 1) return due;
    SQLite::Statement q(conn,
                        "SELECT e.epoch, e.seq, e.order_id FROM order_events e JOIN orders o ON o.id = e.order_id "
                        "WHERE e.type IN (?1, ?2, ?3, ?4, ?5) AND (e.epoch, e.seq) > (?6, ?7) "
                        "AND o.customer_id IS NOT NULL AND o.customer_id <> '' "
                        "AND o.customer_id NOT IN (SELECT id FROM customers WHERE erased_at IS NOT NULL) "
                        "ORDER BY e.epoch, e.seq LIMIT ?8");
    int i = 0;
    // Fills ?1 to ?5. The cursor and the limit have the fixed numbers 6 to 8, so a sixth kind
    // means renumbering them both in the SQL and below.
    for (const char* kind : {"order.closed", "order.voided", "order.written_off", "refund.applied", "return.applied"})
      q.bind(++i, kind);
    q.bind(6, after_epoch);
    q.bind(7, after_seq);
    q.bind(8, limit);
    while (q.executeStep()) {
      records::CustomerOrderDue row{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), q.getColumn(2).getString(), 0};
      // One number that sorts as the pair does while seq stays below 1,000,000,000: epoch 2 with
      // seq 15 gives 2000000015.
      row.revision = row.epoch * 1'000'000'000 + row.seq;
      due.push_back(std::move(row));
    }
    return due;
  });
}

namespace {

std::optional<std::string> text_or_none(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getString();
}

}  // namespace

db::Result<std::optional<records::CustomerOrderSummary>> order_summary(SQLite::Database& conn,
                                                                       const std::string& order_id) {
  using Summary = std::optional<records::CustomerOrderSummary>;
  auto head = TRY(db::guard([&]() -> Summary {
    SQLite::Statement q(conn,
                        "SELECT customer_id, business_date, COALESCE(closed_at, ''), channel, status, currency, "
                        "currency_digits FROM orders WHERE id = ?1 AND customer_id IS NOT NULL AND customer_id <> '' "
                        "AND status IN ('closed', 'voided', 'written_off')");
    q.bind(1, order_id);
    if (!q.executeStep()) return std::nullopt;
    records::CustomerOrderSummary s;
    s.order_id = order_id;
    s.customer_id = q.getColumn(0).getString();
    s.business_date = q.getColumn(1).getString();
    s.closed_at = q.getColumn(2).getString();
    s.channel = q.getColumn(3).getString();
    s.status = q.getColumn(4).getString();
    s.currency = text_or_none(q.getColumn(5));
    if (!q.getColumn(6).isNull()) s.currency_digits = q.getColumn(6).getInt64();
    return s;
  }));
  if (!head) return head;
  auto& summary = *head;
  std::int64_t lines_total = 0;
  TRY(db::guard([&] {
    // Quantities are in thousandths: a row with qty 2 and no qty_milli reads as 2000. The id
    // settles lines created at the same moment, which keeps their order stable.
    SQLite::Statement q(conn,
                        "SELECT catalog_item_id, name, COALESCE(qty_milli, qty * 1000), line_total_minor "
                        "FROM order_items WHERE order_id = ?1 AND status <> 'voided' ORDER BY created_at, id");
    q.bind(1, order_id);
    while (q.executeStep()) {
      records::CustomerOrderLine line;
      line.product_id = text_or_none(q.getColumn(0));
      if (line.product_id && line.product_id->empty()) line.product_id.reset();
      line.name = q.getColumn(1).getString();
      line.quantity = q.getColumn(2).getInt64();
      line.line_total_minor = q.getColumn(3).getInt64();
      lines_total += line.line_total_minor;
      summary.lines.push_back(std::move(line));
    }
  }));
  // The discount is how far the lines' sum lies above the net: lines of 2500 against a net of 2200
  // give 300. A net above the sum gives 0, not a negative discount.
  summary.discount_minor = std::max<std::int64_t>(0, lines_total - TRY(::corvanto::queries::order_items_net(conn, order_id)));
  summary.total_minor = TRY(::corvanto::queries::order_total(conn, order_id));
  summary.refunded_minor = TRY(::corvanto::queries::order_refunded(conn, order_id));
  // An order stamped before orders carried their currency was taken in the venue's.
  if (!summary.currency) summary.currency = TRY(::corvanto::config::money_stamp(conn)).currency;
  // Runs after the venue's currency is filled in, so that one gets its digits too. Digits stored
  // on the order are kept.
  if (summary.currency && !summary.currency_digits)
    summary.currency_digits = ::corvanto::config::usual_minor_digits(*summary.currency);
  return head;
}

}  // namespace corvanto::customers
