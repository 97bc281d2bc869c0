/*
 * Turns closes, refunds, reopenings and tier moves into event drafts, which are returned to the
 * caller and not stored here. On a close, earn_at_close finds the order's customer and earn_drafts
 * credits the units, checks for a tier move and adds the customer group and tier discount changes
 * that follow from it. Since the database does not yet show drafts of the same command, that news
 * travels as arguments: the extra units, the extra visit and the tier overrides. Refunds and
 * reopenings both start from the sums of earned_on, so units one of them has taken back are not
 * taken again by the other.
 */
#include "engine/loyalty_base/loyalty_base.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"

#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/payload.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "queries/loyalty/loyalty_reads.hpp"
#include "queries/customers.hpp"
#include "queries/order_totals.hpp"
#include "records/order_kind.hpp"
#include "util/money.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine::loyalty {

using records::RejectionCode;

// --- Shared guards ----------------------------------------------------------------------------

Result<void> require_loyalty_on(SQLite::Database& conn) {
  if (TRY(config::loyalty_on(conn))) return {};
  return std::unexpected(invariant("the Loyalty module is switched off for this venue"));
}

Result<config::LoyaltyProgram> require_program(SQLite::Database& conn, const std::string& id) {
  // The loop variable is not const so that the match can be moved out instead of copied.
  for (auto& p : TRY(config::loyalty_programs(conn)))
    if (p.id == id) return std::move(p);
  return std::unexpected(reject(RejectionCode::NotFound, fmt::format("no loyalty program {}", id)));
}

Result<void> require_member(SQLite::Database& conn, const std::string& customer_id,
                            const std::string& program_id) {
  if (TRY(corvanto::loyalty::is_member(conn, customer_id, program_id))) return {};
  return std::unexpected(illegal_state("That customer is not a member of this program."));
}

Result<std::string> required_reason(std::string_view reason) {
  const auto trimmed = util::utf8::trim(reason);
  if (trimmed.empty()) return std::unexpected(invariant("Give a reason."));
  return std::string(trimmed);
}

Result<bool> loyalty_shared(SQLite::Database& conn) {
  // A setting with no stored value differs from "backoffice", so sharing is off until both rows
  // are written.
  if (TRY(config::stored(conn, config::row::loyalty_source)) != std::optional<std::string>("backoffice"))
    return false;
  return TRY(config::stored(conn, config::row::customers_source)) == std::optional<std::string>("backoffice");
}

Result<std::vector<std::string>> open_orders_of(SQLite::Database& conn,
                                                const std::string& customer_id,
                                                const std::optional<std::string>& except) {
  return TRY(db::guard([&] {
    // IS NOT also works when the second parameter is null: "id IS NOT NULL" holds for these rows
    // and excludes none of them. With != a null would make the condition unknown and drop every
    // order.
    db::KeptStatement q_kept(conn, "SELECT id FROM orders WHERE customer_id = ?1 AND status = 'open' AND id "
                        "IS NOT ?2 ORDER BY id");
    auto& q = *q_kept;
    q.bind(1, customer_id);
    if (except)
      q.bind(2, *except);
    else
      q.bind(2);
    std::vector<std::string> ids;
    while (q.executeStep()) ids.push_back(q.getColumn(0).getString());
    return ids;
  }));
}

// --- Tiers ------------------------------------------------------------------------------------

namespace {

// The pointer leads into the programme's own tiers, so it lasts only as long as that programme
// does. Null stands both for no tier and for a stored id the configuration no longer has.
const config::LoyaltyTier* tier_named(const config::LoyaltyProgram& program,
                                      const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& t : program.tiers)
    if (t.id == *id) return &t;
  return nullptr;
}

// A tier's group, none when it is missing or only white space.
std::optional<std::string> tier_group(const config::LoyaltyTier* tier) {
  if (!tier || !tier->group_id || util::utf8::trim(*tier->group_id).empty()) return std::nullopt;
  return tier->group_id;
}

