// Closing an order: the command, and the close step a settling tender shares.
#include "engine/payments/tender_close.hpp"

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/money.hpp"
#include "config/store.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/orders/orders.hpp"
#include "queries/order_totals.hpp"
#include "engine/payments/receipt_number.hpp"
#include "queries/stock/draws.hpp"
#include "util/try.hpp"

namespace corvanto::engine::payments {

namespace {

std::int64_t close_count(SQLite::Database& conn, const char* sql, const std::string& order_id) {
  SQLite::Statement q(conn, sql);
  q.bind(1, order_id);
  q.executeStep();
  return q.getColumn(0).getInt64();
}

Drafts voided_as(const std::string& order_id, const char* reason, const std::string& actor) {
  const records::OrderVoidedPayload voided{reason, actor, std::nullopt};
  Drafts drafts;
  drafts.push_back(draft(order_id, voided));
  return drafts;
}

// What the order may be paid above its total: a cash tender that covers the rest without reaching
// its rounded figure pays up to half a rounding step over.
Result<std::int64_t> overpayment_allowed(SQLite::Database& conn, const std::string& order_id,
                                         bool settled_in_cash) {
  const auto step = TRY(config::cash_rounding_step(conn));
  if (!step) return 0;
  if (!settled_in_cash)
    settled_in_cash = TRY(db::guard([&] {
      return close_count(conn,
                         "SELECT COUNT(*) FROM tenders WHERE order_id = ?1 AND method = 'cash'",
                         order_id) > 0;
    }));
  return settled_in_cash ? *step / 2 : 0;
}

}  // namespace

Result<Drafts> close_step(Context& ctx, const std::string& order_id, std::int64_t closing_total,
                          std::int64_t paid, bool settled_in_cash, std::int64_t order_total) {
  if (paid < closing_total)
    return std::unexpected(invariant(
        fmt::format("order not fully tendered: {} of {} minor units", paid, closing_total)));
  // Money taken above the total (a line voided after a payment) goes back before the order
  // closes, or the receipt and the day would show more paid than sold.
  if (paid - closing_total > TRY(overpayment_allowed(ctx.conn, order_id, settled_in_cash)))
    return std::unexpected(
        invariant(fmt::format("order is overpaid: {} of {} minor units \u2014 refund {} first",
                              paid, closing_total, paid - closing_total)));
  records::OrderClosedPayload closed;
  closed.total_minor = closing_total;
  closed.closed_by_staff_id = ctx.actor();
  if (const auto receipt = TRY(receipt_number::mint(ctx.conn, order_id))) {
    closed.receipt_number = receipt->number;
    closed.receipt_series = receipt->series;
  }
  closed.line_costs = TRY(orders::costs_at_close(ctx.conn, order_id));
  closed.closed_on_device_id = ctx.device();
  closed.closed_on_master = orders::closed_on_master(ctx.conn, ctx.command);

  Drafts drafts;
  drafts.push_back(draft(order_id, closed));
  auto earned = TRY(loyalty::earn_at_close(ctx, order_id, order_total));
  std::ranges::move(earned, std::back_inserter(drafts));
  return drafts;
}

Result<Drafts> order_close(Context& ctx, const records::OrderClosePayload& payload) {
  const std::string& order_id = payload.order_id;
  TRY(orders::require_open_order(ctx.conn, order_id));
  struct Use {
    std::int64_t live_lines = 0;
    std::int64_t tenders = 0;
  };
  const auto use = TRY(db::guard([&] {
    return Use{close_count(ctx.conn,
                           "SELECT COUNT(*) FROM order_items WHERE order_id = ?1 AND "
                           "status <> 'voided'",
                           order_id),
               close_count(ctx.conn, "SELECT COUNT(*) FROM tenders WHERE order_id = ?1", order_id)};
  }));
  // A part of a split bill owes its part whatever it holds: it closes paid, never voided as unused.
  const bool unused = use.tenders == 0 && !TRY(orders::part_of_split_bill(ctx.conn, order_id));
  if (unused && use.live_lines == 0) return voided_as(order_id, "empty", ctx.actor());
  if (unused) {
    const auto tickets = TRY(db::guard([&] {
      return close_count(ctx.conn, "SELECT COUNT(*) FROM kds_tickets WHERE order_id = ?1",
                         order_id);
    }));
    if (tickets == 0) return voided_as(order_id, "abandoned", ctx.actor());
  }
  const std::int64_t total = TRY(queries::order_total(ctx.conn, order_id));
  const std::int64_t paid = TRY(orders::order_paid(ctx.conn, order_id));
  return close_step(ctx, order_id, total, paid, false, total);
}

}  // namespace corvanto::engine::payments
