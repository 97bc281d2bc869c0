// The reports and the delivery platforms' orders.
#include "queries/platform_analytics.hpp"
#include "queries/platform_orders.hpp"
#include "queries/reports_items.hpp"
#include "queries/reports_sales.hpp"
#include "queries/reports_service.hpp"
#include "queries/reports_staff.hpp"
#include "queries/shifts.hpp"
#include "records/external.hpp"
#include "queries/stock/views.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {

// Lists the report rows, the delivery-platform orders and some stock views for the walk, one of
// them as an argument.
void reports_records(RecordWalk& walk) {
  walk.record<queries::ReportPaymentRow>(false);
  walk.record<queries::ReportHourRow>(false);
  walk.record<queries::TipsDayRow>(false);
  walk.record<queries::ReportItemRow>(false);
  walk.record<queries::ReportItemDayRow>(false);
  walk.record<queries::ReportStaffRow>(false);
  walk.record<queries::HoursDayRow>(false);
  walk.record<queries::LabourShiftRow>(false);
  walk.record<queries::ServiceTimeRow>(false);
  walk.record<queries::TableTurnRow>(false);
  walk.record<queries::OccupancyRow>(false);
  walk.record<records::ExternalDeliveryAddress>(false);
  // For the second sample, fill gives optionals a value and lists one element down to level four,
  // counting the record itself as level zero. Anything deeper keeps its default, which keeps a
  // sample finite even when a record reaches itself.
  walk.record<queries::ExternalOrderView>(false);
  walk.record<queries::ExternalOfferCountRow>(false);
  walk.record<queries::PlatformOrderRow>(false);
  walk.record<queries::PlatformItemRow>(false);
  // Both forms of this record are declared, and a record nested in the Input form is named by its
  // own Input form too, so omissible keys stay optional at depth.
  walk.record<queries::AnalyticsInputs>(true);
  walk.record<queries::PlatformAnalyticsView>(false);
  walk.record<stock::StockUnitView>(false);
  walk.record<stock::StockMovementView>(false);
  walk.record<stock::StockSaleView>(false);
  walk.record<stock::StockReservationView>(false);
}

}  // namespace corvanto::tools