// The tier change from the `stored` tier.
Result<std::optional<records::LoyaltyTierChangedPayload>> tier_change_from(
    Context& ctx, const std::string& customer_id, const config::LoyaltyProgram& program,
    const std::optional<std::string>& stored, std::int64_t extra_units,
    const std::optional<std::string>& extra_visit, std::string cause) {
  using Change = std::optional<records::LoyaltyTierChangedPayload>;
  // A programme without tiers reports no change, even when the member still has a stored tier.
  if (program.tiers.empty()) return Change{};
  const std::string& today = ctx.business_date;
  // A window that is not positive counts as 12 months.
  const std::int64_t months = program.tier_window_months > 0 ? program.tier_window_months : 12;
  const auto back = corvanto::loyalty::add_months(today, -months);
  // The window starts the day after the same date `months` back, so that it holds whole months
  // with today included: on 15 March with 12 months it runs from 16 March of the year before. If
  // either date step gives nothing, no change is reported.
  const auto start = back ? corvanto::loyalty::next_day(*back) : std::nullopt;
  if (!start) return Change{};
  std::int64_t measure =
      TRY(corvanto::loyalty::tier_measure(ctx.conn, customer_id, program, *start, extra_visit));
  // Only the earned measure takes the units being recorded; a visit reaches the other measures
  // through `extra_visit` above. The sum is widened and held at the largest 64-bit value instead
  // of wrapping to a negative one.
  if (program.tier_measure == config::LoyaltyTierMeasure::earned) {
    const corvanto::i128 sum = corvanto::i128(measure) + extra_units;
    measure = sum > INT64_MAX ? INT64_MAX : std::int64_t(sum);
  }
  // The highest threshold within the measure wins, whatever order the tiers are listed in:
  // thresholds of 0, 100 and 500 with a measure of 120 reach the 100 tier. Of two tiers with equal
  // thresholds the later one is taken.
  const config::LoyaltyTier* reached = nullptr;
  for (const auto& t : program.tiers)
    if (t.threshold <= measure && (!reached || t.threshold >= reached->threshold)) reached = &t;
  // No change when the member is out of the tiers before and after, or when the tier id stays the
  // same. A renamed tier is therefore not a move, while a stored tier with nothing reached is one.
  if (!reached && !stored) return Change{};
  if (reached && stored && reached->id == *stored) return Change{};
  records::LoyaltyTierChangedPayload change;
  change.customer_id = customer_id;
  change.program_id = program.id;
  // When no tier is reached the id and name stay unset, which is how the payload says the member
  // leaves the tiers.
  if (reached) {
    change.tier_id = reached->id;
    change.tier_name = reached->name;
  }
  change.measure = measure;
  change.cause = std::move(cause);
  change.business_date = today;
  return change;
}

}  // namespace

// Reads the stored tier and leaves the rest to tier_change_from. earn_drafts calls that one
// directly, as its standings already carry the tier.
Result<std::optional<records::LoyaltyTierChangedPayload>> tier_change(
    Context& ctx, const std::string& customer_id, const config::LoyaltyProgram& program,
    std::int64_t extra_units, const std::optional<std::string>& extra_visit, std::string cause) {
  using Change = std::optional<records::LoyaltyTierChangedPayload>;
  if (program.tiers.empty()) return Change{};
  const auto stored = TRY(corvanto::loyalty::member_tier(ctx.conn, customer_id, program.id));
  return tier_change_from(ctx, customer_id, program, stored, extra_units, extra_visit,
                          std::move(cause));
}

Result<std::optional<records::EventDraft>> tier_group_draft(
    SQLite::Database& conn, const config::LoyaltyProgram& program,
    const records::LoyaltyTierChangedPayload& change, const std::string& staff_id) {
  using Draft = std::optional<records::EventDraft>;
  // The old tier is read from the database, so this must run before the change itself is applied;
  // afterwards old and new would be the same tier and the old group would be lost.
  const auto stored = TRY(corvanto::loyalty::member_tier(conn, change.customer_id, program.id));
  const auto old_group = tier_group(tier_named(program, stored));
  const auto new_group = tier_group(tier_named(program, change.tier_id));
  if (!old_group && !new_group) return Draft{};
  if (!TRY(config::read(conn, config::row::customers_enabled)))
    return Draft{};
  auto customer = TRY(queries::customer_by_id(conn, change.customer_id));
  // An archived customer, or one merged into another, is left as it is.
  if (!customer || customer->view.archived || customer->merged_into) return Draft{};
  auto fields = customer->view.fields;
  if (new_group) {
    // A tier may name a group that no longer exists; the customer then keeps the present group.
    if (!TRY(config::customer_group_exists(conn, *new_group))) return Draft{};
    if (fields.group_id == new_group) return Draft{};
    // The new tier's group replaces whatever group the customer is in, not only the old tier's.
    fields.group_id = new_group;
  } else {
    // Leaving a tier clears the group only if it is still the one that tier gave. A customer who
    // has since been moved to another group stays there.
    if (fields.group_id != old_group) return Draft{};
    fields.group_id.reset();
  }
  // The draft belongs to no order. It carries the customer's full set of fields with just the
  // group altered, so the others must be passed on as read.
  return draft(std::nullopt,
               records::CustomerUpdatedPayload{change.customer_id, std::move(fields), staff_id});
}

