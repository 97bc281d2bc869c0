#pragma once
// What a self-service kiosk may do on the master, and the pause and maintenance records of all
// kiosks. A kiosk's command passes admission before the engine lock (kinds, the kiosk actor and
// its own device id) and the ceiling inside it (settings, pause, hours, its own untouched order,
// what it may sell); the ceiling only adds refusals, the kind's own handler still runs after it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "config/kiosk.hpp"
#include "db/error.hpp"
#include "engine/context.hpp"
#include "engine/error.hpp"
#include "engine/kiosk/door.hpp"
#include "records/command.hpp"
#include "records/kiosk.hpp"
#include "records/rejection.hpp"
#include "util/time.hpp"

namespace corvanto::engine {

// What a kiosk may do with a kind, and so which of the kiosk rules its command meets.
enum class KioskUse : std::uint8_t {
  no,
  opens,        // a new order of its own
  adds,         // an item to its own order
  edits_line,   // a line of its own order, found by "orderItemId"
  sends,        // its own order to the kitchen
  voids,        // its own order
  maintenance,  // a record of its own maintenance, kept even while the kiosks are off
  // Paying at the kiosk: refused with its own reason while no terminal the kiosk owns can take
  // the payment by itself.
  pays,
};

}  // namespace corvanto::engine

namespace corvanto::engine::kiosk {

// The pseudo staff id only admission stamps on a kiosk's commands.
inline constexpr std::string_view kActor = "kiosk";

// "FORBIDDEN" with no reason and no permission; and with a reason the kiosk screen reacts to.
EngineError forbidden(std::string message);
EngineError forbidden_because(records::RefusalReason reason, std::string message);

// A kind the kiosk may send (`use`, its row's kiosk column), stamped with the kiosk actor and the
// sending kiosk's id whatever the command said; every other kind refused.
Result<records::Command> admit(records::Command command, KioskUse use, std::string_view kiosk_device_id);

// The kiosk rules for an admitted command (actor "kiosk") of a kind the kiosk uses as `use`, run
// under the engine lock before the kind's handler, with the command's own instant for the opening
// hours.
Result<void> ceiling(Context& ctx, KioskUse use);

// Whether the order's opening event was stored by this kiosk as the kiosk actor.
db::Result<bool> owns(SQLite::Database& conn, const std::string& order_id,
                      const std::string& kiosk_device_id);
// Passes for an unknown order (its handler refuses it) and for the kiosk's own order that nobody
// has paid toward or fired; refuses any other.
Result<void> require_own_untouched(SQLite::Database& conn, const std::string& order_id,
                                   const std::string& kiosk_device_id);
// The kiosk's open orders that hold a live line and no tender.
db::Result<std::int64_t> open_unpaid_count(SQLite::Database& conn,
                                           const std::string& kiosk_device_id);
// Whether the kiosks are open at `now`, with `idleSeconds` of grace after closing. No hours:
// always open, and the business clock is not read.
Result<bool> open_now(SQLite::Database& conn, const config::KioskConfig& config, util::Instant now);

// The checks that come before "kiosk.pause" and "kiosk.maintenance" read their payloads: the
// order-write right, and the kiosk actor.
Result<void> require_pauser(Context& ctx);
Result<void> require_kiosk_actor(Context& ctx);

// "kiosk.pause", "kiosk.resume" and "kiosk.maintenance".
Result<Drafts> pause(Context& ctx, const records::KioskPausePayload& payload);
Result<Drafts> resume(Context& ctx);
Result<Drafts> maintenance(Context& ctx, const records::KioskMaintenancePayload& payload);

// The pause row; none when the kiosks were never paused.
db::Result<std::optional<records::KioskPauseView>> pause_state(SQLite::Database& conn);
// Each kiosk's latest maintenance record, by device id.
db::Result<std::vector<records::KioskMaintenanceLatest>> maintenance_latest(SQLite::Database& conn);

}  // namespace corvanto::engine::kiosk
