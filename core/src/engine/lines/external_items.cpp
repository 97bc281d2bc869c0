/*
 * Turns a ticket of items priced elsewhere into one "item.added" draft per line, all or nothing.
 * order_add_external_items checks the order and the ticket, gathers what the lines share in a
 * TicketFrame, has ticket_line check and price each input, and then tests the order's discounts
 * against all the new totals together. The first refusal ends the command without drafts, so a
 * ticket is never added in part.
 */
#include "engine/lines/external_items.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/pricing.hpp"
#include "engine/lines/line_context.hpp"
#include "engine/lines/line_totals.hpp"
#include "engine/orders/orders.hpp"
#include "records/lines.hpp"
#include "util/money.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::lines {

namespace {

using records::ExternalItemInput;
using records::ItemAddedPayload;

constexpr const char* kTicketLineTooLarge = "line total is too large to be money";

std::string ticket_trimmed(const std::string& text) { return std::string(util::utf8::trim(text)); }

// A ticket whose lines all left the order may come again.
Result<bool> ticket_already_taken(SQLite::Database& conn, const std::string& order_id,
                                  const std::string& reference) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn, ticket_reference_lines_sql);
    q.bind(1, order_id);
    q.bind(2, reference);
    q.executeStep();
    return q.getColumn(0).getInt64() > 0;
  }));
}

Result<std::int64_t> ticket_verified_age(SQLite::Database& conn, const std::string& order_id) {
  const auto order = TRY(orders::order_header(conn, order_id));
  // An order that is not found counts as having no verified age.
  return order ? order->age_verified_min : 0;
}

// What the whole ticket shares: read once, before its lines.
struct TicketFrame {
  std::string order_id;
  std::string src;
  std::string source;
  std::string brand;
  std::optional<std::string> reference;
  std::optional<std::string> daypart;
  bool to_go = false;
  // An order can be exempt without removes_vat: its lines then get rate 0 but keep the full total.
  bool exempt = false;
  bool removes_vat = false;
};

Result<ItemAddedPayload> ticket_line(Context& ctx, const TicketFrame& frame,
                                     const ExternalItemInput& input) {
  // Checks and ids use the trimmed text, so a sku of spaces counts as missing.
  const std::string sku = ticket_trimmed(input.sku);
  const std::string name = ticket_trimmed(input.name);
  if (sku.empty() || name.empty())
    return std::unexpected(invariant("every line needs a sku and a name"));
  if (input.qty < 1) return std::unexpected(invariant(fmt::format("{}: qty must be positive", sku)));
  TRY(require_line_qty(input.qty));
  if (input.unit_price_minor < 0)
    return std::unexpected(invariant(fmt::format("{}: price must be non-negative", sku)));
  // With qty at least 1 and the price not negative, only overflow can go wrong here. Three pieces
  // at 450 give 1350, which stands as the total unless VAT is removed below.
  auto gross = util::money::checked_mul(input.qty, input.unit_price_minor);
  if (!gross) return std::unexpected(invariant(kTicketLineTooLarge));

  ItemAddedPayload line;
  line.order_item_id = util::uuid_v7();
  // The prefix marks the line as coming from outside the catalog: sku A1 from src kiosk becomes
  // ext:kiosk:A1.
  line.catalog_item_id = fmt::format("ext:{}:{}", frame.src, sku);
  line.brand = frame.brand;
  line.name = name;
  // Without translations, the trimmed name is stored as the English one.
  line.name_i18n = input.name_i18n ? *input.name_i18n : records::Json{{"en", name}}.dump();
  line.qty = input.qty;
  line.unit_price_minor = input.unit_price_minor;
  line.line_total_minor = *gross;
  if (frame.removes_vat) {
    // Pricing needs the ticket's own rate, although the line itself will carry 0, because that
    // rate tells how much VAT to take out.
    auto priced = TRY(priced_line(ctx.conn, frame.order_id, input.vat_bp, input.unit_price_minor,
                                  input.qty * milli_per_unit, 1, std::nullopt));
    line.line_total_minor = priced.total;
    line.vat_removed_minor = priced.vat_removed;
  }
  line.daypart = frame.daypart;
  line.note = input.note;
  line.to_go = frame.to_go;
  line.source = frame.source;
  line.external_ref = frame.reference;
  // The ticket's rate is kept as the natural one, which item_set_qty reprices from: a rate of 2400
  // is stored as vat_bp 0 and vat_bp_natural 2400.
  if (frame.exempt) {
    line.vat_bp = 0;
    line.vat_bp_natural = input.vat_bp;
  } else {
    line.vat_bp = input.vat_bp;
  }
  if (input.prep_area) {
    std::string area = ticket_trimmed(*input.prep_area);
    // A blank prep area is left unset, as if none had been sent.
    if (!area.empty()) line.prep_area = std::move(area);
  }
  return line;
}

}  // namespace

