/*
 * Brings an existing database to the current layout and keeps stored sums and the customer search
 * in step with the rows they come from. migrate runs its steps in a fixed order, columns first,
 * and ends at the first error. The steps defined here look at the catalog or the stored rows to
 * see whether work is left, so they can run at every open. For the kept tables,
 * drop_kept_sums_triggers and refill_kept_sums form a pair: the first takes the triggers away, the
 * second recounts from the rows and puts them back.
 */
#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/columns.hpp"
#include "db/introspect.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/transaction.hpp"
#include "util/log.hpp"
#include "util/money.hpp"
#include "util/try.hpp"

namespace corvanto::db {
namespace {

auto migrate_log() { return util::logger("corvanto_pos_core::db"); }

}  // namespace

// Each column is checked and added by a statement of its own, so a run that breaks off halfway is
// picked up at the first column still missing. Tables that do not exist are passed over.
Result<void> add_missing_columns(Connection& conn, bool fresh) {
  for (const ColumnEntry& entry : column_list()) {
    if (!TRY(has_table(conn, entry.table))) continue;
    if (TRY(has_column(conn, entry.table, entry.column))) continue;
    // Identifiers and declarations come from the compiled-in list only.
    TRY(guard([&] {
      conn.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", entry.table, entry.column,
                            entry.declaration));
    }));
    if (!fresh) migrate_log()->info("db: added missing column {}.{}", entry.table, entry.column);
  }
  return {};
}

Result<void> widen_order_items_index(Connection& conn) {
  const auto key_columns = TRY(guard([&] {
    SQLite::Statement q(conn, "SELECT count(*) FROM pragma_index_info('idx_order_items_order')");
    q.executeStep();
    return q.getColumn(0).getInt();
  }));
  const bool interim = TRY(guard([&] {
    SQLite::Statement q(
        conn, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = "
              "'idx_order_items_order_total'");
    return q.executeStep();
  }));
  // An absent index (count 0) is not created here. With two or more key columns and the separate
  // index present, only the separate one is dropped.
  if (key_columns != 1 && !interim) return {};
  // The result is dereferenced at once, so this name has to stay in schema::indexes().
  const auto& wide = *std::ranges::find(
      schema::indexes(), std::string_view("idx_order_items_order"), &schema::Index::name);
  // The new index takes the old one's name, so the drop must come first; the transaction keeps a
  // failed create from leaving the table without either.
  TRY(in_transaction(conn, [&] {
    conn.exec("DROP INDEX IF EXISTS idx_order_items_order_total");
    if (key_columns == 1) {
      conn.exec("DROP INDEX idx_order_items_order");
      conn.exec(schema::create_index_sql(wide));
    }
  }));
  migrate_log()->info("db: idx_order_items_order now holds what an order total reads of a line");
  return {};
}

Result<void> restate_customer_feed_index(Connection& conn) {
  const auto& feed = *std::ranges::find(
      schema::indexes(), std::string_view("idx_order_events_customer_feed"), &schema::Index::name);
  const bool stale = TRY(guard([&] {
    // sqlite_master keeps the text an index was created with. If the schema's present condition
    // does not occur in it, instr gives 0 and the index is stale. The comparison is by text, so
    // even a change of spacing in the schema leads to a rebuild.
    SQLite::Statement q(conn, "SELECT instr(sql, ?1) = 0 FROM sqlite_master WHERE type = 'index' "
                              "AND name = 'idx_order_events_customer_feed'");
    q.bind(1, std::string(feed.where));
    // A missing index yields no row and counts as not stale.
    return q.executeStep() && q.getColumn(0).getInt() != 0;
  }));
  if (!stale) return {};
  TRY(in_transaction(conn, [&] {
    conn.exec("DROP INDEX idx_order_events_customer_feed");
    conn.exec(schema::create_index_sql(feed));
  }));
  migrate_log()->info("db: idx_order_events_customer_feed now states its types as two lists of two");
  return {};
}

