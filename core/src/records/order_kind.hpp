#pragma once
// The order type and the sales channel every order is stamped with. The two spell take-away
// differently ("take_away" as a type, "takeaway" as a channel); neither accepts the other's.
#include <cstdint>
#include <string_view>

#include "records/codec.hpp"

namespace corvanto::records {

enum class OrderKind : std::uint8_t { dine_in, take_away, delivery };

constexpr auto describe(Tag<OrderKind>) {
  return variants<OrderKind>("dine_in", "take_away", "delivery");
}

enum class Channel : std::uint8_t { dine_in, takeaway, delivery, bar, other };

constexpr auto describe(Tag<Channel>) {
  return variants<Channel>("dine_in", "takeaway", "delivery", "bar", "other");
}

// An order sold through an online shop or a delivery platform, which priced it: its basket and its
// discounts are the platform's, never changed here.
constexpr bool platform_priced(std::string_view order_source) {
  return order_source == "online" || order_source == "platform";
}

}  // namespace corvanto::records
