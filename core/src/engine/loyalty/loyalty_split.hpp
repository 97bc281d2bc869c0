#pragma once
// What loyalty asks of a split: a reward redeemed on an order belongs to one guest, so the order is
// not divided while the reward's discount is in force.
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"

namespace corvanto::engine::loyalty {

// ILLEGAL_STATE while a loyalty hold on the order is tied to a discount that is not removed.
Result<void> refuse_split_with_reward(SQLite::Database& conn, std::string_view order_id);

}  // namespace corvanto::engine::loyalty
