#pragma once
// The daily-close document of one business date: the day summary's money, plus payments by
// method net of refunds, tips, refunds, cash rounding, item sales with their discounts, charges
// over all channels, the day's z-report references and the currency it traded in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "queries/day_summary.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

struct CloseChargeRow {
  std::string charge_id;
  std::string label;
  std::int64_t amount_minor = 0;
  bool operator==(const CloseChargeRow&) const = default;
};

struct ClosePaymentRow {
  std::string method;
  std::optional<std::string> platform;
  std::int64_t amount_minor = 0;
  std::int64_t tip_minor = 0;
  bool operator==(const ClosePaymentRow&) const = default;
};

struct CloseItemSalesRow {
  std::string brand;
  std::string catalog_item_id;
  std::optional<std::string> daypart;
  std::int64_t qty = 0;
  std::int64_t gross_minor = 0;
  std::int64_t discount_minor = 0;
  std::int64_t net_minor = 0;
  bool operator==(const CloseItemSalesRow&) const = default;
};

struct DailyCloseView {
  std::string business_date;
  std::vector<std::string> z_report_refs;
  std::vector<RevenueRow> revenue;
  std::int64_t discounts_minor = 0;
  std::int64_t comps_minor = 0;
  std::int64_t voids_minor = 0;
  std::int64_t tips_minor = 0;
  std::int64_t rounding_minor = 0;
  std::int64_t write_offs_minor = 0;
  std::int64_t unsettled_minor = 0;
  std::int64_t refunds_minor = 0;
  std::optional<std::string> currency;
  std::optional<std::int64_t> currency_digits;
  bool currency_mixed = false;
  std::vector<CloseChargeRow> charges;
  std::vector<ClosePaymentRow> payments;
  std::vector<CloseItemSalesRow> item_sales;
  std::vector<CloseLoyaltyRow> loyalty;
  std::optional<CloseDeposits> deposits;
  bool operator==(const DailyCloseView&) const = default;
};

db::Result<DailyCloseView> daily_close(SQLite::Database& conn, const std::string& business_date);

// The day's charge rows (ordered by charge id) folded over channels: one row per charge id,
// under the label of its first row.
std::vector<CloseChargeRow> fold_charges(std::vector<DayChargeRow> rows);

constexpr auto describe(records::Tag<CloseChargeRow>) {
  using namespace records;
  using R = CloseChargeRow;
  return record<R>("CloseChargeRow", skip_unknown, field("chargeId", &R::charge_id),
                   field("label", &R::label), field("amountMinor", &R::amount_minor));
}
constexpr auto describe(records::Tag<ClosePaymentRow>) {
  using namespace records;
  using R = ClosePaymentRow;
  return record<R>("ClosePaymentRow", skip_unknown, field("method", &R::method),
                   field("platform", &R::platform), field("amountMinor", &R::amount_minor),
                   field("tipMinor", &R::tip_minor));
}
constexpr auto describe(records::Tag<CloseItemSalesRow>) {
  using namespace records;
  using R = CloseItemSalesRow;
  return record<R>("CloseItemSalesRow", skip_unknown, field("brand", &R::brand),
                   field("catalogItemId", &R::catalog_item_id), field("daypart", &R::daypart),
                   field("qty", &R::qty), field("grossMinor", &R::gross_minor),
                   field("discountMinor", &R::discount_minor), field("netMinor", &R::net_minor));
}
constexpr auto describe(records::Tag<DailyCloseView>) {
  using namespace records;
  using R = DailyCloseView;
  return record<R>(
      "DailyCloseView", skip_unknown, field("businessDate", &R::business_date),
      field("zReportRefs", &R::z_report_refs), field("revenue", &R::revenue),
      field("discountsMinor", &R::discounts_minor), field("compsMinor", &R::comps_minor),
      field("voidsMinor", &R::voids_minor), field("tipsMinor", &R::tips_minor),
      field("roundingMinor", &R::rounding_minor), field("writeOffsMinor", &R::write_offs_minor),
      field("unsettledMinor", &R::unsettled_minor), field("refundsMinor", &R::refunds_minor),
      field("currency", &R::currency).defaulted().omit_none(),
      field("currencyDigits", &R::currency_digits).defaulted().omit_none(),
      field("currencyMixed", &R::currency_mixed), field("charges", &R::charges),
      field("payments", &R::payments), field("itemSales", &R::item_sales),
      field("loyalty", &R::loyalty), field("deposits", &R::deposits).defaulted().omit_none());
}

}  // namespace corvanto::queries
