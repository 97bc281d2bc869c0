// The back office: reports, staff and roles, the venue's settings, the catalogue and images,
// customers, loyalty, stock and purchasing, and what the cloud back office syncs.
//
// Reads run on this device's database (with_device_conn); writes and the reads only the master
// answers go through master_only. Guards run first, each under its own hold of the runtime lock.
#include <algorithm>

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "catalog/lookup.hpp"
#include "cameras/restreamer.hpp"
#include "client/blocking.hpp"
#include "commands/cameras.hpp"
#include "config/bookings.hpp"
#include "config/documents.hpp"
#include "config/loyalty.hpp"
#include "config/network.hpp"
#include "config/roles.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "config/routing.hpp"
#include "config/tax.hpp"
#include "config/text.hpp"
#include "config/venue.hpp"
#include "engine/approvals.hpp"
#include "document_print/document_print.hpp"
#include "engine/config.hpp"
#include "fiscal_port/fiscal_port.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "images/cache.hpp"
#include "images/images.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "queries/loyalty/loyalty_reads.hpp"
#include "master.hpp"
#include "picture_fetch.hpp"
#include "permissions/authorize.hpp"
#include "permissions/pin_check.hpp"
#include "permissions/role_save.hpp"
#include "permissions/roles.hpp"
#include "permissions/served_roles.hpp"
#include "queries/purchasing/purchasing.hpp"
#include "queries/business_clock.hpp"
#include "queries/business_days.hpp"
#include "queries/customers.hpp"
#include "queries/day_summary.hpp"
#include "queries/label_reads.hpp"
#include "queries/platform_analytics.hpp"
#include "queries/platform_orders.hpp"
#include "queries/register_views.hpp"
#include "queries/reports_items.hpp"
#include "queries/reports_sales.hpp"
#include "queries/reports_service.hpp"
#include "queries/reports_staff.hpp"
#include "queries/stock/views.hpp"
#include "queries/shifts.hpp"
#include "queries/staff_list.hpp"
#include "runtime/replica.hpp"
#include "secret_store.hpp"
#include "shelf_labels/cloud_login.hpp"
#include "sign_in.hpp"
#include "engine/staff/staff.hpp"
#include "usage_report.hpp"
#include "util/calendar_date.hpp"
#include "util/utf8.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace {

using records::Rejection;
using records::RejectionCode;

// A list argument's records, or the argument's decoding text naming the first that does not read.
template <records::Codable T>
std::expected<std::vector<T>, CommandFailure> record_list(const CallContext& call, const Json& list,
                                                          std::string_view key) {
  std::vector<T> out;
  for (const Json& item : list) {
    auto read = record_arg<T>(call, item, key);
    if (!read) return std::unexpected(std::move(read.error()));
    out.push_back(std::move(*read));
  }
  return out;
}

engine::ConfigEntries config_entries(const Json& pairs) {
  engine::ConfigEntries entries;
  for (const Json& pair : pairs) entries.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
  return entries;
}

// "data:<content type>;base64,<bytes>", as an image element shows it.
std::string data_uri(std::string_view content_type, std::span<const std::uint8_t> bytes) {
  return fmt::format("data:{};base64,{}", content_type, images::to_base64(bytes));
}

Json image_answer(const std::optional<images::CachedImage>& image) {
  if (!image) return Json(nullptr);
  return data_uri(image->content_type, image->bytes);
}

// A stored image as the page takes it, read by `read`: the thumbnail or the full picture.
template <class Read>
db::Result<Json> image_read(Read read, SQLite::Database& c, const std::string& url) {
  auto image = read(c, url);
  if (!image) return std::unexpected(std::move(image.error()));
  return image_answer(*image);
}
db::Result<Json> thumbnail_of(SQLite::Database& c, const std::string& url) { return image_read(images::get_thumb, c, url); }
db::Result<Json> full_image_of(SQLite::Database& c, const std::string& url) { return image_read(images::get, c, url); }

// The refusal a guard gave, as the command's outcome.
Outcome refused_by(CommandFailure failure) { return std::unexpected(std::move(failure)); }

