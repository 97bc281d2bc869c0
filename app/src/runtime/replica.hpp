#pragma once
// The replica's runtime: its copy of the venue (the replica store behind its lock), the LAN client
// pinned to its master, and the link task that keeps one stream session going at a time,
// reconnecting after fixed pauses, and the forwarders carrying what it receives to the windows.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/lan_client.hpp"
#include "records/codec.hpp"
#include "replica/replica.hpp"
#include "replica/session.hpp"
#include "runtime/forward.hpp"
#include "runtime/profile.hpp"
#include "shell.hpp"

namespace boost::asio {
class io_context;  // the running session's, held only to stop it
}

namespace corvanto::app::runtime {

// What a replica knows of its master from the master's greeting: the master's version (none when
// it gave none), whether that version is older than this device's, and the command kinds it takes.
struct MasterInfo {
  std::optional<std::string> version;
  bool older_than_this = false;
  std::vector<std::string> commands;
};

constexpr auto describe(records::Tag<MasterInfo>) {
  using namespace records;
  using M = MasterInfo;
  return record<M>("MasterInfo", skip_unknown, field("version", &M::version),
                   field("olderThanThis", &M::older_than_this), field("commands", &M::commands));
}

// The pauses between sessions; tests shorten them.
struct LinkPauses {
  std::chrono::milliseconds stale{2000};
  std::chrono::milliseconds version{2000};
  std::chrono::milliseconds refused{8000};  // identity_mismatch, unknown_to_master
};

// The link task: one session after another until revoked or stopped.
class LinkTask {
 public:
  LinkTask(client::LanClient client, std::shared_ptr<replica::SharedReplica> store,
           std::shared_ptr<replica::Channels> channels, LinkPauses pauses = {});
  ~LinkTask() { stop(); }
  LinkTask(const LinkTask&) = delete;
  LinkTask& operator=(const LinkTask&) = delete;
  // Ends the running session at once and waits for the task to end.
  void stop();

 private:
  void run();
  // False when stopped during the pause.
  bool pause(std::chrono::milliseconds length);

  client::LanClient client_;
  std::shared_ptr<replica::SharedReplica> store_;
  std::shared_ptr<replica::Channels> channels_;
  LinkPauses pauses_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable stopped_;
  boost::asio::io_context* current_ = nullptr;
  std::thread thread_;
};

// What a replica tells its master and forgets (display focus, scroll and showing, presence):
// sent one at a time in the order given, each once within its own limit; a failure is a debug
// line. While the master is slow, the oldest waiting ones give way, never the screen that sent them.
class Relays {
 public:
  explicit Relays(client::LanClient client);
  ~Relays();
  Relays(const Relays&) = delete;
  Relays& operator=(const Relays&) = delete;
  // `failed` opens the log line written when the master does not take it.
  void send(client::Request request, std::string failed);

 private:
  void run();

  client::LanClient client_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<client::Request, std::string>> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

// Everything a replica runs, stopped in order when the last handle goes: the link task first,
// then the relays, then the channels close, then the forwarders end.
struct ReplicaSide {
  ReplicaSide(client::LanClient c, std::shared_ptr<replica::SharedReplica> s) : client(std::move(c)), store(std::move(s)) {}
  ~ReplicaSide();
  client::LanClient client;
  std::shared_ptr<replica::SharedReplica> store;
  std::shared_ptr<replica::Channels> channels = std::make_shared<replica::Channels>();
  std::filesystem::path data_dir;
  Forwarders forwarders;
  std::thread status_forwarder;
  std::atomic<bool> stopping{false};
  std::unique_ptr<LinkTask> link;
  std::unique_ptr<Relays> relays;
};

struct ReplicaRuntime {
  std::shared_ptr<ReplicaSide> side;
};

// `runtime::start_replica`: the profile's master address, token and id (checked in that order),
// the replica database opened and tracked, the client pinned to the recorded certificate, the
// forwarders and the link task started. Nothing is started when the profile or the store fails.
std::expected<ReplicaRuntime, std::string> start_replica(Shell& shell, const std::filesystem::path& data_dir,
                                                         const DeviceProfile& profile, LinkPauses pauses = {});

// The link status word the windows and `lan_status` show.
std::string_view replica_status_word(const ReplicaRuntime& replica);
std::optional<MasterInfo> master_info_of(const ReplicaRuntime& replica);

}  // namespace corvanto::app::runtime
