#pragma once
// The line payloads: a new line, its void or comp, its changes, its discounts and its moves
// between orders. Command payloads refuse keys they do not know; event payloads skip them, so that
// an event written by a later version still reads. Events write what they hold and leave none out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/approval.hpp"
#include "records/codec.hpp"
#include "records/stamped.hpp"
#include "util/uuid.hpp"

namespace corvanto::records {

// ---------------------------------------------------------------------------------------------
// A new line.

// "item.add".
struct ItemAddPayload {
  std::string order_id;
  std::string catalog_item_id;
  std::string brand;
  std::int64_t qty = 0;                     // pieces; 1 for a measured item
  std::optional<std::int64_t> qty_milli;    // the measured amount in thousandths
  std::int64_t unit_price_minor = 0;
  std::optional<std::int64_t> label_price_minor;
  std::vector<ItemModifier> modifiers;
  std::optional<std::int64_t> course;
  std::optional<std::int64_t> seat;
  std::optional<std::string> note;
  std::optional<bool> to_go;  // none or false: the order decides
  bool operator==(const ItemAddPayload&) const = default;
};

constexpr auto describe(Tag<ItemAddPayload>) {
  using R = ItemAddPayload;
  return record<R>("ItemAddPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("catalogItemId", &R::catalog_item_id), field("brand", &R::brand),
                   field("qty", &R::qty), field("qtyMilli", &R::qty_milli).defaulted(),
                   field("unitPriceMinor", &R::unit_price_minor),
                   field("labelPriceMinor", &R::label_price_minor).defaulted(),
                   field("modifiers", &R::modifiers).defaulted(),
                   field("course", &R::course).defaulted(), field("seat", &R::seat).defaulted(),
                   field("note", &R::note).defaulted(), field("toGo", &R::to_go).defaulted());
}

// "item.added": the line as priced and stamped, whoever created it.
struct ItemAddedPayload {
  std::string order_item_id;
  std::optional<std::string> external_id;  // a delivery platform's id of the line
  std::string catalog_item_id;
  std::string brand;
  std::string name;
  std::string name_i18n;  // JSON text as the catalog gives it
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;  // exactly for a measured line; else qty × 1000
  std::optional<std::string> measure;
  std::optional<std::int64_t> price_basis;  // units of the measure the unit price is for
  std::int64_t unit_price_minor = 0;
  std::vector<StampedModifier> modifiers;
  std::int64_t line_total_minor = 0;
  std::optional<std::int64_t> label_price_minor;
  std::optional<std::string> daypart;
  std::optional<std::int64_t> course;
  std::optional<std::int64_t> seat;
  std::optional<std::string> note;
  bool to_go = false;
  std::optional<std::string> source;
  std::optional<std::string> external_ref;
  bool no_kitchen = false;
  std::optional<std::int64_t> vat_bp;
  std::optional<std::int64_t> vat_bp_natural;  // only while an exemption zeroed vat_bp
  std::optional<std::int64_t> vat_removed_minor;
  std::optional<std::string> prep_area;
  std::vector<StampedStockComponent> stock_components;
  bool operator==(const ItemAddedPayload&) const = default;
};

constexpr auto describe(Tag<ItemAddedPayload>) {
  using R = ItemAddedPayload;
  return record<R>(
      "ItemAddedPayload", skip_unknown, field("orderItemId", &R::order_item_id),
      field("externalId", &R::external_id).defaulted().omit_none(),
      field("catalogItemId", &R::catalog_item_id), field("brand", &R::brand),
      field("name", &R::name), field("nameI18n", &R::name_i18n), field("qty", &R::qty),
      field("qtyMilli", &R::qty_milli).defaulted().omit_none(),
      field("measure", &R::measure).defaulted().omit_none(),
      field("priceBasis", &R::price_basis).defaulted().omit_none(),
      field("unitPriceMinor", &R::unit_price_minor), field("modifiers", &R::modifiers),
      field("lineTotalMinor", &R::line_total_minor),
      field("labelPriceMinor", &R::label_price_minor).defaulted().omit_none(),
      field("daypart", &R::daypart).defaulted().omit_none(),
      field("course", &R::course).defaulted().omit_none(),
      field("seat", &R::seat).defaulted().omit_none(),
      field("note", &R::note).defaulted().omit_none(), field("toGo", &R::to_go).defaulted(),
      field("source", &R::source).defaulted().omit_none(),
      field("externalRef", &R::external_ref).defaulted().omit_none(),
      field("noKitchen", &R::no_kitchen).defaulted().omit_default(),
      field("vatBp", &R::vat_bp).defaulted().omit_none(),
      field("vatBpNatural", &R::vat_bp_natural).defaulted().omit_none(),
      field("vatRemovedMinor", &R::vat_removed_minor).defaulted().omit_none(),
      field("prepArea", &R::prep_area).defaulted().omit_none(),
      field("stockComponents", &R::stock_components).defaulted().omit_default());
}

// ---------------------------------------------------------------------------------------------
// Voids and comps.

// "item.void".
struct ItemVoidPayload {
  std::string order_item_id;
  std::string reason;
  std::optional<Approval> approval;
  std::optional<bool> made;  // counts only for a fired line
  bool operator==(const ItemVoidPayload&) const = default;
};

constexpr auto describe(Tag<ItemVoidPayload>) {
  using R = ItemVoidPayload;
  return record<R>("ItemVoidPayload", refuse_unknown, field("orderItemId", &R::order_item_id),
                   field("reason", &R::reason), field("approval", &R::approval).defaulted(),
                   field("made", &R::made).defaulted());
}

// "item.voided".
struct ItemVoidedPayload {
  std::string void_id;
  std::string order_item_id;
  std::int64_t amount_minor = 0;
  std::string reason;
  bool was_fired = false;
  std::string voided_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool made = false;  // a fired line already made: its stock is booked as waste
  bool operator==(const ItemVoidedPayload&) const = default;
};

constexpr auto describe(Tag<ItemVoidedPayload>) {
  using R = ItemVoidedPayload;
  return record<R>("ItemVoidedPayload", skip_unknown, field("voidId", &R::void_id),
                   field("orderItemId", &R::order_item_id),
                   field("amountMinor", &R::amount_minor), field("reason", &R::reason),
                   field("wasFired", &R::was_fired),
                   field("voidedByStaffId", &R::voided_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none(),
                   field("made", &R::made).defaulted().omit_default());
}

// "item.comp".
struct ItemCompPayload {
  std::string order_item_id;
  std::string reason;
  std::optional<Approval> approval;
  bool operator==(const ItemCompPayload&) const = default;
};

constexpr auto describe(Tag<ItemCompPayload>) {
  using R = ItemCompPayload;
  return record<R>("ItemCompPayload", refuse_unknown, field("orderItemId", &R::order_item_id),
                   field("reason", &R::reason), field("approval", &R::approval).defaulted());
}

// "item.comped".
struct ItemCompedPayload {
  std::string comp_id;
  std::string order_item_id;
  std::int64_t amount_minor = 0;
  std::string reason;
  std::string comped_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  bool operator==(const ItemCompedPayload&) const = default;
};

constexpr auto describe(Tag<ItemCompedPayload>) {
  using R = ItemCompedPayload;
  return record<R>("ItemCompedPayload", skip_unknown, field("compId", &R::comp_id),
                   field("orderItemId", &R::order_item_id),
                   field("amountMinor", &R::amount_minor), field("reason", &R::reason),
                   field("compedByStaffId", &R::comped_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none());
}

// ---------------------------------------------------------------------------------------------
// Changes to a line already on an order.

// "item.set_qty".
struct ItemSetQtyPayload {
  std::string order_item_id;
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;
  bool operator==(const ItemSetQtyPayload&) const = default;
};

constexpr auto describe(Tag<ItemSetQtyPayload>) {
  using R = ItemSetQtyPayload;
  return record<R>("ItemSetQtyPayload", refuse_unknown, field("orderItemId", &R::order_item_id),
                   field("qty", &R::qty), field("qtyMilli", &R::qty_milli).defaulted());
}

// "item.qty_changed".
struct ItemQtyChangedPayload {
  std::string order_item_id;
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;  // only for a measured line
  std::int64_t line_total_minor = 0;
  std::optional<std::int64_t> vat_removed_minor;  // none: the stored amount stays
  std::optional<std::string> approved_by_staff_id;  // who approved a re-weigh that cut the line
  bool operator==(const ItemQtyChangedPayload&) const = default;
};

constexpr auto describe(Tag<ItemQtyChangedPayload>) {
  using R = ItemQtyChangedPayload;
  return record<R>("ItemQtyChangedPayload", skip_unknown,
                   field("orderItemId", &R::order_item_id), field("qty", &R::qty),
                   field("qtyMilli", &R::qty_milli).defaulted().omit_none(),
                   field("lineTotalMinor", &R::line_total_minor),
                   field("vatRemovedMinor", &R::vat_removed_minor).defaulted().omit_none(),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none());
}

// "item.set_modifiers".
struct ItemSetModifiersPayload {
  std::string order_item_id;
  std::vector<ItemModifier> modifiers;  // the complete new set
  std::optional<std::string> note;      // none counts as an empty note
  std::optional<bool> to_go;            // none: the line's mark stays
  bool operator==(const ItemSetModifiersPayload&) const = default;
};

constexpr auto describe(Tag<ItemSetModifiersPayload>) {
  using R = ItemSetModifiersPayload;
  return record<R>("ItemSetModifiersPayload", refuse_unknown,
                   field("orderItemId", &R::order_item_id),
                   field("modifiers", &R::modifiers).defaulted(),
                   field("note", &R::note).defaulted(), field("toGo", &R::to_go).defaulted());
}

// "item.modifiers_changed".
struct ItemModifiersChangedPayload {
  std::string order_item_id;
  std::vector<StampedModifier> modifiers;
  std::int64_t line_total_minor = 0;
  std::optional<std::int64_t> vat_removed_minor;
  std::optional<bool> to_go;
  bool operator==(const ItemModifiersChangedPayload&) const = default;
};

constexpr auto describe(Tag<ItemModifiersChangedPayload>) {
  using R = ItemModifiersChangedPayload;
  return record<R>("ItemModifiersChangedPayload", skip_unknown,
                   field("orderItemId", &R::order_item_id), field("modifiers", &R::modifiers),
                   field("lineTotalMinor", &R::line_total_minor),
                   field("vatRemovedMinor", &R::vat_removed_minor).defaulted().omit_none(),
                   field("toGo", &R::to_go).defaulted().omit_none());
}

// "item.set_course".
struct ItemSetCoursePayload {
  std::string order_item_id;
  std::optional<std::int64_t> course;  // none: out of any course
  bool operator==(const ItemSetCoursePayload&) const = default;
};

constexpr auto describe(Tag<ItemSetCoursePayload>) {
  using R = ItemSetCoursePayload;
  return record<R>("ItemSetCoursePayload", refuse_unknown,
                   field("orderItemId", &R::order_item_id),
                   field("course", &R::course).defaulted());
}

// "item.course_set": a cleared course is written as null.
struct ItemCourseSetPayload {
  std::string order_item_id;
  std::optional<std::int64_t> course;
  bool operator==(const ItemCourseSetPayload&) const = default;
};

constexpr auto describe(Tag<ItemCourseSetPayload>) {
  using R = ItemCourseSetPayload;
  return record<R>("ItemCourseSetPayload", skip_unknown, field("orderItemId", &R::order_item_id),
                   field("course", &R::course).defaulted());
}

// "item.note".
struct ItemNotePayload {
  std::string order_item_id;
  std::string note;
  bool operator==(const ItemNotePayload&) const = default;
};

constexpr auto describe(Tag<ItemNotePayload>) {
  using R = ItemNotePayload;
  return record<R>("ItemNotePayload", refuse_unknown, field("orderItemId", &R::order_item_id),
                   field("note", &R::note));
}

// "item.note_changed": an empty note stays an empty note.
struct ItemNoteChangedPayload {
  std::string order_item_id;
  std::string note;
  bool operator==(const ItemNoteChangedPayload&) const = default;
};

constexpr auto describe(Tag<ItemNoteChangedPayload>) {
  using R = ItemNoteChangedPayload;
  return record<R>("ItemNoteChangedPayload", skip_unknown,
                   field("orderItemId", &R::order_item_id), field("note", &R::note));
}

// "item.remove".
struct ItemRemovePayload {
  std::string order_item_id;
  bool operator==(const ItemRemovePayload&) const = default;
};

constexpr auto describe(Tag<ItemRemovePayload>) {
  using R = ItemRemovePayload;
  return record<R>("ItemRemovePayload", refuse_unknown, field("orderItemId", &R::order_item_id));
}

// "item.removed": what was taken off; only the line id is projected.
struct ItemRemovedPayload {
  std::string order_item_id;
  std::string name;
  std::int64_t qty = 0;
  std::optional<std::int64_t> qty_milli;
  std::optional<std::string> measure;
  std::int64_t amount_minor = 0;
  std::string removed_by_staff_id;
  bool operator==(const ItemRemovedPayload&) const = default;
};

constexpr auto describe(Tag<ItemRemovedPayload>) {
  using R = ItemRemovedPayload;
  return record<R>("ItemRemovedPayload", skip_unknown, field("orderItemId", &R::order_item_id),
                   field("name", &R::name), field("qty", &R::qty),
                   field("qtyMilli", &R::qty_milli).defaulted().omit_none(),
                   field("measure", &R::measure).defaulted().omit_none(),
                   field("amountMinor", &R::amount_minor),
                   field("removedByStaffId", &R::removed_by_staff_id));
}

// "item.split": answered with "item.qty_changed" for the line and "item.added" for the new part.
struct ItemSplitPayload {
  std::string order_item_id;
  std::int64_t qty = 0;  // pieces that go to the new line
  std::optional<std::string> note;
  // none: the new line takes over the split line's modifiers; an empty list leaves it none.
  std::optional<std::vector<ItemModifier>> modifiers;
  bool operator==(const ItemSplitPayload&) const = default;
};

constexpr auto describe(Tag<ItemSplitPayload>) {
  using R = ItemSplitPayload;
  return record<R>("ItemSplitPayload", refuse_unknown, field("orderItemId", &R::order_item_id),
                   field("qty", &R::qty), field("note", &R::note).defaulted(),
                   field("modifiers", &R::modifiers).defaulted());
}

// A modifier copied onto another line (a part of a line moved or split off) gets an id derived
// from the new line and the original modifier alone, so the master, every replica and every
// rebuild make the same row, and later events can address it.
inline constexpr std::string_view copied_modifier_namespace =
    "6f1d2c3b-8e4a-5d7c-9b0e-2a4f6c8e1d35";

inline std::string copied_modifier_id(std::string_view new_line_id,
                                      std::string_view old_modifier_id) {
  std::string name;
  name.reserve(new_line_id.size() + 1 + old_modifier_id.size());
  name.append(new_line_id).append(":").append(old_modifier_id);
  return util::uuid_v5(copied_modifier_namespace, name);
}

// ---------------------------------------------------------------------------------------------
// Discounts.

enum class DiscountKind : std::uint8_t { percent, amount };

constexpr auto describe(Tag<DiscountKind>) { return variants<DiscountKind>("percent", "amount"); }

// Where a discount came from; stored as its own text in the discount's row, keys in this order.
struct DiscountOrigin {
  std::string kind;  // "loyalty"
  std::string program_id;
  std::string reward_id;
  std::string hold_id;
  bool operator==(const DiscountOrigin&) const = default;
};

constexpr auto describe(Tag<DiscountOrigin>) {
  using R = DiscountOrigin;
  return record<R>("DiscountOrigin", skip_unknown, field("kind", &R::kind),
                   field("programId", &R::program_id), field("rewardId", &R::reward_id),
                   field("holdId", &R::hold_id));
}

// "discount.apply".
struct DiscountApplyPayload {
  std::string order_id;
  std::optional<std::string> order_item_id;  // none: the whole order
  DiscountKind kind = DiscountKind::amount;
  std::int64_t value = 0;  // minor units, or basis points for a percent
  std::string reason;
  std::optional<Approval> approval;
  bool operator==(const DiscountApplyPayload&) const = default;
};

constexpr auto describe(Tag<DiscountApplyPayload>) {
  using R = DiscountApplyPayload;
  return record<R>("DiscountApplyPayload", refuse_unknown, field("orderId", &R::order_id),
                   field("orderItemId", &R::order_item_id).defaulted(), field("kind", &R::kind),
                   field("value", &R::value), field("reason", &R::reason),
                   field("approval", &R::approval).defaulted());
}

// "discount.applied".
struct DiscountAppliedPayload {
  std::string discount_id;
  std::optional<std::string> order_item_id;
  DiscountKind kind = DiscountKind::amount;
  std::int64_t value = 0;
  std::int64_t amount_minor = 0;
  std::string reason;
  std::string applied_by_staff_id;
  std::optional<std::string> approved_by_staff_id;
  std::optional<DiscountOrigin> origin;  // none: staff put it on
  bool operator==(const DiscountAppliedPayload&) const = default;
};

constexpr auto describe(Tag<DiscountAppliedPayload>) {
  using R = DiscountAppliedPayload;
  return record<R>("DiscountAppliedPayload", skip_unknown, field("discountId", &R::discount_id),
                   field("orderItemId", &R::order_item_id).defaulted().omit_none(),
                   field("kind", &R::kind), field("value", &R::value),
                   field("amountMinor", &R::amount_minor), field("reason", &R::reason),
                   field("appliedByStaffId", &R::applied_by_staff_id),
                   field("approvedByStaffId", &R::approved_by_staff_id).defaulted().omit_none(),
                   field("origin", &R::origin).defaulted().omit_none());
}

// "discount.remove".
struct DiscountRemovePayload {
  std::string discount_id;
  bool operator==(const DiscountRemovePayload&) const = default;
};

constexpr auto describe(Tag<DiscountRemovePayload>) {
  using R = DiscountRemovePayload;
  return record<R>("DiscountRemovePayload", refuse_unknown, field("discountId", &R::discount_id));
}

// "discount.removed".
struct DiscountRemovedPayload {
  std::string discount_id;
  bool operator==(const DiscountRemovedPayload&) const = default;
};

constexpr auto describe(Tag<DiscountRemovedPayload>) {
  using R = DiscountRemovedPayload;
  return record<R>("DiscountRemovedPayload", skip_unknown, field("discountId", &R::discount_id));
}

// ---------------------------------------------------------------------------------------------
// Lines moving between orders when a bill is split into orders or put back together. The
// event's order is the one the line leaves (for a share line: the child that owes it).

// "item.transferred". Quantities are whole pieces.
struct ItemTransferredPayload {
  std::string order_item_id;
  std::string to_order_id;
  std::int64_t qty = 0;
  std::int64_t line_total_minor = 0;
  std::string status;  // the status a line made by a partial move takes
  std::optional<std::string> new_order_item_id;  // present when only part of the line moves
  std::int64_t remaining_qty = 0;
  std::int64_t remaining_total_minor = 0;
  std::string transferred_by_staff_id;
  std::optional<std::string> merge_into_order_item_id;  // the target line the moved one folds into
  bool operator==(const ItemTransferredPayload&) const = default;
};

constexpr auto describe(Tag<ItemTransferredPayload>) {
  using R = ItemTransferredPayload;
  return record<R>(
      "ItemTransferredPayload", skip_unknown, field("orderItemId", &R::order_item_id),
      field("toOrderId", &R::to_order_id), field("qty", &R::qty),
      field("lineTotalMinor", &R::line_total_minor), field("status", &R::status),
      field("newOrderItemId", &R::new_order_item_id).defaulted().omit_none(),
      field("remainingQty", &R::remaining_qty),
      field("remainingTotalMinor", &R::remaining_total_minor),
      field("transferredByStaffId", &R::transferred_by_staff_id),
      field("mergeIntoOrderItemId", &R::merge_into_order_item_id).defaulted().omit_none());
}

// "item.share_added": the part of a child's share of the parent's bill on one VAT rate.
struct ItemShareAddedPayload {
  std::string order_item_id;
  std::string brand;
  std::string name;
  std::int64_t amount_minor = 0;
  std::optional<std::int64_t> vat_bp;  // none: the part on lines without a rate
  bool operator==(const ItemShareAddedPayload&) const = default;
};

constexpr auto describe(Tag<ItemShareAddedPayload>) {
  using R = ItemShareAddedPayload;
  return record<R>("ItemShareAddedPayload", skip_unknown,
                   field("orderItemId", &R::order_item_id), field("brand", &R::brand),
                   field("name", &R::name), field("amountMinor", &R::amount_minor),
                   field("vatBp", &R::vat_bp).defaulted().omit_none());
}

}  // namespace corvanto::records
