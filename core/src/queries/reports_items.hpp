#pragma once
// What sold: every catalog item over a range of business dates, split by channel, daypart,
// customer group and delivery platform, with its money, its known cost and what came back of it;
// and one item's sales per date, channel and daypart. Bill-share lines (a child order's share of a
// split bill) are never an item sold.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"

namespace corvanto::queries {

struct ReportItemRow {
  std::string brand;
  std::string catalog_item_id;
  std::string name;
  std::string channel;
  std::optional<std::string> daypart;
  std::optional<std::string> customer_group_id;
  std::optional<std::string> platform;
  std::int64_t qty = 0;
  std::int64_t qty_milli = 0;
  std::optional<std::string> measure;
  std::int64_t gross_minor = 0;
  std::int64_t discount_minor = 0;
  std::int64_t net_minor = 0;
  std::int64_t cost_minor = 0;
  std::int64_t costed_net_minor = 0;
  std::int64_t costed_lines = 0;
  std::int64_t uncosted_lines = 0;
  std::int64_t costed_qty_milli = 0;
  std::int64_t returned_qty_milli = 0;
  std::int64_t returned_net_minor = 0;
  std::int64_t returned_costed_net_minor = 0;
  std::int64_t returned_costed_qty_milli = 0;
  std::int64_t returned_cost_minor = 0;
  bool operator==(const ReportItemRow&) const = default;
};

constexpr auto describe(records::Tag<ReportItemRow>) {
  using namespace records;
  using R = ReportItemRow;
  return record<R>(
      "ReportItemRow", skip_unknown, field("brand", &R::brand),
      field("catalogItemId", &R::catalog_item_id), field("name", &R::name),
      field("channel", &R::channel), field("daypart", &R::daypart),
      field("customerGroupId", &R::customer_group_id), field("platform", &R::platform),
      field("qty", &R::qty), field("qtyMilli", &R::qty_milli), field("measure", &R::measure),
      field("grossMinor", &R::gross_minor), field("discountMinor", &R::discount_minor),
      field("netMinor", &R::net_minor), field("costMinor", &R::cost_minor),
      field("costedNetMinor", &R::costed_net_minor), field("costedLines", &R::costed_lines),
      field("uncostedLines", &R::uncosted_lines), field("costedQtyMilli", &R::costed_qty_milli),
      field("returnedQtyMilli", &R::returned_qty_milli),
      field("returnedNetMinor", &R::returned_net_minor),
      field("returnedCostedNetMinor", &R::returned_costed_net_minor),
      field("returnedCostedQtyMilli", &R::returned_costed_qty_milli),
      field("returnedCostMinor", &R::returned_cost_minor));
}

struct ReportItemDayRow {
  std::string business_date;
  std::string channel;
  std::optional<std::string> daypart;
  std::int64_t qty = 0;
  std::int64_t qty_milli = 0;
  std::optional<std::string> measure;
  std::int64_t gross_minor = 0;
  std::int64_t discount_minor = 0;
  bool operator==(const ReportItemDayRow&) const = default;
};

constexpr auto describe(records::Tag<ReportItemDayRow>) {
  using namespace records;
  using R = ReportItemDayRow;
  return record<R>("ReportItemDayRow", skip_unknown, field("businessDate", &R::business_date),
                   field("channel", &R::channel), field("daypart", &R::daypart),
                   field("qty", &R::qty), field("qtyMilli", &R::qty_milli),
                   field("measure", &R::measure), field("grossMinor", &R::gross_minor),
                   field("discountMinor", &R::discount_minor));
}

// The items sold in the range by gross, highest first, then brand and item id; then the rows of
// items that only came back (returns count on the return's own date). A line's net without VAT
// uses its own rate, else the venue's default one (none: 0).
db::Result<std::vector<ReportItemRow>> report_item_sales(SQLite::Database& conn,
                                                         const std::string& from,
                                                         const std::string& to);

// One catalog item of one brand, per business date and channel (ascending), and daypart.
db::Result<std::vector<ReportItemDayRow>> report_item_history(SQLite::Database& conn,
                                                              const std::string& from,
                                                              const std::string& to,
                                                              const std::string& brand,
                                                              const std::string& catalog_item_id);

}  // namespace corvanto::queries
