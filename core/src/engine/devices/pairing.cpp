// Pairing on the master: the one live code, the pairing of a new device, the rejoin of a known
// installation, and the token check every device request passes. No code, token or grant is
// ever written to a log line or an error text.
#include "engine/devices/pairing.hpp"
#include "engine/devices/devices.hpp"

#include <array>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/rand.h>
#include <SQLiteCpp/Statement.h>

#include "config/store.hpp"
#include "config/venue.hpp"
#include "engine/payload.hpp"
#include "permissions/authorize.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace corvanto::engine {

namespace {

using records::RejectionCode;
using namespace std::chrono_literals;

// Turns a pairing code or a join grant into a registry row with a fresh token, and later
// recognises the device by that token. pair_device settles which of the two was presented, tries
// rejoin_device to take over the row of a known installation, and otherwise falls back on
// pair_new_device; both hand the row change and its device.paired event to change_and_record. The
// live code and the wrong-code counts share one slot under its own lock, while the registry is
// read and written under the engine lock. The registry keeps only the token's hash, so the plain
// token is given out once, in the pairing answer.
constexpr std::string_view kPairingLog = "corvanto_pos_core::engine::pairing";
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kPairLimitChars = 64;
constexpr std::size_t kInstallIdMaxBytes = 64;
constexpr std::string_view kPhonePayments = R"({"options":[]})";

void fill_random(unsigned char* out, std::size_t n) {
  // RAND_bytes returns 1 only on success. Throwing on anything else keeps a buffer still full of
  // zeros from becoming a code or a token.
  if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("the system random source failed");
}

// The roles a join request may ask for, plus agent, which only a code carrying a staff id can
// pair.
bool pairable_role(std::string_view role) {
  return role == "terminal" || role == "kds" || role == "display" || role == "kiosk" || role == "agent";
}

// The install id a request names: trimmed, and only when 1 to 64 bytes long.
std::optional<std::string> install_id_of(const PairRequest& request) {
  if (!request.install_id) return std::nullopt;
  std::string trimmed(util::utf8::trim(*request.install_id));
  if (trimmed.empty() || trimmed.size() > kInstallIdMaxBytes) return std::nullopt;
  return trimmed;
}

bool is_phone(const PairRequest& request) { return request.form_factor == "phone"; }

// Binding without a value stores NULL, so an absent field stays distinct from an empty text.
void bind_optional(SQLite::Statement& q, int at, const std::optional<std::string>& value) {
  if (value)
    q.bind(at, *value);
  else
    q.bind(at);
}

// What a pairing writes on the row it registers or takes over, as ?1 to ?7: the row's id, its
// name, the role, the new token's hash, the instant (last seen), the app version and platform.
void bind_paired(SQLite::Statement& q, const std::string& id, const std::string& name,
                 const PairRequest& request, std::string_view token, std::string_view stamp) {
  q.bind(1, id);
  q.bind(2, name);
  q.bind(3, request.role);
  q.bind(4, util::sha256_hex(token));
  q.bind(5, std::string(stamp));
  q.bind(6, request.app_version);
  bind_optional(q, 7, request.platform);
}

// The venue and epoch as this transaction sees them, so a failed read writes nothing.
Result<VenueInfo> venue_in(EngineState& state) {
  return VenueInfo{TRY(config::venue_name(state.conn)), state.epoch};
}

// A stored last-seen time that no longer reads is as good as a minute old.
bool seen_a_minute_ago(const std::optional<std::string>& stored, util::Instant now) {
  if (!stored) return true;
  auto at = util::parse_rfc3339(*stored);
  // False at 59 seconds after the stored time, true from 60 on. A stored time ahead of now gives a
  // negative difference and also reads as false.
  return !at || now - *at >= std::chrono::minutes(1);
}

// One more wrong code from `from`. Its fifth withdraws the live code from that address alone; a
// wrong code from one address more than the table holds withdraws it from everyone.
void count_wrong_code(PairingState& slot, std::string_view from) {
  // The caller holds the pairing lock, as the slot is changed in place.
  const auto log = util::logger(kPairingLog);
  auto counted = slot.wrong_attempts.find(from);
  if (counted == slot.wrong_attempts.end()) {
    // The table is full and this address is not in it. It is not added, so the table never grows
    // past its limit, and the counts already held stay until a new code is minted.
    if (slot.wrong_attempts.size() >= kPairingGuessingAddresses) {
      if (slot.live)
        log->warn("pairing: wrong codes from {} addresses — the live code is withdrawn", kPairingGuessingAddresses);
      slot.live.reset();
      return;
    }
    counted = slot.wrong_attempts.emplace(std::string(from), 0).first;
  }
  // Equality, not at-least, so the warning is written when the limit is reached and not again for
  // each later wrong code. The refusal itself is made in pair_device, which compares the count
  // with the same limit.
  if (++counted->second == kPairingWrongCodeLimit && slot.live) {
    if (from.empty())
      log->warn("pairing: {} wrong codes — the live code is withdrawn", kPairingWrongCodeLimit);
    else
      log->warn("pairing: {} wrong codes — the live code is withdrawn for {}", kPairingWrongCodeLimit, from);
  }
}

}  // namespace

