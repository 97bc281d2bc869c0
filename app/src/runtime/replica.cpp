/*
 * Keeps a replica device linked to its master. start_replica checks the profile, opens the local
 * database, subscribes the forwarders to the channels and only then starts the link that fills
 * them. One thread runs stream sessions back to back and publishes the link state, which a second
 * turns into window events; a third delivers outgoing requests from a bounded queue. These threads
 * use references and raw pointers into shared objects, so teardown joins the producers before the
 * channels close and the forwarders last.
 */
#include "runtime/replica.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "app_config.hpp"
#include "client/blocking.hpp"
#include "runtime/device_model.hpp"
#include "runtime/open_tracked.hpp"
#include "tls/verifiers.hpp"
#include "util/log.hpp"

namespace corvanto::app::runtime {

namespace {

auto link_log() { return util::logger("corvanto_pos_lib::runtime::replica"); }

using replica::LinkWord;

// These words stay on show while further attempts run: run() does not overwrite them with
// "connecting", so the windows keep the reason until another word is sent.
bool sticky(LinkWord word) {
  return word == LinkWord::version_unsupported || word == LinkWord::identity_mismatch ||
         word == LinkWord::unknown_to_master;
}

std::string iso_now() {
  return util::rfc3339_millis(std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
}

}  // namespace

LinkTask::LinkTask(client::LanClient client, std::shared_ptr<replica::SharedReplica> store,
                   std::shared_ptr<replica::Channels> channels, LinkPauses pauses)
    : client_(std::move(client)), store_(std::move(store)), channels_(std::move(channels)), pauses_(pauses) {
  // Started in the body, once the mutex, the flag and current_ are initialised, since run() uses
  // them at once.
  thread_ = std::thread([this] { run(); });
}

void LinkTask::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that pause() cannot check the flag, miss the notification and then
    // sleep its full length. The same lock makes run() either see the flag or have current_ ready
    // to be stopped here.
    stopping_ = true;
    if (current_) current_->stop();
  }
  stopped_.notify_all();
  // The stale wait in run() sleeps on the client's retry signal, not on stopped_, so it needs its
  // own wake.
  client_.retry_signal().wake_all();
  // A second call, such as the destructor's after an explicit stop(), finds nothing to join. The
  // id check keeps the task from joining itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool LinkTask::pause(std::chrono::milliseconds length) {
  std::unique_lock lock(mutex_);
  stopped_.wait_for(lock, length, [&] { return stopping_.load(); });
  return !stopping_;
}

void LinkTask::run() {
  const std::string stream_url = replica::stream_url_of(client_.master_url());
  while (!stopping_) {
    if (!sticky(channels_->status.get().word)) channels_->status.send({LinkWord::connecting});
    // Declared outside the block below because the completion handler writes to it, so it must
    // outlive the io_context.
    replica::SessionEnd end;
    {
      boost::asio::io_context ioc;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        // Published under the lock that also checked the flag, so a later stop() finds this
        // context.
        current_ = &ioc;
      }
      boost::asio::co_spawn(ioc, replica::session(client_, stream_url, *store_, *channels_),
                            [&end](std::exception_ptr failed, replica::SessionEnd result) {
                              end = failed ? replica::SessionEnd("the session failed") : std::move(result);
                            });
      // Returns when the session is over or stop() stops the context. A stop that lands before
      // this line still counts: a stopped io_context returns from run() at once.
      ioc.run();
      // Cleared under the lock before the io_context is destroyed, so stop() never reaches a dead
      // one. The lock, declared later, is released first.
      std::lock_guard lock(mutex_);
      current_ = nullptr;
    }
    if (stopping_) break;
    if (end) {
      // A pin mismatch is recognised only by this text in the session's end message. If the
      // wording changes, the link falls through to the stale branch and its shorter pause.
      if (end->find("master certificate does not match the pinned identity") != std::string::npos)
        channels_->status.send({LinkWord::identity_mismatch});
      link_log()->warn("LAN session ended: {}", *end);
    }
    // Read again after the session, as the word left on the channel picks what follows: revoked
    // ends the task for good, the others pause and retry.
    const LinkWord word = channels_->status.get().word;
    if (word == LinkWord::revoked) break;
    if (word == LinkWord::version_unsupported) {
      if (!pause(pauses_.version)) break;
    } else if (word == LinkWord::identity_mismatch || word == LinkWord::unknown_to_master) {
      if (!pause(pauses_.refused)) break;
    } else {
      channels_->status.send({LinkWord::stale});
      // A retry signal can cut this wait short; the pauses above yield only to stop().
      client_.retry_signal().wait_for(pauses_.stale, [&] { return stopping_.load(); });
    }
  }
}

// Enough for a burst of scroll positions; anything older is out of date by then.
constexpr std::size_t kRelaysWaiting = 32;

Relays::Relays(client::LanClient client) : client_(std::move(client)) {
  thread_ = std::thread([this] { run(); });
}

