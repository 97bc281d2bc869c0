#pragma once
// What payments ask of loyalty: the units an order's customer earns when it closes, and the share
// taken back when money goes back. Loyalty keeping is not built yet: until it is, a close earns
// nothing and money given back reverses nothing, so both give no events.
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

}  // namespace corvanto::engine::loyalty
