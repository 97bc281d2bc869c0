// The orders, the kitchen and the register as the pages read them.
#include "queries/business_days.hpp"
#include "queries/day_summary.hpp"
#include "queries/deliveries.hpp"
#include "queries/event_log.hpp"
#include "queries/kitchen.hpp"
#include "queries/order_lists.hpp"
#include "queries/order_parts.hpp"
#include "queries/order_view.hpp"
#include "queries/pre_orders.hpp"
#include "queries/register_views.hpp"
#include "queries/reports_sales.hpp"
#include "queries/reservations.hpp"
#include "queries/shifts.hpp"
#include "queries/staff_list.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {

// Hands over the order, kitchen, register, shift, staff and day-report views, none of them as an
// argument, so this function itself asks for no Input form.
void orders_records(RecordWalk& walk) {
  // Row order does not change the declarations, which are kept in a map and written sorted by
  // name. It does set the sample numbers: 93 records come before this one at two samples each, so
  // its own are sample186 and sample187.
  walk.record<queries::DaySummaryView>(false);
  walk.record<queries::EventSearchResult>(false);
  walk.record<queries::EventTypeCount>(false);
  walk.record<queries::KdsTicketView>(false);
  walk.record<queries::KitchenPrintMiss>(false);
  walk.record<queries::MoneyStampRow>(false);
  walk.record<queries::OpenOrderRow>(false);
  walk.record<queries::OpenOrdersSummary>(false);
  walk.record<queries::OrderDeliveryView>(false);
  walk.record<queries::OrderEventView>(false);
  walk.record<queries::OrderListRow>(false);
  walk.record<queries::OrderSearchResult>(false);
  walk.record<queries::OrderTicketView>(false);
  walk.record<queries::PreOrderProductionRow>(false);
  walk.record<queries::PreOrderRow>(false);
  walk.record<queries::PreOrderView>(false);
  walk.record<queries::ReservationView>(false);
  walk.record<queries::OrderView>(false);
  walk.record<queries::RegisterSessionRow>(false);
  walk.record<queries::RegisterView>(false);
  walk.record<queries::ShiftView>(false);
  walk.record<queries::StaffView>(false);
  // These two report rows are listed here and not again in reports_records. A repeat would not
  // alter the declarations, since declare returns early on a known name, but it would put the name
  // twice in the samples' import list, which TypeScript rejects.
  walk.record<queries::ReportDayRow>(false);
  walk.record<queries::ReportRevenueRow>(false);
}

}  // namespace corvanto::tools
