// Ended device tokens: the revoked-device register beside the database, and the pass at the
// master's start that ends again every token a restored backup brought back.

#include "db/db.hpp"
#include "engine/devices/devices.hpp"
#include "engine/context.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

namespace {

constexpr std::string_view kRevokedTokensLog = "corvanto_pos_core::engine";

// A registry row the start-up pass revoked again.
struct RevokedAgain {
  std::string id;
  std::string name;
  std::string role;
};

// Ends the listed tokens that registry rows other than the master's still hold, in list order,
// each row as it is found (a failure keeps the rows already ended).
db::Result<std::vector<RevokedAgain>> end_listed_tokens(
    SQLite::Database& conn, const std::vector<revocations::RegisterEntry>& entries) {
  return db::guard([&] {
    std::vector<RevokedAgain> revoked;
    SQLite::Statement find(conn,
                           "SELECT id, name, role FROM device_registry "
                           "WHERE lan_token_hash = ?1 AND role IS NOT 'master' "
                           "ORDER BY rowid LIMIT 1");
    SQLite::Statement end(conn,
                          "UPDATE device_registry SET active = 0, lan_token_hash = NULL "
                          "WHERE id = ?1");
    for (const auto& entry : entries) {
      find.reset();
      find.bind(1, entry.token_hash);
      if (!find.executeStep()) continue;
      RevokedAgain row{find.getColumn(0).getString(), find.getColumn(1).getString(),
                       find.getColumn(2).getString()};
      find.reset();
      end.reset();
      end.bind(1, row.id);
      end.exec();
      revoked.push_back(std::move(row));
    }
    return revoked;
  });
}

}  // namespace

void Devices::note_ended_token(std::string_view device_id,
                              const std::optional<std::string>& token_hash) {
  if (!token_hash) return;
  auto attached = devices_.revocations.lock();
  if (!*attached) return;
  auto recorded = (*attached)->record(
      {std::string(device_id), *token_hash, util::rfc3339_millis(clock())});
  if (!recorded)
    util::logger(kRevokedTokensLog)
        ->error("the revoked-device register could not be written: {}", recorded.error());
}

Result<std::int64_t> Devices::set_revocation_register(revocations::Register reg) {
  std::vector<RevokedAgain> revoked;
  {
    auto guard = lock();
    revoked = TRY(end_listed_tokens(guard->conn, reg.entries()));
  }
  *devices_.revocations.lock() = std::move(reg);
  for (const auto& device : revoked) {
    TRY(emit_device_event("device.revoked", device.id, device.name, device.role));
    announce_revoked(device.id);
  }
  const auto count = static_cast<std::int64_t>(revoked.size());
  if (count > 0)
    util::logger(kRevokedTokensLog)
        ->warn("{} device token(s) ended earlier were back in this database (a restored backup) "
               "and were ended again",
               count);
  return count;
}

}  // namespace corvanto::engine
