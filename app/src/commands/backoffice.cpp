// The back office: reports, staff and roles, the venue's settings, the catalogue and images,
// customers, loyalty, stock and purchasing, and what the cloud back office syncs.
//
// Reads run on this device's database (with_device_conn); writes and the reads only the master
// answers go through master_only. Guards run first, each under its own hold of the runtime lock.
#include <fmt/format.h>

#include "catalog/lookup.hpp"
#include "config/store.hpp"
#include "engine/config.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "images/cache.hpp"
#include "images/images.hpp"
#include "master.hpp"
#include "permissions/authorize.hpp"
#include "permissions/role_save.hpp"
#include "permissions/roles.hpp"
#include "permissions/served_roles.hpp"
#include "queries/business_days.hpp"
#include "queries/day_summary.hpp"
#include "queries/label_reads.hpp"
#include "queries/register_views.hpp"
#include "queries/shifts.hpp"
#include "queries/staff_list.hpp"
#include "sign_in.hpp"
#include "staff/roster.hpp"

namespace corvanto::app::commands {

namespace {

using records::Rejection;
using records::RejectionCode;

// A list argument's records, or the argument's decoding text naming the first that does not read.
template <records::Codable T>
std::expected<std::vector<T>, CommandFailure> record_list(const CallContext& call, std::size_t i) {
  std::vector<T> out;
  for (const Json& item : call.args.value(i)) {
    auto read = records::read<T>(item);
    if (!read)
      return std::unexpected(CommandFailure::internal(
          fmt::format("invalid args `{}` for command `{}`: {}", args_of(call.entry)[i].key,
                      call.entry.name, read.error().text())));
    out.push_back(std::move(*read));
  }
  return out;
}

engine::ConfigEntries config_entries(const Json& pairs) {
  engine::ConfigEntries entries;
  for (const Json& pair : pairs) entries.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
  return entries;
}

std::optional<std::string> optional_text(const CallContext& call, std::size_t i) {
  return call.args.optional_text(i);
}

// "data:<content type>;base64,<bytes>", as an image element shows it.
std::string data_uri(std::string_view content_type, std::span<const std::uint8_t> bytes) {
  return fmt::format("data:{};base64,{}", content_type, images::to_base64(bytes));
}

Json image_answer(const std::optional<images::CachedImage>& image) {
  if (!image) return Json(nullptr);
  return data_uri(image->content_type, image->bytes);
}

// The refusal a guard gave, as the command's outcome.
Outcome refused_by(CommandFailure failure) { return std::unexpected(std::move(failure)); }

// A record whose description writes its keys in its own order, as the page receives it.
Json from_ordered(const nlohmann::ordered_json& value) { return Json::parse(value.dump()); }

// The PIN check of a sign-in: counted and throttled under the engine lock; a match whose stored
// record is still in the older form is stretched anew. The person's permissions decide the verdict.
engine::Result<PinVerdict> pin_verdict(engine::Engine& engine, const std::string& staff_id,
                                        const std::string& proof) {
  if (!TRY(engine.verify_pin_counting(staff_id, proof))) return PinVerdict::WrongPin;
  const bool legacy = TRY(engine.with_conn([&](SQLite::Database& conn) -> engine::Result<bool> {
    return TRY(queries::pin_needs_upgrade(conn, staff_id));
  }));
  if (legacy) TRY(engine.upgrade_pin_storage(staff_id, proof));
  const auto held = TRY(engine.with_conn([&](SQLite::Database& conn) -> engine::Result<PermissionSet> {
    return TRY(permissions::of_staff(conn, staff_id));
  }));
  return held.empty() ? PinVerdict::NothingGranted : PinVerdict::Accepted;
}

}  // namespace

// --- Register and business-day reads -----------------------------------------------------------

Outcome get_register(CallContext& call) {
  return with_device_conn(call.state, answering([](SQLite::Database& c) { return queries::register_status(c); }));
}

Outcome get_register_session(CallContext& call) {
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::register_session_view(c, call.args.text(0));
                          }));
}

