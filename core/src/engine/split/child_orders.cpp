#include "engine/split/child_orders.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/tax.hpp"
#include "db/statement_cache.hpp"
#include "engine/loyalty_base/loyalty_base.hpp"
#include "engine/orders/orders.hpp"
#include "engine/payments/payments.hpp"
#include "engine/split/bill_split.hpp"
#include "queries/order_lists.hpp"
#include "queries/order_parts.hpp"
#include "queries/order_totals.hpp"
#include "records/lines.hpp"
#include "records/order.hpp"
#include "engine/split/apportion.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::split {

namespace {

using records::EventDraft;

// --- Reading the parent ---------------------------------------------------------------------

struct ParentDiscount {
  std::string id;
  std::int64_t amount = 0;
  std::string reason;
  std::optional<std::string> approved_by;
  std::optional<std::string> line;
};

// Live discounts by creation time, then id.
db::Result<std::vector<ParentDiscount>> parent_discounts(SQLite::Database& conn,
                                                         const std::string& order_id) {
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT id, amount_minor, reason, approved_by_staff_id, order_item_id "
                        "FROM discounts WHERE order_id = ?1 AND removed = 0 ORDER BY created_at, id");
    q.bind(1, order_id);
    std::vector<ParentDiscount> out;
    auto text = [&](int i) -> std::optional<std::string> {
      if (q.getColumn(i).isNull()) return std::nullopt;
      return q.getColumn(i).getString();
    };
    while (q.executeStep())
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getInt64(),
                     q.getColumn(2).getString(), text(3), text(4)});
    return out;
  });
}

// A rate group of the parent's live lines, by rate ascending (lines without a rate first), each
// weighted by its lines less their discounts, never below zero.
struct VatGroup {
  std::optional<std::int64_t> vat_bp;
  std::int64_t weight = 0;
};

Result<std::vector<VatGroup>> vat_groups(SQLite::Database& conn, const std::string& order_id) {
  std::map<std::optional<std::int64_t>, std::int64_t> nets;  // lines without a rate sort first
  for (const auto& line : TRY(orders::order_lines(conn, order_id, orders::WithDiscounts::yes))) {
    if (!line.live()) continue;
    auto& net = nets[line.vat_bp];
    net = TRY(orders::checked_sum({net, line.line_total_minor, -line.discounts_minor}));
  }
  std::vector<VatGroup> out;
  for (const auto& [rate, net] : nets) out.push_back({rate, std::max<std::int64_t>(net, 0)});
  return out;
}

// A parent's line as the split leaves it: quantity and total go down as children take parts.
using LineStanding = orders::OrderLine;

// --- Building the events ----------------------------------------------------------------------

EventDraft carried_discount(const std::string& child, const ParentDiscount& from,
                            std::int64_t part, std::optional<std::string> line,
                            const std::string& staff) {
  records::DiscountAppliedPayload p;
  p.discount_id = util::uuid_v7();
  p.order_item_id = std::move(line);
  p.kind = records::DiscountKind::amount;
  p.value = part;
  p.amount_minor = part;
  p.reason = from.reason;
  p.applied_by_staff_id = staff;
  p.approved_by_staff_id = from.approved_by;
  return draft(child, p);
}

// The parent's live charges over the children; a child whose part is 0 carries no record of it.
std::vector<std::vector<records::StampedCharge>> carried_charges(
    std::span<const queries::OrderChargeView> charges, std::span<const records::ChildDraft> children,
    std::span<const std::int64_t> weights) {
  std::vector<std::vector<records::StampedCharge>> out(children.size());
  const bool all_guests =
      std::ranges::all_of(children, [](const auto& c) { return c.guest_count.has_value(); });
  std::vector<std::int64_t> guests;
  for (const auto& child : children) guests.push_back(child.guest_count.value_or(0));
  for (const auto& charge : charges) {
    if (charge.amount_minor == 0) continue;  // removed, or nothing to carry
    const bool by_guests = charge.basis == "fixed_per_guest" && all_guests;
    auto parts = corvanto::split::apportion(charge.amount_minor, by_guests ? guests : weights);
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (parts[i] == 0) continue;
      records::StampedCharge stamped;
      stamped.charge_id = charge.charge_id;
      stamped.label = charge.label;
      stamped.kind = charge.kind;
      stamped.basis = "fixed_per_order";
      stamped.amount_minor = parts[i];
      stamped.removal_requires_approval = charge.removal_requires_approval;
      out[i].push_back(std::move(stamped));
    }
  }
  return out;
}

