#include "queries/day_rows.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "queries/order_totals.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {
namespace {

// Every row the date's figures stand on, tagged by its kind in column 0. The orders' own rows
// come through the date index and their parts through their order indexes; comps and voids ride
// on their line's row.
constexpr const char* kDayRowsSql =
    "SELECT 0, o.id, o.status, o.channel, o.guest_count, o.parent_order_id, "
    "(o.customer_vat_exempt = 1 OR o.vat_exemption_basis IS NOT NULL), o.currency, "
    "o.currency_digits, NULL, NULL, NULL, NULL, NULL FROM orders o WHERE o.business_date = ?1 "
    "UNION ALL "
    "SELECT 1, oi.order_id, oi.id, oi.brand, oi.status, oi.source, oi.catalog_item_id, oi.name, "
    "oi.daypart, oi.qty, oi.line_total_minor, oi.created_at, "
    "(SELECT SUM(cm.amount_minor) FROM comps cm WHERE cm.order_item_id = oi.id), "
    "(SELECT SUM(vd.amount_minor) FROM voids vd WHERE vd.order_item_id = oi.id) "
    "FROM orders o JOIN order_items oi ON oi.order_id = o.id WHERE o.business_date = ?1 "
    "UNION ALL "
    "SELECT 2, d.order_id, d.id, d.order_item_id, d.amount_minor, d.removed, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL "
    "FROM orders o JOIN discounts d ON d.order_id = o.id WHERE o.business_date = ?1 "
    "UNION ALL "
    "SELECT 3, c.order_id, c.charge_id, c.label, c.kind, c.basis, c.percent_bp, "
    "c.amount_config_minor, c.applies_to_fixed, c.removed, NULL, NULL, NULL, NULL "
    "FROM orders o JOIN order_charges c ON c.order_id = o.id WHERE o.business_date = ?1 "
    "UNION ALL "
    // What the date's open orders have been paid, on any date.
    "SELECT 4, t.order_id, t.amount_minor - t.change_minor - t.rounding_minor, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM orders o JOIN tenders t "
    "ON t.order_id = o.id WHERE o.business_date = ?1 AND o.status = 'open' "
    "UNION ALL "
    "SELECT 5, t.method, t.platform, t.amount_minor, t.change_minor, t.rounding_minor, "
    "t.tip_minor, EXISTS (SELECT 1 FROM register_sessions rs WHERE rs.id = t.session_id "
    "AND rs.business_date > ?1), NULL, NULL, NULL, NULL, NULL, NULL "
    "FROM tenders t WHERE t.business_date = ?1 "
    "UNION ALL "
    "SELECT 6, r.amount_minor, r.rounding_minor, ot.method, COALESCE(ot.platform, ''), "
    "ot.id IS NOT NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL "
    "FROM refunds r LEFT JOIN tenders ot ON ot.id = r.original_tender_id "
    "WHERE r.business_date = ?1 "
    "UNION ALL "
    "SELECT 7, w.amount_minor, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL FROM write_offs w WHERE w.business_date = ?1";

struct Line {
  std::string id;
  std::string brand;
  std::string status;
  std::optional<std::string> source;
  std::string catalog_item_id;
  std::string name;
  std::optional<std::string> daypart;
  std::int64_t qty = 0;
  std::int64_t total = 0;
  std::optional<std::string> created_at;

  bool live() const { return status != "voided" && status != "comped"; }
  bool share() const { return source && *source == "share"; }
};

struct Discount {
  std::string id;
  std::optional<std::string> line_id;
  std::int64_t amount = 0;
  bool removed = false;
};

struct Charge {
  std::string charge_id;
  std::string label;
  std::string kind;
  std::string basis;
  std::int64_t percent_bp = 0;
  std::int64_t amount = 0;
  bool applies_to_fixed = false;
  bool removed = false;
};

std::int64_t percent_of(std::int64_t base, std::int64_t bp) { return (base * bp + 5000) / 10000; }

// One order of the date with its parts; its figures as the order totals work them out.
struct DayOrder {
  std::string id;
  std::string status;
  std::string channel;
  std::int64_t guests = 1;
  std::optional<std::string> parent;
  bool exempt = false;
  std::optional<std::string> currency;
  std::optional<std::int64_t> currency_digits;
  std::vector<Line> lines;
  std::vector<Discount> discounts;
  std::vector<Charge> charges;
  std::int64_t paid = 0;

