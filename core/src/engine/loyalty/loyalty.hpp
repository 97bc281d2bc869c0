#pragma once
// What the order, payment and split domains ask of loyalty: the units an order's customer earns
// when it closes, the share taken back when money goes back or the order is reopened, and whether
// a redeemed reward keeps an order from being split. Loyalty keeping is not built yet: until it
// is, a close earns nothing and money given back or a reopening reverses nothing, so those give no
// events.
#include <cstdint>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "records/command.hpp"

namespace corvanto::engine::loyalty {

Result<std::vector<records::EventDraft>> earn_at_close(SQLite::Database& conn,
                                                       std::string_view order_id,
                                                       std::string_view staff_id);
// `cause` is "refund" or "return".
Result<std::vector<records::EventDraft>> reverse_for_refund(SQLite::Database& conn,
                                                            std::string_view order_id,
                                                            std::int64_t amount,
                                                            std::string_view cause);

// One "loyalty.reversed" draft (cause "reopened") per customer and programme that still holds
// units earned on the order; none when nothing is to be taken back.
Result<std::vector<records::EventDraft>> reverse_for_reopen(SQLite::Database& conn,
                                                            std::string_view order_id);

// A reward redeemed on an order belongs to one guest, so the order is not divided while the
// reward's discount is in force: ILLEGAL_STATE while a loyalty hold on the order is tied to a
// discount that is not removed.
Result<void> refuse_split_with_reward(SQLite::Database& conn, std::string_view order_id);

}  // namespace corvanto::engine::loyalty