// What the children's lines must come to beyond their amount: discounts lower a child's total,
// so do charges of kind "discount"; charges of kind "charge" raise it.
std::int64_t charges_raise(std::span<const records::StampedCharge> charges) {
  std::int64_t net = 0;
  for (const auto& c : charges) net += c.kind == "discount" ? -*c.amount_minor : *c.amount_minor;
  return net;
}

struct ChildPlan {
  std::vector<std::int64_t> amounts;
  std::vector<std::int64_t> weights;  // for charges and order discounts
  LineCheckAmounts derived;           // children that take lines
};

Result<ChildPlan> plan_children(SQLite::Database& conn, const std::string& order_id,
                                std::span<const records::ChildDraft> children, bool by_shares) {
  ChildPlan plan;
  const std::int64_t total = TRY(queries::order_total(conn, order_id));
  auto nothing = [] { return invariant("every order in a split must come to something"); };
  if (by_shares) {
    for (const auto& child : children) plan.amounts.push_back(*child.amount_minor);
    if (std::ranges::any_of(plan.amounts, [](std::int64_t a) { return a < 1; }))
      return std::unexpected(nothing());
    if (auto sum = claimed_sum(plan.amounts); sum != total)
      return std::unexpected(
          invariant(fmt::format("the shares claim {} against an order total of {}", sum, total)));
    plan.weights = plan.amounts;
    return plan;
  }
  std::vector<records::CheckDraft> drafts;
  for (const auto& child : children)
    drafts.push_back({std::nullopt, child.lines, child.guest_count, child.customer_id});
  plan.derived = TRY(derive_line_check_amounts(conn, order_id, drafts));
  plan.amounts = plan.derived.amounts;
  if (std::ranges::any_of(plan.amounts, [](std::int64_t a) { return a < 1; }))
    return std::unexpected(nothing());
  for (const auto& lines : plan.derived.lines)
    plan.weights.push_back(std::accumulate(
        lines.begin(), lines.end(), std::int64_t{0},
        [](std::int64_t s, const records::StampedCheckLine& l) { return s + l.amount_minor; }));
  return plan;
}

// The share lines and their discounts for children that owe a share of the bill.
Result<Drafts> share_events(Context& ctx, const std::string& parent, const orders::OrderHeader& header,
                            std::span<const std::string> child_ids, const ChildPlan& plan,
                            std::span<const std::vector<records::StampedCharge>> charges,
                            std::span<const ParentDiscount> discounts) {
  auto groups = TRY(vat_groups(ctx.conn, parent));
  const std::string name = header.order_number
                               ? fmt::format("Share of #{}", *header.order_number)
                               : std::string("Share of the bill");
  const std::size_t n = child_ids.size();
  std::vector<std::int64_t> carried(n, 0);
  Drafts discount_events;
  // Order discounts first, then line discounts: each over the children by their amounts.
  std::vector<const ParentDiscount*> ordered;
  for (const auto& d : discounts)
    if (!d.line) ordered.push_back(&d);
  for (const auto& d : discounts)
    if (d.line) ordered.push_back(&d);
  for (const auto* d : ordered) {
    auto parts = corvanto::split::apportion(d->amount, plan.amounts);
    for (std::size_t i = 0; i < n; ++i) {
      if (parts[i] == 0) continue;
      carried[i] += parts[i];
      discount_events.push_back(carried_discount(child_ids[i], *d, parts[i], std::nullopt, ctx.actor()));
    }
  }
  std::vector<std::int64_t> weights;
  for (const auto& g : groups) weights.push_back(g.weight);
  Drafts out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t share = plan.amounts[i] + carried[i] - charges_raise(charges[i]);
    if (share < 1)
      return std::unexpected(
          invariant("a share that does not cover its part of the charges is not a share"));
    std::vector<std::int64_t> parts =
        groups.empty() ? std::vector<std::int64_t>{share} : corvanto::split::apportion(share, weights);
    for (std::size_t g = 0; g < parts.size(); ++g) {
      if (parts[g] == 0) continue;
      records::ItemShareAddedPayload p{util::uuid_v7(), header.brand.value_or(""), name, parts[g],
                                       std::nullopt};
      if (!groups.empty()) p.vat_bp = groups[g].vat_bp;
      out.push_back(draft(child_ids[i], p));
    }
  }
  std::ranges::move(discount_events, std::back_inserter(out));
  return out;
}

