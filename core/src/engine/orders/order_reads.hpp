#pragma once
// The reads and guards on an order that the domains above share: is it open, what has been paid
// on it, is it eaten in or to go, what its live lines cost at close, and the customer or
// reservation a command names. Also the checked sum an order total is added up with. None of
// them writes.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/error.hpp"
#include "engine/orders/header_cache.hpp"
#include "records/order_kind.hpp"
#include "records/stamped.hpp"

namespace corvanto::projection {
struct KnownOrders;
}

namespace corvanto::engine::orders {

struct CustomerRow {
  std::string kind;
  std::string display_name;
  std::optional<std::string> legal_name;
  std::optional<std::string> legal_name_intl;
  std::optional<std::string> id_number;
  std::string vat_treatment;
  bool archived = false;
  std::optional<std::string> group_id;
  bool operator==(const CustomerRow&) const = default;
};

struct ReservationRow {
  std::string status;
  bool operator==(const ReservationRow&) const = default;
};

// One order row as every handler reads it. A handler that needs a column this lacks adds it here.
struct OrderHeader {
  std::string status;
  std::string business_date;
  std::string order_type;
  std::string channel;
  std::string source;
  std::optional<std::string> parent_order_id;
  std::optional<std::int64_t> order_number;
  std::optional<std::string> brand;
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  std::optional<std::int64_t> guest_count;
  std::optional<std::string> price_list_id;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_group_id;
  std::string holder_staff_id;  // who serves it: the server, else the opener
  std::int64_t age_verified_min = 0;
  bool rush = false;
  std::optional<std::string> vat_exemption_basis;  // set while the order is VAT exempt
  bool vat_exemption_removes_vat = false;
  bool customer_vat_exempt = false;
  bool split_into_checks = false;  // it has checks of a split bill
  std::string opened_by_staff_id;
  bool operator==(const OrderHeader&) const = default;

  // A part of an order split into orders.
  bool is_part() const { return parent_order_id.has_value(); }
  // Sold through an online shop or a delivery platform, which priced it.
  bool from_platform() const { return records::platform_priced(source); }
};

// One stored line as every handler reads it, whatever the command: the columns as stored (no
// COALESCE of its own but `name_i18n` and `amount_milli`), plus the two sums over its own rows
// the line commands need. A handler that needs a column this lacks adds it here.
struct OrderLine {
  std::string id;
  std::string order_id;
  std::string status;
  std::string catalog_item_id;
  std::string brand;
  std::string name;
  std::string name_i18n;  // empty when none
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;
  std::int64_t amount_milli = 0;  // a piece line without qty_milli holds qty × 1000
  std::int64_t unit_price_minor = 0;  // without modifiers
  std::int64_t line_total_minor = 0;
  std::optional<std::string> measure;  // set on a line sold by weight or measure
  std::optional<std::int64_t> price_basis;
  std::optional<std::int64_t> course;
  std::optional<std::int64_t> seat;
  std::optional<std::string> note;
  std::optional<std::string> daypart;
  bool to_go = false;
  std::optional<std::string> source;
  std::optional<std::string> prep_area;
  std::optional<std::string> stock_components;
  std::optional<std::int64_t> vat_bp;
  std::optional<std::int64_t> vat_bp_natural;
  std::int64_t vat_removed_minor = 0;
  std::string created_at;
  std::int64_t stored_seq = 0;  // the row's place in storage order (rowid)
  std::int64_t modifier_delta_minor = 0;  // its modifiers' price deltas together
  std::int64_t returned_milli = 0;        // what returns took back of it
  // Its live discounts; read only when asked for, as discounts are not kept by line.
  std::int64_t discounts_minor = 0;
  bool operator==(const OrderLine&) const = default;

  // A piece line has no measure: its price is for one piece.
  std::int64_t basis() const { return price_basis.value_or(1); }
  bool live() const { return status != "voided" && status != "comped"; }
};

enum class WithDiscounts : bool { no, yes };
// None for an unknown line; with `discounts_minor` when asked. An empty price column is a damaged
// table, refused as a storage failure rather than priced as 0.
db::Result<std::optional<OrderLine>> order_line(SQLite::Database& conn,
                                                std::string_view order_item_id,
                                                WithDiscounts discounts = WithDiscounts::no);
// Every line of the order, voided ones too, in the order they were rung (created_at, then id);
// with `discounts_minor` when asked.
db::Result<std::vector<OrderLine>> order_lines(SQLite::Database& conn, std::string_view order_id,
                                               WithDiscounts discounts = WithDiscounts::no);
// The line; a missing row is a storage error ("order line <id> not found").
db::Result<OrderLine> stored_line(SQLite::Database& conn, std::string_view order_item_id);

// None for an unknown order.
db::Result<std::optional<OrderHeader>> order_header(SQLite::Database& conn,
                                                    std::string_view order_id);
// The same, shared rather than copied: within a handler every check of the order's header reads
// the one the memo holds.
db::Result<SharedHeader> shared_order_header(SQLite::Database& conn, std::string_view order_id);

// While a handler decides a command nothing writes the tables (only the engine does, after it),
// so an order's header read once holds for the whole handler, whose checks each ask for it again.
// While one of these lives, order_header on `conn` on this thread answers a repeated order id
// from what it read first. The engine keeps one around each handler call, never across storing.
class HeaderMemo {
 public:
  // With `across` (the engine's), what it holds from earlier commands answers too, and what this
  // handler reads is kept there.
  explicit HeaderMemo(SQLite::Database& conn, HeaderCache* across = nullptr);
  ~HeaderMemo();
  HeaderMemo(const HeaderMemo&) = delete;
  HeaderMemo& operator=(const HeaderMemo&) = delete;

