#include "engine/dispatch.hpp"

#include "engine/labels.hpp"
#include "engine/timeclock.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/device_rights.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

using records::Command;
using records::Json;
using records::RefusalReason;
using records::RejectionCode;

EngineError not_available(const Command& command) {
  return reject(RejectionCode::IllegalState,
                fmt::format("command type {} is not available in this build", command.type));
}

namespace {

// The placeholder handler of each call shape. A kind is wired by putting its handler in place of
// one of these in its entry below.
constexpr Plain unavailable{[](SQLite::Database&, const Command& c) -> Result<Drafts> {
  return std::unexpected(not_available(c));
}};
constexpr auto unavailable_dated = Dated{
    [](SQLite::Database&, const Command& c, std::string_view) -> Result<Drafts> {
      return std::unexpected(not_available(c));
    }};
constexpr auto unavailable_flagged = [](SQLite::Database&, const Command& c,
                                        bool) -> Result<Drafts> {
  return std::unexpected(not_available(c));
};
constexpr auto unavailable_command_only =
    CommandOnly{[](const Command& c) -> Result<Drafts> { return std::unexpected(not_available(c)); }};

constexpr std::string_view orders = "orders";
constexpr std::string_view receive = "receive";
constexpr std::string_view count = "count";
constexpr std::string_view labels = "labels";
constexpr auto basket = BasketGuard::always;

// The order of this table is the order of the accepted kinds the main terminal announces.
constexpr std::array<DispatchEntry, 131> kTable{{
    {"order.open", unavailable_dated, orders},
    {"receipt.record_print", unavailable},
    {"order.request_bill", unavailable},
    {"kiosk.maintenance", unavailable_command_only},
    {"kiosk.pause", unavailable},
    {"kiosk.resume", unavailable},
    {"item.add", unavailable, {}, basket},
    {"item.void", unavailable, {}, basket},
    {"item.remove", unavailable, {}, basket},
    {"item.set_qty", unavailable, {}, basket},
    {"item.split", unavailable, {}, basket},
    {"item.set_modifiers", unavailable, {}, basket},
    {"item.note", unavailable, {}, basket},
    {"item.set_course", unavailable, {}, basket},
    {"order.update", unavailable, {}, BasketGuard::when_seating},
    {"order.transfer", unavailable},
    {"order.verify_age", unavailable},
    {"order.set_delivery", unavailable},
    {"order.dispatch", unavailable},
    {"order.mark_delivered", unavailable},
    {"order.set_tracking", unavailable},
    {"order.change_type", unavailable},
    {"order.set_rush", unavailable},
    {"order.correct_type", unavailable_dated, orders},
    {"order.courier_book", unavailable},
    {"order.courier_update", unavailable},
    {"order.add_external_items", unavailable},
    {"order.void", unavailable, {}, basket},
    {"order.write_off", unavailable, {}, basket},
    {"order.reopen", unavailable},
    {"discount.apply", unavailable, {}, basket},
    {"discount.remove", unavailable, {}, basket},
    {"item.comp", unavailable, {}, basket},
    {"order.send", unavailable, {}, basket},
    {"ticket.bump", unavailable},
    {"ticket.bump_item", unavailable},
    {"ticket.reweigh", unavailable},
    {"ticket.flag", unavailable},
    {"ticket.flag_clear", unavailable},
    {"ticket.revert", unavailable},
    {"ticket.recall", unavailable},
    {"ticket.report_print", unavailable},
    {"external_order.receive", unavailable},
    {"external_order.request_decision", unavailable_dated},
    {"external_order.request_ready_soon", unavailable},
    {"external_order.ready_soon_sent", Flagged{unavailable_flagged, true}},
    {"external_order.ready_soon_failed", Flagged{unavailable_flagged, false}},
    {"external_order.decision_failed", unavailable},
    {"external_order.accept", unavailable_dated},
    {"external_order.reject", unavailable},
    {"external_order.cancel", unavailable},
    {"external_order.request_cancel", unavailable},
    {"external_order.cancel_failed", unavailable},
    {"external_order.not_collect", unavailable},
    {"external_order.redact", unavailable},
    {"external_order.courier_assign", unavailable},
    {"external_order.set_prep_lead", unavailable},
    {"external_order.status_sync", unavailable},
    {"external_order.pick_claim", unavailable},
    {"external_order.pick_release", unavailable},
    {"external_order.pick_update", unavailable},
    {"register.open", unavailable},
    {"cash.move", unavailable},
    {"drawer.record_open", unavailable},
    {"training.start", unavailable},
    {"training.end", unavailable},
    {"purchasing.supplier_save", unavailable},
    {"purchasing.order_save", unavailable},
    {"purchasing.order_transition", unavailable},
    {"purchasing.receive", unavailable, receive},
    {"inventory.track", unavailable},
    {"inventory.update_unit", unavailable},
    {"inventory.untrack", unavailable},
    {"inventory.retrack", unavailable},
    {"inventory.receive", unavailable, receive},
    {"inventory.unreceive", unavailable},
    {"inventory.make", unavailable},
    {"return.apply", unavailable},
    {"inventory.unmake", unavailable},
    {"inventory.count", unavailable, count},
    {"inventory.adjust", unavailable},
    {"costing.set_unit_cost", unavailable},
    {"customer.create", unavailable},
    {"customer.update", unavailable},
    {"customer.archive", unavailable},
    {"customer.erase", unavailable},
    {"order.assign_customer", unavailable},
    {"order.clear_customer", unavailable},
    {"order.apply_vat_exemption", unavailable},
    {"order.remove_vat_exemption", unavailable},
    {"reservation.create", unavailable},
    {"reservation.update", unavailable},
    {"reservation.cancel", unavailable},
    {"reservation.no_show", unavailable},
    {"reservation.seat", unavailable},
    {"reservation.complete", unavailable},
    {"pre_order.create", unavailable},
    {"pre_order.update", unavailable},
    {"pre_order.deposit_take", unavailable},
    {"pre_order.deposit_return", unavailable},
    {"pre_order.cancel", unavailable},
    {"pre_order.keep", unavailable},
    {"pre_order.collect", unavailable_dated},
    {"timeclock.clock_in", Plain{[](SQLite::Database& c, const Command& m) { return timeclock::clock_in(c, m); }}},
    {"timeclock.clock_out", Plain{[](SQLite::Database& c, const Command& m) { return timeclock::clock_out(c, m); }}},
    {"timeclock.correct", Plain{[](SQLite::Database& c, const Command& m) { return timeclock::correct(c, m); }}},
    {"timeclock.add_shift", Plain{[](SQLite::Database& c, const Command& m) { return timeclock::add_shift(c, m); }}},
    {"timeclock.void_shift", Plain{timeclock::void_shift}},
    {"shelf_label.bind", Plain{shelf_labels::bind}, labels},
    {"shelf_label.unbind", Plain{shelf_labels::unbind}},
    {"price_label.record", Plain{price_labels::record}},
    {"loyalty.enrol", unavailable},
    {"loyalty.leave", unavailable},
    {"loyalty.set_code", unavailable},
    {"loyalty.apply_reward", unavailable},
    {"loyalty.adjust", unavailable},
    {"loyalty.claim", unavailable},
    {"loyalty.sweep", unavailable},
    {"register.close", unavailable},
    {"order.split", unavailable, {}, basket},
    {"order.split_orders", unavailable, {}, basket},
    {"order.unsplit_orders", unavailable, {}, basket},
    {"order.unsplit", unavailable, {}, basket},
    {"tender.apply", unavailable},
    {"tender.fiscalize", unavailable},
    {"tender.record_terminal_ref", unavailable},
    {"tender.add_tip", unavailable},
    {"tender.set_tip", unavailable},
    {"refund.apply", unavailable},
    {"order.remove_charge", unavailable, {}, basket},
    {"order.close", unavailable},
}};

const Json* member(const Json& payload, const char* name) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(name);
  return it == payload.end() ? nullptr : &*it;
}