// One line part taken by a child, as it stands in the child.
struct MovedPart {
  std::size_t child = 0;
  std::int64_t pieces = 0;
  std::string line_in_child;
};

// The lines moved or cut for children that take lines, and their discounts.
Result<Drafts> line_events(Context& ctx, const std::string& parent,
                           std::span<const std::string> child_ids, const ChildPlan& plan,
                           std::span<const ParentDiscount> discounts) {
  Drafts out;
  std::map<std::string, LineStanding> standing;
  std::map<std::string, std::vector<MovedPart>> parts_of;
  std::vector<std::string> moved_order;  // lines in the order first met
  for (std::size_t i = 0; i < child_ids.size(); ++i) {
    const auto& lines = plan.derived.lines[i];
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const auto& part = lines[k];
      auto at = standing.find(part.order_item_id);
      if (at == standing.end()) {
        at = standing.emplace(part.order_item_id, TRY(orders::stored_line(ctx.conn, part.order_item_id)))
                 .first;
        moved_order.push_back(part.order_item_id);
      }
      auto& line = at->second;
      records::ItemTransferredPayload p;
      p.order_item_id = part.order_item_id;
      p.to_order_id = child_ids[i];
      p.qty = part.qty;
      p.line_total_minor = plan.derived.gross[i][k];
      p.status = line.status;
      if (line.qty > part.qty) p.new_order_item_id = util::uuid_v7();
      line.qty -= part.qty;
      line.line_total_minor -= p.line_total_minor;
      p.remaining_qty = line.qty;
      p.remaining_total_minor = line.line_total_minor;
      p.transferred_by_staff_id = ctx.actor();
      parts_of[part.order_item_id].push_back(
          {i, part.qty, p.new_order_item_id.value_or(part.order_item_id)});
      out.push_back(draft(parent, p));
    }
  }
  for (const auto& line : moved_order) {
    const auto& parts = parts_of[line];
    std::vector<std::int64_t> pieces;
    for (const auto& part : parts) pieces.push_back(part.pieces);
    for (const auto& d : discounts) {
      if (d.line != line) continue;
      auto shares = corvanto::split::apportion(d.amount, pieces);
      for (std::size_t k = 0; k < parts.size(); ++k)
        if (shares[k] != 0)
          out.push_back(carried_discount(child_ids[parts[k].child], d, shares[k],
                                         parts[k].line_in_child, ctx.actor()));
    }
  }
  for (const auto& d : discounts) {
    if (d.line) continue;
    auto shares = corvanto::split::apportion(d.amount, plan.weights);
    for (std::size_t i = 0; i < child_ids.size(); ++i)
      if (shares[i] != 0)
        out.push_back(carried_discount(child_ids[i], d, shares[i], std::nullopt, ctx.actor()));
  }
  return out;
}

// --- Folding back ---------------------------------------------------------------------------

// The children's own lines (never a share), in the order they were rung, and for each the key a
// line joins another by: catalog item, brand, unit price, status, note, seat, to-go flag, VAT rate.
struct ChildLine {
  orders::OrderLine line;
  std::tuple<std::string, std::string, std::int64_t, std::string, std::optional<std::string>,
             std::optional<std::int64_t>, bool, std::optional<std::int64_t>>
      match;
  bool has_modifiers = false;
  bool in_kitchen = false;
};

