/*
 * Turns a request to return goods into a return event followed by the loyalty events that reverse
 * the points side of the money given back. Lines are checked against what was sold and is still
 * unreturned, and the stock to put back is worked out from the draws stored for the sold line.
 * Refunds are then priced one after another, each knowing the earlier ones of the same request,
 * because none of them is stored yet. The staff approval is asked for only when lines and refunds
 * have passed.
 */
#include "engine/payments/returns.hpp"

#include <set>

#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/roles.hpp"
#include "config/store.hpp"
#include "engine/approvals.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payment_reads.hpp"
#include "engine/payments/tender_refund.hpp"
#include "queries/stock/draws.hpp"
#include "util/calendar_date.hpp"
#include "util/int128.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::payments {

namespace {

using records::RejectionCode;


// A line of the order, or none.
Result<std::optional<orders::OrderLine>> sold_line(SQLite::Database& conn,
                                                   const std::string& order_id,
                                                   const std::string& order_item_id) {
  auto line = TRY(orders::order_line(conn, order_item_id));
  // A line of another order is treated like one that does not exist, so the caller gives the same
  // refusal for both.
  if (line && line->order_id != order_id) line.reset();
  return line;
}

// The stock the returned share of a line puts back, one entry per unit in the order the units
// first appear.
Result<std::vector<records::InventoryMadeLine>> restocked_share(SQLite::Database& conn,
                                                                const std::string& order_item_id,
                                                                std::int64_t sold,
                                                                std::int64_t qty) {
  struct Drawn {
    std::string components;
    std::int64_t amount_milli = 0;
  };
  const auto rows = TRY(db::guard([&] {
    SQLite::Statement q(
        conn, "SELECT components, amount_milli FROM order_item_stock WHERE order_item_id = ?1");
    q.bind(1, order_item_id);
    std::vector<Drawn> drawn;
    while (q.executeStep())
      drawn.push_back({q.getColumn(0).getString(), q.getColumn(1).getInt64()});
    return drawn;
  }));
  std::vector<records::InventoryMadeLine> restocked;
  for (const auto& row : rows) {
    // amount × qty ÷ sold to the nearest whole thousandth, halves up.
    const i128 share128 =
        (2 * static_cast<i128>(row.amount_milli) * qty + sold) / (2 * static_cast<i128>(sold));
    const auto share = static_cast<std::int64_t>(share128);
    for (const auto& component : stock::parse_components(row.components)) {
      const std::int64_t q = stock::component_quantity(component.per_milli, share);
      // A share too small to make up any of the unit adds no entry, so the event holds no zero
      // quantities.
      if (q == 0) continue;
      // Several draws or components can name the same unit. They are merged into the first entry,
      // so 300 and 200 of one unit become a single 500 under one id.
      auto same =
          std::ranges::find(restocked, component.unit, &records::InventoryMadeLine::stock_unit_id);
      if (same != restocked.end())
        same->qty_milli += q;
      else
        restocked.push_back({util::uuid_v7(), component.unit, q});
    }
  }
  return restocked;
}

Result<records::ReturnedLine> returned_line(SQLite::Database& conn, const std::string& order_id,
                                            const records::ReturnLineInput& input,
                                            bool stock_kept) {
  const auto line = TRY(sold_line(conn, order_id, input.order_item_id));
  if (!line)
    return std::unexpected(reject(RejectionCode::NotFound, "that line is not on this order"));
  if (line->status == "voided") return std::unexpected(invariant("a voided line was never sold"));
  // Only what is left can come back: of 3000 sold with 1000 already returned, at most 2000 is
  // accepted.
  if (input.qty_milli <= 0 || input.qty_milli > line->amount_milli - line->returned_milli)
    return std::unexpected(invariant("more of that line than was sold and not yet returned"));
  records::ReturnedLine returned{input.order_item_id, input.qty_milli, input.restock, {}};
  // The restock wish stays on the line as asked even when the venue keeps no stock; only the list
  // of restocked units is then empty.
  if (input.restock && stock_kept)
    returned.restocked =
        TRY(restocked_share(conn, input.order_item_id, line->amount_milli, input.qty_milli));
  return returned;
}

Result<records::ReturnRefund> return_refund(SQLite::Database& conn, const std::string& order_id,
                                            const records::ReturnRefundInput& input,
                                            const std::vector<records::ReturnRefund>& so_far) {
  // Refunds earlier in this request are not in storage yet, so they are summed here and handed on.
  // For 600 and then 500 to the same tender, the second is worked out with 600 already given back.
  std::int64_t already = 0;
  for (const auto& earlier : so_far)
    if (earlier.original_tender_id == input.original_tender_id) already += earlier.amount_minor;
  std::optional<OwnMethod> own;
  // A method id counts only together with a method; alone it is ignored and no own method is
  // passed.
  if (input.method) own = OwnMethod{*input.method, input.method_id};
  const auto back =
      TRY(money_back(conn, input.original_tender_id, input.amount_minor, already, own));
  // The tender's order is known only from the result of money_back, so this comparison has to
  // follow it. Without it a return could pay money back on another order's tender.
  if (back.order_id != order_id)
    return std::unexpected(invariant("money goes back to a payment of this order"));
  return records::ReturnRefund{util::uuid_v7(), input.original_tender_id,
                               back.method,     back.method_id,
                               back.amount,     back.rounding};
}

}  // namespace