// Two lower-case digits for each byte, so 32 bytes give 64 digits. Throws when the random source
// fails.
std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  fill_random(reinterpret_cast<unsigned char*>(raw.data()), raw.size());
  std::string hex = util::hex_lower(raw);
  std::memset(raw.data(), 0, raw.size());
  return hex;
}

std::string random_pairing_code() {
  std::array<unsigned char, 4> bytes{};
  fill_random(bytes.data(), bytes.size());
  std::uint32_t drawn = 0;
  std::memcpy(&drawn, bytes.data(), bytes.size());
  // Padded with zeros to six digits: a draw of 4000000042 leaves 42 and gives 000042. Codes are
  // therefore compared as text, never as numbers.
  return fmt::format("{:06}", drawn % 1'000'000);
}

std::expected<PairRequest, records::ReadError> read_pair_request(std::string_view text) {
  auto read = records::read_text<PairRequest>(text);
  // A fixed text replaces the reader's own message for this field, in keeping with the rule that
  // no code reaches an error text. The dot in the prefix takes in paths nested under code without
  // catching another field whose name merely begins with it.
  if (!read && (read.error().path == "code" || read.error().path.starts_with("code.")))
    read.error().message = "invalid type, expected a string";
  return read;
}

namespace kiosk {

// Tries the wanted name, then the same name with 2, 3 and so on, until no active row has it in any
// letter case. With Kiosk and kiosk 2 active, the result is Kiosk 3. Inactive rows do not block a
// name. Both callers run this inside the change that writes the name, so no other pairing takes it
// in between.
db::Result<std::string> unique_name(SQLite::Database& conn, std::string_view wanted) {
  std::string base(util::utf8::trim(wanted));
  if (base.empty()) base = "Kiosk";
  return db::guard([&] {
    SQLite::Statement taken(conn,
                            "SELECT EXISTS(SELECT 1 FROM device_registry "
                            "WHERE active = 1 AND lower(name) = lower(?1))");
    std::string name = base;
    for (long counter = 2;; ++counter) {
      // A statement that has been stepped must be reset before it can be bound again; on the first
      // pass this does nothing.
      taken.reset();
      taken.bind(1, name);
      taken.executeStep();
      if (taken.getColumn(0).getInt() == 0) return name;
      name = fmt::format("{} {}", base, counter);
    }
  });
}

}  // namespace kiosk

Result<VenueInfo> Devices::venue_info() {
  auto guard = lock();
  return VenueInfo{TRY(config::venue_name(guard->conn)), guard->epoch};
}

// Overwrites whatever code was live, one for an agent included, so only the newest works. Clearing
// the counts lets an address that had used up its tries start afresh with the new code.
std::string Devices::generate_pairing_code() {
  std::string code = random_pairing_code();
  auto slot = devices_.pairing.lock();
  slot->live = PairingCode{code, std::nullopt, devices_.clock() + std::chrono::seconds(kPairingCodeTtlSeconds)};
  slot->wrong_attempts.clear();
  return code;
}

