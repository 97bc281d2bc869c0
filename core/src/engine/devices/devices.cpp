// The device registry on the master: listing, naming, revoking, forgetting, the master's start,
// and what a device is for and takes. Each change and its event are one transaction
// (`change_and_record`), so a failed event record never leaves a change the caller was told had
// failed.
#include "engine/devices/devices.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "engine/payload.hpp"
#include "config/venue.hpp"
#include "records/device.hpp"
#include "util/log.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine {

namespace {

using records::RejectionCode;

constexpr std::string_view kDevicesLogTarget = "corvanto_pos_core::engine";

// Both limits apply to the cleaned list: 60 given ids of which 20 are repeats leave 40 and pass.
constexpr std::size_t kMaxPaymentOptions = 50;
constexpr std::size_t kPaymentOptionMaxChars = 64;

// Keeps SQL NULL apart from empty text: NULL gives none, '' gives an empty string. Callers depend
// on this, since a NULL policy or payment setting has a meaning of its own.
std::optional<std::string> nullable_text(SQLite::Statement& q, int column) {
  if (q.getColumn(column).isNull()) return std::nullopt;
  return q.getColumn(column).getString();
}

// The name, role and one further nullable column of a registry row, when the query finds it.
struct RegistryFacts {
  std::string name;
  std::string role;
  // What this holds depends on the query: the token hash, the policy or the payments text. None
  // means either a NULL column or a query that selects only two columns.
  std::optional<std::string> extra;
};

// The statement must select name and role first, at most one more column that is read, and take
// the device id as ?1. No matching row is an empty optional, not an error, so each caller can word
// its own refusal.
db::Result<std::optional<RegistryFacts>> registry_facts(SQLite::Database& conn, const char* sql,
                                                        std::string_view device_id) {
  return db::guard([&]() -> std::optional<RegistryFacts> {
    SQLite::Statement q(conn, sql);
    q.bind(1, std::string(device_id));
    if (!q.executeStep()) return std::nullopt;
    RegistryFacts facts{q.getColumn(0).getString(), q.getColumn(1).getString(), std::nullopt};
    if (q.getColumnCount() > 2) facts.extra = nullable_text(q, 2);
    return facts;
  });
}

// The statement takes the id as ?1 and the new value as ?2; no value binds NULL and so clears the
// column. It does not tell whether a row matched, so callers look the row up first in the same
// `change_and_record` callback.
db::Result<void> registry_update(SQLite::Database& conn, const char* sql, std::string_view device_id,
                                 const std::optional<std::string>& value) {
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    q.bind(1, std::string(device_id));
    if (value)
      q.bind(2, *value);
    else
      q.bind(2);
    q.exec();
  });
}

// The sentence is a format string chosen at run time, hence `vformat`; its one placeholder takes
// the device id.
EngineError device_not_found(std::string_view sentence, std::string_view device_id) {
  return reject(RejectionCode::NotFound, fmt::vformat(sentence, fmt::make_format_args(device_id)));
}

// The actor "system" is also what `device_list` filters out, so changes recorded here do not show
// up as a device's last action.
Recorded recorded_as_system(records::EventDraft draft) { return Recorded{std::move(draft), "system"}; }

// The device events a caller may record with a plain `DevicePayload`.
bool carries_device_payload(std::string_view kind) {
  return kind == "device.paired" || kind == "device.revoked" || kind == "device.forgotten";
}

}  // namespace

// For example, {"count", "orders", "count"} becomes {"orders", "count"}. A policy without a job
// list is returned as it came, because no list already stands for the defaults.
Result<DevicePolicy> normalised_policy(DevicePolicy policy) {
  if (!policy.jobs) return policy;
  for (const auto& job : *policy.jobs)
    if (std::ranges::find(kJobs, job) == std::end(kJobs))
      return std::unexpected(invariant("unknown job in a device policy"));
  // Walking `kJobs` instead of the given list settles order and repeats in one pass: each known
  // job is looked for once and added at most once.
  std::vector<std::string> kept;
  for (std::string_view job : kJobs)
    if (std::ranges::find(*policy.jobs, job) != policy.jobs->end()) kept.emplace_back(job);
  // An empty list cannot pass as "no list": that would turn a device meant for nothing into one
  // with the default jobs.
  if (kept.empty()) return std::unexpected(invariant("a device must be for at least one job"));
  // `kept` is a subset of the six known jobs without repeats, so five entries without "intake" can
  // only be the five defaults. This holds only while `kJobs` has six entries; adding a job means
  // changing this test too. With all six chosen, "intake" is present and the list is kept.
  const bool the_defaults = kept.size() == 5 && std::ranges::find(kept, "intake") == kept.end();
  if (the_defaults)
    policy.jobs.reset();
  else
    policy.jobs = std::move(kept);
  return policy;
}

