// Kiosks, customers, loyalty and the roles.
#include "config/kiosk.hpp"
#include "config/loyalty.hpp"
#include "kiosk_lock/kiosk_lock.hpp"
#include "queries/loyalty/loyalty_reads.hpp"
#include "permissions/role_document.hpp"
#include "permissions/served_roles.hpp"
#include "projection/rebuild.hpp"
#include "queries/daily_close.hpp"
#include "queries/order_parts.hpp"
#include "records/customers.hpp"
#include "records/kiosk.hpp"
#include "records/loyalty.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {

// Lists kiosk, customer, loyalty, role and daily-close records for the walk; the sync records go
// in as arguments because the sync unions in record_types are built from their Input forms.
void guests_records(RecordWalk& walk) {
  walk.record<config::KioskConfig>(false);
  walk.record<records::KioskPauseView>(false);
  walk.record<records::KioskMaintenanceLatest>(false);
  walk.record<app::kiosk_lock::KioskDeviceFacts>(false);
  walk.record<config::LoyaltyProgram>(false);
  walk.record<records::CustomerListView>(false);
  walk.record<records::CustomerActivityView>(false);
  walk.record<records::CustomerErasurePreview>(false);
  walk.record<records::CustomerOrderDue>(false);
  walk.record<records::CustomerOrderSummary>(false);
  // record_types writes the CustomerSyncChange union as fixed text naming CustomerSyncRecordInput,
  // CustomerSyncMergedInput and CustomerSyncErasedInput. That text declares nothing, so true on
  // these three rows is what supplies those types; with false the generated file could name a type
  // it lacks.
  walk.record<records::CustomerSyncRecord>(true);
  walk.record<records::CustomerSyncMerged>(true);
  walk.record<records::CustomerSyncErased>(true);
  walk.record<records::LoyaltyMemberView>(false);
  walk.record<records::LoyaltyLedgerRow>(false);
  walk.record<records::LoyaltyExpiryNotice>(false);
  walk.record<records::LoyaltySettledHold>(false);
  // The same holds for LoyaltySyncChange, which names the Input forms of this row and the next.
  walk.record<records::LoyaltyMemberChange>(true);
  walk.record<records::LoyaltyEntryChange>(true);
  walk.record<loyalty_reads::LoyaltyReceiptRow>(false);
  walk.record<permissions::RoleGrants>(false);
  walk.record<permissions::ServedRole>(false);
  walk.record<projection::RebuildReport>(false);
  walk.record<queries::CheckView>(false);
  walk.record<queries::DailyCloseView>(false);
}

}  // namespace corvanto::tools
