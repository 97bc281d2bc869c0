// Writes web/src/generated/records.ts: the TypeScript types of the records that commands take or
// answer, and of the engine's contract with the pages (each command kind's payload, each event
// type's payload, each settings document), from their descriptions and the engine's lists.
// Usage: corvanto_record_types OUT.ts
#include <fstream>
#include <iostream>
#include <string>

#include "app_state.hpp"
#include "cameras/http.hpp"
#include "cameras/restreamer.hpp"
#include "cameras/stills.hpp"
#include "cameras/stream_plan.hpp"
#include "cameras/rtsp.hpp"
#include "kiosk_lock/kiosk_lock.hpp"
#include "commands/devices.hpp"
#include "commands/intake.hpp"
#include "email/relay.hpp"
#include "email/smtp.hpp"
#include "shelf_labels/cloud_login.hpp"
#include "commands/screens.hpp"
#include "fixed_sets.hpp"
#include "hardware/printing/ops.hpp"
#include "hardware/scale/scale.hpp"
#include "hardware/serial/serial.hpp"
#include "hardware/usb/usb.hpp"
#include "network_facts/diagnosis.hpp"
#include "runtime/lan.hpp"
#include "runtime/replica.hpp"
#include "sign_in.hpp"
#include "telemetry.hpp"
#include "updater/updater.hpp"
#include "runtime/profile.hpp"
#include "offsite/settings.hpp"
#include "config/documents.hpp"
#include "config/kiosk.hpp"
#include "config/loyalty.hpp"
#include "loyalty_reads/loyalty_reads.hpp"
#include "records/customers.hpp"
#include "records/kiosk.hpp"
#include "records/loyalty.hpp"
#include "engine/close_queue.hpp"
#include "engine/command_kinds.hpp"
#include "engine/device_rights.hpp"
#include "engine/streams.hpp"
#include "engine/split/split.hpp"
#include "offline/views.hpp"
#include "permissions/permission.hpp"
#include "permissions/role_document.hpp"
#include "permissions/served_roles.hpp"
#include "projection/event_types.hpp"
#include "projection/rebuild.hpp"
#include "queries/business_days.hpp"
#include "queries/daily_close.hpp"
#include "queries/day_summary.hpp"
#include "queries/deliveries.hpp"
#include "stock/views.hpp"
#include "queries/pre_orders.hpp"
#include "queries/reservations.hpp"
#include "queries/event_log.hpp"
#include "queries/kitchen.hpp"
#include "queries/order_lists.hpp"
#include "queries/order_parts.hpp"
#include "queries/order_view.hpp"
#include "queries/platform_orders.hpp"
#include "queries/register_views.hpp"
#include "queries/reports_items.hpp"
#include "queries/reports_sales.hpp"
#include "queries/reports_service.hpp"
#include "queries/reports_staff.hpp"
#include "queries/label_reads.hpp"
#include "queries/shifts.hpp"
#include "queries/staff_list.hpp"
#include "queries/usage_facts.hpp"
#include "record_types.hpp"
#include "records/command.hpp"
#include "records/email.hpp"
#include "records/external.hpp"
#include "records/purchasing.hpp"
#include "records/rejection.hpp"
#include "staff/roster.hpp"
#include "storage/stats.hpp"
#include "backup/backup.hpp"
#include "storage/clear.hpp"

