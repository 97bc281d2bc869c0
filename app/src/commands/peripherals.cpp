// Printers, the cash drawer, scanners, scales and keyboards.
//
// The print commands run as tasks, so a slow or unreachable printer never holds the window's
// thread. Training belongs to the device: its profile is read on every call, and a training
// device prints a banner first, kicks no drawer and prints no labels.
#include <fmt/format.h>

#include "config/printers.hpp"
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
#include "master.hpp"
#include "runtime/profile.hpp"
#include "util/utf8.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace {

using printing::PrintOp;

// Words the failure as `record_arg` does, so the page sees one form for every malformed argument:
// key `ops` on an entry named `print_ops` gives "invalid args `ops` for command `print_ops`: " and
// then the message.
CommandFailure bad_argument(const CallContext& call, std::string_view key, const std::string& message) {
  return CommandFailure::internal(fmt::format("invalid args `{}` for command `{}`: {}", key, call.entry.name, message));
}

// False both when no profile loads and when the loaded one has no training part. Nothing is
// cached, so a profile changed on disk counts from the next command on.
bool in_training(const AppState& state) {
  const auto profile = runtime::load_profile(state.data_dir);
  return profile && profile->training.has_value();
}

// The device's own error text reaches the page unchanged, unlike a database failure, which is
// logged and hidden. Success has nothing to tell and answers null.
Outcome device_outcome(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(CommandFailure::internal(done.error()));
  return Json(nullptr);
}

// What one kind of device finds attached, or why it could not look.
template <class Found>
Outcome listing(const Found& found) {
  if (!found) return std::unexpected(CommandFailure::internal(found.error()));
  return AnswerText::of(*found);
}

// A refusal carries a code beside its text, while the internal failures in these handlers carry
// text alone.
CommandFailure printer_refusal(records::RejectionCode code, std::string message) {
  return CommandFailure::rejected(records::Rejection::make(code, std::move(message)));
}

// Where a saved printer is reached, as the pages' printer settings decide it; none while it
// lacks an address or its ids.
std::optional<printing::PrinterTarget> target_of_printer(const corvanto::config::Printer& printer) {
  // Trimmed first, so an address of white space only counts as missing and "  bar " is reached as
  // "bar".
  const std::string address = printer.address ? std::string(util::utf8::trim(*printer.address)) : std::string();
  // A missing port is filled in here, before any comparison: a printer saved without one equals a
  // given target on the same host with port 9100.
  if (printer.transport == "network" && !address.empty())
    return printing::NetworkTarget{address, printer.port.value_or(9100)};
  // Both ids must be present, since one alone does not pick out a device; the test is for
  // presence, so an id of 0 still counts.
  if (printer.transport == "usb" && printer.vendor_id && printer.product_id)
    return printing::UsbTarget{*printer.vendor_id, *printer.product_id};
  // For this transport the address field holds the system printer's name, not a network address.
  if (printer.transport == "local" && !address.empty()) return printing::SystemTarget{address};
  // Also the end for an unknown transport. `printer_of` refuses such a printer when it is named by
  // id and passes over it when comparing targets.
  return std::nullopt;
}

// Compares targets as written, without resolving names: one printer given once by host name and
// once by number counts as two. The kinds are compared first because `std::get` on `b` throws when
// it holds another alternative than `a`.
bool same_target(const printing::PrinterTarget& a, const printing::PrinterTarget& b) {
  if (a.index() != b.index()) return false;
  if (const auto* n = std::get_if<printing::NetworkTarget>(&a)) {
    const auto& m = std::get<printing::NetworkTarget>(b);
    return n->host == m.host && n->port == m.port;
  }
  if (const auto* u = std::get_if<printing::UsbTarget>(&a)) {
    const auto& v = std::get<printing::UsbTarget>(b);
    return u->vendor_id == v.vendor_id && u->product_id == v.product_id;
  }
  // Reached by elimination: neither network nor USB leaves the system printer. A further kind of
  // target needs its own branch above, or this `std::get` throws.
  return std::get<printing::SystemTarget>(a).name == std::get<printing::SystemTarget>(b).name;
}

