// The venue configuration writer: every settings change on the main terminal ends here.
#include "engine/config.hpp"
#include "engine/record.hpp"
#include "engine/payload.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "config/check.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/text.hpp"
#include "db/error.hpp"
#include "engine/engine.hpp"
#include "permissions/authorize.hpp"
#include "permissions/failure.hpp"
#include "pin/pin.hpp"
#include "records/json_text.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"
#include "util/try.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

namespace {

using records::RejectionCode;
using Events = std::vector<records::Event>;

constexpr const char* kUpsert =
    "INSERT INTO venue_config (key, value) VALUES (?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = ?2";

constexpr std::string_view kInventory = config::row::inventory_enabled.key;
constexpr std::string_view kCosting = config::row::costing_enabled.key;
constexpr std::string_view kPurchasing = config::row::purchasing_enabled.key;

// A setting is read whole on every start and by every window that asks for it; nothing the
// settings screens write comes near this, so a larger value is a page filling the database.
constexpr std::size_t kSettingMaxBytes = 64 * 1024;
// Every device copies the whole store; a venue's real settings stay far below this.
constexpr std::int64_t kSettingsMaxBytes = 4 * 1024 * 1024;

Result<void> check_keys(SQLite::Database& conn, const ConfigEntries& entries,
                        const std::optional<std::string>& actor) {
  for (const auto& entry : entries)
    if (entry.text.size() > kSettingMaxBytes)
      return std::unexpected(reject(RejectionCode::Invariant,
                                    fmt::format("the setting {} is larger than 64 KiB", entry.key)));
  std::optional<bool> unstaffed;  // asked once per write, on the first key that needs it
  for (const auto& entry : entries) {
    const auto guard = config::key_guard(entry.key);
    switch (guard.kind) {
      case config::KeyGuard::Kind::Unknown:
        return std::unexpected(reject(RejectionCode::Invariant, "unknown setting"));
      case config::KeyGuard::Kind::RolesEditor:
        return std::unexpected(reject(
            RejectionCode::Forbidden,
            fmt::format("{} is written through the roles editor, never as a config value",
                        entry.key)));
      case config::KeyGuard::Kind::Permission:
        // A staff member's permissions are checked by `authorize_config_write`.
        if (actor) continue;
        // A fresh venue gets its network, payment and first-run set-up this way before it has staff.
        if (config::open_while_unstaffed(entry.key)) {
          if (!unstaffed) unstaffed = TRY(staff::no_one_can_sign_in(conn));
          if (*unstaffed) continue;
        }
        return std::unexpected(reject(
            RejectionCode::Forbidden,
            fmt::format("{} is changed by a signed-in manager, not by a pull or a script",
                        entry.key)));
    }
  }
  return {};
}

// A module switch as it will be after this write, read exactly like the module reads it: the
// dependency check errs on the side of calling a module off.
Result<bool> effectively_on(SQLite::Database& conn, const ConfigEntries& entries,
                            std::string_view key) {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->key == key) return config::module_text_on(it->text);
  return TRY(config::module_on(conn, key));
}

bool names(const ConfigEntries& entries, std::string_view key) {
  for (const auto& entry : entries)
    if (entry.key == key) return true;
  return false;
}

// Costing prices and Purchasing receives what Inventory counts; neither may be on without it.
Result<void> check_modules(SQLite::Database& conn, const ConfigEntries& entries) {
  const bool touches_inventory = names(entries, kInventory);
  if (touches_inventory || names(entries, kCosting)) {
    if (TRY(effectively_on(conn, entries, kCosting)) &&
        !TRY(effectively_on(conn, entries, kInventory))) {
      bool turns_inventory_off = false;
      for (const auto& entry : entries)
        if (entry.key == kInventory && !config::module_text_on(entry.text))
          turns_inventory_off = true;
      return std::unexpected(reject(
          RejectionCode::Invariant,
          turns_inventory_off
              ? "Costing is on and prices what Inventory counts — turn Costing off first"
              : "Turn Inventory on first — Costing prices what Inventory counts"));
    }
  }
  if (touches_inventory || names(entries, kPurchasing)) {
    if (TRY(effectively_on(conn, entries, kPurchasing)) &&
        !TRY(effectively_on(conn, entries, kInventory)))
      return std::unexpected(reject(RejectionCode::Invariant,
                                    "Purchasing requires Inventory — turn Purchasing off first"));
  }
  return {};
}

// One row the write will store.
struct SettingChange {
  std::string key;
  std::optional<std::string> before;
  std::string after;
};

