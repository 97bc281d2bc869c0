#pragma once
// The venue's devices on the master: the registry as staff see it (one `DeviceView` per row, and
// the rules a policy and a payment setting are normalised by before they are stored), and the
// `Devices` part of the Engine that pairs, lets in, lists, changes and ends them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "engine/device_rights.hpp"
#include "engine/devices/connections.hpp"
#include "engine/devices/join_requests.hpp"
#include "engine/devices/pairing.hpp"
#include "engine/devices/revocations.hpp"
#include "engine/devices/state.hpp"
#include "engine/engine_part.hpp"
#include "engine/error.hpp"
#include "records/codec.hpp"

namespace corvanto::engine {

// The latest stored event made on a device by someone other than "system".
struct DeviceLastAction {
  std::string at;
  std::string event_type;
  std::string staff_id;
  bool operator==(const DeviceLastAction&) const = default;
};

constexpr auto describe(records::Tag<DeviceLastAction>) {
  using namespace records;
  using A = DeviceLastAction;
  return record<A>("DeviceLastAction", skip_unknown, field("at", &A::at),
                   field("eventType", &A::event_type), field("staffId", &A::staff_id));
}

// One registered device, as the device lists answer it.
struct DeviceView {
  std::string id;
  std::string name;
  std::string role;
  bool active = true;
  std::optional<std::string> last_seen_at;
  std::optional<std::string> app_version;
  std::optional<std::string> platform;
  std::optional<std::string> actor_staff_id;  // left out when none
  std::optional<std::string> model;
  std::optional<DevicePayments> payments;
  DevicePolicy policy;
  std::optional<std::string> form_factor;
  std::optional<DeviceLastAction> last_action;
  bool operator==(const DeviceView&) const = default;
};

constexpr auto describe(records::Tag<DeviceView>) {
  using namespace records;
  using V = DeviceView;
  return record<V>("DeviceView", skip_unknown, field("id", &V::id), field("name", &V::name),
                   field("role", &V::role), field("active", &V::active),
                   field("lastSeenAt", &V::last_seen_at), field("appVersion", &V::app_version),
                   field("platform", &V::platform),
                   field("actorStaffId", &V::actor_staff_id).omit_none(),
                   field("model", &V::model), field("payments", &V::payments),
                   field("policy", &V::policy), field("formFactor", &V::form_factor),
                   field("lastAction", &V::last_action));
}

// A device name, a kiosk's included, holds at most this many characters.
inline constexpr std::size_t kDeviceNameMaxChars = 64;

// The jobs in the order a stored list keeps them; the first five are a device's default.
inline constexpr std::string_view kJobs[] = {"orders", "price", "count", "receive", "labels", "intake"};

// The policy as it is stored: its jobs known, without repeats and in canonical order, and the
// five defaults written as no list at all. Refuses an unknown job and an empty list.
Result<DevicePolicy> normalised_policy(DevicePolicy policy);

// The option ids trimmed, blanks and repeats dropped, in the order first given; refuses more
// than 50 ids or one longer than 64 characters.
Result<std::vector<std::string>> normalised_payment_options(const std::vector<std::string>& options);

// The main terminal's id as `sync_state` keeps it; none before the engine first made it.
db::Result<std::optional<std::string>> read_master_id(SQLite::Database& conn);

// The venue's devices on the master, a part of the Engine (`Engine::devices()`): the registry,
// the master's start, pairing, a device's command by its token, join requests, the open streams
// with who is signed in on each, and the revoked-device register. Every registry change and its device event ("system" acting, device "master") commit
// in one transaction; a refusal or failure leaves neither. The operations check no permission:
// their callers do.
class Devices : public EnginePart {
 public:
  Devices(Engine& engine, DeviceState::Clock clock) : EnginePart(engine), devices_(std::move(clock)) {}

  // The venue a device pairs with and finds on the network: its name and epoch.
  Result<VenueInfo> venue_info();
  Result<std::optional<std::string>> device_role(std::string_view device_id);
  std::string master_device_id();
  // The model (trimmed, at most 80 characters) and the form factor ("computer", "tablet" or
  // "phone"; anything else is ignored) a device reports, stored on its registry row when they
  // changed. Failures are logged, never returned: they must not stop a start or a stream.
  void record_model(std::string_view device_id, const std::optional<std::string>& model);
  void record_form_factor(std::string_view device_id, const std::optional<std::string>& form_factor);
  Result<void> record_master_cert(std::string_view fingerprint);
  // Records the main terminal's start as one "device.started" event.
  Result<void> record_startup(std::string_view app_version);

  // Every row, active or not, by name, each with its last action.
  Result<std::vector<DeviceView>> device_list();
  Result<void> rename_device(std::string_view device_id, std::string_view name);
  // Clears the token, ends it for good and tells the device's streams to close.
  Result<void> revoke_device(std::string_view device_id);
  // Only a revoked device is forgotten.
  Result<void> forget_device(std::string_view device_id);
  Result<void> set_device_policy(std::string_view device_id, const DevicePolicy& policy);
  // No value clears the setting (every option).
  Result<void> set_device_payments(std::string_view device_id,
                                   const std::optional<DevicePayments>& payments);
  // The staff member an active assistant device acts for.
  Result<std::optional<std::string>> agent_actor(std::string_view device_id);
  // "device.paired", "device.revoked" or "device.forgotten" with a `DevicePayload`.
  Result<void> emit_device_event(std::string_view kind, std::string_view device_id,
                                 std::string_view name, std::string_view role);
  // No row or NULL: the empty policy.
  DevicePolicy device_policy(std::string_view device_id);