Result<std::vector<std::string>> normalised_payment_options(const std::vector<std::string>& options) {
  std::vector<std::string> kept;
  for (const auto& given : options) {
    std::string id(util::utf8::trim(given));
    // Repeats are compared after trimming, so " cash", "cash" and "" leave just "cash". The result
    // may be empty, which is a valid setting: a device that takes no payment.
    if (id.empty() || std::ranges::find(kept, id) != kept.end()) continue;
    kept.push_back(std::move(id));
  }
  const bool too_long = std::ranges::any_of(
      kept, [](const std::string& id) { return util::utf8::char_count(id) > kPaymentOptionMaxChars; });
  if (kept.size() > kMaxPaymentOptions || too_long)
    return std::unexpected(invariant("too many or too long payment option ids"));
  return kept;
}

// The rows and each device's last action are read under one hold of the engine lock, so the two
// parts of a view belong together.
Result<std::vector<DeviceView>> Devices::device_list() {
  auto guard = lock();
  auto& conn = guard->conn;
  return TRY(db::guard([&] {
    std::vector<DeviceView> views;
    // The column numbers below follow this SELECT's order; a column added in the middle shifts
    // every index after it.
    SQLite::Statement rows(conn,
                           "SELECT id, name, role, active, last_seen_at, app_version, platform, "
                           "actor_staff_id, model, payments, form_factor, policy "
                           "FROM device_registry ORDER BY name");
    while (rows.executeStep()) {
      DeviceView view;
      view.id = rows.getColumn(0).getString();
      view.name = rows.getColumn(1).getString();
      view.role = rows.getColumn(2).getString();
      view.active = rows.getColumn(3).getInt64() != 0;
      view.last_seen_at = nullable_text(rows, 4);
      view.app_version = nullable_text(rows, 5);
      view.platform = nullable_text(rows, 6);
      view.actor_staff_id = nullable_text(rows, 7);
      view.model = nullable_text(rows, 8);
      // A NULL setting leaves `payments` unset, meaning no restriction, while unreadable text
      // gives an empty option list, meaning no payment at all.
      if (auto payments = nullable_text(rows, 9)) view.payments = payments_from_json(*payments);
      view.form_factor = nullable_text(rows, 10);
      // The text stays in a named local because `policy_from_json` takes only a view of it.
      const auto policy = nullable_text(rows, 11);
      view.policy = policy_from_json(policy ? std::optional<std::string_view>(*policy) : std::nullopt);
      views.push_back(std::move(view));
    }
    // The master's own events are stored under the device id "master".
    SQLite::Statement last(conn,
                           "SELECT created_at, type, actor_staff_id FROM order_events "
                           "WHERE device_id = ?1 AND actor_staff_id <> ?2 "
                           "ORDER BY epoch DESC, seq DESC LIMIT 1");
    // One prepared statement serves all devices. It has to be reset before each new bind, as
    // SQLite refuses to bind on a statement that is still being stepped. Epoch sorts ahead of seq,
    // so epoch 3, seq 2 counts as later than epoch 2, seq 900. A device without such an event
    // keeps `last_action` empty.
    for (auto& view : views) {
      last.reset();
      last.bind(1, view.role == "master" ? std::string("master") : view.id);
      last.bind(2, "system");
      if (last.executeStep())
        view.last_action = DeviceLastAction{last.getColumn(0).getString(), last.getColumn(1).getString(),
                                            last.getColumn(2).getString()};
    }
    return views;
  }));
}

