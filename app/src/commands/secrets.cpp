// The credentials of the outside services and the backup passphrase: a page sets or clears one
// and may ask whether one is set; only the back end ever reads a value.
#include <fmt/format.h>

#include "backoffice/client.hpp"
#include "commands/cameras.hpp"
#include "config/venue.hpp"
#include "guards.hpp"
#include "master.hpp"
#include "handler_table.hpp"
#include "secret_store.hpp"
#include "sign_in.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

namespace {

// Larger than any credential; keeps a page from filling the secret file.
constexpr std::size_t kLongestSecret = 64 * 1024;
constexpr std::size_t kLongestKey = 200;

// Who may set each credential: the holder of the permission over the service it opens.
std::optional<Permission> permission_for(std::string_view key) {
  if (key == "intake_device") return Permission::IntakeWrite;
  if (key == "b2b_credential" || key == kFiscalOperatorPassword) return Permission::FiscalWrite;
  if (key == "backup_passphrase") return Permission::DataReset;
  if (key.starts_with("email_credential_")) return Permission::VenueWrite;
  if (key.starts_with("camera_credential_") || key == kRestreamerLogin) return Permission::CamerasWrite;
  if (key.starts_with(kShelfLabelCredential)) return Permission::HardwareWrite;
  return std::nullopt;
}

CommandFailure refused(records::RejectionCode code, std::string message) {
  return CommandFailure::rejected(records::Rejection::make(code, std::move(message)));
}

CommandFailure store_failure(const std::string& message) {
  return CommandFailure::internal(fmt::format("the credential store: {}", message));
}

// A shelf-label password is kept with the server and account of its connection as they stand
// when it is set: the login sends it only there, so that whoever may edit a connection cannot
// point it at a server of their own and read the password with that server's key.
std::expected<Json, CommandFailure> bound_label_password(CallContext& call, std::string_view key, std::string password) {
  const std::string id(key.substr(std::string_view(kShelfLabelCredential).size()));
  std::optional<corvanto::config::ShelfLabelConnection> connection;
  auto read = with_own_conn(call.state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    auto found = corvanto::config::shelf_label_connection(conn, id);
    if (!found) return std::unexpected(read_failure(std::move(found.error())));
    connection = std::move(*found);
    return AnswerText(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!connection)
    return std::unexpected(refused(records::RejectionCode::NotFound, fmt::format("no label system {} is set up", id)));
  return Json{{"password", std::move(password)}, {"server", connection->server}, {"account", connection->account}};
}

}  // namespace

Outcome set_secret(CallContext& call) {
  const auto args = SetSecretArgs::of(call);
  const std::string& key = args.key;
  const auto value = args.value;
  const auto actor = args.actor_staff_id;
  if (!is_credential_key(key) || key.size() > kLongestKey)
    return std::unexpected(refused(records::RejectionCode::Invariant, fmt::format("{} is not a credential", key)));
  // The back-office connection is made by the pairing with the back office, never typed in: a
  // credential planted here would pass the guard of everything the back office owns.
  if (key == backoffice::kPairingKey)
    return std::unexpected(
        refused(records::RejectionCode::Forbidden, "the backoffice credential is written only by pairing"));
  const auto permission = permission_for(key);
  if (!permission)
    return std::unexpected(refused(records::RejectionCode::Forbidden,
                                   fmt::format("{} is written by the pairing with the back office only", key)));
  if (!actor) return std::unexpected(refused(records::RejectionCode::Unauthenticated, std::string(kSignInFirst)));
  const std::string wording = fmt::format("setting {}", key);
  TRY(require_permission(call.state, *actor, *permission, wording));
  // Kept only with the address it belongs to, by saving that address: here it may only be cleared.
  if (value && key == kRestreamerLogin)
    return std::unexpected(refused(records::RejectionCode::Forbidden,
                                   "the restreamer's login is kept by saving its address with it"));
  if (key == kRestreamerLogin) {
    TRY(forget_restreamer_login(call.state, *actor));
    return Json(nullptr);
  }
  if (value && value->size() > kLongestSecret)
    return std::unexpected(refused(records::RejectionCode::Invariant,
                                   fmt::format("{} is longer than {} KiB", key, kLongestSecret / 1024)));
  Json held = value ? Json(*value) : Json(nullptr);
  if (value && key.starts_with(kShelfLabelCredential)) {
    auto bound = bound_label_password(call, key, *value);
    if (!bound) return std::unexpected(std::move(bound.error()));
    held = std::move(*bound);
  }
  auto put = call.state.secrets().put(key, std::move(held));
  if (!put) return std::unexpected(store_failure(put.error()));
  return Json(nullptr);
}

Outcome secret_is_set(CallContext& call) {
  const auto args = SecretIsSetArgs::of(call);
  const std::string& key = args.key;
  if (!is_credential_key(key))
    return std::unexpected(refused(records::RejectionCode::Invariant, fmt::format("{} is not a credential", key)));
  if (key == kRestreamerLogin) {
    auto kept = restreamer_login_kept(call.state);
    if (!kept) return std::unexpected(std::move(kept.error()));
    return Json(*kept);
  }
  auto held = call.state.secrets().get(key);
  if (!held) return std::unexpected(store_failure(held.error()));
  return Json(held->has_value() && !(*held)->is_null());
}

}  // namespace corvanto::app::commands