namespace corvanto::tools {

// Types with a codec of their own, by their TypeScript form.
template <>
struct TsForm<records::ConfigPair> {
  static constexpr std::string_view type = "[string, string]";
};
template <>
struct TsForm<Permission> {
  static constexpr std::string_view type = "Permission";
};

// A stock component is written in its current form (older events may carry whole units as "per").
template <>
struct TsForm<records::StampedStockComponent> {
  static constexpr std::string_view type = "{ unit: string; perMilli: number }";
};

// A platform order's promotions: absent, null (the platform cannot say) or the list.
template <>
struct TsForm<records::ExternalPromotions> {
  static constexpr std::string_view type = "ExternalOrderPromotion[] | null";
};

// The records commands take or answer, each handed to `visit` with whether it is an argument.
template <class Visit>
void each_record(Visit&& visit) {
  visit.template operator()<records::Command>(true);
  visit.template operator()<staff::StaffUpsert>(true);
  visit.template operator()<records::Event>(false);
  visit.template operator()<app::printing::SystemPrinterInfo>(false);
  visit.template operator()<app::usb::UsbDeviceInfo>(false);
  visit.template operator()<app::serial::SerialPortInfo>(false);
  visit.template operator()<app::scale::HidScaleInfo>(false);
  visit.template operator()<app::runtime::DeviceProfile>(false);
  visit.template operator()<storage::DatabaseStats>(false);
  visit.template operator()<engine::DevicePolicy>(false);
  visit.template operator()<engine::DevicePayments>(false);
  visit.template operator()<engine::DeviceView>(false);
  visit.template operator()<engine::JoinRequestView>(false);
  visit.template operator()<engine::JoinRequestStatus>(false);
  visit.template operator()<app::commands::JoinAsk>(false);
  visit.template operator()<app::commands::JoinOutcome>(false);
  visit.template operator()<app::commands::RejoinResult>(false);
  visit.template operator()<engine::MintedPairingCode>(false);
  visit.template operator()<engine::CloseQueueRow>(false);
  visit.template operator()<records::B2bEnqueueRequest>(true);
  visit.template operator()<records::B2bDocumentFilter>(true);
  visit.template operator()<records::B2bAnswerRequest>(true);
  visit.template operator()<records::B2bDocumentRow>(false);
  visit.template operator()<records::B2bHistoryEntry>(false);
  visit.template operator()<records::B2bSellerCount>(false);
  visit.template operator()<records::B2bAnswerRow>(false);
  visit.template operator()<records::EmailEnqueueRequest>(true);
  visit.template operator()<records::EmailOutboxFilter>(true);
  visit.template operator()<records::EmailOutboxRow>(false);
  visit.template operator()<records::EmailOutboxJob>(false);
  visit.template operator()<app::email::EmailHttpRequest>(true);
  visit.template operator()<app::email::EmailHttpResponse>(false);
  visit.template operator()<app::email::SmtpConfig>(true);
  visit.template operator()<app::email::SmtpMessage>(true);
  visit.template operator()<app::email::SmtpSendResult>(false);
  visit.template operator()<queries::ShelfLabelBinding>(false);
  visit.template operator()<engine::ShelfLabelStanding>(false);
  visit.template operator()<engine::IntakeListingsStanding>(false);
  visit.template operator()<engine::ShelfLabelLocateAnswer>(false);
  visit.template operator()<app::shelf_labels::CloudSession>(false);
  visit.template operator()<engine::split::OrderTypeChangePreview>(false);
  visit.template operator()<engine::DisplayFocus>(false);
  visit.template operator()<engine::DisplayScroll>(false);
  visit.template operator()<engine::DisplayShowing>(false);
  visit.template operator()<app::commands::SubmitOutcome>(false);
  visit.template operator()<app::commands::SecondScreenInfo>(false);
  visit.template operator()<app::commands::IntakeEnrolled>(false);
  visit.template operator()<app::commands::IntakeSessionAnswer>(false);
  visit.template operator()<app::runtime::MasterInfo>(false);
  visit.template operator()<app::runtime::LanStatus>(false);
  visit.template operator()<app::runtime::AgentStatus>(false);
  visit.template operator()<app::network_facts::LanDiagnosis>(false);
  visit.template operator()<cameras::CameraHttpRequest>(true);
  visit.template operator()<cameras::CameraHttpResponse>(false);
  visit.template operator()<rtsp::RtspRequest>(true);
  visit.template operator()<rtsp::RtspResponse>(false);
  visit.template operator()<restreamer::StreamRequest>(true);
  visit.template operator()<restreamer::RestreamerStatus>(false);
  visit.template operator()<cameras::CameraFrame>(false);
  visit.template operator()<cameras::CameraStreamPlan>(false);
  visit.template operator()<app::discovery::DiscoveredMaster>(false);
  visit.template operator()<engine::ConnectedDevice>(false);
  visit.template operator()<probe::ProbedMaster>(false);
  visit.template operator()<app::telemetry::InstallIdentity>(false);
  visit.template operator()<app::updater::UpdateCheck>(false);
  visit.template operator()<queries::Sizes>(false);
  visit.template operator()<offline::OfflineOrderView>(false);
  visit.template operator()<config::KioskConfig>(false);
  visit.template operator()<records::KioskPauseView>(false);
  visit.template operator()<records::KioskMaintenanceLatest>(false);
  visit.template operator()<app::kiosk_lock::KioskDeviceFacts>(false);
  visit.template operator()<config::LoyaltyProgram>(false);
  visit.template operator()<records::CustomerListView>(false);
  visit.template operator()<records::CustomerActivityView>(false);
  visit.template operator()<records::CustomerErasurePreview>(false);
  visit.template operator()<records::CustomerOrderDue>(false);
  visit.template operator()<records::CustomerOrderSummary>(false);
  visit.template operator()<records::CustomerSyncRecord>(true);
  visit.template operator()<records::CustomerSyncMerged>(true);
  visit.template operator()<records::CustomerSyncErased>(true);
  visit.template operator()<records::LoyaltyMemberView>(false);
  visit.template operator()<records::LoyaltyLedgerRow>(false);
  visit.template operator()<records::LoyaltyExpiryNotice>(false);
  visit.template operator()<records::LoyaltySettledHold>(false);
  visit.template operator()<records::LoyaltyMemberChange>(true);
  visit.template operator()<records::LoyaltyEntryChange>(true);
  visit.template operator()<loyalty_reads::LoyaltyReceiptRow>(false);
  visit.template operator()<permissions::RoleGrants>(false);
  visit.template operator()<permissions::ServedRole>(false);
  visit.template operator()<projection::RebuildReport>(false);
  visit.template operator()<queries::CheckView>(false);
  visit.template operator()<queries::DailyCloseView>(false);
  visit.template operator()<queries::DaySummaryView>(false);
  visit.template operator()<queries::EventSearchResult>(false);
  visit.template operator()<queries::EventTypeCount>(false);
  visit.template operator()<queries::KdsTicketView>(false);
  visit.template operator()<queries::KitchenPrintMiss>(false);
  visit.template operator()<queries::MoneyStampRow>(false);
  visit.template operator()<queries::OpenOrderRow>(false);
  visit.template operator()<queries::OpenOrdersSummary>(false);
  visit.template operator()<queries::OrderDeliveryView>(false);
  visit.template operator()<queries::OrderEventView>(false);
  visit.template operator()<queries::OrderListRow>(false);
  visit.template operator()<queries::OrderSearchResult>(false);
  visit.template operator()<queries::OrderTicketView>(false);
  visit.template operator()<queries::PreOrderProductionRow>(false);
  visit.template operator()<queries::PreOrderView>(false);
  visit.template operator()<queries::ReservationView>(false);
  visit.template operator()<queries::OrderView>(false);
  visit.template operator()<queries::RegisterSessionRow>(false);
  visit.template operator()<queries::RegisterView>(false);
  visit.template operator()<queries::ShiftView>(false);
  visit.template operator()<queries::StaffView>(false);
  visit.template operator()<queries::ReportDayRow>(false);
  visit.template operator()<queries::ReportRevenueRow>(false);
  visit.template operator()<queries::ReportPaymentRow>(false);
  visit.template operator()<queries::ReportHourRow>(false);
  visit.template operator()<queries::TipsDayRow>(false);
  visit.template operator()<queries::ReportItemRow>(false);
  visit.template operator()<queries::ReportItemDayRow>(false);
  visit.template operator()<queries::ReportStaffRow>(false);
  visit.template operator()<queries::HoursDayRow>(false);
  visit.template operator()<queries::LabourShiftRow>(false);
  visit.template operator()<queries::ServiceTimeRow>(false);
  visit.template operator()<queries::TableTurnRow>(false);
  visit.template operator()<queries::OccupancyRow>(false);
  visit.template operator()<records::ExternalDeliveryAddress>(false);
  visit.template operator()<queries::ExternalOrderView>(false);
  visit.template operator()<queries::ExternalOfferCountRow>(false);
  visit.template operator()<queries::PlatformOrderRow>(false);
  visit.template operator()<queries::PlatformItemRow>(false);
  visit.template operator()<stock::StockUnitView>(false);
  visit.template operator()<stock::StockMovementView>(false);
  visit.template operator()<stock::StockSaleView>(false);
  visit.template operator()<stock::StockReservationView>(false);
  visit.template operator()<stock::SupplyUsageView>(false);
  visit.template operator()<stock::DeliveryItems>(false);
  visit.template operator()<records::PurchasingView>(false);
  visit.template operator()<records::PurchasingOutboxItem>(false);
  visit.template operator()<records::PurchasingSupplierChange>(true);
  visit.template operator()<records::PurchasingOrderChange>(true);
  visit.template operator()<records::PurchasingRequestChange>(true);
  visit.template operator()<records::PurchasingRequestAck>(true);
  visit.template operator()<records::PurchasingReceiptAck>(true);
  visit.template operator()<backup::BackupFile>(false);
  visit.template operator()<storage::ClearOutcome>(false);
  visit.template operator()<offsite::QueuedBuild>(false);
  visit.template operator()<offsite::OffsiteRunReport>(false);
  visit.template operator()<offsite::OffsiteStatus>(false);
  visit.template operator()<offsite::OffsiteArchive>(false);
  visit.template operator()<offsite::OffsiteDestination>(false);
}

template <class Names>
std::string union_of(const Names& names) {
  std::string out;
  for (std::string_view name : names) out += (out.empty() ? "\"" : " | \"") + std::string(name) + "\"";
  return out;
}

// What a page sends as the payload of a kind.
template <class P>
std::string command_payload(RecordTypes& types) {
  if constexpr (std::is_same_v<P, engine::NotBuilt>) {
    return "never";  // refused whatever it carries
  } else if constexpr (std::is_same_v<P, engine::NoPayload>) {
    return "Record<string, never>";
  } else {
    return types.input_name_of<P>();
  }
}

// What a page reads as the payload of an event type.
template <class P>
std::string event_payload(RecordTypes& types) {
  if constexpr (std::is_same_v<P, projection::Unrecorded>) {
    return "unknown";
  } else {
    return types.name_of<P>();
  }
}

// A stored settings document as a page reads it: keys its reader may miss are optional.
template <class V>
std::string setting_document(RecordTypes& types) {
  if constexpr (is_vector<V>::value) {
    if constexpr (records::DescribedRecord<typename V::value_type>)
      return types.input_name_of<typename V::value_type>() + "[]";
    else
      return types.form_of<V>();
  } else if constexpr (records::DescribedRecord<V>) {
    return types.input_name_of<V>();
  } else {
    return types.form_of<V>();
  }
}

// The same document as the engine's reader answers it: the record written out, defaults filled in.
template <class V>
std::string read_document(RecordTypes& types) {
  if constexpr (is_vector<V>::value) {
    if constexpr (records::DescribedRecord<typename V::value_type>)
      return types.name_of<typename V::value_type>() + "[]";
    else
      return types.form_of<V>();
  } else if constexpr (records::DescribedRecord<V>) {
    return types.name_of<V>();
  } else {
    return types.form_of<V>();
  }
}

std::string member(std::string_view key, const std::string& type) {
  return "  \"" + std::string(key) + "\": " + type + ";\n";
}

// The stored event's record is declared as StoredEvent; Event is the union of the listed types,
// each with its own payload, so that testing `type` narrows `payload`.
constexpr std::string_view kStoredEvent = "StoredEvent";

void declare_contract(RecordTypes& types) {
  std::string commands, events, settings;
  engine::each_command_kind([&](const auto& row) {
    using P = typename std::remove_cvref_t<decltype(row)>::Payload;
    commands += member(row.entry.kind, command_payload<P>(types));
  });
  projection::each_event_type([&](const auto& row) {
    using P = typename std::remove_cvref_t<decltype(row)>::Payload;
    events += member(row.type, event_payload<P>(types));
  });
  std::string read;
  config::each_setting_document([&]<class V>(std::string_view key) {
    settings += member(key, setting_document<V>(types));
    read += "  \"" + std::string(key) + "\"?: " + read_document<V>(types) + " | null;\n";
  });
  types.declare_as("CommandPayloads", "{\n" + commands + "}");
  types.declare_as("EventPayloads", "{\n" + events + "}");
  std::string scalars;
  config::each_setting_scalar([&]<class V>(std::string_view key) {
    scalars += member(key, types.form_of<V>());
    read += "  \"" + std::string(key) + "\"?: " + types.form_of<V>() + " | null;\n";
  });
  types.declare_as("Settings", "{\n" + settings + "}");
  types.declare_as("SettingScalars", "{\n" + scalars + "}");
  types.declare_as("SettingsRead", "{\n" + read + "}");
  const std::string stored = types.declarations().at(types.name_of<records::Event>());
  types.declare_as(std::string(kStoredEvent), stored);
  types.declare_as("Event", "{ [K in keyof EventPayloads]: Omit<" + std::string(kStoredEvent) +
                                ", \"type\" | \"payload\"> & { type: K; payload: EventPayloads[K] } }[keyof EventPayloads]");
}

std::string record_types() {
  RecordTypes types;
  each_record([&]<class T>(bool argument) { types.add<T>(argument); });
  declare_contract(types);

  // The failure every command may answer: a tagged union the codec does not describe.
  const std::string rejection = types.name_of<records::Rejection>();
  types.declare_as("CommandFailure",
                   "{ kind: \"rejected\"; rejection: " + rejection + " } | { kind: \"internal\"; message: string }");
  // The fixed sets and the bare answers named by a set of words, from their C++ name lists.
  types.declare_as("Permission", union_of(kPermissionIds));
  types.declare_as("KioskPower", union_of(records::shape_of<app::KioskPower>.names));
  types.declare_as("PinVerdict", union_of(records::shape_of<app::PinVerdict>.names));
  // The print commands' tagged values, which the codec does not describe.
  types.declare_as("Align", union_of(records::shape_of<app::printing::Align>.names));
  types.declare_as("QrEcc", union_of(records::shape_of<app::printing::QrEcc>.names));
  types.declare_as("PrintOp", app::printing::kPrintOpTs);
  types.declare_as("PrinterTarget", app::printing::kPrinterTargetTs);
  // The back office's changes and acknowledgements: tagged by "kind" beside their own keys.
  types.declare_as("PurchasingSyncChange",
                   "({ kind: \"supplier\" } & PurchasingSupplierChangeInput) | ({ kind: \"order\" } & "
                   "PurchasingOrderChangeInput) | ({ kind: \"request\" } & PurchasingRequestChangeInput)");
  types.declare_as("CustomerSyncChange",
                   "({ kind: \"record\" } & CustomerSyncRecordInput) | ({ kind: \"merged\" } & "
                   "CustomerSyncMergedInput) | ({ kind: \"erased\" } & CustomerSyncErasedInput)");
  types.declare_as("LoyaltySyncChange",
                   "({ kind: \"member\" } & LoyaltyMemberChangeInput) | ({ kind: \"entry\" } & LoyaltyEntryChangeInput)");
  types.declare_as("PurchasingAck",
                   "({ kind: \"request\" } & PurchasingRequestAckInput) | ({ kind: \"receipt\" } & "
                   "PurchasingReceiptAckInput)");
  return "// Generated by app/tools/record_types.cpp from the records' descriptions: edit those.\n" +
         types.text();
}

// Each record written twice, optionals once absent and once set, as TypeScript that must satisfy
// the declared types: an extra key or a missing one fails the compiler.
std::string record_samples(const std::string& records_module) {
  RecordTypes types;
  std::string names;
  std::string body;
  int n = 0;
  each_record([&]<class T>(bool) {
    std::string name = types.name_of<T>();
    if constexpr (std::is_same_v<T, records::Event>) name = kStoredEvent;
    names += (names.empty() ? "" : ", ") + name;
    for (bool set : {false, true}) {
      T value{};
      fill(value, set);
      body += "export const sample" + std::to_string(n++) + " = " + records::to_text(value) + " satisfies " + name + ";\n";
    }
  });
  return "import type { " + names + " } from '" + records_module + "';\n" + body;
}

}  // namespace corvanto::tools

int main(int argc, char** argv) {
  const bool samples = argc == 4 && std::string(argv[1]) == "--samples";
  if (argc != 2 && !samples) {
    std::cerr << "usage: corvanto_record_types OUT.ts | --samples RECORDS_MODULE OUT.ts\n";
    return 2;
  }
  const std::string text = samples ? corvanto::tools::record_samples(argv[2]) : corvanto::tools::record_types();
  if (samples) argv[1] = argv[3];
  std::ifstream existing(argv[1], std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
  if (old == text) return 0;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  return out ? 0 : 1;
}
