/*
 * Turns a pause, a resume or a maintenance report into a draft of the event to record, and reads
 * back the tables that hold the current pause and each kiosk's latest maintenance. Nothing here
 * writes those tables. pause and resume read the pause row first and refuse a command that would
 * change nothing, so a repeated tap records no second event. The two require_ checks are steps of
 * their own, to be run ahead of pause and maintenance, which do not repeat them.
 */
#include <algorithm>

#include <fmt/format.h>

#include "db/nullable.hpp"
#include "db/statement_cache.hpp"
#include "engine/kiosk/kiosk.hpp"
#include "engine/payload.hpp"
#include "permissions/authorize.hpp"
#include "util/time.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::kiosk {


// The table's one row has id 1. A missing row comes back as none, which callers treat like a row
// that says not paused.
db::Result<std::optional<records::KioskPauseView>> pause_state(SQLite::Database& conn) {
  return db::guard([&]() -> std::optional<records::KioskPauseView> {
    db::KeptStatement q(conn,
                        "SELECT paused, reason, changed_by_staff_id, changed_at FROM kiosk_pause "
                        "WHERE id = 1");
    if (!(*q).executeStep()) return std::nullopt;
    records::KioskPauseView view;
    view.paused = (*q).getColumn(0).getInt64() != 0;
    // A null reason stays none; read as text it would turn into an empty reason.
    if (!(*q).getColumn(1).isNull()) view.reason = (*q).getColumn(1).getString();
    view.changed_by_staff_id = (*q).getColumn(2).getString();
    view.changed_at = (*q).getColumn(3).getString();
    return view;
  });
}

namespace {

// Both events share one payload, so the caller passes the type instead of having it follow from
// the payload.
records::EventDraft pause_changed(std::string_view type, std::optional<std::string> reason,
                                  const std::string& by) {
  return {std::string(type), std::nullopt,
          records::to_json(records::KioskPauseChangedPayload{std::move(reason), by})};
}

}  // namespace

Result<void> require_pauser(Context& ctx) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  return {};
}

Result<void> require_kiosk_actor(Context& ctx) {
  // Only admission stamps the kiosk actor, so only a kiosk gets past this.
  if (ctx.actor() != kActor) return std::unexpected(forbidden("only a kiosk records its own maintenance"));
  return {};
}

// Makes no rights check itself; it relies on require_pauser having passed.
Result<Drafts> pause(Context& ctx, const records::KioskPausePayload& payload) {
  auto row = TRY(pause_state(ctx.conn));
  if (row && row->paused) return std::unexpected(illegal_state("the kiosks are already paused"));
  std::optional<std::string> reason;
  // A reason of blanks only is recorded as no reason, the same as one never given.
  if (payload.reason) {
    auto trimmed = util::utf8::trim(*payload.reason);
    if (!trimmed.empty()) reason = std::string(trimmed);
  }
  return Drafts{pause_changed("kiosk.paused", std::move(reason), ctx.actor())};
}

Result<Drafts> resume(Context& ctx) {
  // The right is checked before the state, so a caller without it does not learn whether the
  // kiosks are paused.
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  auto row = TRY(pause_state(ctx.conn));
  if (!row || !row->paused) return std::unexpected(illegal_state("the kiosks are not paused"));
  return Drafts{pause_changed("kiosk.resumed", std::nullopt, ctx.actor())};
}

namespace {

constexpr std::string_view kMaintenanceActions[] = {
    "unlocked",       "shut_down",        "re_paired",        "locked_out",
    "restarted_app",  "tested_printer",   "left_kiosk_mode",  "back_to_ordering",
    "restarted_device", "installed_update"};

}  // namespace

Result<Drafts> maintenance(Context& ctx, const records::KioskMaintenancePayload& payload) {
  // The action must equal a listed name exactly, case included.
  if (std::find(std::begin(kMaintenanceActions), std::end(kMaintenanceActions), payload.action) ==
      std::end(kMaintenanceActions))
    return std::unexpected(invariant(fmt::format("{} is not a maintenance action", payload.action)));
  // Parsed only to prove it is a time; the text is recorded as the kiosk sent it.
  if (!util::parse_rfc3339(payload.occurred_at))
    return std::unexpected(invariant("occurredAt must be an RFC 3339 time"));
  return Drafts{draft(std::nullopt, records::KioskMaintenanceRecordedPayload{
                                        payload.action, ctx.device(), payload.occurred_at})};
}

// The projection keeps one row per kiosk: a device that joined later holds no log from before
// it joined, and a read of the log would list nothing recorded before then.
db::Result<std::vector<records::KioskMaintenanceLatest>> maintenance_latest(SQLite::Database& conn) {
  return db::guard([&] {
    std::vector<records::KioskMaintenanceLatest> out;
    db::KeptStatement q(conn,
                        "SELECT device_id, action, occurred_at FROM kiosk_maintenance_latest "
                        "ORDER BY device_id");
    while ((*q).executeStep())
      out.push_back({(*q).getColumn(0).getString(), (*q).getColumn(1).getString(),
                     (*q).getColumn(2).getString()});
    return out;
  });
}

}  // namespace corvanto::engine::kiosk
