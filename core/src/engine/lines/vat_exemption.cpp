// Making an open order VAT exempt and taking the exemption back. Every live line keeps the rate
// it would carry without the exemption, so that taking it back restores rates and prices exactly.
#include "engine/lines/vat_exemption.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/nullable.hpp"
#include "engine/approvals.hpp"
#include "engine/lines/customers_vat.hpp"
#include "engine/lines/line_context.hpp"
#include "engine/lines/line_totals.hpp"
#include "engine/orders/orders.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::lines {
namespace {

using records::RejectionCode;
using records::RestampedLine;

// Both limits apply to the trimmed text and count UTF-8 characters, not bytes.
constexpr std::size_t kBasisMaxChars = 64;
constexpr std::size_t kReferenceMaxChars = 500;

// Applying and taking back need the same permission; the two guards differ only in the wording of
// the action.
constexpr approvals::Guard kApplyGuard{"selling without VAT", Permission::OrderVatExempt};
constexpr approvals::Guard kRemoveGuard{"taking back a VAT exemption", Permission::OrderVatExempt};

bool known_outcome(const std::string& outcome) {
  return outcome == "verified" || outcome == "unverified" || outcome == "by_hand";
}

// The line's total without VAT. A total set by hand has VAT taken out of it as it stands;
// otherwise the unit price is made net first, so the line rounds as a line priced net would.
Result<std::int64_t> net_line_total(const ExemptLine& line, std::int64_t rate) {
  // With a rate of 2000, a total of 1000 set by hand becomes 833, whatever the unit price and
  // quantity would have given.
  if (line.given_total) return money::net_of_vat(*line.given_total, rate);
  return line_total_milli(money::net_of_vat(line.unit_price, rate), 0, line.qty_milli,
                          line.price_basis);
}

// Sets the line's rate to 0 and keeps the rate it had as its natural rate, where a line without a
// rate keeps none. natural_restamps later reads that natural rate to undo this.
Result<RestampedLine> exempt_restamp(const ExemptLine& line, bool removes_vat,
                                     std::int64_t headline) {
  RestampedLine restamped{line.id, 0, line.rate_bp, std::nullopt, std::nullopt};
  // Leaving the totals empty means they do not change; the caller then counts the line at its
  // stored total.
  if (!removes_vat) return restamped;
  // The headline rate only serves the calculation for a line without a rate of its own; it is not
  // recorded as the line's natural rate.
  const std::int64_t rate = line.rate_bp ? *line.rate_bp : headline;
  const std::int64_t net = TRY(net_line_total(line, rate));
  // Only a line that carries discounts can have too many: a negative line (a deposit taken
  // back, a credit) without any is restamped like the rest.
  if (line.discounts > 0 && line.discounts > net)
    return std::unexpected(invariant(fmt::format(
        "a line discount of {} exceeds the line without VAT ({}); remove the discount first",
        line.discounts, net)));
  // The removed VAT is measured from the stored total, not from a recalculated one, so that net
  // plus removed gives back exactly what was stored. A stored 1200 at a rate of 2000 becomes 1000
  // with 200 removed, and natural_restamps adds them up to 1200 again.
  auto removed = money::checked_sub(line.stored_total, net);
  if (!removed) return std::unexpected(invariant("line total is too large to be money"));
  restamped.line_total_minor = net;
  restamped.vat_removed_minor = *removed;
  return restamped;
}

// Back to the natural rate and the full total. A NULL natural rate clears the line's rate. A
// negative line (VAT removed below 0) shrinks on the way back, so the totals are checked too.
Result<std::vector<RestampedLine>> natural_restamps(SQLite::Database& conn,
                                                    const std::string& order_id) {
  auto stamped = TRY(orders::order_lines(conn, order_id));
  // Voided lines are left as they are, just as live_lines skips them when the exemption is
  // applied.
  std::erase_if(stamped, [](const OrderLine& line) { return line.status == "voided"; });
  std::vector<RestampedLine> restamps;
  std::vector<LineTotalChange> changes;
  restamps.reserve(stamped.size());
  for (const auto& line : stamped) {
    RestampedLine restamped{line.id, line.vat_bp_natural, std::nullopt, std::nullopt,
                            std::nullopt};
    // A line that had no VAT taken out gets only its rate back; its total stands, so it adds
    // nothing to the changes checked below.
    if (line.vat_removed_minor != 0) {
      auto full = money::checked_add(line.line_total_minor, line.vat_removed_minor);
      if (!full) return std::unexpected(invariant("line total is too large to be money"));
      restamped.line_total_minor = *full;
      restamped.vat_removed_minor = 0;
      changes.push_back({line.id, line.line_total_minor, *full});
    }
    restamps.push_back(std::move(restamped));
  }
  // Runs after the loop because it needs the new totals of all changed lines together.
  TRY(refuse_discounts_above_lines(conn, order_id, changes));
  return restamps;
}

}  // namespace

