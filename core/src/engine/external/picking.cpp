#include "engine/external/picking.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/pricing.hpp"
#include "engine/external/lines.hpp"
#include "engine/external/notice.hpp"
#include "engine/lines/lines.hpp"
#include "permissions/authorize.hpp"
#include "util/int128.hpp"
#include "util/money.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::external::picking {

namespace {

using records::RejectionCode;
namespace money = util::money;

std::optional<std::string> picking_opt(const SQLite::Statement& q, int column) {
  if (q.getColumn(column).isNull()) return std::nullopt;
  return q.getColumn(column).getString();
}

EngineError held_elsewhere(const std::string& holder) {
  return illegal_state(fmt::format("being picked on device {}", holder));
}

// Permission is checked before the order is read, so an actor without it gets the same refusal
// whether or not the order exists.
Result<PickTarget> picking_start(Context& ctx, const std::string& external_order_id) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  return pick_target(ctx.conn, external_order_id);
}

// One order line that came from the platform, as it stood before the basket changed it.
struct BagLine {
  std::string id;
  std::string external_id;
  std::string name;
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;
  std::optional<std::string> measure;
  std::int64_t line_total_minor = 0;
  // Voided lines are loaded too; bag_line_of passes over them.
  std::string status;
};

// The external_id filter leaves out lines that did not come from the platform, so a basket cannot
// change something the venue added itself.
Result<std::vector<BagLine>> bag_lines(SQLite::Database& conn, const std::string& local_order_id) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT id, external_id, name, qty, qty_milli, measure, line_total_minor, "
                        "status FROM order_items WHERE order_id = ?1 AND external_id IS NOT NULL");
    q.bind(1, local_order_id);
    std::vector<BagLine> out;
    while (q.executeStep()) {
      BagLine line;
      line.id = q.getColumn(0).getString();
      line.external_id = q.getColumn(1).getString();
      line.name = q.getColumn(2).getString();
      line.qty = q.getColumn(3).getInt64();
      if (!q.getColumn(4).isNull()) line.qty_milli = q.getColumn(4).getInt64();
      line.measure = picking_opt(q, 5);
      line.line_total_minor = q.getColumn(6).getInt64();
      line.status = q.getColumn(7).getString();
      out.push_back(std::move(line));
    }
    return out;
  }));
}

// The pointer refers into the caller's vector and is valid only while that vector lives and is not
// resized. Null means the id has no line left to change.
const BagLine* bag_line_of(const std::vector<BagLine>& lines, const std::string& external_id) {
  auto found = std::ranges::find_if(lines, [&](const BagLine& line) {
    return line.external_id == external_id && line.status != "voided";
  });
  return found == lines.end() ? nullptr : &*found;
}

struct PickedBasket {
  std::vector<records::ExternalPickCount> packed;
  std::vector<std::string> unavailable;
  std::vector<records::ExternalPickReplacement> replacements;
};

// Stored text that cannot be read counts as an empty list, so one damaged column does not stop the
// rest of the basket from being applied.
template <class T>
T picked_or_empty(const std::string& text) {
  auto read = records::read_text<T>(text);
  return read ? std::move(*read) : T{};
}

// An empty result means nothing was ever stored for this order, which differs from a basket whose
// lists are empty; picked_bag_drafts stops early on the former.
Result<std::optional<PickedBasket>> picked_basket(SQLite::Database& conn,
                                                  const std::string& external_order_id) {
  return TRY(db::guard([&]() -> std::optional<PickedBasket> {
    SQLite::Statement q(conn,
                        "SELECT packed, unavailable, replacements FROM external_order_picking "
                        "WHERE external_order_id = ?1");
    q.bind(1, external_order_id);
    if (!q.executeStep()) return std::nullopt;
    return PickedBasket{
        picked_or_empty<std::vector<records::ExternalPickCount>>(q.getColumn(0).getString()),
        picked_or_empty<std::vector<std::string>>(q.getColumn(1).getString()),
        picked_or_empty<std::vector<records::ExternalPickReplacement>>(
            q.getColumn(2).getString())};
  }));
}

// Decides between voiding and removing a line. EXISTS yields exactly one row, so the result of the
// step needs no check.
Result<bool> sent_to_kitchen(SQLite::Database& conn, const std::string& order_item_id) {
  return TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT EXISTS(SELECT 1 FROM kds_ticket_items WHERE order_item_id = ?1)");
    q.bind(1, order_item_id);
    q.executeStep();
    return q.getColumn(0).getInt64() != 0;
  }));
}

