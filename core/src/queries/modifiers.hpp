#pragma once
// The modifiers of one order line, as the order view and the kitchen screens show them. The
// kitchen runs one statement, prepared once per read, for each line; the order view reads all of
// its order's modifiers in one run and gives each line the same order as this statement does.
#include <cstdint>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "records/codec.hpp"

namespace corvanto::queries {

struct OrderItemModifierView {
  std::string id;
  std::string group_id;
  std::string modifier_id;
  std::string name;
  std::int64_t price_delta_minor = 0;
  std::string kind;
  bool operator==(const OrderItemModifierView&) const = default;
};

constexpr auto describe(records::Tag<OrderItemModifierView>) {
  using namespace records;
  using R = OrderItemModifierView;
  return record<R>("OrderItemModifierView", skip_unknown, field("id", &R::id),
                   field("groupId", &R::group_id), field("modifierId", &R::modifier_id),
                   field("name", &R::name), field("priceDeltaMinor", &R::price_delta_minor),
                   field("kind", &R::kind));
}

// ?1 is the line's id.
inline constexpr const char* MODIFIERS_SQL =
    "SELECT id, modifier_group_id, modifier_id, name, price_delta_minor, kind "
    "FROM order_item_modifiers WHERE order_item_id = ?1 ORDER BY created_at, id";

// One row of MODIFIERS_SQL (or of a statement whose first six columns are its); every column is
// required.
OrderItemModifierView modifier_row(const SQLite::Statement& q);

// Runs the prepared MODIFIERS_SQL for one line.
std::vector<OrderItemModifierView> line_modifiers(SQLite::Statement& modifiers,
                                                  const std::string& order_item_id);

}  // namespace corvanto::queries