// Works in two steps: first it picks the single best tier discount the customer has over the
// active programmes, then it compares that with what each order carries and drafts only the
// differences.
Result<std::vector<records::EventDraft>> tier_discount_drafts(
    SQLite::Database& conn, const std::optional<std::string>& customer_id,
    const std::vector<std::string>& order_ids, const std::vector<TierOverride>& overrides) {
  struct Target {
    std::string program_id, tier_id, label;
    std::int64_t percent = 0;
  };
  // Stays empty without a customer, with loyalty off or when no tier gives a discount; the loop
  // over the orders then takes existing tier discounts off.
  std::optional<Target> target;
  if (customer_id && TRY(config::loyalty_on(conn))) {
    for (const auto& program : TRY(config::loyalty_programs(conn))) {
      if (!program.active || program.tiers.empty()) continue;
      std::optional<std::string> tier_id;
      // An override speaks for a tier move drafted in this command and goes before the stored
      // tier. One without a tier id means the member has just left the tiers, so the stored tier
      // must not be consulted.
      auto overridden = std::ranges::find(overrides, program.id, &TierOverride::program_id);
      if (overridden != overrides.end()) {
        tier_id = overridden->tier_id;
      } else if (TRY(corvanto::loyalty::is_member(conn, *customer_id, program.id))) {
        tier_id = TRY(corvanto::loyalty::member_tier(conn, *customer_id, program.id));
      }
      const config::LoyaltyTier* tier = tier_named(program, tier_id);
      if (!tier || tier->discount_bp <= 0) continue;
      // Held to 10000 basis points, the whole price, before programmes are compared. Two tiers at
      // 10000 and 12000 therefore tie, and the strict comparison keeps the programme listed first.
      const std::int64_t percent = std::min<std::int64_t>(tier->discount_bp, 10000);
      if (!target || percent > target->percent)
        target = Target{program.id, tier->id, tier->name, percent};
    }
  }
  std::vector<records::EventDraft> drafts;
  for (const auto& order_id : order_ids) {
    struct Current {
      std::string label;
      std::int64_t percent;
    };
    // The tier discount in force is the order's `loyalty_tier` charge that is not removed; a null
    // percentage reads as 0.
    const auto current = TRY(db::guard([&]() -> std::optional<Current> {
      db::KeptStatement q_kept(conn, "SELECT label, percent_bp FROM order_charges WHERE order_id = ?1 AND "
                          "charge_id = 'loyalty_tier' AND removed = 0");
      auto& q = *q_kept;
      q.bind(1, order_id);
      if (!q.executeStep()) return std::nullopt;
      return Current{q.getColumn(0).getString(),
                     q.getColumn(1).isNull() ? 0 : q.getColumn(1).getInt64()};
    }));
    // The platform charged its guest its own total; a discount here would only part our books
    // from what it pays out.
    const bool platform = TRY(db::guard([&] {
      db::KeptStatement q_kept(conn, "SELECT source FROM orders WHERE id = ?1");
      auto& q = *q_kept;
      q.bind(1, order_id);
      return q.executeStep() && records::platform_priced(q.getColumn(0).getString());
    }));
    // Removal comes before the look at tenders, which is why a discount can still come off an
    // order that has one. The draft keeps the old label and has 0 and no programme or tier. An
    // order without a tier discount gets no draft.
    if (!target || platform) {
      if (current)
        drafts.push_back(draft(order_id, records::OrderTierDiscountSetPayload{
                                             std::nullopt, std::nullopt, current->label, 0}));
      continue;
    }
    // Label and percentage are both compared, so a renamed tier redraws the discount even at the
    // same rate, and repeating the call on an unchanged order drafts nothing.
    if (current && current->label == target->label && current->percent == target->percent)
      continue;
    // One tender row is enough, whatever its state, since the query does not look at it.
    const bool tendered = TRY(db::guard([&] {
      db::KeptStatement q_kept(conn, "SELECT 1 FROM tenders WHERE order_id = ?1 LIMIT 1");
      auto& q = *q_kept;
      q.bind(1, order_id);
      return q.executeStep();
    }));
    if (tendered) continue;
    drafts.push_back(draft(order_id, records::OrderTierDiscountSetPayload{
                                         target->program_id, target->tier_id, target->label,
                                         target->percent}));
  }
  return drafts;
}