// Collects the lines that are not voided in the form the restamp needs: unit price with modifiers
// included, stored total, discounts, and a given total where the stored one was not the result of
// the line's own arithmetic.
Result<std::vector<ExemptLine>> live_lines(SQLite::Database& conn, std::string_view order_id) {
  const auto stored = TRY(orders::order_lines(conn, order_id, orders::WithDiscounts::yes));
  std::vector<ExemptLine> lines;
  lines.reserve(stored.size());
  for (const auto& row : stored) {
    if (row.status == "voided") continue;
    ExemptLine line{row.id,          row.vat_bp,           row.unit_price_minor,
                    row.amount_milli, row.basis(),          row.line_total_minor,
                    row.discounts_minor, std::nullopt};
    // Recalculating the total shows whether it was set some other way. A unit price of 500 with a
    // delta of 50 for 2 pieces comes to 1100; if 1000 is stored, that becomes the given total and
    // net_line_total works from it instead of the unit price.
    const std::int64_t computed = TRY(
        line_total_milli(line.unit_price, row.modifier_delta_minor, line.qty_milli, line.price_basis));
    // line_total_milli has checked that the sum fits.
    line.unit_price += row.modifier_delta_minor;
    if (computed != line.stored_total) line.given_total = line.stored_total;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Refuses an order with checks, an order that other orders name as their parent, and an order
// whose own parent exists, so both sides of a split are covered.
Result<void> refuse_on_split_order(SQLite::Database& conn, std::string_view order_id) {
  return orders::refuse_split(conn,
                             "SELECT EXISTS (SELECT 1 FROM checks WHERE order_id = ?1) "
                             "OR EXISTS (SELECT 1 FROM orders WHERE parent_order_id = ?1) "
                             "OR EXISTS (SELECT 1 FROM orders o JOIN orders p "
                             "ON p.id = o.parent_order_id WHERE o.id = ?1)",
                             order_id, "a split order cannot be made VAT exempt");
}

// Makes every refusal before building its single draft, which carries the restamps of all live
// lines, so an order is exempted as a whole or not at all.
Result<Drafts> order_apply_vat_exemption(
    Context& ctx, const records::OrderApplyVatExemptionPayload& payload) {
  auto approver = TRY(approvals::authorize_or_approve(ctx, payload.approval, kApplyGuard));
  TRY(orders::require_open_order(ctx.conn, payload.order_id));

  // The trimmed copies are what gets checked and also what goes into the event, so a basis of
  // blanks counts as empty.
  const std::string basis(util::utf8::trim(payload.basis));
  const std::size_t basis_chars = util::utf8::char_count(basis);
  if (basis_chars == 0 || basis_chars > kBasisMaxChars)
    return std::unexpected(invariant("an exemption needs its legal ground"));
  const std::string reference(util::utf8::trim(payload.reference));
  if (reference.empty())
    return std::unexpected(invariant("an exemption needs the reference the buyer gave"));
  if (util::utf8::char_count(reference) > kReferenceMaxChars)
    return std::unexpected(invariant("the reference may be at most 500 characters"));
  if (payload.verification && !known_outcome(payload.verification->outcome))
    return std::unexpected(invariant(
        fmt::format("unknown verification outcome {}", payload.verification->outcome)));

  // An exemption through the customer's flag is refused here too. Restamping twice would lose the
  // rates: a line already at 0 would get 0 as its natural rate, and taking the exemption back
  // could no longer restore the real one.
  if (TRY(order_vat_exemption(ctx.conn, payload.order_id)))
    return std::unexpected(
        reject(RejectionCode::IllegalState,
               "this order is already VAT exempt \u2014 remove the exemption first"));
  TRY(refuse_on_split_order(ctx.conn, payload.order_id));
  TRY(refuse_vat_change_after_tender(ctx.conn, payload.order_id));

  // Read once for the whole order, so that all lines without their own rate use the same one.
  const std::int64_t headline = TRY(headline_vat_bp(ctx.conn));
  std::vector<RestampedLine> restamped;
  std::vector<LineTotalChange> changes;
  const auto lines = TRY(live_lines(ctx.conn, payload.order_id));
  for (const auto& line : lines) {
    restamped.push_back(TRY(exempt_restamp(line, payload.removes_vat, headline)));
    changes.push_back({line.id, line.stored_total,
                       restamped.back().line_total_minor.value_or(line.stored_total)});
  }
  // exempt_restamp has compared a line only with its own discounts, and only when VAT is removed;
  // this check gets the old and new totals of all live lines.
  TRY(refuse_discounts_above_lines(ctx.conn, payload.order_id, changes));

  const records::OrderVatExemptionAppliedPayload applied{
      basis,       reference,   payload.removes_vat, payload.verification,
      std::move(restamped), ctx.actor(), std::move(approver)};
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, applied));
  return drafts;
}

// The way back: the same approval and open-order checks, but here an existing exemption is
// required instead of refused.
Result<Drafts> order_remove_vat_exemption(
    Context& ctx, const records::OrderRemoveVatExemptionPayload& payload) {
  auto approver = TRY(approvals::authorize_or_approve(ctx, payload.approval, kRemoveGuard));
  TRY(orders::require_open_order(ctx.conn, payload.order_id));
  if (!TRY(order_vat_exemption(ctx.conn, payload.order_id)))
    return std::unexpected(invariant("this order is not VAT exempt"));
  TRY(orders::refuse_while_split_into_checks(ctx.conn, payload.order_id));
  TRY(refuse_vat_change_after_tender(ctx.conn, payload.order_id));

  // The restamps are worked out last, once the order has passed the checks above, and go into one
  // event with the actor and the approver.
  const records::OrderVatExemptionRemovedPayload removed{
      TRY(natural_restamps(ctx.conn, payload.order_id)), ctx.actor(), std::move(approver)};
  Drafts drafts;
  drafts.push_back(draft(payload.order_id, removed));
  return drafts;
}

}  // namespace corvanto::engine::lines
