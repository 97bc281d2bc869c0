// The delivery analytics figures. They are what the tab drew when it counted the rows itself, to
// the minor unit: integer money rounds halves toward positive infinity, and the quotients are
// the same double divisions, so a card shows the same text either way.
#include "queries/platform_analytics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <date/date.h>
#include <unicode/ucasemap.h>

#include "util/calendar_date.hpp"
#include "util/int128.hpp"
#include "util/money.hpp"
#include "util/utf8.hpp"

namespace corvanto::queries {

// A namespace of its own: the library is compiled in unity batches, where another file's
// anonymous helpers share this one's.
namespace analytics_figures {

namespace utf8 = util::utf8;

// The order here is the order in which platforms appear in the results, so moving an entry
// reorders the report.
constexpr std::array<std::string_view, 7> kKnownPlatforms = {"wolt",         "glovo",    "bolt",  "deliveroo",
                                                             "deliveryhero", "ubereats", "direct"};
// Used both to pick the comparison days and to decide how far back orders are read. The two must
// agree, or the oldest comparison days would have no rows.
constexpr int kBaselineWeeks = 4;
// With fewer comparison sales than this, a campaign gets its difference but no percentage.
constexpr std::int64_t kPercentFromSales = 10;

// a ÷ b to the nearest integer, halves toward positive infinity, for either sign of b ≠ 0: the
// library's half-up rule, its products in 128 bits.
std::int64_t half_up(i128 a, i128 b) {
  // Moving the sign to the numerator keeps the value and leaves a positive divisor: 5 ÷ -2 becomes
  // -5 ÷ 2, which is -2.5 and rounds up to -2.
  if (b < 0) {
    a = -a;
    b = -b;
  }
  return static_cast<std::int64_t>(util::money::div_half_up(a, b));
}

// Math.round: to the nearest integer, halves upward.
std::int64_t js_round(double x) {
  // For -2.5 the floor is -3 and the rest 0.5, so the result is -2; `std::round` would give -3.
  const double down = std::floor(x);
  return static_cast<std::int64_t>(x - down >= 0.5 ? down + 1 : down);
}

// The callers rule out a zero divisor first and leave the figure empty in that case.
double ratio(std::int64_t a, std::int64_t b) { return static_cast<double>(a) / static_cast<double>(b); }

// The known platforms in their order, then the others by text.
std::vector<std::string> platform_order(std::vector<std::string> platforms) {
  // Sorting serves the duplicate removal, the binary search and the text order of the unknown
  // names. For zeta, bolt, wolt, bolt the result is wolt, bolt, zeta.
  std::sort(platforms.begin(), platforms.end());
  platforms.erase(std::unique(platforms.begin(), platforms.end()), platforms.end());
  std::vector<std::string> out;
  out.reserve(platforms.size());
  for (auto known : kKnownPlatforms)
    if (std::binary_search(platforms.begin(), platforms.end(), known, std::less<>{})) out.emplace_back(known);
  for (auto& p : platforms)
    if (std::find(kKnownPlatforms.begin(), kKnownPlatforms.end(), p) == kKnownPlatforms.end()) out.push_back(p);
  return out;
}

using Rows = std::vector<const PlatformOrderRow*>;

// The rows of each platform in their order, the platforms in platform order.
std::vector<std::pair<std::string, Rows>> by_platform(const std::vector<PlatformOrderRow>& rows) {
  std::unordered_map<std::string, Rows> groups;
  std::vector<std::string> names;
  for (const auto& r : rows) {
    auto [at, fresh] = groups.try_emplace(r.platform);
    if (fresh) names.push_back(r.platform);
    at->second.push_back(&r);
  }
  std::vector<std::pair<std::string, Rows>> out;
  for (auto& p : platform_order(std::move(names))) {
    // Taken out before `p` is moved from, because `p` is the key that finds the group.
    auto rows_of = std::move(groups[p]);
    out.emplace_back(std::move(p), std::move(rows_of));
  }
  return out;
}

// Empty for text that is no calendar date; callers then skip the day arithmetic.
std::optional<date::sys_days> day_of(std::string_view text) {
  auto ymd = util::parse_calendar_date(text);
  if (!ymd) return std::nullopt;
  return date::sys_days(*ymd);
}
// Year, month and day with leading zeros, so these texts compare in the order of the dates. The
// string comparisons further down depend on it.
std::string text_of(date::sys_days day) { return date::format("%F", day); }
// Monday 0 … Sunday 6.
int weekday_of(date::sys_days day) { return static_cast<int>(date::weekday(day).iso_encoding()) - 1; }

// Each date's weekday, kept: a report repeats its few dates many times.
struct Weekdays {
  std::unordered_map<std::string, int> known;
  std::optional<int> of(const std::string& date) {
    if (auto at = known.find(date); at != known.end()) return at->second < 0 ? std::nullopt : std::optional(at->second);
    auto day = day_of(date);
    const int wd = day ? weekday_of(*day) : -1;
    // -1 records a date that could not be read, so a bad date is also parsed only once.
    known.emplace(date, wd);
    return wd < 0 ? std::nullopt : std::optional(wd);
  }
};

bool non_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

// ---- endings ------------------------------------------------------------------------------------

std::int64_t& ending_of(const PlatformOrderRow& row, AnalyticsEndings& e) {
  if (row.is_sale) return e.sale;
  if (row.status == "pending") return e.live;
  if (row.status == "rejected") return e.rejected;
  if (row.status == "cancelled") {
    // Tested before the local order id, so an order that ran out unaccepted is not counted as
    // cancelled after acceptance.
    if (row.end_reason == "unaccepted") return e.unaccepted;
    // Having a local order id stands for acceptance here; the last synced state then separates the
    // orders that were already ready or picked up.
    if (non_empty(row.local_order_id) && (row.last_synced_state == "ready" || row.last_synced_state == "picked_up"))
      return e.cancelled_after_ready;
    if (non_empty(row.local_order_id)) return e.cancelled_after_accept;
    return e.cancelled_before;
  }
  // Takes any status not named above.
  return e.voided;
}

// The element at min(n, max(1, ⌈q·n⌉)) of the sorted list, counted from 1.
std::optional<std::int64_t> percentile(std::vector<std::int64_t>& seconds, double q) {
  if (seconds.empty()) return std::nullopt;
  const auto n = static_cast<double>(seconds.size());
  const auto at = static_cast<std::size_t>(std::min(n, std::max(1.0, std::ceil(q * n)))) - 1;
  std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(at), seconds.end());
  return seconds[at];
}

// The page grouped reasons with JavaScript's text functions, whose white space (`trim`, `\s`) is
// Unicode's less U+0085 and plus U+FEFF, and whose `toLowerCase` is the full mapping ("İ" gives
// "i" and a combining dot; a final "Σ" gives "ς"). Two wordings group here exactly as they did.
bool is_page_space(char32_t c) {
  return c == 0xFEFF || (c != 0x85 && utf8::is_white_space(c));
}

// The result points into `text`, which must live at least as long.
std::string_view page_trim(std::string_view text) { return utf8::trim_by(text, is_page_space); }

std::string page_lower(std::string_view text) {
  // Opened once, on the first call, and closed at program exit. The empty locale name selects the
  // root rules, so the result does not depend on the machine's language.
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> root = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status),
                                                                &ucasemap_close);
  }();
  // Text that is not valid UTF-8, or a case map that could not be opened, goes to the library's
  // own lower-casing instead.
  if (!root || !utf8::valid(text)) return utf8::lower(text);
  // Lower-casing can lengthen text, so the buffer starts half as large again plus four: 19 bytes
  // for 10. If that is too small, the call reports the length it needs and the second attempt uses
  // it.
  std::string out(text.size() + text.size() / 2 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(root.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                                static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return utf8::lower(text);
}

// A reason's group key: lower case, each run of white space one blank.
std::string reason_key(std::string_view reason) {
  const std::string lower = page_lower(reason);
  std::string out;
  bool in_space = false;
  for (std::size_t at = 0; at < lower.size();) {
    const auto unit = utf8::decode(lower, at);
    if (unit.ok() && is_page_space(unit.code_point)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      // Bytes that do not decode are copied as they are, so broken text still gives a usable key.
      out.append(lower, at, unit.length);
      in_space = false;
    }
    at += unit.length;
  }
  return out;
}

// Each wording is folded once: refusals repeat a few wordings many times.
std::vector<AnalyticsReason> group_reasons(const std::vector<const std::optional<std::string>*>& reasons) {
  std::vector<AnalyticsReason> groups;
  std::unordered_map<std::string, std::size_t> by_key;
  std::unordered_map<std::string, std::size_t> folded;
  for (const auto* raw : reasons) {
    // A missing reason is handled as empty text; together with blank wordings it ends in one group
    // that has no reason.
    const std::string& text = *raw ? **raw : std::string();
    if (auto seen = folded.find(text); seen != folded.end()) {
      ++groups[seen->second].count;
      continue;
    }
    const auto trimmed = page_trim(text);
    std::optional<std::string> reason = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    const std::string key = reason ? reason_key(*reason) : std::string();
    auto [at, fresh] = by_key.try_emplace(key, groups.size());
    // The group shows the first wording met, trimmed but with its own case.
    if (fresh) groups.push_back({std::move(reason), 0});
    ++groups[at->second].count;
    folded.emplace(text, at->second);
  }
  // The page orders equal counts by its language's collation; this is the same for plain text.
  std::stable_sort(groups.begin(), groups.end(), [](const AnalyticsReason& a, const AnalyticsReason& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.reason.value_or("") < b.reason.value_or("");
  });
  return groups;
}

// Works in two passes: the first builds each platform's figures and adds up the grand total, the
// second turns revenues into shares of it.
std::vector<AnalyticsPlatform> summarise(const std::vector<std::pair<std::string, Rows>>& groups) {
  std::vector<AnalyticsPlatform> out;
  std::int64_t total = 0;
  for (const auto& [platform, mine] : groups) {
    AnalyticsPlatform p;
    p.platform = platform;
    p.offers = static_cast<std::int64_t>(mine.size());
    std::vector<const std::optional<std::string>*> refused;
    std::vector<std::int64_t> accept, ready;
    for (const auto* row : mine) {
      auto& ending = ending_of(*row, p.endings);
      ++ending;
      // Compares addresses, not counts, to see whether this row was refused.
      if (&ending == &p.endings.rejected) refused.push_back(&row->end_reason);
      p.revenue_minor += row->revenue_minor;
      if (row->accept_seconds) accept.push_back(*row->accept_seconds);
      // A row without a ready time takes no part in the promise figures below.
      if (!row->ready_seconds) continue;
      ready.push_back(*row->ready_seconds);
      if (!row->prep_time_minutes) continue;
      ++p.promised;
      // Only strictly longer is late: for a promise of 15 minutes, 900 seconds is on time and 901
      // is late.
      if (*row->ready_seconds > *row->prep_time_minutes * 60) ++p.late;
    }
    p.sales = p.endings.sale;
    // Without sales the average is not set, which also avoids dividing by zero.
    if (p.sales > 0) p.average_basket_minor = half_up(p.revenue_minor, p.sales);
    p.accept_p50 = percentile(accept, 0.5);
    p.accept_p90 = percentile(accept, 0.9);
    p.ready_p50 = percentile(ready, 0.5);
    p.ready_p90 = percentile(ready, 0.9);
    p.refused_reasons = group_reasons(refused);
    total += p.revenue_minor;
    out.push_back(std::move(p));
  }
  // The shares have to wait until the total is complete; with a total of zero they are not set.
  for (auto& p : out)
    if (total != 0) p.share = ratio(p.revenue_minor, total);
  return out;
}

// ---- when orders arrive -------------------------------------------------------------------------

AnalyticsArrivals arrivals(const std::vector<std::pair<std::string, Rows>>& groups, const AnalyticsAsked& asked,
                           Weekdays& weekdays) {
  AnalyticsArrivals out;
  const std::unordered_set<std::string> excluded(asked.excluded.begin(), asked.excluded.end());
  std::array<std::int64_t, 7> held{};
  const auto from = day_of(asked.from);
  const auto to = day_of(asked.to);
  // If either end cannot be read no day is counted, and the cells then stay empty.
  if (from && to) {
    for (auto d = *from; d <= *to; d += date::days(1)) {
      if (excluded.contains(text_of(d))) ++out.holidays_left_out;
      else ++held[static_cast<std::size_t>(weekday_of(d))];
    }
  }
  for (const auto& [platform, mine] : groups) {
    std::array<std::array<std::int64_t, 24>, 7> counts{};
    for (const auto* r : mine) {
      // Excluded dates must be skipped here as well as in the day count, or their orders would be
      // spread over days that were not counted. The hour test keeps the index inside the grid.
      if (excluded.contains(r->business_date) || r->hour < 0 || r->hour >= 24) continue;
      if (auto wd = weekdays.of(r->business_date)) ++counts[static_cast<std::size_t>(*wd)][static_cast<std::size_t>(r->hour)];
    }
    AnalyticsGrid grid;
    grid.platform = platform;
    grid.cells.resize(7);
    for (std::size_t wd = 0; wd < 7; ++wd) {
      grid.cells[wd].resize(24);
      for (std::size_t h = 0; h < 24; ++h) {
        // A weekday that does not occur in the range keeps empty cells, which differs from a 0 on
        // a weekday without orders.
        if (held[wd] == 0) continue;
        const double value = ratio(counts[wd][h], held[wd]);
        grid.cells[wd][h] = value;
        out.max = std::max(out.max, value);
        // The strict comparison keeps the first of equal peaks: the earlier weekday, then the
        // earlier hour.
        if (value > 0 && (!grid.peak || value > grid.peak->value))
          grid.peak = AnalyticsPeak{static_cast<std::int64_t>(wd), static_cast<std::int64_t>(h), value};
      }
    }
    out.grids.push_back(std::move(grid));
  }
  std::vector<std::int64_t> order;
  // The hours run from the start of the business day: a rollover of 5 gives 5 to 23 and then 0 to
  // 4.
  for (std::int64_t i = 0; i < 24; ++i) order.push_back((asked.inputs.rollover_hour + i) % 24);
  for (auto h : order) {
    // The remainder keeps a negative sign, so the test guards the index against a negative
    // rollover hour.
    const bool used = h >= 0 && std::any_of(out.grids.begin(), out.grids.end(), [&](const AnalyticsGrid& g) {
      return std::any_of(g.cells.begin(), g.cells.end(), [&](const auto& hours) {
        return hours[static_cast<std::size_t>(h)].value_or(0) > 0;
      });
    });
    if (used) out.hours.push_back(h);
  }
  // When no hour has an order, all of them are listed, in rollover order.
  if (out.hours.empty()) out.hours = std::move(order);
  return out;
}

// ---- what sells where ---------------------------------------------------------------------------

std::pair<std::vector<AnalyticsDish>, std::int64_t> dishes(const std::vector<PlatformItemRow>& items) {
  struct Part {
    std::int64_t gross = 0, qty = 0;
  };
  struct Group {
    AnalyticsDish dish;
    std::map<std::string, Part> parts;
    std::size_t first = 0;
  };
  std::map<std::string, std::int64_t> platform_gross;
  std::map<std::pair<std::string, std::string>, std::size_t> at;
  std::vector<Group> groups;
  for (const auto& r : items) {
    // Collected over all items, so a dish's share is of everything its platform sold and not just
    // of the dishes listed.
    platform_gross[r.platform] += r.gross_minor;
    auto [found, fresh] = at.try_emplace({r.brand, r.catalog_item_id}, groups.size());
    if (fresh) {
      Group g;
      g.dish.brand = r.brand;
      g.dish.catalog_item_id = r.catalog_item_id;
      g.dish.name = r.name;
      // An id with this prefix marks a dish that is not linked to the catalogue.
      g.dish.linked = !r.catalog_item_id.starts_with("ext:");
      g.first = groups.size();
      groups.push_back(std::move(g));
    }
    auto& g = groups[found->second];
    g.dish.gross_minor += r.gross_minor;
    auto& part = g.parts[r.platform];
    part.gross += r.gross_minor;
    part.qty += r.qty;
  }
  // The page breaks ties by its language's collation of the names: every dish tied with the last
  // one listed goes out, and the page picks among them.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    if (a.dish.gross_minor != b.dish.gross_minor) return a.dish.gross_minor > b.dish.gross_minor;
    return a.dish.name < b.dish.name;
  });
  const auto count = static_cast<std::int64_t>(groups.size());
  // Ties stand next to each other after the sort, so moving the cut one place at a time takes in a
  // whole tied run.
  std::size_t kept = std::min(groups.size(), kDishesShown);
  while (kept > 0 && kept < groups.size() && groups[kept].dish.gross_minor == groups[kept - 1].dish.gross_minor) ++kept;
  std::vector<AnalyticsDish> out;
  for (std::size_t i = 0; i < kept; ++i) {
    auto& g = groups[i];
    std::vector<std::string> names;
    for (const auto& [p, _] : g.parts) names.push_back(p);
    for (auto& p : platform_order(std::move(names))) {
      const auto& part = g.parts[p];
      const auto total = platform_gross[p];
      AnalyticsDishPart shown{p, part.gross, part.qty, std::nullopt};
      // 2500 out of a platform gross of 10000 is 0.25; a gross of zero leaves the share empty.
      if (total != 0) shown.share = ratio(part.gross, total);
      g.dish.by_platform.push_back(std::move(shown));
    }
    out.push_back(std::move(g.dish));
  }
  return {std::move(out), count};
}

