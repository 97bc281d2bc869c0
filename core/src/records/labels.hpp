/*
 * Gives the shelf-label and price-label records their wire form. Next to each plain struct or enum
 * stands a constexpr describe overload, picked by its Tag, that ties JSON keys or texts to members
 * or enumerators. A command record is what a client asks for; the matching event record adds who
 * acted and on which device, and for shelf labels also item details the command may lack.
 * ShelfLabelItemRef and PriceLabelPrint are nested in both kinds, so a change to either alters
 * commands and stored events together.
 */
#pragma once
// The shelf-label and price-label payloads: the commands' and the events'.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::records {

// `none` is a value with its own text, "none", and differs from an empty optional of this type,
// which stands for no split given at all.
enum class ShelfLabelSplit : std::uint8_t { none, side_by_side, stacked };

// Texts pair with enumerators by position: the second text, "sideBySide", belongs to side_by_side.
// A new enumerator needs its text at the same place in this list.
constexpr auto describe(Tag<ShelfLabelSplit>) {
  return variants<ShelfLabelSplit>("none", "sideBySide", "stacked");
}

// One item shown on a shelf label.
struct ShelfLabelItemRef {
  std::string brand;
  std::string item_id;
  bool operator==(const ShelfLabelItemRef&) const = default;
};
using ShelfLabelItem = ShelfLabelItemRef;

constexpr auto describe(Tag<ShelfLabelItemRef>) {
  return record<ShelfLabelItemRef>("ShelfLabelItemRef", skip_unknown,
                                   field("brand", &ShelfLabelItemRef::brand),
                                   field("itemId", &ShelfLabelItemRef::item_id));
}

// The label event payloads, written by the label handlers and read by the projection.
// Written in declaration order with absent optional keys left out. The members the read tables do
// not keep (previous items, the sheet, the device) are read leniently, so that the log replays
// whatever a writer left out of them.

struct ShelfLabelBoundPayload {
  std::string connection_id;
  std::string code;  // normalised
  std::string brand;
  std::string item_id;
  std::optional<std::string> layout_id;  // none: the standard layout
  std::optional<ShelfLabelItemRef> previous;
  std::optional<ShelfLabelItemRef> second;
  // The table below reads `split` and `second` as two independent optional keys, so the pairing
  // has to be kept by the code that fills the record.
  std::optional<ShelfLabelSplit> split;  // present exactly when `second` is
  std::optional<ShelfLabelItemRef> previous_second;
  std::string actor_staff_id;
  std::string device_id;
  bool operator==(const ShelfLabelBoundPayload&) const = default;
};

// `deviceId` is defaulted without an omit rule: a missing key reads as the empty string, yet the
// key is written even when empty. The optional members are left out instead.
constexpr auto describe(Tag<ShelfLabelBoundPayload>) {
  using P = ShelfLabelBoundPayload;
  return record<P>("ShelfLabelBoundPayload", skip_unknown,
                   field("connectionId", &P::connection_id), field("code", &P::code),
                   field("brand", &P::brand), field("itemId", &P::item_id),
                   field("layoutId", &P::layout_id).defaulted().omit_none(),
                   field("previous", &P::previous).defaulted().omit_none(),
                   field("second", &P::second).defaulted().omit_none(),
                   field("split", &P::split).defaulted().omit_none(),
                   field("previousSecond", &P::previous_second).defaulted().omit_none(),
                   field("actorStaffId", &P::actor_staff_id),
                   field("deviceId", &P::device_id).defaulted());
}

struct ShelfLabelUnboundPayload {
  std::string connection_id;
  std::string code;
  std::string brand;
  std::string item_id;
  std::optional<ShelfLabelItemRef> second;
  std::string actor_staff_id;
  std::string device_id;
  bool operator==(const ShelfLabelUnboundPayload&) const = default;
};

// More lenient than the bound event: {"connectionId":"c1","code":"A1"} is enough, and gives empty
// brand, item, staff and device texts with `second` none. Readers must therefore expect empty
// texts here.
constexpr auto describe(Tag<ShelfLabelUnboundPayload>) {
  using P = ShelfLabelUnboundPayload;
  return record<P>("ShelfLabelUnboundPayload", skip_unknown,
                   field("connectionId", &P::connection_id), field("code", &P::code),
                   field("brand", &P::brand).defaulted(), field("itemId", &P::item_id).defaulted(),
                   field("second", &P::second).defaulted().omit_none(),
                   field("actorStaffId", &P::actor_staff_id).defaulted(),
                   field("deviceId", &P::device_id).defaulted());
}

enum class PriceLabelHow : std::uint8_t { printed, marked };