namespace {

// One sum of the rows, or none when it leaves 64 bits (SQLite refuses such a SUM).
std::optional<std::int64_t> row_sum(Connection& conn, const char* sql) {
  try {
    return conn.execAndGet(sql).getInt64();
  } catch (const SQLite::Exception& e) {
    // SQLite gives an overflowing SUM only a general error code, so the message text has to tell
    // it apart. Other failures go on to the caller's guard.
    if (std::string_view(e.what()).find("integer overflow") == std::string_view::npos) throw;
    return std::nullopt;
  }
}

// Once a sum is none, or an addition overflows, the total stays none: {5, 7} gives 12, while {5,
// none, 7} gives the largest 64-bit value and an error in the log.
std::int64_t counted_or_largest(std::initializer_list<std::optional<std::int64_t>> sums,
                                const char* what) {
  std::optional<std::int64_t> total = 0;
  for (const auto& sum : sums)
    total = total && sum ? util::money::checked_add(*total, *sum) : std::nullopt;
  if (total) return *total;
  migrate_log()->error("db: the grand total of {} is past 64 bits; kept at the largest", what);
  return std::numeric_limits<std::int64_t>::max();
}

// The grand totals' row counted from the rows, in the caller's transaction.
void count_grand_totals(Connection& conn) {
    // Change is taken off, so a tender of 5000 with 1200 change counts 3800. Deposits count when
    // taken; tenders with method 'deposit' are left out so that the same money is not added again.
    const auto payments = counted_or_largest(
        {row_sum(conn, "SELECT COALESCE(SUM(amount_minor - change_minor), 0) FROM tenders "
                       "WHERE method <> 'deposit'"),
         row_sum(conn, "SELECT COALESCE(SUM(amount_minor), 0) FROM pre_order_deposits "
                       "WHERE kind = 'taken'")},
        "payments");
    const auto refunds = counted_or_largest(
        {row_sum(conn, "SELECT COALESCE(SUM(amount_minor), 0) FROM refunds"),
         row_sum(conn, "SELECT COALESCE(SUM(amount_minor), 0) FROM pre_order_deposits "
                       "WHERE kind = 'returned'")},
        "refunds");
    // Absolute values keep opposite signs from cancelling: a tender of 5000 with 1200 change and a
    // tip of 300 adds 6500.
    const auto moved = counted_or_largest(
        {row_sum(conn, "SELECT COALESCE(SUM(abs(amount_minor) + abs(change_minor) + "
                       "abs(tip_minor)), 0) FROM tenders"),
         row_sum(conn, "SELECT COALESCE(SUM(abs(amount_minor)), 0) FROM refunds"),
         row_sum(conn, "SELECT COALESCE(SUM(abs(amount_minor)), 0) FROM pre_order_deposits"),
         row_sum(conn, "SELECT COALESCE(SUM(abs(amount_minor)), 0) FROM cash_movements"),
         row_sum(conn, "SELECT COALESCE(SUM(2 * abs(amount_minor)), 0) FROM tender_tips")},
        "amounts moved");
    // A plain insert of row 1, so the table must be empty here: keep_grand_totals checks that
    // first and refill_kept_sums deletes the row.
    SQLite::Statement insert(conn,
                             "INSERT INTO grand_totals (id, payments_minor, refunds_minor, "
                             "moved_minor) VALUES (1, ?1, ?2, ?3)");
    insert.bind(1, payments);
    insert.bind(2, refunds);
    insert.bind(3, moved);
    insert.exec();
}

}  // namespace

Result<void> keep_grand_totals(Connection& conn) {
  return in_transaction(conn, [&] {
    conn.exec(std::string(schema::grand_totals_triggers));
    // An existing row is trusted to be current and is not recounted.
    if (conn.execAndGet("SELECT COUNT(*) FROM grand_totals").getInt64() > 0) return;
    count_grand_totals(conn);
  });
}

Result<void> keep_order_number_counts(Connection& conn) {
  return in_transaction(conn, [&] {
    // The trigger doubles as the mark. Without it, orders may have changed uncounted, so whatever
    // the table holds is thrown away and counted anew. The triggers are created last, in the same
    // transaction, so the mark never stands without a finished fill.
    const bool kept = conn.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                      "AND name = 'order_number_counted'")
                          .getInt64() > 0;
    if (!kept) {
      conn.exec("DELETE FROM order_number_counts");
      conn.exec(std::string(schema::order_number_counts_fill));
    }
    conn.exec(std::string(schema::order_number_counts_triggers));
  });
}

Result<void> keep_loyalty_day_units(Connection& conn) {
  return in_transaction(conn, [&] {
    // Works as keep_order_number_counts does, with this trigger as the mark.
    const bool kept = conn.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                      "AND name = 'loyalty_day_units_added'")
                          .getInt64() > 0;
    if (!kept) {
      conn.exec("DELETE FROM loyalty_day_units");
      conn.exec(std::string(schema::loyalty_day_units_fill));
    }
    conn.exec(std::string(schema::loyalty_day_units_triggers));
  });
}