// Reads one text column. A missing row and a NULL value both come back empty, so callers cannot
// tell them apart. The second parameter is bound only when given, and the SQL must then contain
// ?2.
Result<std::optional<std::string>> picking_text(SQLite::Database& conn, const char* sql,
                                                const std::string& a,
                                                const std::optional<std::string>& b = {}) {
  return TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, sql);
    q.bind(1, a);
    if (b) q.bind(2, *b);
    if (!q.executeStep()) return std::nullopt;
    return picking_opt(q, 0);
  }));
}

// delta ← delta + amount, within money's bound.
Result<void> bag_add(std::int64_t& delta, std::int64_t amount) {
  // An overflowed sum reaches bag_delta as "out of range" with a placeholder 0. On failure TRY
  // returns before the assignment, so delta keeps its old value.
  const auto sum = money::checked_add(delta, amount);
  delta = TRY(bag_delta(sum.has_value(), sum.value_or(0)));
  return {};
}

}  // namespace

// Loads what the picking commands need: the platform's lines, the local order's id and the device
// holding the claim. It refuses an unknown order, one not accepted, and one whose last synced
// state shows that picking is over.
Result<PickTarget> pick_target(SQLite::Database& conn, const std::string& external_order_id) {
  struct Row {
    std::string status;
    std::optional<std::string> local_order_id;
    std::optional<std::string> last_synced_state;
    std::string payload;
  };
  auto row = TRY(db::guard([&]() -> std::optional<Row> {
    SQLite::Statement q(conn,
                        "SELECT status, local_order_id, last_synced_state, payload "
                        "FROM external_orders WHERE id = ?1");
    q.bind(1, external_order_id);
    if (!q.executeStep()) return std::nullopt;
    return Row{q.getColumn(0).getString(), picking_opt(q, 1), picking_opt(q, 2),
               q.getColumn(3).getString()};
  }));
  if (!row)
    return std::unexpected(reject(RejectionCode::NotFound,
                                  fmt::format("external order {} not found", external_order_id)));
  if (row->status != "accepted")
    return std::unexpected(illegal_state(fmt::format("external order is {}", row->status)));
  // An order with no synced state yet compares unequal to all three and can still be picked.
  if (row->last_synced_state == "ready" || row->last_synced_state == "picked_up" ||
      row->last_synced_state == "completed")
    return std::unexpected(illegal_state("the order is past picking"));
  PickTarget target;
  // If the stored document cannot be read, lines stays empty; claiming and releasing still work,
  // but an update that names any line is refused as not on the order.
  if (auto document = records::read_text<records::ExternalOrderReceivePayload>(row->payload))
    target.lines = std::move(document->items);
  target.local_order_id = std::move(row->local_order_id);
  target.holder_device_id = TRY(picking_text(
      conn, "SELECT picker_device_id FROM external_order_picking WHERE external_order_id = ?1",
      external_order_id));
  return target;
}

Result<Drafts> external_order_pick_claim(Context& ctx,
                                         const records::ExternalOrderPickClaimPayload& payload) {
  const auto target = TRY(picking_start(ctx, payload.external_order_id));
  records::ExternalOrderPickClaimedPayload claimed{payload.external_order_id, ctx.actor(),
                                                   ctx.device(), std::nullopt};
  // Say device A holds the claim: A claiming again is refused, B is refused without takeover, and
  // B with takeover gets a claim that names A as the device it took over from.
  if (target.holder_device_id) {
    if (*target.holder_device_id == ctx.device())
      return std::unexpected(illegal_state("this device already holds the claim"));
    if (!payload.takeover) return std::unexpected(held_elsewhere(*target.holder_device_id));
    claimed.took_over_device_id = target.holder_device_id;
  }
  return Drafts{draft(target.local_order_id, claimed)};
}

