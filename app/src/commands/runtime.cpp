// The fiscal device's port: the page's driver hands over the frames as Base64 and gets the
// device's answers back the same way.
#include "fiscal_port/fiscal_port.hpp"
#include "handler_table.hpp"
#include "images/images.hpp"

namespace corvanto::app::commands {

namespace {

Outcome port_outcome(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(CommandFailure::internal(done.error()));
  return Json(nullptr);
}

}  // namespace

Outcome fiscal_port_open(CallContext& call) {
  const auto args = FiscalPortOpenArgs::of(call);
  return port_outcome(fiscal_port::open(fiscal_port::process_ports(), args.path, args.baud));
}

Outcome fiscal_port_close(CallContext& call) {
  fiscal_port::close(fiscal_port::process_ports(), FiscalPortCloseArgs::of(call).path);
  return Json(nullptr);
}

// Bad Base64 is refused before the port is looked at, so nothing half-decoded reaches the device.
Outcome fiscal_port_write(CallContext& call) {
  const auto args = FiscalPortWriteArgs::of(call);
  const auto bytes = images::from_base64(args.base64);
  if (!bytes) return std::unexpected(CommandFailure::internal("frame bytes are not valid base64"));
  return port_outcome(fiscal_port::write(fiscal_port::process_ports(), args.path, *bytes));
}

Outcome fiscal_port_read(CallContext& call) {
  const auto args = FiscalPortReadArgs::of(call);
  auto bytes = fiscal_port::read(fiscal_port::process_ports(), args.path, args.timeout_ms);
  if (!bytes) return std::unexpected(CommandFailure::internal(bytes.error()));
  return Json(images::to_base64(*bytes));
}

}  // namespace corvanto::app::commands