const std::string* text_member(const Json& payload, const char* name) {
  const Json* value = member(payload, name);
  return value ? value->get_ptr<const Json::string_t*>() : nullptr;
}

bool sets_seating(const Json& payload) {
  for (const char* name : {"tableId", "tabName", "guestCount", "brand"})
    if (const Json* value = member(payload, name); value && !value->is_null()) return true;
  return false;
}

// The order a guarded command touches: its `orderId`, else the order of its `orderItemId`.
db::Result<std::optional<std::string>> touched_order(SQLite::Database& conn, const Json& payload) {
  if (const std::string* order_id = text_member(payload, "orderId")) return *order_id;
  const std::string* item_id = text_member(payload, "orderItemId");
  if (!item_id) return std::nullopt;
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT order_id FROM order_items WHERE id = ?1");
    q.bind(1, *item_id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

db::Result<std::optional<std::string>> order_source(SQLite::Database& conn,
                                                    const std::string& order_id) {
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT source FROM orders WHERE id = ?1");
    q.bind(1, order_id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

Result<Drafts> run(const DispatchEntry& entry, SQLite::Database& conn, const Command& command,
                   std::string_view business_date) {
  if (!entry.job.empty()) TRY(require_device_job(conn, command.device_id, entry.job));
  TRY(require_not_platform_basket(conn, command, entry.basket));
  return std::visit(
      Overloaded{
          [&](const Plain& h) { return h.fn(conn, command); },
          [&](const Dated& h) { return h.fn(conn, command, business_date); },
          [&](const Flagged& h) { return h.fn(conn, command, h.flag); },
          [&](const CommandOnly& h) { return h.fn(command); },
      },
      entry.handler);
}

EngineError unknown_kind(const Command& command) {
  return reject(RejectionCode::NotFound, fmt::format("unknown command type: {}", command.type));
}

}  // namespace

std::span<const DispatchEntry> dispatch_table() { return kTable; }

const std::vector<std::string_view>& command_kinds() {
  static const std::vector<std::string_view> kinds = [] {
    std::vector<std::string_view> out;
    out.reserve(kTable.size());
    for (const auto& entry : kTable) out.push_back(entry.kind);
    return out;
  }();
  return kinds;
}

const DispatchEntry* find_entry(std::string_view kind) {
  static const std::unordered_map<std::string_view, const DispatchEntry*> index = [] {
    std::unordered_map<std::string_view, const DispatchEntry*> out;
    for (const auto& entry : kTable) out.emplace(entry.kind, &entry);
    return out;
  }();
  auto it = index.find(kind);
  return it == index.end() ? nullptr : it->second;
}

Result<void> require_device_job(SQLite::Database& conn, std::string_view device_id,
                                std::string_view job) {
  if (TRY(device_has_job(conn, device_id, job))) return {};
  auto refusal = records::Rejection::make(RejectionCode::Forbidden,
                                          "this device is not set up for this");
  refusal.reason = RefusalReason::DeviceJobOff;
  return std::unexpected(EngineError(std::move(refusal)));
}

Result<void> require_not_platform_basket(SQLite::Database& conn, const Command& command,
                                         BasketGuard rule) {
  if (rule == BasketGuard::none) return {};
  if (rule == BasketGuard::when_seating && !sets_seating(command.payload)) return {};
  if (command.staff_id == "intake-bridge") return {};
  auto order_id = TRY(touched_order(conn, command.payload));
  if (!order_id) return {};
  auto source = TRY(order_source(conn, *order_id));
  if (source != "online" && source != "platform") return {};
  auto refusal = records::Rejection::make(
      RejectionCode::IllegalState, "the platform priced this order; its basket is not changed here");
  refusal.reason = RefusalReason::PlatformBasket;
  return std::unexpected(EngineError(std::move(refusal)));
}

Result<Drafts> validate(SQLite::Database& conn, const Command& command,
                        std::string_view business_date) {
  const DispatchEntry* entry = find_entry(command.type);
  if (!entry) return std::unexpected(unknown_kind(command));
  return run(*entry, conn, command, business_date);
}

Result<Drafts> validate_with(std::span<const DispatchEntry> table, SQLite::Database& conn,
                             const Command& command, std::string_view business_date) {
  auto entry = std::ranges::find(table, std::string_view(command.type), &DispatchEntry::kind);
  if (entry == table.end()) return std::unexpected(unknown_kind(command));
  return run(*entry, conn, command, business_date);
}

}  // namespace corvanto::engine