// --- Earning ----------------------------------------------------------------------------------

Result<std::vector<records::EventDraft>> earn_drafts(
    Context& ctx, const std::string& order_id, const std::string& customer_id,
    const std::string& business_date, const std::optional<std::string>& claimed_by,
    std::optional<std::int64_t> order_total) {
  // For each programme the drafts go in a fixed order: the earning, the customer group, then the
  // tier change. Discount changes on the customer's other orders come last, once the tier moves of
  // all programmes are known.
  std::vector<records::EventDraft> drafts;
  std::vector<TierOverride> moved;
  // The order's lines are valued once for every programme that earns on it.
  std::optional<std::vector<corvanto::loyalty::ValuedLine>> lines;
  // Every membership in one read rather than one per programme.
  const auto standings = TRY(corvanto::loyalty::standings(ctx.conn, customer_id, order_id));
  for (const auto& program : TRY(config::loyalty_programs(ctx.conn))) {
    if (!program.active) continue;
    const auto found = standings.find(program.id);
    // A programme missing from the standings is skipped, as is one where the order has already
    // earned, so a repeated call does not credit the order twice.
    if (found == standings.end()) continue;
    const corvanto::loyalty::Standing* standing = &found->second;
    if (standing->order_earned) continue;
    // Valued on first need, so an order that earns nowhere costs no read of its lines.
    if (!lines) lines = TRY(corvanto::loyalty::valued_lines(ctx.conn, order_id, order_total));
    const auto earning = TRY(corvanto::loyalty::earn(ctx.conn, *lines, order_id, customer_id,
                                                     business_date, program));
    const config::LoyaltyTier* tier = tier_named(program, standing->tier_id);
    // In basis points: no tier means 10000, which is times one, and a negative multiplier counts
    // as 0.
    const std::int64_t multiplier = tier ? std::max<std::int64_t>(tier->multiplier_bp, 0) : 10000;
    // What the member's entries leave below the unit limit. The floor of 0 matters to the clamp
    // below, whose upper bound must not fall under its lower one.
    const corvanto::i128 room = std::max<corvanto::i128>(
        corvanto::i128(corvanto::loyalty::kMaxUnits) - standing->entries, 0);
    // Fractions of a unit are dropped: 7 units at 12500 are 8.75 and credit 8.
    const corvanto::i128 scaled = corvanto::i128(earning.units) * multiplier / 10000;
    const std::int64_t credited = std::int64_t(std::clamp<corvanto::i128>(scaled, 0, room));
    if (credited > 0) {
      records::LoyaltyEarnedPayload earned;
      earned.entry_id = util::uuid_v7();
      earned.customer_id = customer_id;
      earned.program_id = program.id;
      earned.order_id = order_id;
      earned.units = credited;
      earned.rules = earning.stamps;
      earned.business_date = business_date;
      earned.claimed_by_staff_id = claimed_by;
      // Tier and multiplier are recorded only when a tier applied.
      if (tier) {
        earned.tier_id = tier->id;
        earned.multiplier_bp = multiplier;
      }
      drafts.push_back(draft(order_id, earned));
    }
    // Asked even when nothing was credited, because the visit alone can move a tier that is not
    // measured by units. It gets the credited units, after multiplier and limit, not the raw ones.
    auto change = TRY(tier_change_from(ctx, customer_id, program, standing->tier_id, credited,
                                       business_date, "earn"));
    if (!change) continue;
    if (auto group = TRY(tier_group_draft(ctx.conn, program, *change, ctx.actor())))
      drafts.push_back(std::move(*group));
    moved.push_back({program.id, change->tier_id});
    drafts.push_back(draft(order_id, *change));
  }
  if (!moved.empty()) {
    // The order being earned on is left out; only the customer's other open orders follow the new
    // tier. The moves go along as overrides because the database still shows the old tiers.
    const auto others = TRY(open_orders_of(ctx.conn, customer_id, order_id));
    for (auto& d : TRY(tier_discount_drafts(ctx.conn, customer_id, others, moved)))
      drafts.push_back(std::move(d));
  }
  return drafts;
}