Result<void> keep_customer_search(Connection& conn) {
  return in_transaction(conn, [&] {
    // Here the mark is the table itself: it is created and filled in one transaction, so a table
    // that exists has been filled.
    const bool kept = conn.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                      "AND name = 'customer_search'")
                          .getInt64() > 0;
    if (!kept) {
      conn.exec(std::string(schema::customer_search_table));
      conn.exec(std::string(schema::customer_search_fill));
    }
    conn.exec(std::string(schema::customer_search_triggers));
  });
}

Result<void> keep_kiosk_unpaid_counts(Connection& conn) {
  // Has no mark; the fill runs on each call.
  return in_transaction(conn, [&] { conn.exec(schema::kiosk_unpaid_fill); });
}

namespace {

// The names a schema text of triggers creates, in its order.
std::vector<std::string> trigger_names(std::string_view sql) {
  // Matched letter for letter: a trigger created with other wording, case or spacing would not be
  // found, and so not dropped.
  static constexpr std::string_view kCreate = "CREATE TRIGGER IF NOT EXISTS ";
  std::vector<std::string> names;
  // Each search resumes behind the prefix just found; "CREATE TRIGGER IF NOT EXISTS t1 AFTER ..."
  // yields "t1".
  for (auto at = sql.find(kCreate); at != std::string_view::npos; at = sql.find(kCreate, at)) {
    at += kCreate.size();
    const auto end = sql.find_first_of(" \n", at);
    names.emplace_back(sql.substr(at, end - at));
  }
  return names;
}

// A trigger text added for another kept table has to be listed here too, and its refill added to
// refill_kept_sums.
constexpr std::array<const std::string_view*, 4> kKeptSumsTriggers = {
    &schema::grand_totals_triggers, &schema::order_number_counts_triggers,
    &schema::loyalty_day_units_triggers, &schema::customer_search_triggers};

}  // namespace

Result<void> drop_kept_sums_triggers(Connection& conn) {
  return guard([&] {
    // The names are the schema's own, not outside input.
    for (const auto* text : kKeptSumsTriggers)
      for (const auto& name : trigger_names(*text)) conn.exec("DROP TRIGGER IF EXISTS " + name);
  });
}

// Opens no transaction itself; to have a failure undo the steps already taken, the caller must
// hold one.
Result<void> refill_kept_sums(Connection& conn) {
  return guard([&] {
    conn.exec("DELETE FROM grand_totals");
    count_grand_totals(conn);
    conn.exec(std::string(schema::grand_totals_triggers));
    // A date's row stays, at 0, once its orders are gone, as the triggers leave it.
    conn.exec("UPDATE order_number_counts SET numbered = 0");
    // The clause is appended to the fill, whose text therefore must not end in a semicolon. A date
    // reset to 0 above takes its new count in place of a second insert.
    conn.exec(std::string(schema::order_number_counts_fill) +
              " ON CONFLICT (business_date) DO UPDATE SET numbered = excluded.numbered");
    conn.exec(std::string(schema::order_number_counts_triggers));
    conn.exec("DELETE FROM loyalty_day_units");
    conn.exec(std::string(schema::loyalty_day_units_fill));
    conn.exec(std::string(schema::loyalty_day_units_triggers));
    // Made anew rather than emptied: a deleted row's trigrams would stay in the index's pages
    // until a merge, and an erased name must not.
    conn.exec("DROP TABLE IF EXISTS customer_search");
    conn.exec(std::string(schema::customer_search_table));
    conn.exec(std::string(schema::customer_search_fill));
    conn.exec(std::string(schema::customer_search_triggers));
    conn.exec(schema::kiosk_unpaid_fill);
  });
}

Result<void> migrate(Connection& conn, bool fresh) {
  TRY(add_missing_columns(conn, fresh));
  TRY(relax_external_order_brand(conn));
  TRY(rescale_stock(conn));
  TRY(attribute_b2b_documents(conn));
  TRY(backfill_b2b_history(conn));
  TRY(backfill_unit_costs(conn));
  TRY(grant_labels_job(conn));
  TRY(widen_order_items_index(conn));
  TRY(restate_customer_feed_index(conn));
  return {};
}

}  // namespace corvanto::db
