// Stock, purchasing and the backups.
#include "backup/backup.hpp"
#include "config/backup.hpp"
#include "offsite/archive.hpp"
#include "offsite/settings.hpp"
#include "records/purchasing.hpp"
#include "queries/stock/views.hpp"
#include "storage/clear.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {

// Lists stock, purchasing, backup and off-site records and ends the walk, after which record_types
// goes on to the contract and the fixed unions.
void stock_records(RecordWalk& walk) {
  walk.record<stock::SupplyUsageView>(false);
  walk.record<stock::DeliveryItems>(false);
  walk.record<records::PurchasingView>(false);
  walk.record<records::PurchasingOutboxItem>(false);
  // True on this row and the four after it declares the Input types that PurchasingSyncChange (the
  // three changes) and PurchasingAck (the two acknowledgements) name as plain text in
  // record_types.
  walk.record<records::PurchasingSupplierChange>(true);
  walk.record<records::PurchasingOrderChange>(true);
  walk.record<records::PurchasingRequestChange>(true);
  walk.record<records::PurchasingRequestAck>(true);
  walk.record<records::PurchasingReceiptAck>(true);
  walk.record<backup::BackupFile>(false);
  walk.record<storage::ClearOutcome>(false);
  walk.record<offsite::QueuedBuild>(false);
  walk.record<offsite::OffsiteRunReport>(false);
  walk.record<offsite::OffsiteStatus>(false);
  walk.record<offsite::OffsiteArchive>(false);
  walk.record<offsite::OffsiteDestination>(false);
}

}  // namespace corvanto::tools
