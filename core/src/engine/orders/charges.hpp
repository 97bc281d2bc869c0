#pragma once
// The configured charges a new order is stamped with. They are copied into the opening (or the
// type change) event whole, so the order keeps them as they were even when the venue's
// configuration changes later.
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "records/order_kind.hpp"
#include "records/stamped.hpp"

namespace corvanto::engine::orders {

// The configured charges whose channel list names `channel`, in configuration order. A charge that
// names the channel but cannot be stamped is left out and logged; only an unreadable
// configuration fails.
Result<std::vector<records::StampedCharge>> stamp_charges(SQLite::Database& conn,
                                                          records::Channel channel);

}  // namespace corvanto::engine::orders
