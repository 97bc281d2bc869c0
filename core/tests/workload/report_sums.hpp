/*
 * Loads the read tables into memory, works out each report in plain loops, and compares the
 * outcome with what the query functions return for the same date range. The tables are read once
 * at the start of expect_reports_add_up, so the data must not change before its last query has
 * run. Each section builds its expected figures under the report's own key and then matches the
 * listed rows against them. An id that points to an order, line or tender that was not loaded
 * mostly ends the check with an exception from at().
 */
#pragma once
// The reports checked against sums worked out here, row by row in C++, from the read tables: each
// report's figure of each key must be what the plain rule gives. Only the order total and a
// charge's amount come from the shared SQL fragments, which every screen already agrees on.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "queries/order_totals.hpp"
#include "records/codec.hpp"
#include "queries/reports_items.hpp"
#include "queries/reports_sales.hpp"
#include "queries/reports_service.hpp"
#include "queries/reports_staff.hpp"
#include "support/rows.hpp"
#include "util/time.hpp"

namespace report_sums {

using Opt = std::optional<std::string>;

// A database null arrives as the text NULL. It becomes an absent value, distinct from an empty
// string, which stays present.
inline Opt opt(const std::string& cell) { return cell == "NULL" ? Opt{} : Opt{cell}; }
// Here a null counts as 0, so nullable amounts can be summed directly. Other text that does not
// begin with a number makes std::stoll throw.
inline std::int64_t num(const std::string& cell) { return cell == "NULL" ? 0 : std::stoll(cell); }
// A row as its record writes it, so a difference shows by key.
template <class T>
std::string records_text(const T& row) {
  return corvanto::records::to_text(row);
}

// credited is the person who served the order or, when none is recorded, the one who opened it.
// total is worked out by order_total and is not a column read from orders.
struct Order {
  std::string date, status, channel, credited;
  std::int64_t guests = 0;
  Opt currency, group, closed_at;
  std::int64_t total = 0;
};
// total is the amount before discounts, which is why the sums below subtract line_discounts.
// qty_milli is the quantity in thousandths; where the column is null it is derived from qty, so 2
// becomes 2000.
struct Line {
  std::string order, status, brand, item, source;
  std::int64_t total = 0, qty = 0, qty_milli = 0;
  Opt daypart;
};
// Without a line the discount is on the whole order. Removed discounts are loaded too, and the
// methods of Tables filter them out.
struct Discount {
  std::string order, staff;
  Opt line, approver;
  std::int64_t amount = 0;
  bool removed = false;
};
// Serves comps and voids alike. It has no order or date of its own; both are found through the
// line.
struct Taken {
  std::string line, staff;
  Opt approver;
  std::int64_t amount = 0;
};
// date is the tender's own business date and may differ from the order's. Payment mix and the
// daily tips go by this date, while tips by day and staff sales go by the order's.
struct Tender {
  std::string order, date, method;
  Opt platform, method_id;
  std::int64_t amount = 0, change = 0, tip = 0;
};

// The read tables, loaded whole.
struct Tables {
  std::map<std::string, Order> orders;
  std::map<std::string, Line> lines;
  std::vector<Discount> discounts;
  std::vector<Taken> comps, voids;
  std::map<std::string, Tender> tenders;
  std::vector<std::tuple<std::string, std::string, std::int64_t>> refunds;  // tender, date, amount
  std::vector<std::tuple<std::string, std::string, std::int64_t>> returned;  // line, date, qty milli
  std::vector<std::tuple<std::string, std::string, std::int64_t>> charges;  // order, kind, amount
  // These two lists run in parallel: entry i of both describes the same ticket, so they must be
  // filled together.
  std::vector<std::string> ticket_orders;
  std::vector<std::string> ticket_stations;