// A record whose description writes its keys in its own order, as the page receives it.
AnswerText from_ordered(const nlohmann::ordered_json& value) {
  return AnswerText::written(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The PIN check of a sign-in: counted and throttled under the engine lock; a match whose stored
// record is still in the older form is stretched anew. The person's permissions decide the verdict.
engine::Result<PinVerdict> pin_verdict(engine::Engine& engine, const std::string& staff_id,
                                        const std::string& proof) {
  if (!TRY(engine.roster().verify_pin_counting(staff_id, proof))) return PinVerdict::WrongPin;
  const bool legacy = TRY(engine.with_conn([&](SQLite::Database& conn) -> engine::Result<bool> {
    return TRY(queries::pin_needs_upgrade(conn, staff_id));
  }));
  if (legacy) TRY(engine.roster().upgrade_pin_storage(staff_id, proof));
  const auto held = TRY(engine.with_conn([&](SQLite::Database& conn) -> engine::Result<PermissionSet> {
    return TRY(permissions::of_staff(conn, staff_id));
  }));
  return held.empty() ? PinVerdict::NothingGranted : PinVerdict::Accepted;
}

// A PIN check's own failure: a refusal (the throttle's wait) passes through, a database error is
// logged and hidden.
CommandFailure pin_failure(permissions::Failure failure) {
  if (const auto* r = failure.rejection()) return CommandFailure::rejected(*r);
  return from_database(std::get<db::Error>(std::move(failure.cause)));
}

// The replica's road, on its own copy of the roster: the throttle gate, then the check and its
// count in a second hold of the replica lock, then the verdict. The count stays on this copy, so
// failures here do not delay checks on the master; an older record is never rewritten here, only
// the master writes PIN records.
Outcome replica_pin_verdict(runtime::ReplicaSide& side, const std::string& staff_id, const std::string& proof) {
  const auto now = permissions::clock_now();
  auto gate = side.store->with([&](replica::Replica& r) { return permissions::pin_throttle_gate(r.conn(), staff_id, now); });
  if (!gate) return std::unexpected(pin_failure(std::move(gate.error())));
  auto matched = side.store->with([&](replica::Replica& r) -> std::expected<bool, permissions::Failure> {
    auto match = queries::verify_pin(r.conn(), staff_id, proof);
    if (!match) return std::unexpected(permissions::Failure(std::move(match.error())));
    // Counted whether the person is unknown, inactive or without a PIN: an unknown id changes no row.
    if (auto counted = permissions::record_pin_attempt(r.conn(), {staff_id, *match, now}); !counted)
      return std::unexpected(permissions::Failure(std::move(counted.error())));
    return *match;
  });
  if (!matched) return std::unexpected(pin_failure(std::move(matched.error())));
  if (!*matched) return AnswerText::of(PinVerdict::WrongPin);
  auto held = side.store->with([&](replica::Replica& r) { return permissions::of_staff(r.conn(), staff_id); });
  if (!held) return std::unexpected(from_database(std::move(held.error())));
  return AnswerText::of(held->empty() ? PinVerdict::NothingGranted : PinVerdict::Accepted);
}

}  // namespace

// --- Register and business-day reads -----------------------------------------------------------

Outcome register_history(CallContext& call) {
  const auto args = RegisterHistoryArgs::of(call);
  const std::int64_t limit = args.limit.value_or(30);
  const auto date = args.date;
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::register_history(
                                c, limit, date ? std::optional<std::string_view>(*date) : std::nullopt);
                          }));
}

Outcome get_daily_close(CallContext& call) {
  const auto args = GetDailyCloseArgs::of(call);
  const auto given = args.business_date;
  return master_only(call.state, [&](engine::Engine& engine) -> engine::Result<queries::DailyCloseView> {
    if (given) return engine.feeds().daily_close(*given);
    return engine.feeds().daily_close(TRY(engine.settings().current_business_date()));
  });
}

// The analytics tab's figures, counted here over the range's rows and the venue's inputs the page
// hands in, so the page reads the figures instead of every row.
Outcome report_platform_analytics(CallContext& call) {
  const auto args = ReportPlatformAnalyticsArgs::of(call);
  const auto refused = [](std::string_view key, const std::string& why) {
    return std::unexpected(CommandFailure::internal(
        fmt::format("invalid args `{}` for command `report_platform_analytics`: {}", key, why)));
  };
  queries::AnalyticsAsked asked{args.from, args.to, args.today, {}, {}};
  for (auto [key, date] : {std::pair{"from", &asked.from}, {"to", &asked.to}, {"today", &asked.today}})
    if (!util::parse_calendar_date(*date)) return refused(key, "not a calendar date");
  auto excluded = records::read<std::vector<std::string>>(args.excluded);
  if (!excluded) return refused("excluded", excluded.error().with_path());
  auto inputs = records::read<queries::AnalyticsInputs>(args.inputs);
  if (!inputs) return refused("inputs", inputs.error().with_path());
  asked.excluded = std::move(*excluded);
  asked.inputs = std::move(*inputs);
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return queries::report_platform_analytics(c, asked);
                          }));
}

// --- Staff PIN check ------------------------------------------------------------------------

// A match ("accepted" or "nothing_granted") signs the calling window in as the person.
Outcome verify_staff_pin(CallContext& call) {
  const auto args = VerifyStaffPinArgs::of(call);
  const std::string& staff_id = args.staff_id;
  std::shared_ptr<runtime::ReplicaSide> replica;
  {
    std::shared_lock lock(call.state.runtime_lock);
    replica = replica_side(call.state);
  }
  // The road is the role's at the first look; a replica checks on its own copy, whether or not
  // its master answers, so a till keeps signing people in while the master is away.
  auto verdict = replica ? replica_pin_verdict(*replica, staff_id, args.pin_proof)
                         : master_only(call.state, [&](engine::Engine& engine) {
                             return pin_verdict(engine, staff_id, args.pin_proof);
                           });
  if (verdict && verdict->json() != records::to_json(PinVerdict::WrongPin))
    call.state.sign_ins.sign_in(call.window, staff_id);
  return verdict;
}

// --- Staff roster ---------------------------------------------------------------------------

// The very first person may be added by anyone; after that only by someone who may staff.write.
Outcome staff_create(CallContext& call) {
  const auto args = StaffCreateArgs::of(call);
  const auto actor = args.actor_staff_id;
  auto nobody = master_only(call.state, [](engine::Engine& engine) { return engine.roster().no_one_can_sign_in(); });
  if (!nobody) return nobody;
  if (!nobody->json().get<bool>()) {
    if (!actor)
      return std::unexpected(CommandFailure::rejected(Rejection{
          RejectionCode::Forbidden,
          fmt::format("{} needs someone who may {}", wording::kAddColleague, Permission(Permission::StaffWrite).id()),
          std::string(Permission(Permission::StaffWrite).id()), std::nullopt}));
    TRY(require_permission(call.state, *actor, Permission::StaffWrite, wording::kAddColleague));
  }
  const auto creator = nobody->json().get<bool>() ? std::nullopt : actor;
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.roster().create(args.name, args.role, creator);
  });
}