Result<std::vector<ChildLine>> lines_to_take_back(SQLite::Database& conn,
                                                  std::span<const queries::OrderListRow> children) {
  std::vector<orders::OrderLine> taken;
  for (const auto& child : children)
    for (auto& line : TRY(orders::order_lines(conn, child.id)))
      if (line.source != "share") taken.push_back(std::move(line));
  std::ranges::sort(taken, {}, [](const orders::OrderLine& l) { return std::tie(l.created_at, l.id); });
  std::vector<ChildLine> out;
  out.reserve(taken.size());
  for (auto& line : taken) {
    ChildLine child;
    child.match = {line.catalog_item_id, line.brand, line.unit_price_minor, line.status,
                   line.note,            line.seat,  line.to_go,            line.vat_bp};
    std::tie(child.has_modifiers, child.in_kitchen) = TRY(db::guard([&] {
      db::KeptStatement kept(
          conn,
          "SELECT EXISTS (SELECT 1 FROM order_item_modifiers WHERE order_item_id = ?1), "
          "EXISTS (SELECT 1 FROM kds_ticket_items WHERE order_item_id = ?1)");
      auto& q = *kept;
      q.bind(1, line.id);
      q.executeStep();
      return std::pair{q.getColumn(0).getInt64() != 0, q.getColumn(1).getInt64() != 0};
    }));
    child.line = std::move(line);
    out.push_back(std::move(child));
  }
  return out;
}


}  // namespace

Result<Drafts> order_split_orders(Context& ctx, const records::OrderSplitOrdersPayload& payload) {
  const auto& parent = payload.order_id;
  const auto& children = payload.children;
  TRY(orders::require_open_order(ctx.conn, parent));
  TRY(loyalty::refuse_split_with_reward(ctx.conn, parent));
  if (children.size() < 2) return std::unexpected(invariant("a split needs at least two orders"));
  for (const auto& child : children) TRY(orders::require_guest_count(child.guest_count));
  const auto header = TRY(orders::require_order(ctx.conn, parent));
  if (header.is_part())
    return std::unexpected(illegal_state(
        "this is already one part of a split bill — undo the split and split the whole bill "
        "again"));
  if (TRY(payments::checks_of(ctx.conn, parent)) > 0)
    return std::unexpected(
        illegal_state("this order is already split into checks — undo that first"));
  TRY(require_nothing_paid(ctx.conn, parent));
  const bool by_shares =
      std::ranges::any_of(children, [](const auto& c) { return c.amount_minor.has_value(); });
  if (by_shares && std::ranges::any_of(children, [](const auto& c) {
        return !c.amount_minor || !c.lines.empty();
      }))
    return std::unexpected(invariant(
        "one split cannot mix children that take lines with children that owe a share"));
  auto plan = TRY(plan_children(ctx.conn, parent, children, by_shares));

  auto discounts = TRY(parent_discounts(ctx.conn, parent));
  auto kind = records::from_wire<records::OrderKind>(header.order_type);
  if (!kind) return std::unexpected(invariant("the parent's order type is unreadable"));
  auto channel = records::from_wire<records::Channel>(header.channel);
  if (!channel) return std::unexpected(invariant("the parent's channel is unreadable"));
  auto money = TRY(config::money_stamp(ctx.conn));
  auto charges =
      carried_charges(TRY(queries::order_charges(ctx.conn, parent)), children, plan.weights);

  std::vector<std::string> child_ids;
  for (std::size_t i = 0; i < children.size(); ++i) child_ids.push_back(util::uuid_v7());

  Drafts out;
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::optional<records::OrderCustomerAssignedPayload> customer;
    if (const auto& id = children[i].customer_id) {
      auto row = TRY(orders::require_customer(ctx.conn, *id));
      if (row.archived) return std::unexpected(invariant("that customer is archived"));
      customer = orders::customer_assignment(*id, row, ctx.actor());
    }
    records::OrderOpenedPayload opened;
    opened.order_type = *kind;
    opened.channel = *channel;
    opened.brand = header.brand;
    opened.table_id = header.table_id;
    opened.tab_name = header.tab_name;
    opened.price_list_id = header.price_list_id;
    opened.guest_count = children[i].guest_count;
    opened.order_number = header.order_number;
    opened.parent_order_id = parent;
    opened.order_number_suffix = static_cast<std::int64_t>(i + 1);
    opened.currency = money.currency;
    if (money.digits) opened.currency_digits = *money.digits;
    opened.opened_by_staff_id = ctx.actor();
    opened.charges = charges[i];
    out.push_back(draft(child_ids[i], opened));
    // The child keeps the parent's price list: its lines carry the parent's prices.
    if (customer) out.push_back(draft(child_ids[i], *customer));
  }
  auto moved = by_shares
                   ? TRY(share_events(ctx, parent, header, child_ids, plan, charges, discounts))
                   : TRY(line_events(ctx, parent, child_ids, plan, discounts));
  std::ranges::move(moved, std::back_inserter(out));
  records::OrderSplitIntoOrdersPayload split{child_ids, ctx.actor()};
  out.push_back(draft(parent, split));
  return out;
}

