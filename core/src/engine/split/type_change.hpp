#pragma once
// Changing an order's type (dine-in, take-away, delivery) in place. The type decides the channel,
// the channel's charges, the price list, whether the lines are sold to go and so their VAT rate,
// and whether the order has a table: the plan works all of it out from the stored order and the
// venue configuration and returns the one "order.type_changed" that records it. A preview runs
// the same routines and writes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "config/pricing.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "engine/orders/orders.hpp"
#include "records/command.hpp"
#include "records/order_change.hpp"
#include "records/order_kind.hpp"
#include "util/time.hpp"

namespace corvanto::engine::split {

using records::Channel;
using records::OrderKind;

// The kind whose wire name is exactly `text`.
std::optional<OrderKind> parse_kind(std::string_view text);
// A channel that was the old kind's own follows the new kind; any other known channel ("bar",
// "other", or one that did not match the old kind) stays; unreadable text gives the new kind's.
Channel next_channel(OrderKind old_kind, std::string_view stored_channel, OrderKind new_kind);

struct PriceLists {
  std::optional<std::string> stored;
  std::optional<std::string> selected;  // by the new context in the daypart in force now
  bool operator==(const PriceLists&) const = default;
};
Result<PriceLists> lists_for(SQLite::Database& conn, std::string_view order_id, OrderKind kind,
                             Channel channel, util::Instant now);

// One live (not voided) line as a type change reads it.
using Line = orders::OrderLine;
// The lines not voided, comped ones too, in the order they were stored (rowid).
Result<std::vector<Line>> live_lines(SQLite::Database& conn, std::string_view order_id);

struct Repricing {
  std::int64_t unit_price_minor = 0;
  std::vector<records::ModifierRestamp> modifiers;
  std::int64_t line_total_minor = 0;
  std::optional<std::int64_t> vat_removed_minor;
  bool operator==(const Repricing&) const = default;
};
// None for a comped line, an item no longer on the menu, or a measured line whose total was not
// the one its stored prices give (a price label's). `vat_bp` is used only when the order's
// exemption removes VAT.
Result<std::optional<Repricing>> repriced(SQLite::Database& conn, std::string_view order_id,
                                          const Line& line,
                                          const std::optional<config::PriceList>& list,
                                          std::optional<std::int64_t> vat_bp);

// A delivery that has left, or has a courier booked, keeps its type.
Result<void> require_not_left(SQLite::Database& conn, std::string_view order_id);

// The order a type change or a type correction moves: NOT_FOUND for an unknown order; a
// platform's order keeps the type it was sold as.
Result<orders::OrderHeader> require_retypable(SQLite::Database& conn, std::string_view order_id);
// The order's present kind, once it may become `wanted`: not a part of a split order, not already
// that kind, and not a delivery that has left.
Result<OrderKind> require_new_type(SQLite::Database& conn, std::string_view order_id,
                                   const orders::OrderHeader& order, OrderKind wanted);

// The customer of a corrected order for the order that replaces it: none when it had none or the
// customer's data were erased; refused when the customer is archived.
Result<std::optional<records::OrderCustomerAssignedPayload>> carried_customer(
    SQLite::Database& conn, std::string_view order_id, OrderKind kind, Channel channel,
    const std::optional<std::string>& new_price_list, std::string_view staff_id,
    util::Instant now);

// Exactly one "order.type_changed", or the first refusal.
Result<Drafts> plan_change(SQLite::Database& conn, const records::OrderChangeTypePayload& payload,
                           std::string_view staff_id, util::Instant now);

// Pseudo-actors of a terminal ("kiosk", "kds") never change a type; others need `order.write`.
Result<void> require_type_changer(Context& ctx);
Result<Drafts> order_change_type(Context& ctx, const records::OrderChangeTypePayload& payload);

// What a change would do, written nowhere.
struct OrderTypeChangePreview {
  bool price_list_changes = false;
  std::int64_t items_kept_minor = 0;
  std::int64_t items_repriced_minor = 0;
  bool receipt_would_change = false;
  bool operator==(const OrderTypeChangePreview&) const = default;
};

constexpr auto describe(records::Tag<OrderTypeChangePreview>) {
  using R = OrderTypeChangePreview;
  using records::field;
  return records::record<R>(
      "OrderTypeChangePreview", records::skip_unknown,
      field("priceListChanges", &R::price_list_changes),
      field("itemsKeptMinor", &R::items_kept_minor),
      field("itemsRepricedMinor", &R::items_repriced_minor),
      field("receiptWouldChange", &R::receipt_would_change));
}

// Fails (never refuses) for an unknown requested or stored type, a missing order, a storage
// failure or a failed repricing.
Result<OrderTypeChangePreview> order_type_change_preview(SQLite::Database& conn,
                                                         std::string_view order_id,
                                                         std::string_view order_type,
                                                         util::Instant now);

}  // namespace corvanto::engine::split
