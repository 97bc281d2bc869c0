#pragma once
// Which commands a replica may hold while its master cannot be reached, and under which local
// order they are filed: a new order, and the lines and kitchen send of an order the master has not
// booked yet. Anything else would be booked against state the replica cannot see.
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/command.hpp"

namespace corvanto::offline {

inline constexpr std::string_view kLocalOrderPrefix = "offline-";

// The payload's "orderId" when it is JSON text; a number or anything else counts as none.
std::optional<std::string> order_id_of(const records::Command& command);

// "order.open" always; "item.add" and "order.send" only for an order id beginning "offline-".
bool bufferable(const records::Command& command, const std::optional<std::string>& order_id);

// The payload's "orderId" when it is JSON text, else "offline-" and the command id: an order
// opened offline is filed under its own command id, and its lines name that text as their order.
std::string local_order_id(const records::Command& command);

// Forgets every buffered command of the local order, whatever its status; an id that matches
// nothing deletes nothing and succeeds.
db::Result<void> discard(SQLite::Database& conn, const std::string& local_order_id);

}  // namespace corvanto::offline