Outcome register_history(CallContext& call) {
  const std::int64_t limit = call.args.value(0).is_null() ? 30 : call.args.int64(0);
  const auto date = optional_text(call, 1);
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::register_history(
                                c, limit, date ? std::optional<std::string_view>(*date) : std::nullopt);
                          }));
}

Outcome dates_settled_late(CallContext& call) {
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::dates_settled_late(c, call.args.text(0));
                          }));
}

Outcome trading_dates_after(CallContext& call) {
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::trading_dates_after(c, call.args.text(0));
                          }));
}

Outcome get_day_summary(CallContext& call) {
  return with_device_conn_on(call.state, optional_text(call, 0),
                             answering([](SQLite::Database& c, const std::string& date) {
                               return queries::day_summary(c, date);
                             }));
}

Outcome get_daily_close(CallContext& call) {
  const auto given = optional_text(call, 0);
  return master_only(call.state, [&](engine::Engine& engine) -> engine::Result<queries::DailyCloseView> {
    if (given) return engine.daily_close(*given);
    return engine.daily_close(TRY(engine.current_business_date()));
  });
}

// --- Staff PIN check ------------------------------------------------------------------------

// A match ("accepted" or "nothing_granted") signs the calling window in as the person.
Outcome verify_staff_pin(CallContext& call) {
  const std::string& staff_id = call.args.text(0);
  auto verdict = master_only(call.state, [&](engine::Engine& engine) {
    return pin_verdict(engine, staff_id, call.args.text(1));
  });
  if (verdict && *verdict != records::to_json(PinVerdict::WrongPin))
    call.state.sign_ins.sign_in(call.window, staff_id);
  return verdict;
}

// --- Staff roster ---------------------------------------------------------------------------

Outcome get_staff(CallContext& call) {
  return with_device_conn(call.state, answering([](SQLite::Database& c) { return queries::staff_list(c); }));
}

// The very first person may be added by anyone; after that only by someone who may staff.write.
Outcome staff_create(CallContext& call) {
  const auto actor = optional_text(call, 2);
  auto nobody = master_only(call.state, [](engine::Engine& engine) { return engine.no_one_can_sign_in(); });
  if (!nobody) return nobody;
  if (!nobody->get<bool>()) {
    if (!actor)
      return std::unexpected(CommandFailure::rejected(Rejection{
          RejectionCode::Forbidden,
          fmt::format("{} needs someone who may {}", wording::kAddColleague, Permission(Permission::StaffWrite).id()),
          std::string(Permission(Permission::StaffWrite).id()), std::nullopt}));
    if (auto allowed = require_permission(call.state, *actor, Permission::StaffWrite, wording::kAddColleague); !allowed)
      return std::unexpected(std::move(allowed.error()));
  }
  const auto creator = nobody->get<bool>() ? std::nullopt : actor;
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.create_staff(call.args.text(0), call.args.text(1), creator);
  });
}

Outcome staff_update(CallContext& call) {
  const std::string& actor = call.args.text(5);
  if (auto allowed = require_permission(call.state, actor, Permission::StaffWrite, wording::kEditColleague); !allowed)
    return std::unexpected(std::move(allowed.error()));
  staff::StaffEdit edit{call.args.text(0), optional_text(call, 1), optional_text(call, 2),
                        call.args.value(3).is_null() ? std::nullopt : std::optional<bool>(call.args.boolean(3)),
                        optional_text(call, 4)};
  return master_only(call.state, [&](engine::Engine& engine) { return engine.update_local_staff(edit, actor); });
}

Outcome set_staff(CallContext& call) {
  if (auto writer = require_writer(call.state, call.window, Permission::StaffWrite, wording::kRoster); !writer)
    return refused_by(std::move(writer.error()));
  if (auto connected = require_backoffice(call.state, wording::kRoster); !connected)
    return std::unexpected(std::move(connected.error()));
  auto members = record_list<staff::StaffUpsert>(call, 0);
  if (!members) return std::unexpected(std::move(members.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.update_staff(*members); });
}

