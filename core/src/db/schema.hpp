#pragma once
// The layout of the venue database: every table with its columns as a new database gets them,
// the indexes, and the view over stamped stock components. A table that already exists keeps its
// shape; the column list (columns.hpp) brings older tables forward.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace corvanto::db::schema {

struct Column {
  std::string_view name;
  std::string_view declaration;  // type and constraints, exactly as created
};

struct Table {
  std::string_view name;
  std::span<const Column> columns;
  std::string_view constraint;  // table constraint, empty when none
  bool without_rowid;
};

struct Index {
  std::string_view name;
  std::string_view table;
  std::string_view key;    // indexed columns or expression
  std::string_view where;  // partial-index condition, empty when none
  // Read only by the screens and reports, never while events are applied: a rebuild of the read
  // tables builds it once at its end instead of row by row.
  bool screens_only = false;
};

std::span<const Table> tables();
// The indexes created together with the tables.
std::span<const Index> indexes();
// Indexes over columns that older tables only gain during the migration, so they are created
// after it: idx_orders_parent, then the two indexes of external_orders.
std::span<const Index> late_indexes();

const Table* find_table(std::string_view name);

// "CREATE TABLE IF NOT EXISTS ..." and "CREATE INDEX IF NOT EXISTS ..." statements.
std::string create_table_sql(const Table& table);
std::string create_index_sql(const Index& index);

// Every table and every index but the late ones, as one batch of statements.
const std::string& schema_text();

// Drops nothing; the caller drops the view first (it is rebuilt at every open).
extern const std::string_view order_item_stock_view;
// The triggers that keep grand_totals, each created when missing.
extern const std::string_view grand_totals_triggers;
extern const std::string_view order_number_counts_triggers;
// The numbered orders counted per date from the orders there, into an empty order_number_counts;
// and the names of its triggers.
extern const std::string_view order_number_counts_fill;
extern const std::array<std::string_view, 3> order_number_counts_trigger_names;
// A member's ledger summed per programme and business date: the first fill from the entries there,
// and the triggers that keep it.
extern const std::string_view loyalty_day_units_fill;
extern const std::string_view loyalty_day_units_triggers;
// Every kiosk's open unpaid orders, and their count per kiosk, filled anew from the read tables
// (several statements); and the read of one order (?1): the kiosk it is kept under, and the kiosk
// it should be kept under, each NULL for none.
extern const std::string kiosk_unpaid_fill;
extern const std::string kiosk_unpaid_recheck;
// Each kiosk's latest maintenance from the log, into an empty kiosk_maintenance_latest: for a
// file written before the projection kept it.
extern const std::string_view kiosk_maintenance_latest_fill;
// The customer list's search index (created when missing, then filled from the rows there), its
// triggers and the list's ordered index.
extern const std::string_view customer_search_table;
extern const std::string_view customer_search_fill;
extern const std::string_view customer_search_triggers;

}  // namespace corvanto::db::schema
