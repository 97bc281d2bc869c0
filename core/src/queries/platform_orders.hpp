/*
 * Declares the row types that platform order reads and reports return, the functions that fill
 * them, and a describe overload per type that ties its members to camelCase field names for the
 * records code. The board views are decoded from one joined row each. Among the reports, the
 * per-order rows are the base: the slot and ending summaries are both computed from them, so a
 * change to what counts as a sale or to an order's business date shows in all three. Amounts named
 * minor are integers.
 */
#pragma once
// Delivery-platform orders as the screens and the platform handlers see them: one order or the
// board's list, joined with its picking state and decoded. A stored JSON text that does not read
// counts as absent; it never fails a read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/platform.hpp"

namespace corvanto::queries {

// Picking progress of one order. It exists when the order has a picking row, even if no one has
// claimed it and the lists are empty.
struct ExternalOrderPickingView {
  std::optional<std::string> picker_staff_id;
  std::optional<std::string> picker_device_id;  // none: nobody holds the claim
  std::optional<std::string> claimed_at;
  // This list and the two after it are stored as JSON text; unreadable text gives an empty list,
  // not a failed read.
  std::vector<records::ExternalPickCount> packed;
  std::vector<std::string> unavailable;
  std::vector<records::ExternalPickReplacement> replacements;
  // Also serves as the presence test: without this time the whole picking view is none.
  std::string updated_at;
  bool operator==(const ExternalOrderPickingView&) const = default;
};

// The list is written by hand, so a new member also needs a field entry here, or the described
// record lacks it. The same goes for the other describe overloads below.
constexpr auto describe(records::Tag<ExternalOrderPickingView>) {
  using namespace records;
  using R = ExternalOrderPickingView;
  return record<R>("ExternalOrderPickingView", skip_unknown,
                   field("pickerStaffId", &R::picker_staff_id),
                   field("pickerDeviceId", &R::picker_device_id),
                   field("claimedAt", &R::claimed_at), field("packed", &R::packed),
                   field("unavailable", &R::unavailable),
                   field("replacements", &R::replacements), field("updatedAt", &R::updated_at));
}

// One platform order, put together from its own columns, the linked local order's number, the
// picking row and the decoded receive payload. Fields from the payload fall back to the defaults
// written here when the payload does not read, so a default can mean either "not given" or "not
// readable".
struct ExternalOrderView {
  // This request and the two members after it are JSON texts in columns of their own, so they
  // survive an unreadable payload.
  std::optional<records::ExternalDecisionRequest> decision_request;
  std::optional<records::ExternalReadySoon> ready_soon;
  std::optional<records::ExternalCancelRequest> cancel_request;
  std::string id;
  std::string platform;
  std::optional<std::string> display_code;
  // Text from the order's own column; platform_brand below is a separate record taken from the
  // payload.
  std::optional<std::string> brand;
  std::optional<std::string> bridge_venue_id;
  std::string status;
  // Change to the items total recorded for picking. It is already included in items_total_minor,
  // so adding it again would count it twice.
  std::optional<std::int64_t> picked_delta_minor;
  std::optional<std::string> accept_deadline;
  std::optional<std::string> scheduled_for;
  // Comes from the payload, unlike the deadline and schedule above, which are columns.
  std::optional<std::string> ready_by;
  std::optional<std::string> accepted_at;
  std::optional<std::int64_t> prep_time_minutes;
  std::optional<std::int64_t> prep_lead_minutes;
  std::string payment_type;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> customer_note;
  std::optional<std::string> delivered_by;
  std::optional<records::ExternalDeliveryAddress> delivery_address;
  std::optional<records::ExternalPlatformBrand> platform_brand;
  bool is_test = false;
  std::optional<records::ExternalRemake> remake;
  // Taken from its column as stored; the picked delta is not applied to it here.
  std::int64_t total_minor = 0;
  // Payload items total plus the picked delta; none when the payload gives no total.
  std::optional<std::int64_t> items_total_minor;
  std::optional<std::int64_t> fees_minor;
  // Starts as "notReported", which is also what an order with an unreadable payload shows.
  records::ExternalOrderPromotionState promotions{"notReported", std::nullopt};
  // Link to the order in the local books; none means there is no such order, and then
  // local_order_number is none too.
  std::optional<std::string> local_order_id;
  std::string received_at;
  std::optional<std::string> last_synced_state;
  // State stamps decoded from JSON; the reports search the same column for the first "ready"
  // stamp.
  std::vector<records::ExternalOrderStateStamp> state_history;
  std::optional<std::string> courier_name;
  std::optional<std::string> courier_phone;
  std::optional<std::string> courier_eta_at;
  std::optional<std::string> end_reason;
  std::string updated_at;
  std::optional<std::string> local_order_number;
  // Delivery is the fallback when the payload cannot tell.
  records::OrderKind order_type = records::OrderKind::delivery;
  // The items as the payload lists them. Picking results are not merged in; packed counts,
  // unavailable items and replacements stay in the picking member.
  std::vector<records::ExternalItem> items;
  std::optional<ExternalOrderPickingView> picking;
  // What staff must see to: the platform changed or cancelled the order in a way the books could
  // not follow on their own.
  std::optional<std::string> staff_notice;
  bool operator==(const ExternalOrderView&) const = default;
};

// The entries follow their own order, not that of the struct, so compare the two by name when
// adding a member.
constexpr auto describe(records::Tag<ExternalOrderView>) {
  using namespace records;
  using R = ExternalOrderView;
  return record<R>(
      "ExternalOrderView", skip_unknown,
      field("decisionRequest", &R::decision_request).defaulted().omit_none(),
      field("readySoon", &R::ready_soon).defaulted().omit_none(),
      field("cancelRequest", &R::cancel_request).defaulted().omit_none(), field("id", &R::id),
      field("platform", &R::platform), field("displayCode", &R::display_code),
      field("brand", &R::brand), field("bridgeVenueId", &R::bridge_venue_id),
      field("status", &R::status), field("pickedDeltaMinor", &R::picked_delta_minor),
      field("acceptDeadline", &R::accept_deadline), field("scheduledFor", &R::scheduled_for),
      field("readyBy", &R::ready_by), field("acceptedAt", &R::accepted_at),
      field("prepTimeMinutes", &R::prep_time_minutes),
      field("prepLeadMinutes", &R::prep_lead_minutes), field("paymentType", &R::payment_type),
      field("customerName", &R::customer_name), field("customerPhone", &R::customer_phone),
      field("customerNote", &R::customer_note), field("deliveredBy", &R::delivered_by),
      field("deliveryAddress", &R::delivery_address),
      field("platformBrand", &R::platform_brand), field("isTest", &R::is_test),
      field("remake", &R::remake), field("totalMinor", &R::total_minor),
      field("itemsTotalMinor", &R::items_total_minor), field("feesMinor", &R::fees_minor),
      field("promotions", &R::promotions), field("localOrderId", &R::local_order_id),
      field("receivedAt", &R::received_at), field("lastSyncedState", &R::last_synced_state),
      field("stateHistory", &R::state_history), field("courierName", &R::courier_name),
      field("courierPhone", &R::courier_phone), field("courierEtaAt", &R::courier_eta_at),
      field("endReason", &R::end_reason), field("updatedAt", &R::updated_at),
      field("localOrderNumber", &R::local_order_number), field("orderType", &R::order_type),
      field("items", &R::items), field("picking", &R::picking),
      field("staffNotice", &R::staff_notice).defaulted().omit_none());
}

// One platform order; none when no order has that id.
db::Result<std::optional<ExternalOrderView>> external_order(SQLite::Database& conn,
                                                            const std::string& external_order_id);
// Pending orders first (by answer deadline, else arrival), the others by arrival; only the
// pending ones unless `include_handled`.
db::Result<std::vector<ExternalOrderView>> external_orders(SQLite::Database& conn,
                                                           bool include_handled);

// The date part of an instant text ("2024-05-01T...") moved by whole days; none without a "T" or
// a readable date before it.
std::optional<std::string> shift_iso_day(std::string_view text, int days);

// Ended offers of one business date, per platform, brand and bridge venue.
struct ExternalOfferCountRow {
  // Rows are built by position from these members, so moving one means changing the code that
  // fills them.
  std::string platform;
  // None is a group of its own: offers without a brand are counted together, apart from the
  // branded ones.
  std::optional<std::string> brand;
  std::optional<std::string> bridge_venue_id;
  // Each ended offer adds to exactly one of these two counts, chosen by its status.
  std::int64_t rejected = 0;
  std::int64_t cancelled = 0;
  bool operator==(const ExternalOfferCountRow&) const = default;
};

constexpr auto describe(records::Tag<ExternalOfferCountRow>) {
  using namespace records;
  using R = ExternalOfferCountRow;
  return record<R>("ExternalOfferCountRow", skip_unknown, field("platform", &R::platform),
                   field("brand", &R::brand), field("bridgeVenueId", &R::bridge_venue_id),
                   field("rejected", &R::rejected), field("cancelled", &R::cancelled));
}

// The date is a plain "2024-05-10" text. Offers whose receive time cannot be read are left out,
// and the rows come in no promised order.
db::Result<std::vector<ExternalOfferCountRow>> external_offer_counts(
    SQLite::Database& conn, const std::string& business_date);

// What platform orders sold of one catalog item over a range of business dates.
struct PlatformItemRow {
  // Members follow the column order of the report's SELECT, which fills them by position.
  std::string platform;
  std::string brand;
  std::string catalog_item_id;
  // Name on the newest order line of this brand and item in the range, so an item renamed midway
  // still gives one row per platform.
  std::string name;
  std::int64_t qty = 0;
  // Quantity in thousandths. Lines without a stored value count as qty times 1000, so a line of 2
  // adds 2000.
  std::int64_t qty_milli = 0;
  // Taken from the same newest line as the name.
  std::optional<std::string> measure;
  // Sum of the line totals; also the first sort key of the report.
  std::int64_t gross_minor = 0;
  bool operator==(const PlatformItemRow&) const = default;
};

constexpr auto describe(records::Tag<PlatformItemRow>) {
  using namespace records;
  using R = PlatformItemRow;
  return record<R>("PlatformItemRow", skip_unknown, field("platform", &R::platform),
                   field("brand", &R::brand), field("catalogItemId", &R::catalog_item_id),
                   field("name", &R::name), field("qty", &R::qty),
                   field("qtyMilli", &R::qty_milli), field("measure", &R::measure),
                   field("grossMinor", &R::gross_minor));
}

// Largest gross first, then platform, brand and item.
db::Result<std::vector<PlatformItemRow>> report_platform_items(SQLite::Database& conn,
                                                               const std::string& from,
                                                               const std::string& to);

// One platform order of the range, with what it earned and how fast it moved.
struct PlatformOrderRow {
  // Identity and state are copied from the platform order; the money and the business date depend
  // on the linked local order as well.
  std::string platform;
  std::optional<std::string> bridge_venue_id;
  // The local order's business date when there is one, otherwise worked out from the receive time.
  std::string business_date;
  // Hour of receipt by the venue's clock, even when the business date comes from the local order.
  std::int64_t hour = 0;
  // True when the order has a scheduled time at all; the time itself is not kept.
  bool scheduled = false;
  std::string status;
  std::optional<std::string> end_reason;
  std::optional<std::string> last_synced_state;
  std::optional<std::string> local_order_id;
  // True when a local order exists, is not voided, split or unsplit, and has a total. A total of 0
  // still makes a sale.
  bool is_sale = false;
  // Total of the local order; 0 when is_sale is false, so test is_sale to tell that from a free
  // sale.
  std::int64_t revenue_minor = 0;
  // Seconds from receipt to acceptance; none when either time is missing or unreadable, or when
  // they run backwards.
  std::optional<std::int64_t> accept_seconds;
  // Seconds from acceptance, not from receipt, to the first "ready" stamp.
  std::optional<std::int64_t> ready_seconds;
  std::optional<std::int64_t> prep_time_minutes;
  records::OrderKind order_type = records::OrderKind::delivery;
  std::optional<std::int64_t> items_total_minor;
  // Trimmed and upper-cased; a blank text counts as none.
  std::optional<std::string> currency;
  records::ExternalOrderPromotionState promotions{"notReported", std::nullopt};
  // Line totals per VAT rate of the local order; left empty for orders that are not sales.
  std::vector<records::PlatformVatBand> vat_bands;
  // Payload lines sold below their original unit price, with quantity and both prices.
  std::vector<records::PlatformMarkdownLine> markdowns;
  bool operator==(const PlatformOrderRow&) const = default;
};

constexpr auto describe(records::Tag<PlatformOrderRow>) {
  using namespace records;
  using R = PlatformOrderRow;
  return record<R>(
      "PlatformOrderRow", skip_unknown, field("platform", &R::platform),
      field("bridgeVenueId", &R::bridge_venue_id), field("businessDate", &R::business_date),
      field("hour", &R::hour), field("scheduled", &R::scheduled), field("status", &R::status),
      field("endReason", &R::end_reason), field("lastSyncedState", &R::last_synced_state),
      field("localOrderId", &R::local_order_id), field("isSale", &R::is_sale),
      field("revenueMinor", &R::revenue_minor), field("acceptSeconds", &R::accept_seconds),
      field("readySeconds", &R::ready_seconds), field("prepTimeMinutes", &R::prep_time_minutes),
      field("orderType", &R::order_type), field("itemsTotalMinor", &R::items_total_minor),
      field("currency", &R::currency), field("promotions", &R::promotions),
      field("vatBands", &R::vat_bands), field("markdowns", &R::markdowns));
}

// In receive-time order.
db::Result<std::vector<PlatformOrderRow>> report_platform_orders(SQLite::Database& conn,
                                                                 const std::string& from,
                                                                 const std::string& to);

// The orders of a range per platform, bridge venue, business date and hour of receipt.
struct PlatformSlotRow {
  // The first four members are the slot's key; the rest are sums that start at 0.
  std::string platform;
  std::optional<std::string> bridge_venue_id;
  std::string business_date;
  std::int64_t hour = 0;
  // Counts all orders of the slot, sold or not. The members below add up sales alone.
  std::int64_t offers = 0;
  std::int64_t sales = 0;
  std::int64_t revenue_minor = 0;
  // Sum of items totals, with an order's revenue standing in where it has none.
  std::int64_t basket_minor = 0;
  // Sales with at least one campaign. A sale whose promotions are settled but list none goes into
  // no campaign counter, so the three counters can add up to less than sales.
  std::int64_t campaign_sales = 0;
  // Sum of the campaign discounts; a campaign without a stated discount adds 0, so the sum can be
  // too low.
  std::int64_t campaign_discount_minor = 0;
  std::int64_t venue_campaign_minor = 0;
  // Sales whose promotion state is "unresolved", kept apart from those that reported nothing.
  std::int64_t campaign_unknown_sales = 0;
  std::int64_t campaign_not_reported_sales = 0;
  // Price cuts on the lines themselves, apart from campaign discounts.
  std::int64_t markdown_minor = 0;
  bool operator==(const PlatformSlotRow&) const = default;
};

constexpr auto describe(records::Tag<PlatformSlotRow>) {
  using namespace records;
  using R = PlatformSlotRow;
  return record<R>(
      "PlatformSlotRow", skip_unknown, field("platform", &R::platform),
      field("bridgeVenueId", &R::bridge_venue_id), field("businessDate", &R::business_date),
      field("hour", &R::hour), field("offers", &R::offers), field("sales", &R::sales),
      field("revenueMinor", &R::revenue_minor), field("basketMinor", &R::basket_minor),
      field("campaignSales", &R::campaign_sales),
      field("campaignDiscountMinor", &R::campaign_discount_minor),
      field("venueCampaignMinor", &R::venue_campaign_minor),
      field("campaignUnknownSales", &R::campaign_unknown_sales),
      field("campaignNotReportedSales", &R::campaign_not_reported_sales),
      field("markdownMinor", &R::markdown_minor));
}

// Sorted by business date, hour and platform. Hours without orders get no row.
db::Result<std::vector<PlatformSlotRow>> report_platform_slots(SQLite::Database& conn,
                                                               const std::string& from,
                                                               const std::string& to);

// How the orders of a range ended, per platform.
struct PlatformEndingRow {
  // All members but offers form the group key, compared through the defaulted operator==. A member
  // added here therefore splits the groups further unless the grouping code clears it.
  std::string platform;
  std::string status;
  std::optional<std::string> end_reason;
  std::optional<std::string> last_synced_state;
  // True when a local order is linked, even a voided one; is_sale then tells whether it counted.
  bool had_local_order = false;
  bool is_sale = false;
  std::int64_t offers = 0;
  bool operator==(const PlatformEndingRow&) const = default;
};

constexpr auto describe(records::Tag<PlatformEndingRow>) {
  using namespace records;
  using R = PlatformEndingRow;
  return record<R>("PlatformEndingRow", skip_unknown, field("platform", &R::platform),
                   field("status", &R::status), field("endReason", &R::end_reason),
                   field("lastSyncedState", &R::last_synced_state),
                   field("hadLocalOrder", &R::had_local_order), field("isSale", &R::is_sale),
                   field("offers", &R::offers));
}

// Grouped by platform in the result, with the most frequent ending of each first.
db::Result<std::vector<PlatformEndingRow>> report_platform_endings(SQLite::Database& conn,
                                                                   const std::string& from,
                                                                   const std::string& to);

}  // namespace corvanto::queries
