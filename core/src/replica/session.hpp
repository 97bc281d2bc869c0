#pragma once
// One stream session of a replica with its master: the WebSocket "/v1/stream" opened with the
// device's credentials, the hellos exchanged, the store brought up to date (reference pull or a
// full re-sync), the offline orders replayed, then every frame followed until the stream ends.
// A session ends on its first failure and never retries by itself; the link loop decides.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/lan_client.hpp"
#include "engine/streams.hpp"
#include "records/command.hpp"
#include "replica/replica.hpp"
#include "util/broadcast.hpp"
#include "util/watch.hpp"

namespace corvanto::replica {

enum class LinkWord { connecting, live, stale, version_unsupported, identity_mismatch, revoked, unknown_to_master };
std::string_view word_of(LinkWord word);

struct ClientStatus {
  LinkWord word = LinkWord::connecting;
  std::int64_t epoch = 0;  // live: the master position last seen
  std::int64_t seq = 0;
  friend bool operator==(const ClientStatus&, const ClientStatus&) = default;
};

struct UpdateRequest {
  std::optional<std::string> device_id;
  std::optional<std::string> version;
};

// The session's outputs: every applied event, the link status, the display signals.
struct Channels {
  util::Broadcast<records::Event> events{1024};
  util::Watch<ClientStatus> status{ClientStatus{}};
  util::Broadcast<engine::DisplayFocus> focus{64};
  util::Broadcast<engine::DisplayScroll> scroll{64};
  util::Broadcast<UpdateRequest> updates{16};
  // Keys of the stills the master has just stored.
  util::Broadcast<std::string> stills{64};
};

// Round trips of WebSocket pings on a session's own stream while it follows, one every `gap`:
// the link beneath the replication, as the benchmarks measure it. No session pings without one.
class PingProbe {
 public:
  explicit PingProbe(std::chrono::milliseconds gap) : gap(gap) {}
  void note(std::chrono::steady_clock::duration round_trip) {
    std::lock_guard lock(mutex_);
    round_trips_.push_back(round_trip);
  }
  std::vector<std::chrono::steady_clock::duration> round_trips() {
    std::lock_guard lock(mutex_);
    return round_trips_;
  }
  const std::chrono::milliseconds gap;

 private:
  std::mutex mutex_;
  std::vector<std::chrono::steady_clock::duration> round_trips_;
};

// The time limits of one session; tests shorten them.
struct SessionLimits {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds hello{10000};
  std::chrono::milliseconds frame{30000};
  std::shared_ptr<PingProbe> probe;
};

// A session's end: none after the master closed the stream, else the one-line reason.
using SessionEnd = std::optional<std::string>;

// The snapshot and the full reference data downloaded, then loaded under one hold of the lock.
client::Task<client::Result<void>> resync(const client::LanClient& client, SharedReplica& store);

client::Task<SessionEnd> session(const client::LanClient& client, std::string stream_url, SharedReplica& store,
                                 Channels& channels, SessionLimits limits = {});

// The stream address of a master address: "http" becomes "ws" (so https gives wss), then
// "/v1/stream".
std::string stream_url_of(const std::string& master_url);

}  // namespace corvanto::replica
