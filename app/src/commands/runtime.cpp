// The fiscal device's port: the page's driver hands over the frames as Base64 and gets the
// device's answers back the same way.
#include <fmt/format.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "fiscal_port/fiscal_port.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "images/images.hpp"
#include "master.hpp"
#include "secret_store.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace {

Outcome port_outcome(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(CommandFailure::internal(done.error()));
  return Json(nullptr);
}

CommandFailure port_refusal(records::RejectionCode code, std::string message) {
  return CommandFailure::rejected(records::Rejection::make(code, std::move(message)));
}

// The port the venue saved for its register, "" when it saved none.
std::expected<std::string, CommandFailure> saved_fiscal_port(CallContext& call) {
  auto stored = with_device_conn(call.state, answering([](SQLite::Database& c) { return corvanto::config::read(c, corvanto::config::row::fiscal_device); }));
  if (!stored) return std::unexpected(std::move(stored.error()));
  const Json value = stored->json();
  return value.is_string() ? fiscal_port::saved_port(value.get<std::string>()) : std::string();
}

// Bytes reach a fiscal line only from someone signed in on this window, and only on the port the
// venue saved for its register; a fiscal.write holder may try another (the fiscal tab's test of
// a register not saved yet).
std::expected<void, CommandFailure> may_use_line(CallContext& call, const std::string& path) {
  auto actor = require_actor(call.state, call.window);
  if (!actor) return std::unexpected(std::move(actor.error()));
  if (!*actor)
    return std::unexpected(port_refusal(records::RejectionCode::Unauthenticated, std::string(kSignInFirst)));
  auto saved = saved_fiscal_port(call);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!saved->empty() && *saved == path) return {};
  TRY(require_permission(call.state, **actor, Permission::FiscalWrite, "using a port other than the fiscal register's"));
  return {};
}

}  // namespace

Outcome fiscal_port_open(CallContext& call) {
  const auto args = FiscalPortOpenArgs::of(call);
  if (auto allowed = may_use_line(call, args.path); !allowed) return std::unexpected(std::move(allowed.error()));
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
  if (auto allowed = may_use_line(call, args.path); !allowed) return std::unexpected(std::move(allowed.error()));
  return port_outcome(fiscal_port::write(fiscal_port::process_ports(), args.path, *bytes));
}

Outcome fiscal_port_read(CallContext& call) {
  const auto args = FiscalPortReadArgs::of(call);
  auto bytes = fiscal_port::read(fiscal_port::process_ports(), args.path, args.timeout_ms);
  if (!bytes) return std::unexpected(CommandFailure::internal(bytes.error()));
  return Json(images::to_base64(*bytes));
}

// The password goes only to the port the venue saved for its register, so no page can steer it
// onto a line of its own choosing; the answer, like every refusal here, never carries it.
Outcome fiscal_port_open_receipt(CallContext& call) {
  const auto args = FiscalPortOpenReceiptArgs::of(call);
  auto saved = saved_fiscal_port(call);
  if (!saved) return std::unexpected(std::move(saved.error()));
  const std::string& port = *saved;
  if (port.empty() || port != args.path)
    return std::unexpected(port_refusal(records::RejectionCode::Forbidden,
                                   fmt::format("{} is not the fiscal register's saved port", args.path)));
  auto held = call.state.secrets().get(kFiscalOperatorPassword);
  if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
  if (!held->has_value() || !(*held)->is_string() || (*held)->get_ref<const std::string&>().empty())
    return std::unexpected(port_refusal(records::RejectionCode::Invariant,
                                   "the fiscal register's operator password is not set — enter it on the fiscal tab"));
  auto frame = fiscal_port::open_receipt_frame(args.sequence, args.operator_number, (*held)->get_ref<const std::string&>());
  if (!frame) return std::unexpected(CommandFailure::internal(frame.error()));
  return port_outcome(fiscal_port::write(fiscal_port::process_ports(), args.path, *frame));
}

}  // namespace corvanto::app::commands
