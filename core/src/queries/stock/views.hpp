/*
 * Declares the plain structs that the stock reads return and, next to each, a describe overload
 * that ties its members to their camelCase record names. The read functions at the end fill these
 * structs from the database; none of them takes a view back. Amounts ending in _milli are
 * thousandths, and an optional member is unset where the database has no value, which is not the
 * same as 0 or empty text. A new member needs its place in the struct, in describe and in the
 * query that fills it.
 */
#pragma once
// The stock ledger as the back office reads it: every unit with its levels and recipe, one
// unit's movements, its sales per business date and the open orders holding it, what a range of
// days consumed, and the latest deliveries of catalog goods.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/codec.hpp"
#include "records/labels.hpp"
#include "records/stamped.hpp"

namespace corvanto::stock {

// One stock unit, with levels as stored on its row plus two derived values: in_kitchen_milli and
// next_expiry.
struct StockUnitView {
  std::string id;
  std::optional<std::string> brand;
  // Unset for a unit that does not stand for a catalog item; such units are listed after the
  // catalog ones.
  std::optional<std::string> catalog_item_id;
  std::optional<std::string> name;
  std::optional<std::string> unit;
  // Unset means no level is recorded, which a reader must not show as 0.
  std::optional<std::int64_t> on_hand_milli;
  std::int64_t reserved_milli = 0;
  // Taken from the order lines at the time of reading, not from the unit's row. It stays 0 for an
  // archived unit, even if fired lines still hold some of it.
  std::int64_t in_kitchen_milli = 0;
  std::optional<std::string> counted_at;
  // The earliest expiry among received or made movements that were not reversed. It does not take
  // into account whether that stock has been used up since, so it can lie in the past.
  std::optional<std::string> next_expiry;
  std::optional<std::string> updated_at;
  std::optional<std::string> location;
  std::optional<std::string> archived_at;
  std::optional<std::int64_t> pack_milli;
  std::optional<std::string> pack_code;
  std::optional<std::int64_t> reorder_milli;
  std::optional<std::int64_t> par_milli;
  std::optional<std::int64_t> cost_milli;
  std::optional<std::string> cost_source;
  // The recipe as stored, not resolved further. Empty when the unit has none or its text does not
  // read.
  std::vector<records::StampedStockComponent> components;
  std::optional<std::int64_t> yield_milli;
  std::optional<std::string> mode;
  // Compares all members, so two reads are equal only if the levels and times match as well.
  bool operator==(const StockUnitView&) const = default;
};

// Chosen by the type inside Tag, so no view object is needed. It stands in the same namespace as
// the struct, where an unqualified call finds it through the Tag's template argument.
constexpr auto describe(records::Tag<StockUnitView>) {
  using namespace records;
  using R = StockUnitView;
  // The names are written by hand and do not follow a renamed member: changing a string changes
  // the record, while renaming a member alone does not.
  return record<R>(
      "StockUnitView", skip_unknown, field("id", &R::id), field("brand", &R::brand),
      field("catalogItemId", &R::catalog_item_id), field("name", &R::name),
      field("unit", &R::unit), field("onHandMilli", &R::on_hand_milli),
      field("reservedMilli", &R::reserved_milli), field("inKitchenMilli", &R::in_kitchen_milli),
      field("countedAt", &R::counted_at), field("nextExpiry", &R::next_expiry),
      field("updatedAt", &R::updated_at), field("location", &R::location),
      field("archivedAt", &R::archived_at), field("packMilli", &R::pack_milli),
      field("packCode", &R::pack_code), field("reorderMilli", &R::reorder_milli),
      field("parMilli", &R::par_milli), field("costMilli", &R::cost_milli),
      field("costSource", &R::cost_source), field("components", &R::components),
      field("yieldMilli", &R::yield_milli), field("mode", &R::mode));
}

// One row of a unit's ledger. A single struct serves all kinds of movement, so many members are
// optional and unset where the row has no value for them.
struct StockMovementView {
  std::string id;
  std::string stock_unit_id;
  std::string kind;
  std::optional<std::int64_t> delta_milli;
  std::optional<std::int64_t> counted_milli;
  std::optional<std::int64_t> held_milli;
  std::optional<std::int64_t> pack_milli;
  std::optional<std::string> make_id;
  std::optional<std::string> reason;
  std::optional<std::string> note;
  std::optional<std::string> reference;
  std::optional<std::string> lot;
  std::optional<std::string> expires_at;
  std::optional<std::int64_t> unit_cost_minor;
  std::optional<std::string> receive_id;
  // A reversed movement stays in the list with this flag set, so anyone summing the rows has to
  // look at it.
  bool reversed = false;
  std::string staff_id;
  std::string created_at;
  bool operator==(const StockMovementView&) const = default;
};

// Covers all members of the movement, the flag and the staff id included.
constexpr auto describe(records::Tag<StockMovementView>) {
  using namespace records;
  using R = StockMovementView;
  return record<R>(
      "StockMovementView", skip_unknown, field("id", &R::id),
      field("stockUnitId", &R::stock_unit_id), field("kind", &R::kind),
      field("deltaMilli", &R::delta_milli), field("countedMilli", &R::counted_milli),
      field("heldMilli", &R::held_milli), field("packMilli", &R::pack_milli),
      field("makeId", &R::make_id), field("reason", &R::reason), field("note", &R::note),
      field("reference", &R::reference), field("lot", &R::lot),
      field("expiresAt", &R::expires_at), field("unitCostMinor", &R::unit_cost_minor),
      field("receiveId", &R::receive_id), field("reversed", &R::reversed),
      field("staffId", &R::staff_id), field("createdAt", &R::created_at));
}

// Sales of one unit over a business date or a part of it. A date gives several entries when a
// movement of the unit falls between its sales, so business_date alone is not a unique key.
struct StockSaleView {
  std::string business_date;
  std::int64_t sold_milli = 0;
  // Distinct orders, not lines: an order with two lines drawing on the unit counts once.
  std::int64_t order_count = 0;
  // Closing times of the first and last order in the entry, not the times at which the lines were
  // added.
  std::string first_at;
  std::string last_at;
  bool operator==(const StockSaleView&) const = default;
};

constexpr auto describe(records::Tag<StockSaleView>) {
  using namespace records;
  using R = StockSaleView;
  return record<R>("StockSaleView", skip_unknown, field("businessDate", &R::business_date),
                   field("soldMilli", &R::sold_milli), field("orderCount", &R::order_count),
                   field("firstAt", &R::first_at), field("lastAt", &R::last_at));
}

// What one order holds of the unit asked for, with the details needed to recognise the order.
struct StockReservationView {
  std::string order_id;
  // Unset while the order has no number; order_id identifies the entry in any case.
  std::optional<std::int64_t> order_number;
  std::optional<std::int64_t> order_number_suffix;
  std::string order_type;
  std::string channel;
  std::optional<std::string> table_id;
  std::string opened_at;
  // Summed over the order's live lines, each rounded on its own before it is added.
  std::int64_t held_milli = 0;
  bool operator==(const StockReservationView&) const = default;
};

constexpr auto describe(records::Tag<StockReservationView>) {
  using namespace records;
  using R = StockReservationView;
  return record<R>("StockReservationView", skip_unknown, field("orderId", &R::order_id),
                   field("orderNumber", &R::order_number),
                   field("orderNumberSuffix", &R::order_number_suffix),
                   field("orderType", &R::order_type), field("channel", &R::channel),
                   field("tableId", &R::table_id), field("openedAt", &R::opened_at),
                   field("heldMilli", &R::held_milli));
}

// Pieces of one catalog item over the range. It is filled by position in views.cpp, so the order
// of the members matters: swapping the two counts would still compile.
struct SupplyItemUse {
  std::string brand;
  std::string catalog_item_id;
  std::int64_t pieces = 0;
  // A part of `pieces`, not an addition to it: 3 pieces with 1 to go means 2 stayed in.
  std::int64_t to_go_pieces = 0;
  bool operator==(const SupplyItemUse&) const = default;
};

constexpr auto describe(records::Tag<SupplyItemUse>) {
  using namespace records;
  using R = SupplyItemUse;
  return record<R>("SupplyItemUse", skip_unknown, field("brand", &R::brand),
                   field("catalogItemId", &R::catalog_item_id), field("pieces", &R::pieces),
                   field("toGoPieces", &R::to_go_pieces));
}

// One active unit with its current levels beside what the range consumed. This too is filled by
// position, with sold_milli last and starting at 0.
struct SupplyStockUse {
  std::string stock_unit_id;
  std::optional<std::string> catalog_item_id;
  std::optional<std::string> name;
  std::optional<std::string> unit;
  // This and reserved_milli are the levels at the time of reading, whatever the range; only
  // sold_milli depends on the dates.
  std::optional<std::int64_t> on_hand_milli;
  std::int64_t reserved_milli = 0;
  std::int64_t sold_milli = 0;
  bool operator==(const SupplyStockUse&) const = default;
};

constexpr auto describe(records::Tag<SupplyStockUse>) {
  using namespace records;
  using R = SupplyStockUse;
  return record<R>("SupplyStockUse", skip_unknown, field("stockUnitId", &R::stock_unit_id),
                   field("catalogItemId", &R::catalog_item_id), field("name", &R::name),
                   field("unit", &R::unit), field("onHandMilli", &R::on_hand_milli),
                   field("reservedMilli", &R::reserved_milli), field("soldMilli", &R::sold_milli));
}

// The answer for a range of business dates. The order, item and stock figures count settled orders
// only, while receipts_printed counts print events.
struct SupplyUsageView {
  std::string from_date;
  std::string to_date;
  // The earliest business date of any settled order, also outside the range. It lets a reader see
  // when the range starts before there was any trade; unset when nothing was ever settled.
  std::optional<std::string> first_trading_date;
  std::int64_t orders = 0;
  std::int64_t take_away_orders = 0;
  std::int64_t dine_in_orders = 0;
  // Guests of dine-in orders that recorded a number. An average per order should leave out
  // dine_in_without_covers: 6 covers from 3 dine-in orders, 1 of them without a number, is 3 each.
  std::int64_t covers = 0;
  std::int64_t dine_in_without_covers = 0;
  // The sum of to_go_pieces over `items`.
  std::int64_t to_go_pieces = 0;
  std::int64_t receipts_printed = 0;
  std::vector<SupplyItemUse> items;
  // Holds each active unit, those with no sales included, sorted by id.
  std::vector<SupplyStockUse> stock;
  bool operator==(const SupplyUsageView&) const = default;
};

constexpr auto describe(records::Tag<SupplyUsageView>) {
  using namespace records;
  using R = SupplyUsageView;
  return record<R>("SupplyUsageView", skip_unknown, field("fromDate", &R::from_date),
                   field("toDate", &R::to_date), field("firstTradingDate", &R::first_trading_date),
                   field("orders", &R::orders), field("takeAwayOrders", &R::take_away_orders),
                   field("dineInOrders", &R::dine_in_orders), field("covers", &R::covers),
                   field("dineInWithoutCovers", &R::dine_in_without_covers),
                   field("toGoPieces", &R::to_go_pieces),
                   field("receiptsPrinted", &R::receipts_printed), field("items", &R::items),
                   field("stock", &R::stock));
}

// One delivery, with all its lines gathered under the receive_id they share.
struct DeliveryItems {
  std::string receive_id;
  // When the lines carry different references, the greatest by text comparison.
  std::optional<std::string> reference;
  // The time of the earliest line that counts for the listing, which is also what the deliveries
  // are sorted by.
  std::string received_at;
  // Each catalog item once, without amounts; items whose line was reversed are included.
  std::vector<records::ShelfLabelItemRef> items;
  bool operator==(const DeliveryItems&) const = default;
};

constexpr auto describe(records::Tag<DeliveryItems>) {
  using namespace records;
  using R = DeliveryItems;
  return record<R>("DeliveryItems", skip_unknown, field("receiveId", &R::receive_id),
                   field("reference", &R::reference), field("receivedAt", &R::received_at),
                   field("items", &R::items));
}

// Every unit, archived last; then catalog units, by brand and by name (else item id, else id).
// What fired lines of open orders hold counts for active units only.
db::Result<std::vector<StockUnitView>> stock_units(SQLite::Database& conn);
// Newest first; a limit below 0 lists them all, any other is held to 1..500.
db::Result<std::vector<StockMovementView>> stock_movements(SQLite::Database& conn,
                                                           const std::string& stock_unit_id,
                                                           std::int64_t limit);
// What settled orders drew of the unit per business date, a date cut again wherever a movement
// of the unit falls between two of its sales; latest first.
db::Result<std::vector<StockSaleView>> stock_sales(SQLite::Database& conn,
                                                   const std::string& stock_unit_id);
// The open orders whose live lines draw on the unit, in order of opening.
db::Result<std::vector<StockReservationView>> stock_reservations(SQLite::Database& conn,
                                                                 const std::string& stock_unit_id);
// Settled orders of the business dates from..to (text-compared, both included) and what their
// live lines consumed of each active unit.
db::Result<SupplyUsageView> supply_usage(SQLite::Database& conn, const std::string& from_date,
                                         const std::string& to_date);
// The latest deliveries that brought in catalog goods, newest first, each with its items; a
// limit below 0 lists them all, any other is held to 1..200.
db::Result<std::vector<DeliveryItems>> recent_deliveries(SQLite::Database& conn,
                                                         std::int64_t limit);

}  // namespace corvanto::stock