Result<Drafts> external_order_pick_update(Context& ctx,
                                          const records::ExternalOrderPickUpdatePayload& payload) {
  const auto target = TRY(picking_start(ctx, payload.external_order_id));
  // A claim is not required for an update; only one held by another device stops it.
  if (target.holder_device_id && *target.holder_device_id != ctx.device())
    return std::unexpected(held_elsewhere(*target.holder_device_id));
  // Returns a pointer into target.lines, which stays unchanged for the rest of the function.
  const auto platform_line = [&](const std::string& id) -> const records::ExternalItem* {
    auto found = std::ranges::find_if(
        target.lines, [&](const records::ExternalItem& line) { return line.external_id == id; });
    return found == target.lines.end() ? nullptr : &*found;
  };
  const auto not_on_order = [](const std::string& id) {
    return invariant(fmt::format("line {} is not on this order", id));
  };
  std::set<std::string> packed_ids;
  for (const auto& count : payload.packed) {
    const auto* line = platform_line(count.external_id);
    if (!line) return std::unexpected(not_on_order(count.external_id));
    // Zero is a valid count, and the platform's quantity is the ceiling: a line of 3 accepts 0 to
    // 3.
    if (count.count < 0 || count.count > line->qty)
      return std::unexpected(
          invariant(fmt::format("line {} packs 0..={} units", count.external_id, line->qty)));
    if (count.qty_milli && *count.qty_milli <= 0)
      return std::unexpected(
          invariant(fmt::format("line {} weighs a positive amount", count.external_id)));
    // insert reports false for an id already present, so a second count for the same line is
    // refused rather than one silently winning.
    if (!packed_ids.insert(count.external_id).second)
      return std::unexpected(invariant(fmt::format("line {} named twice", count.external_id)));
  }
  // A line marked unavailable twice would be taken off the order twice when the basket is
  // applied; the list names each line once.
  std::set<std::string> unavailable_ids;
  for (const auto& id : payload.unavailable) {
    if (!platform_line(id)) return std::unexpected(not_on_order(id));
    if (!unavailable_ids.insert(id).second)
      return std::unexpected(invariant(fmt::format("line {} named twice", id)));
  }
  // A replacement must point at a line marked unavailable in this same payload, and each line
  // takes at most one. The unavailable list is therefore checked first, as it fills the set used
  // here.
  std::set<std::string> replaced_ids;
  for (const auto& replacement : payload.replacements) {
    const auto& id = replacement.for_external_id;
    if (!unavailable_ids.contains(id))
      return std::unexpected(invariant(fmt::format("line {} is not marked unavailable", id)));
    if (!replaced_ids.insert(id).second)
      return std::unexpected(invariant(fmt::format("line {} replaced twice", id)));
    if (util::utf8::trim(replacement.sku).empty() || util::utf8::trim(replacement.name).empty() ||
        replacement.qty < 1 || replacement.qty > 9999 || replacement.unit_price_minor < 0)
      return std::unexpected(invariant(
          "a replacement needs a sku, a name, a positive qty and a non-negative price"));
  }
  // The event carries the full lists, not the difference from the last update, so a sender must
  // repeat earlier picks it wants to keep.
  return Drafts{draft(target.local_order_id,
                      records::ExternalOrderPickUpdatedPayload{
                          payload.external_order_id, ctx.actor(), ctx.device(), payload.packed,
                          payload.unavailable, payload.replacements})};
}

Result<Drafts> external_order_pick_release(
    Context& ctx, const records::ExternalOrderPickReleasePayload& payload) {
  const auto target = TRY(picking_start(ctx, payload.external_order_id));
  // Only the holding device can release. Another device has to take the claim over first through
  // external_order_pick_claim.
  if (!target.holder_device_id) return std::unexpected(illegal_state("nobody holds the claim"));
  if (*target.holder_device_id != ctx.device())
    return std::unexpected(held_elsewhere(*target.holder_device_id));
  return Drafts{draft(target.local_order_id, records::ExternalOrderPickReleasedPayload{
                                                 payload.external_order_id, ctx.device()})};
}

// Folds two failures into one error: arithmetic that overflowed, flagged by the caller, and a
// value that fits 64 bits but exceeds the bound for money. The value is ignored when within_range
// is false.
Result<std::int64_t> bag_delta(bool within_range, std::int64_t value) {
  if (!within_range || !money::within_bound(value))
    return std::unexpected(invariant("the picked basket's total is too large to be money"));
  return value;
}