Outcome staff_update(CallContext& call) {
  const auto args = StaffUpdateArgs::of(call);
  const std::string& actor = args.actor_staff_id;
  TRY(require_permission(call.state, actor, Permission::StaffWrite, wording::kEditColleague));
  staff::StaffEdit edit{args.id, args.name, args.role, args.active, args.avatar_url};
  return master_only(call.state, [&](engine::Engine& engine) { return engine.roster().update_local(edit, actor); });
}

Outcome set_staff(CallContext& call) {
  const auto args = SetStaffArgs::of(call);
  if (auto writer = require_writer(call.state, call.window, Permission::StaffWrite, wording::kRoster); !writer)
    return refused_by(std::move(writer.error()));
  TRY(require_backoffice(call.state, wording::kRoster));
  auto members = record_list<staff::StaffUpsert>(call, args.members, "members");
  if (!members) return std::unexpected(std::move(members.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.roster().update(*members); });
}

Outcome adopt_synced_staff(CallContext& call) {
  auto writer = require_writer(call.state, call.window, Permission::StaffWrite, wording::kAdoptRoster);
  if (!writer) return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.roster().adopt_synced(*writer); });
}

// A first PIN only: the engine refuses a person who has one, whose PIN is reset through
// staff_clear_pin by someone who may staff.write. Whoever chooses a first PIN becomes the person,
// so it is given by a colleague who may staff.write: a manager whose PIN the call carries (the
// roster's pad asks for one), else the window's person. With neither, only the first-run set-up
// passes; the engine decides, and the change names the colleague.
Outcome set_staff_pin(CallContext& call) {
  const auto args = SetStaffPinArgs::of(call);
  std::optional<std::string> colleague;
  if (auto manager = args.manager_staff_id) {
    if (auto proved = require_proof(call.state, *manager, args.manager_pin_proof.value_or(""), Permission::StaffWrite,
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
    return engine.roster().set_pin(args.staff_id, args.pin_hash, colleague);
  });
}

Outcome staff_clear_pin(CallContext& call) {
  const auto args = StaffClearPinArgs::of(call);
  const std::string& actor = args.actor_staff_id;
  TRY(require_proof(call.state, actor, args.pin_proof, Permission::StaffWrite, wording::kResetPin));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.roster().clear_pin(args.id, actor); });
}

// --- Roles and permissions ------------------------------------------------------------------

Outcome get_staff_holding(CallContext& call) {
  const auto args = GetStaffHoldingArgs::of(call);
  const auto permission = *Permission::from_id(args.permission);
  const auto except = args.except_staff_id;
  return with_device_conn(call.state, answering([&](SQLite::Database& c) -> db::Result<std::vector<queries::StaffView>> {
                            auto roster = queries::staff_list(c);
                            if (!roster) return roster;
                            return permissions::staff_holding(
                                c, *roster, permission,
                                except ? std::optional<std::string_view>(*except) : std::nullopt);
                          }));
}

// Needs no database, so it answers also before set-up.
Outcome get_bundles(CallContext&) {
  nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
  for (const auto& bundle : permissions::shipped_bundles()) bundles.push_back(permissions::to_json(bundle));
  return from_ordered(bundles);
}

Outcome set_roles(CallContext& call) {
  const auto args = SetRolesArgs::of(call);
  auto entries = record_list<permissions::RoleGrants>(call, args.entries, "entries");
  if (!entries) return std::unexpected(std::move(entries.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.roster().set_permissions(args.actor_staff_id, *entries, args.default_bundle);
  });
}

Outcome get_roles_ownership(CallContext& call) {
  return with_device_conn(call.state, [](SQLite::Database& c) -> db::Result<AnswerText> {
    auto owned = permissions::ownership(c);
    if (!owned) return std::unexpected(std::move(owned.error()));
    return from_ordered(permissions::to_json(*owned));
  });
}

// Only a connected back office serves a role map; taking one back (no roles) needs no connection.
Outcome set_served_roles(CallContext& call) {
  const auto args = SetServedRolesArgs::of(call);
  if (auto writer = require_writer(call.state, call.window, Permission::RolesWrite, wording::kRoleMap); !writer)
    return refused_by(std::move(writer.error()));
  std::optional<std::vector<permissions::ServedRole>> served;
  if (!args.roles.is_null()) {
    TRY(require_backoffice(call.state, wording::kRoleMap));
    auto roles = record_list<permissions::ServedRole>(call, args.roles, "roles");
    if (!roles) return std::unexpected(std::move(roles.error()));
    served = std::move(*roles);
  }
  auto outcome = master_only(call.state, [&](engine::Engine& engine) -> engine::Result<AnswerText> {
    return from_ordered(permissions::to_json(TRY(engine.roster().set_served_permissions(served))));
  });
  return outcome;
}

Outcome adopt_served_roles(CallContext& call) {
  auto writer = require_writer(call.state, call.window, Permission::RolesWrite, wording::kVenueRoles);
  if (!writer) return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.roster().adopt_served_permissions(*writer); });
}

Outcome restore_preserved_roles(CallContext& call) {
  auto writer = require_writer(call.state, call.window, Permission::RolesWrite, wording::kVenueRoles);
  if (!writer) return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.roster().restore_preserved_permissions(*writer); });
}