Result<std::string> Devices::generate_agent_pairing_code(std::string_view staff_id) {
  {
    // The engine lock ends with this block, before the pairing lock is taken.
    auto guard = lock();
    const PermissionSet held = TRY(permissions::of_staff(guard->conn, staff_id));
    if (held.empty())
      return std::unexpected(reject(RejectionCode::Forbidden,
                                    "an assistant acts as the person who connects it, and this "
                                    "account holds nothing"));
  }
  std::string code = random_pairing_code();
  auto slot = devices_.pairing.lock();
  // The staff id is what marks this as an agent's code: pair_device refuses it for any other role
  // and writes the id on the new row as actor_staff_id.
  slot->live = PairingCode{code, std::string(staff_id),
                           devices_.clock() + std::chrono::seconds(kPairingCodeTtlSeconds)};
  slot->wrong_attempts.clear();
  return code;
}

// Only looks: it neither uses the code up nor counts a wrong one. A code withdrawn from a single
// address still reads as alive here.
bool Devices::pairing_code_alive(std::string_view code) {
  const auto now = devices_.clock();
  auto slot = devices_.pairing.lock();
  return slot->live && slot->live->code == code && slot->live->expires_at > now;
}

// request.code may hold a join grant or a pairing code. It is tried as a grant first and checked
// as a code only when no grant matches, so a valid grant never counts as a wrong code. The steps
// then run in order: use up the code, make the token, write the row, apply the approver's choice.
Result<PairResponse> Devices::pair_device(const PairRequest& request, std::string_view from) {
  // A grant is used up by the first request that presents it, whatever becomes of the request.
  const std::optional<JoinGrant> grant = redeem_join_grant(request.code);
  if (!pairable_role(request.role))
    return std::unexpected(invariant("role must be terminal, kds, display, kiosk or agent"));
  struct Limited {
    const char* label;
    const std::string* text;
  };
  const Limited limited[] = {{"device name", &request.device_name},
                             {"app version", &request.app_version},
                             {"platform", request.platform ? &*request.platform : nullptr}};
  // Checked before the pairing code is looked at, so an over-long field neither uses up the live
  // code nor counts as a wrong one. An absent platform is a null pointer and is skipped.
  for (const auto& [label, text] : limited)
    if (text && util::utf8::char_count(*text) > kPairLimitChars)
      return std::unexpected(invariant(fmt::format("a {} is at most {} characters", label, kPairLimitChars)));

  std::optional<std::string> actor;
  if (grant) {
    if (request.role != grant->role)
      return std::unexpected(reject(RejectionCode::Forbidden, "this device asked to join as another kind of screen"));
  } else {
    bool good = false;
    {
      const auto now = devices_.clock();
      auto slot = devices_.pairing.lock();
      const auto counted = slot->wrong_attempts.find(from);
      // An address at its limit is refused even with the right code, while other addresses can
      // still use it. Callers with an empty address share one count.
      const bool withdrawn_here = counted != slot->wrong_attempts.end() && counted->second >= kPairingWrongCodeLimit;
      good = !withdrawn_here && slot->live && slot->live->expires_at > now && slot->live->code == request.code;
      if (!good) {
        // Also reached when no code is live or the live one has expired, so those tries count too.
        count_wrong_code(*slot, from);
      } else {
        // This refusal and the next come before the reset below, so a right code sent with the
        // wrong kind of role stays live and adds no wrong attempt.
        if (slot->live->actor_staff_id && request.role != "agent")
          return std::unexpected(reject(RejectionCode::Forbidden,
                                        "this code was minted to connect an assistant, not to join a device"));
        if (!slot->live->actor_staff_id && request.role == "agent")
          return std::unexpected(reject(RejectionCode::Forbidden,
                                        "this code was minted to join a device, not to connect an assistant"));
        actor = slot->live->actor_staff_id;
        // Used up under the same lock that checked it, so two devices sending the same code cannot
        // both pair. A failure later in the pairing does not bring it back.
        slot->live.reset();
        slot->wrong_attempts.clear();
      }
    }
    if (!good) return std::unexpected(reject(RejectionCode::Unauthenticated, "invalid or expired pairing code"));
  }

  const std::string token = random_hex(kTokenBytes);
  const std::string stamp = util::rfc3339_millis(clock());
  const auto install_id = install_id_of(request);
  std::optional<PairResponse> answer;
  // Staff who let a request in saw it as a new device unless it proved it holds its token; it
  // never takes over another device's row by naming that device's installation.
  const bool unproven = grant && !grant->rejoining;
  // An agent skips this step because its code sets actor. When no row carries the install id,
  // rejoin_device gives no answer and the next line registers a new device.
  if (!actor && install_id && !unproven) answer = TRY(rejoin_device(*install_id, request, token, stamp));
  if (!answer) answer = TRY(pair_new_device(request, token, stamp, actor, unproven));

  if (grant && request.role == "terminal" && grant->personal) {
    DevicePolicy policy;
    {
      // The stored policy is read first because a row that was taken over may already have one,
      // and only its personal field is to change. The lock is released before set_device_policy is
      // called.
      auto guard = lock();
      auto stored = TRY(db::guard([&]() -> std::optional<std::string> {
        SQLite::Statement q(guard->conn, "SELECT policy FROM device_registry WHERE id = ?1");
        q.bind(1, answer->device_id);
        if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
        return q.getColumn(0).getString();
      }));
      policy = policy_from_json(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
    }
    // Written only where the approver's choice differs from the form factor's default.
    const bool default_personal = is_phone(request);
    // A phone defaults to personal, anything else does not. So yes for a phone clears the field,
    // no for a phone stores false, and yes for a device that is not a phone stores true.
    if (*grant->personal != default_personal)
      policy.personal = *grant->personal;
    else
      policy.personal.reset();
    TRY(set_device_policy(answer->device_id, policy));
  }
  return std::move(*answer);
}

Result<PairResponse> Devices::pair_new_device(const PairRequest& request, std::string_view token,
                                             std::string_view stamp,
                                             const std::optional<std::string>& actor_staff_id,
                                             bool unproven) {
  const std::string master_id = master_device_id();
  const std::string id = util::uuid_v7();
  // The venue and the device name are filled in inside the change below, where they are settled.
  // The last value is false for a new row and true when rejoin_device takes one over.
  PairResponse answer{id, std::string(token), {}, master_id, std::nullopt, std::nullopt, false};
  auto guard = lock();
  TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    answer.venue = TRY(venue_in(*guard));
    // Only a kiosk's name is made unique among active rows; other roles keep the name they sent,
    // even if another device has it.
    const std::string name =
        request.role == "kiosk" ? TRY(kiosk::unique_name(conn, request.device_name)) : request.device_name;
    std::optional<std::string> install = install_id_of(request);
    // An unproven request keeps its install id only when no row carries it, active or not.
    // Otherwise the new row is stored without one, so that a later rejoin by that id finds the
    // known device's row and not this one.
    if (unproven && install) {
      const bool carried = TRY(db::guard([&] {
        SQLite::Statement q(conn, "SELECT EXISTS(SELECT 1 FROM device_registry WHERE install_id = ?1)");
        q.bind(1, *install);
        q.executeStep();
        return q.getColumn(0).getInt() != 0;
      }));
      if (carried) install.reset();
    }
    TRY(db::guard([&] {
      SQLite::Statement q(conn,
                          "INSERT INTO device_registry (id, name, role, lan_token_hash, active, "
                          "last_seen_at, app_version, platform, actor_staff_id, form_factor, "
                          "payments, install_id) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
      bind_paired(q, id, name, request, token, stamp);
      bind_optional(q, 8, actor_staff_id);
      // A phone takes no payment until its options are set.
      bind_optional(q, 9, is_phone(request) ? std::optional<std::string>("phone") : std::nullopt);
      bind_optional(q, 10, is_phone(request) ? std::optional<std::string>(kPhonePayments) : std::nullopt);
      bind_optional(q, 11, install);
      q.exec();
    }));
    answer.device_name = name;
    return Recorded{draft<records::DevicePayload>("device.paired", std::nullopt, {id, name, request.role}),
                    "system"};
  }));
  return answer;
}

