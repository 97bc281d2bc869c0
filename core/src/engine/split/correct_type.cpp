/*
 * Turns a paid, closed order into a list of event drafts: a return of everything still on it,
 * followed by a new order of the wanted type carrying the same lines. The order is checked first,
 * and the first failed check or lookup ends the work with an error instead of drafts. Its
 * remaining lines and payments are then read once, and those lines feed both the return and the
 * new order, so the two sides agree on quantities. The return and the opening are produced by
 * their own handlers, run through a derived command, while the new lines are drafted here from
 * stored rows. The order of drafts matters: return, opening, customer, lines.
 */
#include "engine/split/correct_type.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "catalog/lookup.hpp"
#include "config/tax.hpp"
#include "db/nullable.hpp"
#include "engine/lines/lines.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payments.hpp"
#include "engine/split/type_change.hpp"
#include "records/lines.hpp"
#include "queries/stock/draws.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::split {

namespace {

using records::RejectionCode;

// A line of the paid order with what is left of it after earlier returns.
using KeptLine = orders::OrderLine;

// What returns left of the line.
std::int64_t remaining_milli(const KeptLine& line) { return line.amount_milli - line.returned_milli; }

// Lines not voided and not yet returned in full, in the order they were stored.
Result<std::vector<KeptLine>> kept_lines(SQLite::Database& conn, const std::string& order_id) {
  auto lines = TRY(orders::order_lines(conn, order_id));
  // A line sold as 2000 with 500 returned stays with 1500 left; one with 2000 returned is dropped,
  // so it is neither returned twice nor rung again.
  std::erase_if(lines, [](const KeptLine& line) {
    return line.status == "voided" || remaining_milli(line) <= 0;
  });
  // This order carries through to both the return's lines and the new order's lines.
  std::ranges::sort(lines, {}, &KeptLine::stored_seq);
  return lines;
}

// One tender of the order and the most that can still be refunded to it.
struct HeldPayment {
  std::string id;
  std::string method;
  std::int64_t held = 0;  // paid, less change and what was refunded already
};

Result<std::vector<HeldPayment>> held_payments(SQLite::Database& conn,
                                               const std::string& order_id) {
  // A tender of 5000 with 800 change and 1200 refunded earlier holds 3000. Both COALESCE calls are
  // needed: a tender without change, or one never refunded, would otherwise make the whole
  // expression NULL, which reads back as 0 and would drop that payment from the refunds.
  return TRY(db::guard([&] {
    SQLite::Statement q(
        conn,
        "SELECT t.id, t.method, t.amount_minor - COALESCE(t.change_minor, 0) - (SELECT "
        "COALESCE(SUM(f.amount_minor), 0) FROM refunds f WHERE f.original_tender_id = t.id) "
        "FROM tenders t WHERE t.order_id = ?1 ORDER BY t.rowid");
    q.bind(1, order_id);
    std::vector<HeldPayment> out;
    while (q.executeStep())
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                     q.getColumn(2).getInt64()});
    return out;
  }));
}

// Counts stored rows whatever their state. Comps hang on lines rather than on the order, so they
// are reached through order_items.
Result<bool> carries_discount_or_comp(SQLite::Database& conn, const std::string& order_id) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT (SELECT COUNT(*) FROM discounts WHERE order_id = ?1) + (SELECT "
                        "COUNT(*) FROM comps c JOIN order_items i ON i.id = c.order_item_id "
                        "WHERE i.order_id = ?1)");
    q.bind(1, order_id);
    q.executeStep();
    return q.getColumn(0).getInt64() > 0;
  }));
}