namespace {

// The order was settled (or ended) before the platform's basket reached it: its lines and money
// stay as they were paid, and staff are told what the platform changed, to refund by hand.
Result<Drafts> settled_bag_drafts(Context& ctx, const std::string& external_order_id,
                                  const std::string& local_order_id, const PickedBasket& basket,
                                  const std::vector<BagLine>& lines) {
  records::ExternalOrderBasketAdjustedPayload summary;
  summary.external_order_id = external_order_id;
  // The set drops repeated ids, and walking it lists the lines in sorted order.
  const std::set<std::string> unavailable(basket.unavailable.begin(), basket.unavailable.end());
  for (const auto& id : unavailable)
    if (bag_line_of(lines, id)) summary.unavailable.push_back(id);
  // Only a real shortfall is reported: of 3 ordered, 2 packed is listed and 3 packed is not. Lines
  // marked unavailable are left out so they do not appear under both headings.
  for (const auto& count : basket.packed) {
    const BagLine* line = bag_line_of(lines, count.external_id);
    if (line && !unavailable.contains(count.external_id) && count.count >= 0 &&
        count.count < line->qty)
      summary.short_packed.push_back(count);
  }
  for (const auto& replacement : basket.replacements)
    if (unavailable.contains(replacement.for_external_id))
      summary.replaced.push_back(replacement.for_external_id);
  // A basket that took nothing away needs no notice. Replacements alone do not cause one, since
  // they belong to unavailable lines.
  if (summary.unavailable.empty() && summary.short_packed.empty()) return Drafts{};
  const auto names = TRY(notice_names(ctx.conn, external_order_id));
  summary.notice = fmt::format("{} changed order {} after it was settled \u2014 check it and refund if needed",
                               names.platform, names.number);
  return Drafts{draft(local_order_id, summary)};
}

}  // namespace

