#pragma once
// The stock ledger's command and event payloads. Command payloads refuse unknown keys; event
// payloads ignore them and leave out every optional value they do not have. Quantities ("…Milli")
// are thousandths of the unit's measure, money ("…Minor") minor units, `unitCostMilli` thousandths
// of a minor unit per whole unit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "records/payments.hpp"  // InventoryMadeLine, shared with the return of goods
#include "records/stamped.hpp"

namespace corvanto::records {

// ---------------------------------------------------------------------------------------------
// Tracking, settings and typed cost.

struct InventoryTrackPayload {
  std::optional<std::string> brand;
  std::optional<std::string> catalog_item_id;
  std::optional<std::string> name;
  std::optional<std::string> unit;
  bool operator==(const InventoryTrackPayload&) const = default;
};

struct InventoryTrackedPayload {
  std::string stock_unit_id;
  std::optional<std::string> brand;
  std::optional<std::string> catalog_item_id;
  std::optional<std::string> name;
  std::optional<std::string> unit;
  std::string tracked_by_staff_id;
  bool operator==(const InventoryTrackedPayload&) const = default;
};

struct InventoryUntrackPayload {
  std::string stock_unit_id;
  bool operator==(const InventoryUntrackPayload&) const = default;
};

struct InventoryRetrackPayload {
  std::string stock_unit_id;
  bool operator==(const InventoryRetrackPayload&) const = default;
};

struct InventoryUntrackedPayload {
  std::string stock_unit_id;
  std::string untracked_by_staff_id;
  bool operator==(const InventoryUntrackedPayload&) const = default;
};

struct InventoryRetrackedPayload {
  std::string stock_unit_id;
  std::string retracked_by_staff_id;
  bool operator==(const InventoryRetrackedPayload&) const = default;
};

// A unit change: a setting not given stays as it was; a given empty `components` is an empty
// recipe, not "not given".
struct InventoryUpdateUnitPayload {
  std::string stock_unit_id;
  std::optional<std::string> name;
  std::optional<std::string> unit;
  std::optional<std::string> location;
  std::optional<std::int64_t> pack_milli;
  std::optional<std::string> pack_code;
  std::optional<std::int64_t> reorder_milli;
  std::optional<std::int64_t> par_milli;
  std::optional<std::vector<StampedStockComponent>> components;
  std::optional<std::int64_t> yield_milli;
  std::optional<std::string> mode;  // "stocked" or "expanded"
  bool operator==(const InventoryUpdateUnitPayload&) const = default;
};

// The change as it was made (names and codes trimmed), and who made it. The change comes first,
// so the members stand in the order they are written.
struct InventoryUnitUpdatedPayload : InventoryUpdateUnitPayload {
  std::string updated_by_staff_id;
  bool operator==(const InventoryUnitUpdatedPayload&) const = default;
};

struct CostingSetUnitCostPayload {
  std::string stock_unit_id;
  std::int64_t unit_cost_minor = 0;
  bool operator==(const CostingSetUnitCostPayload&) const = default;
};

struct CostingUnitCostSetPayload {
  std::string stock_unit_id;
  std::int64_t unit_cost_minor = 0;
  std::string set_by_staff_id;
  bool operator==(const CostingUnitCostSetPayload&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Deliveries.

struct InventoryReceiveLine {
  std::optional<std::string> stock_unit_id;
  std::optional<std::string> brand;
  std::optional<std::string> catalog_item_id;
  std::int64_t qty_milli = 0;
  std::optional<std::int64_t> unit_cost_minor;
  std::optional<std::string> lot;
  std::optional<std::string> expires_at;
  std::vector<std::string> serials;
  std::optional<std::int64_t> pack_milli;
  std::optional<std::int64_t> pack_cost_minor;
  bool operator==(const InventoryReceiveLine&) const = default;
};

struct InventoryReceivePayload {
  std::vector<InventoryReceiveLine> lines;
  std::optional<std::string> reference;
  bool operator==(const InventoryReceivePayload&) const = default;
};

struct InventoryReceivedLine {
  std::string movement_id;
  std::string stock_unit_id;
  std::optional<std::string> brand;
  std::optional<std::string> catalog_item_id;
  std::optional<std::string> name;
  std::optional<std::string> unit;
  std::int64_t qty_milli = 0;
  std::optional<std::int64_t> unit_cost_minor;
  std::optional<std::string> lot;
  std::optional<std::string> expires_at;
  std::vector<std::string> serials;
  std::optional<std::int64_t> pack_milli;
  std::optional<std::int64_t> pack_cost_minor;
  bool operator==(const InventoryReceivedLine&) const = default;
};

struct InventoryReceivedPayload {
  std::string receive_id;
  std::vector<InventoryReceivedLine> lines;
  std::optional<std::string> reference;
  std::string received_by_staff_id;
  std::optional<std::string> costing_policy;  // "average" or "last"
  bool operator==(const InventoryReceivedPayload&) const = default;
};

struct InventoryUnreceivePayload {
  std::string receive_id;
  std::optional<std::string> note;
  bool operator==(const InventoryUnreceivePayload&) const = default;
};

struct InventoryReceiveReversedLine {
  std::string movement_id;
  std::string reversed_movement_id;
  std::string stock_unit_id;
  std::int64_t qty_milli = 0;  // positive: what leaves stock again
  bool operator==(const InventoryReceiveReversedLine&) const = default;
};

struct InventoryReceiveReversedPayload {
  std::string receive_id;
  std::vector<InventoryReceiveReversedLine> lines;
  std::optional<std::string> reference;
  std::optional<std::string> note;
  std::string reversed_by_staff_id;
  bool operator==(const InventoryReceiveReversedPayload&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Batches made from recipes.

struct InventoryMakePayload {
  std::string stock_unit_id;
  std::optional<std::int64_t> batches;
  std::optional<std::int64_t> made_milli;
  std::optional<std::string> lot;
  std::optional<std::string> expires_at;
  std::optional<std::string> note;
  bool operator==(const InventoryMakePayload&) const = default;
};

struct InventoryMadePayload {
  std::string make_id;
  std::string stock_unit_id;
  std::int64_t made_milli = 0;
  std::string made_movement_id;
  std::vector<InventoryMadeLine> lines;
  std::optional<std::string> lot;
  std::optional<std::string> expires_at;
  std::optional<std::string> note;
  std::optional<std::int64_t> unit_cost_milli;
  std::optional<std::string> costing_policy;
  std::string made_by_staff_id;
  bool operator==(const InventoryMadePayload&) const = default;
};

struct InventoryUnmakePayload {
  std::string make_id;
  std::optional<std::string> note;
  bool operator==(const InventoryUnmakePayload&) const = default;
};

struct InventoryMakeReversedPayload {
  std::string make_id;
  std::string stock_unit_id;
  std::int64_t made_milli = 0;
  std::string reversal_movement_id;
  std::vector<InventoryMadeLine> lines;
  std::optional<std::string> note;
  std::string reversed_by_staff_id;
  bool operator==(const InventoryMakeReversedPayload&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Stocktakes and corrections.

enum class AdjustReason { Waste, Breakage, Theft, Expired, Correction, Other };

constexpr auto describe(Tag<AdjustReason>) {
  return variants<AdjustReason>("waste", "breakage", "theft", "expired", "correction", "other");
}

// The word stored as a movement's reason.
constexpr const char* reason_word(AdjustReason reason) {
  constexpr const char* words[] = {"waste", "breakage", "theft", "expired", "correction", "other"};
  return words[static_cast<int>(reason)];
}

struct InventoryCountLine {
  std::optional<std::string> stock_unit_id;
  std::optional<std::string> brand;
  std::optional<std::string> catalog_item_id;
  std::int64_t qty_milli = 0;
  bool operator==(const InventoryCountLine&) const = default;
};

struct InventoryCountPayload {
  std::vector<InventoryCountLine> lines;
  bool operator==(const InventoryCountPayload&) const = default;
};

struct InventoryCountedLine {
  std::string movement_id;
  std::string stock_unit_id;
  std::optional<std::string> brand;
  std::optional<std::string> catalog_item_id;
  std::optional<std::string> name;
  std::optional<std::string> unit;
  std::int64_t qty_milli = 0;
  std::optional<std::int64_t> previous_milli;
  std::optional<std::int64_t> held_milli;
  bool operator==(const InventoryCountedLine&) const = default;
};

struct InventoryCountedPayload {
  std::string count_id;
  std::vector<InventoryCountedLine> lines;
  std::string counted_by_staff_id;
  bool operator==(const InventoryCountedPayload&) const = default;
};

struct InventoryAdjustPayload {
  std::string stock_unit_id;
  std::int64_t delta_milli = 0;
  AdjustReason reason = AdjustReason::Other;
  std::optional<std::string> note;
  bool operator==(const InventoryAdjustPayload&) const = default;
};

struct InventoryAdjustedPayload {
  std::string adjustment_id;
  std::string stock_unit_id;
  std::int64_t delta_milli = 0;
  AdjustReason reason = AdjustReason::Other;
  std::optional<std::string> note;
  std::string adjusted_by_staff_id;
  bool operator==(const InventoryAdjustedPayload&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Descriptions.

constexpr auto describe(Tag<InventoryTrackPayload>) {
  using P = InventoryTrackPayload;
  return record<P>("InventoryTrackPayload", refuse_unknown,
                   field("brand", &P::brand).defaulted(),
                   field("catalogItemId", &P::catalog_item_id).defaulted(),
                   field("name", &P::name).defaulted(), field("unit", &P::unit).defaulted());
}
constexpr auto describe(Tag<InventoryTrackedPayload>) {
  using P = InventoryTrackedPayload;
  return record<P>("InventoryTrackedPayload", skip_unknown,
                   field("stockUnitId", &P::stock_unit_id),
                   field("brand", &P::brand).defaulted().omit_none(),
                   field("catalogItemId", &P::catalog_item_id).defaulted().omit_none(),
                   field("name", &P::name).defaulted().omit_none(),
                   field("unit", &P::unit).defaulted().omit_none(),
                   field("trackedByStaffId", &P::tracked_by_staff_id));
}
constexpr auto describe(Tag<InventoryUntrackPayload>) {
  using P = InventoryUntrackPayload;
  return record<P>("InventoryUntrackPayload", refuse_unknown,
                   field("stockUnitId", &P::stock_unit_id));
}
constexpr auto describe(Tag<InventoryRetrackPayload>) {
  using P = InventoryRetrackPayload;
  return record<P>("InventoryRetrackPayload", refuse_unknown,
                   field("stockUnitId", &P::stock_unit_id));
}
constexpr auto describe(Tag<InventoryUntrackedPayload>) {
  using P = InventoryUntrackedPayload;
  return record<P>("InventoryUntrackedPayload", skip_unknown,
                   field("stockUnitId", &P::stock_unit_id),
                   field("untrackedByStaffId", &P::untracked_by_staff_id));
}
constexpr auto describe(Tag<InventoryRetrackedPayload>) {
  using P = InventoryRetrackedPayload;
  return record<P>("InventoryRetrackedPayload", skip_unknown,
                   field("stockUnitId", &P::stock_unit_id),
                   field("retrackedByStaffId", &P::retracked_by_staff_id));
}

#define CORVANTO_UNIT_SETTINGS(P)                                                  \
  field("name", &P::name).defaulted().omit_none(),                                 \
      field("unit", &P::unit).defaulted().omit_none(),                             \
      field("location", &P::location).defaulted().omit_none(),                     \
      field("packMilli", &P::pack_milli).defaulted().omit_none(),                  \
      field("packCode", &P::pack_code).defaulted().omit_none(),                    \
      field("reorderMilli", &P::reorder_milli).defaulted().omit_none(),            \
      field("parMilli", &P::par_milli).defaulted().omit_none(),                    \
      field("components", &P::components).defaulted().omit_none(),                 \
      field("yieldMilli", &P::yield_milli).defaulted().omit_none(),                \
      field("mode", &P::mode).defaulted().omit_none()

constexpr auto describe(Tag<InventoryUpdateUnitPayload>) {
  using P = InventoryUpdateUnitPayload;
  return record<P>("InventoryUpdateUnitPayload", refuse_unknown,
                   field("stockUnitId", &P::stock_unit_id), CORVANTO_UNIT_SETTINGS(P));
}
constexpr auto describe(Tag<InventoryUnitUpdatedPayload>) {
  using P = InventoryUnitUpdatedPayload;
  return record<P>("InventoryUnitUpdatedPayload", skip_unknown,
                   field("stockUnitId", &P::stock_unit_id), CORVANTO_UNIT_SETTINGS(P),
                   field("updatedByStaffId", &P::updated_by_staff_id));
}
#undef CORVANTO_UNIT_SETTINGS

constexpr auto describe(Tag<CostingSetUnitCostPayload>) {
  using P = CostingSetUnitCostPayload;
  return record<P>("CostingSetUnitCostPayload", refuse_unknown,
                   field("stockUnitId", &P::stock_unit_id),
                   field("unitCostMinor", &P::unit_cost_minor));
}
constexpr auto describe(Tag<CostingUnitCostSetPayload>) {
  using P = CostingUnitCostSetPayload;
  return record<P>("CostingUnitCostSetPayload", skip_unknown,
                   field("stockUnitId", &P::stock_unit_id),
                   field("unitCostMinor", &P::unit_cost_minor),
                   field("setByStaffId", &P::set_by_staff_id));
}

constexpr auto describe(Tag<InventoryReceiveLine>) {
  using P = InventoryReceiveLine;
  // Written (inside a purchase receipt) without the members it does not have.
  return record<P>("InventoryReceiveLine", refuse_unknown,
                   field("stockUnitId", &P::stock_unit_id).defaulted().omit_none(),
                   field("brand", &P::brand).defaulted().omit_none(),
                   field("catalogItemId", &P::catalog_item_id).defaulted().omit_none(),
                   field("qtyMilli", &P::qty_milli),
                   field("unitCostMinor", &P::unit_cost_minor).defaulted().omit_none(),
                   field("lot", &P::lot).defaulted().omit_none(),
                   field("expiresAt", &P::expires_at).defaulted().omit_none(),
                   field("serials", &P::serials).defaulted().omit_default(),
                   field("packMilli", &P::pack_milli).defaulted().omit_none(),
                   field("packCostMinor", &P::pack_cost_minor).defaulted().omit_none());
}
constexpr auto describe(Tag<InventoryReceivePayload>) {
  using P = InventoryReceivePayload;
  return record<P>("InventoryReceivePayload", refuse_unknown, field("lines", &P::lines),
                   field("reference", &P::reference).defaulted());
}
constexpr auto describe(Tag<InventoryReceivedLine>) {
  using P = InventoryReceivedLine;
  return record<P>("InventoryReceivedLine", skip_unknown, field("movementId", &P::movement_id),
                   field("stockUnitId", &P::stock_unit_id),
                   field("brand", &P::brand).defaulted().omit_none(),
                   field("catalogItemId", &P::catalog_item_id).defaulted().omit_none(),
                   field("name", &P::name).defaulted().omit_none(),
                   field("unit", &P::unit).defaulted().omit_none(),
                   field("qtyMilli", &P::qty_milli),
                   field("unitCostMinor", &P::unit_cost_minor).defaulted().omit_none(),
                   field("lot", &P::lot).defaulted().omit_none(),
                   field("expiresAt", &P::expires_at).defaulted().omit_none(),
                   field("serials", &P::serials).defaulted().omit_default(),
                   field("packMilli", &P::pack_milli).defaulted().omit_none(),
                   field("packCostMinor", &P::pack_cost_minor).defaulted().omit_none());
}
constexpr auto describe(Tag<InventoryReceivedPayload>) {
  using P = InventoryReceivedPayload;
  return record<P>("InventoryReceivedPayload", skip_unknown, field("receiveId", &P::receive_id),
                   field("lines", &P::lines),
                   field("reference", &P::reference).defaulted().omit_none(),
                   field("receivedByStaffId", &P::received_by_staff_id),
                   field("costingPolicy", &P::costing_policy).defaulted().omit_none());
}
constexpr auto describe(Tag<InventoryUnreceivePayload>) {
  using P = InventoryUnreceivePayload;
  return record<P>("InventoryUnreceivePayload", refuse_unknown,
                   field("receiveId", &P::receive_id), field("note", &P::note).defaulted());
}
constexpr auto describe(Tag<InventoryReceiveReversedLine>) {
  using P = InventoryReceiveReversedLine;
  return record<P>("InventoryReceiveReversedLine", skip_unknown,
                   field("movementId", &P::movement_id),
                   field("reversedMovementId", &P::reversed_movement_id),
                   field("stockUnitId", &P::stock_unit_id), field("qtyMilli", &P::qty_milli));
}
constexpr auto describe(Tag<InventoryReceiveReversedPayload>) {
  using P = InventoryReceiveReversedPayload;
  return record<P>("InventoryReceiveReversedPayload", skip_unknown,
                   field("receiveId", &P::receive_id), field("lines", &P::lines),
                   field("reference", &P::reference).defaulted().omit_none(),
                   field("note", &P::note).defaulted().omit_none(),
                   field("reversedByStaffId", &P::reversed_by_staff_id));
}

constexpr auto describe(Tag<InventoryMakePayload>) {
  using P = InventoryMakePayload;
  return record<P>("InventoryMakePayload", refuse_unknown,
                   field("stockUnitId", &P::stock_unit_id),
                   field("batches", &P::batches).defaulted(),
                   field("madeMilli", &P::made_milli).defaulted(),
                   field("lot", &P::lot).defaulted(),
                   field("expiresAt", &P::expires_at).defaulted(),
                   field("note", &P::note).defaulted());
}
constexpr auto describe(Tag<InventoryMadePayload>) {
  using P = InventoryMadePayload;
  return record<P>("InventoryMadePayload", skip_unknown, field("makeId", &P::make_id),
                   field("stockUnitId", &P::stock_unit_id), field("madeMilli", &P::made_milli),
                   field("madeMovementId", &P::made_movement_id), field("lines", &P::lines),
                   field("lot", &P::lot).defaulted().omit_none(),
                   field("expiresAt", &P::expires_at).defaulted().omit_none(),
                   field("note", &P::note).defaulted().omit_none(),
                   field("unitCostMilli", &P::unit_cost_milli).defaulted().omit_none(),
                   field("costingPolicy", &P::costing_policy).defaulted().omit_none(),
                   field("madeByStaffId", &P::made_by_staff_id));
}
constexpr auto describe(Tag<InventoryUnmakePayload>) {
  using P = InventoryUnmakePayload;
  return record<P>("InventoryUnmakePayload", refuse_unknown, field("makeId", &P::make_id),
                   field("note", &P::note).defaulted());
}
constexpr auto describe(Tag<InventoryMakeReversedPayload>) {
  using P = InventoryMakeReversedPayload;
  return record<P>("InventoryMakeReversedPayload", skip_unknown, field("makeId", &P::make_id),
                   field("stockUnitId", &P::stock_unit_id), field("madeMilli", &P::made_milli),
                   field("reversalMovementId", &P::reversal_movement_id),
                   field("lines", &P::lines), field("note", &P::note).defaulted().omit_none(),
                   field("reversedByStaffId", &P::reversed_by_staff_id));
}

constexpr auto describe(Tag<InventoryCountLine>) {
  using P = InventoryCountLine;
  return record<P>("InventoryCountLine", refuse_unknown,
                   field("stockUnitId", &P::stock_unit_id).defaulted(),
                   field("brand", &P::brand).defaulted(),
                   field("catalogItemId", &P::catalog_item_id).defaulted(),
                   field("qtyMilli", &P::qty_milli));
}
constexpr auto describe(Tag<InventoryCountPayload>) {
  using P = InventoryCountPayload;
  return record<P>("InventoryCountPayload", refuse_unknown, field("lines", &P::lines));
}
constexpr auto describe(Tag<InventoryCountedLine>) {
  using P = InventoryCountedLine;
  return record<P>("InventoryCountedLine", skip_unknown, field("movementId", &P::movement_id),
                   field("stockUnitId", &P::stock_unit_id),
                   field("brand", &P::brand).defaulted().omit_none(),
                   field("catalogItemId", &P::catalog_item_id).defaulted().omit_none(),
                   field("name", &P::name).defaulted().omit_none(),
                   field("unit", &P::unit).defaulted().omit_none(),
                   field("qtyMilli", &P::qty_milli),
                   field("previousMilli", &P::previous_milli).defaulted().omit_none(),
                   field("heldMilli", &P::held_milli).defaulted().omit_none());
}
constexpr auto describe(Tag<InventoryCountedPayload>) {
  using P = InventoryCountedPayload;
  return record<P>("InventoryCountedPayload", skip_unknown, field("countId", &P::count_id),
                   field("lines", &P::lines),
                   field("countedByStaffId", &P::counted_by_staff_id));
}
constexpr auto describe(Tag<InventoryAdjustPayload>) {
  using P = InventoryAdjustPayload;
  return record<P>("InventoryAdjustPayload", refuse_unknown,
                   field("stockUnitId", &P::stock_unit_id), field("deltaMilli", &P::delta_milli),
                   field("reason", &P::reason), field("note", &P::note).defaulted());
}
constexpr auto describe(Tag<InventoryAdjustedPayload>) {
  using P = InventoryAdjustedPayload;
  return record<P>("InventoryAdjustedPayload", skip_unknown,
                   field("adjustmentId", &P::adjustment_id),
                   field("stockUnitId", &P::stock_unit_id), field("deltaMilli", &P::delta_milli),
                   field("reason", &P::reason), field("note", &P::note).defaulted().omit_none(),
                   field("adjustedByStaffId", &P::adjusted_by_staff_id));
}

}  // namespace corvanto::records