  bool is(std::string_view s) const { return status == s; }
  bool split_family() const { return is("split") || is("unsplit"); }

  const Line* line(const std::string& id) const {
    for (const auto& l : lines)
      if (l.id == id) return &l;
    return nullptr;
  }
  // A child that owes a share of its parent's bill.
  bool share_child() const {
    return parent && std::ranges::any_of(lines, [](const Line& l) { return l.share(); });
  }
  // The live discounts on the order and on its live lines.
  std::int64_t order_discounts() const {
    std::int64_t sum = 0;
    for (const auto& d : discounts) {
      if (d.removed) continue;
      if (d.line_id) {
        const auto* l = line(*d.line_id);
        if (!l || !l->live()) continue;
      }
      sum += d.amount;
    }
    return sum;
  }
  std::int64_t items_net() const {
    std::int64_t sum = 0;
    for (const auto& l : lines)
      if (l.live()) sum += l.total;
    return sum - order_discounts();
  }
  std::int64_t charge_discounts(std::int64_t net) const {
    std::int64_t sum = 0;
    for (const auto& c : charges) {
      if (c.kind != "discount" || c.removed) continue;
      if (c.basis == "percent") sum += percent_of(std::max<std::int64_t>(net, 0), c.percent_bp);
      else if (c.basis == "fixed_per_guest") sum += c.amount * guests;
      else sum += c.amount;
    }
    return sum;
  }
  std::int64_t fixed_charges() const {
    std::int64_t sum = 0;
    for (const auto& c : charges) {
      if (c.kind != "charge" || c.removed || c.basis == "percent" ||
          c.basis == "payment_surcharge")
        continue;
      sum += c.basis == "fixed_per_guest" ? c.amount * guests : c.amount;
    }
    return sum;
  }
};

// A charge's amount now, as the order total gives it. A payment's fee depends on refunds of its
// tender; those few are asked of the database.
class ChargeAmounts {
 public:
  ChargeAmounts(SQLite::Database& conn, const DayOrder& o)
      : conn_(conn), o_(o), net_(o.items_net()), discounts_(o.charge_discounts(net_)) {}

  std::int64_t operator()(const Charge& c) {
    if (c.basis == "percent" && c.kind == "discount")
      return percent_of(std::max<std::int64_t>(net_, 0), c.percent_bp);
    if (c.basis == "percent") {
      if (!fixed_) fixed_ = o_.fixed_charges();
      return percent_of(std::max<std::int64_t>(net_ - discounts_, 0) +
                            (c.applies_to_fixed ? *fixed_ : 0),
                        c.percent_bp);
    }
    if (c.basis == "fixed_per_guest") return c.amount * o_.guests;
    if (c.basis == "payment_surcharge") return surcharge(c);
    return c.amount;
  }

  // The order's total: its lines after discounts and its charges.
  std::int64_t total() {
    std::int64_t sum = std::max<std::int64_t>(net_ - discounts_, 0);
    for (const auto& c : o_.charges)
      if (c.kind == "charge" && !c.removed) sum += (*this)(c);
    return sum;
  }

 private:
  std::int64_t surcharge(const Charge& c) {
    static const std::string sql = "SELECT " + charge_amount_expr() +
                                   " FROM orders o JOIN order_charges c ON c.order_id = o.id "
                                   "WHERE o.id = ?1 AND c.charge_id = ?2";
    db::KeptStatement kept(conn_, sql.c_str());
    auto& q = *kept;
    q.bind(1, o_.id);
    q.bind(2, c.charge_id);
    return q.executeStep() ? row::int64(q, 0) : 0;
  }

