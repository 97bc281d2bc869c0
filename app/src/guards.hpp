#pragma once
// The checks commands of every area run before they act, each refusing in words staff read:
//   require_permission  FORBIDDEN "<wording> needs someone who may <permission>"
//   require_proof       APPROVAL_REQUIRED "<wording> needs someone who may <permission>, and their PIN"
//   require_backoffice  "<wording> is the backoffice pull's to write, and this venue is not
//                       connected to one" (internal)
//   require_writer      UNAUTHENTICATED "sign in on this screen first", or as require_permission
//   require_venue_name  INVARIANT "the venue name does not match"
// Each takes the reader side of the runtime lock on its own and fails "device not set up" before
// set-up.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_state.hpp"
#include "command_failure.hpp"
#include "permissions/permission.hpp"

namespace corvanto::app {

using Checked = std::expected<void, CommandFailure>;

// The wording of each act a guard protects, so that a refusal reads the same wherever it comes from.
namespace wording {
inline constexpr std::string_view kAddColleague = "adding a colleague";
inline constexpr std::string_view kEditColleague = "editing a colleague";
inline constexpr std::string_view kResetPin = "resetting a PIN";
inline constexpr std::string_view kDisconnectBackoffice = "disconnecting the backoffice";
inline constexpr std::string_view kPairBackoffice = "pairing with a backoffice";
inline constexpr std::string_view kCatalogImport = "sending the catalog to the backoffice";
inline constexpr std::string_view kRoster = "the roster";
inline constexpr std::string_view kRoleMap = "the role map";
inline constexpr std::string_view kLabelStyle = "the label style";
inline constexpr std::string_view kFirstPin = "setting a first PIN";
inline constexpr std::string_view kMenu = "changing the menu";
inline constexpr std::string_view kPictures = "changing the pictures";
inline constexpr std::string_view kCloseQueue = "queuing a day's close";
inline constexpr std::string_view kLoyaltyFeed = "the loyalty feed";
inline constexpr std::string_view kAdoptRoster = "taking over the synced roster";
inline constexpr std::string_view kVenueRoles = "changing the venue's roles";
inline constexpr std::string_view kTakeBackup = "taking a backup";
inline constexpr std::string_view kDeleteBackup = "deleting a backup";
inline constexpr std::string_view kExportDatabase = "exporting the database";
inline constexpr std::string_view kRestoreBackup = "restoring a backup";
inline constexpr std::string_view kClearHistory = "clearing the trading history";
inline constexpr std::string_view kResetTerminal = "resetting this terminal";
inline constexpr std::string_view kStartTraining = "starting training";
inline constexpr std::string_view kCustomerFeed = "the customer feed";
inline constexpr std::string_view kPurchasingFeed = "the purchasing feed";
}  // namespace wording

// The actor holds the permission on this device's database.
Checked require_permission(AppState& state, std::string_view actor, Permission permission,
                           std::string_view wording);

// The proof is the person's PIN and the person holds the permission. The check goes through the
// PIN throttle and is counted: a running wait refuses with the throttle's own sentence.
Checked require_proof(AppState& state, std::string_view staff_id, std::string_view pin_proof,
                      Permission permission, std::string_view wording);

// The same two on this device's own database: on a replica its copy of the roster, under the
// replica lock, and a proof checked there is not counted (the throttle is the master's).
Checked require_permission_here(AppState& state, std::string_view actor, Permission permission,
                                std::string_view wording);
Checked require_proof_here(AppState& state, std::string_view staff_id, std::string_view pin_proof,
                           Permission permission, std::string_view wording);

// This venue is paired with a back office, by the back end's own record of the pairing in the
// secret file (written by backoffice_pair only).
Checked require_backoffice(AppState& state, std::string_view wording);

// Who a write acts as: the window's person (the act restarts the window's idle time). With
// nobody signed in, the write is refused unless the venue has no staff member yet (the first-run
// set-up), when it acts as nobody.
std::expected<std::optional<std::string>, CommandFailure> require_actor(AppState& state, std::string_view window);

// The same for a settings, catalog, picture or roster write, whose person must also hold the
// permission.
std::expected<std::optional<std::string>, CommandFailure> require_writer(AppState& state, std::string_view window,
                                                                          Permission permission,
                                                                          std::string_view wording);

// The typed name matches the configured "venue.name" after folding both. A venue with no name
// (absent, or nothing left after folding) refuses: there is nothing to confirm against.
Checked require_venue_name(AppState& state, std::string_view typed);

// Disconnecting the back office: a manager's PIN proving backoffice.write, and the venue's name
// typed back.
Checked require_disconnect_approval(AppState& state, std::string_view staff_id, std::string_view pin_proof,
                                    std::string_view typed_name);

// Acts that replace or clear the database wait until training ends: ILLEGAL_STATE "<action> is
// not possible in training — leave training first" while the profile on disk records one. A
// profile that cannot be read records none.
Checked refuse_in_training(AppState& state, std::string_view action);

// What a replica does not do in this build (pairing with a back office): a device whose profile
// names another role than the master is answered so, as an internal failure.
inline constexpr std::string_view kNotOnReplica = "this is not available on a replica in this build";
Checked refuse_replica(AppState& state);

// Only the letters and digits of any script, lower-cased.
std::string fold(std::string_view text);

}  // namespace corvanto::app