// Copies the modifiers as they were stamped on the old line, names and price deltas included,
// without consulting the menu. Each copy gets its own new id.
Result<std::vector<records::StampedModifier>> rerung_modifiers(SQLite::Database& conn,
                                                               const std::string& line_id) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT modifier_group_id, modifier_id, name, price_delta_minor, kind, "
                        "stock_components FROM order_item_modifiers WHERE order_item_id = ?1 "
                        "ORDER BY rowid");
    q.bind(1, line_id);
    std::vector<records::StampedModifier> out;
    while (q.executeStep()) {
      // A NULL column becomes an empty component set; only stored text is parsed.
      const auto components = db::optional_text(q.getColumn(5));
      out.push_back({util::uuid_v7(), q.getColumn(0).getString(), q.getColumn(1).getString(),
                     q.getColumn(2).getString(), q.getColumn(3).getInt64(),
                     db::optional_text(q.getColumn(4)),
                     components ? stock::parse_components(*components) : stock::Components{}});
    }
    return out;
  }));
}

// The rate the line is sold at now: its item's rate for the new type, or, for an item no longer
// on the menu, the rate it was stamped with. A storage failure is an error, never "not on it".
Result<std::optional<std::int64_t>> rerung_vat(SQLite::Database& conn, const KeptLine& line,
                                               bool to_go) {
  auto found = TRY(catalog::lookup(conn, line.brand, line.catalog_item_id));
  if (auto* item = std::get_if<catalog::Found>(&found))
    return TRY(config::tax_bp_for(conn, item->item.tax_rate, to_go));
  return line.vat_bp;
}

// Builds the new line from the old one, limited to the quantity not yet returned. Prices, names
// and modifiers come from the stored line; only the VAT rate is looked up afresh, because it can
// depend on the order type.
Result<records::ItemAddedPayload> rerung_line(SQLite::Database& conn, const KeptLine& line,
                                              bool to_go) {
  records::ItemAddedPayload added;
  added.modifiers = TRY(rerung_modifiers(conn, line.id));
  // Deltas are summed first and then added to the unit price: 900 with modifiers of 100 and 50
  // gives 1050. A sum that fails its check ends the whole correction.
  std::int64_t deltas = 0;
  for (const auto& m : added.modifiers)
    deltas = TRY(orders::checked_sum({deltas, m.price_delta_minor}));
  const std::int64_t unit_with_modifiers =
      TRY(orders::checked_sum({line.unit_price_minor, deltas}));
  // The total is worked out from what remains, not copied from the old line, which may have been
  // returned in part. A line without a price basis uses 1.
  added.line_total_minor = TRY(lines::line_total_milli(unit_with_modifiers, 0, remaining_milli(line),
                                                       line.price_basis.value_or(1)));
  added.vat_bp = TRY(rerung_vat(conn, line, to_go));

  added.order_item_id = util::uuid_v7();
  added.catalog_item_id = line.catalog_item_id;
  added.brand = line.brand;
  added.name = line.name;
  added.name_i18n = line.name_i18n;
  // For a measured line the remainder travels in qty_milli, while qty keeps the old line's count.
  if (line.measure) {
    added.qty = line.qty;
    added.qty_milli = remaining_milli(line);
  } else {
    // A piece line returned in part keeps its exact remainder, so the new line says what was
    // sold; its count of pieces never falls below one.
    added.qty = std::max<std::int64_t>(remaining_milli(line) / 1000, 1);
    // With 3000 left the line gets qty 3 and no qty_milli; with 2500 left, qty 2 and qty_milli
    // 2500; with 400 left, qty 1 and qty_milli 400.
    if (remaining_milli(line) % 1000 != 0) added.qty_milli = remaining_milli(line);
  }
  added.measure = line.measure;
  added.price_basis = line.price_basis;
  added.unit_price_minor = line.unit_price_minor;
  added.daypart = line.daypart;
  added.course = line.course;
  added.seat = line.seat;
  added.note = line.note;
  added.to_go = to_go;
  added.no_kitchen = true;
  added.prep_area = line.prep_area;
  if (line.stock_components)
    added.stock_components = stock::parse_components(*line.stock_components);
  return added;
}