  static HeaderMemo* for_connection(SQLite::Database& conn);
  const SharedHeader* find(std::string_view order_id);
  void keep(std::string_view order_id, std::optional<std::int64_t> rowid, SharedHeader header);
  // Who opened each order it holds a row of and on which day, for the projection of what the
  // command stores.
  void add_known(projection::KnownOrders& known) const;
  // The open register session (none: none open) as this handler read it, or as an earlier
  // command's read left it kept; null when neither holds one.
  const std::optional<OpenSession>* open_session();
  void keep_open_session(std::optional<OpenSession> open);
  // The engine's cache across commands; null outside the engine (a test's memo alone).
  HeaderCache* across() const { return across_; }

 private:
  static HeaderMemo*& current();
  HeaderMemo* previous_;
  SQLite::Database* conn_;
  HeaderCache* across_;
  std::vector<std::pair<std::string, SharedHeader>> headers_;
  std::optional<std::optional<OpenSession>> open_session_;
};
// The header; "order <id> not found" (NOT_FOUND) for an unknown order.
Result<OrderHeader> require_order(SQLite::Database& conn, std::string_view order_id);
// "order <id> not found" (NOT_FOUND); "order <id> is <status>" (ILLEGAL_STATE) unless "open".
Result<void> require_open_order(SQLite::Database& conn, std::string_view order_id);
// ILLEGAL_STATE "<refused> — undo the split first" when `split_sql`, a kept statement with the
// order id as ?1 and one truth value, finds the order split.
Result<void> refuse_split(SQLite::Database& conn, const char* split_sql,
                          std::string_view order_id, std::string_view refused);
// The checks of a split bill hold their amounts as the order stood when it was split, and nothing
// recomputes them: every command that changes the order's lines, discounts, charges or type
// calls this first. ILLEGAL_STATE "an order split into checks cannot be changed — undo the split
// first" while the order is open with checks; a closed order's checks are settled.
Result<void> refuse_while_split_into_checks(SQLite::Database& conn, std::string_view order_id);
// A child order of a bill that is still split: it is undone with the split or paid, never voided
// on its own.
Result<bool> part_of_split_bill(SQLite::Database& conn, std::string_view order_id);
// What a split carried to a child that owes a share (its discounts and discount-kind charges)
// stands for the parent's own, which count on the parent's lines: it goes only with the split.
inline constexpr std::string_view kCarriedWithTheShare =
    "a discount that came with a share of the bill cannot be removed";
// "customer <id> not found"; an erased customer: "this guest's details were erased" (INVARIANT).
// Archived customers are returned; callers decide.
Result<CustomerRow> require_customer(SQLite::Database& conn, std::string_view customer_id);
// "reservation <id> not found"; the status is not judged.
Result<ReservationRow> require_reservation(SQLite::Database& conn,
                                           std::string_view reservation_id);

// Left to right from 0; the first error wins; an overflowing running sum is refused with
// "order total is too large to be money".
Result<std::int64_t> checked_sum(std::span<const Result<std::int64_t>> amounts);
Result<std::int64_t> checked_sum(std::initializer_list<Result<std::int64_t>> amounts);
Result<std::int64_t> checked_sum(std::span<const std::int64_t> amounts);

// A query summing what the tenders `t` matching `where` still pay: each its amount less change and
// cash rounding, less what its refunds gave back (a refund's amount less its own cash rounding).
// Every "paid" figure, on an order or on a check, is this sum.
std::string tenders_paid_sql(std::string_view where);

// Every tender of the order, net of change and cash rounding, less the refunds taken off them.
db::Result<std::int64_t> order_paid(SQLite::Database& conn, std::string_view order_id);

// True unless the order is eaten in ("dine_in"); an unknown order counts as to go.
Result<bool> order_is_to_go(SQLite::Database& conn, std::string_view order_id);

// The live lines' costs when "costing.enabled" is stored as exactly `true`; otherwise none.
Result<std::vector<records::LineCost>> costs_at_close(SQLite::Database& conn,
                                                      std::string_view order_id);

}  // namespace corvanto::engine::orders