Outcome adopt_synced_staff(CallContext& call) {
  auto writer = require_writer(call.state, call.window, Permission::StaffWrite, wording::kAdoptRoster);
  if (!writer) return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.adopt_synced_staff(*writer); });
}

// A first PIN only: the engine refuses a person who has one, whose PIN is reset through
// staff_clear_pin by someone who may staff.write. Whoever chooses a first PIN becomes the person,
// so it is given by a colleague who may staff.write: a manager whose PIN the call carries (the
// roster's pad asks for one), else the window's person. With neither, only the first-run set-up
// passes; the engine decides, and the change names the colleague.
Outcome set_staff_pin(CallContext& call) {
  std::optional<std::string> colleague;
  if (auto manager = optional_text(call, 2)) {
    if (auto proved = require_proof(call.state, *manager, optional_text(call, 3).value_or(""), Permission::StaffWrite,
                                    wording::kFirstPin);
        !proved)
      return refused_by(std::move(proved.error()));
    colleague = std::move(*manager);
  } else {
    auto person = signed_in(call.state, call.window);
    if (!person) return refused_by(std::move(person.error()));
    colleague = std::move(*person);
    if (colleague) call.state.sign_ins.acted(call.window);
  }
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.set_staff_pin(call.args.text(0), call.args.text(1), colleague);
  });
}

Outcome staff_clear_pin(CallContext& call) {
  const std::string& actor = call.args.text(1);
  if (auto proved = require_proof(call.state, actor, call.args.text(2), Permission::StaffWrite, wording::kResetPin);
      !proved)
    return std::unexpected(std::move(proved.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.clear_staff_pin(call.args.text(0), actor); });
}

// --- Roles and permissions ------------------------------------------------------------------

Outcome get_permissions(CallContext& call) {
  return with_device_conn(call.state, [&](SQLite::Database& c) { return permissions::of_staff(c, call.args.text(0)); });
}

Outcome get_staff_holding(CallContext& call) {
  const auto permission = *Permission::from_id(call.args.text(0));
  const auto except = optional_text(call, 1);
  return with_device_conn(call.state, answering([&](SQLite::Database& c) -> db::Result<std::vector<queries::StaffView>> {
                            auto roster = queries::staff_list(c);
                            if (!roster) return roster;
                            return permissions::staff_holding(
                                c, *roster, permission,
                                except ? std::optional<std::string_view>(*except) : std::nullopt);
                          }));
}

Outcome get_roles(CallContext& call) {
  return with_device_conn(call.state, answering([](SQLite::Database& c) { return permissions::roles_in_use(c); }));
}

// Needs no database, so it answers also before set-up.
Outcome get_bundles(CallContext&) {
  Json bundles = Json::array();
  for (const auto& bundle : permissions::shipped_bundles()) bundles.push_back(from_ordered(permissions::to_json(bundle)));
  return bundles;
}

Outcome get_roles_default(CallContext& call) {
  return with_device_conn(call.state, [](SQLite::Database& c) { return permissions::stored_default(c); });
}

Outcome set_roles(CallContext& call) {
  auto entries = record_list<permissions::RoleGrants>(call, 0);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.set_permissions(call.args.text(2), *entries, call.args.text(1));
  });
}

Outcome get_roles_ownership(CallContext& call) {
  return with_device_conn(call.state, [](SQLite::Database& c) -> db::Result<Json> {
    auto owned = permissions::ownership(c);
    if (!owned) return std::unexpected(std::move(owned.error()));
    return from_ordered(permissions::to_json(*owned));
  });
}