Result<Drafts> order_unsplit_orders(Context& ctx,
                                    const records::OrderUnsplitOrdersPayload& payload) {
  auto not_split = [] { return illegal_state("this order is not split into orders"); };
  auto given = TRY(orders::order_header(ctx.conn, payload.order_id));
  if (!given) return std::unexpected(not_split());
  std::string parent;
  if (given->parent_order_id)
    parent = *given->parent_order_id;
  else if (given->status == "split")
    parent = payload.order_id;
  else
    return std::unexpected(not_split());
  auto parent_row = TRY(orders::order_header(ctx.conn, parent));
  if (!parent_row) return std::unexpected(not_split());
  if (parent_row->status != "split")
    return std::unexpected(
        illegal_state(fmt::format("the parent order is {}", parent_row->status)));

  const auto children = TRY(queries::sibling_orders(ctx.conn, parent));
  if (children.empty()) return std::unexpected(illegal_state("this split has no children left"));
  for (const auto& child : children) {
    if (child.status != "open")
      return std::unexpected(
          illegal_state(fmt::format("a part of this split is already {}", child.status)));
    if (TRY(orders::order_paid(ctx.conn, child.id)) > 0)
      return std::unexpected(illegal_state(
          "a part of this split has already been paid — undoing it would need a refund"));
  }

  auto lines = TRY(lines_to_take_back(ctx.conn, children));
  // The line each group of matching lines joins: the last that has been to the kitchen, or the
  // first when none has. Lines with modifiers match nothing.
  std::map<decltype(ChildLine::match), std::size_t> joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].has_modifiers) continue;
    auto [at, fresh] = joined.try_emplace(lines[i].match, i);
    if (!fresh && lines[i].in_kitchen) at->second = i;
  }
  auto target_of = [&](std::size_t i) -> std::optional<std::size_t> {
    if (lines[i].has_modifiers) return std::nullopt;
    return joined.at(lines[i].match);
  };
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (target_of(i).value_or(i) == i) order.push_back(i);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (target_of(i).value_or(i) != i) order.push_back(i);

  Drafts out;
  for (std::size_t i : order) {
    const auto& line = lines[i].line;
    records::ItemTransferredPayload p;
    p.order_item_id = line.id;
    p.to_order_id = parent;
    p.qty = line.qty;
    p.line_total_minor = line.line_total_minor;
    p.status = line.status;
    p.transferred_by_staff_id = ctx.actor();
    if (auto target = target_of(i); target && *target != i) p.merge_into_order_item_id = lines[*target].line.id;
    out.push_back(draft(line.order_id, p));
  }
  records::OrderSplitUndonePayload undone;
  for (const auto& child : children) undone.child_order_ids.push_back(child.id);
  undone.unsplit_by_staff_id = ctx.actor();
  out.push_back(draft(parent, undone));
  return out;
}

}  // namespace corvanto::engine::split