// The entries whose text differs from what the key holds at that point of the write: a key given
// twice is compared the second time with the text its first entry writes. `after_write` ends as
// the text of every written key once the write is done.
Result<std::vector<SettingChange>> changes_of(SQLite::Database& conn, const ConfigEntries& entries,
                                              std::map<std::string, std::string>& after_write) {
  std::vector<SettingChange> changes;
  for (const auto& entry : entries) {
    std::optional<std::string> before;
    if (auto it = after_write.find(entry.key); it != after_write.end())
      before = it->second;
    else
      before = TRY(config::value(conn, entry.key));
    if (before && *before == entry.text) continue;
    after_write[entry.key] = entry.text;
    changes.push_back({entry.key, std::move(before), entry.text});
  }
  return changes;
}

// The store as the write leaves it must stay within its bound; a write that does not grow it
// passes, so a store already past the bound (from an older build) can still be trimmed.
Result<void> check_store_size(SQLite::Database& conn, const std::vector<SettingChange>& changes) {
  std::int64_t growth = 0;
  for (const auto& change : changes) {
    const auto after = static_cast<std::int64_t>(change.after.size());
    growth += change.before ? after - static_cast<std::int64_t>(change.before->size())
                            : after + static_cast<std::int64_t>(change.key.size());
  }
  if (growth <= 0) return {};
  const std::int64_t stored = TRY(db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT COALESCE(SUM(LENGTH(CAST(key AS BLOB)) + LENGTH(CAST(value AS BLOB))), 0) "
                        "FROM venue_config");
    q.executeStep();
    return q.getColumn(0).getInt64();
  }));
  if (stored + growth > kSettingsMaxBytes)
    return std::unexpected(reject(RejectionCode::Invariant,
                                  "the venue's settings would grow past 4 MiB"));
  return {};
}

// A document its reader would drop is refused rather than stored and then silently ignored.
Result<void> check_documents(const std::vector<SettingChange>& changes) {
  for (const auto& change : changes)
    if (auto checked = config::check_document(change.key, change.after); !checked)
      return std::unexpected(reject(RejectionCode::Invariant, std::move(checked).error()));
  return {};
}

config::ConfigUpdatedPayload payload_of(const std::vector<SettingChange>& changes) {
  config::ConfigUpdatedPayload payload;
  for (const auto& change : changes) {
    const auto before =
        change.before ? std::optional<std::string_view>(*change.before) : std::nullopt;
    if (config::logs_value(change.key, before, change.after))
      payload.values.push_back({change.key, change.before, change.after});
    payload.keys.push_back(change.key);
  }
  return payload;
}

Result<void> authorize_locked(SQLite::Database& conn, std::string_view actor,
                              const ConfigEntries& entries) {
  const PermissionSet held = TRY(permissions::of_staff(conn, actor));
  if (held.empty())
    return std::unexpected(reject(RejectionCode::Forbidden,
                                  "changing the venue's settings needs someone who can sign in"));
  // Each needed permission with the one that may stand in for it, if any.
  std::vector<std::pair<Permission, std::optional<Permission>>> needed;
  for (const auto& entry : entries) {
    const auto guard = config::key_guard(entry.key);
    if (guard.kind != config::KeyGuard::Kind::Permission) continue;
    auto permission = Permission::from_id(guard.permission);
    std::optional<Permission> alternative;
    if (!guard.alternative.empty()) alternative = Permission::from_id(guard.alternative);
    if (!permission || (!guard.alternative.empty() && !alternative))
      return std::unexpected(EngineError::internal(
          fmt::format("key {} is guarded by an unknown permission", entry.key)));
    const std::pair need{*permission, alternative};
    if (std::find(needed.begin(), needed.end(), need) == needed.end()) needed.push_back(need);
  }
  for (const auto& [permission, alternative] : needed)
    if (!held.contains(permission) && !(alternative && held.contains(*alternative)))
      return std::unexpected(permissions::refuse_naming(
          fmt::format("changing the venue's settings needs someone who may {}", permission.id()),
          permission));
  return {};
}

// The write itself, with the engine lock held by the caller from its first check to the
// broadcast, so no other command can change what was checked before the rows are stored.
Result<Events> write_locked(Engine& engine, EngineState& state, const ConfigEntries& entries,
                            const std::optional<std::string>& actor, bool guarded) {
  if (entries.empty()) return Events{};
  auto& conn = state.conn;
  if (guarded) TRY(check_keys(conn, entries, actor));
  TRY(check_modules(conn, entries));

  std::map<std::string, std::string> after_write;
  const auto changes = TRY(changes_of(conn, entries, after_write));
  if (changes.empty()) return Events{};
  TRY(check_documents(changes));
  TRY(check_store_size(conn, changes));

  // The rows and their event commit together; the event is dated by the settings as this write
  // leaves them (a new roll-over hour or time zone already dates the event that records it).
  return change_and_record(engine, state, [&](SQLite::Database& db) -> Result<std::optional<Recorded>> {
    for (const auto& change : changes) {
      TRY(db::guard([&] {
        auto& upsert = state.statements.get(db, kUpsert);
        upsert.bind(1, change.key);
        upsert.bind(2, change.after);
        upsert.exec();
      }));
    }
    return Recorded{draft(std::nullopt, payload_of(changes)),
                    actor.value_or("system")};
  });
}

