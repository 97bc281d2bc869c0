// This device and its peers: its profile and set-up, pairing, the LAN and the assistant agent.
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "app_config.hpp"
#include "client/blocking.hpp"
#include "config/rows.hpp"
#include "client/lan_client.hpp"
#include "commands/cameras.hpp"
#include "commands/devices.hpp"
#include "discovery/discovery.hpp"
#include "permissions/authorize.hpp"
#include "permissions/pin_check.hpp"
#include "runtime/install_id.hpp"
#include "runtime/stop.hpp"
#include "credential_store.hpp"
#include "sign_in.hpp"
#include "engine/device_rights.hpp"
#include "guards.hpp"
#include "handler_table.hpp"
#include "master.hpp"
#include "queries/usage_facts.hpp"
#include "replica/promotion.hpp"
#include "report/unsynced.hpp"
#include "network_facts/diagnosis.hpp"
#include "probe/probe.hpp"
#include "runtime/device_model.hpp"
#include "runtime/lan.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"
#include "util/overloaded.hpp"
#include "runtime/replica.hpp"
#include "telemetry.hpp"
#include "usage_report.hpp"
#include "util/try.hpp"

namespace corvanto::app::commands {

// The public form: the device token never reaches a page.
Outcome get_device_profile(CallContext& call) {
  auto profile = runtime::load_profile(call.state.data_dir);
  if (!profile) return Json(nullptr);
  return AnswerText::of(profile->public_form());
}

// --- Set-up as the master ---------------------------------------------------------------------

// The writer side is held from the look at the slot to the installation: a second set-up waits
// and then finds the first one's master, so two engines are never started on one database.
Outcome setup_master(CallContext& call) {
  TRY(refuse_in_training(call.state, "setup master"));
  if (!call.shell) return std::unexpected(CommandFailure::internal("could not start master: no window shell"));
  std::unique_lock lock(call.state.runtime_lock);
  if (call.state.runtime) return std::unexpected(CommandFailure::internal("device already set up"));
  const runtime::DeviceProfile profile{.role = "master", .db_file = std::string("corvanto.db")};
  if (auto saved = runtime::save_profile(call.state.data_dir, profile); !saved)
    return std::unexpected(CommandFailure::internal("could not save profile: " + saved.error()));
  auto started = runtime::start_master(*call.shell, call.state.data_dir, *profile.db_file);
  if (!started) return std::unexpected(CommandFailure::internal("could not start master: " + started.error()));
  call.state.runtime = std::move(*started);
  call.state.sign_ins.clear();
  return AnswerText::of(profile.public_form());
}

// --- Usage facts ------------------------------------------------------------------------------

// Any device has an identity; it needs no role.
Outcome telemetry_install(CallContext& call) {
  auto identity = telemetry::install_identity(call.state.data_dir);
  if (!identity) return std::unexpected(CommandFailure::internal("could not read the install id: " + identity.error()));
  return AnswerText::of(*identity);
}

Outcome telemetry_activity(CallContext& call) {
  return with_device_conn_now(call.state, [](SQLite::Database& conn, util::Instant now) {
    return queries::venue_activity(conn, now);
  });
}

Outcome telemetry_sizes(CallContext& call) {
  return with_device_conn(call.state, queries::venue_sizes);
}

// One run of the daily report, which the page's schedule starts; the facts only a page knows
// come with it.
Outcome send_usage_report(CallContext& call) {
  const auto args = SendUsageReportArgs::of(call);
  const usage::PageFacts page{args.skin, args.ui_language, args.os_language};
  return Json(usage::send_usage_report(call.state, page, usage::post_to(usage::account_service()), util::system_now()));
}

Outcome lan_status(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  return Json(std::string(runtime::lan_status_word(call.state.runtime)));
}

// Only a replica knows its master, from the master's greeting.
Outcome lan_master(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  auto replica = replica_side(call.state);
  if (!replica) return to_answer(std::optional<runtime::MasterInfo>());
  return to_answer(runtime::master_info_of(runtime::ReplicaRuntime{replica}));
}

// The replica's next reconnection starts at once instead of after its pause.
Outcome lan_retry_now(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  if (auto replica = replica_side(call.state)) replica->client.retry_now();
  return Json(nullptr);
}

namespace {

// The stored text of one of this device's registry columns, or none when this device is bound by
// nothing: no readable profile, the master itself, or a profile without a device id.
template <class Answer>
Outcome this_device_setting(AppState& state, const char* sql, Answer answer) {
  auto profile = runtime::load_profile(state.data_dir);
  if (!profile || profile->role == "master" || !profile->device_id) return answer(std::nullopt);
  return with_device_conn(state, [&](SQLite::Database& conn) -> db::Result<AnswerText> {
    auto stored = db::guard([&]() -> std::optional<std::string> {
      SQLite::Statement q(conn, sql);
      q.bind(1, *profile->device_id);
      if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
      return q.getColumn(0).getString();
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return answer(*stored);
  });
}

}  // namespace

// What the master decided this device is for; the master itself is bound by nothing.
Outcome this_device_policy(CallContext& call) {
  return this_device_setting(call.state, "SELECT policy FROM device_registry WHERE id = ?1",
                             [](const std::optional<std::string>& text) {
                               return to_answer(engine::policy_from_json(text));
                             });
}

// The payment options this device offers; none (null) takes every option.
Outcome this_device_payments(CallContext& call) {
  return this_device_setting(call.state, "SELECT payments FROM device_registry WHERE id = ?1",
                             [](const std::optional<std::string>& text) -> AnswerText {
                               if (!text) return AnswerText(nullptr);
                               return to_answer(engine::payments_from_json(*text));
                             });
}

// --- The device registry, pairing codes and join answers -----------------------------------------
// Every write acts as a signed-in staff member holding devices.write; the permission is checked
// before anything about the device or this device's role is looked at, so a person without it
// hears the same refusal everywhere, signed in or not.

namespace {

namespace device_wording {
constexpr std::string_view kRename = "renaming a device";
constexpr std::string_view kRevoke = "revoking a device";
constexpr std::string_view kForget = "removing a device";
constexpr std::string_view kPolicy = "changing what a device may do";
constexpr std::string_view kPayments = "changing what a device takes";
constexpr std::string_view kUpdate = "updating devices";
constexpr std::string_view kPair = "pairing a device";
constexpr std::string_view kLetJoin = "letting a device join";
constexpr std::string_view kNetwork = "changing the venue network";
constexpr std::string_view kDoor = "opening the assistant door";
constexpr std::string_view kAssistant = "connecting an assistant";
}  // namespace device_wording

// The master's engine and LAN side; the caller holds the runtime lock.
struct MasterLan {
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<runtime::LanSide> lan;
};
std::optional<MasterLan> master_lan(const AppState& state) {
  if (!state.runtime) return std::nullopt;
  return std::visit(util::Overloaded{[](const runtime::MasterRuntime& m) { return std::optional(MasterLan{m.engine, m.lan}); },
                                     [](const runtime::ReplicaRuntime&) { return std::optional<MasterLan>(); }},
                    *state.runtime);
}

template <class Status>
Outcome status_answer(engine::Result<Status> status) {
  if (!status) return std::unexpected(from_engine(std::move(status.error())));
  return AnswerText::of(*status);
}

// The registry operation, on the master, once the actor is found to hold devices.write. Nobody
// signed in holds nothing.
template <class Operation>
Outcome device_write(AppState& state, const std::optional<std::string>& actor, std::string_view wording,
                     Operation&& operation) {
  TRY(require_permission(state, actor.value_or(""), Permission::DevicesWrite, wording));
  return master_only(state, std::forward<Operation>(operation));
}

}  // namespace

// The active devices, from this device's own copy of the registry.
Outcome list_paired_devices(CallContext& call) {
  return with_device_conn(call.state, [](SQLite::Database& conn) -> db::Result<AnswerText> {
    return db::guard([&] {
      std::vector<engine::DeviceView> views;
      SQLite::Statement q(conn,
                          "SELECT id, name, role, active, last_seen_at, app_version, platform, actor_staff_id "
                          "FROM device_registry WHERE active = 1 ORDER BY name");
      const auto text = [&](int column) -> std::optional<std::string> {
        if (q.getColumn(column).isNull()) return std::nullopt;
        return q.getColumn(column).getString();
      };
      while (q.executeStep()) {
        engine::DeviceView view;
        view.id = q.getColumn(0).getString();
        view.name = q.getColumn(1).getString();
        view.role = q.getColumn(2).getString();
        view.active = q.getColumn(3).getInt64() != 0;
        view.last_seen_at = text(4);
        view.app_version = text(5);
        view.platform = text(6);
        view.actor_staff_id = text(7);
        views.push_back(std::move(view));
      }
      return to_answer(views);
    });
  });
}

Outcome list_devices(CallContext& call) {
  return master_only(call.state, [](engine::Engine& engine) { return engine.devices().device_list(); });
}

Outcome rename_device(CallContext& call) {
  const auto args = RenameDeviceArgs::of(call);
  return device_write(call.state, args.actor_staff_id, device_wording::kRename, [&](engine::Engine& engine) {
    return engine.devices().rename_device(args.device_id, args.name);
  });
}

// The LAN side restarts (or stops) with the revocation, so that no connection of the device
// outlives its token.
Outcome revoke_device(CallContext& call) {
  const auto args = RevokeDeviceArgs::of(call);
  auto revoked = device_write(call.state, args.actor_staff_id, device_wording::kRevoke,
                              [&](engine::Engine& engine) { return engine.devices().revoke_device(args.device_id); });
  if (!revoked) return revoked;
  std::shared_lock lock(call.state.runtime_lock);
  if (auto master = master_lan(call.state)) runtime::apply_lan_switches(master->engine, *master->lan, call.state.data_dir);
  return revoked;
}

Outcome forget_device(CallContext& call) {
  const auto args = ForgetDeviceArgs::of(call);
  return device_write(call.state, args.actor_staff_id, device_wording::kForget,
                      [&](engine::Engine& engine) { return engine.devices().forget_device(args.device_id); });
}

Outcome set_device_policy(CallContext& call) {
  const auto args = SetDevicePolicyArgs::of(call);
  auto policy = record_arg<engine::DevicePolicy>(call, args.policy, "policy");
  if (!policy) return std::unexpected(std::move(policy.error()));
  return device_write(call.state, args.actor_staff_id, device_wording::kPolicy, [&](engine::Engine& engine) {
    return engine.devices().set_device_policy(args.device_id, *policy);
  });
}

Outcome set_device_payments(CallContext& call) {
  const auto args = SetDevicePaymentsArgs::of(call);
  std::optional<engine::DevicePayments> payments;
  if (!args.payments.is_null()) {
    auto read = record_arg<engine::DevicePayments>(call, args.payments, "payments");
    if (!read) return std::unexpected(std::move(read.error()));
    payments = std::move(*read);
  }
  return device_write(call.state, args.actor_staff_id, device_wording::kPayments, [&](engine::Engine& engine) {
    return engine.devices().set_device_payments(args.device_id, payments);
  });
}

// Whether any device was listening is not reported; no device id addresses every device.
Outcome request_device_update(CallContext& call) {
  const auto args = RequestDeviceUpdateArgs::of(call);
  return device_write(call.state, args.actor_staff_id, device_wording::kUpdate,
                      [&](engine::Engine& engine) -> engine::Result<void> {
                        engine.live().request_update({args.device_id.value_or(""), engine.live().app_version()});
                        return {};
                      });
}

// The code is shown to staff only: it reaches no log line.
Outcome generate_pairing_code(CallContext& call) {
  const auto args = GeneratePairingCodeArgs::of(call);
  return device_write(call.state, args.actor_staff_id, device_wording::kPair,
                      [](engine::Engine& engine) -> engine::Result<engine::MintedPairingCode> {
                        return engine::MintedPairingCode{engine.devices().generate_pairing_code(),
                                                         engine::kPairingCodeTtlSeconds};
                      });
}

// The assistant acts as the person who mints its code; the code reaches no log line.
Outcome generate_agent_pairing_code(CallContext& call) {
  const auto args = GenerateAgentPairingCodeArgs::of(call);
  return device_write(call.state, args.actor_staff_id, device_wording::kAssistant,
                      [&](engine::Engine& engine) -> engine::Result<engine::MintedPairingCode> {
                        auto code = engine.devices().generate_agent_pairing_code(args.actor_staff_id);
                        if (!code) return std::unexpected(std::move(code.error()));
                        return engine::MintedPairingCode{std::move(*code), engine::kPairingCodeTtlSeconds};
                      });
}

// --- The LAN side: its switches and what runs -----------------------------------------------------

Outcome lan_settings(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  auto master = master_lan(call.state);
  if (!master) return std::unexpected(CommandFailure::internal("master-only operation"));
  return status_answer(runtime::lan_status_of(master->engine, *master->lan, call.state.data_dir));
}

Outcome set_lan_settings(CallContext& call) {
  const auto args = SetLanSettingsArgs::of(call);
  TRY(require_permission(call.state, args.actor_staff_id, Permission::DevicesWrite, device_wording::kNetwork));
  if (args.port < 1024)
    return std::unexpected(CommandFailure::rejected(records::Rejection::make(
        records::RejectionCode::Invariant, "the venue network port must be 1024 or above")));
  std::shared_lock lock(call.state.runtime_lock);
  auto master = master_lan(call.state);
  if (!master) return std::unexpected(CommandFailure::internal("master-only operation"));
  namespace row = corvanto::config::row;
  const engine::ConfigEntries entries = {engine::config_entry(row::lan_enabled, args.enabled ? "true" : "false"),
                                         engine::config_entry(row::lan_advertise, args.advertise ? "true" : "false"),
                                         engine::config_entry(row::lan_port, std::to_string(args.port))};
  if (auto written = master->engine->settings().update_config_as(args.actor_staff_id, entries); !written)
    return std::unexpected(from_engine(std::move(written.error())));
  runtime::apply_lan_switches(master->engine, *master->lan, call.state.data_dir);
  return status_answer(runtime::lan_status_of(master->engine, *master->lan, call.state.data_dir));
}

Outcome agent_status(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  auto master = master_lan(call.state);
  if (!master) return std::unexpected(CommandFailure::internal("master-only operation"));
  return status_answer(runtime::agent_status_of(master->engine, *master->lan));
}

Outcome set_agent_enabled(CallContext& call) {
  const auto args = SetAgentEnabledArgs::of(call);
  TRY(require_permission(call.state, args.actor_staff_id, Permission::DevicesWrite, device_wording::kDoor));
  std::shared_lock lock(call.state.runtime_lock);
  auto master = master_lan(call.state);
  if (!master) return std::unexpected(CommandFailure::internal("master-only operation"));
  if (auto written = master->engine->settings().update_config_as(args.actor_staff_id, {engine::config_entry(corvanto::config::row::agent_enabled, args.enabled ? "true" : "false")});
      !written)
    return std::unexpected(from_engine(std::move(written.error())));
  runtime::apply_lan_switches(master->engine, *master->lan, call.state.data_dir);
  return status_answer(runtime::agent_status_of(master->engine, *master->lan));
}

Outcome pairing_code_alive(CallContext& call) {
  const auto args = PairingCodeAliveArgs::of(call);
  return master_only(call.state, [&](engine::Engine& engine) -> engine::Result<bool> {
    return engine.devices().pairing_code_alive(args.code);
  });
}

// Empty except on the master; never a failure.
Outcome pending_join_requests(CallContext& call) {
  std::shared_lock lock(call.state.runtime_lock);
  auto engine = master_engine(call.state);
  if (!engine) return to_answer(std::vector<engine::JoinRequestView>{});
  return to_answer(engine->devices().pending_join_requests());
}

Outcome answer_join_request(CallContext& call) {
  const auto args = AnswerJoinRequestArgs::of(call);
  return device_write(call.state, args.actor_staff_id, device_wording::kLetJoin, [&](engine::Engine& engine) {
    return engine.devices().answer_join_request(args.request_id, args.allow, args.personal);
  });
}

// --- This device's surroundings: masters on the network, connected devices, the diagnosis -------

namespace {

auto discovery_log() { return util::logger("corvanto_pos_lib"); }

// A browse that fails is no failure of the caller's: it is logged, and what was remembered stays.
std::vector<discovery::DiscoveredMaster> browse_and_remember(std::uint64_t browse_ms) {
  auto found = discovery::discover(browse_ms);
  if (!found) {
    discovery_log()->warn("mDNS discovery failed: {}", found.error());
    return {};
  }
  discovery::remember(*found);
  return std::move(*found);
}

constexpr auto kProbeBudget = std::chrono::seconds(2);
constexpr std::uint64_t kDiagnosisBrowseMs = 2500;

}  // namespace

// Which master answers at an address, and the certificate it showed in the handshake (not the
// one its answer claims). Changes nothing on either side.
Outcome probe_master(CallContext& call) {
  const auto args = ProbeMasterArgs::of(call);
  const std::string address = probe::probe_address(args.master_url);
  auto identity = probe::ask_identity(address, std::chrono::seconds(5));
  if (!identity) return std::unexpected(CommandFailure::internal("nothing answered at " + address + ": " + identity.error()));
  return to_answer(probe::ProbedMaster{identity->master_device_id, identity->cert_sha256});
}

Outcome discover_masters(CallContext& call) {
  const auto args = DiscoverMastersArgs::of(call);
  return to_answer(browse_and_remember(args.timeout_ms.value_or(2500)));
}

Outcome connected_devices(CallContext& call) {
  return master_only(call.state, [](engine::Engine& engine) -> engine::Result<std::vector<engine::ConnectedDevice>> {
    return engine.devices().connected_devices();
  });
}

Outcome this_device_model(CallContext&) {
  const auto model = runtime::device_model();
  return model ? Json(*model) : Json(nullptr);
}

// What this device knows of the venue network right now. Never refused: whatever cannot be found
// is left null, 0 or empty. No lock is held while anything waits on the network.
Outcome lan_diagnosis(CallContext& call) {
  const auto args = LanDiagnosisArgs::of(call);
  const auto profile = runtime::load_profile(call.state.data_dir);
  network_facts::LanDiagnosis answer;
  {
    std::shared_lock lock(call.state.runtime_lock);
    answer.status = std::string(runtime::lan_status_word(call.state.runtime));
  }
  // A master probes nobody, whatever address its profile still carries.
  std::optional<std::string> master_url;
  std::optional<std::string> pin;
  if (profile && profile->role != "master") {
    master_url = profile->master_url;
    pin = profile->master_cert_sha256;
  }
  const auto where = master_url ? probe::host_port(*master_url) : std::nullopt;
  answer.addresses = network_facts::device_addresses();
  if (where) answer.route_address = network_facts::route_address(where->host);

  std::future<void> browse;
  if (args.scan) browse = std::async(std::launch::async, [] { browse_and_remember(kDiagnosisBrowseMs); });
  auto wifi = std::async(std::launch::async, [] { return network_facts::wifi_name(); });
  if (master_url) {
    if (answer.addresses.empty())
      answer.probe = probe::MasterProbe{probe::ProbeAnswer::no_network, std::nullopt, 0};
    else
      answer.probe = probe::probe_master(*master_url, pin, kProbeBudget);
  }
  if (browse.valid()) browse.wait();
  try {
    answer.wifi = wifi.get();
  } catch (const std::exception&) {
    answer.wifi = network_facts::WifiName{std::nullopt, "not_available_here"};
  }
  if (auto last = discovery::last_browse()) {
    answer.visible.masters = std::move(last->masters);
    answer.visible.seconds_ago = last->seconds_ago;
  }
  if (where) answer.master = network_facts::PairedMaster{std::nullopt, std::nullopt, where->host, where->port};
  return to_answer(answer);
}

}  // namespace corvanto::app::commands

// --- Joining a venue, leaving it, and taking over from a lost master ------------------------------

namespace corvanto::app::commands {

namespace {

namespace fs = std::filesystem;
using records::Rejection;
using records::RejectionCode;

auto membership_log() { return util::logger("corvanto_pos_lib"); }

CommandFailure refusal(RejectionCode code, std::string message) {
  return CommandFailure::rejected(Rejection::make(code, std::move(message)));
}

// The master's refusal passes through; anything else is logged and reads "master unreachable".
CommandFailure lan_failure(const client::ClientError& error) {
  if (error.rejection) return CommandFailure::rejected(*error.rejection);
  return client_failure(error.display());
}

// One exchange with a master, waited for on the command's thread with no lock held.
template <class T, class Make>
T over_lan(Make make) {
  return client::blocking<T>(std::function<boost::asio::awaitable<T>()>(std::move(make)));
}

// A fingerprint as every check compares it: trimmed and ASCII lower-cased; blank is none.
std::optional<std::string> fingerprint_of(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  const auto first = given->find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return std::nullopt;
  const auto last = given->find_last_not_of(" \t\r\n\f\v");
  std::string out = given->substr(first, last - first + 1);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

constexpr std::string_view kNotTheScannedMaster = "the master at that address is not the one whose code was scanned";

// The proof of someone holding devices.write, checked on this device's own database (the
// master's, or a replica's copy of the roster) and counted there, so that a short PIN cannot be
// tried through at leisure. A wrong proof answers APPROVAL_REQUIRED with `message`.
std::expected<void, CommandFailure> prove_here(AppState& state, std::string_view staff_id, std::string_view proof,
                                               std::string_view message) {
  bool proved = false;
  auto outcome = with_own_conn(state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant now) -> Outcome {
    auto checked = permissions::verify_proof_counting(conn, staff_id, proof, Permission::DevicesWrite, now);
    if (!checked) {
      if (const auto* r = checked.error().rejection()) return std::unexpected(CommandFailure::rejected(*r));
      return std::unexpected(from_database(std::get<db::Error>(std::move(checked.error().cause))));
    }
    proved = *checked;
    return Json(nullptr);
  });
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (!proved) return std::unexpected(refusal(RejectionCode::ApprovalRequired, std::string(message)));
  return {};
}

// The request a device pairs with; `install_id` may create its file even when pairing fails.
engine::PairRequest pair_request(const AppState& state, std::string code, std::string device_name,
                                 std::string role, std::optional<std::string> form_factor) {
  return engine::PairRequest{std::move(code),          std::move(device_name),   std::move(role),
                             std::string(config::kVersion), std::string("linux"), std::move(form_factor),
                             runtime::install_id_of_data_folder(state.data_dir)};
}

bool runtime_running(AppState& state) {
  std::shared_lock lock(state.runtime_lock);
  return state.runtime.has_value();
}

// The replica started from `profile` takes the slot; the role it replaces stops outside the lock.
std::expected<void, std::string> start_and_install_replica(AppState& state, Shell* shell,
                                                           const runtime::DeviceProfile& profile) {
  if (!shell) return std::unexpected("no window shell");
  auto started = runtime::start_replica(*shell, state.data_dir, profile);
  if (!started) return std::unexpected(started.error());
  replace_runtime(state, runtime::Runtime{std::move(*started)});
  return {};
}

}  // namespace

// Joins by the master's code: checks first that the master at the address is the one whose
// fingerprint came with the code (the code is never sent to another), pairs, and starts the
// replica. Without an expected fingerprint the one this pairing's handshake showed is pinned.
Outcome setup_replica(CallContext& call) {
  const auto args = SetupReplicaArgs::of(call);
  TRY(refuse_in_training(call.state, "setup replica"));
  const auto expected = fingerprint_of(args.expected_cert_sha256);
  if (runtime_running(call.state)) return std::unexpected(CommandFailure::internal("device already set up"));
  const std::string address = without_trailing_slashes(args.master_url);
  auto request = pair_request(call.state, args.code, args.device_name, args.role, args.form_factor);

  engine::PairResponse answer;
  std::optional<std::string> pin;
  if (expected) {
    using Seen = client::Result<std::pair<std::string, std::optional<std::string>>>;
    auto who = over_lan<Seen>([&] { return client::LanClient::identity(address); });
    if (!who) return std::unexpected(lan_failure(who.error()));
    if (fingerprint_of(who->second) != expected)
      return std::unexpected(refusal(RejectionCode::Forbidden, std::string(kNotTheScannedMaster)));
    auto paired = over_lan<client::Result<engine::PairResponse>>(
        [&] { return client::LanClient::pair_pinned(address, expected, request); });
    if (!paired) return std::unexpected(lan_failure(paired.error()));
    answer = std::move(*paired);
    pin = expected;
  } else {
    auto paired = over_lan<client::Result<client::LanClient::Seen>>(
        [&] { return client::LanClient::pair_seeing(address, request); });
    if (!paired) return std::unexpected(lan_failure(paired.error()));
    answer = std::move(paired->answer);
    // Over https the handshake's certificate is pinned, and an answer naming another is refused;
    // plain http to this machine has no certificate, so the answer's word is all there is.
    if (const auto seen = fingerprint_of(paired->cert_sha256)) {
      if (answer.cert_sha256 && fingerprint_of(answer.cert_sha256) != seen)
        return std::unexpected(refusal(RejectionCode::Forbidden, std::string(kNotTheScannedMaster)));
      pin = seen;
    } else {
      pin = fingerprint_of(answer.cert_sha256);
    }
  }

  const runtime::DeviceProfile profile{.role = args.role,
                                       .master_url = address,
                                       .device_id = answer.device_id,
                                       .device_name = answer.device_name ? answer.device_name : args.device_name,
                                       .device_token = answer.device_token,
                                       .master_cert_sha256 = pin,
                                       .db_file = std::string("replica.db")};
  if (auto saved = runtime::save_profile(call.state.data_dir, profile); !saved)
    return std::unexpected(CommandFailure::internal("could not save profile: " + saved.error()));
  if (auto started = start_and_install_replica(call.state, call.shell, profile); !started)
    return std::unexpected(CommandFailure::internal("could not start replica: " + started.error()));
  return AnswerText::of(JoinOutcome{profile.public_form(), answer.venue.name, answer.rejoined});
}

// Asks the master to let this device in; staff compare the fingerprint answered here with the
// master's own before they allow it.
Outcome request_to_join(CallContext& call) {
  const auto args = RequestToJoinArgs::of(call);
  const std::string address = without_trailing_slashes(args.master_url);
  const std::string pin = fingerprint_of(args.expected_cert_sha256).value_or("");
  engine::JoinRequestBody body{args.device_name, args.role, std::string("linux"), args.form_factor,
                               runtime::install_id_of_data_folder(call.state.data_dir)};
  // A device that still holds its token proves it is the installation it names, to that master
  // only; without it the master lets it in as a new device.
  if (const auto profile = runtime::load_profile(call.state.data_dir);
      profile && profile->device_token && !pin.empty() && fingerprint_of(profile->master_cert_sha256) == pin)
    body.device_token = profile->device_token;
  auto ticket = over_lan<client::Result<engine::JoinRequestTicket>>(
      [&] { return client::LanClient::request_join(address, pin, body); });
  if (!ticket) return std::unexpected(lan_failure(ticket.error()));
  return AnswerText::of(JoinAsk{ticket->request_id, pin});
}

Outcome join_request_status(CallContext& call) {
  const auto args = JoinRequestStatusArgs::of(call);
  const std::string address = without_trailing_slashes(args.master_url);
  const std::string pin = fingerprint_of(args.expected_cert_sha256).value_or("");
  auto status = over_lan<client::Result<engine::JoinRequestStatus>>(
      [&] { return client::LanClient::join_request_status(address, pin, args.request_id); });
  if (!status) return std::unexpected(lan_failure(status.error()));
  return AnswerText::of(*status);
}

namespace {

constexpr std::string_view kMasterIsResetElsewhere = "a master is reset under Settings \u2192 This database";

// Forgets the page's secrets, stops the role (a replica tells its master it leaves, best
// effort), empties the data folder and asks for a restart into the set-up screen.
Outcome erase_device(AppState& state, Shell* shell) {
  auto cleared = clear_credential_store(state.stores());
  runtime::stop_runtime(state, true);
  std::error_code ec;
  fs::remove_all(state.data_dir, ec);
  if (ec) return std::unexpected(CommandFailure::internal("could not clear device data: " + ec.message()));
  fs::create_directories(state.data_dir, ec);
  if (ec) membership_log()->error("device reset: could not recreate the data directory: {}", ec.message());
  fs::permissions(state.data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (!cleared)
    membership_log()->error("device reset: the credential store did not clear \u2014 secrets may survive: {}",
                            cleared.error());
  runtime::restart_program(shell);
  return Json(nullptr);
}

}  // namespace

// A master's database and backups are erased only under the data settings, with their backup
// and confirmation; here any window could otherwise delete the venue.
Outcome reset_device(CallContext& call) {
  TRY(refuse_in_training(call.state, "reset device"));
  {
    std::shared_lock lock(call.state.runtime_lock);
    if (master_engine(call.state)) return std::unexpected(refusal(RejectionCode::IllegalState, std::string(kMasterIsResetElsewhere)));
  }
  return erase_device(call.state, call.shell);
}

// The venue's rule for this device's leaving, from this device's copy of the registry, then the
// erase. A rule that does not read is taken as the strictest.
Outcome leave_venue(CallContext& call) {
  const auto args = LeaveVenueArgs::of(call);
  TRY(refuse_in_training(call.state, "leave the venue"));
  const auto profile = runtime::load_profile(call.state.data_dir);
  if (!profile || profile->role == "master" || !profile->device_id)
    return std::unexpected(refusal(RejectionCode::IllegalState, std::string(kMasterIsResetElsewhere)));
  const auto stored = TRY(own_registry_text(call.state, *profile->device_id, OwnRegistryText::policy));
  const auto leave = engine::policy_from_json(stored).leave;
  if (leave == engine::DeviceLeave::master)
    return std::unexpected(refusal(
        RejectionCode::Forbidden,
        "this venue removes its devices on the master \u2014 ask a manager to revoke this one under Settings \u2192 Devices"));
  if (leave == engine::DeviceLeave::manager && profile->role == "terminal") {
    constexpr std::string_view kNeedsManager = "leaving needs someone who may manage devices, and their PIN";
    if (!args.staff_id || !args.pin_proof)
      return std::unexpected(refusal(RejectionCode::ApprovalRequired, std::string(kNeedsManager)));
    TRY(prove_here(call.state, *args.staff_id, *args.pin_proof, kNeedsManager));
  }
  return erase_device(call.state, call.shell);
}

// Only a replica renames itself, through its master; the master and a device before set-up are
// told where renaming happens. The master checks the name.
Outcome rename_this_device(CallContext& call) {
  const auto args = RenameThisDeviceArgs::of(call);
  std::optional<client::LanClient> lan;
  {
    std::shared_lock lock(call.state.runtime_lock);
    if (auto replica = replica_side(call.state)) lan = replica->client;
  }
  if (!lan)
    return std::unexpected(
        CommandFailure::internal("only a paired device renames itself; the master renames under Settings \u2192 Devices"));
  const std::string name(util::utf8::trim(args.name));
  auto renamed = over_lan<client::Result<void>>([&] { return lan->rename_self(name); });
  if (!renamed) return std::unexpected(lan_failure(renamed.error()));
  if (auto profile = runtime::load_profile(call.state.data_dir)) {
    profile->device_name = name;
    if (auto saved = runtime::save_profile(call.state.data_dir, *profile); !saved)
      return std::unexpected(CommandFailure::internal("could not save profile: " + saved.error()));
  }
  return Json(nullptr);
}


namespace {

// What this replica's copy of the registry says of the device answering at a new address.
enum class Repoint { matches, no_fingerprint, not_registered, differs };
struct RepointCheck {
  Repoint verdict = Repoint::not_registered;
  bool same_master = false;  // the answering device is the master this copy follows
};

db::Result<RepointCheck> check_repoint(SQLite::Database& conn, const std::string& claimed,
                                       const std::optional<std::string>& seen) {
  return db::guard([&] {
    RepointCheck check;
    SQLite::Statement row(conn, "SELECT cert_sha256, role FROM device_registry WHERE id = ?1 AND active = 1");
    row.bind(1, claimed);
    if (!row.executeStep()) return check;
    check.same_master = row.getColumn(1).getString() == "master";
    if (row.getColumn(0).isNull() || row.getColumn(0).getString().empty())
      check.verdict = Repoint::no_fingerprint;
    else
      check.verdict = seen && fingerprint_of(row.getColumn(0).getString()) == seen ? Repoint::matches : Repoint::differs;
    return check;
  });
}

// A certificate no registry row vouches for is trusted only once someone who may manage devices
// confirms the very fingerprint shown: by their PIN, or by being signed in on this window.
std::expected<void, CommandFailure> confirm_certificate(CallContext& call, const SetMasterUrlArgs& args,
                                                        const std::string& address) {
  const std::string ask = "confirm the certificate of the main computer at " + address;
  if (args.staff_id && args.pin_proof) return prove_here(call.state, *args.staff_id, *args.pin_proof, ask);
  auto person = signed_in(call.state, call.window);
  if (!person) return std::unexpected(std::move(person.error()));
  bool holds = false;
  if (*person) {
    auto read = with_own_conn(call.state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
      auto held = permissions::holds(conn, **person, Permission::DevicesWrite);
      if (!held) return std::unexpected(from_database(std::move(held.error())));
      holds = *held;
      return Json(nullptr);
    });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  if (!holds) return std::unexpected(refusal(RejectionCode::ApprovalRequired, ask));
  return {};
}

}  // namespace

// Points this replica at its master's new address. The device answering there must be one this
// venue paired, showing the certificate the registry holds for it; a device whose certificate the
// registry does not hold yet (a till promoted since the last pull) waits for a manager to confirm
// the fingerprint. Moving to another master than the one followed so far loads a snapshot: two
// tills promoted from one master share an epoch but not a history.
Outcome set_master_url(CallContext& call) {
  const auto args = SetMasterUrlArgs::of(call);
  TRY(refuse_in_training(call.state, "set master url"));
  auto profile = runtime::load_profile(call.state.data_dir);
  if (!profile) return std::unexpected(CommandFailure::internal("device not set up"));
  if (profile->role == "master") return std::unexpected(CommandFailure::internal("masters have no master address"));
  const std::string address = probe::probe_address(args.master_url);
  using Seen = client::Result<std::pair<std::string, std::optional<std::string>>>;
  auto who = over_lan<Seen>([&] { return client::LanClient::identity(address); });
  if (!who)
    return std::unexpected(
        CommandFailure::internal("could not reach the master at " + address + ": " + who.error().display()));
  const std::string& claimed = who->first;
  const auto seen = fingerprint_of(who->second);

  const std::string unpaired = "the device answering at " + address +
                               " is not one this venue has paired \u2014 check the address, or pair this device again";
  const std::string other_certificate =
      "the device answering at " + address +
      " claims to be this venue's main computer but shows a different certificate \u2014 check the address, or pair "
      "this device again";
  std::optional<db::Result<RepointCheck>> checked;
  {
    std::shared_lock lock(call.state.runtime_lock);
    if (auto side = replica_side(call.state))
      checked = side->store->with([&](replica::Replica& r) { return check_repoint(r.conn(), claimed, seen); });
  }
  if (!checked) return std::unexpected(CommandFailure::internal(unpaired));
  if (!*checked)
    return std::unexpected(CommandFailure::internal("could not read the device registry: " + checked->error().message));
  switch ((*checked)->verdict) {
    case Repoint::not_registered: return std::unexpected(CommandFailure::internal(unpaired));
    case Repoint::differs: return std::unexpected(CommandFailure::internal(other_certificate));
    case Repoint::no_fingerprint: {
      const auto expected = fingerprint_of(args.expected_cert_sha256);
      if (expected && seen && expected != seen) return std::unexpected(CommandFailure::internal(other_certificate));
      if (!expected || !seen)
        return std::unexpected(refusal(RejectionCode::ApprovalRequired, "confirm the certificate of the main computer at " + address));
      TRY(confirm_certificate(call, args, address));
      break;
    }
    case Repoint::matches: break;
  }

  profile->master_url = address;
  profile->master_cert_sha256 = seen;
  if (auto saved = runtime::save_profile(call.state.data_dir, *profile); !saved)
    return std::unexpected(CommandFailure::internal("could not save profile: " + saved.error()));
  if (!call.shell) return std::unexpected(CommandFailure::internal("could not restart replica: no window shell"));

  std::optional<runtime::Runtime> old;
  {
    std::unique_lock lock(call.state.runtime_lock);
    old = std::exchange(call.state.runtime, std::nullopt);
    call.state.sign_ins.clear();
    if (old && !(*checked)->same_master)
      if (auto* replica = std::get_if<runtime::ReplicaRuntime>(&*old)) {
        // The old link must not move the cursor again once it is reset.
        if (replica->side->link) replica->side->link->stop();
        auto reset = replica->side->store->with([](replica::Replica& r) {
          return replica::Replica::persist_cursor(r.conn(), r.epoch(), 0);
        });
        if (!reset) membership_log()->error("re-point: could not reset the replica cursor: {}", reset.error().message);
      }
    auto started = runtime::start_replica(*call.shell, call.state.data_dir, *profile);
    if (!started) return std::unexpected(CommandFailure::internal("could not restart replica: " + started.error()));
    call.state.runtime = std::move(*started);
  }
  old.reset();
  return AnswerText::of(profile->public_form());
}
}  // namespace corvanto::app::commands

namespace corvanto::app::commands {

// Makes this replica the venue's master in place when the master's machine is lost: its copy of
// the venue becomes the venue database of the next epoch, with this device the one active master.
Outcome promote_to_master(CallContext& call) {
  const auto args = PromoteToMasterArgs::of(call);
  TRY(refuse_in_training(call.state, "promote to master"));
  TRY(prove_here(call.state, args.staff_id, args.pin_proof,
                 "promotion needs someone who may manage devices, and their PIN"));
  const auto before = runtime::load_profile(call.state.data_dir);
  const std::string file = before ? runtime::db_file(*before) : std::string("replica.db");

  std::optional<runtime::Runtime> old;
  {
    std::unique_lock lock(call.state.runtime_lock);
    if (!call.state.runtime) return std::unexpected(CommandFailure::internal("device not set up"));
    if (std::holds_alternative<runtime::MasterRuntime>(*call.state.runtime))
      return std::unexpected(CommandFailure::internal("already the master"));
    if (!call.shell) return std::unexpected(CommandFailure::internal("promotion failed: no window shell"));
    old = std::exchange(call.state.runtime, std::nullopt);
    call.state.sign_ins.clear();
    auto& side = *std::get<runtime::ReplicaRuntime>(*old).side;
    // Nothing more is taken from the old master once the cursor is the baseline.
    if (side.link) side.link->stop();
    const auto device_id = before ? before->device_id : std::nullopt;
    auto promoted = side.store->with(
        [&](replica::Replica& r) { return replica::promote(r.conn(), r.epoch(), r.seq(), device_id); });
    if (!promoted) return std::unexpected(CommandFailure::internal("promotion failed: " + promoted.error().message));
    membership_log()->info("promoted to master at epoch {}", *promoted);
    auto started = runtime::start_master(*call.shell, call.state.data_dir, file);
    if (!started) return std::unexpected(CommandFailure::internal("promotion failed: " + started.error()));
    call.state.runtime = std::move(*started);
  }
  old.reset();
  // Its copy may hold a login its old master never moved out of the restreamer's address.
  tidy_restreamer_login(call.state);

  auto profile = runtime::load_profile(call.state.data_dir).value_or(runtime::DeviceProfile{.role = "master"});
  profile.role = "master";
  profile.master_url.reset();
  profile.master_cert_sha256.reset();
  profile.db_file = file;
  if (auto saved = runtime::save_profile(call.state.data_dir, profile); !saved)
    return std::unexpected(CommandFailure::internal("could not save profile: " + saved.error()));
  call.shell->emit("corvanto://status", Json("live"), std::nullopt);
  return AnswerText::of(profile.public_form());
}

// An old master, back after a replica took over, becomes a replica of the new master on a fresh
// database; what it stored that the new master never saw is written down, its own database kept.
Outcome rejoin_as_replica(CallContext& call) {
  const auto args = RejoinAsReplicaArgs::of(call);
  TRY(refuse_in_training(call.state, "rejoin as replica"));
  TRY(prove_here(call.state, args.staff_id, args.pin_proof,
                 "rejoining needs someone who may manage devices, and their PIN"));
  if (std::shared_lock lock(call.state.runtime_lock); !master_engine(call.state))
    return std::unexpected(CommandFailure::internal("only an (old) master rejoins; replicas use set_master_url"));

  const std::string address = without_trailing_slashes(args.master_url);
  auto paired = over_lan<client::Result<client::LanClient::Seen>>([&] {
    return client::LanClient::pair_seeing(address, pair_request(call.state, args.code, args.device_name, "terminal", "computer"));
  });
  if (!paired) return std::unexpected(lan_failure(paired.error()));
  const auto& answer = paired->answer;
  auto pin = fingerprint_of(paired->cert_sha256);
  if (pin && answer.cert_sha256 && fingerprint_of(answer.cert_sha256) != pin)
    return std::unexpected(refusal(RejectionCode::Forbidden, std::string(kNotTheScannedMaster)));
  if (!pin) pin = fingerprint_of(answer.cert_sha256);

  std::int64_t old_epoch = 0;
  std::int64_t head = 0;
  std::vector<records::Event> lost;
  {
    std::shared_lock lock(call.state.runtime_lock);
    auto engine = master_engine(call.state);
    if (!engine) return std::unexpected(CommandFailure::internal("runtime changed mid-rejoin"));
    old_epoch = engine->copies().epoch();
    const auto lan = client::LanClient::new_with_pin_as(address, answer.device_token, answer.device_id, pin);
    auto paged = over_lan<client::Result<std::int64_t>>([&] { return lan.epoch_head(old_epoch); });
    if (!paged) return std::unexpected(lan_failure(paged.error()));
    head = *paged;
    // A promoted master holds the events up to its baseline only as tables, not in its log.
    auto from = over_lan<client::Result<std::optional<std::pair<std::int64_t, std::int64_t>>>>(
        [&] { return lan.promoted_from(); });
    if (!from) return std::unexpected(lan_failure(from.error()));
    if (*from && (*from)->first == old_epoch) head = std::max(head, (*from)->second);
    auto events = engine->with_conn([&](SQLite::Database& conn) { return report::unsynced_events(conn, old_epoch, head); });
    if (!events) return std::unexpected(from_database(std::move(events.error())));
    lost = std::move(*events);
  }
  const std::string text = report::render_unsynced(lost, old_epoch, head);
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t stamp = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
  const fs::path report_path = call.state.data_dir / report::unsynced_file_name(old_epoch, stamp);
  {
    std::ofstream out(report_path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) return std::unexpected(CommandFailure::internal("could not write report: " + std::string(std::strerror(errno))));
  }

  // The master's LAN side and engine end before the replica starts.
  runtime::stop_runtime(call.state, false);
  const runtime::DeviceProfile profile{.role = "terminal",
                                       .master_url = address,
                                       .device_id = answer.device_id,
                                       .device_name = args.device_name,
                                       .device_token = answer.device_token,
                                       .master_cert_sha256 = pin,
                                       .db_file = fmt::format("replica-{}.db", stamp)};
  if (auto saved = runtime::save_profile(call.state.data_dir, profile); !saved)
    return std::unexpected(CommandFailure::internal("could not save profile: " + saved.error()));
  if (auto started = start_and_install_replica(call.state, call.shell, profile); !started)
    return std::unexpected(CommandFailure::internal("could not start replica: " + started.error()));
  return AnswerText::of(RejoinResult{profile.public_form(), text, util::utf8::lossy(report_path.native()),
                                       static_cast<std::int64_t>(lost.size())});
}

}  // namespace corvanto::app::commands