Result<void> Devices::rename_device(std::string_view device_id, std::string_view name) {
  const std::string trimmed(util::utf8::trim(name));
  if (trimmed.empty()) return std::unexpected(invariant("a device name cannot be blank"));
  // Length is counted in characters after trimming, so surrounding blanks and multi-byte letters
  // do not use up the limit.
  if (util::utf8::char_count(trimmed) > kDeviceNameMaxChars)
    return std::unexpected(
        invariant(fmt::format("a device name is at most {} characters", kDeviceNameMaxChars)));
  auto guard = lock();
  TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    // There is no condition on `active`, so a revoked device can still be renamed.
    auto row = TRY(registry_facts(conn, "SELECT name, role FROM device_registry WHERE id = ?1", device_id));
    if (!row) return std::unexpected(device_not_found("device {} not found", device_id));
    // Returning no record ends the call as a success without an update or an event, so saving an
    // unchanged name adds nothing to the log.
    if (row->name == trimmed) return std::nullopt;
    TRY(registry_update(conn, "UPDATE device_registry SET name = ?2 WHERE id = ?1", device_id, trimmed));
    // `row` was read before the update and still holds the old name, which the event carries next
    // to the new one.
    return recorded_as_system(draft(
        std::nullopt, records::DeviceRenamedPayload{std::string(device_id), trimmed, row->name, row->role}));
  }));
  return {};
}

Result<void> Devices::revoke_device(std::string_view device_id) {
  // Carries the old token hash out of the callback. The inner block exists to release the engine
  // lock before `end_token` and `announce_revoked` run.
  std::optional<std::string> ended;
  {
    auto guard = lock();
    TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
      auto row = TRY(registry_facts(
          conn, "SELECT name, role, lan_token_hash FROM device_registry WHERE id = ?1 AND active = 1",
          device_id));
      if (!row) return std::unexpected(device_not_found("device {} not found or already revoked", device_id));
      // The master's row is active like any other, so the query finds it and the role has to be
      // checked here.
      if (row->role == "master") return std::unexpected(invariant("cannot revoke the master"));
      TRY(registry_update(conn, "UPDATE device_registry SET active = 0, lan_token_hash = ?2 WHERE id = ?1",
                          device_id, std::nullopt));
      // This is the hash as read before the update cleared it; reading the row again at this point
      // would give NULL.
      ended = row->extra;
      return recorded_as_system(draft<records::DevicePayload>(
          "device.revoked", std::nullopt, {std::string(device_id), row->name, row->role}));
    }));
  }
  // Reached only when the change succeeded, since `TRY` returns early on a refusal or failure; a
  // token is never ended for a device that stayed active.
  end_token(device_id, ended);
  announce_revoked(std::string(device_id));
  return {};
}

Result<void> Devices::forget_device(std::string_view device_id) {
  auto guard = lock();
  TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    // The row is read before it is deleted because the event needs its name and role. `active = 0`
    // makes revoking the necessary first step, and an active device gets the same answer as an
    // unknown one.
    auto row = TRY(registry_facts(
        conn, "SELECT name, role FROM device_registry WHERE id = ?1 AND active = 0", device_id));
    if (!row) return std::unexpected(device_not_found("device {} not found, or not revoked", device_id));
    TRY(db::guard([&] {
      SQLite::Statement q(conn, "DELETE FROM device_registry WHERE id = ?1 AND active = 0");
      q.bind(1, std::string(device_id));
      q.exec();
    }));
    return recorded_as_system(draft<records::DevicePayload>(
        "device.forgotten", std::nullopt, {std::string(device_id), row->name, row->role}));
  }));
  return {};
}

Result<void> Devices::set_device_policy(std::string_view device_id, const DevicePolicy& policy) {
  // Normalising first refuses a bad policy without taking the lock, and makes the comparison below
  // exact: the five defaults written out become no list and equal a stored policy without one.
  const DevicePolicy wanted = TRY(normalised_policy(policy));
  auto guard = lock();
  TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    auto row = TRY(registry_facts(
        conn, "SELECT name, role, policy FROM device_registry WHERE id = ?1 AND active = 1", device_id));
    if (!row) return std::unexpected(device_not_found("device {} not found", device_id));
    if (row->role == "agent" || row->role == "master")
      return std::unexpected(invariant("only a paired device has a policy"));
    const DevicePolicy previous =
        policy_from_json(row->extra ? std::optional<std::string_view>(*row->extra) : std::nullopt);
    if (previous == wanted) return std::nullopt;
    // `policy_to_json` gives none for the empty policy, so going back to the defaults with nothing
    // else set stores NULL and not an empty object.
    TRY(registry_update(conn, "UPDATE device_registry SET policy = ?2 WHERE id = ?1", device_id,
                        policy_to_json(wanted)));
    return recorded_as_system(draft(std::nullopt, records::DevicePolicySetPayload{
                                                      std::string(device_id), row->name, row->role,
                                                      wanted, previous}));
  }));
  return {};
}

