/*
 * Reports what catalog items sold and what came back of them, and how one item sold day by day.
 * report_item_sales depends on the order of its three statements: the grouped sales create the
 * rows, the names pass fills in name and measure, and the returns are then merged into the row
 * with the same six keys or appended as a new row. Discounts, VAT and return shares are worked out
 * per line in SQLite's integer arithmetic, so rounding happens before the sums.
 */
#include "queries/reports_items.hpp"

#include <map>
#include <utility>

#include <SQLiteCpp/Statement.h>

#include "config/tax.hpp"
#include "queries/reports_frame.hpp"
#include "queries/row.hpp"
#include "util/try.hpp"

namespace corvanto::queries {

namespace {

constexpr const char* kItemLineDiscounts =
    "COALESCE((SELECT SUM(d.amount_minor) FROM discounts d WHERE d.order_id = oi.order_id "
    "AND d.order_item_id = oi.id AND d.removed = 0), 0)";
// Evaluates to 1 or 0 in SQLite, so the statements can both test it and sum it as a count of
// lines. A stamped line without a cost is not costed.
constexpr const char* kItemCosted = "(oi.cost_stamped = 1 AND oi.cost_minor IS NOT NULL)";
// Without the COALESCE a line with no source would compare as NULL and drop out of the WHERE.
constexpr const char* kItemNotShare = "COALESCE(oi.source, '') != 'share'";

// The sales statement reads each line once, with its discounts and rate worked out, and groups.
std::string item_sales_sql() {
  // The net without VAT is rounded half up on each line by doubling both sides of the division:
  // 100 at 2000 basis points gives (100 * 20000 + 12000) / 24000 = 83. A line without its own rate
  // takes ?3. Cost, net, count and quantity of costed lines are summed apart from the full totals,
  // so a margin can be taken over the lines whose cost is known; a line never stamped counts as
  // neither costed nor uncosted. Groups whose quantities cancel out are dropped.
  return std::string("SELECT brand, item, channel, daypart, grp, platform, SUM(qty), SUM(q), "
                     "SUM(total), SUM(disc), "
                     "COALESCE(SUM(CASE WHEN stamped = 1 THEN cost END), 0), "
                     "COALESCE(SUM(CASE WHEN costed THEN ((total - disc) * 20000 + (10000 + vat)) "
                     "/ ((10000 + vat) * 2) END), 0), "
                     "COALESCE(SUM(costed), 0), COALESCE(SUM(stamped = 1 AND cost IS NULL), 0), "
                     "COALESCE(SUM(CASE WHEN costed THEN q END), 0) "
                     "FROM (SELECT oi.brand AS brand, oi.catalog_item_id AS item, o.channel AS channel, "
                     "oi.daypart AS daypart, o.customer_group_id AS grp, ") +
         ORDER_PLATFORM_SQL +
         " AS platform, oi.qty AS qty, COALESCE(oi.qty_milli, oi.qty * 1000) AS q, "
         "oi.line_total_minor AS total, " + kItemLineDiscounts + " AS disc, "
         "oi.cost_stamped AS stamped, oi.cost_minor AS cost, " + kItemCosted + " AS costed, "
         "COALESCE(oi.vat_bp, ?3) AS vat FROM order_items oi JOIN orders o ON o.id = oi.order_id "
         "WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status <> 'voided' "
         "AND oi.status NOT IN ('voided', 'comped') AND " + kItemNotShare + ") "
         "GROUP BY brand, item, channel, daypart, grp, platform HAVING SUM(qty) <> 0 "
         "ORDER BY SUM(total) DESC, brand, item";
}

// Each return line's share of its line's net, rounded half up, and what follows from it.
std::string item_returns_sql() {
  // The innermost level gathers the line, the middle one works out part, and the outer one takes
  // VAT off it. With a net of 1000 for 3000 sold and 1000 returned, part is (1000 * 1000 * 2 +
  // 3000) / 6000 = 333. Cost comes back only for goods put back in stock, while the net comes back
  // either way. The range applies to the return's date, and the status of the order or line is not
  // tested, so the original sale may lie outside the range.
  return std::string("SELECT brand, item, channel, daypart, grp, platform, name, measure, "
                     "COALESCE(SUM(rq), 0), COALESCE(SUM(part), 0), "
                     "COALESCE(SUM(CASE WHEN costed THEN (part * 20000 + (10000 + vat)) / "
                     "((10000 + vat) * 2) ELSE 0 END), 0), "
                     "COALESCE(SUM(CASE WHEN costed AND restock = 1 THEN (cost * rq * 2 + q) / "
                     "(q * 2) ELSE 0 END), 0), "
                     "COALESCE(SUM(CASE WHEN costed THEN rq ELSE 0 END), 0) "
                     "FROM (SELECT brand, item, channel, daypart, grp, platform, name, measure, rq, "
                     "q, costed, vat, restock, cost, (net * rq * 2 + q) / (q * 2) AS part FROM "
                     "(SELECT oi.brand AS brand, oi.catalog_item_id AS item, o.channel AS channel, "
                     "oi.daypart AS daypart, o.customer_group_id AS grp, ") +
         ORDER_PLATFORM_SQL +
         " AS platform, oi.name AS name, oi.measure AS measure, rl.qty_milli AS rq, "
         "COALESCE(oi.qty_milli, oi.qty * 1000) AS q, " + kItemCosted + " AS costed, "
         "COALESCE(oi.vat_bp, ?3) AS vat, rl.restock AS restock, oi.cost_minor AS cost, "
         "(oi.line_total_minor - " + kItemLineDiscounts + ") AS net "
         "FROM return_lines rl JOIN returns r ON r.id = rl.return_id "
         "JOIN order_items oi ON oi.id = rl.order_item_id JOIN orders o ON o.id = oi.order_id "
         "WHERE r.business_date BETWEEN ?1 AND ?2 AND " + kItemNotShare + ")) "
         "GROUP BY brand, item, channel, daypart, grp, platform";
}

// The name and measure of the latest line of each item on the range's orders, whatever became
// of the line or its order.
constexpr const char* kItemNamesSql =
    "SELECT oi.brand, oi.catalog_item_id, oi.name, oi.measure FROM order_items oi "
    "JOIN orders o ON o.id = oi.order_id WHERE o.business_date BETWEEN ?1 AND ?2 "
    "ORDER BY oi.created_at, oi.id";

// Two absent optionals compare equal, which matches GROUP BY, where NULLs share one group. The
// fields here must stay the grouping columns of both statements, or returns would land on the
// wrong row.
bool same_item_keys(const ReportItemRow& a, const ReportItemRow& b) {
  return a.brand == b.brand && a.catalog_item_id == b.catalog_item_id && a.channel == b.channel &&
         a.daypart == b.daypart && a.customer_group_id == b.customer_group_id &&
         a.platform == b.platform;
}

// The numbers match ?1, ?2 and ?3 in the returns statement; row::all is given the same three
// values in the same order for the sales.
void bind_item_range(SQLite::Statement& q, const std::string& from, const std::string& to,
                     std::int64_t vat) {
  q.bind(1, from);
  q.bind(2, to);
  q.bind(3, static_cast<std::int64_t>(vat));
}

}  // namespace

db::Result<std::vector<ReportItemRow>> report_item_sales(SQLite::Database& conn,
                                                         const std::string& from,
                                                         const std::string& to) {
  // Fetched once, so that sales and returns fall back to the same rate.
  const std::int64_t vat = TRY(config::tax_bp_for(conn, std::nullopt, false)).value_or(0);
  static const std::string sales_sql = item_sales_sql();
  static const std::string returns_sql = item_returns_sql();
  auto out = TRY(row::all(
      conn, sales_sql,
      [](const SQLite::Statement& q) {
        // Columns are read by position, so a change to the SELECT list must be repeated here. Name
        // and measure stay empty until the names pass.
        ReportItemRow r;
        r.brand = row::text(q, 0);
        r.catalog_item_id = row::text(q, 1);
        r.channel = row::text(q, 2);
        r.daypart = row::opt_text(q, 3);
        r.customer_group_id = row::opt_text(q, 4);
        r.platform = row::opt_text(q, 5);
        r.qty = row::int64(q, 6);
        r.qty_milli = row::int64(q, 7);
        r.gross_minor = row::int64(q, 8);
        r.discount_minor = row::int64(q, 9);
        // The floor applies to the whole group, not to each line: a gross of 500 with discounts of
        // 700 shows 0. The two inputs are kept unchanged beside it.
        r.net_minor = std::max<std::int64_t>(r.gross_minor - r.discount_minor, 0);
        r.cost_minor = row::int64(q, 10);
        r.costed_net_minor = row::int64(q, 11);
        r.costed_lines = row::int64(q, 12);
        r.uncosted_lines = row::int64(q, 13);
        r.costed_qty_milli = row::int64(q, 14);
        return r;
      },
      from, to, vat));
  return db::guard([&] {
    // Without sales there is nothing to name, since rows made from returns bring their own name
    // and measure.
    if (!out.empty()) {
      std::map<std::pair<std::string, std::string>, std::pair<std::string, std::optional<std::string>>> latest;
      SQLite::Statement q(conn, kItemNamesSql);
      q.bind(1, from);
      q.bind(2, to);
      // Rows arrive oldest first and each assignment overwrites the one before, so the latest
      // line's name and measure remain.
      while (q.executeStep())
        latest[{row::text(q, 0), row::text(q, 1)}] = {row::text(q, 2), row::opt_text(q, 3)};
      for (auto& r : out) {
        // The names statement covers the same dates with fewer filters, so on unchanged data it
        // has the key of every sales row. A missing key would make at throw.
        const auto& [name, measure] = latest.at({r.brand, r.catalog_item_id});
        r.name = name;
        r.measure = measure;
      }
    }
    SQLite::Statement q(conn, returns_sql);
    bind_item_range(q, from, to, vat);
    while (q.executeStep()) {
      ReportItemRow back;
      back.brand = row::text(q, 0);
      back.catalog_item_id = row::text(q, 1);
      back.channel = row::text(q, 2);
      back.daypart = row::opt_text(q, 3);
      back.customer_group_id = row::opt_text(q, 4);
      back.platform = row::opt_text(q, 5);
      back.name = row::text(q, 6);
      back.measure = row::opt_text(q, 7);
      ReportItemRow* target = nullptr;
      for (std::size_t i = 0; i < out.size() && !target; ++i)
        if (same_item_keys(out[i], back)) target = &out[i];
      // Growing the vector can move its rows, so the pointer is taken from emplace_back itself and
      // looked up afresh for each return row. After the move, back is no longer read.
      if (!target) target = &out.emplace_back(std::move(back));
      target->returned_qty_milli += row::int64(q, 8);
      target->returned_net_minor += row::int64(q, 9);
      target->returned_costed_net_minor += row::int64(q, 10);
      target->returned_cost_minor += row::int64(q, 11);
      target->returned_costed_qty_milli += row::int64(q, 12);
    }
    // The lambda holds out by reference, so a plain return would copy the vector.
    return std::move(out);
  });
}

db::Result<std::vector<ReportItemDayRow>> report_item_history(SQLite::Database& conn,
                                                              const std::string& from,
                                                              const std::string& to,
                                                              const std::string& brand,
                                                              const std::string& catalog_item_id) {
  // MAX picks one measure for the group and ignores NULLs, so a line without a measure does not
  // hide another's. Quantities fall back to qty * 1000 where no finer one is stored: 2 pieces
  // count as 2000.
  static const std::string sql =
      std::string("SELECT o.business_date, o.channel, oi.daypart, SUM(oi.qty), "
                  "SUM(COALESCE(oi.qty_milli, oi.qty * 1000)), MAX(oi.measure), "
                  "SUM(oi.line_total_minor), SUM(") +
      kItemLineDiscounts +
      ") FROM order_items oi JOIN orders o ON o.id = oi.order_id "
      "WHERE o.business_date BETWEEN ?1 AND ?2 AND o.status <> 'voided' "
      "AND oi.status NOT IN ('voided', 'comped') AND oi.brand = ?3 AND oi.catalog_item_id = ?4 "
      "GROUP BY o.business_date, o.channel, oi.daypart HAVING SUM(oi.qty) <> 0 "
      "ORDER BY o.business_date, o.channel, oi.daypart";
  return row::all(
      conn, sql,
      [](const SQLite::Statement& q) {
        // The braces fill the struct in declaration order. Several neighbours are plain integers,
        // so reordering the members or the columns would swap figures without a compile error.
        return ReportItemDayRow{row::text(q, 0),  row::text(q, 1),     row::opt_text(q, 2), row::int64(q, 3),
                                row::int64(q, 4), row::opt_text(q, 5), row::int64(q, 6),    row::int64(q, 7)};
      },
      from, to, brand, catalog_item_id);
}

}  // namespace corvanto::queries
