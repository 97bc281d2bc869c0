#pragma once
// What reopening an order asks of loyalty: the units the order earned, taken back. Loyalty
// keeping is not built yet: until it is, no order holds earned units and nothing is taken back.
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "records/command.hpp"

namespace corvanto::engine::loyalty {

// One "loyalty.reversed" draft (cause "reopened") per customer and programme that still holds
// units earned on the order; none when nothing is to be taken back.
Result<std::vector<records::EventDraft>> reverse_for_reopen(SQLite::Database& conn,
                                                            std::string_view order_id);

}  // namespace corvanto::engine::loyalty
