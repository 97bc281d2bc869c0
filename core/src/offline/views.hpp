#pragma once
// The orders a replica holds offline, as the offline-orders screen shows them: one view per local
// order, built from its buffered commands and what the replay recorded for each.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/rejection.hpp"
#include "util/time.hpp"

namespace corvanto::offline {

struct OfflineItemView {
  std::string name;  // from the cached catalog, else the catalog item id
  std::int64_t qty = 1;
  std::int64_t unit_price_minor = 0;
  std::int64_t line_total_minor = 0;  // qty × (unit price + the modifiers' price deltas)
  std::optional<records::Rejection> refusal;
  bool operator==(const OfflineItemView&) const = default;
};

struct OfflineChargeView {
  std::string charge_id;
  std::string label;
  std::string kind;
  std::string basis;
  std::optional<std::int64_t> percent_bp;
  std::optional<std::int64_t> amount_minor;
  bool operator==(const OfflineChargeView&) const = default;
};

struct OfflineOrderView {
  std::string local_order_id;
  std::optional<std::string> table_id;
  std::optional<std::string> tab_name;
  std::vector<OfflineItemView> items;
  bool sent_to_kitchen = false;
  std::string status;  // "pending", "replayed" or "rejected"
  std::vector<std::string> errors;
  std::vector<records::Rejection> refusals;  // of the open and the send
  std::optional<std::string> price_list_id;
  std::vector<OfflineChargeView> charges;
  std::optional<std::int64_t> guest_count;  // none unless a whole number of 0 or more
  std::optional<std::string> order_id;      // the master's, once the open was replayed
  bool operator==(const OfflineOrderView&) const = default;
};

// A fully replayed order stays listed this long after its latest replay.
inline constexpr std::chrono::seconds kReplayedListedFor{600};

// In the order each local order first entered the buffer. A rejected command makes the view
// "rejected"; else a pending one makes it "pending"; else it is "replayed" and listed only with a
// master order id and for kReplayedListedFor after its latest replay (`now`).
db::Result<std::vector<OfflineOrderView>> order_views(SQLite::Database& conn, util::Instant now);

constexpr auto describe(records::Tag<OfflineItemView>) {
  using namespace records;
  using R = OfflineItemView;
  return record<R>("OfflineItemView", skip_unknown, field("name", &R::name), field("qty", &R::qty),
                   field("unitPriceMinor", &R::unit_price_minor),
                   field("lineTotalMinor", &R::line_total_minor), field("refusal", &R::refusal));
}

constexpr auto describe(records::Tag<OfflineChargeView>) {
  using namespace records;
  using R = OfflineChargeView;
  return record<R>("OfflineChargeView", skip_unknown, field("chargeId", &R::charge_id),
                   field("label", &R::label), field("kind", &R::kind), field("basis", &R::basis),
                   field("percentBp", &R::percent_bp), field("amountMinor", &R::amount_minor));
}

constexpr auto describe(records::Tag<OfflineOrderView>) {
  using namespace records;
  using R = OfflineOrderView;
  return record<R>("OfflineOrderView", skip_unknown, field("localOrderId", &R::local_order_id),
                   field("tableId", &R::table_id), field("tabName", &R::tab_name),
                   field("items", &R::items), field("sentToKitchen", &R::sent_to_kitchen),
                   field("status", &R::status), field("errors", &R::errors),
                   field("refusals", &R::refusals), field("priceListId", &R::price_list_id),
                   field("charges", &R::charges), field("guestCount", &R::guest_count),
                   field("orderId", &R::order_id));
}

}  // namespace corvanto::offline
