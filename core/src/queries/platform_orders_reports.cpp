// The platform analytics: ended offers of a day, item sales and the per-order facts with their
// slot and ending summaries. Receive times are scanned over a window wider than the business
// dates asked for, since an order's business date follows the venue's zone and roll-over hour;
// the business-date test then runs row by row.
#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>

#include <date/date.h>
#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/store.hpp"
#include "queries/business_clock.hpp"
#include "queries/order_totals.hpp"
#include "queries/platform_orders.hpp"
#include "queries/row.hpp"
#include "util/time.hpp"
#include "util/utf8.hpp"

namespace corvanto::queries {

namespace {

// Builds the clock that turns an instant into a business date and hour. BusinessClock asks for its
// settings by key through the callback, so callers build it once and reuse it for the rows of a
// scan.
db::Result<BusinessClock> platform_clock(SQLite::Database& conn) {
  return BusinessClock::read([&](std::string_view key) { return config::value(conn, key); });
}

// Falls back to the unmoved text when the date cannot be read. With an unreadable business date
// both bounds of the offer window are then the same text, and the half-open test matches no row.
std::string shifted_or_same(const std::string& text, int days) {
  auto shifted = shift_iso_day(text, days);
  return shifted ? *shifted : text;
}

// Brings spellings to one form: " eur " becomes "EUR", and a text of blanks becomes none.
std::optional<std::string> platform_currency(const std::optional<std::string>& currency) {
  if (!currency) return std::nullopt;
  auto trimmed = util::utf8::trim(*currency);
  if (trimmed.empty()) return std::nullopt;
  return util::utf8::upper(trimmed);
}

// The first "ready" stamp's instant; none when that stamp has no readable time.
std::optional<util::Instant> first_ready(const std::optional<std::string>& history) {
  if (!history) return std::nullopt;
  // Parsing with exceptions off gives a discarded value for broken text, which is not an array, so
  // the next test covers both broken text and JSON of another shape.
  const auto stamps = records::Json::parse(*history, nullptr, false);
  if (!stamps.is_array()) return std::nullopt;
  // Stamps are tried in stored order and the first "ready" one decides, so an order marked ready
  // twice keeps its first time.
  for (const auto& stamp : stamps) {
    if (!stamp.is_object()) continue;
    const auto state = stamp.find("state");
    if (state == stamp.end() || !state->is_string() || state->get_ref<const std::string&>() != "ready")
      continue;
    const auto at = stamp.find("at");
    if (at == stamp.end() || !at->is_string()) return std::nullopt;
    return util::parse_rfc3339(at->get_ref<const std::string&>());
  }
  return std::nullopt;
}

// A negative span gives none, so times that run backwards leave a gap in the report, not a
// negative duration. The cast cuts any fraction toward zero: 90.7 seconds count as 90.
std::optional<std::int64_t> whole_seconds_after(util::Instant from, util::Instant to) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
  if (seconds < 0) return std::nullopt;
  return seconds;
}

}  // namespace

// Moving "2024-03-01T00:00:00.000Z" by -1 gives "2024-02-29T00:00:00.000Z". The text from the T on
// is copied as it stands and is not checked.
std::optional<std::string> shift_iso_day(std::string_view text, int days) {
  const auto t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  const std::string_view day = text.substr(0, t);
  int y = 0;
  unsigned m = 0, d = 0;
  // The number must use up the whole part, so "05x" and an empty part are refused. Leading zeros
  // are fine, and the lambda is generic because the year is signed and the others are not.
  const auto read = [&](std::string_view part, auto& out) {
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size() && !part.empty();
  };
  const auto dash1 = day.find('-');
  // Without a first dash the second becomes npos too, so the one test below covers both.
  const auto dash2 = dash1 == std::string_view::npos ? dash1 : day.find('-', dash1 + 1);
  if (dash2 == std::string_view::npos || !read(day.substr(0, dash1), y) ||
      !read(day.substr(dash1 + 1, dash2 - dash1 - 1), m) || !read(day.substr(dash2 + 1), d))
    return std::nullopt;
  const date::year_month_day ymd{date::year{y}, date::month{m}, date::day{d}};
  // ok() refuses dates such as 30 February. Years end at 9998 so that a short move forward from
  // the last accepted day still prints a four-digit year.
  if (!ymd.ok() || y < 1 || y > 9998) return std::nullopt;
  const date::year_month_day moved{date::sys_days(ymd) + date::days(days)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(moved.year()),
                     static_cast<unsigned>(moved.month()), static_cast<unsigned>(moved.day())) +
         std::string(text.substr(t));
}