// A served style member must parse as JSON of its form.
Result<void> check_served(const std::optional<std::string>& text, bool object, bool empty_allowed,
                          std::string_view message) {
  if (!text || (empty_allowed && text->empty())) return {};
  auto parsed = records::parse(*text);
  if (!parsed || (object ? !parsed->is_object() : !parsed->is_array()))
    return std::unexpected(reject(RejectionCode::Invariant, std::string(message)));
  return {};
}

}  // namespace

Result<Events> VenueSettings::write_config(const ConfigEntries& entries,
                                    const std::optional<std::string>& actor, bool guarded) {
  auto guard = lock();
  return write_locked(engine_, *guard, entries, actor, guarded);
}

Result<Events> VenueSettings::update_config(const ConfigEntries& entries) {
  return write_config(entries, std::nullopt, true);
}

Result<Events> VenueSettings::update_config_as(std::string_view actor, const ConfigEntries& entries) {
  auto guard = lock();
  TRY(authorize_locked(guard->conn, actor, entries));
  return write_locked(engine_, *guard, entries, std::string(actor), true);
}

Result<void> VenueSettings::authorize_config_write(std::string_view actor, const ConfigEntries& entries) {
  auto guard = lock();
  return authorize_locked(guard->conn, actor, entries);
}

Result<std::string> VenueSettings::current_business_date() {
  auto guard = lock();
  return TRY(read_business_clock(guard->conn, guard->statements)).date_of(clock());
}

Result<Events> VenueSettings::set_kiosk_maintenance_code(const std::optional<std::string>& actor,
                                                  const std::optional<std::string>& code) {
  std::string text;  // no code: the kiosk has no maintenance door
  if (code) {
    const bool digits_only =
        std::all_of(code->begin(), code->end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits_only || code->size() < kMaintenanceCodeMinDigits ||
        code->size() > kMaintenanceCodeMaxDigits)
      return std::unexpected(
          reject(RejectionCode::Invariant,
                 fmt::format("a maintenance code is {} to {} digits", kMaintenanceCodeMinDigits,
                             kMaintenanceCodeMaxDigits)));
    const std::string proof = util::sha256_hex(*code);
    std::vector<std::string> pin_records;
    {
      auto guard = lock();
      TRY(db::guard([&] {
        SQLite::Statement q(guard->conn,
                            "SELECT pin_hash FROM staff WHERE active = 1 AND pin_hash IS NOT NULL "
                            "AND pin_hash != ''");
        while (q.executeStep()) pin_records.push_back(q.getColumn(0).getString());
      }));
    }
    // Each record takes a deliberate while to test, so the lock is not held for it.
    for (const auto& record : pin_records)
      if (pin::verify(record, proof))
        return std::unexpected(EngineError(records::Rejection{
            RejectionCode::Invariant,
            "this is a staff member's PIN — a maintenance code is typed where guests stand, so it "
            "must open nothing else",
            std::nullopt, records::RefusalReason::MaintenanceCodeIsAPin}));
    text = pin::store(proof);
  }
  return write_config({{std::string(config::row::kiosk_maintenance_code.key), std::move(text)}}, actor, false);
}

Result<Events> VenueSettings::set_served_label_style(const ServedLabelStyle& style,
                                              const std::optional<std::string>& actor) {
  TRY(check_served(style.shelf, true, false, "a served label style is a JSON object"));
  TRY(check_served(style.paper, true, true, "a served printed-label style is a JSON object"));
  TRY(check_served(style.sheet, true, true, "a served label sheet is a JSON object"));
  TRY(check_served(style.designs, false, false, "served label designs are a JSON array"));
  TRY(check_served(style.owner, true, false, "a served owner mark is a JSON object"));

  ConfigEntries entries;
  if (style.shelf) entries.push_back({std::string(config::row::shelf_labels_style.key), *style.shelf});
  if (style.paper) entries.push_back({std::string(config::row::price_labels_style.key), *style.paper});
  if (style.sheet) entries.push_back({std::string(config::row::price_labels_sheet.key), *style.sheet});
  if (style.designs) entries.push_back({std::string(config::row::shelf_labels_designs.key), *style.designs});
  // Every served style clears an earlier owner mark unless it brings its own.
  entries.push_back({std::string(config::row::shelf_labels_style_owner.key), style.owner.value_or("")});
  return write_config(entries, actor, false);
}

}  // namespace corvanto::engine