  // Mints the one live code (either kind replaces the other), valid 300 seconds.
  std::string generate_pairing_code();
  // A code an assistant pairs with to act as `staff_id`, who must hold at least one permission.
  Result<std::string> generate_agent_pairing_code(std::string_view staff_id);
  bool pairing_code_alive(std::string_view code);
  // Registers the device (or takes over its installation's row) and hands it its token; the
  // answer has no "certSha256", which the LAN route adds. Wrong codes are counted for the address
  // `from` ("" for a caller without one). A wrong code is refused at once: the caller makes its
  // peer wait, on its own timer, so that guessing never holds a thread.
  Result<PairResponse> pair_device(const PairRequest& request, std::string_view from = {});
  // None when no row of that installation exists.
  Result<std::optional<PairResponse>> rejoin_device(std::string_view install_id,
                                                    const PairRequest& request,
                                                    std::string_view token, std::string_view stamp);
  // The id of the active device holding this token; its last-seen time is written when it is a
  // minute old or more.
  Result<std::optional<std::string>> authenticate_device(std::string_view token);
  // The same check, with the device's role read under the same lock hold.
  Result<std::optional<AuthenticatedDevice>> authenticate_device_role(std::string_view token);
  // The same check by the token's hash, for a caller that holds the engine lock (the device
  // commands, `handle_from_token`).
  Result<std::optional<AuthenticatedDevice>> authenticate_held(EngineState& state, const std::string& token_hash);
  // A device's command under one hold of the engine lock, so that it waits for the lock once:
  // the token check of `authenticate_device_role` and, when `decide` answers a command for the
  // device found, that command handled as `Engine::handle_from` handles it from that device. None
  // when the token is refused. `decide` runs under the lock and must not call into the engine.
  struct DeviceCommand {
    AuthenticatedDevice device;
    std::optional<Result<Handled>> handled;  // none when `decide` answered none
  };
  using DecideCommand = std::function<std::optional<records::Command>(const AuthenticatedDevice&)>;
  Result<std::optional<DeviceCommand>> handle_from_token(std::string_view token, const DecideCommand& decide);
  // A row, or a revocation or forgetting in the log, names the id.
  Result<bool> device_ever_known(std::string_view device_id);

  // The new request's id; `cert_sha256` is the master's own fingerprint as the LAN route saw it.
  // `from` is the network address the request came from ("" for a caller without one).
  Result<std::string> request_join(const JoinRequestBody& body, std::string_view cert_sha256,
                                   std::string_view from = {});
  Result<void> answer_join_request(std::string_view request_id, bool allow,
                                   std::optional<bool> personal);
  JoinRequestStatus join_request_status(std::string_view request_id);
  std::vector<JoinRequestView> pending_join_requests();
  // Marks the grant used; once only, and only within 60 seconds of the approval.
  std::optional<JoinGrant> redeem_join_grant(std::string_view grant);

  // Open event streams and who is signed in where (connections.cpp); memory only, never failing
  // towards the caller. The connected and presence locks are never held with the engine lock.
  void stream_opened(const std::string& device_id, const PeerAddress& peer,
                     const std::optional<std::string>& app_version,
                     const std::optional<std::string>& model, const std::optional<std::string>& staff_id);
  void stream_closed(const std::string& device_id, const PeerAddress& peer);
  void set_presence(const std::string& device_id, const std::optional<std::string>& staff_id);
  std::vector<ConnectedDevice> connected_devices() const { return devices_.connections.list(); }

  // Ended device tokens (revoked_tokens.cpp). Lists a token hash that was just replaced or
  // cleared in the attached revoked-device register, so that a restored backup cannot bring it
  // back. Called after the engine lock is released. Without a hash, or without an attached
  // register (before the master's start, on a replica), nothing happens; a failed write is
  // logged, never returned.
  void note_ended_token(std::string_view device_id, const std::optional<std::string>& token_hash);
  // At the master's start: revokes again every device other than the master whose current token
  // hash the register lists, records "device.revoked" for each and announces it, then keeps the
  // register for `note_ended_token`. The number of devices revoked again.
  Result<std::int64_t> set_revocation_register(revocations::Register reg);

 private:
  // `unproven`: the request named an install id without proving it is that installation's, so
  // the new row keeps the id only when no registered device carries it.
  Result<PairResponse> pair_new_device(const PairRequest& request, std::string_view token,
                                       std::string_view stamp,
                                       const std::optional<std::string>& actor_staff_id,
                                       bool unproven = false);
  // An ended token is kept in the revoked-device register, so that a restored backup cannot
  // bring it back.
  void end_token(std::string_view device_id, const std::optional<std::string>& token_hash);
  // One registry column set to a value unless it already holds it; a failure is only logged.
  void update_registry_column(std::string_view sql, std::string_view device_id,
                              const std::string& value, std::string_view what);

  // What the part keeps in memory: pairing, join requests, streams, the register.
  DeviceState devices_;
};

}  // namespace corvanto::engine