// Gives the existing row a new token, and keeps its id, so whatever refers to the device by id
// still does. An empty result means no row fits and nothing was written.
Result<std::optional<PairResponse>> Devices::rejoin_device(std::string_view install_id,
                                                          const PairRequest& request,
                                                          std::string_view token, std::string_view stamp) {
  const std::string master_id = master_device_id();
  std::optional<PairResponse> answer;
  std::optional<std::string> ended;
  {
    auto guard = lock();
    TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
      struct Row {
        std::string id, name, role;
        std::optional<std::string> token_hash;
      };
      // Several rows may carry one install id: an active row wins over an inactive one, then the
      // one seen last. An inactive row is brought back, as the update sets active to 1. The
      // master's and agents' rows are never taken over.
      auto row = TRY(db::guard([&]() -> std::optional<Row> {
        SQLite::Statement q(conn,
                            "SELECT id, name, role, lan_token_hash FROM device_registry "
                            "WHERE install_id = ?1 AND role NOT IN ('master', 'agent') "
                            "ORDER BY active DESC, last_seen_at DESC LIMIT 1");
        q.bind(1, std::string(install_id));
        if (!q.executeStep()) return std::nullopt;
        Row found{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                  std::nullopt};
        if (!q.getColumn(3).isNull()) found.token_hash = q.getColumn(3).getString();
        return found;
      }));
      if (!row) return std::nullopt;
      const VenueInfo venue = TRY(venue_in(*guard));
      // The row keeps its own name; only a screen that becomes a kiosk takes a kiosk's name.
      std::string name = row->name;
      if (request.role == "kiosk" && row->role != "kiosk") name = TRY(kiosk::unique_name(conn, row->name));
      // A new role clears the policy and resets the payments, as both were set under the old role.
      // With the same role both are left as they stand.
      const bool role_changed = request.role != row->role;
      TRY(db::guard([&] {
        SQLite::Statement q(conn,
                            role_changed
                                ? "UPDATE device_registry SET name = ?2, role = ?3, lan_token_hash = ?4, "
                                  "active = 1, last_seen_at = ?5, app_version = ?6, platform = ?7, "
                                  "form_factor = ?8, payments = ?9, policy = NULL WHERE id = ?1"
                                : "UPDATE device_registry SET name = ?2, role = ?3, lan_token_hash = ?4, "
                                  "active = 1, last_seen_at = ?5, app_version = ?6, platform = ?7, "
                                  "form_factor = ?8 WHERE id = ?1");
        bind_paired(q, row->id, name, request, token, stamp);
        bind_optional(q, 8, is_phone(request) ? std::optional<std::string>("phone") : std::nullopt);
        // Only the statement for a changed role has a ninth parameter, and binding one that a
        // statement lacks is an error.
        if (role_changed)
          bind_optional(q, 9, is_phone(request) ? std::optional<std::string>(kPhonePayments) : std::nullopt);
        q.exec();
      }));
      // The hash is carried out of the change because the update has already replaced it in the
      // row, and end_token below needs the old one.
      ended = row->token_hash;
      answer = PairResponse{row->id, std::string(token), venue, master_id, std::nullopt, name, true};
      return Recorded{draft<records::DevicePayload>("device.paired", std::nullopt, {row->id, name, request.role}),
                      "system"};
    }));
  }
  if (!answer) return std::nullopt;
  // Reached once the engine lock is released, and only when a row was taken over; a failed change
  // returns before this, so it ends no token.
  end_token(answer->device_id, ended);
  announce_revoked(answer->device_id);
  return answer;
}

