// Checks of a split bill, and the statuses of a parent order and its children. The lines that move
// between a parent and its children arrive as their own events; nothing here touches lines.
#include "projection/arms.hpp"
#include "projection/stock_sales.hpp"
#include "util/try.hpp"

namespace corvanto::projection::arms {

// Checks are replaced by id and check lines by (check, line), never deleted first: the same event
// applied twice leaves the same rows, and a check that lists one line twice keeps the later share.
Applied order_split(Replay& replay, const Event& event, const records::OrderSplitEventPayload& p) {
  static constexpr const char* check_sql =
      "INSERT OR REPLACE INTO checks (id, order_id, kind, amount_minor, covers, seq, created_at, "
      "customer_id, customer_display_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
  static constexpr const char* line_sql =
      "INSERT OR REPLACE INTO check_lines (check_id, order_item_id, qty, amount_minor) "
      "VALUES (?1, ?2, ?3, ?4)";
  for (const auto& check : p.checks) {
    auto& s = replay.statement(check_sql);
    bind_text(s, 1, check.check_id);
    bind_text(s, 2, *event.order_id);
    bind_text(s, 3, check.kind);
    s.bind(4, static_cast<std::int64_t>(check.amount_minor));
    bind_number(s, 5, check.covers);
    s.bind(6, static_cast<std::int64_t>(check.seq));
    bind_text(s, 7, event.created_at);
    bind_text(s, 8, check.customer_id);
    bind_text(s, 9, check.customer_display_name);
    s.exec();
    for (const auto& line : check.lines) {
      auto& l = replay.statement(line_sql);
      bind_text(l, 1, check.check_id);
      bind_text(l, 2, line.order_item_id);
      l.bind(3, static_cast<std::int64_t>(line.qty));
      l.bind(4, static_cast<std::int64_t>(line.amount_minor));
      l.exec();
    }
  }
  return {};
}

// The order row stays as it is: a bill split into checks is an open order with checks.
Applied order_unsplit(Replay& replay, const Event& event,
                      const records::OrderUnsplitEventPayload&) {
  static constexpr const char* lines_sql =
      "DELETE FROM check_lines WHERE check_id IN (SELECT id FROM checks WHERE order_id = ?1)";
  static constexpr const char* checks_sql = "DELETE FROM checks WHERE order_id = ?1";
  for (const char* sql : {lines_sql, checks_sql}) {
    auto& s = replay.statement(sql);
    bind_text(s, 1, *event.order_id);
    s.exec();
  }
  return {};
}

namespace {
constexpr const char* kSetSplitStatus =
    "UPDATE orders SET status = ?3, updated_at = ?2 WHERE id = ?1";

void set_split_status(Replay& replay, const std::string& order_id, const Event& event,
                      const char* status) {
  auto& s = replay.statement(kSetSplitStatus);
  bind_text(s, 1, order_id);
  bind_text(s, 2, event.created_at);
  s.bindNoCopy(3, status);
  s.exec();
}
}  // namespace

// The children open with their own events; only the parent's status changes here.
Applied order_split_into_orders(Replay& replay, const Event& event,
                                const records::OrderSplitIntoOrdersPayload&) {
  set_split_status(replay, *event.order_id, event, "split");
  TRY(stock::recount_order(replay.conn(), *event.order_id, event.created_at));
  return {};
}

Applied order_split_undone(Replay& replay, const Event& event,
                           const records::OrderSplitUndonePayload& p) {
  set_split_status(replay, *event.order_id, event, "open");
  for (const auto& child : p.child_order_ids) set_split_status(replay, child, event, "unsplit");
  TRY(stock::recount_order(replay.conn(), *event.order_id, event.created_at));
  return {};
}

}  // namespace corvanto::projection::arms
