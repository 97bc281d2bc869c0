// Printers, the cash drawer, scanners, scales and keyboards.
//
// The print commands run as tasks, so a slow or unreachable printer never holds the window's
// thread. Training belongs to the device: its profile is read on every call, and a training
// device prints a banner first, kicks no drawer and prints no labels.
#include <fmt/format.h>

#include "document_print/document_print.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "hardware/printing/ops.hpp"
#include "hardware/printing/printing.hpp"
#include "hardware/keyboard/keyboard.hpp"
#include "hardware/scale/scale.hpp"
#include "hardware/serial/serial.hpp"
#include "hardware/usb/usb.hpp"
#include "images/images.hpp"
#include "runtime/profile.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::commands {

namespace {

using printing::PrintOp;

CommandFailure bad_argument(const CallContext& call, std::string_view key, const std::string& message) {
  return CommandFailure::internal(fmt::format("invalid args `{}` for command `{}`: {}", key, call.entry.name, message));
}

bool in_training(const AppState& state) {
  const auto profile = runtime::load_profile(state.data_dir);
  return profile && profile->training.has_value();
}

Outcome device_outcome(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(CommandFailure::internal(done.error()));
  return Json(nullptr);
}

std::expected<printing::PrinterTarget, CommandFailure> target_of(const CallContext& call, const Json& value) {
  auto target = printing::read_target(value);
  if (!target) return std::unexpected(bad_argument(call, "target", target.error()));
  return std::move(*target);
}

printing::Bytes bytes_of(const Json& list) { return list.get<printing::Bytes>(); }

// The banner a training copy starts with, then the operations less every drawer kick.
std::vector<PrintOp> training_ops(std::vector<PrintOp> ops) {
  std::vector<PrintOp> out{
      printing::TextOp{"TRAINING", true, std::vector<std::uint8_t>{2, 2}, printing::Align::center},
      printing::TextOp{"NOT A RECEIPT", true, std::nullopt, printing::Align::center},
      printing::FeedOp{1},
  };
  for (auto& op : ops)
    if (!std::holds_alternative<printing::DrawerKickOp>(op)) out.push_back(std::move(op));
  return out;
}

}  // namespace

Outcome print_ops(CallContext& call) {
  const auto args = PrintOpsArgs::of(call);
  auto target = target_of(call, args.target);
  if (!target) return std::unexpected(std::move(target.error()));
  auto ops = printing::read_ops(args.ops);
  if (!ops) return std::unexpected(bad_argument(call, "ops", ops.error()));
  if (in_training(call.state)) *ops = training_ops(std::move(*ops));
  return device_outcome(printing::print_job(*target, *ops));
}

Outcome print_label_job(CallContext& call) {
  const auto args = PrintLabelJobArgs::of(call);
  auto target = target_of(call, args.target);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto bytes = bytes_of(args.bytes);
  if (in_training(call.state)) return std::unexpected(CommandFailure::internal("a training copy prints no labels"));
  if (std::holds_alternative<printing::SystemTarget>(*target))
    return std::unexpected(CommandFailure::internal("a label printer is reached here over the network or USB"));
  return device_outcome(printing::send_raw(*target, bytes));
}

Outcome query_printer(CallContext& call) {
  const auto args = QueryPrinterArgs::of(call);
  auto target = target_of(call, args.target);
  if (!target) return std::unexpected(std::move(target.error()));
  auto answer = printing::query(*target, bytes_of(args.payload), args.timeout_ms);
  if (!answer) return std::unexpected(CommandFailure::internal(answer.error()));
  return Json(*answer);
}

Outcome open_cash_drawer(CallContext& call) {
  const auto args = OpenCashDrawerArgs::of(call);
  auto target = target_of(call, args.target);
  if (!target) return std::unexpected(std::move(target.error()));
  if (auto allowed = require_permission(call.state, args.actor_staff_id, Permission::CashMove, "opening the drawer");
      !allowed)
    return std::unexpected(std::move(allowed.error()));
  if (in_training(call.state))
    return std::unexpected(CommandFailure::rejected(
        records::Rejection::make(records::RejectionCode::IllegalState, "the drawer does not open in training")));
  return device_outcome(printing::open_cash_drawer(*target));
}