// Three outcomes: an error when the lookup fails, an empty value when no active device holds the
// token, and otherwise the device's id.
Result<std::optional<std::string>> Devices::authenticate_device(std::string_view token) {
  auto found = TRY(authenticate_device_role(token));
  if (!found) return std::optional<std::string>();
  return std::optional<std::string>(std::move(found->device_id));
}

Result<std::optional<AuthenticatedDevice>> Devices::authenticate_device_role(std::string_view token) {
  // Hashed before the lock is taken, so others do not wait for it.
  const std::string hash = util::sha256_hex(token);
  auto guard = lock();
  return authenticate_held(*guard, hash);
}

Result<std::optional<Devices::DeviceCommand>> Devices::handle_from_token(std::string_view token,
                                                                         const DecideCommand& decide) {
  const std::string hash = util::sha256_hex(token);
  // The token check, decide and the start of the command run under one hold of the engine lock, so
  // the device cannot be revoked between being recognised and its command being taken up.
  auto decided = [&]() -> Result<std::optional<DeviceCommand>> {
    auto guard = lock();
    auto device = TRY(authenticate_held(*guard, hash));
    if (!device) return std::nullopt;
    DeviceCommand out{std::move(*device), std::nullopt};
    // decide may give no command; the caller then gets the device with handled left empty.
    if (auto command = decide(out.device)) {
      const Sender sender{out.device.device_id, out.device.role};
      out.handled = handle_from_held(guard, std::move(*command), sender);
    }
    return out;
  }();
  // The lambda has returned, so its guard is gone by now. The three tests pass over an error, an
  // unknown token and a device without a command.
  if (decided && *decided && (*decided)->handled) note_handled(*(*decided)->handled);
  return decided;
}