// --- Venue configuration --------------------------------------------------------------------

namespace {

// A setting's stored text as a window may read it: the fiscal register's settings never carry
// an operator password an earlier build kept there, and the kiosks' maintenance code answers only
// whether one is set ("set"), since its record could be tried offline against every short code.
config::Read<std::optional<std::string>> readable_value(SQLite::Database& c, std::string_view key) {
  auto text = config::value(c, key);
  if (text && *text && key == config::row::fiscal_device.key) **text = fiscal_port::without_password(**text);
  // Nor the venue restreamer's address a login an earlier build kept in it (moved at the next start).
  if (text && *text && key == config::row::cameras_restreamer_url.key) **text = restreamer::split_login(**text).address;
  if (text && key == config::row::kiosk_maintenance_code.key)
    *text = *text && !config::trim(**text).empty() ? std::optional<std::string>("set") : std::nullopt;
  return text;
}

}  // namespace

// Several keys at once, answered in the order asked: the stored text of each, or null where none
// is stored. A screen mounting reads dozens of keys, each call a round trip of its own.
Outcome get_venue_configs(CallContext& call) {
  const auto args = GetVenueConfigsArgs::of(call);
  const auto keys = args.keys.get<std::vector<std::string>>();
  return with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    Json texts = Json::array();
    for (const auto& key : keys) {
      auto text = readable_value(c, key);
      if (!text) return std::unexpected(std::move(text.error()));
      texts.push_back(*text ? Json(**text) : Json(nullptr));
    }
    return texts;
  });
}

namespace {

// The refusal of a read naming a key that neither settings list holds: a window reads only what
// the engine has a reader for.
std::optional<CommandFailure> unlisted_setting(const std::vector<std::string>& keys) {
  for (const auto& key : keys)
    if (!config::is_setting_document(key) && !config::is_setting_scalar(key) && !config::is_page_setting(key))
      return CommandFailure::rejected(
          Rejection::make(RejectionCode::NotFound, fmt::format("{} is not a settings document", key)));
  return std::nullopt;
}

}  // namespace

// The settings asked for as the engine's readers read them, defaults filled in, null where none
// is stored or the reader would not use it: each listed document, and each listed plain value in
// its type. Only the listed keys are read this way, so a window never needs a parser of its own.
Outcome read_settings(CallContext& call) {
  const auto args = ReadSettingsArgs::of(call);
  const auto keys = args.keys.get<std::vector<std::string>>();
  if (auto unlisted = unlisted_setting(keys)) return std::unexpected(std::move(*unlisted));
  // A floor list that is no JSON fails the read with its own sentence, which the floor shows.
  std::optional<std::string> unreadable;
  auto read = with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    Json answer = Json::object();
    for (const auto& key : keys) {
      // A page's own setting as its row reads it; else a plain value as its row reads it, with that
      // reader's default (null where none is usable).
      auto page = config::read_page_setting(c, key);
      if (!page) {
        if (auto plain = TRY(config::read_setting_scalar(c, key))) {
          answer[key] = std::move(*plain);
          continue;
        }
      }
      auto document = page ? std::move(*page) : config::read_setting_document(c, key);
      if (!document && (page || config::is_floor_list(key)) &&
          document.error().message == config::unreadable_json(key)) {
        unreadable = document.error().message;
        return Json(nullptr);
      }
      if (!document) return std::unexpected(std::move(document.error()));
      answer[key] = *document ? std::move(**document) : Json(nullptr);
      // As `readable_value` answers it: never with a login an earlier build kept in the address.
      if (key == config::row::cameras_restreamer_url.key && answer[key].is_string())
        answer[key] = restreamer::split_login(answer[key].get<std::string>()).address;
    }
    return answer;
  });
  if (unreadable) return std::unexpected(CommandFailure::internal(*unreadable));
  return read;
}

// Which of the listed settings hold a stored value, in the order asked. A reading with its
// default filled in cannot tell a value chosen from one never set (a switch on unless off, say);
// a first run asks this before it writes a default over someone's choice. An empty text counts as
// nothing stored: it is what a typed write of no value leaves.
Outcome read_stored_settings(CallContext& call) {
  const auto args = ReadStoredSettingsArgs::of(call);
  const auto keys = args.keys.get<std::vector<std::string>>();
  if (auto unlisted = unlisted_setting(keys)) return std::unexpected(std::move(*unlisted));
  return with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    Json stored = Json::array();
    for (const auto& key : keys)
      if (auto text = TRY(config::value(c, key)); text && !text->empty()) stored.push_back(key);
    return stored;
  });
}

// Written as the window's person, whose right to each key the engine checks; with nobody signed
// in only during the first-run set-up, as a script would.
// The venue restreamer's address is stored without its login, which the secret store keeps once
// the write (and the right to make it) has passed.
template <class Write>
Outcome write_venue_config(AppState& state, engine::ConfigEntries entries, Write&& write) {
  const auto restreamer = take_restreamer_login(state, entries);
  if (!restreamer) return std::unexpected(restreamer.error());
  auto written = master_only(state, [&](engine::Engine& engine) { return write(engine, entries); });
  if (!written || !*restreamer) return written;
  if (auto kept = keep_restreamer_login(state, **restreamer); !kept) return std::unexpected(std::move(kept.error()));
  return written;
}