Result<std::vector<records::EventDraft>> return_apply(Context& ctx,
                                                      const records::ReturnApplyPayload& payload) {
  if (!TRY(open_session(ctx.conn))) return std::unexpected(invariant("no open register session"));
  const auto sale = TRY(orders::require_order(ctx.conn, payload.order_id));
  if (sale.status != "closed")
    return std::unexpected(
        reject(RejectionCode::IllegalState, "only a paid, closed order can have goods returned"));
  if (payload.lines.empty()) return std::unexpected(invariant("a return names at least one line"));
  const std::string reason{util::utf8::trim(payload.reason)};
  if (reason.empty()) return std::unexpected(invariant("a return needs a reason"));
  const bool stock_kept = TRY(config::read(ctx.conn, config::row::inventory_enabled));

  records::ReturnAppliedPayload returned;
  // Each entry is measured against the stored returned quantity alone, so two entries of 2000 for
  // a line with 3000 left would both pass. Refusing duplicates prevents that. The views point into
  // the payload, which outlives the set.
  std::set<std::string_view> named;
  for (const auto& input : payload.lines) {
    if (!named.insert(input.order_item_id).second)
      return std::unexpected(invariant("a line appears twice in one return"));
    returned.lines.push_back(TRY(returned_line(ctx.conn, payload.order_id, input, stock_kept)));
  }
  // The list being built is also the argument for the refunds so far, so the refunds have to be
  // worked out one by one in payload order.
  for (const auto& input : payload.refunds)
    returned.refunds.push_back(
        TRY(return_refund(ctx.conn, payload.order_id, input, returned.refunds)));
  // Checked last: a return that cannot be made is refused for that, not for the permission.
  returned.approved_by_staff_id = TRY(approvals::authorize_or_approve(
      ctx, payload.approval, {"returning goods", Permission::OrderRefund}));

  returned.return_id = util::uuid_v7();
  returned.reason = reason;
  returned.sale_business_date = sale.business_date;
  returned.window_days = TRY(config::return_window_days(ctx.conn));
  // Strictly more days than the window: with 14 days, a return on day 14 is inside and one on day
  // 15 is beyond. When the difference cannot be worked out it counts as 0 days.
  returned.beyond_window =
      util::days_between(sale.business_date, ctx.business_date).value_or(0) > returned.window_days;
  returned.returned_by_staff_id = ctx.actor();

  // Loyalty is reversed on the amount before cash rounding: a refund of 1000 with a rounding of 2
  // counts as 998.
  std::int64_t asked = 0;
  for (const auto& refund : returned.refunds) asked += refund.amount_minor - refund.rounding_minor;
  auto reversed = TRY(loyalty::reverse_for_refund(ctx, payload.order_id, asked, "return"));

  std::vector<records::EventDraft> drafts;
  // The return event goes first and the loyalty reversals that result from it follow.
  drafts.push_back(draft(payload.order_id, returned));
  std::ranges::move(reversed, std::back_inserter(drafts));
  return drafts;
}

}  // namespace corvanto::engine::payments