Relays::~Relays() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Relays::send(client::Request request, std::string failed) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // With 32 waiting, a 33rd drops the oldest and the length stays at 32. The request being sent
    // has already left the queue and is not counted.
    if (waiting_.size() >= kRelaysWaiting) waiting_.pop_front();
    waiting_.emplace_back(std::move(request), std::move(failed));
  }
  wake_.notify_one();
}

void Relays::run() {
  for (;;) {
    std::pair<client::Request, std::string> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      // Checked before the queue, so requests still waiting at shutdown are dropped; the
      // destructor waits only for the one in progress.
      if (stopping_) return;
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Called without the lock, so send() does not block while the master is slow.
    auto exchange = client::blocking<client::Exchange>([&] { return client_.call(next.first); });
    std::string error;
    if (const auto* answered = std::get_if<client::Answered>(&exchange)) {
      // An answer below 400 leaves the error empty, and nothing is logged.
      if (answered->status >= 400) error = client::rejection_of(answered->status, answered->body).display();
    } else if (const auto* lost = std::get_if<client::NotDelivered>(&exchange)) {
      error = lost->error;
    } else {
      error = std::get<client::NoAnswer>(exchange).error;
    }
    if (!error.empty()) link_log()->debug("{}{}", next.second, error);
  }
}

ReplicaSide::~ReplicaSide() {
  if (link) link->stop();
  relays.reset();
  // The status channel is not closed below, so its thread ends by this flag, which it checks at
  // least about every 200 ms.
  stopping = true;
  if (status_forwarder.joinable()) status_forwarder.join();
  channels->events.close();
  channels->focus.close();
  channels->scroll.close();
  channels->updates.close();
  channels->stills.close();
  forwarders.join();
}

std::expected<ReplicaRuntime, std::string> start_replica(Shell& shell, const std::filesystem::path& data_dir,
                                                         const DeviceProfile& profile, LinkPauses pauses) {
  if (!profile.master_url) return std::unexpected("profile has no master url");
  if (!profile.device_token) return std::unexpected("profile has no device token");
  if (!profile.device_id) return std::unexpected("profile has no device id");
  auto conn = open_tracked(data_dir, db_file(profile), std::string(app::config::kVersion), iso_now());
  if (!conn) return std::unexpected(conn.error().message);
  auto store = replica::Replica::open(std::make_unique<SQLite::Database>(std::move(*conn)));
  if (!store) return std::unexpected(store.error().display());

  auto client = client::LanClient::new_with_pin_as(*profile.master_url, *profile.device_token, *profile.device_id,
                                                   profile.master_cert_sha256);
  // Set before the client is copied into the side, the relays and the link task, so each copy
  // starts with the version, model and form factor.
  client.set_app_version(std::string(app::config::kVersion));
  if (auto model = device_model()) client = client.with_model(*model);
  client.set_form_factor("computer");

  auto side = std::make_shared<ReplicaSide>(client, std::make_shared<replica::SharedReplica>(std::move(*store)));
  side->data_dir = data_dir;
  side->forwarders.events(shell, side->channels->events.subscribe());
  side->forwarders.focus(shell, side->channels->focus.subscribe(), [] { return std::vector<engine::DisplayFocus>{}; });
  side->forwarders.scroll(shell, side->channels->scroll.subscribe());
  side->forwarders.update_requests(shell, side->channels->updates.subscribe());
  side->forwarders.stills(shell, side->channels->stills.subscribe());
  // The link status as its word, the present one first: emitted here, before the link starts,
  // since a session refused at once would otherwise replace it before the thread first looks.
  auto watch = side->channels->status.subscribe();
  std::string first(replica::word_of(watch.get().word));
  shell.emit(kStatusEvent, first, std::nullopt);
  // Holds a plain pointer to the side: a shared one would keep the side alive from its own thread,
  // and the destructor that ends the thread would not run. The shell is held by reference and must
  // outlive the thread.
  side->status_forwarder = std::thread([&shell, watch = std::move(watch), last = std::move(first),
                                        raw = side.get()]() mutable {
    while (!raw->stopping) {
      const std::string word(replica::word_of(watch.get().word));
      // Only a word that differs from the last one emitted is sent. A change that reverts between
      // two looks, such as stale to connecting and back, emits nothing.
      if (word != last) {
        shell.emit(kStatusEvent, word, std::nullopt);
        last = word;
      }
      watch.changed_for(std::chrono::milliseconds(200));
    }
  });
  side->relays = std::make_unique<Relays>(client);
  // Last, so the subscriptions above exist before the first session can publish.
  side->link = std::make_unique<LinkTask>(client, side->store, side->channels, pauses);
  return ReplicaRuntime{std::move(side)};
}

std::string_view replica_status_word(const ReplicaRuntime& replica) {
  return replica::word_of(replica.side->channels->status.get().word);
}

std::optional<MasterInfo> master_info_of(const ReplicaRuntime& replica) {
  auto info = replica.side->client.master_info();
  if (!info) return std::nullopt;
  return MasterInfo{info->version, info->older_than_this, info->commands};
}

}  // namespace corvanto::app::runtime