Outcome set_venue_config(CallContext& call) {
  const auto args = SetVenueConfigArgs::of(call);
  auto actor = require_actor(call.state, call.window);
  if (!actor) return refused_by(std::move(actor.error()));
  return write_venue_config(call.state, config_entries(args.entries),
                            [&](engine::Engine& engine, const engine::ConfigEntries& entries) {
                              return *actor ? engine.settings().update_config_as(**actor, entries) : engine.settings().update_config(entries);
                            });
}

Outcome set_venue_config_as(CallContext& call) {
  const auto args = SetVenueConfigAsArgs::of(call);
  return write_venue_config(call.state, config_entries(args.entries),
                            [&](engine::Engine& engine, const engine::ConfigEntries& entries) {
                              return engine.settings().update_config_as(args.actor_staff_id, entries);
                            });
}

Outcome authorize_backoffice_disconnect(CallContext& call) {
  const auto args = AuthorizeBackofficeDisconnectArgs::of(call);
  TRY(require_disconnect_approval(call.state, args.staff_id, args.pin_proof, args.confirm_venue_name));
  return Json(nullptr);
}

// --- Image cache ----------------------------------------------------------------------------

// The picture is admitted and decoded before the role is looked at.
Outcome images_put(CallContext& call) {
  const auto args = ImagesPutArgs::of(call);
  const std::string& base64 = args.base64;
  if (auto refused = images::admit(args.content_type, base64.size()))
    return std::unexpected(CommandFailure::internal(*refused));
  auto bytes = images::from_base64(base64);
  if (!bytes) return std::unexpected(CommandFailure::internal("image bytes are not valid base64"));
  if (auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kPictures); !writer)
    return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.cache().cache_image(args.url, args.content_type, *bytes);
  });
}

// Fetched on the window's behalf exactly as its page's own fetch would be, each stored as the
// page's put would store it; the right to change the pictures is checked before anything goes out.
Outcome images_fetch(CallContext& call) {
  const auto args = ImagesFetchArgs::of(call);
  if (auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kPictures); !writer)
    return refused_by(std::move(writer.error()));
  HttpRequests* http = call.shell ? call.shell->web_requests() : nullptr;
  if (!http) return std::unexpected(CommandFailure::internal("pictures are fetched only in the program's window"));
  const auto urls = args.urls.get<std::vector<std::string>>();
  if (urls.size() > kMostPicturesAsked)
    return std::unexpected(CommandFailure::rejected(records::Rejection::make(
        records::RejectionCode::Invariant, fmt::format("at most {} pictures are fetched at once", kMostPicturesAsked))));
  const auto store = [&](const std::string& url, const std::string& type,
                         std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
    if (auto refused = images::admit(type, (bytes.size() + 2) / 3 * 4)) return refused;
    auto stored = master_only(call.state, [&](engine::Engine& engine) { return engine.cache().cache_image(url, type, bytes); });
    if (!stored) return stored.error().to_json().dump();
    return std::nullopt;
  };
  return AnswerText::of(fetch_pictures(*http, std::string(call.window), urls, store));
}

Outcome images_get_many(CallContext& call) {
  const auto args = ImagesGetManyArgs::of(call);
  const auto urls = args.urls.get<std::vector<std::string>>();
  return with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    auto thumbs = images::get_thumbs(c, urls);
    if (!thumbs) return std::unexpected(std::move(thumbs.error()));
    Json pairs = Json::array();
    for (const auto& thumb : *thumbs) pairs.push_back(Json::array({thumb.url, data_uri(thumb.content_type, thumb.bytes)}));
    return pairs;
  });
}

Outcome images_missing(CallContext& call) {
  const auto args = ImagesMissingArgs::of(call);
  const auto urls = args.urls.get<std::vector<std::string>>();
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

Outcome images_prune(CallContext& call) {
  const auto args = ImagesPruneArgs::of(call);
  if (auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kPictures); !writer)
    return refused_by(std::move(writer.error()));
  const auto keep = args.keep.get<std::vector<std::string>>();
  return master_only(call.state, [&](engine::Engine& engine) { return engine.cache().prune_images(keep); });
}

Outcome images_delete(CallContext& call) {
  const auto args = ImagesDeleteArgs::of(call);
  if (auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kPictures); !writer)
    return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) { return engine.cache().delete_image(args.url); });
}

// A print-ready copy of a held picture in the print spool: black and white where it decodes,
// unchanged where it does not. The read holds the locks; the conversion and the write hold none.
Outcome images_export(CallContext& call) {
  const auto args = ImagesExportArgs::of(call);
  std::optional<images::CachedImage> held;
  auto read = with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    auto image = images::get(c, args.url);
    if (!image) return std::unexpected(std::move(image.error()));
    held = std::move(*image);
    return Json(nullptr);
  });
  if (!read) return read;
  if (!held) return Json(nullptr);
  auto [bytes, content_type] = images::flatten_for_print(held->content_type, held->bytes);
  const std::string_view extension = content_type == "image/jpeg" ? "jpg" : content_type == "image/png" ? "png" : "img";
  const std::span<const std::uint8_t> url(reinterpret_cast<const std::uint8_t*>(args.url.data()), args.url.size());
  const std::string name = fmt::format("print-{:016x}.{}", document_print::fnv1a64(url), extension);
  auto path = document_print::spool_asset(call.state.data_dir, name, bytes);
  if (!path) return std::unexpected(CommandFailure::internal(path.error()));
  return Json(util::utf8::lossy(path->string()));
}

// --- Catalog cache and barcodes -------------------------------------------------------------

Outcome set_catalog_cache(CallContext& call) {
  const auto args = SetCatalogCacheArgs::of(call);
  auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kMenu);
  if (!writer) return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.cache().update_catalog(args.brand, args.etag, args.payload, *writer);
  });
}