Result<std::vector<records::EventDraft>> earn_at_close(Context& ctx, std::string_view order_id,
                                                       std::int64_t order_total) {
  if (!TRY(config::loyalty_on(ctx.conn))) return std::vector<records::EventDraft>{};
  const std::string order(order_id);
  struct Head {
    std::optional<std::string> customer_id;
    std::string business_date;
  };
  // A missing order and an order without a customer both end in no drafts. The units are booked on
  // the order's own business date, which may differ from the context's.
  const auto head = TRY(db::guard([&]() -> std::optional<Head> {
    db::KeptStatement q_kept(ctx.conn, "SELECT customer_id, business_date FROM orders WHERE id = ?1");
    auto& q = *q_kept;
    q.bind(1, order);
    if (!q.executeStep()) return std::nullopt;
    std::optional<std::string> customer;
    if (!q.getColumn(0).isNull()) customer = q.getColumn(0).getString();
    return Head{customer, q.getColumn(1).getString()};
  }));
  if (!head || !head->customer_id) return std::vector<records::EventDraft>{};
  return earn_drafts(ctx, order, *head->customer_id, head->business_date, std::nullopt,
                     order_total);
}

// --- Reversals --------------------------------------------------------------------------------

Result<std::vector<EarnedOn>> earned_on(SQLite::Database& conn, const std::string& order_id) {
  // Splits the ledger in two sums per member and programme. Reopening is netted into `earned`;
  // reversals with another cause are counted in `reversed`, with the sign turned. Entries of +100
  // earned, -30 refunded and -70 reopened give 30 and 30, so nothing is left to take; earning 80
  // again gives 110 and 30, which leaves 80.
  return TRY(db::guard([&] {
    SQLite::Statement q(
        conn,
        "SELECT customer_id, program_id, COALESCE(SUM(CASE WHEN kind = 'earned' OR cause = "
        "'reopened' THEN units END), 0), -COALESCE(SUM(CASE WHEN kind = 'reversed' AND cause IS "
        "NOT NULL AND cause != 'reopened' THEN units END), 0) FROM loyalty_entries WHERE order_id "
        "= ?1 AND kind IN ('earned', 'reversed') GROUP BY customer_id, program_id");
    q.bind(1, order_id);
    std::vector<EarnedOn> out;
    while (q.executeStep())
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                     q.getColumn(2).getInt64(), q.getColumn(3).getInt64()});
    return out;
  }));
}

namespace {

// Takes a positive count and writes it negative, the sign the sums in earned_on expect.
records::EventDraft reversal_draft(Context& ctx, const std::string& order_id,
                                   const EarnedOn& on, std::int64_t units, std::string cause) {
  return draft(order_id, records::LoyaltyReversedPayload{util::uuid_v7(), on.customer_id,
                                                         on.program_id, order_id, -units,
                                                         std::move(cause), ctx.business_date});
}

// Rounds down, and multiplies in 128 bits so that large values do not overflow. `total` must not
// be 0; reverse_for_refund returns before calling this when it is not positive.
std::int64_t share_of(std::int64_t whole, std::int64_t refunded, std::int64_t total) {
  return std::int64_t(corvanto::i128(whole) * refunded / total);
}

// The reward costs the order redeemed, per member and programme, with what refunds already gave
// back of them.
struct RedeemedOn {
  std::string customer_id, program_id;
  std::int64_t cost = 0, given_back = 0;
};

// Only holds in the redeemed state count as cost. What was given back is the sum of the `adjusted`
// entries on the order for the same member and programme, the kind reverse_for_refund drafts.
db::Result<std::vector<RedeemedOn>> redeemed_on(SQLite::Database& conn,
                                                const std::string& order_id) {
  static const std::string sql =
      "SELECT h.customer_id, h.program_id, SUM(h.cost), (SELECT COALESCE(SUM(e.units), 0) FROM "
      "loyalty_entries e WHERE e.order_id = h.order_id AND e.customer_id = h.customer_id AND "
      "e.program_id = h.program_id AND e.kind = 'adjusted') FROM loyalty_holds h WHERE "
      "h.order_id = ?1 AND " +
      loyalty_reads::hold_state_sql("h") +
      " = 'redeemed' GROUP BY h.customer_id, h.program_id ORDER BY h.customer_id, h.program_id";
  return db::guard([&] {
    db::KeptStatement q_kept(conn, sql.c_str());
    auto& q = *q_kept;
    q.bind(1, order_id);
    std::vector<RedeemedOn> out;
    while (q.executeStep())
      out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                     q.getColumn(2).getInt64(), q.getColumn(3).getInt64()});
    return out;
  });
}

}  // namespace

