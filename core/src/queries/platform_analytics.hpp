#pragma once
// The delivery analytics tab's figures over a range of business dates, worked out here from the
// platform reports' rows and the venue's inputs the page holds (commission terms, declared
// campaigns, holidays), so the page reads one small answer instead of every row.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "queries/platform_orders.hpp"

namespace corvanto::queries {

// ---- what the page hands in ---------------------------------------------------------------------

// One listing's commission terms from a date on (its note is the page's alone).
struct AnalyticsTerms {
  std::string from;
  std::int64_t rate_bp = 0;
  std::string base;  // "basketBeforeCampaigns", "basket" or "basketNetOfVat"
  std::int64_t vat_on_commission_bp = 0;
  std::int64_t per_order_minor = 0;
  std::optional<std::int64_t> pickup_rate_bp;
  bool operator==(const AnalyticsTerms&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsTerms>) {
  using namespace records;
  using R = AnalyticsTerms;
  return record<R>("AnalyticsTerms", skip_unknown, field("from", &R::from), field("rateBp", &R::rate_bp),
                   field("base", &R::base), field("vatOnCommissionBp", &R::vat_on_commission_bp),
                   field("perOrderMinor", &R::per_order_minor),
                   field("pickupRateBp", &R::pickup_rate_bp).defaulted().omit_none());
}

// A campaign the venue declared on one listing ("venue::platform"); weekdays Monday 0 … Sunday 6,
// none for every day; the hours, when given, from the start hour to before the end hour.
struct AnalyticsCampaign {
  std::string id;
  std::string listing_key;
  std::string from;
  std::string to;
  std::vector<std::int64_t> weekdays;
  std::optional<std::int64_t> start_hour;
  std::optional<std::int64_t> end_hour;
  bool operator==(const AnalyticsCampaign&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsCampaign>) {
  using namespace records;
  using R = AnalyticsCampaign;
  return record<R>("AnalyticsCampaign", skip_unknown, field("id", &R::id),
                   field("listingKey", &R::listing_key), field("from", &R::from), field("to", &R::to),
                   field("weekdays", &R::weekdays).defaulted(),
                   field("startHour", &R::start_hour).defaulted().omit_none(),
                   field("endHour", &R::end_hour).defaulted().omit_none());
}

// The venue's inputs as the page read them: each listing's terms by date, the campaigns, and
// every holiday's date (a declared campaign's days and baseline leave them out).
struct AnalyticsInputs {
  std::int64_t rollover_hour = 6;
  std::optional<std::string> currency;  // upper case
  std::int64_t vat_bp = 0;
  std::map<std::string, std::vector<AnalyticsTerms>> terms;
  std::vector<AnalyticsCampaign> campaigns;
  std::vector<std::string> holidays;
  bool operator==(const AnalyticsInputs&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsInputs>) {
  using namespace records;
  using R = AnalyticsInputs;
  return record<R>("AnalyticsInputs", skip_unknown, field("rolloverHour", &R::rollover_hour),
                   field("currency", &R::currency), field("vatBp", &R::vat_bp),
                   field("terms", &R::terms).defaulted(), field("campaigns", &R::campaigns).defaulted(),
                   field("holidays", &R::holidays).defaulted());
}

// The range asked and the day it is asked on; `excluded` dates leave the arrivals' averages.
struct AnalyticsAsked {
  std::string from;
  std::string to;
  std::string today;
  std::vector<std::string> excluded;
  AnalyticsInputs inputs;
};

// ---- what it answers ----------------------------------------------------------------------------

struct AnalyticsEndings {
  std::int64_t sale = 0, live = 0, rejected = 0, unaccepted = 0, cancelled_before = 0,
               cancelled_after_accept = 0, cancelled_after_ready = 0, voided = 0;
  bool operator==(const AnalyticsEndings&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsEndings>) {
  using namespace records;
  using R = AnalyticsEndings;
  return record<R>("AnalyticsEndings", skip_unknown, field("sale", &R::sale), field("live", &R::live),
                   field("rejected", &R::rejected), field("unaccepted", &R::unaccepted),
                   field("cancelled_before", &R::cancelled_before),
                   field("cancelled_after_accept", &R::cancelled_after_accept),
                   field("cancelled_after_ready", &R::cancelled_after_ready), field("voided", &R::voided));
}

// Refusals of one wording (trimmed, case and white-space runs folded; the first wording kept).
struct AnalyticsReason {
  std::optional<std::string> reason;
  std::int64_t count = 0;
  bool operator==(const AnalyticsReason&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsReason>) {
  using namespace records;
  using R = AnalyticsReason;
  return record<R>("AnalyticsReason", skip_unknown, field("reason", &R::reason), field("count", &R::count));
}

struct AnalyticsPlatform {
  std::string platform;
  std::int64_t offers = 0;
  AnalyticsEndings endings;
  std::int64_t revenue_minor = 0;
  std::int64_t sales = 0;
  std::optional<std::int64_t> average_basket_minor;
  std::optional<double> share;  // of every platform's revenue
  // Seconds to accept and from accepted to ready: the median and the 90th percentile.
  std::optional<std::int64_t> accept_p50, accept_p90, ready_p50, ready_p90;
  std::int64_t promised = 0;
  std::int64_t late = 0;
  std::vector<AnalyticsReason> refused_reasons;  // most first
  bool operator==(const AnalyticsPlatform&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsPlatform>) {
  using namespace records;
  using R = AnalyticsPlatform;
  return record<R>("AnalyticsPlatform", skip_unknown, field("platform", &R::platform),
                   field("offers", &R::offers), field("endings", &R::endings),
                   field("revenueMinor", &R::revenue_minor), field("sales", &R::sales),
                   field("averageBasketMinor", &R::average_basket_minor), field("share", &R::share),
                   field("acceptP50", &R::accept_p50), field("acceptP90", &R::accept_p90),
                   field("readyP50", &R::ready_p50), field("readyP90", &R::ready_p90),
                   field("promised", &R::promised), field("late", &R::late),
                   field("refusedReasons", &R::refused_reasons));
}

struct AnalyticsPeak {
  std::int64_t weekday = 0;
  std::int64_t hour = 0;
  double value = 0;
  bool operator==(const AnalyticsPeak&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsPeak>) {
  using namespace records;
  using R = AnalyticsPeak;
  return record<R>("AnalyticsPeak", skip_unknown, field("weekday", &R::weekday), field("hour", &R::hour),
                   field("value", &R::value));
}

// Average offers per weekday (Monday 0) and hour; none for a weekday the range did not hold.
struct AnalyticsGrid {
  std::string platform;
  std::vector<std::vector<std::optional<double>>> cells;
  std::optional<AnalyticsPeak> peak;
  bool operator==(const AnalyticsGrid&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsGrid>) {
  using namespace records;
  using R = AnalyticsGrid;
  return record<R>("AnalyticsGrid", skip_unknown, field("platform", &R::platform), field("cells", &R::cells),
                   field("peak", &R::peak));
}

struct AnalyticsArrivals {
  std::vector<AnalyticsGrid> grids;
  std::vector<std::int64_t> hours;  // the hours any grid holds offers in, from the roll-over
  double max = 0;
  std::int64_t holidays_left_out = 0;
  bool operator==(const AnalyticsArrivals&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsArrivals>) {
  using namespace records;
  using R = AnalyticsArrivals;
  return record<R>("AnalyticsArrivals", skip_unknown, field("grids", &R::grids), field("hours", &R::hours),
                   field("max", &R::max), field("holidaysLeftOut", &R::holidays_left_out));
}

// The commission estimate of a platform's sales in the venue's currency under their terms.
struct AnalyticsCost {
  std::string platform;
  std::int64_t estimated = 0;
  std::int64_t without_terms = 0;
  std::int64_t foreign = 0;
  std::optional<double> take_rate;
  std::int64_t menu_value_minor = 0, commission_minor = 0, vat_minor = 0, fee_minor = 0,
               venue_share_minor = 0, cost_minor = 0;
  bool operator==(const AnalyticsCost&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsCost>) {
  using namespace records;
  using R = AnalyticsCost;
  return record<R>("AnalyticsCost", skip_unknown, field("platform", &R::platform),
                   field("estimated", &R::estimated), field("withoutTerms", &R::without_terms),
                   field("foreign", &R::foreign), field("takeRate", &R::take_rate),
                   field("menuValueMinor", &R::menu_value_minor), field("commissionMinor", &R::commission_minor),
                   field("vatMinor", &R::vat_minor), field("feeMinor", &R::fee_minor),
                   field("venueShareMinor", &R::venue_share_minor), field("costMinor", &R::cost_minor));
}

// The orders' campaigns of one name (nameless ones together); none where no order said.
struct AnalyticsOrderCampaign {
  std::optional<std::string> name;
  std::int64_t orders = 0;
  std::int64_t revenue_minor = 0;
  std::optional<std::int64_t> discount_minor;
  std::optional<std::int64_t> venue_share_minor;
  bool operator==(const AnalyticsOrderCampaign&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsOrderCampaign>) {
  using namespace records;
  using R = AnalyticsOrderCampaign;
  return record<R>("AnalyticsOrderCampaign", skip_unknown, field("name", &R::name), field("orders", &R::orders),
                   field("revenueMinor", &R::revenue_minor), field("discountMinor", &R::discount_minor),
                   field("venueShareMinor", &R::venue_share_minor));
}

struct AnalyticsReported {
  std::string platform;
  std::int64_t answered = 0;
  std::int64_t unresolved = 0;
  std::int64_t with_campaign = 0;
  std::vector<AnalyticsOrderCampaign> campaigns;  // most orders first
  std::int64_t markdown_orders = 0;
  std::int64_t markdown_lines = 0;
  std::int64_t markdown_minor = 0;
  bool operator==(const AnalyticsReported&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsReported>) {
  using namespace records;
  using R = AnalyticsReported;
  return record<R>("AnalyticsReported", skip_unknown, field("platform", &R::platform),
                   field("answered", &R::answered), field("unresolved", &R::unresolved),
                   field("withCampaign", &R::with_campaign), field("campaigns", &R::campaigns),
                   field("markdownOrders", &R::markdown_orders), field("markdownLines", &R::markdown_lines),
                   field("markdownMinor", &R::markdown_minor));
}

struct AnalyticsListing {
  std::string bridge_venue_id;
  std::string platform;
  bool operator==(const AnalyticsListing&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsListing>) {
  using namespace records;
  using R = AnalyticsListing;
  return record<R>("AnalyticsListing", skip_unknown, field("bridgeVenueId", &R::bridge_venue_id),
                   field("platform", &R::platform));
}

struct AnalyticsDishPart {
  std::string platform;
  std::int64_t gross_minor = 0;
  std::int64_t qty = 0;
  std::optional<double> share;  // of the platform's item gross
  bool operator==(const AnalyticsDishPart&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsDishPart>) {
  using namespace records;
  using R = AnalyticsDishPart;
  return record<R>("AnalyticsDishPart", skip_unknown, field("platform", &R::platform),
                   field("grossMinor", &R::gross_minor), field("qty", &R::qty), field("share", &R::share));
}

struct AnalyticsDish {
  std::string brand;
  std::string catalog_item_id;
  std::string name;
  std::int64_t gross_minor = 0;
  bool linked = false;  // to a catalog item, not only the platform's own id
  std::vector<AnalyticsDishPart> by_platform;
  bool operator==(const AnalyticsDish&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsDish>) {
  using namespace records;
  using R = AnalyticsDish;
  return record<R>("AnalyticsDish", skip_unknown, field("brand", &R::brand),
                   field("catalogItemId", &R::catalog_item_id), field("name", &R::name),
                   field("grossMinor", &R::gross_minor), field("linked", &R::linked),
                   field("byPlatform", &R::by_platform));
}

struct AnalyticsRate {
  double sales_per_day = 0;
  std::int64_t revenue_per_day_minor = 0;
  bool operator==(const AnalyticsRate&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsRate>) {
  using namespace records;
  using R = AnalyticsRate;
  return record<R>("AnalyticsRate", skip_unknown, field("salesPerDay", &R::sales_per_day),
                   field("revenuePerDayMinor", &R::revenue_per_day_minor));
}

struct AnalyticsCampaignPlatform {
  std::string platform;
  AnalyticsRate during;
  AnalyticsRate before;
  std::int64_t comparable_sales = 0;
  double difference = 0;
  std::optional<std::int64_t> percent;
  bool operator==(const AnalyticsCampaignPlatform&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsCampaignPlatform>) {
  using namespace records;
  using R = AnalyticsCampaignPlatform;
  return record<R>("AnalyticsCampaignPlatform", skip_unknown, field("platform", &R::platform),
                   field("during", &R::during), field("before", &R::before),
                   field("comparableSales", &R::comparable_sales), field("difference", &R::difference),
                   field("percent", &R::percent));
}

// A declared campaign against the same weekdays one to four weeks before: "no_days" (none of its
// days has come), "too_few" (fewer comparable days than twice its days) or "measured".
struct AnalyticsCampaignMeasure {
  std::string id;
  std::string kind;
  std::int64_t campaign_days = 0;
  std::int64_t comparable_days = 0;
  std::vector<AnalyticsCampaignPlatform> platforms;  // its own platform first
  bool operator==(const AnalyticsCampaignMeasure&) const = default;
};

constexpr auto describe(records::Tag<AnalyticsCampaignMeasure>) {
  using namespace records;
  using R = AnalyticsCampaignMeasure;
  return record<R>("AnalyticsCampaignMeasure", skip_unknown, field("id", &R::id), field("kind", &R::kind),
                   field("campaignDays", &R::campaign_days), field("comparableDays", &R::comparable_days),
                   field("platforms", &R::platforms));
}

// The platforms in their fixed order (the known ones, then the others by text) throughout.
// `dishes` holds the dishes the tab lists, most gross first, and every dish tied with the last
// of them, so the page's own order among equal names picks the same ones.
struct PlatformAnalyticsView {
  std::int64_t orders = 0;
  std::vector<AnalyticsPlatform> platforms;
  AnalyticsArrivals arrivals;
  std::vector<AnalyticsCost> costs;
  std::vector<AnalyticsReported> reported;
  std::vector<AnalyticsListing> listings;
  std::vector<AnalyticsDish> dishes;
  std::int64_t dish_count = 0;
  std::vector<AnalyticsCampaignMeasure> campaigns;
  bool operator==(const PlatformAnalyticsView&) const = default;
};

constexpr auto describe(records::Tag<PlatformAnalyticsView>) {
  using namespace records;
  using R = PlatformAnalyticsView;
  return record<R>("PlatformAnalyticsView", skip_unknown, field("orders", &R::orders),
                   field("platforms", &R::platforms), field("arrivals", &R::arrivals),
                   field("costs", &R::costs), field("reported", &R::reported), field("listings", &R::listings),
                   field("dishes", &R::dishes), field("dishCount", &R::dish_count),
                   field("campaigns", &R::campaigns));
}

// The dishes the tab lists.
inline constexpr std::size_t kDishesShown = 15;

// The figures over rows already read: `range` the range's orders, `measured` the orders from four
// weeks before the first declared campaign to today (read only when a campaign is declared).
PlatformAnalyticsView platform_analytics(const std::vector<PlatformOrderRow>& range,
                                         const std::vector<PlatformItemRow>& items,
                                         const std::vector<PlatformOrderRow>& measured,
                                         const AnalyticsAsked& asked);

// The first day the declared campaigns' rows reach back to (four weeks before the first), never
// after today; none without a campaign.
std::optional<std::string> analytics_measured_from(const AnalyticsAsked& asked);

// The rows read and counted: one read of the orders that covers the range and the campaigns'
// weeks, and the range's items.
db::Result<PlatformAnalyticsView> report_platform_analytics(SQLite::Database& conn, const AnalyticsAsked& asked);

}  // namespace corvanto::queries
