// The devices, their pairing and the hardware they see.
#include "commands/devices.hpp"
#include "engine/close_queue.hpp"
#include "engine/devices/devices.hpp"
#include "hardware/printing/ops.hpp"
#include "hardware/scale/scale.hpp"
#include "hardware/serial/serial.hpp"
#include "hardware/usb/usb.hpp"
#include "records/device.hpp"
#include "runtime/profile.hpp"
#include "engine/staff/staff.hpp"
#include "storage/stats.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {

// Hands the device, pairing and hardware records to the walk one by one, and the walk either
// declares each as a TypeScript type or, when it holds samples, writes two sample values of it.
void devices_records(RecordWalk& walk) {
  walk.record<records::Command>(true);
  walk.record<staff::StaffUpsert>(true);
  // Declared here under its own record name; declare_contract, run after the walk, copies that
  // body to StoredEvent and then puts the union of listed event types in its place. Samples are
  // therefore checked against StoredEvent.
  walk.record<records::Event>(false);
  walk.record<app::printing::SystemPrinterInfo>(false);
  walk.record<app::usb::UsbDeviceInfo>(false);
  walk.record<app::serial::SerialPortInfo>(false);
  walk.record<app::scale::HidScaleInfo>(false);
  walk.record<app::runtime::DeviceProfile>(false);
  walk.record<storage::DatabaseStats>(false);
  walk.record<engine::DevicePolicy>(false);
  walk.record<engine::DevicePayments>(false);
  walk.record<engine::DeviceView>(false);
  walk.record<engine::JoinRequestView>(false);
  walk.record<engine::JoinRequestStatus>(false);
  walk.record<app::commands::JoinAsk>(false);
  walk.record<app::commands::JoinOutcome>(false);
  walk.record<app::commands::RejoinResult>(false);
  walk.record<engine::MintedPairingCode>(false);
  walk.record<engine::CloseQueueRow>(false);
}

}  // namespace corvanto::tools
