#include "server/labels.hpp"

#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "engine/device_rights.hpp"

namespace corvanto::server {

db::Result<bool> labels_device(SQLite::Database& conn, std::string_view device_id) {
  auto role = db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT role FROM device_registry WHERE id = ?1");
    q.bind(1, std::string(device_id));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
  if (!role) return std::unexpected(std::move(role.error()));
  auto enabled = config::read(conn, config::row::shelf_labels_enabled);
  if (!enabled) return std::unexpected(std::move(enabled.error()));
  // Exactly "true": the switch is read here as the label service itself reads it, untrimmed.
  if (!*enabled || *role != "terminal") return false;
  return engine::device_has_job(conn, device_id, "labels");
}

}  // namespace corvanto::server