// Reads the list afresh for each command. The runtime and database locks are let go on return, so
// the caller may wait on the network afterwards without holding up other commands.
std::expected<std::vector<corvanto::config::Printer>, CommandFailure> saved_printers(CallContext& call) {
  std::vector<corvanto::config::Printer> saved;
  auto read = with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    auto all = corvanto::config::printers(c);
    if (!all) return std::unexpected(std::move(all.error()));
    // The read frame hands back only an answer for the page, so the typed list leaves through this
    // capture and the null below merely marks success.
    saved = std::move(*all);
    return Json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return saved;
}

// A printer a page names is a saved one, by its id: bytes go nowhere a page chose. Only a
// hardware.write holder signed in on the till may try a printer that is not saved yet, and
// never one on this computer or a link-local address unless it is saved: those are the
// program's own services and the network's neighbours, not printers.
std::expected<printing::PrinterTarget, CommandFailure> printer_of(CallContext& call,
                                                                  const std::optional<std::string>& printer_id,
                                                                  const Json& target) {
  // Needed on both paths: to find the printer an id names, and to see whether a given target is
  // one already saved.
  auto saved = saved_printers(call);
  if (!saved) return std::unexpected(std::move(saved.error()));
  // An id wins: when both are given, the target is not even read.
  if (printer_id) {
    const auto found = std::ranges::find(*saved, *printer_id, &corvanto::config::Printer::id);
    if (found == saved->end())
      return std::unexpected(printer_refusal(records::RejectionCode::NotFound,
                                             fmt::format("no printer {} is saved", *printer_id)));
    // A known printer without a usable address is refused as Invariant, so the page can tell it
    // from an id that is not saved at all.
    auto reached = target_of_printer(*found);
    if (!reached)
      return std::unexpected(printer_refusal(records::RejectionCode::Invariant,
                                             fmt::format("{} has no address yet", found->name)));
    return std::move(*reached);
  }
  // A caller that passes a null target, as `open_cash_drawer` does, can therefore reach saved
  // printers only.
  if (target.is_null()) return std::unexpected(bad_argument(call, "printerId", "a printer id or a target is needed"));
  auto given = printing::read_target(target);
  if (!given) return std::unexpected(bad_argument(call, "target", given.error()));
  // Stands before the comparison with the saved list, so another window must name a saved printer
  // by its id; a target equal to a saved one does not help it.
  if (call.window != "main")
    return std::unexpected(printer_refusal(records::RejectionCode::Forbidden, "this screen prints on saved printers only"));
  TRY(require_writer(call.state, call.window, Permission::HardwareWrite, "trying a printer that is not saved"));
  // A match returns before the address check below, which is how a printer saved on this computer
  // or at a link-local address stays usable.
  if (std::ranges::any_of(*saved, [&](const corvanto::config::Printer& p) {
        const auto reached = target_of_printer(p);
        return reached && same_target(*reached, *given);
      }))
    return std::move(*given);
  // Only a network target has a host to check; USB and system targets are complete as given.
  auto* net = std::get_if<printing::NetworkTarget>(&*given);
  if (!net) return std::move(*given);
  auto endpoint = printing::resolve(net->host, net->port);
  if (!endpoint) return std::unexpected(CommandFailure::internal(printing::map_err(printing::PrinterError::io(endpoint.error()))));
  // Judged on the resolved endpoint, not the typed name, so a name that leads back to this
  // computer is caught too.
  if (printing::is_own_or_neighbour(*endpoint))
    return std::unexpected(printer_refusal(
        records::RejectionCode::Forbidden,
        fmt::format("{} is this computer or a link-local address: save the printer first", net->host)));
  // The address checked is the one used: a name that resolves anew could lead elsewhere.
  net->host = endpoint->ip;
  // `net` points into `given`, so the target returned already holds the resolved host; its port is
  // as the page gave it.
  return std::move(*given);
}