  SQLite::Database& conn_;
  const DayOrder& o_;
  std::int64_t net_;
  std::int64_t discounts_;
  std::optional<std::int64_t> fixed_;
};

struct Refund {
  std::int64_t amount = 0;
  std::int64_t rounding = 0;
  std::optional<std::pair<std::string, std::string>> tender;  // its method and platform ('' none)
};

struct DayRows {
  std::map<std::string, DayOrder, std::less<>> orders;  // by id, as the lines are handed on
  struct Tender {
    std::string method;
    std::optional<std::string> platform;
    std::int64_t amount = 0, change = 0, rounding = 0, tip = 0;
    bool late = false;
  };
  std::vector<Tender> tenders;
  std::vector<Refund> refunds;
  std::int64_t comps = 0, voids = 0, write_offs = 0;
};

// The order a row belongs to: a part's rows come order by order, so the last one found is
// usually the one.
class Orders {
 public:
  explicit Orders(DayRows& rows) : rows_(rows) {}
  DayOrder& of(std::string id) {
    if (last_ && last_->id == id) return *last_;
    auto at = rows_.orders.find(id);
    if (at == rows_.orders.end()) {
      at = rows_.orders.emplace(id, DayOrder{}).first;
      at->second.id = std::move(id);
    }
    last_ = &at->second;
    return *last_;
  }

 private:
  DayRows& rows_;
  DayOrder* last_ = nullptr;
};

DayRows read_rows(SQLite::Database& conn, const std::string& date) {
  DayRows rows;
  Orders orders(rows);
  db::KeptStatement kept(conn, kDayRowsSql);
  auto& q = *kept;
  q.bind(1, date);
  while (q.executeStep()) {
    switch (row::int64(q, 0)) {
      case 0: {
        auto& o = orders.of(row::text(q, 1));
        o.status = row::text(q, 2);
        o.channel = row::text(q, 3);
        o.guests = std::max<std::int64_t>(row::opt_int64(q, 4).value_or(1), 1);
        o.parent = row::opt_text(q, 5);
        o.exempt = row::flag(q, 6);
        o.currency = row::opt_text(q, 7);
        o.currency_digits = row::opt_int64(q, 8);
        break;
      }
      case 1: {
        orders.of(row::text(q, 1)).lines.push_back(
            {row::text(q, 2), row::text(q, 3), row::text(q, 4), row::opt_text(q, 5),
             row::text(q, 6), row::text(q, 7), row::opt_text(q, 8), row::int64(q, 9),
             row::int64(q, 10), row::opt_text(q, 11)});
        if (!q.isColumnNull(12)) rows.comps += row::int64(q, 12);
        if (!q.isColumnNull(13)) rows.voids += row::int64(q, 13);
        break;
      }
      case 2:
        orders.of(row::text(q, 1)).discounts.push_back(
            {row::text(q, 2), row::opt_text(q, 3), row::int64(q, 4), row::flag(q, 5)});
        break;
      case 3:
        orders.of(row::text(q, 1)).charges.push_back(
            {row::text(q, 2), row::text(q, 3), row::text(q, 4), row::text(q, 5),
             row::opt_int64(q, 6).value_or(0), row::opt_int64(q, 7).value_or(0),
             row::int64(q, 8) == 1, row::flag(q, 9)});
        break;
      case 4: orders.of(row::text(q, 1)).paid += row::int64(q, 2); break;
      case 5:
        rows.tenders.push_back({row::text(q, 1), row::opt_text(q, 2), row::int64(q, 3),
                                row::int64(q, 4), row::int64(q, 5), row::int64(q, 6),
                                row::flag(q, 7)});
        break;
      case 6: {
        Refund r{row::int64(q, 1), row::int64(q, 2), std::nullopt};
        if (row::flag(q, 5)) r.tender.emplace(row::text(q, 3), row::text(q, 4));
        rows.refunds.push_back(std::move(r));
        break;
      }
      case 7: rows.write_offs += row::int64(q, 1); break;
    }
  }
  return rows;
}

// The discounts a split carried to a child that owes a share (made by the command that opened
// it): they stand for part of the parent's, which already count on the parent's lines.
std::unordered_set<std::string> carried_to(SQLite::Database& conn, const std::string& child) {
  db::KeptStatement kept(conn,
                         "SELECT json_extract(e.payload, '$.discountId') FROM order_events k "
                         "JOIN order_events e ON e.command_id = k.command_id "
                         "AND e.order_id = k.order_id WHERE k.order_id = ?1 "
                         "AND k.type = 'order.opened' AND e.type = 'discount.applied'");
  auto& q = *kept;
  q.bind(1, child);
  std::unordered_set<std::string> out;
  while (q.executeStep())
    if (auto id = row::opt_text(q, 0)) out.insert(std::move(*id));
  return out;
}

// The live discounts of the date's orders that are not voided: those on the whole order per
// order, with its charge discounts added, and those on a line per order and line.
struct DayDiscounts {
  std::unordered_map<std::string, std::int64_t> of_order;
  std::map<std::pair<std::string, std::string>, std::int64_t> of_line;

