/*
 * Answers three read-only loyalty questions with SQL and the programme settings: whose card a code
 * is, what one closed order did to a member's units, and what a business day added up to. The
 * ledger lives in two tables, signed entries and reward holds, and a hold counts as spent only
 * when the expression from hold_state_sql yields 'redeemed'. The receipt and day reads both embed
 * that expression, so a change to it moves both sets of figures. Programme names and labels come
 * from the settings, while the units come from the tables.
 */
#include "queries/loyalty/loyalty_reads.hpp"

#include <map>
#include <set>

#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::loyalty_reads {

// The CASE tests removal first, so a removed discount is 'released' even on a closed order. A
// deleted discount gives the subquery no row, hence NULL, which COALESCE turns into 'released'.
// The alias is pasted into the SQL as it stands, so it must be a plain identifier other than hd or
// ho, which the subquery uses itself.
std::string hold_state_sql(std::string_view alias) {
  const std::string h(alias);
  return "COALESCE((SELECT CASE WHEN hd.removed = 1 THEN 'released' WHEN ho.status = 'open' THEN "
         "'held' WHEN ho.status IN ('closed', 'written_off') THEN 'redeemed' ELSE 'released' END "
         "FROM discounts hd JOIN orders ho ON ho.id = hd.order_id WHERE hd.id = " +
         h + ".discount_id), 'released')";
}

namespace {

std::optional<std::string> opt_text(SQLite::Statement& q, int column) {
  if (q.getColumn(column).isNull()) return std::nullopt;
  return q.getColumn(column).getString();
}

// For queries that are a bare SUM, which yield one row even when nothing matches, with NULL read
// here as 0. The reset lets the caller bind and run the same statement again for the next
// programme.
std::int64_t sum_of(SQLite::Statement& q) {
  q.executeStep();
  const std::int64_t v = q.getColumn(0).isNull() ? 0 : q.getColumn(0).getInt64();
  q.reset();
  return v;
}

}  // namespace

db::Result<std::optional<std::pair<std::string, std::string>>> member_for_scan(
    SQLite::Database& conn, std::string_view code) {
  using Found = std::optional<std::pair<std::string, std::string>>;
  const std::string trimmed(util::utf8::trim(code));
  // Without this an empty scan would go on to match any membership stored with an empty code.
  if (trimmed.empty()) return Found{};
  if (!TRY(config::loyalty_on(conn))) return Found{};
  std::set<std::string> active;
  for (const auto& p : TRY(config::loyalty_programs(conn)))
    if (p.active) active.insert(p.id);
  return db::guard([&]() -> Found {
    SQLite::Statement q(conn,
                        "SELECT customer_id, program_id FROM loyalty_members WHERE code = ?1 AND "
                        "left_at IS NULL ORDER BY enrolled_at, program_id");
    q.bind(1, trimmed);
    // Rows come earliest enrolled first, and those of inactive programmes are passed over. If the
    // first match is in an inactive programme and the second in an active one, the second is
    // returned.
    while (q.executeStep()) {
      std::string program = q.getColumn(1).getString();
      if (active.contains(program)) return std::pair{q.getColumn(0).getString(), std::move(program)};
    }
    return std::nullopt;
  });
}

