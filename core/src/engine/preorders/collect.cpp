// Collecting a pre-order: the guest has come, so the pre-order becomes a take-away order with
// its agreed prices, paid by what it holds. The follow-up closes the order in the same
// transaction when that deposit pays all of it.
#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "catalog/lookup.hpp"
#include "config/pricing.hpp"
#include "config/tax.hpp"
#include "engine/lines/lines.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payments.hpp"
#include "engine/preorders/preorders.hpp"
#include "queries/order_totals.hpp"
#include "queries/stock/draws.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::preorders {

namespace {

// "P-" and the number, at least four digits.
std::string tab_name(std::int64_t number) { return fmt::format("P-{:04}", number); }

// The guest on the new order, when the register still knows them: a customer that is unknown,
// erased or archived leaves the order without one rather than failing the collection.
std::optional<records::OrderCustomerAssignedPayload> assignment(
    Context& ctx, const std::optional<std::string>& customer_id) {
  // A pre-order without a customer is ordinary and simply adds no draft.
  if (!customer_id) return std::nullopt;
  // The Result is tested by hand instead of with TRY, so a failed lookup ends in an order without
  // a customer.
  auto customer = orders::require_customer(ctx.conn, *customer_id);
  if (!customer || customer->archived) return std::nullopt;
  records::OrderCustomerAssignedPayload assigned;
  assigned.customer_id = *customer_id;
  assigned.kind = customer->kind;
  assigned.group_id = customer->group_id;
  assigned.display_name = customer->display_name;
  assigned.legal_name = customer->legal_name;
  assigned.legal_name_intl = customer->legal_name_intl;
  assigned.id_number = customer->id_number;
  assigned.vat_exempt = false;
  // The exemption is offered, not applied: a customer whose treatment is "exempt" gets vat_exempt
  // false and this flag true.
  assigned.offers_vat_exemption = customer->vat_treatment == "exempt";
  assigned.assigned_by_staff_id = ctx.actor();
  return assigned;
}

// Builds one order line from two sources: what was agreed comes from the pre-order line, while
// tax, stock draws and the translated names come from the catalog as it is now.
Result<records::ItemAddedPayload> collected_line(Context& ctx, const records::PreOrderLine& line,
                                                 const std::optional<std::string>& daypart) {
  const auto found = TRY(catalog::lookup(ctx.conn, line.brand, line.catalog_item_id,
                                         &ctx.statements));
  // Null when the lookup gave anything but a found item. The line is still collected then, from
  // what the pre-order kept.
  const auto* item = std::get_if<catalog::Found>(&found);
  // Left empty for an item that is not found or has no rate of its own. It may view text held by
  // found, so found has to outlive the tax lookup.
  std::optional<std::string_view> rate;
  if (item && item->item.tax_rate) rate = *item->item.tax_rate;
  records::ItemAddedPayload added;
  added.vat_bp = TRY(config::tax_bp_for(ctx.conn, rate, true));
  if (item) {
    added.stock_components = TRY(stock::stamped_components(
        ctx.conn, line.brand, line.catalog_item_id, lines::stamped_draws(item->item.stock_components)));
    added.modifiers = TRY(lines::stamp_modifiers(ctx.conn, item->item, line.modifiers));
    added.name_i18n = item->item.name_i18n;
  } else {
    // Without the catalog item the modifiers are copied from the pre-order with fresh ids. One
    // with no kind counts as "add", and the last field, left empty, has nothing to be filled from.
    for (const auto& m : line.modifiers)
      added.modifiers.push_back({util::uuid_v7(), m.group_id, m.modifier_id, m.name,
                                 m.price_delta_minor, m.kind.value_or("add"), {}});
  }
  added.order_item_id = util::uuid_v7();
  added.catalog_item_id = line.catalog_item_id;
  added.brand = line.brand;
  added.name = line.name;
  added.qty = line.qty;
  added.qty_milli = line.qty_milli;
  added.measure = line.measure;
  added.price_basis = line.price_basis;
  // Unit price and line total are copied and not worked out again, so a price changed in the
  // catalog since does not reach the guest.
  added.unit_price_minor = line.unit_price_minor;
  added.line_total_minor = line.line_total_minor;
  added.daypart = daypart;
  added.note = line.note;
  added.to_go = true;
  added.no_kitchen = true;
  return added;
}

}  // namespace