// ---- what each platform costs -------------------------------------------------------------------

const AnalyticsTerms* terms_for(const AnalyticsInputs& inputs, const std::string& key, const std::string& date) {
  auto list = inputs.terms.find(key);
  if (list == inputs.terms.end()) return nullptr;
  const AnalyticsTerms* found = nullptr;
  for (const auto& t : list->second)
    if (t.from <= date) found = &t;
  return found;
}

// Estimates what each platform's sales cost the venue. Each sale raises exactly one of three
// counters: `foreign`, `without_terms` or `estimated`; only estimated ones add to the money sums.
std::vector<AnalyticsCost> costs(const std::vector<std::pair<std::string, Rows>>& groups, const AnalyticsInputs& inputs) {
  std::vector<AnalyticsCost> out;
  const std::string currency = inputs.currency.value_or("");
  for (const auto& [platform, mine] : groups) {
    AnalyticsCost sum;
    sum.platform = platform;
    // A range holds a few venues and dates among many sales: the terms are looked up once for each.
    std::map<std::pair<std::string, std::string>, const AnalyticsTerms*> found;
    for (const auto* row : mine) {
      if (!row->is_sale) continue;
      // Skips a sale only when both currencies are known and differ. Just the row's side is
      // upper-cased, so the configured currency has to be in upper case already.
      if (non_empty(row->currency) && !currency.empty() && utf8::upper(*row->currency) != currency) {
        ++sum.foreign;
        continue;
      }
      const AnalyticsTerms* terms = nullptr;
      if (non_empty(row->bridge_venue_id)) {
        auto [at, fresh] = found.try_emplace({*row->bridge_venue_id, row->business_date}, nullptr);
        // The key has the form that `split_listing` takes apart. A lookup that finds nothing is
        // kept as null, so it is not repeated for the same venue and date.
        if (fresh) at->second = terms_for(inputs, *row->bridge_venue_id + "::" + platform, row->business_date);
        terms = at->second;
      }
      if (!terms) {
        ++sum.without_terms;
        continue;
      }
      const std::int64_t basket = row->items_total_minor.value_or(row->revenue_minor);
      std::int64_t discount = 0, venue_share = 0;
      // Discounts count only for promotions in the applied state; otherwise both sums stay 0.
      if (row->promotions.state == "applied" && row->promotions.campaigns) {
        for (const auto& c : *row->promotions.campaigns) {
          discount += c.discount_minor.value_or(0);
          venue_share += c.venue_sponsored_minor.value_or(0);
        }
      }
      // Adds the discounts back on: a basket of 2000 after a discount of 500 had a menu value of
      // 2500.
      const std::int64_t menu_value = basket + discount;
      std::int64_t base = basket;
      if (terms->base == "basketBeforeCampaigns") {
        base = menu_value;
      } else if (terms->base == "basketNetOfVat") {
        std::int64_t gross = 0, vat = 0;
        for (const auto& b : row->vat_bands) {
          gross += b.gross_minor;
          const std::int64_t rate = b.vat_bp.value_or(inputs.vat_bp);
          // Takes the tax out of a gross that includes it: 1200 at 2000 gives 1200 * 2000 / 12000
          // = 200. The test avoids a zero divisor.
          if (10000 + rate != 0) vat += half_up(i128{b.gross_minor} * rate, 10000 + rate);
        }
        // Scales the bands' tax to the basket, as their gross may differ from it. With 200 tax in
        // a gross of 1200, a basket of 600 has 100 taken off and the base is 500.
        if (gross != 0) base = basket - half_up(i128{basket} * vat, gross);
      }
      // The pickup rate applies only to take-away orders and only if the terms have one.
      const std::int64_t rate =
          row->order_type == records::OrderKind::take_away && terms->pickup_rate_bp ? *terms->pickup_rate_bp : terms->rate_bp;
      const std::int64_t commission = half_up(i128{base} * rate, 10000);
      // Computed on the commission as already rounded, so the stored parts add up exactly. A base
      // of 2500 at 3000 gives 750, and tax on that at 2000 gives 150.
      const std::int64_t vat = half_up(i128{commission} * terms->vat_on_commission_bp, 10000);
      ++sum.estimated;
      sum.menu_value_minor += menu_value;
      sum.commission_minor += commission;
      sum.vat_minor += vat;
      sum.fee_minor += terms->per_order_minor;
      sum.venue_share_minor += venue_share;
      // With a commission of 750, tax of 150, a fee of 30 and a venue share of 200, the cost is
      // 1130; on a menu value of 2500 the take rate is 0.452.
      sum.cost_minor += commission + vat + terms->per_order_minor + venue_share;
    }
    if (sum.menu_value_minor != 0) sum.take_rate = ratio(sum.cost_minor, sum.menu_value_minor);
    out.push_back(std::move(sum));
  }
  return out;
}