Outcome print_document(CallContext& call) {
  const auto args = PrintDocumentArgs::of(call);
  auto pdf = images::from_base64(args.base64);
  if (!pdf) return std::unexpected(CommandFailure::internal("document bytes are not valid base64"));
  return device_outcome(document_print::print_pdf_bytes(call.state.data_dir, *pdf, args.queue, args.title, args.media));
}

Outcome print_raster_export(CallContext& call) {
  const auto args = PrintRasterExportArgs::of(call);
  auto bytes = images::from_base64(args.base64);
  if (!bytes) return std::unexpected(CommandFailure::internal("raster bytes are not valid base64"));
  auto path = document_print::spool_asset(call.state.data_dir, document_print::raster_asset_name(*bytes), *bytes);
  if (!path) return std::unexpected(CommandFailure::internal(path.error()));
  return Json(util::utf8::lossy(path->string()));
}

Outcome list_usb_devices(CallContext&) {
  auto devices = usb::list_usb_devices();
  if (!devices) return std::unexpected(CommandFailure::internal(devices.error()));
  Json out = Json::array();
  for (const auto& d : *devices) out.push_back(records::to_json(d));
  return out;
}

Outcome list_system_printers(CallContext&) {
  auto printers = printing::list_system_printers();
  if (!printers) return std::unexpected(CommandFailure::internal(printers.error()));
  Json out = Json::array();
  for (const auto& p : *printers) out.push_back(records::to_json(p));
  return out;
}

// --- Serial barcode scanners -----------------------------------------------------------------

Outcome list_serial_ports(CallContext&) {
  auto ports = serial::list_serial_ports();
  if (!ports) return std::unexpected(CommandFailure::internal(ports.error()));
  Json out = Json::array();
  for (const auto& p : *ports) out.push_back(records::to_json(p));
  return out;
}

// Every scan and port error goes to every window.
Outcome open_serial_scanner(CallContext& call) {
  const auto args = OpenSerialScannerArgs::of(call);
  Shell* shell = call.shell;
  return device_outcome(serial::process_scanners().open(
      args.path, args.baud, args.idle_ms, [shell](std::string_view event, const Json& payload) {
        if (shell) shell->emit(event, payload, std::nullopt);
      }));
}

Outcome close_serial_scanner(CallContext& call) {
  serial::process_scanners().close(CloseSerialScannerArgs::of(call).path);
  return Json(nullptr);
}

// --- Scales ----------------------------------------------------------------------------------

Outcome list_hid_scales(CallContext&) {
  auto scales = scale::list_hid_scales();
  if (!scales) return std::unexpected(CommandFailure::internal(scales.error()));
  Json out = Json::array();
  for (const auto& s : *scales) out.push_back(records::to_json(s));
  return out;
}

// Every reading and the error of a scale that stopped answering go to every window.
Outcome open_scale(CallContext& call) {
  const auto args = OpenScaleArgs::of(call);
  Shell* shell = call.shell;
  return device_outcome(scale::process_scales().open(args.path, args.heartbeat_ms,
                                                     [shell](std::string_view event, const Json& payload) {
                                                       if (!shell) return false;
                                                       shell->emit(event, payload, std::nullopt);
                                                       return true;
                                                     }));
}

Outcome close_scale(CallContext& call) {
  scale::process_scales().close(CloseScaleArgs::of(call).path);
  return Json(nullptr);
}

// --- The on-screen keyboard ------------------------------------------------------------------

Outcome check_physical_keyboard(CallContext&) { return Json(keyboard::has_physical_keyboard()); }

Outcome toggle_virtual_keyboard(CallContext&) {
  keyboard::toggle_virtual_keyboard();
  return Json(nullptr);
}

}  // namespace corvanto::app::commands