db::Result<std::vector<ExternalOfferCountRow>> external_offer_counts(
    SQLite::Database& conn, const std::string& business_date) {
  // For 2024-05-10 the window runs from the start of the 9th up to, but not including, the start
  // of the 12th in UTC: the day itself and one on either side.
  const std::string midnight = business_date + "T00:00:00.000Z";
  const std::string start = shifted_or_same(midnight, -1);
  const std::string end = shifted_or_same(midnight, 2);
  std::optional<BusinessClock> clock;
  std::vector<ExternalOfferCountRow> groups;
  auto rows = TRY(row::all(
      conn,
      "SELECT platform, brand, status, received_at, bridge_venue_id FROM "
      "external_orders WHERE status IN ('rejected', 'cancelled') AND "
      "received_at >= ?1 AND received_at < ?2",
      [](const SQLite::Statement& q) {
        return std::tuple{row::text(q, 0), row::opt_text(q, 1), row::text(q, 2), row::text(q, 3),
                          row::opt_text(q, 4)};
      },
      start, end));
  for (auto& [platform, brand, status, received_at, venue] : rows) {
    const auto received = util::parse_rfc3339(received_at);
    if (!received) continue;
    // Read at the first row with a usable time, so a day without ended offers needs no settings;
    // later rows reuse it.
    if (!clock) clock = TRY(platform_clock(conn));
    if (clock->date_of(*received) != business_date) continue;
    // Optionals are compared whole, so two offers without a brand or venue land in the same group.
    auto group = std::ranges::find_if(groups, [&](const ExternalOfferCountRow& g) {
      return g.platform == platform && g.brand == brand && g.bridge_venue_id == venue;
    });
    if (group == groups.end()) {
      groups.push_back({platform, brand, venue, 0, 0});
      // push_back may move the rows to new memory, so the iterator is taken afresh.
      group = groups.end() - 1;
    }
    // The query lets two statuses through, so anything else here is "cancelled". A third status
    // added to the query would be counted as cancelled too.
    if (status == "rejected")
      ++group->rejected;
    else
      ++group->cancelled;
  }
  return groups;
}

db::Result<std::vector<PlatformItemRow>> report_platform_items(SQLite::Database& conn,
                                                               const std::string& from,
                                                               const std::string& to) {
  // The latest part numbers the lines of each brand and item from newest to oldest, and joining on
  // n = 1 gives one name and measure per item without multiplying the sums. It looks at all orders
  // of the range, not just platform ones. The sums skip voided orders, voided or comped lines and
  // lines whose source is "share". Lines with a NULL brand or item id find no match and drop out.
  // HAVING removes items whose quantities cancel out, such as +1 and -1.
  return row::all(
      conn,
      "WITH latest AS (SELECT li.brand, li.catalog_item_id, li.name, li.measure, "
      "ROW_NUMBER() OVER (PARTITION BY li.brand, li.catalog_item_id ORDER BY li.created_at DESC) "
      "AS n FROM order_items li JOIN orders lo ON lo.id = li.order_id "
      "WHERE lo.business_date BETWEEN ?1 AND ?2) "
      "SELECT e.platform, i.brand, i.catalog_item_id, l.name, SUM(i.qty), "
      "SUM(COALESCE(i.qty_milli, i.qty * 1000)), l.measure, SUM(i.line_total_minor) "
      "FROM order_items i JOIN orders o ON o.id = i.order_id "
      "JOIN external_orders e ON e.local_order_id = o.id "
      "JOIN latest l ON l.brand = i.brand AND l.catalog_item_id = i.catalog_item_id AND l.n = 1 "
      "WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status != 'voided' "
      "AND i.status NOT IN ('voided', 'comped') AND COALESCE(i.source, '') != 'share' "
      "GROUP BY e.platform, i.brand, i.catalog_item_id HAVING SUM(i.qty) != 0 "
      "ORDER BY 8 DESC, 1, 2, 3",
      [](const SQLite::Statement& q) {
        return PlatformItemRow{row::text(q, 0),  row::text(q, 1),  row::text(q, 2),     row::text(q, 3),
                               row::int64(q, 4), row::int64(q, 5), row::opt_text(q, 6), row::int64(q, 7)};
      },
      from, to);
}

