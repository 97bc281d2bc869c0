/*
 * Plain structs hold the decoded payloads, and a constexpr describe overload beside each one ties
 * its members to their JSON-style camelCase keys. The overloads differ only in the Tag they take,
 * and the tag's template argument lets a call from another namespace find them here. Shapes nest:
 * a bound label may hold a second item, and a price label event holds a list of prints. A new
 * member joins the defaulted comparison by itself but must be added to describe by hand.
 */
#pragma once
// The label and kiosk-pause event payloads as the read tables need them. Keys the read tables do
// not keep (previous bindings, the sheet, the device) are not declared and so are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::projection {

enum class ShelfLabelSplit : std::uint8_t { none, side_by_side, stacked };

constexpr auto describe(records::Tag<ShelfLabelSplit>) {
  // Names are given without their enumerators, so their order has to follow the enum: "sideBySide"
  // is second, as side_by_side is 1.
  return records::variants<ShelfLabelSplit>("none", "sideBySide", "stacked");
}

struct ShelfLabelItem {
  std::string brand;
  std::string item_id;
  bool operator==(const ShelfLabelItem&) const = default;
};

constexpr auto describe(records::Tag<ShelfLabelItem>) {
  using namespace records;
  // The quoted keys belong to the stored event format; a C++ member can be renamed freely, its key
  // cannot.
  return record<ShelfLabelItem>("ShelfLabelItem", skip_unknown,
                                field("brand", &ShelfLabelItem::brand),
                                field("itemId", &ShelfLabelItem::item_id));
}

struct ShelfLabelBoundPayload {
  std::string connection_id;
  std::string code;
  std::string brand;
  std::string item_id;
  std::optional<std::string> layout_id;
  // Nothing in the type ties this to split, so a reader has to cope with either one present alone.
  // The second item carries no layout of its own.
  std::optional<ShelfLabelItem> second;
  // Unset is distinct from ShelfLabelSplit::none.
  std::optional<ShelfLabelSplit> split;
  std::string actor_staff_id;
  bool operator==(const ShelfLabelBoundPayload&) const = default;
};

constexpr auto describe(records::Tag<ShelfLabelBoundPayload>) {
  using namespace records;
  using P = ShelfLabelBoundPayload;
  return record<P>("ShelfLabelBoundPayload", skip_unknown,
                   field("connectionId", &P::connection_id), field("code", &P::code),
                   field("brand", &P::brand), field("itemId", &P::item_id),
                   field("layoutId", &P::layout_id), field("second", &P::second),
                   field("split", &P::split), field("actorStaffId", &P::actor_staff_id));
}

// Carries the same connection and code pair as the bound payload, but not which item was on the
// label.
struct ShelfLabelUnboundPayload {
  std::string connection_id;
  std::string code;
  bool operator==(const ShelfLabelUnboundPayload&) const = default;
};

constexpr auto describe(records::Tag<ShelfLabelUnboundPayload>) {
  using namespace records;
  using P = ShelfLabelUnboundPayload;
  return record<P>("ShelfLabelUnboundPayload", skip_unknown,
                   field("connectionId", &P::connection_id), field("code", &P::code));
}

enum class PriceLabelHow : std::uint8_t { printed, marked };

constexpr auto describe(records::Tag<PriceLabelHow>) {
  return records::variants<PriceLabelHow>("printed", "marked");
}

struct PriceLabelPrint {
  std::string brand;
  std::string item_id;
  std::string layout_id;
  std::string key;
  std::string name;
  // Whole minor units, so 12.50 in a two-digit currency is 1250.
  std::int64_t price_minor = 0;
  std::optional<std::string> barcode;
  // An absent count stays distinct from 0; no default is filled in here.
  std::optional<std::uint32_t> copies;
  bool operator==(const PriceLabelPrint&) const = default;
};

constexpr auto describe(records::Tag<PriceLabelPrint>) {
  using namespace records;
  using P = PriceLabelPrint;
  return record<P>("PriceLabelPrint", skip_unknown, field("brand", &P::brand),
                   field("itemId", &P::item_id), field("layoutId", &P::layout_id),
                   field("key", &P::key), field("name", &P::name),
                   field("priceMinor", &P::price_minor), field("barcode", &P::barcode),
                   field("copies", &P::copies));
}

struct PriceLabelPrintedPayload {
  PriceLabelHow how = PriceLabelHow::printed;
  // One how and one staff member cover the whole list, which the type allows to be empty.
  std::vector<PriceLabelPrint> labels;
  std::string actor_staff_id;
  bool operator==(const PriceLabelPrintedPayload&) const = default;
};

constexpr auto describe(records::Tag<PriceLabelPrintedPayload>) {
  using namespace records;
  using P = PriceLabelPrintedPayload;
  return record<P>("PriceLabelPrintedPayload", skip_unknown, field("how", &P::how),
                   field("labels", &P::labels), field("actorStaffId", &P::actor_staff_id));
}

// "kiosk.paused" and "kiosk.resumed".
struct KioskPauseChangedPayload {
  // Both events share this shape and no field tells them apart, so the event's type has to.
  std::optional<std::string> reason;
  std::string by_staff_id;
  bool operator==(const KioskPauseChangedPayload&) const = default;
};

constexpr auto describe(records::Tag<KioskPauseChangedPayload>) {
  using namespace records;
  using P = KioskPauseChangedPayload;
  return record<P>("KioskPauseChangedPayload", skip_unknown, field("reason", &P::reason),
                   field("byStaffId", &P::by_staff_id));
}

}  // namespace corvanto::projection