// Drafts the changes that bring the local order in line with the picked basket, or nothing if
// there is no basket or nothing differs. It has to run before "ready" is stored as the last synced
// state, because from then on it returns no drafts; that also keeps a repeated "ready" from
// applying the basket twice.
Result<Drafts> picked_bag_drafts(Context& ctx, const std::string& external_order_id,
                                 const std::string& local_order_id) {
  const auto last = TRY(picking_text(
      ctx.conn, "SELECT last_synced_state FROM external_orders WHERE id = ?1", external_order_id));
  if (last == "ready") return Drafts{};
  const auto basket = TRY(picked_basket(ctx.conn, external_order_id));
  if (!basket) return Drafts{};
  const auto lines = TRY(bag_lines(ctx.conn, local_order_id));
  // A local order that cannot be found also compares unequal to "open" and takes the notice path,
  // so lines are changed only on an order known to be open.
  if (TRY(picking_text(ctx.conn, "SELECT status FROM orders WHERE id = ?1", local_order_id)) !=
      "open")
    return settled_bag_drafts(ctx, external_order_id, local_order_id, *basket, lines);

  Drafts drafts;
  std::int64_t delta = 0;
  records::ExternalOrderBasketAdjustedPayload summary;
  summary.external_order_id = external_order_id;
  const std::set<std::string> unavailable(basket->unavailable.begin(), basket->unavailable.end());
  std::set<std::string> taken_off;  // order lines, so a repeated id never acts twice
  for (const auto& id : basket->unavailable) {
    const BagLine* line = bag_line_of(lines, id);
    if (!line || !taken_off.insert(line->id).second) continue;
    TRY(bag_add(delta, -line->line_total_minor));
    // A line the kitchen has already received is voided, with a reason and its amount; one it
    // never saw is simply removed. Either way the whole line total leaves the delta.
    if (TRY(sent_to_kitchen(ctx.conn, line->id))) {
      drafts.push_back(draft(local_order_id,
                             records::ItemVoidedPayload{util::uuid_v7(), line->id,
                                                        line->line_total_minor,
                                                        "not_available_at_picking", true,
                                                        ctx.actor(), std::nullopt, false}));
    } else {
      drafts.push_back(draft(local_order_id,
                             records::ItemRemovedPayload{line->id, line->name, line->qty,
                                                         line->qty_milli, line->measure,
                                                         line->line_total_minor, ctx.actor()}));
    }
    summary.unavailable.push_back(id);
  }

  for (const auto& count : basket->packed) {
    // Unavailable wins over a packed count for the same line; otherwise its money would be taken
    // off twice.
    if (unavailable.contains(count.external_id)) continue;
    const BagLine* line = bag_line_of(lines, count.external_id);
    // A fully packed line needs no change. Passing this check also proves qty is at least 1, which
    // the division by line->qty below relies on.
    if (!line || count.count < 0 || count.count >= line->qty) continue;
    const auto priced = TRY(engine::lines::require_item_on_open_order(ctx.conn, line->id));
    std::int64_t milli = 0;
    if (!line->measure) {
      milli = count.count * 1000;
    } else {
      const std::int64_t base = line->qty_milli.value_or(line->qty * 1000);
      // A measured line shrinks in proportion to the pieces packed: 2 of 3 pieces on 1500
      // thousandths leaves 2 * 1500 / 3 = 1000. Multiplying first, in 128 bits, avoids both early
      // truncation and overflow. An unmeasured line counts 1000 per piece.
      milli = static_cast<std::int64_t>(static_cast<i128>(count.count) * base / line->qty);
    }
    const auto total = TRY(engine::lines::line_total_milli(
        priced.unit_price_minor, priced.modifier_delta_minor, milli, priced.price_basis));
    // New total minus old, so a drop from 3600 to 2400 gives -1200. The bag_delta call returns on
    // overflow, which makes reading *change valid on the next line.
    const auto change = money::checked_sub(total, line->line_total_minor);
    TRY(bag_delta(change.has_value(), change.value_or(0)));
    TRY(bag_add(delta, *change));
    records::ItemQtyChangedPayload changed;
    changed.order_item_id = line->id;
    // A measured line remains one piece, and its new amount goes in qty_milli instead.
    changed.qty = line->measure ? 1 : count.count;
    if (line->measure) changed.qty_milli = milli;
    changed.line_total_minor = total;
    drafts.push_back(draft(local_order_id, changed));
    summary.short_packed.push_back(count);
  }

  if (!basket->replacements.empty()) {
    const auto order_brand = TRY(picking_text(
        ctx.conn, "SELECT brand FROM external_orders WHERE id = ?1", external_order_id));
    // The clock handed over always returns the command's own time, so the daypart does not depend
    // on when this line runs.
    const auto daypart = TRY(config::daypart_now(ctx.conn, [now = ctx.now] { return now; }));
    std::vector<lines::Fired> fired;
    for (const auto& replacement : basket->replacements) {
      if (!unavailable.contains(replacement.for_external_id)) continue;
      auto brand = TRY(picking_text(
          ctx.conn, "SELECT brand FROM order_items WHERE order_id = ?1 AND external_id = ?2",
          local_order_id, replacement.for_external_id));
      if (!brand) brand = order_brand;
      if (!brand) return std::unexpected(invariant("stand-in line has no brand"));
      records::ExternalItem stand_in;
      stand_in.external_id = "repl:" + replacement.for_external_id;
      stand_in.name = replacement.name;
      stand_in.catalog_item_id = replacement.catalog_item_id;
      stand_in.brand = brand;
      stand_in.qty = replacement.qty;
      stand_in.unit_price_minor = replacement.unit_price_minor;
      auto added = TRY(lines::external_line_added(ctx, local_order_id, stand_in, std::nullopt,
                                                  daypart, false, fired));
      // external_line_added returns only the draft, so the computed total is read back from its
      // payload.
      const auto& total = added.payload["lineTotalMinor"];
      TRY(bag_add(delta, total.is_number_integer() ? total.get<std::int64_t>() : 0));
      drafts.push_back(std::move(added));
      summary.replaced.push_back(replacement.for_external_id);
    }
    for (auto& ticket : TRY(lines::fire_tickets(ctx, local_order_id, fired, ctx.actor())))
      drafts.push_back(std::move(ticket));
  }
  // Without line changes there is no summary event either.
  if (drafts.empty()) return Drafts{};

  const auto total_minor = TRY(db::guard([&] {
    SQLite::Statement q(ctx.conn, "SELECT total_minor FROM external_orders WHERE id = ?1");
    q.bind(1, external_order_id);
    if (!q.executeStep()) throw SQLite::Exception("platform order row is gone");
    return q.getColumn(0).getInt64();
  }));
  // A delta within the bound can still push the platform order's total past it, so the sum is
  // tested too. Only the check matters here; the sum itself is not stored.
  const auto moved = money::checked_add(total_minor, delta);
  TRY(bag_delta(moved.has_value(), moved.value_or(0)));
  summary.delta_minor = delta;
  drafts.push_back(draft(local_order_id, summary));
  return drafts;
}

}  // namespace corvanto::engine::external::picking