// ---- campaigns as the orders report them --------------------------------------------------------

void add_known(std::optional<std::int64_t>& sum, const std::optional<std::int64_t>& value) {
  if (value) sum = sum.value_or(0) + *value;
}

std::vector<AnalyticsReported> reported(const std::vector<std::pair<std::string, Rows>>& groups) {
  std::vector<AnalyticsReported> out;
  for (const auto& [platform, mine] : groups) {
    AnalyticsReported p;
    p.platform = platform;
    // Nameless campaigns (no name, or only white space) together; a name as the order gave it.
    std::map<std::optional<std::string>, std::size_t> at;
    for (const auto* r : mine) {
      if (!r->is_sale) continue;
      if (r->promotions.state == "applied") {
        // Counts orders whose promotions are known, including those that had no campaign;
        // `with_campaign` is the part that did.
        ++p.answered;
        const auto& campaigns = r->promotions.campaigns;
        if (campaigns && !campaigns->empty()) ++p.with_campaign;
        if (campaigns) {
          for (const auto& c : *campaigns) {
            std::optional<std::string> name;
            // Trimming only decides whether there is a name at all. The stored name keeps its
            // blanks, so names that differ in spacing form separate groups.
            if (c.name && !page_trim(*c.name).empty()) name = c.name;
            auto [found, fresh] = at.try_emplace(name, p.campaigns.size());
            if (fresh) p.campaigns.push_back({name, 0, 0, std::nullopt, std::nullopt});
            auto& g = p.campaigns[found->second];
            ++g.orders;
            // The order's full revenue goes to each campaign entry on it, so the campaigns'
            // revenues can add up to more than the platform's.
            g.revenue_minor += r->revenue_minor;
            add_known(g.discount_minor, c.discount_minor);
            add_known(g.venue_share_minor, c.venue_sponsored_minor);
          }
        }
      } else if (r->promotions.state == "unresolved") {
        ++p.unresolved;
      }
      // Markdowns are counted for any sale, whatever the state of its promotions.
      if (r->markdowns.empty()) continue;
      ++p.markdown_orders;
      p.markdown_lines += static_cast<std::int64_t>(r->markdowns.size());
      // Two units marked down from 1000 to 800 add 400.
      for (const auto& m : r->markdowns) p.markdown_minor += (m.unit_price_original_minor - m.unit_price_minor) * m.qty;
    }
    // The sort is stable, so campaigns with equal order counts stay in the order they were first
    // met.
    std::stable_sort(p.campaigns.begin(), p.campaigns.end(),
                     [](const AnalyticsOrderCampaign& a, const AnalyticsOrderCampaign& b) { return a.orders > b.orders; });
    out.push_back(std::move(p));
  }
  return out;
}

