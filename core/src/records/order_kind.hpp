#pragma once
// The order type and the sales channel every order is stamped with. The two spell take-away
// differently ("take_away" as a type, "takeaway" as a channel); neither accepts the other's.
#include <cstdint>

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

}  // namespace corvanto::records
