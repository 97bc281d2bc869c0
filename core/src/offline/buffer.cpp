/*
 * Sorts commands by type and payload into those that can be kept offline, names the local order
 * each belongs to, and deletes a local order's rows.
 */
#include "offline/buffer.hpp"

#include <SQLiteCpp/Statement.h>

namespace corvanto::offline {

std::optional<std::string> order_id_of(const records::Command& command) {
  if (!command.payload.is_object()) return std::nullopt;
  auto it = command.payload.find("orderId");
  if (it == command.payload.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool bufferable(const records::Command& command, const std::optional<std::string>& order_id) {
  if (command.type == "order.open") return true;
  if (command.type != "item.add" && command.type != "order.send") return false;
  return order_id && order_id->starts_with(kLocalOrderPrefix);
}

// An order.open with no orderId and the command id 7f is filed as offline-7f. An orderId in the
// payload wins, even one without the prefix.
std::string local_order_id(const records::Command& command) {
  if (auto id = order_id_of(command)) return std::move(*id);
  return std::string(kLocalOrderPrefix) + command.command_id;
}

db::Result<void> discard(SQLite::Database& conn, const std::string& local_order_id) {
  return db::guard([&] {
    SQLite::Statement q(conn, "DELETE FROM offline_commands WHERE local_order_id = ?1");
    q.bind(1, local_order_id);
    q.exec();
  });
}

}  // namespace corvanto::offline