// ---- declared campaigns -------------------------------------------------------------------------

std::pair<std::string, std::string> split_listing(const std::string& key) {
  // Splits at the last separator, so the venue part may contain one: "a::b::wolt" gives "a::b" and
  // "wolt". A key without a separator is all venue.
  const auto at = key.rfind("::");
  if (at == std::string::npos) return {key, ""};
  return {key.substr(0, at), key.substr(at + 2)};
}

// `date` and `day` must be the same day in two forms. Both ends of the campaign are included, and
// an empty weekday list means every weekday.
bool runs_on(const AnalyticsCampaign& c, const std::string& date, date::sys_days day) {
  if (date < c.from || date > c.to) return false;
  return c.weekdays.empty() || std::find(c.weekdays.begin(), c.weekdays.end(), weekday_of(day)) != c.weekdays.end();
}

// Compares sales per day on a campaign's days with those on like days before it. The result starts
// as "no_days" and becomes "too_few" or "measured" as the checks pass; platforms are filled in
// only for the last.
AnalyticsCampaignMeasure measure(const AnalyticsCampaign& campaign, const AnalyticsAsked& asked,
                                 const std::vector<PlatformOrderRow>& rows, const std::set<std::string>& holidays) {
  AnalyticsCampaignMeasure out{campaign.id, "no_days", 0, 0, {}};
  const auto venue = split_listing(campaign.listing_key).first;
  // A campaign that is still running is measured up to today.
  const std::string& last = campaign.to < asked.today ? campaign.to : asked.today;
  std::set<std::string> during;
  const auto first = day_of(campaign.from);
  const auto end = day_of(last);
  if (first && end) {
    for (auto d = *first; d <= *end; d += date::days(1)) {
      auto text = text_of(d);
      if (runs_on(campaign, text, d) && !holidays.contains(text)) during.insert(std::move(text));
    }
  }
  if (during.empty() || rows.empty()) return out;

  // Holds the venue's campaigns on all platforms, this one included. A day on which any of them
  // ran is no fair baseline and is left out below.
  std::vector<const AnalyticsCampaign*> same_venue;
  for (const auto& c : asked.inputs.campaigns)
    if (split_listing(c.listing_key).first == venue) same_venue.push_back(&c);
  std::set<std::string> comparable;
  for (const auto& day : during) {
    // Looks at the same weekday one to four weeks back. The set drops repeats: campaign days 29
    // and 36 reach back to 22, 15, 8, 1 and 29, 22, 15, 8, and without day 29, itself a campaign
    // day, four days remain.
    for (int week = 1; week <= kBaselineWeeks; ++week) {
      const auto d = *day_of(day) - date::days(7 * week);
      auto text = text_of(d);
      if (holidays.contains(text)) continue;
      if (std::none_of(same_venue.begin(), same_venue.end(), [&](const auto* c) { return runs_on(*c, text, d); }))
        comparable.insert(std::move(text));
    }
  }
  out.campaign_days = static_cast<std::int64_t>(during.size());
  out.comparable_days = static_cast<std::int64_t>(comparable.size());
  // At least two comparison days are needed for each campaign day, so three campaign days need
  // six. The day counts are already filled in when this returns.
  if (comparable.size() < 2 * during.size()) {
    out.kind = "too_few";
    return out;
  }
  out.kind = "measured";

  struct Tally {
    std::int64_t during = 0, during_minor = 0, before = 0, before_minor = 0;
  };
  std::map<std::string, Tally> tallies;
  // The time window applies only when both hours are set. The start is included and the end is
  // not: 17 to 20 covers hours 17, 18 and 19.
  const bool hours = campaign.start_hour && campaign.end_hour;
  for (const auto& r : rows) {
    // A row without a venue id compares as different and is skipped.
    if (!r.is_sale || r.bridge_venue_id != venue) continue;
    if (hours && (r.hour < *campaign.start_hour || r.hour >= *campaign.end_hour)) continue;
    // The entry is made before the day is checked, so a platform whose sales fall on neither kind
    // of day is still listed, with zeros.
    auto& tally = tallies[r.platform];
    if (during.contains(r.business_date)) {
      ++tally.during;
      tally.during_minor += r.revenue_minor;
    } else if (comparable.contains(r.business_date)) {
      ++tally.before;
      tally.before_minor += r.revenue_minor;
    }
  }
  const auto own = split_listing(campaign.listing_key).second;
  std::vector<std::string> names;
  for (const auto& [p, _] : tallies) names.push_back(p);
  // The campaign's own platform leads the list even when it sold nothing; the others follow in
  // platform order.
  std::vector<std::string> platforms{own};
  for (auto& p : platform_order(std::move(names)))
    if (p != own) platforms.push_back(std::move(p));
  // Twelve sales worth 30000 over three days give 4.0 sales and 10000 per day.
  const auto rate = [](std::int64_t sales, std::int64_t minor, std::int64_t days) {
    const std::int64_t divisor = days == 0 ? 1 : days;
    return AnalyticsRate{ratio(sales, divisor), half_up(minor, divisor)};
  };
  for (auto& platform : platforms) {
    const Tally tally = tallies.contains(platform) ? tallies[platform] : Tally{};
    AnalyticsCampaignPlatform p;
    p.during = rate(tally.during, tally.during_minor, out.campaign_days);
    p.before = rate(tally.before, tally.before_minor, out.comparable_days);
    p.comparable_sales = tally.before;
    p.difference = p.during.sales_per_day - p.before.sales_per_day;
    // Six sales a day during the campaign against four before is a difference of 2, or 50 percent.
    if (tally.before >= kPercentFromSales && p.before.sales_per_day > 0)
      p.percent = js_round((p.difference / p.before.sales_per_day) * 100);
    p.platform = std::move(platform);
    out.platforms.push_back(std::move(p));
  }
  return out;
}

}  // namespace analytics_figures

