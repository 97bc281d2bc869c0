#pragma once
// What an order or a line was priced with, frozen into the events that create or change it so that
// applying an event never looks at the catalog, the configuration or the stock units again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::records {

// A modifier as a client asks for it in a line command.
struct ItemModifier {
  std::string group_id;
  std::string modifier_id;
  std::string name;
  std::int64_t price_delta_minor = 0;
  std::optional<std::string> kind;  // none: an ordinary choice; "add" or "remove"
  bool operator==(const ItemModifier&) const = default;
};

constexpr auto describe(Tag<ItemModifier>) {
  using R = ItemModifier;
  return record<R>("ItemModifier", refuse_unknown, field("groupId", &R::group_id),
                   field("modifierId", &R::modifier_id), field("name", &R::name),
                   field("priceDeltaMinor", &R::price_delta_minor),
                   field("kind", &R::kind).defaulted().omit_none());
}

// One stock unit and the thousandths of it one piece consumes.
struct StampedStockComponent {
  std::string unit;
  std::int64_t per_milli = 1000;
  bool operator==(const StampedStockComponent&) const = default;
};

// The form a component is read from: older writers gave whole units as "per".
struct StampedStockComponentWire {
  std::string unit;
  std::optional<std::int64_t> per_milli;
  std::optional<std::int64_t> per;

  StampedStockComponent component() const {
    if (per_milli) return {unit, *per_milli};
    if (per) return {unit, *per * 1000};
    return {unit, 1000};
  }
};

constexpr auto describe(Tag<StampedStockComponentWire>) {
  using R = StampedStockComponentWire;
  return record<R>("StampedStockComponentWire", skip_unknown, field("unit", &R::unit),
                   field("perMilli", &R::per_milli).defaulted(),
                   field("per", &R::per).defaulted());
}

// A component is read through its wire form and written in the current one.
template <>
struct Codec<StampedStockComponent> {
  static std::string expected() { return Codec<StampedStockComponentWire>::expected(); }
  static Status from_value(Json& value, StampedStockComponent& out) {
    StampedStockComponentWire wire;
    if (auto status = Codec<StampedStockComponentWire>::from_value(value, wire); !status)
      return status;
    out = wire.component();
    return {};
  }
  static Status from_text(TextReader& reader, StampedStockComponent& out) {
    StampedStockComponentWire wire;
    if (auto status = Codec<StampedStockComponentWire>::from_text(reader, wire); !status)
      return status;
    out = wire.component();
    return {};
  }
  static void to_value(const StampedStockComponent& value, Json& out) {
    out = Json::object();
    out["unit"] = value.unit;
    out["perMilli"] = value.per_milli;
  }
  static void to_text(const StampedStockComponent& value, std::string& out) {
    bool first = true;
    out += '{';
    append_member(out, first, "unit", value.unit);
    append_member(out, first, "perMilli", value.per_milli);
    out += '}';
  }
};

// The stamped form of a modifier: its own id (the row id in `order_item_modifiers`) and the stock
// one piece of it consumes.
struct StampedModifier {
  std::string id;
  std::string group_id;
  std::string modifier_id;
  std::string name;
  std::int64_t price_delta_minor = 0;
  std::optional<std::string> kind;  // every writer stamps "add" or "remove"
  std::vector<StampedStockComponent> stock_components;
  bool operator==(const StampedModifier&) const = default;
};

constexpr auto describe(Tag<StampedModifier>) {
  using R = StampedModifier;
  return record<R>("StampedModifier", skip_unknown, field("id", &R::id),
                   field("groupId", &R::group_id), field("modifierId", &R::modifier_id),
                   field("name", &R::name), field("priceDeltaMinor", &R::price_delta_minor),
                   field("kind", &R::kind).defaulted().omit_none(),
                   field("stockComponents", &R::stock_components).defaulted().omit_default());
}

// A configured order charge or discount as stamped onto an order.
struct StampedCharge {
  std::string charge_id;
  std::string label;
  std::string kind = default_charge_kind();  // "charge" or "discount"
  std::string basis;                         // "percent", "fixed_per_order", "fixed_per_guest"
  std::optional<std::int64_t> percent_bp;    // exactly for "percent"
  std::optional<std::int64_t> amount_minor;  // exactly for the other bases
  bool applies_to_fixed_charges = false;
  bool removal_requires_approval = false;
  bool operator==(const StampedCharge&) const = default;

  static std::string default_charge_kind() { return "charge"; }
};

constexpr auto describe(Tag<StampedCharge>) {
  using R = StampedCharge;
  return record<R>("StampedCharge", skip_unknown, field("chargeId", &R::charge_id),
                   field("label", &R::label), field("kind", &R::kind).defaulted(),
                   field("basis", &R::basis),
                   field("percentBp", &R::percent_bp).defaulted().omit_none(),
                   field("amountMinor", &R::amount_minor).defaulted().omit_none(),
                   field("appliesToFixedCharges", &R::applies_to_fixed_charges).defaulted(),
                   field("removalRequiresApproval", &R::removal_requires_approval));
}

// The cost of one line, stamped when its order closes or is written off.
struct LineCost {
  std::string order_item_id;
  std::optional<std::int64_t> cost_minor;  // none: no cost known for the line
  bool operator==(const LineCost&) const = default;
};

constexpr auto describe(Tag<LineCost>) {
  using R = LineCost;
  return record<R>("LineCost", skip_unknown, field("orderItemId", &R::order_item_id),
                   field("costMinor", &R::cost_minor).defaulted().omit_none());
}

// How long the kitchen waits before starting one line of a ticket.
struct ItemHold {
  std::string order_item_id;
  std::int64_t minutes = 0;
  bool operator==(const ItemHold&) const = default;
};

constexpr auto describe(Tag<ItemHold>) {
  using R = ItemHold;
  return record<R>("ItemHold", skip_unknown, field("orderItemId", &R::order_item_id),
                   field("minutes", &R::minutes));
}

// A component list kept as JSON text in a read-table column; text that does not read is an empty
// list, as the stock readers take it.
inline std::vector<StampedStockComponent> components_of_text(std::string_view text) {
  auto read = read_text<std::vector<StampedStockComponent>>(text);
  return read ? std::move(*read) : std::vector<StampedStockComponent>{};
}

}  // namespace corvanto::records
