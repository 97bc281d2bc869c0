#include "engine/customer_feed.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>

#include <SQLiteCpp/SQLiteCpp.h>

#include "config/tax.hpp"
#include "engine/customers/customers.hpp"
#include "engine/engine.hpp"
#include "engine/payload.hpp"
#include "erasure/redact.hpp"
#include "queries/customers.hpp"
#include "queries/order_totals.hpp"
#include "util/try.hpp"

namespace corvanto::customers {

db::Result<std::vector<records::Event>> outbox(SQLite::Database& conn, std::int64_t after_epoch, std::int64_t after_seq,
                                               std::int64_t limit) {
  if (limit < 1) return std::vector<records::Event>{};
  std::optional<SQLite::Statement> q;
  // An erasure's origin is read in its plain form and in its one-key object form. The cursor as a
  // row value and the type list as the feed's partial index states it let each page start at the
  // cursor among the customer events alone, rather than scan the log from its beginning.
  TRY(db::guard([&] {
    q.emplace(conn,
              "SELECT e.epoch, e.seq, e.event_id, e.command_id, e.business_date, e.type, e.v, e.order_id, e.payload, "
              "e.created_at FROM order_events e "
              "WHERE (e.epoch, e.seq) > (?1, ?2) "
              "AND e.type IN ('customer.created', 'customer.updated', 'customer.archived', 'customer.erased') "
              "AND (e.type <> 'customer.erased' OR json_extract(e.payload, '$.origin') = 'local' "
              "OR json_type(e.payload, '$.origin.local') IS NOT NULL) "
              "AND (e.type = 'customer.erased' OR COALESCE(json_extract(e.payload, '$.customerId'), '') "
              "NOT IN (SELECT id FROM customers WHERE erased_at IS NOT NULL)) "
              "ORDER BY e.epoch, e.seq LIMIT ?3");
    q->bind(1, after_epoch);
    q->bind(2, after_seq);
    q->bind(3, limit);
  }));
  return engine::rows_to_events(*q);
}

db::Result<std::vector<records::CustomerOrderDue>> orders_due(SQLite::Database& conn, std::int64_t after_epoch,
                                                              std::int64_t after_seq, std::int64_t limit) {
  return db::guard([&] {
    std::vector<records::CustomerOrderDue> due;
    if (limit < 1) return due;
    SQLite::Statement q(conn,
                        "SELECT e.epoch, e.seq, e.order_id FROM order_events e JOIN orders o ON o.id = e.order_id "
                        "WHERE e.type IN (?1, ?2, ?3, ?4, ?5) AND (e.epoch, e.seq) > (?6, ?7) "
                        "AND o.customer_id IS NOT NULL AND o.customer_id <> '' "
                        "AND o.customer_id NOT IN (SELECT id FROM customers WHERE erased_at IS NOT NULL) "
                        "ORDER BY e.epoch, e.seq LIMIT ?8");
    int i = 0;
    for (const char* kind : {"order.closed", "order.voided", "order.written_off", "refund.applied", "return.applied"})
      q.bind(++i, kind);
    q.bind(6, after_epoch);
    q.bind(7, after_seq);
    q.bind(8, limit);
    while (q.executeStep()) {
      records::CustomerOrderDue row{q.getColumn(0).getInt64(), q.getColumn(1).getInt64(), q.getColumn(2).getString(), 0};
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
  summary.discount_minor = std::max<std::int64_t>(0, lines_total - TRY(::corvanto::queries::order_items_net(conn, order_id)));
  summary.total_minor = TRY(::corvanto::queries::order_total(conn, order_id));
  summary.refunded_minor = TRY(::corvanto::queries::order_refunded(conn, order_id));
  // An order stamped before orders carried their currency was taken in the venue's.
  if (!summary.currency) summary.currency = TRY(::corvanto::config::money_stamp(conn)).currency;
  if (summary.currency && !summary.currency_digits)
    summary.currency_digits = ::corvanto::config::usual_minor_digits(*summary.currency);
  return head;
}

}  // namespace corvanto::customers

namespace corvanto::engine {

Result<std::vector<records::Event>> Engine::customer_outbox(std::int64_t after_epoch, std::int64_t after_seq,
                                                            std::int64_t limit) {
  auto guard = lock();
  return TRY(::corvanto::customers::outbox(guard->conn, after_epoch, after_seq, limit));
}

Result<std::vector<records::CustomerOrderDue>> Engine::customer_orders_due(std::int64_t after_epoch,
                                                                           std::int64_t after_seq,
                                                                           std::int64_t limit) {
  auto guard = lock();
  return TRY(::corvanto::customers::orders_due(guard->conn, after_epoch, after_seq, limit));
}

Result<std::optional<records::CustomerOrderSummary>> Engine::customer_order_summary(const std::string& order_id) {
  auto guard = lock();
  return TRY(::corvanto::customers::order_summary(guard->conn, order_id));
}

namespace {

// The record's details as the register compares them: a VAT treatment left out is "standard".
records::Json compared_fields(records::CustomerFields fields) {
  if (!fields.vat_treatment) fields.vat_treatment = "standard";
  return records::to_json(fields);
}

}  // namespace

Result<std::vector<records::Event>> Engine::apply_customer_sync(const std::vector<records::CustomerSyncChange>& changes) {
  // Read before the engine lock: the register's own lock is never taken under it.
  std::set<std::string> registered;
  {
    auto held = erasures_.lock();
    if (*held)
      for (const auto& entry : (*held)->entries()) registered.insert(entry.customer_id);
  }
  std::vector<records::Event> stored;
  {
    auto guard = lock();
    auto& state = *guard;
    auto& conn = state.conn;
    CommandScope scope(state);
    TRY(scope.begin());
    const auto now = now_();
    std::optional<std::string> date;
    const auto business_date = [&]() -> Result<std::string> {
      if (!date) date = TRY(read_business_clock(conn, state.statements)).date_of(now);
      return *date;
    };
    Drafts drafts;
    std::set<std::string> erased_in_batch;
    const auto erase = [&](const std::string& customer_id) -> Result<void> {
      if (!erased_in_batch.insert(customer_id).second) return {};
      auto more = TRY(customers::erasure_drafts(conn, customer_id, records::ErasureOrigin::backoffice, std::nullopt,
                                                TRY(business_date())));
      std::ranges::move(more, std::back_inserter(drafts));
      return {};
    };
    for (const auto& change : changes) {
      if (const auto* record = std::get_if<records::CustomerSyncRecord>(&change.change)) {
        if (TRY(::corvanto::erasure::is_erased(conn, record->customer_id)) || registered.contains(record->customer_id)) continue;
        const auto known = TRY(::corvanto::queries::customer_by_id(conn, record->customer_id));
        if (known && !known->merged_into && known->view.archived == record->archived &&
            compared_fields(known->view.fields) == compared_fields(record->fields))
          continue;
        drafts.push_back(draft(std::nullopt, records::CustomerSyncedPayload{record->customer_id, record->fields,
                                                                            record->archived, record->revision}));
      } else if (const auto* merged = std::get_if<records::CustomerSyncMerged>(&change.change)) {
        const auto known = TRY(::corvanto::queries::customer_by_id(conn, merged->customer_id));
        if (!known || known->merged_into == merged->merged_into) continue;
        drafts.push_back(draft(std::nullopt, records::CustomerMergedPayload{merged->customer_id, merged->merged_into,
                                                                            merged->revision}));
        // A guest merged into an erased one is erased with it.
        if (TRY(::corvanto::erasure::is_erased(conn, merged->merged_into)) && !TRY(::corvanto::erasure::is_erased(conn, merged->customer_id)))
          TRY(erase(merged->customer_id));
      } else {
        const auto& erased = std::get<records::CustomerSyncErased>(change.change);
        const auto known = TRY(::corvanto::queries::customer_by_id(conn, erased.customer_id));
        if (known && !TRY(::corvanto::erasure::is_erased(conn, erased.customer_id))) TRY(erase(erased.customer_id));
      }
    }
    if (drafts.empty()) return stored;
    stored = TRY(store_as_system(scope, live_, TRY(business_date()), std::move(drafts), now));
  }
  note_erasures(stored);
  return stored;
}

}  // namespace corvanto::engine