// Gives the first day whose orders the campaign comparison needs: 28 days before the earliest
// campaign start, but not later than today. It is empty when there are no campaigns, and a start
// that cannot be read is used as it stands.
std::optional<std::string> analytics_measured_from(const AnalyticsAsked& asked) {
  using namespace analytics_figures;
  std::optional<std::string> first;
  for (const auto& c : asked.inputs.campaigns)
    if (!first || c.from < *first) first = c.from;
  if (!first) return std::nullopt;
  const auto day = day_of(*first);
  std::string from = day ? text_of(*day - date::days(7 * kBaselineWeeks)) : *first;
  return from < asked.today ? from : asked.today;
}

// Works purely on the rows it is given: `range` feeds the general figures, while `measured` serves
// only the campaign comparison and may reach further back.
PlatformAnalyticsView platform_analytics(const std::vector<PlatformOrderRow>& range,
                                         const std::vector<PlatformItemRow>& items,
                                         const std::vector<PlatformOrderRow>& measured, const AnalyticsAsked& asked) {
  using namespace analytics_figures;
  PlatformAnalyticsView out;
  Weekdays weekdays;
  const auto groups = by_platform(range);
  out.orders = static_cast<std::int64_t>(range.size());
  out.platforms = summarise(groups);
  out.arrivals = arrivals(groups, asked, weekdays);
  out.costs = costs(groups, asked.inputs);
  out.reported = reported(groups);
  // Lists each pair of venue and platform once, in the order the rows first show it.
  std::set<std::pair<std::string, std::string>> listed;
  for (const auto& r : range)
    if (non_empty(r.bridge_venue_id) && listed.emplace(*r.bridge_venue_id, r.platform).second)
      out.listings.push_back({*r.bridge_venue_id, r.platform});
  std::tie(out.dishes, out.dish_count) = dishes(items);
  // The campaign comparison uses the holidays from the inputs, while the arrival grid uses the
  // separate `excluded` list.
  const std::set<std::string> holidays(asked.inputs.holidays.begin(), asked.inputs.holidays.end());
  for (const auto& c : asked.inputs.campaigns) out.campaigns.push_back(measure(c, asked, measured, holidays));
  return out;
}