Result<void> Devices::set_device_payments(std::string_view device_id,
                                         const std::optional<DevicePayments>& payments) {
  // Three cases are kept apart from here on: none lifts the restriction, an empty list takes no
  // payment, and a filled list allows just those options.
  std::optional<std::vector<std::string>> wanted;
  if (payments) wanted = TRY(normalised_payment_options(payments->options));
  auto guard = lock();
  TRY(change_and_record(*guard, [&](SQLite::Database& conn) -> Result<std::optional<Recorded>> {
    auto row = TRY(registry_facts(
        conn, "SELECT name, role, payments FROM device_registry WHERE id = ?1 AND active = 1", device_id));
    if (!row) return std::unexpected(device_not_found("device {} not found", device_id));
    if (row->role != "terminal")
      return std::unexpected(invariant("only an order screen has a payment setting"));
    // The comparison below depends on order: stored {"cash", "card"} against wanted {"card",
    // "cash"} is a change and is recorded, while none against none is not.
    std::optional<std::vector<std::string>> previous;
    if (row->extra) previous = payments_from_json(*row->extra).options;
    // An empty new list equals an unreadable stored text: both take no payment.
    if (wanted ? (previous && *previous == *wanted) : !previous) return std::nullopt;
    TRY(registry_update(conn, "UPDATE device_registry SET payments = ?2 WHERE id = ?1", device_id,
                        wanted ? std::optional<std::string>(payments_to_json(DevicePayments{*wanted}))
                               : std::nullopt));
    return recorded_as_system(draft(std::nullopt, records::DevicePaymentsSetPayload{
                                                      std::string(device_id), row->name, row->role,
                                                      wanted, previous}));
  }));
  return {};
}

Result<std::optional<std::string>> Devices::agent_actor(std::string_view device_id) {
  auto guard = lock();
  // None covers two cases that the caller cannot tell apart: no active assistant device with this
  // id, or one whose row names no staff member.
  return TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(guard->conn,
                        "SELECT actor_staff_id FROM device_registry "
                        "WHERE id = ?1 AND active = 1 AND role = 'agent'");
    q.bind(1, std::string(device_id));
    if (!q.executeStep()) return std::nullopt;
    return nullable_text(q, 0);
  }));
}

Result<void> Devices::emit_device_event(std::string_view kind, std::string_view device_id,
                                       std::string_view name, std::string_view role) {
  // Checked before the lock is taken. Other device events have payloads with more fields, so
  // recording them with this plain one would store an event that lacks part of its content.
  if (!carries_device_payload(kind))
    return std::unexpected(EngineError::internal(fmt::format("{} is no device event", kind)));
  const records::DevicePayload payload{std::string(device_id), std::string(name), std::string(role)};
  auto guard = lock();
  // The callback ignores the connection because no registry row changes here; the event is
  // recorded by itself.
  TRY(change_and_record(*guard, [&](SQLite::Database&) -> Result<std::optional<Recorded>> {
    return recorded_as_system(records::EventDraft{std::string(kind), std::nullopt, records::to_json(payload)});
  }));
  return {};
}

DevicePolicy Devices::device_policy(std::string_view device_id) {
  auto guard = lock();
  auto stored = db::guard([&]() -> std::optional<std::string> {
    // Without a condition on `active`, a revoked device's row still answers with its policy.
    SQLite::Statement q(guard->conn, "SELECT policy FROM device_registry WHERE id = ?1");
    q.bind(1, std::string(device_id));
    if (!q.executeStep()) return std::nullopt;
    return nullable_text(q, 0);
  });
  if (!stored || !*stored) return {};
  return policy_from_json(**stored);
}