// Works from the refunded money as a running total and takes back the difference to what earlier
// refunds took. With 10 units on a total of 1000, refunds of 333, 333 and 334 take 3, 3 and 4;
// rounding each one by itself would take only 9.
Result<std::vector<records::EventDraft>> reverse_for_refund(Context& ctx,
                                                            std::string_view order_id,
                                                            std::int64_t refunded_now,
                                                            std::string_view cause) {
  const std::string order(order_id);
  std::vector<records::EventDraft> drafts;
  const auto earned = TRY(earned_on(ctx.conn, order));
  const auto redeemed = TRY(redeemed_on(ctx.conn, order));
  if (earned.empty() && redeemed.empty()) return drafts;
  const std::int64_t total = TRY(queries::order_total(ctx.conn, order));
  if (total <= 0) return drafts;
  const std::int64_t before = TRY(queries::order_refunded(ctx.conn, order));
  // The money refunded before plus this refund, held to the order's total so that the share cannot
  // pass the whole.
  const std::int64_t refunded =
      std::int64_t(std::min<corvanto::i128>(total, corvanto::i128(before) + refunded_now));
  if (refunded <= 0) return drafts;
  for (const auto& on : earned) {
    const std::int64_t target = share_of(on.earned, refunded, total);
    // The target covers all refunds so far, hence earlier reversals come off it. Zero or less
    // means this refund's share is already taken, and no draft is made.
    const std::int64_t units = std::min(on.earned - on.reversed, target - on.reversed);
    if (units > 0) drafts.push_back(reversal_draft(ctx, order, on, units, std::string(cause)));
  }
  // The reward a refunded guest spent comes back with the money, in the same share.
  if (redeemed.empty()) return drafts;
  // Used only in the reason text; an order without a number is named by its id.
  const std::string number = TRY(db::guard([&] {
    db::KeptStatement q_kept(ctx.conn, "SELECT COALESCE(order_number, id) FROM orders WHERE id = ?1");
    auto& q = *q_kept;
    q.bind(1, order);
    q.executeStep();
    return q.getColumn(0).getString();
  }));
  for (const auto& r : redeemed) {
    // The same running share for the cost: a reward of 50 gives 25 back when half the money is
    // refunded and the other 25 when the rest follows.
    const std::int64_t back = share_of(r.cost, refunded, total) - r.given_back;
    if (back <= 0) continue;
    drafts.push_back(draft(order, records::LoyaltyAdjustedPayload{
                                      util::uuid_v7(), r.customer_id, r.program_id, back,
                                      fmt::format("returned with the refund of order {}", number),
                                      ctx.actor(), ctx.business_date}));
  }
  return drafts;
}

// Takes back what refunds have left of the earnings, in full. The cause must stay exactly
// "reopened", since earned_on sorts entries by that text. Reward costs are not touched here.
Result<std::vector<records::EventDraft>> reverse_for_reopen(Context& ctx,
                                                            std::string_view order_id) {
  const std::string order(order_id);
  std::vector<records::EventDraft> drafts;
  for (const auto& on : TRY(earned_on(ctx.conn, order)))
    if (on.earned - on.reversed > 0)
      drafts.push_back(reversal_draft(ctx, order, on, on.earned - on.reversed, "reopened"));
  return drafts;
}

Result<void> refuse_split_with_reward(SQLite::Database& conn, std::string_view order_id) {
  const bool held = TRY(db::guard([&] {
    // The hold's own state is not looked at; the discount decides. Once that is removed, the order
    // can be split again.
    db::KeptStatement q_kept(conn, "SELECT EXISTS (SELECT 1 FROM loyalty_holds h JOIN discounts d ON d.id = "
                        "h.discount_id WHERE h.order_id = ?1 AND d.removed = 0)");
    auto& q = *q_kept;
    q.bind(1, std::string(order_id));
    q.executeStep();
    return q.getColumn(0).getInt64() != 0;
  }));
  if (!held) return {};
  return std::unexpected(reject(records::RejectionCode::IllegalState,
                                "A loyalty reward is on this order — remove it, split, then apply "
                                "it to the guest's own order."));
}

}  // namespace corvanto::engine::loyalty