db::Result<std::vector<PlatformOrderRow>> report_platform_orders(SQLite::Database& conn,
                                                                 const std::string& from,
                                                                 const std::string& to) {
  // The window opens eight days early because a linked order's business date can be later than the
  // day the platform order came in. An order received before the window is not found, whatever its
  // business date.
  const std::string start = shifted_or_same(from + "T00:00:00.000Z", -8);
  const std::string end = shifted_or_same(to + "T00:00:00.000Z", 2);
  const auto clock = TRY(platform_clock(conn));

  // VAT sums are gathered in one query and looked up by local order id below, which avoids a query
  // per order. The window is the same as for the main query, so both cover the same platform
  // orders.
  std::unordered_map<std::string, std::vector<records::PlatformVatBand>> bands;
  TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT i.order_id, i.vat_bp, SUM(i.line_total_minor) FROM order_items i "
                        "JOIN external_orders e ON e.local_order_id = i.order_id "
                        "WHERE e.received_at >= ?1 AND e.received_at < ?2 "
                        "AND i.status NOT IN ('voided', 'comped') "
                        "AND COALESCE(i.source, '') != 'share' GROUP BY i.order_id, i.vat_bp");
    q.bind(1, start);
    q.bind(2, end);
    while (q.executeStep())
      bands[row::text(q, 0)].push_back({row::opt_int64(q, 1), row::int64(q, 2)});
  }));

  // The total is NULL when no local order is joined or when it is voided, split or unsplit. That
  // NULL is what marks a row as not being a sale further down. The column positions are used by
  // number below.
  const std::string sql =
      "SELECT e.platform, e.bridge_venue_id, e.received_at, e.scheduled_for, e.status, "
      "e.end_reason, e.last_synced_state, e.local_order_id, e.accepted_at, e.prep_time_minutes, "
      "e.state_history, e.payload, e.picked_delta_minor, o.business_date, "
      "CASE WHEN o.id IS NOT NULL AND o.status NOT IN ('voided', 'split', 'unsplit') THEN " +
      order_total_expr() +
      " END FROM external_orders e LEFT JOIN orders o ON o.id = e.local_order_id "
      "WHERE e.received_at >= ?1 AND e.received_at < ?2 ORDER BY e.received_at";
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    q.bind(1, start);
    q.bind(2, end);
    std::vector<PlatformOrderRow> out;
    while (q.executeStep()) {
      const auto received = util::parse_rfc3339(row::text(q, 2));
      if (!received) continue;
      PlatformOrderRow r;
      auto local_date = row::opt_text(q, 13);
      // The local order's own date wins, so the report agrees with the books; the clock decides
      // when there is no local order.
      r.business_date = local_date ? *local_date : clock.date_of(*received);
      // Dates in year-month-day form sort as text in calendar order, so plain string comparison is
      // enough. Both ends are included.
      if (r.business_date < from || r.business_date > to) continue;
      std::optional<util::Instant> accepted;
      if (auto text = row::opt_text(q, 8)) accepted = util::parse_rfc3339(*text);
      const auto ready = first_ready(row::opt_text(q, 10));
      auto document = row::stored<records::ExternalOrderReceivePayload>(row::text(q, 11));
      const auto revenue = row::opt_int64(q, 14);
      r.local_order_id = row::opt_text(q, 7);
      // The bands are moved out and their entry erased, so if a second platform order points at
      // the same local order it gets none, and the VAT sums are not counted twice.
      if (r.local_order_id && revenue) {
        if (auto found = bands.find(*r.local_order_id); found != bands.end()) {
          r.vat_bands = std::move(found->second);
          bands.erase(found);
        }
      }
      // Taken from the receive time even if the business date came from the local order, so the
      // two can belong to different days.
      r.hour = clock.hour_of(*received);
      r.is_sale = revenue.has_value();
      r.revenue_minor = revenue.value_or(0);
      if (accepted) r.accept_seconds = whole_seconds_after(*received, *accepted);
      // Needs both times: an order marked ready but never accepted has no ready time here.
      if (accepted && ready) r.ready_seconds = whole_seconds_after(*accepted, *ready);
      if (document) {
        r.order_type = document->order_type;
        // Same rule as in the board view: a payload total of 2500 and a picked delta of -300 give
        // 2200.
        if (document->items_total_minor)
          r.items_total_minor = *document->items_total_minor + row::opt_int64(q, 12).value_or(0);
        r.currency = platform_currency(document->currency);
        // Lines without an original price, or sold at or above it, are no markdowns. A line at 400
        // that was 500 is kept with both prices, and the slot report works out the difference.
        for (const auto& line : document->items)
          if (line.unit_price_original_minor && line.unit_price_minor < *line.unit_price_original_minor)
            r.markdowns.push_back({line.qty, line.unit_price_minor, *line.unit_price_original_minor});
        r.promotions = records::promotion_state(document->promotions);
      }
      r.platform = row::text(q, 0);
      r.bridge_venue_id = row::opt_text(q, 1);
      r.status = row::text(q, 4);
      r.end_reason = row::opt_text(q, 5);
      r.last_synced_state = row::opt_text(q, 6);
      r.prep_time_minutes = row::opt_int64(q, 9);
      r.scheduled = !q.getColumn(3).isNull();
      out.push_back(std::move(r));
    }
    return out;
  });
}

