#pragma once
// Who sold and who gave money away over a range of business dates, and the hours each person
// worked per business date by the time clock's shifts.
#include <cstdint>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "util/time.hpp"

namespace corvanto::queries {

struct ReportStaffRow {
  std::string staff_id;
  std::int64_t revenue_minor = 0;
  std::int64_t orders = 0;
  std::int64_t guests = 0;
  std::int64_t tips_minor = 0;
  std::int64_t discounts_taken_minor = 0;
  std::int64_t discounts_approved_minor = 0;
  std::int64_t comps_taken_minor = 0;
  std::int64_t comps_approved_minor = 0;
  std::int64_t voids_taken_minor = 0;
  std::int64_t voids_approved_minor = 0;
  bool operator==(const ReportStaffRow&) const = default;
};

constexpr auto describe(records::Tag<ReportStaffRow>) {
  using namespace records;
  using R = ReportStaffRow;
  return record<R>("ReportStaffRow", skip_unknown, field("staffId", &R::staff_id),
                   field("revenueMinor", &R::revenue_minor), field("orders", &R::orders),
                   field("guests", &R::guests), field("tipsMinor", &R::tips_minor),
                   field("discountsTakenMinor", &R::discounts_taken_minor),
                   field("discountsApprovedMinor", &R::discounts_approved_minor),
                   field("compsTakenMinor", &R::comps_taken_minor),
                   field("compsApprovedMinor", &R::comps_approved_minor),
                   field("voidsTakenMinor", &R::voids_taken_minor),
                   field("voidsApprovedMinor", &R::voids_approved_minor));
}

struct HoursDayRow {
  std::string business_date;
  std::string staff_id;
  std::string staff_name;
  std::int64_t closed_minutes = 0;
  bool open = false;
  std::int64_t open_minutes = 0;
  bool operator==(const HoursDayRow&) const = default;
};

constexpr auto describe(records::Tag<HoursDayRow>) {
  using namespace records;
  using R = HoursDayRow;
  return record<R>("HoursDayRow", skip_unknown, field("businessDate", &R::business_date),
                   field("staffId", &R::staff_id), field("staffName", &R::staff_name),
                   field("closedMinutes", &R::closed_minutes), field("open", &R::open),
                   field("openMinutes", &R::open_minutes));
}

// One row per person named in the range, as the one credited with an order (who served it, else
// who opened it) or as the one who entered or approved a discount, comp or void; by revenue,
// highest first, then staff id. Every figure is taken by the order's business date.
db::Result<std::vector<ReportStaffRow>> report_staff_sales(SQLite::Database& conn,
                                                           const std::string& from,
                                                           const std::string& to);

// The unvoided shifts of the range per business date and person (ascending): whole minutes of
// the finished ones, and of the open ones up to `now` (never below 0, never capped).
db::Result<std::vector<HoursDayRow>> report_hours(SQLite::Database& conn, const std::string& from,
                                                  const std::string& to,
                                                  util::Instant now = util::system_now());

}  // namespace corvanto::queries