// Only a connected back office serves a role map; taking one back (no roles) needs no connection.
Outcome set_served_roles(CallContext& call) {
  if (auto writer = require_writer(call.state, call.window, Permission::RolesWrite, wording::kRoleMap); !writer)
    return refused_by(std::move(writer.error()));
  std::optional<std::vector<permissions::ServedRole>> served;
  if (!call.args.value(0).is_null()) {
    if (auto connected = require_backoffice(call.state, wording::kRoleMap); !connected)
      return std::unexpected(std::move(connected.error()));
    auto roles = record_list<permissions::ServedRole>(call, 0);
    if (!roles) return std::unexpected(std::move(roles.error()));
    served = std::move(*roles);
  }
  auto outcome = master_only(call.state, [&](engine::Engine& engine) -> engine::Result<Json> {
    return from_ordered(permissions::to_json(TRY(engine.set_served_permissions(served))));
  });
  return outcome;
}

Outcome adopt_served_roles(CallContext& call) {
  auto writer = require_writer(call.state, call.window, Permission::RolesWrite, wording::kVenueRoles);
  if (!writer) return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.adopt_served_permissions(*writer); });
}

Outcome restore_preserved_roles(CallContext& call) {
  auto writer = require_writer(call.state, call.window, Permission::RolesWrite, wording::kVenueRoles);
  if (!writer) return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.restore_preserved_permissions(*writer); });
}

// --- Venue configuration --------------------------------------------------------------------

Outcome get_venue_config(CallContext& call) {
  return with_device_conn(call.state,
                          answering([&](SQLite::Database& c) { return config::value(c, call.args.text(0)); }));
}

// Written as the window's person, whose right to each key the engine checks; with nobody signed
// in only during the first-run set-up, as a script would.
Outcome set_venue_config(CallContext& call) {
  const auto entries = config_entries(call.args.value(0));
  auto actor = require_actor(call.state, call.window);
  if (!actor) return refused_by(std::move(actor.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return *actor ? engine.update_config_as(**actor, entries) : engine.update_config(entries);
  });
}

Outcome set_venue_config_as(CallContext& call) {
  const auto entries = config_entries(call.args.value(1));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.update_config_as(call.args.text(0), entries);
  });
}

Outcome authorize_backoffice_disconnect(CallContext& call) {
  if (auto proved = require_proof(call.state, call.args.text(1), call.args.text(2), Permission::BackofficeWrite,
                                  wording::kDisconnectBackoffice);
      !proved)
    return std::unexpected(std::move(proved.error()));
  if (auto named = require_venue_name(call.state, call.args.text(0)); !named)
    return std::unexpected(std::move(named.error()));
  return Json(nullptr);
}

// --- Image cache ----------------------------------------------------------------------------

// The picture is admitted and decoded before the role is looked at.
Outcome images_put(CallContext& call) {
  const std::string& base64 = call.args.text(2);
  if (auto refused = images::admit(call.args.text(1), base64.size()))
    return std::unexpected(CommandFailure::internal(*refused));
  auto bytes = images::from_base64(base64);
  if (!bytes) return std::unexpected(CommandFailure::internal("image bytes are not valid base64"));
  if (auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kPictures); !writer)
    return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.cache_image(call.args.text(0), call.args.text(1), *bytes);
  });
}

Outcome images_get(CallContext& call) {
  return with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    auto image = images::get_thumb(c, call.args.text(0));
    if (!image) return std::unexpected(std::move(image.error()));
    return image_answer(*image);
  });
}

Outcome images_get_full(CallContext& call) {
  return with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    auto image = images::get(c, call.args.text(0));
    if (!image) return std::unexpected(std::move(image.error()));
    return image_answer(*image);
  });
}

Outcome images_get_many(CallContext& call) {
  const auto urls = call.args.value(0).get<std::vector<std::string>>();
  return with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    auto thumbs = images::get_thumbs(c, urls);
    if (!thumbs) return std::unexpected(std::move(thumbs.error()));
    Json pairs = Json::array();
    for (const auto& thumb : *thumbs) pairs.push_back(Json::array({thumb.url, data_uri(thumb.content_type, thumb.bytes)}));
    return pairs;
  });
}

Outcome images_missing(CallContext& call) {
  const auto urls = call.args.value(0).get<std::vector<std::string>>();
  return with_device_conn(call.state, [&](SQLite::Database& c) { return images::missing(c, urls); });
}