  // Cells are placed by position, so a SELECT's column order, the indexes and the field order of
  // the struct must change together. A failing order_total throws from value() and ends the load.
  explicit Tables(SQLite::Database& conn) {
    using corvanto::support::rows;
    for (auto& r : rows(conn, "SELECT id, business_date, status, channel, "
                              "COALESCE(served_by_staff_id, opened_by_staff_id), guest_count, currency, "
                              "customer_group_id, closed_at FROM orders"))
      orders[r[0]] = {r[1], r[2], r[3], r[4], num(r[5]), opt(r[6]), opt(r[7]), opt(r[8]),
                      corvanto::queries::order_total(conn, r[0]).value()};
    for (auto& r : rows(conn, "SELECT id, order_id, status, brand, catalog_item_id, COALESCE(source, ''), "
                              "line_total_minor, qty, COALESCE(qty_milli, qty * 1000), daypart FROM order_items"))
      lines[r[0]] = {r[1], r[2], r[3], r[4], r[5], num(r[6]), num(r[7]), num(r[8]), opt(r[9])};
    for (auto& r : rows(conn, "SELECT order_id, staff_id, order_item_id, approved_by_staff_id, amount_minor, "
                              "removed FROM discounts"))
      discounts.push_back({r[0], r[1], opt(r[2]), opt(r[3]), num(r[4]), r[5] != "0"});
    for (auto& r : rows(conn, "SELECT order_item_id, staff_id, approved_by_staff_id, amount_minor FROM comps"))
      comps.push_back({r[0], r[1], opt(r[2]), num(r[3])});
    for (auto& r : rows(conn, "SELECT order_item_id, staff_id, approved_by_staff_id, amount_minor FROM voids"))
      voids.push_back({r[0], r[1], opt(r[2]), num(r[3])});
    for (auto& r : rows(conn, "SELECT id, order_id, business_date, method, platform, method_id, amount_minor, "
                              "change_minor, tip_minor FROM tenders"))
      tenders[r[0]] = {r[1], r[2], r[3], opt(r[4]), opt(r[5]), num(r[6]), num(r[7]), num(r[8])};
    for (auto& r : rows(conn, "SELECT original_tender_id, business_date, amount_minor FROM refunds"))
      refunds.emplace_back(r[0], r[1], num(r[2]));
    for (auto& r : rows(conn, "SELECT rl.order_item_id, rt.business_date, rl.qty_milli FROM return_lines rl "
                              "JOIN returns rt ON rt.id = rl.return_id"))
      returned.emplace_back(r[0], r[1], num(r[2]));
    // Removed charges are dropped here in the query, so the loops over charges need no test for
    // them.
    for (auto& r : rows(conn, "SELECT c.order_id, c.kind, " + corvanto::queries::charge_amount_expr() +
                              " FROM order_charges c JOIN orders o ON o.id = c.order_id WHERE c.removed = 0"))
      charges.emplace_back(r[0], r[1], num(r[2]));
    for (auto& r : rows(conn, "SELECT order_id, station FROM kds_tickets")) {
      ticket_orders.push_back(r[0]);
      ticket_stations.push_back(r[1]);
    }
  }