// Everything that can refuse because of the pre-order itself comes before the first draft. The
// drafts then follow the order's life: opened, customer, lines, deposit tender, and last the
// pre-order marked collected.
Result<Drafts> pre_order_collect(Context& ctx, const records::PreOrderCollectPayload& payload) {
  const auto row = TRY(require_open_pre_order(ctx.conn, payload.pre_order_id));
  const auto lines = TRY(pre_order_lines(ctx.conn, payload.pre_order_id));
  // Also what makes lines.front() valid below.
  if (lines.empty())
    return std::unexpected(invariant("a pre-order with no lines cannot be collected"));
  // With 5000 held on a total of 4500, 500 must be returned first; otherwise the tender would
  // overpay the new order and closing it would be refused. Held equal to the total passes.
  if (row.held > row.total)
    return std::unexpected(invariant(fmt::format(
        "the deposit held {} exceeds the total {}; return the excess first", row.held, row.total)));
  // Only a held deposit becomes a tender, so a pre-order holding nothing can be collected without
  // a session.
  if (row.held > 0 && !TRY(payments::open_session(ctx.conn)))
    return std::unexpected(invariant("no open register session"));

  // Made up front because the order, line and tender drafts and the collected event all refer to
  // it.
  const std::string order_id = util::uuid_v7();
  const auto money = TRY(config::money_stamp(ctx.conn));
  // Read once, so all lines of the order carry the same daypart.
  const auto daypart = TRY(config::daypart_now(ctx.conn, [now = ctx.now] { return now; }));

  records::OrderOpenedPayload opened;
  opened.order_type = records::OrderKind::take_away;
  opened.channel = records::Channel::takeaway;
  // The order takes the brand of its first line; each line keeps its own.
  opened.brand = lines.front().brand;
  // Number 7 gives "P-0007" and 12345 gives "P-12345": the padding never cuts.
  opened.tab_name = tab_name(row.number);
  opened.note = row.note;
  opened.price_list_id = row.price_list_id;
  opened.currency = money.currency;
  if (money.digits) opened.currency_digits = *money.digits;
  opened.opened_by_staff_id = ctx.actor();
  Drafts drafts;
  drafts.push_back(draft(order_id, opened));
  // Marks the opening draft through back(), so it has to stay directly after that push and before
  // the next one.
  drafts.back().minted = records::Minted::order_number;

  if (auto assigned = assignment(ctx, row.customer_id)) drafts.push_back(draft(order_id, *assigned));
  // A line that fails returns from the whole command, and none of the drafts gathered so far are
  // handed on.
  for (const auto& line : lines) drafts.push_back(draft(order_id, TRY(collected_line(ctx, line, daypart))));

  records::PreOrderCollectedPayload collected;
  collected.pre_order_id = payload.pre_order_id;
  collected.order_id = order_id;
  collected.applied_minor = row.held;
  collected.collected_by_staff_id = ctx.actor();
  // With nothing held there is no tender, applied_minor is 0, and the tender and deposit ids stay
  // unset.
  if (row.held > 0) {
    records::TenderAppliedPayload tender;
    tender.tender_id = util::uuid_v7();
    tender.method = records::TenderMethod::deposit;
    // The whole held amount is applied; change and rounding are not set.
    tender.amount_minor = row.held;
    tender.applied_by_staff_id = ctx.actor();
    drafts.push_back(draft(order_id, tender));
    // Ties the pre-order's record to the very tender that spent its deposit.
    collected.tender_id = tender.tender_id;
    collected.deposit_id = util::uuid_v7();
  }
  // Drafted without an order id, unlike the others; the link to the order is in the payload.
  drafts.push_back(draft(std::nullopt, collected));
  return drafts;
}

// Looks up the order through the pre-order row, so it has an effect only once the collected event
// has been stored. Where there is nothing to close it returns no drafts instead of an error, which
// leaves the collection standing.
Result<Drafts> after_collect(Context& ctx) {
  const auto& payload = ctx.command.payload;
  // Works on the raw JSON, so the key and its type are checked before get, which would throw on a
  // value that is not a string.
  if (!payload.is_object() || !payload.contains("preOrderId") ||
      !payload.at("preOrderId").is_string())
    return Drafts{};
  const std::string pre_order_id = payload.at("preOrderId").get<std::string>();
  const auto order_id = TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(ctx.conn, "SELECT order_id FROM pre_orders WHERE id = ?1");
    q.bind(1, pre_order_id);
    // A missing row and a row not yet linked to an order are treated alike.
    if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
  if (!order_id) return Drafts{};
  const std::int64_t paid = TRY(db::guard([&] {
    SQLite::Statement q(ctx.conn,
                        "SELECT COALESCE(SUM(amount_minor - change_minor - rounding_minor), 0) "
                        "FROM tenders WHERE order_id = ?1");
    q.bind(1, *order_id);
    q.executeStep();
    return q.getColumn(0).getInt64();
  }));
  // Keeps an order without payment away from order_close. With a total of 0 the next test would
  // let it through, and order_close voids an order with no tender and no kitchen ticket as
  // "abandoned".
  if (paid <= 0) return Drafts{};
  // A deposit of 2000 on a total of 4500 leaves the order open with 2500 to pay.
  if (paid < TRY(queries::order_total(ctx.conn, *order_id))) return Drafts{};
  // Copied from the collecting command so that whatever else it carries stays the same; only the
  // type and payload become those of a close.
  records::Command close = ctx.command;
  close.type = "order.close";
  close.payload = records::Json{{"orderId", *order_id}};
  // Takes the same time as the collection, so both are judged at one moment.
  auto close_ctx = TRY(Context::make(ctx.conn, ctx.statements, close, ctx.now));
  // order_close runs its own checks again on the stored order, so this path gets no easier close
  // than the command does.
  return payments::order_close(close_ctx, records::OrderClosePayload{*order_id});
}

}  // namespace corvanto::engine::preorders