  std::int64_t order(const std::string& id) const {
    const auto it = of_order.find(id);
    return it == of_order.end() ? 0 : it->second;
  }
  std::int64_t line(const std::string& order_id, const std::string& line_id) const {
    const auto it = of_line.find({order_id, line_id});
    return it == of_line.end() ? 0 : it->second;
  }
};

// A discount a share child took after the split falls on its whole bill: its own lines and its
// share of the parent's. The part on the share is taken from the parent's lines, which are the
// ones its share pays for, so the day counts all of it once.
void pass_share_to_parent(const DayOrder& child, DayDiscounts& out) {
  std::int64_t own = 0, share = 0;
  bool any = false;
  for (const auto& l : child.lines) {
    if (!l.live()) continue;
    any = true;
    if (l.share()) {
      share += l.total;
    } else {
      std::int64_t off = 0;
      for (const auto& d : child.discounts)
        if (!d.removed && d.line_id == l.id) off += d.amount;
      own += l.total - off;
    }
  }
  if (!any) return;
  const std::int64_t weights[] = {std::max<std::int64_t>(own, 0), std::max<std::int64_t>(share, 0)};
  const auto parts = allocate(out.order(child.id), weights);
  out.of_order[child.id] -= parts[1];
  out.of_order[*child.parent] += parts[1];
}

DayDiscounts day_discounts(SQLite::Database& conn, const DayRows& rows) {
  DayDiscounts out;
  std::set<std::string> share_children;
  for (const auto& [id, o] : rows.orders) {
    if (o.is("voided") || o.is("unsplit")) continue;
    const bool child = o.share_child();
    std::unordered_set<std::string> carried;
    if (child && !o.discounts.empty()) carried = carried_to(conn, id);
    for (const auto& d : o.discounts) {
      if (d.removed || carried.contains(d.id)) continue;
      if (d.line_id) {
        out.of_line[{id, *d.line_id}] += d.amount;
      } else {
        if (child) share_children.insert(id);
        out.of_order[id] += d.amount;
      }
    }
  }
  for (const auto& child : share_children) pass_share_to_parent(rows.orders.at(child), out);
  for (const auto& [id, o] : rows.orders) {
    if (o.is("voided") || o.share_child()) continue;
    ChargeAmounts amount(conn, o);
    for (const auto& c : o.charges)
      if (c.kind == "discount" && !c.removed) out.of_order[id] += amount(c);
  }
  return out;
}

// Every line sold on the date, with its share of its order's order-level discounts, capped at
// what the order's lines are worth; by order, then as rung up.
void hand_on_lines(const DayRows& rows, const DayDiscounts& discounts,
                   const AllocatedLineSink& take) {
  std::vector<const Line*> sold;
  std::vector<AllocatedLine> run;
  std::vector<std::int64_t> weights;
  for (const auto& [id, o] : rows.orders) {
    if (o.is("voided")) continue;
    sold.clear();
    for (const auto& l : o.lines)
      if (l.live() && !l.share()) sold.push_back(&l);
    if (sold.empty()) continue;
    std::ranges::sort(sold, [](const Line* a, const Line* b) {
      return std::tie(a->created_at, a->id) < std::tie(b->created_at, b->id);
    });
    run.clear();
    weights.clear();
    std::int64_t worth = 0;
    for (const auto* l : sold) {
      AllocatedLine line{id, l->brand, o.channel, l->catalog_item_id, l->name, l->daypart,
                         l->qty, l->total, discounts.line(id, l->id), 0};
      weights.push_back(line.line_total - line.line_discount);
      worth += weights.back();
      run.push_back(std::move(line));
    }
    const auto shares = allocate(std::min(worth, discounts.order(id)), weights);
    for (std::size_t i = 0; i < shares.size(); ++i) {
      run[i].order_discount = shares[i];
      take(run[i]);
    }
  }
}

DayMoney figures(SQLite::Database& conn, const DayRows& rows) {
  DayMoney m;
  std::map<std::tuple<std::string, std::string, std::string>, std::int64_t> charges;
  std::map<std::pair<std::optional<std::string>, std::optional<std::int64_t>>, std::int64_t>
      stamps;
  for (const auto& [id, o] : rows.orders) {
    if (o.is("open")) ++m.orders_opened;
    else if (o.is("closed")) ++m.orders_closed;
    else if (o.is("voided")) ++m.orders_voided;
    else if (o.is("written_off")) ++m.orders_written_off;
    if (!o.is("voided")) ++stamps[{o.currency, o.currency_digits}];
    if (o.split_family()) continue;
    m.discounts_minor += o.order_discounts();
    const bool counted = !o.is("voided");
    const bool totalled = o.is("open") || (o.is("closed") && o.exempt);
    if (!counted && !totalled) continue;
    ChargeAmounts amount(conn, o);
    if (counted)
      for (const auto& c : o.charges) {
        if (c.removed) continue;
        if (c.kind == "discount") m.discounts_minor += amount(c);
        else if (c.kind == "charge") charges[{c.charge_id, o.channel, c.label}] += amount(c);
      }
    if (o.is("open")) m.unsettled_minor += amount.total() - o.paid;
    if (o.is("closed") && o.exempt) {
      ++m.exempt_order_count;
      m.exempt_gross_minor += amount.total();
    }
  }
  for (const auto& [key, amount] : charges)
    if (amount != 0)
      m.charges.push_back({std::get<0>(key), std::get<2>(key), std::get<1>(key), amount});

  std::vector<std::pair<std::int64_t, CurrencyPair>> used;
  for (const auto& [stamp, n] : stamps)
    if (stamp.first) used.push_back({n, {*stamp.first, stamp.second}});
  std::ranges::stable_sort(used, [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.first < b.second.first;
  });
  for (auto& [n, pair] : used) m.currencies.push_back(std::move(pair));

  m.comps_minor = rows.comps;
  m.voids_minor = rows.voids;
  m.write_offs_minor = rows.write_offs;
  std::map<std::pair<std::string, std::optional<std::string>>, ClosePaymentRow> payments;
  for (const auto& t : rows.tenders) {
    m.rounding_minor += t.rounding;
    if (t.late) m.settled_late_minor += t.amount - t.change;
    auto& p = payments[{t.method, t.platform}];
    p.amount_minor += t.amount - t.change;
    p.tip_minor += t.tip;
  }
  std::map<std::pair<std::string, std::string>, std::int64_t> refunded;
  for (const auto& r : rows.refunds) {
    m.rounding_minor -= r.rounding;
    m.refunds_minor += r.amount - r.rounding;
    if (r.tender) refunded[*r.tender] += r.amount;
  }
  for (auto& [key, p] : payments) {
    p.method = key.first;
    p.platform = key.second;
    if (auto it = refunded.find({p.method, p.platform.value_or("")}); it != refunded.end())
      p.amount_minor -= it->second;
    m.payments.push_back(std::move(p));
  }
  return m;
}

}  // namespace

const char* day_rows_sql() { return kDayRowsSql; }

db::Result<DayMoney> day_money(SQLite::Database& conn, const std::string& business_date,
                               const AllocatedLineSink& take) {
  return db::guard([&] {
    const auto rows = read_rows(conn, business_date);
    hand_on_lines(rows, day_discounts(conn, rows), take);
    return figures(conn, rows);
  });
}

db::Result<void> each_allocated_line(SQLite::Database& conn, const std::string& business_date,
                                     const AllocatedLineSink& take) {
  TRY(day_money(conn, business_date, take));
  return {};
}

}  // namespace corvanto::queries
