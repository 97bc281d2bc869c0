#pragma once
// Pre-orders: taken ahead for a pickup time, priced against the menu as they are entered, holding
// money paid in advance, and turned into a real take-away order when the guest comes. The held
// amount is the deposit ledger's running sum (taken less returned, kept and applied); every
// command that moves money is bounded so that it stays between 0 and the pre-order's total.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "config/pricing.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/payments.hpp"
#include "records/preorders.hpp"

namespace corvanto::engine::preorders {

// The pre-order as a handler reads it: only ever an open one.
struct PreOrderRow {
  std::int64_t number = 0;
  std::optional<std::string> customer_id;
  std::string pickup_at;
  std::optional<std::string> note;
  std::int64_t total = 0;
  std::optional<std::string> price_list_id;
  std::int64_t held = 0;
  bool operator==(const PreOrderRow&) const = default;
};

// INVARIANT "the pre-orders module is switched off for this venue" unless "preorders.enabled" is
// stored as exactly "true".
Result<void> require_preorders_on(SQLite::Database& conn);
// "pre-order <id> not found"; "this pre-order is <status>" unless open; with what it holds.
Result<PreOrderRow> require_open_pre_order(SQLite::Database& conn, const std::string& pre_order_id);
Result<std::vector<records::PreOrderLine>> pre_order_lines(SQLite::Database& conn,
                                                           const std::string& pre_order_id);

// The header trimmed, the pickup time as UTC whole seconds, a customer's name and phone taken
// from the register.
Result<records::PreOrderFields> validate_fields(SQLite::Database& conn,
                                                records::PreOrderFields fields);
// The list the venue's rules bind to a take-away for this customer at the daypart now.
Result<std::optional<config::PriceList>> pre_order_price_list(
    Context& ctx, const std::optional<std::string>& customer_id);
// Each sent line priced against the menu (STALE when a figure the client showed differs), except
// one that matches a stored line, which keeps the stored figures with the new note.
Result<std::vector<records::PreOrderLine>> price_lines(
    SQLite::Database& conn, std::span<const records::PreOrderLineInput> sent,
    std::span<const records::PreOrderLine> stored,
    const std::optional<config::PriceList>& price_list);
// Money moves as a deposit only by cash, card or other.
Result<void> require_deposit_method(records::TenderMethod method);

// Before the payload is read: "preorders.write", then the module switch.
Result<void> require_writer(Context& ctx);
// Before the payload is read: the module switch alone (keeping checks its own permission later).
Result<void> require_on(Context& ctx);

Result<Drafts> pre_order_create(Context& ctx, const records::PreOrderCreatePayload& payload);
Result<Drafts> pre_order_update(Context& ctx, const records::PreOrderUpdatePayload& payload);
Result<Drafts> pre_order_cancel(Context& ctx, const records::PreOrderCancelPayload& payload);
Result<Drafts> pre_order_deposit_take(Context& ctx,
                                      const records::PreOrderDepositTakePayload& payload);
Result<Drafts> pre_order_deposit_return(Context& ctx,
                                        const records::PreOrderDepositReturnPayload& payload);
Result<Drafts> pre_order_keep(Context& ctx, const records::PreOrderKeepPayload& payload);
// Opens the take-away order, puts the customer and the lines on it at their agreed prices and
// pays it with what is held.
Result<Drafts> pre_order_collect(Context& ctx, const records::PreOrderCollectPayload& payload);
// Inside the collection's transaction, after its events are projected: the drafts that close the
// new order when the deposit already pays it in full; none otherwise.
Result<Drafts> after_collect(Context& ctx);

}  // namespace corvanto::engine::preorders