db::Result<std::vector<LoyaltyReceiptRow>> receipt_rows(SQLite::Database& conn,
                                                        std::string_view order_id,
                                                        std::optional<std::string> customer_id) {
  using Rows = std::vector<LoyaltyReceiptRow>;
  if (!TRY(config::loyalty_on(conn))) return Rows{};
  struct Head {
    std::optional<std::string> customer_id, status, closed_at;
  };
  const std::string order(order_id);
  auto head = TRY(db::guard([&]() -> std::optional<Head> {
    SQLite::Statement q(conn, "SELECT customer_id, status, closed_at FROM orders WHERE id = ?1");
    q.bind(1, order);
    if (!q.executeStep()) return std::nullopt;
    return Head{opt_text(q, 0), opt_text(q, 1), opt_text(q, 2)};
  }));
  if (!head || !head->closed_at || (head->status != "closed" && head->status != "written_off"))
    return Rows{};
  // A customer given by the caller takes precedence over the one stored on the order.
  const auto member = customer_id ? customer_id : head->customer_id;
  if (!member) return Rows{};
  const auto programs = TRY(config::loyalty_programs(conn));
  const std::string redeemed = hold_state_sql("h").append(" = 'redeemed'");
  return db::guard([&]() -> Rows {
    std::set<std::string> shown;
    // UNION drops duplicates, and its last two parts keep a programme on the receipt after the
    // member has left it, provided this order earned or held a reward there.
    SQLite::Statement ids(conn,
                          "SELECT program_id FROM loyalty_members WHERE customer_id = ?1 AND "
                          "left_at IS NULL UNION SELECT program_id FROM loyalty_entries WHERE "
                          "customer_id = ?1 AND order_id = ?2 UNION SELECT program_id FROM "
                          "loyalty_holds WHERE customer_id = ?1 AND order_id = ?2");
    ids.bind(1, *member);
    ids.bind(2, order);
    while (ids.executeStep()) shown.insert(ids.getColumn(0).getString());

    // Entries made after the close are left out, so a later reversal does not alter the earned
    // figure.
    SQLite::Statement earned(conn,
                             "SELECT SUM(units) FROM loyalty_entries WHERE order_id = ?4 AND "
                             "customer_id = ?1 AND program_id = ?2 AND kind IN ('earned', "
                             "'reversed') AND created_at <= ?3");
    SQLite::Statement spent(conn, "SELECT SUM(h.cost) FROM loyalty_holds h WHERE h.order_id = ?3 "
                                  "AND h.customer_id = ?1 AND h.program_id = ?2 AND " +
                                      redeemed);
    // At the closing instant itself only this order's entries count; another order's entry with
    // the same timestamp does not. With 100 units from before, 20 earned at the close and 50
    // redeemed here, the balance is 120 - 50 = 70.
    SQLite::Statement before(conn,
                             "SELECT SUM(units) FROM loyalty_entries WHERE customer_id = ?1 AND "
                             "program_id = ?2 AND (created_at < ?3 OR (created_at = ?3 AND "
                             "order_id = ?4))");
    SQLite::Statement spent_before(
        conn, "SELECT SUM(h.cost) FROM loyalty_holds h JOIN orders o ON o.id = h.order_id WHERE "
              "h.customer_id = ?1 AND h.program_id = ?2 AND (o.closed_at < ?3 OR h.order_id = "
              "?4) AND " +
                  redeemed);
    Rows out;
    for (const auto& p : programs) {
      if (!shown.contains(p.id)) continue;
      // These three share one parameter numbering, with ?3 the closing time and ?4 the order. In
      // spent, ?3 is the order, so it is bound separately below.
      for (SQLite::Statement* q : {&earned, &before, &spent_before}) {
        q->bind(1, *member);
        q->bind(2, p.id);
        q->bind(3, *head->closed_at);
        q->bind(4, order);
      }
      spent.bind(1, *member);
      spent.bind(2, p.id);
      spent.bind(3, order);
      LoyaltyReceiptRow row{p.id, p.name, p.unit, p.unit_label};
      row.earned = sum_of(earned);
      row.redeemed = sum_of(spent);
      row.balance_after = sum_of(before) - sum_of(spent_before);
      out.push_back(std::move(row));
    }
    return out;
  });
}

