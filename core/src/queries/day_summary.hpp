#pragma once
// Every figure of one business date in one record: order counts, revenue by brand and channel
// after all discounts, discounts, comps, voids, rounding, money settled late and still owed,
// write-offs, charges, item sales, VAT-exempt sales, loyalty and pre-order deposits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "queries/loyalty/loyalty_reads.hpp"
#include "queries/allocation.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

struct RevenueRow {
  std::string brand;
  std::string channel;
  std::int64_t gross_minor = 0;
  bool operator==(const RevenueRow&) const = default;
};

struct DayChargeRow {
  std::string charge_id;
  std::string label;
  std::string channel;
  std::int64_t amount_minor = 0;
  bool operator==(const DayChargeRow&) const = default;
};

struct ItemSalesRow {
  std::string brand;
  std::string catalog_item_id;
  std::string name;
  std::optional<std::string> daypart;
  std::int64_t qty = 0;
  std::int64_t gross_minor = 0;
  bool operator==(const ItemSalesRow&) const = default;
};

// One loyalty programme's activity of a date (kept by the loyalty reads).
using loyalty_reads::CloseLoyaltyRow;

struct CloseDepositRow {
  std::string method;  // empty when the deposit has none
  std::optional<std::string> platform;
  std::int64_t amount_minor = 0;
  bool operator==(const CloseDepositRow&) const = default;
};

struct CloseDeposits {
  std::vector<CloseDepositRow> taken;
  std::vector<CloseDepositRow> returned;
  std::int64_t applied_minor = 0;
  std::int64_t kept_minor = 0;
  std::int64_t held_minor = 0;  // still held at the end of the date
  bool operator==(const CloseDeposits&) const = default;
};

struct DaySummaryView {
  std::string business_date;
  std::int64_t orders_opened = 0;
  std::int64_t orders_closed = 0;
  std::int64_t orders_voided = 0;
  std::int64_t orders_written_off = 0;
  std::vector<RevenueRow> revenue;
  std::int64_t discounts_minor = 0;
  std::int64_t comps_minor = 0;
  std::int64_t voids_minor = 0;
  std::int64_t rounding_minor = 0;
  std::int64_t settled_late_minor = 0;
  std::int64_t unsettled_minor = 0;
  std::int64_t write_offs_minor = 0;
  std::vector<DayChargeRow> charges;
  std::vector<ItemSalesRow> item_sales;
  std::int64_t exempt_order_count = 0;
  std::int64_t exempt_gross_minor = 0;
  std::vector<CloseLoyaltyRow> loyalty;
  std::optional<CloseDeposits> deposits;
  bool operator==(const DaySummaryView&) const = default;
};

db::Result<DaySummaryView> day_summary(SQLite::Database& conn, const std::string& business_date);
// The same, handing each line it allocates for the date to `also` as well, for a caller that
// needs more figures from the same lines.
db::Result<DaySummaryView> day_summary(SQLite::Database& conn, const std::string& business_date,
                                       const AllocatedLineSink& also);

// Deposits taken and returned on the date by method and platform, applied and kept on it, and
// held at its end; none when the date has no deposit row and nothing is held.
db::Result<std::optional<CloseDeposits>> day_deposits(SQLite::Database& conn,
                                                      const std::string& business_date);

constexpr auto describe(records::Tag<RevenueRow>) {
  using namespace records;
  return record<RevenueRow>("RevenueRow", skip_unknown, field("brand", &RevenueRow::brand),
                            field("channel", &RevenueRow::channel),
                            field("grossMinor", &RevenueRow::gross_minor));
}
constexpr auto describe(records::Tag<DayChargeRow>) {
  using namespace records;
  using R = DayChargeRow;
  return record<R>("DayChargeRow", skip_unknown, field("chargeId", &R::charge_id),
                   field("label", &R::label), field("channel", &R::channel),
                   field("amountMinor", &R::amount_minor));
}
constexpr auto describe(records::Tag<ItemSalesRow>) {
  using namespace records;
  using R = ItemSalesRow;
  return record<R>("ItemSalesRow", skip_unknown, field("brand", &R::brand),
                   field("catalogItemId", &R::catalog_item_id), field("name", &R::name),
                   field("daypart", &R::daypart), field("qty", &R::qty),
                   field("grossMinor", &R::gross_minor));
}
constexpr auto describe(records::Tag<CloseDepositRow>) {
  using namespace records;
  using R = CloseDepositRow;
  return record<R>("CloseDepositRow", skip_unknown, field("method", &R::method),
                   field("platform", &R::platform).defaulted().omit_none(),
                   field("amountMinor", &R::amount_minor));
}
constexpr auto describe(records::Tag<CloseDeposits>) {
  using namespace records;
  using R = CloseDeposits;
  return record<R>("CloseDeposits", skip_unknown, field("taken", &R::taken),
                   field("returned", &R::returned), field("appliedMinor", &R::applied_minor),
                   field("keptMinor", &R::kept_minor), field("heldMinor", &R::held_minor));
}
constexpr auto describe(records::Tag<DaySummaryView>) {
  using namespace records;
  using R = DaySummaryView;
  return record<R>(
      "DaySummaryView", skip_unknown, field("businessDate", &R::business_date),
      field("ordersOpened", &R::orders_opened), field("ordersClosed", &R::orders_closed),
      field("ordersVoided", &R::orders_voided), field("ordersWrittenOff", &R::orders_written_off),
      field("revenue", &R::revenue), field("discountsMinor", &R::discounts_minor),
      field("compsMinor", &R::comps_minor), field("voidsMinor", &R::voids_minor),
      field("roundingMinor", &R::rounding_minor),
      field("settledLateMinor", &R::settled_late_minor),
      field("unsettledMinor", &R::unsettled_minor), field("writeOffsMinor", &R::write_offs_minor),
      field("charges", &R::charges), field("itemSales", &R::item_sales),
      field("exemptOrderCount", &R::exempt_order_count),
      field("exemptGrossMinor", &R::exempt_gross_minor), field("loyalty", &R::loyalty),
      field("deposits", &R::deposits).defaulted().omit_none());
}

}  // namespace corvanto::queries