// The caller holds the engine lock, since state is used directly.
Result<std::optional<AuthenticatedDevice>> Devices::authenticate_held(EngineState& state, const std::string& hash) {
  return TRY(db::guard([&]() -> std::optional<AuthenticatedDevice> {
    // This statement is held in state and outlives the call, so it is reset on both paths. The
    // columns are copied out before the reset, which ends the row they are read from.
    auto& find = state.statements.get(state.conn,
                                      "SELECT id, last_seen_at, role FROM device_registry "
                                      "WHERE lan_token_hash = ?1 AND active = 1");
    find.bind(1, hash);
    if (!find.executeStep()) {
      find.reset();
      return std::nullopt;
    }
    AuthenticatedDevice device{find.getColumn(0).getString(), find.getColumn(2).getString()};
    std::optional<std::string> seen;
    if (!find.getColumn(1).isNull()) seen = find.getColumn(1).getString();
    find.reset();
    // Every device request passes here; the screens show minutes, so a write a minute is enough.
    const auto now = clock();
    if (seen_a_minute_ago(seen, now)) {
      auto& touch = state.statements.get(state.conn, "UPDATE device_registry SET last_seen_at = ?2 WHERE id = ?1");
      touch.bind(1, device.device_id);
      touch.bind(2, util::rfc3339_millis(now));
      touch.exec();
    }
    return device;
  }));
}

// Inactive rows count as known, since active is not tested. The events are searched as well, so a
// device whose row is gone is still recognised by its revoked or forgotten event.
Result<bool> Devices::device_ever_known(std::string_view device_id) {
  auto guard = lock();
  return TRY(db::guard([&] {
    SQLite::Statement q(guard->conn,
                        "SELECT EXISTS(SELECT 1 FROM device_registry WHERE id = ?1) "
                        "OR EXISTS(SELECT 1 FROM order_events "
                        "WHERE type IN ('device.revoked', 'device.forgotten') "
                        "AND json_extract(payload, '$.deviceId') = ?1)");
    q.bind(1, std::string(device_id));
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  }));
}

void Devices::end_token(std::string_view device_id, const std::optional<std::string>& token_hash) {
  note_ended_token(device_id, token_hash);
}

}  // namespace corvanto::engine
