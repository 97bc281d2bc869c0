#pragma once
// The order screen's lists: the orders of a day, the search over past orders, the orders of one
// split family, and the orders still open that a register close reports.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/error.hpp"
#include "queries/order_head.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

struct OrderListRow : OrderHead {
  std::string opened_at;
  std::optional<std::string> closed_at;
  std::int64_t item_count = 0;
  std::int64_t total_minor = 0;
  std::int64_t paid_minor = 0;
  std::int64_t comp_minor = 0;
  std::int64_t refunded_minor = 0;
  std::int64_t fiscal_expected = 0;
  std::int64_t fiscal_missing = 0;
  std::optional<std::int64_t> guest_count;
  std::string served_by_staff_id;
  std::optional<std::string> platform;
  std::optional<std::string> customer_display_name;
  bool vat_exempt = false;
  std::optional<std::string> bridge_venue_id;
  // The device still replaying the order's offline rows: it cannot be paid until they are in.
  std::optional<std::string> arriving_from;
  bool operator==(const OrderListRow&) const = default;
};

struct OrderSearchResult {
  std::vector<OrderListRow> rows;
  bool truncated = false;
};

struct OpenOrdersSummary {
  std::int64_t count = 0;
  std::int64_t unsettled_minor = 0;
  std::optional<std::string> oldest_date;
  bool operator==(const OpenOrdersSummary&) const = default;
};

struct OpenOrderRow {
  std::string id;
  std::string business_date;
  std::optional<std::int64_t> order_number;
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  std::string opened_at;
  std::int64_t outstanding_minor = 0;
  std::string staff_id;
  bool operator==(const OpenOrderRow&) const = default;
};

// The name staff know the device still replaying the order `order_sql` by (its id where the
// registry has none): a subquery of one row, or none when no replay holds the order.
std::string arriving_from_sql(std::string_view order_sql);

// The select list over `orders o` that order_list_row reads: the head, then the list's own.
const std::string& order_list_columns();
OrderListRow order_list_row(const SQLite::Statement& q);

// The orders of the date, newest first; never a split parent or an unsplit child.
db::Result<std::vector<OrderListRow>> order_list(SQLite::Database& conn,
                                                 const std::string& business_date, bool open_only);

// Orders by dates (business date or local opening date within the bounds), open only, typed
// text and customer, newest first, at most `limit`; split parents left out.
db::Result<OrderSearchResult> order_search(SQLite::Database& conn,
                                           const std::optional<std::string>& from,
                                           const std::optional<std::string>& to, bool open_only,
                                           const std::optional<std::string>& query,
                                           const std::optional<std::string>& customer_id,
                                           std::int64_t limit);

// The children of the order's split family (asked for a parent or a child), by suffix; empty for
// an order that is neither, or no order.
db::Result<std::vector<OrderListRow>> sibling_orders(SQLite::Database& conn,
                                                     const std::string& order_id);

db::Result<OpenOrdersSummary> open_orders_summary(SQLite::Database& conn);
db::Result<std::vector<OpenOrderRow>> open_orders_at_close(SQLite::Database& conn);

constexpr auto describe(records::Tag<OrderListRow>) {
  using namespace records;
  using R = OrderListRow;
  return std::apply(
      [](auto... head) {
        return record<R>(
            "OrderListRow", skip_unknown, head..., field("openedAt", &R::opened_at),
            field("closedAt", &R::closed_at), field("itemCount", &R::item_count),
            field("totalMinor", &R::total_minor), field("paidMinor", &R::paid_minor),
            field("compMinor", &R::comp_minor), field("refundedMinor", &R::refunded_minor),
            field("fiscalExpected", &R::fiscal_expected),
            field("fiscalMissing", &R::fiscal_missing), field("guestCount", &R::guest_count),
            field("servedByStaffId", &R::served_by_staff_id), field("platform", &R::platform),
            field("customerDisplayName", &R::customer_display_name),
            field("vatExempt", &R::vat_exempt), field("bridgeVenueId", &R::bridge_venue_id),
            field("arrivingFrom", &R::arriving_from));
      },
      order_head_fields());
}
constexpr auto describe(records::Tag<OrderSearchResult>) {
  using namespace records;
  return record<OrderSearchResult>("OrderSearchResult", skip_unknown,
                                   field("rows", &OrderSearchResult::rows),
                                   field("truncated", &OrderSearchResult::truncated));
}
constexpr auto describe(records::Tag<OpenOrdersSummary>) {
  using namespace records;
  using R = OpenOrdersSummary;
  return record<R>("OpenOrdersSummary", skip_unknown, field("count", &R::count),
                   field("unsettledMinor", &R::unsettled_minor),
                   field("oldestDate", &R::oldest_date));
}
constexpr auto describe(records::Tag<OpenOrderRow>) {
  using namespace records;
  using R = OpenOrderRow;
  return record<R>("OpenOrderRow", skip_unknown, field("id", &R::id),
                   field("businessDate", &R::business_date),
                   field("orderNumber", &R::order_number), field("tableId", &R::table_id),
                   field("tabName", &R::tab_name), field("openedAt", &R::opened_at),
                   field("outstandingMinor", &R::outstanding_minor), field("staffId", &R::staff_id));
}

}  // namespace corvanto::queries