Outcome resolve_catalog_barcode(CallContext& call) {
  const auto args = ResolveCatalogBarcodeArgs::of(call);
  return with_device_conn(call.state, [&](SQLite::Database& c) -> db::Result<Json> {
    auto hit = catalog::resolve_barcode(c, args.barcode);
    if (!hit) return std::unexpected(std::move(hit.error()));
    return Json::parse(hit->to_json_text());
  });
}

// --- Report reads ---------------------------------------------------------------------------
// The dates go to the queries as they came: a `from` after `to` answers an empty list.

// Open shifts run up to the engine's present instant.
Outcome report_hours(CallContext& call) {
  const auto args = ReportHoursArgs::of(call);
  return with_device_conn_now(call.state, [&](SQLite::Database& c, util::Instant now) {
    return queries::report_hours(c, args.from, args.to, now);
  });
}

// --- Labels ---------------------------------------------------------------------------------

namespace {

// Where a question for the master's screen goes (shelf labels, platform listings): the master's
// own engine or the replica's master. The runtime lock is held only while the role is looked at;
// the LAN wait happens after it is let go.
struct MasterSide {
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<runtime::ReplicaSide> replica;
};

MasterSide master_side(AppState& state) {
  std::shared_lock lock(state.runtime_lock);
  if (auto engine = master_engine(state)) return {std::move(engine), nullptr};
  return {nullptr, replica_side(state)};
}

// A LAN client's failure carries its own text here ("http: ..."): a label screen shows why.
template <class T>
Outcome lan_answer(const client::Result<T>& result) {
  if (!result) return std::unexpected(CommandFailure::internal(result.error().display()));
  return to_answer(*result);
}

}  // namespace

namespace {

// What the master's screen last published: the master's own memory, or the replica's master over
// the LAN (none when nothing was published).
template <class Standing, class Asked>
Outcome master_published(AppState& state, std::optional<Standing> (engine::LiveSignals::*own)() const, Asked asked) {
  auto side = master_side(state);
  if (side.engine) {
    const auto standing = (side.engine->live().*own)();
    return standing ? AnswerText::of(*standing) : AnswerText(nullptr);
  }
  if (!side.replica) return std::unexpected(CommandFailure::internal("device not set up"));
  const client::LanClient lan = side.replica->client;
  auto read = client::blocking<client::Result<std::optional<Standing>>>([&lan, asked] { return (lan.*asked)(); });
  if (!read) return std::unexpected(CommandFailure::internal(read.error().display()));
  return *read ? AnswerText::of(**read) : AnswerText(nullptr);
}

}  // namespace

Outcome shelf_label_standing(CallContext& call) {
  return master_published(call.state, &engine::LiveSignals::labels_standing, &client::LanClient::shelf_label_standing);
}

Outcome shelf_label_locate(CallContext& call) {
  const auto args = ShelfLabelLocateArgs::of(call);
  auto side = master_side(call.state);
  if (side.engine) return std::unexpected(CommandFailure::internal("the main terminal flashes a label itself"));
  if (!side.replica) return std::unexpected(CommandFailure::internal("device not set up"));
  const client::LanClient lan = side.replica->client;
  auto answer = client::blocking<client::Result<engine::ShelfLabelLocateAnswer>>(
      [&lan, connection = args.connection_id, code = args.code] { return lan.shelf_label_locate(connection, code); });
  return lan_answer(answer);
}

// Only the master keeps a standing; elsewhere the list is dropped, and a later read still asks
// the master.
Outcome shelf_label_standing_publish(CallContext& call) {
  const auto args = ShelfLabelStandingPublishArgs::of(call);
  auto standing = record_arg<engine::ShelfLabelStanding>(call, args.standing, "standing");
  if (!standing) return std::unexpected(std::move(standing.error()));
  std::shared_lock lock(call.state.runtime_lock);
  if (auto engine = master_engine(call.state)) engine->live().set_labels_standing(std::move(*standing));
  return AnswerText(nullptr);
}

// The master's intake publishes what it read of its platform listings; a terminal reads it for its
// open check. A board past this size is not kept: the listings of a venue are far smaller.
constexpr std::size_t kMaxIntakeListingsBytes = 1 << 20;

Outcome intake_listings_publish(CallContext& call) {
  const auto args = IntakeListingsPublishArgs::of(call);
  auto standing = record_arg<engine::IntakeListingsStanding>(call, args.standing, "standing");
  if (!standing) return std::unexpected(std::move(standing.error()));
  if (records::to_text(*standing).size() > kMaxIntakeListingsBytes)
    return std::unexpected(CommandFailure::internal("the platform listings are too large to pass on"));
  std::shared_lock lock(call.state.runtime_lock);
  if (auto engine = master_engine(call.state)) engine->live().set_intake_listings(std::move(*standing));
  return AnswerText(nullptr);
}

Outcome intake_listings(CallContext& call) {
  return master_published(call.state, &engine::LiveSignals::intake_listings, &client::LanClient::intake_listings);
}

Outcome shelf_label_locate_answer(CallContext& call) {
  const auto args = ShelfLabelLocateAnswerArgs::of(call);
  auto answer = record_arg<engine::ShelfLabelLocateAnswer>(call, args.answer, "answer");
  if (!answer) return std::unexpected(std::move(answer.error()));
  std::shared_lock lock(call.state.runtime_lock);
  auto engine = master_engine(call.state);
  return AnswerText(Json(engine && engine->live().answer_locate(args.request_id, std::move(*answer))));
}