// A copy of the correction's command under another kind, run by that kind's own handler.
template <class Payload, class Handler>
Result<Drafts> run_as(Context& ctx, std::string kind, const Payload& payload, Handler handler) {
  // Type and payload are replaced together so that they match; the caller's command stays
  // unchanged. The copy lives until the handler returns.
  records::Command inner_command = ctx.command;
  inner_command.type = std::move(kind);
  inner_command.payload = records::to_json(payload);
  Context inner{ctx.conn, ctx.statements, inner_command, ctx.now, ctx.clock, ctx.business_date};
  return handler(inner, payload);
}

}  // namespace

Result<Drafts> order_correct_type(Context& ctx, const records::OrderCorrectTypePayload& payload) {
  auto& conn = ctx.conn;
  const auto& order_id = payload.order_id;
  const auto order = TRY(require_retypable(conn, order_id));
  if (order.status != "closed")
    return std::unexpected(
        illegal_state("only a paid order is corrected — an open one changes type in place"));
  const OrderKind wanted = payload.order_type;
  const OrderKind current = TRY(require_new_type(conn, order_id, order, wanted));
  if (TRY(lines::order_vat_exemption(conn, order_id)))
    return std::unexpected(illegal_state(
        "a VAT-exempt order is corrected by hand: refund it and ring it again"));
  if (TRY(carries_discount_or_comp(conn, order_id)))
    return std::unexpected(illegal_state(
        "this order carries a discount or a comp — refund it and ring it again by hand"));
  const Channel channel = next_channel(current, order.channel, wanted);

  const auto lines = TRY(kept_lines(conn, order_id));
  if (lines.empty())
    return std::unexpected(illegal_state("everything on this order has been returned already"));
  const auto payments = TRY(held_payments(conn, order_id));
  // One deposit tender is enough to refuse, even if nothing is held on it any more.
  if (std::ranges::any_of(payments, [](const auto& p) { return p.method == "deposit"; }))
    return std::unexpected(illegal_state("a collected pre-order is corrected by hand"));

  records::ReturnApplyPayload back;
  back.order_id = order_id;
  for (const auto& line : lines) back.lines.push_back({line.id, remaining_milli(line), true});
  // Payments already refunded in full are left out, so no refund of zero is requested.
  for (const auto& p : payments)
    if (p.held > 0) back.refunds.push_back({p.id, p.held, std::nullopt, std::nullopt});
  back.reason = "order type changed to " + records::to_json(wanted).get<std::string>();
  back.approval = payload.approval;
  Drafts drafts = TRY(run_as(ctx, "return.apply", back, payments::return_apply));

  records::OrderOpenPayload open;
  open.order_type = wanted;
  open.channel = channel;
  open.brand = order.brand.value_or("");
  open.tab_name = order.tab_name;
  // The guest count is passed on only when the new order is dine-in.
  if (wanted == OrderKind::dine_in) open.guest_count = order.guest_count;
  auto opened = TRY(run_as(ctx, "order.open", open, orders::order_open));
  // The emptiness test must come first, since front() on an empty vector is undefined. The new
  // order's id is known only from this first draft, and every later draft needs it.
  if (opened.empty() || !opened.front().order_id)
    return std::unexpected(invariant("the new order did not open"));
  const std::string new_order = *opened.front().order_id;
  std::optional<std::string> new_list;
  // Read before the drafts are moved away below. A missing or non-string value leaves new_list
  // empty.
  if (auto list = opened.front().payload.find("priceListId");
      list != opened.front().payload.end() && list->is_string())
    new_list = list->get<std::string>();
  std::ranges::move(opened, std::back_inserter(drafts));

  if (auto customer = TRY(carried_customer(conn, order_id, wanted, channel, new_list,
                                           ctx.actor(), ctx.now)))
    drafts.push_back(draft(new_order, *customer));

  const bool to_go = wanted != OrderKind::dine_in;
  // An error on any line returns at once, discarding the drafts gathered so far, the return's
  // included.
  for (const auto& line : lines)
    drafts.push_back(
        draft(new_order, TRY(rerung_line(conn, line, to_go))));
  return drafts;
}

}  // namespace corvanto::engine::split