// The pictures of image operations, read from the print spool where the program put them.
std::expected<void, CommandFailure> read_pictures(CallContext& call, std::vector<PrintOp>& ops) {
  // Fills the pictures in place and stops at the first that cannot be read. The operations before
  // it keep theirs, but the caller then drops the whole list.
  for (auto& op : ops) {
    auto* image = std::get_if<printing::ImageOp>(&op);
    if (!image) continue;
    auto picture = document_print::read_spooled_asset(call.state.data_dir, image->path);
    if (!picture) return std::unexpected(CommandFailure::internal("Input error: " + picture.error()));
    image->picture = std::move(*picture);
  }
  return {};
}

printing::Bytes bytes_of(const Json& list) { return list.get<printing::Bytes>(); }

// The banner a training copy starts with, then the operations less every drawer kick.
std::vector<PrintOp> training_ops(std::vector<PrintOp> ops) {
  // The banner is three operations, so a list of text, drawer kick and image comes out as five:
  // the banner, the text and the image.
  std::vector<PrintOp> out{
      printing::TextOp{"TRAINING", true, std::vector<std::uint8_t>{2, 2}, printing::Align::center},
      printing::TextOp{"NOT A RECEIPT", true, std::nullopt, printing::Align::center},
      printing::FeedOp{1},
  };
  // A kick can sit among ordinary print operations, so refusing the `open_cash_drawer` command
  // alone would not keep the drawer shut.
  for (auto& op : ops)
    if (!std::holds_alternative<printing::DrawerKickOp>(op)) out.push_back(std::move(op));
  return out;
}

}  // namespace

// Everything that can be refused is settled before the job starts: the operations are read, the
// printer chosen, the pictures loaded and the training changes made. A failure in any of these
// prints nothing.
Outcome print_ops(CallContext& call) {
  const auto args = PrintOpsArgs::of(call);
  auto ops = printing::read_ops(args.ops);
  if (!ops) return std::unexpected(bad_argument(call, "ops", ops.error()));
  auto target = printer_of(call, args.printer_id, args.target);
  if (!target) return std::unexpected(std::move(target.error()));
  // Loaded ahead of the job, so a missing picture stops it whole instead of leaving half a receipt
  // on paper.
  if (auto read = read_pictures(call, *ops); !read) return std::unexpected(std::move(read.error()));
  if (in_training(call.state)) *ops = training_ops(std::move(*ops));
  return device_outcome(printing::print_job(*target, *ops));
}

Outcome print_label_job(CallContext& call) {
  const auto args = PrintLabelJobArgs::of(call);
  auto target = printer_of(call, args.printer_id, args.target);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto bytes = bytes_of(args.bytes);
  // Comes after the choice of printer, so an unknown or unreachable printer is reported first,
  // even in training.
  if (in_training(call.state)) return std::unexpected(CommandFailure::internal("a training copy prints no labels"));
  // The label bytes go out raw over the network or USB, so a system printer is turned away before
  // `send_raw` sees it.
  if (std::holds_alternative<printing::SystemTarget>(*target))
    return std::unexpected(CommandFailure::internal("a label printer is reached here over the network or USB"));
  return device_outcome(printing::send_raw(*target, bytes));
}

// The printer is chosen under the same rules as for a print, so querying one that is not saved
// also needs the main window and the hardware.write permission.
Outcome query_printer(CallContext& call) {
  const auto args = QueryPrinterArgs::of(call);
  auto target = printer_of(call, args.printer_id, args.target);
  if (!target) return std::unexpected(std::move(target.error()));
  auto answer = printing::query(*target, bytes_of(args.payload), args.timeout_ms);
  if (!answer) return std::unexpected(CommandFailure::internal(answer.error()));
  return Json(*answer);
}