namespace {

// The password as set, with the server and account it was set for; none when no password is set.
// A password kept before it was bound to a server is bound to none (an empty server is never a
// connection's), so it is typed again.
std::expected<std::optional<shelf_labels::LoginRequest>, CommandFailure> saved_password(CallContext& call,
                                                                                       const std::string& id) {
  auto held = call.state.secrets().get(kShelfLabelCredential + id);
  if (!held) return std::unexpected(CommandFailure::internal(fmt::format("the credential store: {}", held.error())));
  if (!*held || (*held)->is_null()) return std::nullopt;
  shelf_labels::LoginRequest request;
  const Json& kept = **held;
  const auto text = [&](const char* key) {
    return kept.is_object() && kept.contains(key) && kept[key].is_string() ? kept[key].get<std::string>() : std::string();
  };
  request.password = kept.is_string() ? kept.get<std::string>() : text("password");
  request.bound_server = text("server");
  request.bound_account = text("account");
  return request;
}

}  // namespace

Outcome shelf_label_cloud_login(CallContext& call) {
  const auto args = ShelfLabelCloudLoginArgs::of(call);
  std::optional<corvanto::config::ShelfLabelConnection> connection;
  auto read = with_own_conn(call.state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    auto found = corvanto::config::shelf_label_connection(conn, args.connection_id);
    if (!found) return std::unexpected(read_failure(std::move(found.error())));
    connection = std::move(*found);
    return AnswerText(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  const auto failed = [](std::string problem, std::string message) -> Outcome {
    return std::unexpected(CommandFailure::own(Json{{"kind", std::move(problem)}, {"message", std::move(message)}}));
  };
  if (!connection) return failed("misconfigured", "that label system is not set up on this terminal");
  auto saved = saved_password(call, args.connection_id);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!*saved) return failed("misconfigured", "no password is saved for this label system");
  auto request = std::move(**saved);
  request.server = connection->server;
  request.account = connection->account;
  auto session = shelf_labels::log_in(request);
  if (!session) return failed(std::move(session.error().problem), std::move(session.error().message));
  return AnswerText::of(*session);
}

// With every value left out the front end lets a served style go, which needs no connection.
Outcome set_served_label_style(CallContext& call) {
  const auto args = SetServedLabelStyleArgs::of(call);
  auto writer = require_writer(call.state, call.window, Permission::CatalogWrite, wording::kLabelStyle);
  if (!writer) return refused_by(std::move(writer.error()));
  const engine::ServedLabelStyle style{args.shelf, args.paper, args.sheet, args.designs, args.owner};
  if (style.shelf || style.paper || style.sheet || style.designs || style.owner)
    TRY(require_backoffice(call.state, wording::kLabelStyle));
  auto stored =
      master_only(call.state, [&](engine::Engine& engine) { return engine.settings().set_served_label_style(style, *writer); });
  if (!stored) return stored;
  return Json(nullptr);
}

// --- Day-close queue ------------------------------------------------------------------------

Outcome close_queue_put(CallContext& call) {
  const auto args = CloseQueuePutArgs::of(call);
  if (auto writer = require_writer(call.state, call.window, Permission::RegisterClose, wording::kCloseQueue); !writer)
    return refused_by(std::move(writer.error()));
  return master_only(call.state, [&](engine::Engine& engine) {
    return engine.feeds().close_queue_put(args.business_date, args.payload);
  });
}

// --- The back office's feeds ----------------------------------------------------------------

// One page of a feed is at most this many items, whatever the caller asks.
constexpr std::uint32_t kFeedPageCap = 500;

// One page of a feed after the caller's cursor, the limit capped.
template <class Args, class Read>
Outcome feed_page(const Args& args, CallContext& call, Read&& read) {
  const std::int64_t limit = std::min(args.limit, kFeedPageCap);
  return master_only(call.state,
                     [&](engine::Engine& engine) { return read(engine, args.after_epoch, args.after_seq, limit); });
}

Outcome customers_outbox(CallContext& call) {
  return feed_page(CustomersOutboxArgs::of(call), call, [](engine::Engine& engine, auto... cursor_and_limit) {
    return engine.feeds().customer_outbox(cursor_and_limit...);
  });
}

Outcome customer_orders_due(CallContext& call) {
  return feed_page(CustomerOrdersDueArgs::of(call), call, [](engine::Engine& engine, auto... cursor_and_limit) {
    return engine.feeds().customer_orders_due(cursor_and_limit...);
  });
}

Outcome purchasing_outbox(CallContext& call) {
  const auto args = PurchasingOutboxArgs::of(call);
  return feed_page(args, call, [&](engine::Engine& engine, auto... cursor_and_limit) {
    return engine.feeds().purchasing_outbox(args.scope, cursor_and_limit...);
  });
}

// A pulled batch: only a paired venue takes one, written as the system under a person who may
// edit what it changes; the answer is how many events it stored.
template <class Change, class Apply>
Outcome apply_pulled(std::string_view wording, CallContext& call, Permission permission, const Json& list,
                     std::string_view key, Apply&& apply) {
  if (auto master = master_side_first(call.state); !master) return std::unexpected(std::move(master.error()));
  TRY(require_backoffice(call.state, wording));
  if (auto writer = require_writer(call.state, call.window, permission, wording); !writer)
    return refused_by(std::move(writer.error()));
  auto changes = record_list<Change>(call, list, key);
  if (!changes) return std::unexpected(std::move(changes.error()));
  return master_only(call.state, [&](engine::Engine& engine) -> engine::Result<std::uint32_t> {
    auto stored = TRY(apply(engine, *changes));
    return static_cast<std::uint32_t>(stored.size());
  });
}

Outcome customers_apply_sync(CallContext& call) {
  const auto args = CustomersApplySyncArgs::of(call);
  return apply_pulled<records::CustomerSyncChange>(
      wording::kCustomerFeed, call, Permission::CustomersWrite, args.changes, "changes",
      [](engine::Engine& engine, const auto& changes) { return engine.feeds().apply_customer_sync(changes); });
}

Outcome purchasing_apply_sync(CallContext& call) {
  const auto args = PurchasingApplySyncArgs::of(call);
  return apply_pulled<records::PurchasingSyncChange>(
      wording::kPurchasingFeed, call, Permission::PurchasingWrite, args.changes, "changes",
      [&](engine::Engine& engine, const auto& changes) { return engine.feeds().apply_purchasing_sync(args.scope, changes); });
}

// Not a pull: what the back office answered a push with, so no pairing is asked for.
Outcome purchasing_acknowledge(CallContext& call) {
  const auto args = PurchasingAcknowledgeArgs::of(call);
  if (auto master = master_side_first(call.state); !master) return std::unexpected(std::move(master.error()));
  if (auto writer = require_writer(call.state, call.window, Permission::PurchasingWrite, wording::kPurchasingFeed);
      !writer)
    return refused_by(std::move(writer.error()));
  auto acks = record_list<records::PurchasingAck>(call, args.acks, "acks");
  if (!acks) return std::unexpected(std::move(acks.error()));
  return master_only(call.state, [&](engine::Engine& engine) -> engine::Result<std::uint32_t> {
    return static_cast<std::uint32_t>(TRY(engine.feeds().purchasing_acknowledge(*acks)).size());
  });
}

Outcome loyalty_outbox(CallContext& call) {
  return feed_page(LoyaltyOutboxArgs::of(call), call, [](engine::Engine& engine, auto... cursor_and_limit) {
    return engine.feeds().loyalty_outbox(cursor_and_limit...);
  });
}

// Units written here from outside count like any adjustment, so the window's person must be one
// who may adjust a member's units: a page cannot credit a guest by calling this itself.
Outcome loyalty_apply_sync(CallContext& call) {
  const auto args = LoyaltyApplySyncArgs::of(call);
  if (auto master = master_side_first(call.state); !master) return std::unexpected(std::move(master.error()));
  if (auto writer = require_writer(call.state, call.window, Permission::LoyaltyAdjust, wording::kLoyaltyFeed); !writer)
    return refused_by(std::move(writer.error()));
  TRY(require_backoffice(call.state, wording::kLoyaltyFeed));
  auto changes = record_list<records::LoyaltySyncChange>(call, args.changes, "changes");
  if (!changes) return std::unexpected(std::move(changes.error()));
  return master_only(call.state, [&](engine::Engine& engine) -> engine::Result<std::int64_t> {
    return static_cast<std::int64_t>(TRY(engine.feeds().apply_loyalty_sync(*changes)).size());
  });
}

// --- Stock -------------------------------------------------------------------------------------
// Read on the device's own copy of the stock tables; an unknown unit answers empty lists.

Outcome inventory_movements(CallContext& call) {
  const auto args = InventoryMovementsArgs::of(call);
  return with_device_conn(call.state, answering([&](SQLite::Database& c) {
                            return stock::stock_movements(c, args.stock_unit_id, args.limit.value_or(100));
                          }));
}

// --- Purchasing --------------------------------------------------------------------------------

// Every supplier, order and receipt of this device's copy; a document that no longer reads fails
// the whole book rather than leaving it out. Answered as the text the book writes itself.
Outcome purchasing_book(CallContext& call) {
  return with_device_conn(call.state, [](SQLite::Database& c) -> db::Result<AnswerText> {
    return AnswerText::written(TRY(corvanto::purchasing::book_text(c)));
  });
}

// --- Customers and loyalty ---------------------------------------------------------------------

Outcome customers_list(CallContext& call) {
  const auto args = CustomersListArgs::of(call);
  // A search runs on every keystroke: its statements are kept with the master's connection.
  return with_own_conn(call.state, [&](SQLite::Database& c, db::StatementCache* kept, util::Instant) -> Outcome {
    return read_answer(queries::customers_page(c, args.query, args.include_archived.value_or(false),
                                               args.kind, args.limit, args.offset.value_or(0), kept));
  });
}

// As of today's business date, read on the same connection under the same lock.
Outcome loyalty_expiry_notices(CallContext& call) {
  const auto args = LoyaltyExpiryNoticesArgs::of(call);
  return with_device_conn_on(call.state, std::nullopt,
                             answering([&](SQLite::Database& c, const std::string& today) {
                               return loyalty::expiry_notices(c, args.customer_id, today);
                             }));
}

Outcome loyalty_customer_by_code(CallContext& call) {
  const auto args = LoyaltyCustomerByCodeArgs::of(call);
  return with_device_conn(
      call.state, [&](SQLite::Database& c) -> db::Result<Json> {
        auto found = TRY(loyalty_reads::member_for_scan(c, args.code));
        if (!found) return Json(nullptr);
        return Json(found->first);
      });
}

}  // namespace corvanto::app::commands

// The handlers the command table gives as one call each.
#include "calls/backoffice.inc"
