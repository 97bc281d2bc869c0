/*
 * Tracks, per device, the open event streams and the signed-in staff member in two maps, each
 * behind its own lock. Opening appends a stream, closing removes the one with the same peer
 * address, and listing joins both maps by device id. Where both locks are held, the connected lock
 * is taken before the presence lock, an order a new method must keep to avoid a deadlock. The
 * `Devices` methods at the end update these maps first and then write the reported version and
 * model to the registry row.
 */
#include "engine/devices/connections.hpp"
#include "engine/devices/devices.hpp"

#include "db/error.hpp"
#include "util/log.hpp"
#include "util/time.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine {
namespace {

constexpr const char* kConnectionsLogTarget = "corvanto_pos_core::engine::devices";
constexpr std::size_t kKeptChars = 64;

}  // namespace

// Trimming comes before the cut, so leading blanks use up none of the 64 characters. An id of
// blanks only becomes empty, which `set_presence` takes as signed out.
std::string presence_staff_id(std::string_view staff_id) {
  return std::string(util::utf8::first_chars(util::utf8::trim(staff_id), kKeptChars));
}

Connections::Connections()
    : connected_(util::LockRecovery{"connected lock", kConnectionsLogTarget}),
      presence_(util::LockRecovery{"presence lock", kConnectionsLogTarget}) {}

void Connections::opened(const std::string& device_id, const PeerAddress& peer,
                         const std::optional<std::string>& app_version) {
  std::optional<std::string> kept;
  if (app_version) kept = std::string(util::utf8::first_chars(util::utf8::trim(*app_version), kKeptChars));
  // New streams go to the back, which is what lets `list` read `back()` as the newest one.
  auto connected = connected_.lock();
  (*connected)[device_id].push_back(Stream{peer, std::move(kept)});
}

bool Connections::closed(const std::string& device_id, const PeerAddress& peer) {
  auto connected = connected_.lock();
  const auto found = connected->find(device_id);
  auto warn = [&] {
    util::logger(kConnectionsLogTarget)
        ->warn("stream of {} from {}:{} closed without a matching registration; nothing removed",
               device_id, peer.ip, peer.port);
    return false;
  };
  if (found == connected->end()) return warn();
  auto& streams = found->second;
  const auto entry = std::find_if(streams.begin(), streams.end(),
                                  [&](const Stream& s) { return s.peer == peer; });
  if (entry == streams.end()) return warn();
  streams.erase(entry);
  // A device with streams from two ports keeps its sign-in when the first closes; closing the
  // second erases both entries. The presence goes while the connected lock is still held, so
  // `list` cannot run between the two steps.
  if (streams.empty()) {
    connected->erase(found);
    presence_.lock()->erase(device_id);
  }
  return true;
}

void Connections::set_presence(const std::string& device_id, const std::optional<std::string>& staff_id,
                               const std::string& now_rfc3339) {
  auto presence = presence_.lock();
  const std::string kept = staff_id ? presence_staff_id(*staff_id) : std::string();
  if (kept.empty()) {
    presence->erase(device_id);
    return;
  }
  const auto found = presence->find(device_id);
  // Leaving early keeps the first instant: "s1" at 09:00 and again at 09:30 stays at 09:00, while
  // "s2" at 09:30 replaces both the id and the time.
  if (found != presence->end() && found->second.staff_id == kept) return;
  (*presence)[device_id] = Presence{kept, now_rfc3339};
}

std::vector<ConnectedDevice> Connections::list() const {
  auto connected = connected_.lock();
  auto presence = presence_.lock();
  std::vector<ConnectedDevice> out;
  for (const auto& [id, streams] : *connected) {  // std::map keeps byte order
    if (streams.empty()) continue;
    // Address and version come from the same newest stream; if that one reported no version, an
    // older stream's version is not used instead.
    ConnectedDevice device{id, streams.back().peer.ip, streams.back().app_version, std::nullopt, std::nullopt};
    if (const auto p = presence->find(id); p != presence->end()) {
      device.staff_id = p->second.staff_id;
      device.signed_in_at = p->second.since;
    }
    out.push_back(std::move(device));
  }
  return out;
}

// --- The engine's side ---------------------------------------------------------------------------

void Devices::stream_opened(const std::string& device_id, const PeerAddress& peer,
                           const std::optional<std::string>& app_version,
                           const std::optional<std::string>& model,
                           const std::optional<std::string>& staff_id) {
  devices_.connections.opened(device_id, peer, app_version);
  // A stream opened without a staff id clears the device's presence, even one set while an older
  // stream was open.
  set_presence(device_id, staff_id);
  if (app_version) {
    const std::string kept(util::utf8::first_chars(util::utf8::trim(*app_version), kKeptChars));
    if (!kept.empty()) {
      auto written = with_conn([&](SQLite::Database& conn) {
        return db::guard([&] {
          // `IS NOT` also compares with NULL, so a row without a version gets its first one; `<>`
          // would skip that row.
          SQLite::Statement q(conn, "UPDATE device_registry SET app_version = ?2 WHERE id = ?1 AND app_version IS NOT ?2");
          q.bind(1, device_id);
          q.bind(2, kept);
          q.exec();
        });
      });
      if (!written)
        util::logger(kConnectionsLogTarget)
            ->warn("could not record {}'s version {}: {}", device_id, kept, written.error());
    }
  }
  record_model(device_id, model);
}

void Devices::stream_closed(const std::string& device_id, const PeerAddress& peer) {
  // The result can be dropped because a close without a match has already been logged.
  devices_.connections.closed(device_id, peer);
}

void Devices::set_presence(const std::string& device_id, const std::optional<std::string>& staff_id) {
  devices_.connections.set_presence(device_id, staff_id, util::rfc3339_millis(clock()));
}

}  // namespace corvanto::engine