  // A voided order still counts as live, so callers that must leave it out test for that status
  // themselves.
  bool live(const Order& o) const { return o.status != "split" && o.status != "unsplit"; }
  // Both the order and the line must be unvoided, and the line not comped. This does not ask
  // whether the order is live.
  bool revenue(const Line& l) const {
    return orders.at(l.order).status != "voided" && l.status != "voided" && l.status != "comped";
  }
  // Adds up the unremoved discounts of one line. A discount on the whole order has an absent line,
  // which never equals an id, and one recorded under a different order than the line's present one
  // is passed over too.
  std::int64_t line_discounts(const std::string& id) const {
    std::int64_t sum = 0;
    const Line& l = lines.at(id);
    for (const auto& d : discounts)
      if (!d.removed && d.line == id && d.order == l.order) sum += d.amount;
    return sum;
  }
  // A discount counts when it is on the order, or on a line still sold, of a live order.
  bool discount_counts(const Discount& d) const {
    if (d.removed || !live(orders.at(d.order))) return false;
    if (!d.line) return true;
    // Uses find and not at, so a discount whose line is not in the table does not count, instead
    // of throwing.
    auto l = lines.find(*d.line);
    return l != lines.end() && l->second.status != "voided" && l->second.status != "comped";
  }
};

// Both ends are included, so equal from and to mean one day. Comparing as text is right because
// year-month-day dates of equal width sort in calendar order.
inline bool in(const std::string& date, const std::string& from, const std::string& to) {
  return date >= from && date <= to;
}

// Every report of the range against the plain sums of the same rules.
inline void expect_reports_add_up(SQLite::Database& conn, const std::string& from, const std::string& to) {
  namespace q = corvanto::queries;
  SCOPED_TRACE("range " + from + " to " + to);
  const Tables t(conn);

  // Sales by day.
  std::map<std::string, q::ReportDayRow> days;
  // Creates the day at zero on first use and writes its key, so merely calling it makes the day
  // take part in the comparison.
  auto day = [&](const std::string& date) -> q::ReportDayRow& {
    auto& r = days[date];
    r.business_date = date;
    return r;
  };
  for (const auto& [id, o] : t.orders) {
    // Just split is passed over, so the guests of an unsplit order count here, whereas staff sales
    // drop both through live().
    if (!in(o.date, from, to) || o.status == "split") continue;
    auto& r = day(o.date);
    r.orders_closed += o.status == "closed";
    r.orders_voided += o.status == "voided";
    if (o.status != "voided") r.guests += o.guests;
    if (o.status == "closed") r.closed_total_minor += o.total;
  }
  // Gross is net of the line's own discounts: a line of 1000 with 150 off adds 850. Discounts on
  // the whole order are not subtracted here.
  for (const auto& [id, l] : t.lines)
    if (in(t.orders.at(l.order).date, from, to) && t.revenue(l))
      day(t.orders.at(l.order).date).gross_minor += l.total - t.line_discounts(id);
  for (const auto& d : t.discounts)
    if (in(t.orders.at(d.order).date, from, to) && t.discount_counts(d))
      day(t.orders.at(d.order).date).discounts_minor += d.amount;
  // A charge of kind discount adds to the day's discounts and any other kind to its charges.
  for (const auto& [order, kind, amount] : t.charges) {
    const Order& o = t.orders.at(order);
    if (!in(o.date, from, to) || o.status == "voided" || !t.live(o)) continue;
    (kind == "discount" ? day(o.date).discounts_minor : day(o.date).charges_minor) += amount;
  }
  // Comps, and voids below, fall on the date of the line's order, whatever that order's status.
  for (const auto& c : t.comps) {
    const auto& date = t.orders.at(t.lines.at(c.line).order).date;
    if (in(date, from, to)) day(date).comps_minor += c.amount;
  }
  for (const auto& v : t.voids) {
    const auto& date = t.orders.at(t.lines.at(v.line).order).date;
    if (in(date, from, to)) day(date).voids_minor += v.amount;
  }
  for (const auto& [id, tender] : t.tenders)
    if (in(tender.date, from, to)) day(tender.date).tips_minor += tender.tip;
  {
    const auto got = q::report_range_days(conn, from, to).value();
    std::map<std::string, q::ReportDayRow> reported;
    // emplace fails on a day already present, so a report listing one day twice is caught.
    for (const auto& r : got) EXPECT_TRUE(reported.emplace(r.business_date, r).second) << r.business_date;
    // Gives days listed by the report alone a zero row to be compared with; without this an extra
    // day with figures would go unnoticed.
    for (const auto& [date, r] : reported) day(date);
    for (auto& [date, want] : days) {
      q::ReportDayRow row;
      row.business_date = date;
      // A day missing from the report is compared as a row of zeros, so it may be left out just
      // when its expected figures are all zero.
      if (auto at = reported.find(date); at != reported.end()) row = at->second;
      EXPECT_EQ(records_text(row), records_text(want)) << "sales by day";
    }
  }

  // Revenue by date, brand, channel and platform (the workload has no platform orders).
  {
    std::map<std::tuple<std::string, std::string, std::string>, std::pair<std::int64_t, std::int64_t>> want;
    for (const auto& [id, l] : t.lines) {
      const Order& o = t.orders.at(l.order);
      if (!in(o.date, from, to) || !t.revenue(l)) continue;
      // The pair holds the sum after line discounts and the sum before them; the second decides
      // whether the key is expected at all.
      auto& [net, total] = want[{o.date, l.brand, o.channel}];
      net += l.total - t.line_discounts(id);
      total += l.total;
    }
    std::map<std::tuple<std::string, std::string, std::string>, std::int64_t> expected, got;
    // The test is on the total before discounts. Lines of 500 discounted by 500 are still
    // expected, with a figure of 0, while lines that total 0 are not.
    for (const auto& [key, sums] : want)
      if (sums.second != 0) expected[key] = sums.first;
    const auto listed_rows = q::report_range_revenue(conn, from, to).value();
    // The key leaves out the platform, so rows that differ in that alone are added together.
    for (const auto& r : listed_rows)
      got[{r.business_date, r.brand, r.channel}] += r.gross_minor;
    EXPECT_EQ(got, expected) << "revenue";
  }

  // Payment mix: money kept per method, platform and method id, less refunds of that kind.
  {
    using Key = std::tuple<std::string, Opt, Opt>;
    std::map<Key, std::pair<std::int64_t, std::int64_t>> expected, got;
    for (const auto& [id, tender] : t.tenders) {
      if (!in(tender.date, from, to)) continue;
      auto& [amount, tip] = expected[{tender.method, tender.platform, tender.method_id}];
      // Change handed back is not kept: 2000 tendered with 350 change gives 1650, and a refund of
      // 400 would leave 1250.
      amount += tender.amount - tender.change;
      tip += tender.tip;
    }
    // Refunds reduce kinds that took a tender in the range; a refund of any other kind creates no
    // entry. The refund is chosen by its own date, so the tender it repays may be from before the
    // range.
    for (auto& [key, sums] : expected)
      for (const auto& [tender_id, date, amount] : t.refunds) {
        const Tender& refunded = t.tenders.at(tender_id);
        // When matching a refund, an absent platform or method id equals an empty one, although
        // the map keys keep the two apart.
        if (in(date, from, to) && refunded.method == std::get<0>(key) &&
            refunded.platform.value_or("") == std::get<1>(key).value_or("") &&
            refunded.method_id.value_or("") == std::get<2>(key).value_or(""))
          sums.first -= amount;
      }
    const auto listed_rows = q::report_payment_mix(conn, from, to).value();
    for (const auto& r : listed_rows)
      EXPECT_TRUE(got.emplace(Key{r.method, r.platform, r.method_id}, std::pair{r.amount_minor, r.tip_minor}).second);
    EXPECT_EQ(got, expected) << "payment mix";
  }

  // Tips by the order's date, credited person and currency.
  {
    std::map<std::tuple<std::string, std::string, Opt>, std::int64_t> expected, got;
    for (const auto& [id, tender] : t.tenders) {
      const Order& o = t.orders.at(tender.order);
      if (in(o.date, from, to)) expected[{o.date, o.credited, o.currency}] += tender.tip;
    }
    // Keys whose tips come to zero are dropped from the expected side alone, so a zero row in the
    // report fails the comparison.
    std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
    const auto listed_rows = q::report_tips_by_day(conn, from, to).value();
    for (const auto& r : listed_rows)
      got[{r.business_date, r.staff_id, r.currency}] += r.tips_minor;
    EXPECT_EQ(got, expected) << "tips by day";
  }

  // Staff sales.
  {
    std::map<std::string, q::ReportStaffRow> expected;
    // Works as day() does above: the first use creates the person's row at zero with the key
    // filled in.
    auto person = [&](const std::string& id) -> q::ReportStaffRow& {
      auto& r = expected[id];
      r.staff_id = id;
      return r;
    };
    for (const auto& [id, o] : t.orders)
      if (in(o.date, from, to) && o.status != "voided" && t.live(o)) {
        person(o.credited).orders += 1;
        person(o.credited).guests += o.guests;
      }
    for (const auto& [id, l] : t.lines) {
      const Order& o = t.orders.at(l.order);
      if (in(o.date, from, to) && t.revenue(l)) person(o.credited).revenue_minor += l.total - t.line_discounts(id);
    }
    for (const auto& [id, tender] : t.tenders) {
      const Order& o = t.orders.at(tender.order);
      // Tips are credited whatever the order's status, unlike the order and guest counts above.
      if (in(o.date, from, to)) person(o.credited).tips_minor += tender.tip;
    }
    for (const auto& d : t.discounts)
      if (in(t.orders.at(d.order).date, from, to) && t.discount_counts(d)) {
        // The same amount counts for the person who gave the discount and, in another column, for
        // the approver. Comps and voids below follow the same pattern.
        person(d.staff).discounts_taken_minor += d.amount;
        if (d.approver) person(*d.approver).discounts_approved_minor += d.amount;
      }
    for (const auto& c : t.comps)
      if (in(t.orders.at(t.lines.at(c.line).order).date, from, to)) {
        person(c.staff).comps_taken_minor += c.amount;
        if (c.approver) person(*c.approver).comps_approved_minor += c.amount;
      }
    for (const auto& v : t.voids)
      if (in(t.orders.at(t.lines.at(v.line).order).date, from, to)) {
        person(v.staff).voids_taken_minor += v.amount;
        if (v.approver) person(*v.approver).voids_approved_minor += v.amount;
      }
    std::map<std::string, q::ReportStaffRow> got;
    const auto listed = q::report_staff_sales(conn, from, to).value();
    for (std::size_t i = 0; i < listed.size(); ++i) {
      got[listed[i].staff_id] = listed[i];
      if (i > 0) {
        // Rows must come by falling revenue, with ties by rising staff id. Both comparisons are
        // strict, so the same person listed twice in a row with equal revenue fails.
        EXPECT_TRUE(listed[i - 1].revenue_minor > listed[i].revenue_minor ||
                    (listed[i - 1].revenue_minor == listed[i].revenue_minor &&
                     listed[i - 1].staff_id < listed[i].staff_id));
      }
    }
    // As with the days, a person listed by the report alone gets a zero row, so unexpected figures
    // show up.
    for (const auto& [id, r] : got) person(id);
    for (const auto& [id, want] : expected) {
      q::ReportStaffRow row;
      row.staff_id = id;
      if (auto at = got.find(id); at != got.end()) row = at->second;
      EXPECT_EQ(records_text(row), records_text(want)) << "staff sales";
    }
  }

  // Item sales: what sold per item and grouping key, and what came back of it.
  {
    using Key = std::tuple<std::string, std::string, std::string, Opt, Opt>;
    struct Sums {
      std::int64_t qty = 0, qty_milli = 0, gross = 0, discount = 0, back_milli = 0, back_net = 0;
      bool operator==(const Sums&) const = default;
    };
    std::map<Key, Sums> expected, got;
    // The channel and customer group come from the line's order, the rest from the line itself.
    auto key_of = [&](const Line& l) {
      const Order& o = t.orders.at(l.order);
      return Key{l.brand, l.item, o.channel, l.daypart, o.group};
    };
    for (const auto& [id, l] : t.lines) {
      if (!in(t.orders.at(l.order).date, from, to) || !t.revenue(l) || l.source == "share") continue;
      auto& s = expected[key_of(l)];
      s.qty += l.qty;
      s.qty_milli += l.qty_milli;
      s.gross += l.total;
      s.discount += t.line_discounts(id);
    }
    // This must come before the returns are added: an item sold before the range but returned
    // within it has a quantity of 0 and would be erased if this ran later.
    std::erase_if(expected, [](const auto& kv) { return kv.second.qty == 0; });
    for (const auto& [line_id, date, qty_milli] : t.returned) {
      const Line& l = t.lines.at(line_id);
      // A return counts by its own date, not the order's. Shared lines are left out here as they
      // are from the sales above.
      if (!in(date, from, to) || l.source == "share") continue;
      auto& s = expected[key_of(l)];
      const std::int64_t net = l.total - t.line_discounts(line_id);
      s.back_milli += qty_milli;
      // Takes the returned share of the line's net and rounds a positive half up, for each return
      // line separately. With net 1001 and 500 of 1000 returned, (1001000 + 1000) / 2000 gives 501
      // for 500.5. The line's qty_milli must not be zero, as it is the divisor.
      s.back_net += (net * qty_milli * 2 + l.qty_milli) / (l.qty_milli * 2);
    }
    const auto listed_rows = q::report_item_sales(conn, from, to).value();
    for (const auto& r : listed_rows) {
      auto [at, fresh] = got.try_emplace(Key{r.brand, r.catalog_item_id, r.channel, r.daypart, r.customer_group_id});
      EXPECT_TRUE(fresh) << "item " << r.catalog_item_id << " listed twice";
      at->second = {r.qty, r.qty_milli, r.gross_minor, r.discount_minor, r.returned_qty_milli, r.returned_net_minor};
      // Net never goes below zero: a gross of 300 with a discount of 500 must be reported as 0.
      EXPECT_EQ(r.net_minor, std::max<std::int64_t>(r.gross_minor - r.discount_minor, 0));
    }
    // Equal sizes, together with each expected key being found below, also rule out rows that
    // should not be there.
    EXPECT_EQ(got.size(), expected.size()) << "item sales";
    for (const auto& [key, want] : expected) {
      auto at = got.find(key);
      if (at == got.end()) {
        ADD_FAILURE() << "item sales: no row for " << std::get<1>(key);
        // Skips the comparisons, since at is the end iterator here and must not be dereferenced.
        continue;
      }
      EXPECT_EQ(at->second.qty, want.qty) << std::get<1>(key);
      EXPECT_EQ(at->second.qty_milli, want.qty_milli) << std::get<1>(key);
      EXPECT_EQ(at->second.gross, want.gross) << std::get<1>(key);
      EXPECT_EQ(at->second.discount, want.discount) << std::get<1>(key);
      EXPECT_EQ(at->second.back_milli, want.back_milli) << std::get<1>(key);
      EXPECT_EQ(at->second.back_net, want.back_net) << std::get<1>(key);
    }
  }

  // Closings by hour of each day (no venue zone: the hour written in UTC), and tickets by station.
  {
    // The hourly report takes one date at a time, so it is asked for each date in the range that
    // has an order.
    std::set<std::string> dates;
    for (const auto& [id, o] : t.orders)
      if (in(o.date, from, to)) dates.insert(o.date);
    for (const auto& date : dates) {
      std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> expected, got;
      for (const auto& [id, o] : t.orders)
        if (o.date == date && o.status == "closed" && o.closed_at) {
          // Characters 11 and 12 of the timestamp are the hour: 2026-03-28T23:30:05.123Z gives 23,
          // and 09 is read as 9.
          auto& [gross, orders] = expected[std::stoll(o.closed_at->substr(11, 2))];
          gross += o.total;
          orders += 1;
        }
      std::erase_if(expected, [](const auto& kv) { return kv.second.first == 0 && kv.second.second == 0; });
      const auto listed_rows = q::report_hourly(conn, date).value();
      for (const auto& r : listed_rows) got[r.hour] = {r.gross_minor, r.orders};
      EXPECT_EQ(got, expected) << "hourly " << date;
    }
    std::map<std::string, std::int64_t> tickets, counted;
    for (std::size_t i = 0; i < t.ticket_orders.size(); ++i) {
      const Order& o = t.orders.at(t.ticket_orders[i]);
      // A station whose tickets all belong to voided orders gets no entry, so the report must not
      // list it, even with a count of zero.
      if (in(o.date, from, to) && o.status != "voided") tickets[t.ticket_stations[i]] += 1;
    }
    const auto listed_rows = q::report_service_times(conn, from, to).value();
    for (const auto& r : listed_rows) counted[r.station] = r.tickets;
    EXPECT_EQ(counted, tickets) << "service times";
  }
}

}  // namespace report_sums
