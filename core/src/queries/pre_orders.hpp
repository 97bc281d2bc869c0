#pragma once
// Pre-orders read back: a filtered list, whole or as the list's rows, one pre-order with its lines
// and deposit movements, the deposit it still holds, and the day's production list for the kitchen. The held amount is never
// stored: it is the ledger's running sum, taken less returned, kept and applied.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/preorders.hpp"

namespace corvanto::queries {

struct PreOrderDepositView {
  std::string deposit_id;
  std::string kind;  // "taken", "returned", "kept" or "applied"
  std::optional<std::string> method;
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;  // without a sign whatever the kind
  std::string business_date;
  std::optional<std::string> session_id;
  std::string staff_id;
  std::optional<std::string> approved_by_staff_id;
  std::optional<std::string> reason;
  std::string created_at;
  bool operator==(const PreOrderDepositView&) const = default;
};

struct PreOrderView {
  std::string pre_order_id;
  std::int64_t number = 0;
  records::PreOrderFields fields;
  std::vector<records::PreOrderLine> lines;
  std::int64_t total_minor = 0;
  std::int64_t held_minor = 0;
  std::string status;
  std::optional<std::string> order_id;
  std::optional<std::string> price_list_id;
  std::optional<std::string> reason;
  std::vector<PreOrderDepositView> deposits;
  std::string created_by_staff_id;
  std::string created_at;
  std::string updated_at;
  bool operator==(const PreOrderView&) const = default;
};

// What the pre-orders list draws of one, and no more: two thousand whole pre-orders were near a
// megabyte to read and parse for a list that shows a line of each; the rest is read on opening one.
struct PreOrderRowLine {
  std::int64_t qty = 0;
  std::string name;
  bool operator==(const PreOrderRowLine&) const = default;
};

struct PreOrderRow {
  std::string pre_order_id;
  std::int64_t number = 0;
  std::string customer_name;
  std::string pickup_at;
  std::optional<std::int64_t> deposit_note_minor;
  std::int64_t total_minor = 0;
  std::int64_t held_minor = 0;
  std::string status;
  std::vector<PreOrderRowLine> first_lines;  // the first two, in position order
  std::int64_t line_count = 0;
  bool operator==(const PreOrderRow&) const = default;
};

struct PreOrderProductionSource {
  std::string pre_order_id;
  std::int64_t number = 0;
  std::string pickup_at;
  std::string customer_name;
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;
  std::vector<records::ItemModifier> modifiers;
  std::optional<std::string> line_note;
  std::optional<std::string> note;
  bool operator==(const PreOrderProductionSource&) const = default;
};

struct PreOrderProductionRow {
  std::string brand;
  std::string catalog_item_id;
  std::string name;
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;
  std::optional<std::string> measure;
  std::vector<PreOrderProductionSource> sources;
  bool operator==(const PreOrderProductionRow&) const = default;
};

// The 17 columns `pre_order_row` reads, in its order.
extern const char* const PRE_ORDER_COLUMNS;
// A view with no lines, no deposits and nothing held yet.
PreOrderView pre_order_row(const SQLite::Statement& q);

// Each filter only when given, bound as passed: status, pickup_at >= from, pickup_at < to, the
// customer. Earliest pickup first, then by number.
db::Result<std::vector<PreOrderView>> pre_orders(SQLite::Database& conn,
                                                 const std::optional<std::string>& status,
                                                 const std::optional<std::string>& from,
                                                 const std::optional<std::string>& to,
                                                 const std::optional<std::string>& customer_id);
// The same filters and order, as the list's rows.
db::Result<std::vector<PreOrderRow>> pre_order_rows(SQLite::Database& conn,
                                                    const std::optional<std::string>& status,
                                                    const std::optional<std::string>& from,
                                                    const std::optional<std::string>& to,
                                                    const std::optional<std::string>& customer_id);
db::Result<std::optional<PreOrderView>> pre_order(SQLite::Database& conn,
                                                  const std::string& pre_order_id);
// Lines, deposits and the held amount of a view the row mapper made.
db::Result<void> fill_pre_order(SQLite::Database& conn, PreOrderView& view);
// In position order; a modifiers text that does not read gives no modifiers.
db::Result<std::vector<records::PreOrderLine>> pre_order_lines(SQLite::Database& conn,
                                                               const std::string& pre_order_id);
// Oldest first, then by id.
db::Result<std::vector<PreOrderDepositView>> pre_order_deposit_rows(
    SQLite::Database& conn, const std::string& pre_order_id);
// Taken less every other movement; 0 without rows.
db::Result<std::int64_t> pre_order_held(SQLite::Database& conn, const std::string& pre_order_id);

// What the open pre-orders picked up on the venue's calendar day `day` ("YYYY-MM-DD") need made,
// one row per brand and item, sorted by name then item id; empty for a day that does not read.
db::Result<std::vector<PreOrderProductionRow>> pre_order_production(SQLite::Database& conn,
                                                                    const std::string& day);

constexpr auto describe(records::Tag<PreOrderDepositView>) {
  using namespace records;
  using R = PreOrderDepositView;
  return record<R>("PreOrderDepositView", skip_unknown, field("depositId", &R::deposit_id),
                   field("kind", &R::kind), field("method", &R::method).omit_none(),
                   field("methodId", &R::method_id).omit_none(),
                   field("amountMinor", &R::amount_minor),
                   field("businessDate", &R::business_date),
                   field("sessionId", &R::session_id).omit_none(),
                   field("staffId", &R::staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).omit_none(),
                   field("reason", &R::reason).omit_none(), field("createdAt", &R::created_at));
}
constexpr auto describe(records::Tag<PreOrderView>) {
  using namespace records;
  using R = PreOrderView;
  return record<R>("PreOrderView", skip_unknown, field("preOrderId", &R::pre_order_id),
                   field("number", &R::number), field("fields", &R::fields),
                   field("lines", &R::lines), field("totalMinor", &R::total_minor),
                   field("heldMinor", &R::held_minor), field("status", &R::status),
                   field("orderId", &R::order_id).omit_none(),
                   field("priceListId", &R::price_list_id).omit_none(),
                   field("reason", &R::reason).omit_none(), field("deposits", &R::deposits),
                   field("createdByStaffId", &R::created_by_staff_id),
                   field("createdAt", &R::created_at), field("updatedAt", &R::updated_at));
}
constexpr auto describe(records::Tag<PreOrderRowLine>) {
  using namespace records;
  using R = PreOrderRowLine;
  return record<R>("PreOrderRowLine", skip_unknown, field("qty", &R::qty),
                   field("name", &R::name));
}
constexpr auto describe(records::Tag<PreOrderRow>) {
  using namespace records;
  using R = PreOrderRow;
  return record<R>("PreOrderRow", skip_unknown, field("preOrderId", &R::pre_order_id),
                   field("number", &R::number), field("customerName", &R::customer_name),
                   field("pickupAt", &R::pickup_at),
                   field("depositNoteMinor", &R::deposit_note_minor).omit_none(),
                   field("totalMinor", &R::total_minor), field("heldMinor", &R::held_minor),
                   field("status", &R::status), field("firstLines", &R::first_lines),
                   field("lineCount", &R::line_count));
}
constexpr auto describe(records::Tag<PreOrderProductionSource>) {
  using namespace records;
  using R = PreOrderProductionSource;
  return record<R>("PreOrderProductionSource", skip_unknown,
                   field("preOrderId", &R::pre_order_id), field("number", &R::number),
                   field("pickupAt", &R::pickup_at), field("customerName", &R::customer_name),
                   field("qty", &R::qty), field("qtyMilli", &R::qty_milli).omit_none(),
                   field("modifiers", &R::modifiers),
                   field("lineNote", &R::line_note).omit_none(),
                   field("note", &R::note).omit_none());
}
constexpr auto describe(records::Tag<PreOrderProductionRow>) {
  using namespace records;
  using R = PreOrderProductionRow;
  return record<R>("PreOrderProductionRow", skip_unknown, field("brand", &R::brand),
                   field("catalogItemId", &R::catalog_item_id), field("name", &R::name),
                   field("qty", &R::qty), field("qtyMilli", &R::qty_milli).omit_none(),
                   field("measure", &R::measure).omit_none(), field("sources", &R::sources));
}

}  // namespace corvanto::queries