// Takes a connection and no lock, so code that already holds the engine lock can call it, as
// `master_device_id` does.
db::Result<std::optional<std::string>> read_master_id(SQLite::Database& conn) {
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT value FROM sync_state WHERE key = 'master_device_id'");
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

Result<std::optional<std::string>> Devices::device_role(std::string_view device_id) {
  auto guard = lock();
  // A revoked device answers none, just like an id that was never registered.
  return TRY(db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(guard->conn,
                        "SELECT role FROM device_registry WHERE id = ?1 AND active = 1");
    q.bind(1, std::string(device_id));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  }));
}

// An empty string stands for both a missing row and a failed read; the log entry tells which. The
// method takes the engine lock itself, so callers fetch the id before taking the lock for their
// own work.
std::string Devices::master_device_id() {
  auto guard = lock();
  auto id = read_master_id(guard->conn);
  if (id && *id) return **id;
  // Creation guarantees the row; a database that lost it since is reported, not guessed at.
  util::logger(kDevicesLogTarget)
      ->error("the main terminal's id could not be read: {}",
              id ? std::string("no row") : id.error().message);
  return {};
}

// The statement comes from the caller, with ?1 as the id and ?2 as the value. Its `IS NOT ?2`
// condition is what skips an unchanged value yet still fills a NULL column. `what` serves only the
// log message.
void Devices::update_registry_column(std::string_view sql, std::string_view device_id,
                                     const std::string& value, std::string_view what) {
  auto written = with_conn([&](SQLite::Database& conn) {
    return db::guard([&] {
      SQLite::Statement q(conn, std::string(sql));
      q.bind(1, std::string(device_id));
      q.bind(2, value);
      q.exec();
    });
  });
  if (!written)
    util::logger(kDevicesLogTarget)->warn("could not record {}'s {}: {}", device_id, what, written.error());
}

void Devices::record_model(std::string_view device_id, const std::optional<std::string>& model) {
  if (!model) return;
  const std::string kept(util::utf8::first_chars(util::utf8::trim(*model), 80));
  // A blank report leaves the stored model alone; it does not clear it.
  if (kept.empty()) return;
  update_registry_column("UPDATE device_registry SET model = ?2 WHERE id = ?1 AND model IS NOT ?2",
                         device_id, kept, "model");
}

void Devices::record_form_factor(std::string_view device_id,
                                const std::optional<std::string>& form_factor) {
  // The match is exact, so "Tablet" is ignored like any unknown word and the stored value stays.
  if (!form_factor || (*form_factor != "computer" && *form_factor != "tablet" && *form_factor != "phone"))
    return;
  update_registry_column(
      "UPDATE device_registry SET form_factor = ?2 WHERE id = ?1 AND form_factor IS NOT ?2",
      device_id, *form_factor, "form factor");
}

Result<void> Devices::record_master_cert(std::string_view fingerprint) {
  std::string id = master_device_id();
  // Lowering the case first lets the `IS NOT` test see the same fingerprint in another case as
  // unchanged: "AB12" after "ab12" writes nothing. Unlike the model and form factor, a failure
  // here is returned to the caller.
  const std::string lowered = util::utf8::ascii_lower(fingerprint);
  auto guard = lock();
  TRY(db::guard([&] {
    SQLite::Statement q(guard->conn,
                        "UPDATE device_registry SET cert_sha256 = ?2 "
                        "WHERE id = ?1 AND cert_sha256 IS NOT ?2");
    q.bind(1, id);
    q.bind(2, lowered);
    q.exec();
  }));
  return {};
}

Result<void> Devices::record_startup(std::string_view app_version) {
  const std::string master_id = master_device_id();
  const records::DeviceStartedPayload started{master_id, "master", std::string(app_version)};
  // The start is recorded whatever is stored, so the callback ignores the connection and answers
  // one draft built from the payload prepared above.
  TRY(append_decided([&](SQLite::Database&) -> Result<Drafts> {
    Drafts drafts;
    drafts.push_back(draft(std::nullopt, started));
    return drafts;
  }));
  return {};
}

}  // namespace corvanto::engine