db::Result<std::vector<PlatformSlotRow>> report_platform_slots(SQLite::Database& conn,
                                                               const std::string& from,
                                                               const std::string& to) {
  // Builds on the per-order report, so the date range, skipped rows and sale rule are the same
  // there and here.
  const auto orders = TRY(report_platform_orders(conn, from, to));
  std::vector<PlatformSlotRow> slots;
  // Maps a slot's key to its position in the vector. A position stays valid when the vector grows,
  // where a pointer or reference might not.
  std::map<std::tuple<std::string, std::optional<std::string>, std::string, std::int64_t>,
           std::size_t>
      index;
  for (const auto& order : orders) {
    auto key = std::make_tuple(order.platform, order.bridge_venue_id, order.business_date, order.hour);
    // slots.size() is the place a new slot will take. If the key is already known, try_emplace
    // ignores it and returns the existing position.
    auto [found, fresh] = index.try_emplace(key, slots.size());
    if (fresh) {
      PlatformSlotRow slot;
      slot.platform = order.platform;
      slot.bridge_venue_id = order.bridge_venue_id;
      slot.business_date = order.business_date;
      slot.hour = order.hour;
      slots.push_back(std::move(slot));
    }
    // Taken after the push_back above, which could have made an earlier reference invalid.
    auto& slot = slots[found->second];
    ++slot.offers;
    // An order that is not a sale counts as an offer and adds nothing else.
    if (!order.is_sale) continue;
    ++slot.sales;
    slot.revenue_minor += order.revenue_minor;
    // Revenue stands in for a missing items total, so the sale is not counted as an empty basket.
    slot.basket_minor += order.items_total_minor.value_or(order.revenue_minor);
    // A line of 3 sold at 400 instead of 500 adds 300.
    for (const auto& line : order.markdowns)
      slot.markdown_minor += (line.unit_price_original_minor - line.unit_price_minor) * line.qty;
    // The two states without usable campaign data are counted first, so that missing data is not
    // mistaken for a sale without a campaign.
    const auto& state = order.promotions.state;
    if (state == "notReported") {
      ++slot.campaign_not_reported_sales;
    } else if (state == "unresolved") {
      ++slot.campaign_unknown_sales;
    } else if (order.promotions.campaigns && !order.promotions.campaigns->empty()) {
      ++slot.campaign_sales;
      for (const auto& campaign : *order.promotions.campaigns) {
        slot.campaign_discount_minor += campaign.discount_minor.value_or(0);
        slot.venue_campaign_minor += campaign.venue_sponsored_minor.value_or(0);
      }
    }
  }
  // Venues that share date, hour and platform are not in the sort key; the stable sort keeps them
  // in order of their first received order.
  std::ranges::stable_sort(slots, [](const PlatformSlotRow& a, const PlatformSlotRow& b) {
    return std::tie(a.business_date, a.hour, a.platform) < std::tie(b.business_date, b.hour, b.platform);
  });
  return slots;
}

db::Result<std::vector<PlatformEndingRow>> report_platform_endings(SQLite::Database& conn,
                                                                   const std::string& from,
                                                                   const std::string& to) {
  const auto orders = TRY(report_platform_orders(conn, from, to));
  std::vector<PlatformEndingRow> groups;
  for (const auto& order : orders) {
    // Filled by position in member order, with offers at 0 so that it can be compared with groups
    // whose count is cleared.
    PlatformEndingRow key{order.platform,          order.status, order.end_reason,
                          order.last_synced_state, order.local_order_id.has_value(),
                          order.is_sale,           0};
    // Takes the row by value on purpose: the copy's count is set to 0 so that operator== compares
    // the key members alone, and the stored count stays as it is.
    auto group = std::ranges::find_if(groups, [&](PlatformEndingRow g) {
      g.offers = 0;
      return g == key;
    });
    if (group == groups.end()) {
      key.offers = 1;
      groups.push_back(std::move(key));
    } else {
      ++group->offers;
    }
  }
  // Within a platform the larger counts come first; endings with equal counts keep the order in
  // which they were first seen.
  std::ranges::stable_sort(groups, [](const PlatformEndingRow& a, const PlatformEndingRow& b) {
    if (a.platform != b.platform) return a.platform < b.platform;
    return a.offers > b.offers;
  });
  return groups;
}

}  // namespace corvanto::queries