// Reads the rows and hands them to `platform_analytics`; a failed read ends the report with its
// error.
db::Result<PlatformAnalyticsView> report_platform_analytics(SQLite::Database& conn, const AnalyticsAsked& asked) {
  const auto measured_from = analytics_measured_from(asked);
  const auto items = TRY(report_platform_items(conn, asked.from, asked.to));
  // Without campaigns nothing is measured, so the asked range is all that needs reading.
  if (!measured_from) {
    const auto range = TRY(report_platform_orders(conn, asked.from, asked.to));
    return platform_analytics(range, items, {}, asked);
  }
  // One read reaches from the earlier start to the later end; the report keeps an order by its
  // business date, so each part taken from it holds the rows a read of its own would.
  const std::string& from = std::min(*measured_from, asked.from);
  const std::string& to = std::max(asked.today, asked.to);
  auto all = TRY(report_platform_orders(conn, from, to));
  std::vector<PlatformOrderRow> range, measured;
  for (const auto& r : all) {
    // The two tests are independent: a row in both ranges is copied to both lists, and one that
    // lies between them goes to neither.
    if (r.business_date >= asked.from && r.business_date <= asked.to) range.push_back(r);
    if (r.business_date >= *measured_from && r.business_date <= asked.today) measured.push_back(r);
  }
  return platform_analytics(range, items, measured, asked);
}

}  // namespace corvanto::queries