Outcome images_list(CallContext& call) {
  return with_device_conn(call.state, [](SQLite::Database& c) -> db::Result<Json> {
    auto entries = images::list(c);
    if (!entries) return std::unexpected(std::move(entries.error()));
    Json list = Json::array();
    for (const auto& entry : *entries) list.push_back(Json::parse(entry.to_json_text()));
    return list;
  });
}

Outcome images_total_bytes(CallContext& call) {
  return with_device_conn(call.state, [](SQLite::Database& c) { return images::total_bytes(c); });
}

Outcome images_prune(CallContext& call) {
  if (auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kPictures); !writer)
    return refused_by(std::move(writer.error()));
  const auto keep = call.args.value(0).get<std::vector<std::string>>();
  return master_only(call.state, [&](engine::Engine& engine) { return engine.prune_images(keep); });
}

Outcome images_delete(CallContext& call) {
  if (auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kPictures); !writer)
    return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.delete_image(call.args.text(0)); });
}

// --- Catalog cache and barcodes -------------------------------------------------------------

Outcome get_catalog(CallContext& call) {
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::menu_payload(c, call.args.text(0));
                          }));
}

Outcome set_catalog_cache(CallContext& call) {
  auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kMenu);
  if (!writer) return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.update_catalog(call.args.text(0), call.args.text(1), call.args.text(2), *writer);
  });
}

Outcome resolve_catalog_barcode(CallContext& call) {
  return with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    auto hit = catalog::resolve_barcode(c, call.args.text(0));
    if (!hit) return std::unexpected(std::move(hit.error()));
    return Json::parse(hit->to_json_text());
  });
}

// --- Labels ---------------------------------------------------------------------------------

Outcome price_labels_printed(CallContext& call) {
  return with_device_conn(call.state, answering([](SQLite::Database& c) { return queries::price_labels_printed(c); }));
}

Outcome shelf_label_bindings(CallContext& call) {
  return with_device_conn(call.state, answering([](SQLite::Database& c) { return queries::shelf_label_bindings(c); }));
}

// With every value left out the front end lets a served style go, which needs no connection.
Outcome set_served_label_style(CallContext& call) {
  auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kLabelStyle);
  if (!writer) return refused_by(std::move(writer.error()));
  const engine::ServedLabelStyle style{optional_text(call, 0), optional_text(call, 1), optional_text(call, 2),
                                       optional_text(call, 3), optional_text(call, 4)};
  if (style.shelf || style.paper || style.sheet || style.designs || style.owner)
    if (auto connected = require_backoffice(call.state, wording::kLabelStyle); !connected)
      return std::unexpected(std::move(connected.error()));
  auto stored =
      master_only(call.state, [&](engine::Engine& engine) { return engine.set_served_label_style(style, *writer); });
  if (!stored) return stored;
  return Json(nullptr);
}

// --- Shifts ---------------------------------------------------------------------------------

Outcome shifts_list(CallContext& call) {
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::shifts(c, optional_text(call, 0), optional_text(call, 1),
                                                   optional_text(call, 2));
                          }));
}

Outcome open_shifts(CallContext& call) {
  return with_device_conn(call.state, answering([](SQLite::Database& c) { return queries::open_shifts(c); }));
}

Outcome labour_shifts(CallContext& call) {
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::labour_shifts(c, optional_text(call, 0), call.args.text(1));
                          }));
}

// --- Day-close queue ------------------------------------------------------------------------

Outcome close_queue_put(CallContext& call) {
  if (auto writer = require_writer(call.state, call.window, Permission::RegisterClose, wording::kCloseQueue); !writer)
    return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.close_queue_put(call.args.text(0), call.args.text(1));
  });
}

Outcome close_queue_list(CallContext& call) {
  return master_only(call.state, [](engine::Engine& engine) { return engine.close_queue_list(); });
}

Outcome close_queue_record_attempt(CallContext& call) {
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.close_queue_record_attempt(call.args.text(0), call.args.int64(1), call.args.text(2),
                                             optional_text(call, 3));
  });
}

}  // namespace corvanto::app::commands