Outcome open_cash_drawer(CallContext& call) {
  const auto args = OpenCashDrawerArgs::of(call);
  // The permission is checked for the staff id in the arguments, before the printer list is read.
  TRY(require_permission(call.state, args.actor_staff_id, Permission::CashMove, "opening the drawer"));
  auto target = printer_of(call, args.printer_id, Json(nullptr));
  if (!target) return std::unexpected(std::move(target.error()));
  // In `print_ops` a kick is dropped quietly because the rest still prints; here the kick is the
  // whole request, so the page is told why nothing happened.
  if (in_training(call.state))
    return std::unexpected(CommandFailure::rejected(
        records::Rejection::make(records::RejectionCode::IllegalState, "the drawer does not open in training")));
  return device_outcome(printing::open_cash_drawer(*target));
}

Outcome print_document(CallContext& call) {
  const auto args = PrintDocumentArgs::of(call);
  // Decoded in full first, so malformed Base64 fails here and no part of a document is handed on
  // for printing.
  auto pdf = images::from_base64(args.base64);
  if (!pdf) return std::unexpected(CommandFailure::internal("document bytes are not valid base64"));
  return device_outcome(document_print::print_pdf_bytes(call.state.data_dir, *pdf, args.queue, args.title, args.media));
}

// Prints nothing itself: it stores the decoded picture in the spool under a name worked out from
// its bytes and answers with the path.
Outcome print_raster_export(CallContext& call) {
  const auto args = PrintRasterExportArgs::of(call);
  auto bytes = images::from_base64(args.base64);
  if (!bytes) return std::unexpected(CommandFailure::internal("raster bytes are not valid base64"));
  auto path = document_print::spool_asset(call.state.data_dir, document_print::raster_asset_name(*bytes), *bytes);
  if (!path) return std::unexpected(CommandFailure::internal(path.error()));
  // A path may hold bytes that are not UTF-8, which JSON text cannot carry, hence the lossy
  // conversion.
  return Json(util::utf8::lossy(path->string()));
}

Outcome list_usb_devices(CallContext&) { return listing(usb::list_usb_devices()); }

Outcome list_system_printers(CallContext&) { return listing(printing::list_system_printers()); }

// --- Serial barcode scanners -----------------------------------------------------------------

Outcome list_serial_ports(CallContext&) { return listing(serial::list_serial_ports()); }

// Every scan and port error goes to every window.
Outcome open_serial_scanner(CallContext& call) {
  const auto args = OpenSerialScannerArgs::of(call);
  // Scans arrive after this command has returned, when `call` may be gone, so the callback
  // captures the shell pointer by value and nothing else.
  Shell* shell = call.shell;
  return device_outcome(serial::process_scanners().open(
      args.path, args.baud, args.idle_ms, [shell](std::string_view event, const Json& payload) {
        // Without a shell there is no window to tell and the event is dropped; the empty last
        // argument names no single window.
        if (shell) shell->emit(event, payload, std::nullopt);
      }));
}

Outcome close_serial_scanner(CallContext& call) {
  // No result is looked at, so the null answer does not say whether a scanner was open on that
  // path.
  serial::process_scanners().close(CloseSerialScannerArgs::of(call).path);
  return Json(nullptr);
}

// --- Scales ----------------------------------------------------------------------------------

Outcome list_hid_scales(CallContext&) { return listing(scale::list_hid_scales()); }

// Every reading and the error of a scale that stopped answering go to every window.
Outcome open_scale(CallContext& call) {
  const auto args = OpenScaleArgs::of(call);
  Shell* shell = call.shell;
  // Unlike the scanner's callback, this one reports back: true when a shell took the event, false
  // when there was none.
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
  // No result is looked at here either: null means the toggle was asked for, not that the keyboard
  // is now showing.
  keyboard::toggle_virtual_keyboard();
  return Json(nullptr);
}

}  // namespace corvanto::app::commands