Result<Drafts> order_add_external_items(Context& ctx,
                                        const records::OrderAddExternalItemsPayload& payload) {
  TRY(orders::require_open_order(ctx.conn, payload.order_id));
  TRY(orders::refuse_while_split_into_checks(ctx.conn, payload.order_id));
  TicketFrame frame{.order_id = payload.order_id,
                    .src = ticket_trimmed(payload.src),
                    .source = ticket_trimmed(payload.source),
                    .brand = ticket_trimmed(payload.brand)};
  if (frame.src.empty() || frame.source.empty() || frame.brand.empty())
    return std::unexpected(invariant("src, source and brand are required"));
  if (payload.items.empty()) return std::unexpected(invariant("a ticket with no items adds nothing"));

  if (payload.reference) {
    std::string reference = ticket_trimmed(*payload.reference);
    // A blank reference counts as none, so such a ticket skips the duplicate check and its lines
    // carry no external_ref.
    if (!reference.empty()) {
      if (TRY(ticket_already_taken(ctx.conn, payload.order_id, reference)))
        return std::unexpected(
            invariant(fmt::format("ticket {} is already on this order", reference)));
      frame.reference = std::move(reference);
    }
  }

  // The strictest line decides for the whole ticket: ages 0, 16 and 18 need 18, so an order
  // verified for 16 is refused. The order's age is read only when some line needs one.
  std::int64_t needed_age = 0;
  for (const auto& item : payload.items)
    needed_age = std::max(needed_age, item.minimum_age.value_or(0));
  if (needed_age > 0 && TRY(ticket_verified_age(ctx.conn, payload.order_id)) < needed_age)
    return std::unexpected(
        invariant(fmt::format("this ticket needs an age check for {}+", needed_age)));

  // The clock is pinned to the command's time, and one daypart serves every line.
  frame.daypart = TRY(config::daypart_now(ctx.conn, [now = ctx.now] { return now; }));
  frame.to_go = TRY(orders::order_is_to_go(ctx.conn, payload.order_id));
  auto exemption = TRY(order_vat_exemption(ctx.conn, payload.order_id));
  frame.exempt = exemption.has_value();
  frame.removes_vat = exemption && exemption->removes_vat;

  Drafts drafts;
  std::vector<ItemAddedPayload> added;
  // The running sum exists only to refuse a ticket whose lines fit one by one but overflow
  // together.
  std::int64_t ticket_total = 0;
  for (const auto& item : payload.items) {
    auto line = TRY(ticket_line(ctx, frame, item));
    auto running = util::money::checked_add(ticket_total, line.line_total_minor);
    if (!running) return std::unexpected(invariant(kTicketLineTooLarge));
    ticket_total = *running;
    added.push_back(std::move(line));
  }
  // New lines start from an old total of 0, so each one's full total counts as an increase. The
  // check must pass before any draft is built.
  std::vector<LineTotalChange> changes;
  for (const auto& line : added) changes.push_back({line.order_item_id, 0, line.line_total_minor});
  TRY(refuse_discounts_above_lines(ctx.conn, payload.order_id, changes));
  for (const auto& line : added)
    drafts.push_back(draft(payload.order_id, line));
  return drafts;
}

}  // namespace corvanto::engine::lines
