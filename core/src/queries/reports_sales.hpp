#pragma once
// The sales reports over a range of business dates: the headline figures of each day, net line
// revenue by brand, channel and platform, the payment mix, one day's closed orders by venue-local
// hour and the tips of each day by the staff member credited with the order.
//
// Every report is a plain function over a borrowed connection, which the caller holds for the
// whole call; the range is `business_date BETWEEN from AND to`, compared as text, so a `from`
// after `to` answers nothing. A line counts toward revenue when it is neither voided nor comped
// and its order is not voided, less the discounts that name it and were not removed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

struct ReportDayRow {
  std::string business_date;
  std::int64_t gross_minor = 0;
  std::int64_t closed_total_minor = 0;
  std::int64_t orders_closed = 0;
  std::int64_t orders_voided = 0;
  std::int64_t guests = 0;
  std::int64_t discounts_minor = 0;
  std::int64_t comps_minor = 0;
  std::int64_t voids_minor = 0;
  std::int64_t tips_minor = 0;
  std::int64_t charges_minor = 0;
  bool operator==(const ReportDayRow&) const = default;
};

constexpr auto describe(records::Tag<ReportDayRow>) {
  using namespace records;
  using R = ReportDayRow;
  return record<R>("ReportDayRow", skip_unknown, field("businessDate", &R::business_date),
                   field("grossMinor", &R::gross_minor),
                   field("closedTotalMinor", &R::closed_total_minor),
                   field("ordersClosed", &R::orders_closed),
                   field("ordersVoided", &R::orders_voided), field("guests", &R::guests),
                   field("discountsMinor", &R::discounts_minor),
                   field("compsMinor", &R::comps_minor), field("voidsMinor", &R::voids_minor),
                   field("tipsMinor", &R::tips_minor), field("chargesMinor", &R::charges_minor));
}

struct ReportRevenueRow {
  std::string business_date;
  std::string brand;
  std::string channel;
  std::optional<std::string> platform;
  std::int64_t gross_minor = 0;
  bool operator==(const ReportRevenueRow&) const = default;
};

constexpr auto describe(records::Tag<ReportRevenueRow>) {
  using namespace records;
  using R = ReportRevenueRow;
  return record<R>("ReportRevenueRow", skip_unknown, field("businessDate", &R::business_date),
                   field("brand", &R::brand), field("channel", &R::channel),
                   field("platform", &R::platform), field("grossMinor", &R::gross_minor));
}

struct ReportPaymentRow {
  std::string method;
  std::optional<std::string> platform;
  std::optional<std::string> method_id;
  std::int64_t amount_minor = 0;
  std::int64_t tip_minor = 0;
  bool operator==(const ReportPaymentRow&) const = default;
};

constexpr auto describe(records::Tag<ReportPaymentRow>) {
  using namespace records;
  using R = ReportPaymentRow;
  return record<R>("ReportPaymentRow", skip_unknown, field("method", &R::method),
                   field("platform", &R::platform), field("methodId", &R::method_id),
                   field("amountMinor", &R::amount_minor), field("tipMinor", &R::tip_minor));
}

struct ReportHourRow {
  std::int64_t hour = 0;
  std::int64_t gross_minor = 0;
  std::int64_t orders = 0;
  bool operator==(const ReportHourRow&) const = default;
};

constexpr auto describe(records::Tag<ReportHourRow>) {
  using namespace records;
  using R = ReportHourRow;
  return record<R>("ReportHourRow", skip_unknown, field("hour", &R::hour),
                   field("grossMinor", &R::gross_minor), field("orders", &R::orders));
}

struct TipsDayRow {
  std::string business_date;
  std::string staff_id;
  std::optional<std::string> currency;
  std::int64_t tips_minor = 0;
  bool operator==(const TipsDayRow&) const = default;
};

constexpr auto describe(records::Tag<TipsDayRow>) {
  using namespace records;
  using R = TipsDayRow;
  return record<R>("TipsDayRow", skip_unknown, field("businessDate", &R::business_date),
                   field("staffId", &R::staff_id), field("currency", &R::currency),
                   field("tipsMinor", &R::tips_minor));
}

// One row per business date with any activity, ascending; tips count on the tender's own date,
// everything else on its order's.
db::Result<std::vector<ReportDayRow>> report_range_days(SQLite::Database& conn,
                                                        const std::string& from,
                                                        const std::string& to);

// Net line revenue per order date, line brand, order channel and delivery platform (none first);
// a group whose line totals cancel out is left out.
db::Result<std::vector<ReportRevenueRow>> report_range_revenue(SQLite::Database& conn,
                                                               const std::string& from,
                                                               const std::string& to);

// Per tender method, platform and method id (NULL its own group, first): tendered less change,
// less the refunds of that kind dated in the range (NULL and "" compare equal for those), and tips.
db::Result<std::vector<ReportPaymentRow>> report_payment_mix(SQLite::Database& conn,
                                                             const std::string& from,
                                                             const std::string& to);

// The day's closed orders by the venue-local hour of closing (no roll-over), hours 0 to 23.
db::Result<std::vector<ReportHourRow>> report_hourly(SQLite::Database& conn,
                                                     const std::string& business_date);

// Tips by the order's business date (not the tender's), credited staff and currency; groups whose
// tips cancel out are left out.
db::Result<std::vector<TipsDayRow>> report_tips_by_day(SQLite::Database& conn,
                                                       const std::string& from,
                                                       const std::string& to);

}  // namespace corvanto::queries
