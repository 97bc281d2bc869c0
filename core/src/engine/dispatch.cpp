/*
 * Turns a command into drafts: its kind is looked up in a table built at compile time, then the
 * row's device-job check, its platform-basket check and its handler run in that order, and the
 * first refusal ends the run. The normal path finds the row through a hash index, while a caller
 * that brings its own table gets a linear scan; both then share the same steps. The index and the
 * list of kinds are built on first use and point into the static table, so they stay valid for the
 * life of the program.
 */
#include "engine/dispatch.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/command_kinds.hpp"
#include "engine/device_rights.hpp"
#include "util/try.hpp"
#include "db/statement_cache.hpp"

namespace corvanto::engine {

using records::Command;
using records::Json;
using records::RefusalReason;
using records::RejectionCode;

EngineError not_available(const Command& command) {
  return reject(RejectionCode::IllegalState,
                fmt::format("command type {} is not available in this build", command.type));
}

Result<Drafts> unavailable(Context& ctx) { return std::unexpected(not_available(ctx.command)); }

namespace command_rows {

// Passes when the payload is no object or its hold is missing or null. Any other value is refused,
// even an empty string or a number, because the type is not looked at.
Result<void> no_backoffice_hold(const Command& command) {
  if (!command.payload.is_object()) return {};
  auto hold = command.payload.find("holdId");
  if (hold == command.payload.end() || hold->is_null()) return {};
  return std::unexpected(reject(
      RejectionCode::Forbidden,
      "a backoffice hold is taken at the main computer; this device redeems under the venue's "
      "own balance and cap"));
}

}  // namespace command_rows

namespace {

// A list shorter than the declared count reaches the throw, which a constant expression may not
// evaluate, so the build stops. A longer list already fails at the out-of-range write.
constexpr auto kTable = [] {
  std::array<DispatchEntry, kCommandKindCount> table{};
  std::size_t n = 0;
  each_command_kind([&](const auto& row) { table[n++] = row.entry; });
  if (n != table.size()) throw "each_command_kind lists a different number of kinds";
  return table;
}();

// A member holding JSON null still gives a non-null pointer; callers that treat null as absent
// must test for it.
const Json* member(const Json& payload, const char* name) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(name);
  return it == payload.end() ? nullptr : &*it;
}

// A member of another type counts as absent, so a numeric `orderId` makes touched_order go on to
// the next member.
const std::string* text_member(const Json& payload, const char* name) {
  const Json* value = member(payload, name);
  return value ? value->get_ptr<const Json::string_t*>() : nullptr;
}

// Only absence and null count as not set: {"guestCount": 0} sets seating, {"tableId": null} does
// not.
bool sets_seating(const Json& payload) {
  for (const char* name : {"tableId", "tabName", "guestCount", "brand"})
    if (const Json* value = member(payload, name); value && !value->is_null()) return true;
  return false;
}

db::Result<std::optional<std::string>> order_of_row(SQLite::Database& conn, const char* sql,
                                                    const std::string& id) {
  return db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement kept(conn, sql);
    auto& q = *kept;
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

// The order a guarded command touches: its `orderId`, else the order of its `orderItemId`, else
// the order of its `discountId` (taking a discount back changes what the guest is charged too).
db::Result<std::optional<std::string>> touched_order(SQLite::Database& conn, const Json& payload) {
  // The first text member decides alone. An `orderId` is returned without a check that the order
  // exists, and an `orderItemId` without a row gives none even when a `discountId` is present.
  if (const std::string* order_id = text_member(payload, "orderId")) return *order_id;
  if (const std::string* item_id = text_member(payload, "orderItemId"))
    return order_of_row(conn, "SELECT order_id FROM order_items WHERE id = ?1", *item_id);
  if (const std::string* discount_id = text_member(payload, "discountId"))
    return order_of_row(conn, "SELECT order_id FROM discounts WHERE id = ?1", *discount_id);
  return std::nullopt;
}

Result<Drafts> run(const DispatchEntry& entry, Context& ctx) {
  if (!entry.job.empty()) TRY(require_device_job(ctx.conn, ctx.device(), entry.job));
  TRY(require_not_platform_basket(ctx.conn, ctx.command, entry.basket));
  return entry.handler(ctx);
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
    // emplace keeps the first row of a repeated kind, the same row the scan in validate_with would
    // pick.
    for (const auto& entry : kTable) out.emplace(entry.kind, &entry);
    return out;
  }();
  auto it = index.find(kind);
  return it == index.end() ? nullptr : it->second;
}

Result<void> require_device_job(SQLite::Database& conn, std::string_view device_id,
                                std::string_view job) {
  // A lookup that fails leaves through TRY as its own error; only a clear "no" becomes the refusal
  // below.
  if (TRY(device_has_job(conn, device_id, job))) return {};
  auto refusal = records::Rejection::make(RejectionCode::Forbidden,
                                          "this device is not set up for this");
  refusal.reason = RefusalReason::DeviceJobOff;
  return std::unexpected(EngineError(std::move(refusal)));
}

Result<void> require_not_platform_basket(SQLite::Database& conn, const Command& command,
                                         BasketGuard rule) {
  // The tests that need no database come first. Under when_seating, a payload with `guestCount` 4
  // goes on to the order lookup, while one with `guestCount` null passes here.
  if (rule == BasketGuard::none) return {};
  if (rule == BasketGuard::when_seating && !sets_seating(command.payload)) return {};
  if (command.staff_id == "intake-bridge") return {};
  auto order_id = TRY(touched_order(conn, command.payload));
  // A command that leads to no order passes, as does one whose order has no header below; this
  // guard never reports a missing order.
  if (!order_id) return {};
  const auto order = TRY(orders::shared_order_header(conn, *order_id));
  if (!*order || !(*order)->from_platform()) return {};
  auto refusal = records::Rejection::make(
      RejectionCode::IllegalState, "the platform priced this order; its basket is not changed here");
  refusal.reason = RefusalReason::PlatformBasket;
  return std::unexpected(EngineError(std::move(refusal)));
}

Result<Drafts> validate(Context& ctx) {
  const DispatchEntry* entry = find_entry(ctx.command.type);
  if (!entry) return std::unexpected(unknown_kind(ctx.command));
  return run(*entry, ctx);
}

Result<Drafts> validate_with(std::span<const DispatchEntry> table, Context& ctx) {
  auto entry = std::ranges::find(table, std::string_view(ctx.command.type), &DispatchEntry::kind);
  if (entry == table.end()) return std::unexpected(unknown_kind(ctx.command));
  return run(*entry, ctx);
}

}  // namespace corvanto::engine
