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


db::Result<std::optional<records::KioskPauseView>> pause_state(SQLite::Database& conn) {
  return db::guard([&]() -> std::optional<records::KioskPauseView> {
    db::KeptStatement q(conn,
                        "SELECT paused, reason, changed_by_staff_id, changed_at FROM kiosk_pause "
                        "WHERE id = 1");
    if (!(*q).executeStep()) return std::nullopt;
    records::KioskPauseView view;
    view.paused = (*q).getColumn(0).getInt64() != 0;
    if (!(*q).getColumn(1).isNull()) view.reason = (*q).getColumn(1).getString();
    view.changed_by_staff_id = (*q).getColumn(2).getString();
    view.changed_at = (*q).getColumn(3).getString();
    return view;
  });
}

namespace {

records::EventDraft pause_changed(std::string_view type, std::optional<std::string> reason,
                                  const std::string& by) {
  return {std::string(type), std::nullopt,
          records::to_json(records::KioskPauseChangedPayload{std::move(reason), by})};
}

}  // namespace

Result<Drafts> pause(Context& ctx, const records::KioskPausePayload& payload) {
  TRY(permissions::authorize(ctx.conn, ctx.actor(), Permission::OrderWrite));
  auto row = TRY(pause_state(ctx.conn));
  if (row && row->paused) return std::unexpected(illegal_state("the kiosks are already paused"));
  std::optional<std::string> reason;
  if (payload.reason) {
    auto trimmed = util::utf8::trim(*payload.reason);
    if (!trimmed.empty()) reason = std::string(trimmed);
  }
  return Drafts{pause_changed("kiosk.paused", std::move(reason), ctx.actor())};
}

Result<Drafts> resume(Context& ctx) {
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
  // Only admission stamps the kiosk actor, so only a kiosk gets this far.
  if (ctx.actor() != kActor)
    return std::unexpected(forbidden("only a kiosk records its own maintenance"));
  if (std::find(std::begin(kMaintenanceActions), std::end(kMaintenanceActions), payload.action) ==
      std::end(kMaintenanceActions))
    return std::unexpected(invariant(fmt::format("{} is not a maintenance action", payload.action)));
  if (!util::parse_rfc3339(payload.occurred_at))
    return std::unexpected(invariant("occurredAt must be an RFC 3339 time"));
  auto stored = records::to_json(payload);
  stored["deviceId"] = ctx.device();
  return Drafts{records::EventDraft{"kiosk.maintenance", std::nullopt, std::move(stored)}};
}

db::Result<std::vector<records::KioskMaintenanceLatest>> maintenance_latest(SQLite::Database& conn) {
  return db::guard([&] {
    std::vector<records::KioskMaintenanceLatest> out;
    db::KeptStatement q(
        conn,
        "SELECT device, json_extract(payload, '$.action'), json_extract(payload, '$.occurredAt') "
        "FROM (SELECT payload, device, ROW_NUMBER() OVER (PARTITION BY device "
        "ORDER BY epoch DESC, seq DESC) AS n FROM (SELECT payload, epoch, seq, "
        "CASE WHEN device_id IS NULL OR device_id = '' THEN json_extract(payload, '$.deviceId') "
        "ELSE device_id END AS device FROM order_events WHERE type = 'kiosk.maintenance') "
        "WHERE device IS NOT NULL AND device != '') WHERE n = 1 ORDER BY device");
    while ((*q).executeStep()) {
      auto text = [&](int column) {
        return (*q).getColumn(column).isNull() ? std::string() : (*q).getColumn(column).getString();
      };
      out.push_back({text(0), text(1), text(2)});
    }
    return out;
  });
}

}  // namespace corvanto::engine::kiosk