// Loyalty being switched off is not checked here, unlike in the two reads above. Figures gather in
// a map keyed by programme id, which also gives the result its order.
db::Result<std::vector<CloseLoyaltyRow>> close_rows(SQLite::Database& conn,
                                                    const std::string& business_date) {
  std::map<std::string, CloseLoyaltyRow> rows;
  // The reference stays valid while further programmes are added, since std::map does not move its
  // elements.
  auto row = [&](const std::string& id) -> CloseLoyaltyRow& {
    auto [at, fresh] = rows.try_emplace(id);
    if (fresh) at->second.program_id = id;
    return at->second;
  };
  TRY(db::guard([&] {
    // Kept on the connection where the engine keeps its statements: a day's reads run these on
    // every close and summary.
    db::KeptStatement kept_entries(conn,
                                   "SELECT e.program_id, e.kind, SUM(e.units) FROM loyalty_entries e "
                                   "WHERE e.business_date = ?1 AND (e.order_id IS NOT NULL OR "
                                   "e.staff_id IS NOT NULL) GROUP BY e.program_id, e.kind");
    auto& entries = *kept_entries;
    entries.bind(1, business_date);
    while (entries.executeStep()) {
      auto& r = row(entries.getColumn(0).getString());
      const std::string kind = entries.getColumn(1).getString();
      const std::int64_t sum = entries.getColumn(2).getInt64();
      // Reversed and expired sums change sign, so a sum of -30 is reported as 30, while
      // adjustments keep theirs. Other kinds are ignored.
      if (kind == "earned") r.units_issued += sum;
      else if (kind == "reversed") r.units_reversed -= sum;
      else if (kind == "expired") r.units_expired -= sum;
      else if (kind == "adjusted") r.units_adjusted += sum;
    }
    static const std::string holds_sql =
        "SELECT h.program_id, SUM(h.cost) FROM loyalty_holds h JOIN orders o ON o.id = h.order_id "
        "WHERE o.business_date = ?1 AND (" + hold_state_sql("h") + ") = 'redeemed' GROUP BY h.program_id";
    db::KeptStatement kept_holds(conn, holds_sql.c_str());
    auto& holds = *kept_holds;
    holds.bind(1, business_date);
    while (holds.executeStep())
      row(holds.getColumn(0).getString()).units_redeemed += holds.getColumn(1).getInt64();
    // The LEFT JOIN keeps order-level discounts, which have no line. A discount naming a line that
    // no longer exists drops out, because its NULL status fails the NOT IN test. Open orders count
    // here, though their holds are not yet redeemed.
    db::KeptStatement kept_discounts(
        conn,
        "SELECT json_extract(d.origin, '$.programId') AS program, SUM(d.amount_minor) FROM "
        "discounts d JOIN orders o ON o.id = d.order_id LEFT JOIN order_items i ON i.id = "
        "d.order_item_id WHERE o.business_date = ?1 AND d.removed = 0 AND o.status NOT IN "
        "('split', 'unsplit') AND (d.order_item_id IS NULL OR i.status NOT IN ('voided', "
        "'comped')) AND d.origin IS NOT NULL AND json_extract(d.origin, '$.kind') = 'loyalty' "
        "GROUP BY program");
    auto& discounts = *kept_discounts;
    discounts.bind(1, business_date);
    while (discounts.executeStep()) {
      if (discounts.getColumn(0).isNull()) continue;
      row(discounts.getColumn(0).getString()).discount_minor += discounts.getColumn(1).getInt64();
    }
  }));
  // A programme with activity but no longer in the settings keeps its row, without a name.
  for (const auto& p : TRY(config::loyalty_programs(conn))) {
    auto at = rows.find(p.id);
    if (at != rows.end() && !at->second.program_name) at->second.program_name = p.name;
  }
  std::vector<CloseLoyaltyRow> out;
  // Each figure is tested by itself, so 10 issued and 10 reversed still give a row, whereas
  // adjustments of 5 and -5 alone sum to 0 and give none.
  for (auto& [id, r] : rows)
    if (r.units_issued || r.units_redeemed || r.units_reversed || r.units_expired ||
        r.units_adjusted || r.discount_minor)
      out.push_back(std::move(r));
  return out;
}

}  // namespace corvanto::loyalty_reads
