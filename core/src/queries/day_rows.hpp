#pragma once
// The order-side money of one business date, read in one pass: the date's orders with their
// lines, discounts, charges and comps and voids, the date's tenders, refunds and write-offs, in
// one statement whose figures are then worked out here. The day summary and the daily close both
// stand on it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "queries/allocation.hpp"
#include "queries/daily_close.hpp"
#include "queries/day_summary.hpp"

namespace corvanto::queries {

using CurrencyPair = std::pair<std::string, std::optional<std::int64_t>>;

struct DayMoney {
  std::int64_t orders_opened = 0;  // still open
  std::int64_t orders_closed = 0;
  std::int64_t orders_voided = 0;
  std::int64_t orders_written_off = 0;
  std::int64_t discounts_minor = 0;
  std::int64_t comps_minor = 0;
  std::int64_t voids_minor = 0;
  std::int64_t rounding_minor = 0;  // taken on the date's tenders less given back on its refunds
  std::int64_t settled_late_minor = 0;
  std::int64_t unsettled_minor = 0;
  std::int64_t write_offs_minor = 0;
  std::int64_t exempt_order_count = 0;
  std::int64_t exempt_gross_minor = 0;
  std::vector<DayChargeRow> charges;  // by charge id, then channel; none that come to nothing
  // For the close.
  std::vector<ClosePaymentRow> payments;
  std::int64_t refunds_minor = 0;
  // The currencies stamped on the date's orders that are not voided, most used first.
  std::vector<CurrencyPair> currencies;
};

// The one statement of the day's rows (the date as ?1).
const char* day_rows_sql();

// Hands every line sold on the date to `take`, as each_allocated_line does, and answers the
// date's figures.
db::Result<DayMoney> day_money(SQLite::Database& conn, const std::string& business_date,
                               const AllocatedLineSink& take);

// The day summary, leaving the date's figures in `money` for the close.
db::Result<DaySummaryView> day_summary(SQLite::Database& conn, const std::string& business_date,
                                       const AllocatedLineSink& also, DayMoney& money);

}  // namespace corvanto::queries
