#pragma once
// The one-off steps that bring a database written by an earlier release forward. Each one decides
// from the database whether it is still pending, and writes its work together with what marks it
// done in one transaction, so an interrupted open redoes a step instead of skipping it.
#include "db/db.hpp"

namespace corvanto::db {

// Appends every column of the column list that an existing table lacks. Each is logged as an
// upgrade unless `fresh`: the tables a new file was just given lack them too, and that is no
// upgrade to report.
Result<void> add_missing_columns(Connection& conn, bool fresh = false);

// Rebuilds external_orders when its brand is still declared NOT NULL.
Result<void> relax_external_order_brand(Connection& conn);
// Rebuilds stock_units and stock_movements from whole units into thousandths.
Result<void> rescale_stock(Connection& conn);
// Adds seller_tin and simulated to b2b_documents; earlier documents count as simulated.
Result<void> attribute_b2b_documents(Connection& conn);
Result<void> backfill_b2b_history(Connection& conn);
Result<void> backfill_unit_costs(Connection& conn);
// Gives "labels" to every device whose policy limits its jobs, once (marked by jobs_rev).
Result<void> grant_labels_job(Connection& conn);
// idx_order_items_order held order_id alone, beside an interim idx_order_items_order_total over
// the columns an order total reads of a line: one index, the wider, serves both, so a line write
// keeps one up to date instead of two.
Result<void> widen_order_items_index(Connection& conn);
// idx_order_events_customer_feed listed its four types in one list, which SQLite tested through a
// temporary table built on every insert into the log: it is made again as two lists of two.
Result<void> restate_customer_feed_index(Connection& conn);
// Creates the grand_totals triggers and, when its row is missing (a new file, or one written
// before the row was kept), counts it from the rows. A figure already past 64 bits is kept at the
// largest one, so every later payment is refused and a register close can still be made.
Result<void> keep_grand_totals(Connection& conn);
// Creates the order_number_counts triggers and, the first time (a file written before the counts
// were kept), counts every date's numbered orders from the rows.
Result<void> keep_order_number_counts(Connection& conn);
// Creates the triggers that keep loyalty_day_units and, the first time (a file written before the
// sums were kept), sums them from the ledger.
Result<void> keep_loyalty_day_units(Connection& conn);
// Creates the customer list's search index when missing, filled from the customers there, and its
// triggers.
Result<void> keep_customer_search(Connection& conn);
// Counts every kiosk's open unpaid orders anew from the read tables (bounded by the kiosks' open
// orders), at every open: a file written before they were kept, or by a replica's snapshot load,
// has them stale or missing.
Result<void> keep_kiosk_unpaid_counts(Connection& conn);

// For replaying a whole log into emptied read tables, in the caller's transaction: the triggers
// above would redo their sums once for every row written, and SQLite empties a table that has
// none in one step instead of deleting its rows one at a time. Once the rows are written,
// `refill_kept_sums` counts every sum from them in one pass each and creates the triggers again,
// and counts the kiosks' open unpaid orders.
Result<void> drop_kept_sums_triggers(Connection& conn);
Result<void> refill_kept_sums(Connection& conn);

}  // namespace corvanto::db