// Paired by position, as for ShelfLabelSplit; stored events hold these texts, so renaming one
// would leave older events unreadable.
constexpr auto describe(Tag<PriceLabelHow>) {
  return variants<PriceLabelHow>("printed", "marked");
}

struct PriceLabelPrint {
  std::string brand;
  std::string item_id;
  std::string layout_id;
  std::string key;  // 64 lower-case hex digits: the digest of the label's face and layout
  std::string name;
  std::int64_t price_minor = 0;
  std::optional<std::string> barcode;
  // None and an explicit 1 mean the same print run but do not compare equal, and they are written
  // differently: no key against "copies":1. Resolve none to 1 before counting or comparing.
  std::optional<std::uint32_t> copies;  // none: one copy
  bool operator==(const PriceLabelPrint&) const = default;
};

constexpr auto describe(Tag<PriceLabelPrint>) {
  using P = PriceLabelPrint;
  return record<P>("PriceLabelPrint", skip_unknown, field("brand", &P::brand),
                   field("itemId", &P::item_id), field("layoutId", &P::layout_id),
                   field("key", &P::key), field("name", &P::name),
                   field("priceMinor", &P::price_minor),
                   field("barcode", &P::barcode).defaulted().omit_none(),
                   field("copies", &P::copies).defaulted().omit_none());
}

struct PriceLabelPrintedPayload {
  // The initial value serves records built in code; `how` is not defaulted in the table, so it is
  // not a fallback for a missing key.
  PriceLabelHow how = PriceLabelHow::printed;
  std::optional<std::string> sheet;
  std::vector<PriceLabelPrint> labels;
  std::string actor_staff_id;
  std::string device_id;
  bool operator==(const PriceLabelPrintedPayload&) const = default;
};

constexpr auto describe(Tag<PriceLabelPrintedPayload>) {
  using P = PriceLabelPrintedPayload;
  return record<P>("PriceLabelPrintedPayload", skip_unknown, field("how", &P::how),
                   field("sheet", &P::sheet).defaulted().omit_none(), field("labels", &P::labels),
                   field("actorStaffId", &P::actor_staff_id),
                   field("deviceId", &P::device_id).defaulted());
}

// ---------------------------------------------------------------------------------------------
// Command payloads: unknown keys ignored, a repeated key refused.

struct PriceLabelRecordPayload {
  PriceLabelHow how = PriceLabelHow::printed;
  std::optional<std::string> sheet;  // none for a marked run
  std::vector<PriceLabelPrint> labels;
  bool operator==(const PriceLabelRecordPayload&) const = default;
};

// `sheet` is not defaulted because `labels` follows it: in the array form it keeps its place, as
// in ["marked", null, [...]].
constexpr auto describe(Tag<PriceLabelRecordPayload>) {
  using P = PriceLabelRecordPayload;
  return record<P>("PriceLabelRecordPayload", skip_unknown, field("how", &P::how),
                   field("sheet", &P::sheet), field("labels", &P::labels));
}

struct ShelfLabelBindPayload {
  std::string connection_id;
  // The bound event holds the normalised code, so the two texts may differ for the same label;
  // normalise this one before comparing it with stored codes.
  std::string code;  // as the user gave it
  std::string brand;
  std::string item_id;
  std::optional<std::string> layout_id;
  std::optional<ShelfLabelSplit> split;
  std::optional<ShelfLabelItemRef> second;
  bool operator==(const ShelfLabelBindPayload&) const = default;
};

// The three defaulted keys stand last, so the array form may stop after `itemId`:
// ["c1","A1","b","i1"] binds one item with no layout, split or second. Here `split` comes before
// `second`, the reverse of the bound event, so array positions do not carry over between the two.
constexpr auto describe(Tag<ShelfLabelBindPayload>) {
  using P = ShelfLabelBindPayload;
  return record<P>("ShelfLabelBindPayload", skip_unknown,
                   field("connectionId", &P::connection_id), field("code", &P::code),
                   field("brand", &P::brand), field("itemId", &P::item_id),
                   field("layoutId", &P::layout_id).defaulted(),
                   field("split", &P::split).defaulted(), field("second", &P::second).defaulted());
}

// Names the label alone; the brand, item and second item that the unbound event can carry have to
// come from elsewhere than this command.
struct ShelfLabelUnbindPayload {
  std::string connection_id;
  std::string code;
  bool operator==(const ShelfLabelUnbindPayload&) const = default;
};

constexpr auto describe(Tag<ShelfLabelUnbindPayload>) {
  using P = ShelfLabelUnbindPayload;
  return record<P>("ShelfLabelUnbindPayload", skip_unknown,
                   field("connectionId", &P::connection_id), field("code", &P::code));
}

}  // namespace corvanto::records
