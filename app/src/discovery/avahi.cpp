// The announcement and the browse, through the Avahi daemon's client library: the daemon is the
// machine's one mDNS responder, so probing, conflicts and record lifetimes are its business.
#include <arpa/inet.h>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/thread-watch.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "discovery/discovery.hpp"
#include "util/log.hpp"

namespace corvanto::app::discovery {

namespace {

constexpr std::string_view kDiscoveryLog = "corvanto_pos_core::discovery";

std::string avahi_text(int error) { return avahi_strerror(error); }

// This machine's IPv4 addresses by interface index, for the address records of the announced
// host name (the daemon publishes addresses only for its own host name).
std::vector<std::pair<int, in_addr>> announced_addresses() {
  std::vector<std::pair<int, in_addr>> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    // Interfaces that are down are left out, and so is loopback, whose address would lead another
    // machine back to itself.
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    // if_nametoindex returns 0 when the interface has vanished since the list was taken, and that
    // entry is dropped.
    const int index = static_cast<int>(::if_nametoindex(entry->ifa_name));
    if (index > 0) found.emplace_back(index, reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace

// The announcement's responder: a client of the daemon on a poll thread of its own. The entry
// group is filled from the client's callback on that thread, so it is filled again if the daemon
// restarts, and renamed there if another service holds the name.
struct Responder::Impl {
  std::string name;
  std::string host;  // "<device id>.local"
  std::uint16_t port = 0;
  std::vector<std::string> txt;  // "key=value", in their order

  // These three belong together: the client runs on the poll and the group belongs to the client,
  // which fixes the order in stop.
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  AvahiEntryGroup* group = nullptr;

  // Guards the outcome alone. The name and the Avahi objects are used under the poll's own lock or
  // on its thread.
  std::mutex mutex;
  std::condition_variable settled;
  std::optional<std::string> outcome;  // "" once registered, else the refusal
  bool stopped = false;

  ~Impl() { stop(); }

  // The thread is stopped first, so no callback runs while the client is being freed, and the poll
  // goes last because the client still uses it until then. A second call does nothing, so shutdown
  // followed by the destructor is fine. It must not be called from a callback, as the poll thread
  // cannot wait for its own end.
  void stop() {
    if (stopped) return;
    stopped = true;
    if (poll) avahi_threaded_poll_stop(poll);
    if (client) avahi_client_free(client);  // frees the entry group with it
    group = nullptr;
    client = nullptr;
    if (poll) avahi_threaded_poll_free(poll);
    poll = nullptr;
  }

  // The first outcome stays. Later calls, from a refill after a rename or from a failing client,
  // do not change what advertise reports.
  void settle(std::string text) {
    std::lock_guard lock(mutex);
    if (!outcome) outcome = std::move(text);
    settled.notify_all();
  }

  // On the poll thread. Address records first, so the service's host resolves.
  void fill(AvahiClient* c) {
    if (!group) group = avahi_entry_group_new(c, &Impl::on_group, this);
    if (!group) return settle(avahi_text(avahi_client_errno(c)));
    // A group that already has records is left alone, so a repeated running state does not add
    // them twice. Refilling therefore needs a reset first.
    if (!avahi_entry_group_is_empty(group)) return;
    for (const auto& [index, address] : announced_addresses()) {
      AvahiAddress a{};
      a.proto = AVAHI_PROTO_INET;
      a.data.ipv4.address = address.s_addr;
      // Several services may share an interface address; only the forward record is ours.
      const int added = avahi_entry_group_add_address(group, index, AVAHI_PROTO_INET,
                                                      AVAHI_PUBLISH_NO_REVERSE, host.c_str(), &a);
      // An address that cannot be added does not stop the announcement: the other addresses and
      // the service are still tried.
      if (added < 0 && added != AVAHI_ERR_COLLISION)
        util::logger(kDiscoveryLog)->warn("could not announce address of {}: {}", host, avahi_text(added));
    }
    AvahiStringList* strings = nullptr;
    // avahi_string_list_add puts each text at the front, so walking backwards keeps the order:
    // version goes in first and venue last, and the finished list starts with venue.
    for (auto it = txt.rbegin(); it != txt.rend(); ++it) strings = avahi_string_list_add(strings, it->c_str());
    const int added = avahi_entry_group_add_service_strlst(
        group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.c_str(),
        std::string(kAvahiServiceType).c_str(), nullptr, host.c_str(), port, strings);
    avahi_string_list_free(strings);
    // The daemon reports a name already taken on this machine right here; a clash with another
    // machine shows up later, through on_group.
    if (added == AVAHI_ERR_COLLISION) return rename();
    if (added < 0) return settle(avahi_text(added));
    // Nothing is published before the commit. The outcome is settled once the daemon has accepted
    // it, while probing the network may still be going on.
    if (const int committed = avahi_entry_group_commit(group); committed < 0) return settle(avahi_text(committed));
    settle("");
  }

  // Takes the next free-sounding name, for example "Cafe #2" after "Cafe", empties the group and
  // fills it again. If that name is taken as well, fill comes back here for the next. The venue in
  // the text record keeps its original value, so browsers still read the unchanged venue.
  void rename() {
    char* other = avahi_alternative_service_name(name.c_str());
    util::logger(kDiscoveryLog)->warn("the service name {} is taken; announcing as {}", name, other);
    name = other;
    avahi_free(other);
    avahi_entry_group_reset(group);
    fill(client);
  }

  static void on_client(AvahiClient* c, AvahiClientState state, void* data) {
    auto* self = static_cast<Impl*>(data);
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        // The first call can come before avahi_client_new has returned, when advertise has not
        // stored the client yet, and rename needs it.
        self->client = c;
        self->fill(c);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The daemon's own host name is in flux, so the records are withdrawn. The emptied group
        // is what lets fill run again at the next running state.
        if (self->group) avahi_entry_group_reset(self->group);
        break;
      case AVAHI_CLIENT_FAILURE:
        // Settling here ends the wait in advertise early instead of letting it run to its time
        // limit.
        self->settle(avahi_text(avahi_client_errno(c)));
        util::logger(kDiscoveryLog)->warn("mDNS responder failed: {}", avahi_text(avahi_client_errno(c)));
        break;
      case AVAHI_CLIENT_CONNECTING:
        break;
    }
  }

  static void on_group(AvahiEntryGroup* g, AvahiEntryGroupState state, void* data) {
    auto* self = static_cast<Impl*>(data);
    // This comes after the commit, possibly after advertise has returned, so the announced name
    // can change during the responder's life.
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
      self->group = g;
      self->rename();
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
      util::logger(kDiscoveryLog)
          ->warn("mDNS announcement failed: {}", avahi_text(avahi_client_errno(avahi_entry_group_get_client(g))));
    }
  }
};

Responder::Responder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Moving hands over the pointer while the Impl stays at its address, which matters because Avahi's
// callbacks hold that address. A moved-from responder has no Impl, hence the null checks below.
Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;
Responder::~Responder() = default;

void Responder::shutdown() {
  if (impl_) impl_->stop();
}

std::string Responder::instance_name() const {
  // After shutdown the poll thread is gone, so the last name can be read without its lock.
  if (!impl_ || !impl_->poll) return impl_ ? impl_->name : std::string();
  // The poll thread holds this lock while it runs callbacks, so the name is not copied in the
  // middle of a rename.
  avahi_threaded_poll_lock(impl_->poll);
  std::string name = impl_->name;
  avahi_threaded_poll_unlock(impl_->poll);
  return name;
}

// Announces the venue and waits until the daemon has accepted or refused. Each early return
// destroys the Impl, whose destructor takes down whatever had been set up by then.
std::expected<Responder, std::string> advertise(std::string_view venue, std::string_view device_id,
                                                std::int64_t epoch, std::uint16_t port,
                                                std::string_view version) {
  auto impl = std::make_unique<Responder::Impl>();
  impl->name = std::string(venue);
  impl->host = fmt::format("{}.local", device_id);
  impl->port = port;
  impl->txt = {fmt::format("venue={}", venue), fmt::format("deviceId={}", device_id),
               fmt::format("epoch={}", epoch), fmt::format("version={}", version)};
  impl->poll = avahi_threaded_poll_new();
  if (!impl->poll) return std::unexpected("cannot start the mDNS responder's thread");
  int error = 0;
  // The first callbacks run inside avahi_client_new, before the poll thread starts.
  impl->client = avahi_client_new(avahi_threaded_poll_get(impl->poll), AvahiClientFlags(0),
                                  &Responder::Impl::on_client, impl.get(), &error);
  if (!impl->client) return std::unexpected(fmt::format("cannot reach the mDNS responder: {}", avahi_text(error)));
  if (avahi_threaded_poll_start(impl->poll) < 0) return std::unexpected("cannot start the mDNS responder's thread");
  {
    // Registration is handed over within a few round trips to the daemon on this machine.
    std::unique_lock lock(impl->mutex);
    // The outcome may already be there from a callback inside avahi_client_new; the predicate sees
    // that and the wait ends at once. Running out of time is recorded as a refusal.
    if (!impl->settled.wait_for(lock, std::chrono::seconds(10), [&] { return impl->outcome.has_value(); }))
      impl->outcome = "the mDNS responder did not take the registration";
  }
  if (!impl->outcome->empty()) return std::unexpected(*impl->outcome);
  util::logger(kDiscoveryLog)->info("advertising {} as {} (epoch {})", kServiceType, venue, epoch);
  return Responder(std::move(impl));
}

namespace {

// Collects the answers of one browse. Its callbacks run on the thread that turns the poll in
// discover, so the members need no lock.
struct Browse {
  AvahiSimplePoll* poll = nullptr;
  AvahiClient* client = nullptr;
  std::vector<DiscoveredMaster> arrived;
  bool closed = false;

  // A missing key and a key without a value both give an empty text. The value is copied by its
  // length because a text record may hold zero bytes.
  static std::string txt_value(AvahiStringList* txt, const char* key) {
    AvahiStringList* found = avahi_string_list_find(txt, key);
    if (!found) return {};
    char* k = nullptr;
    char* v = nullptr;
    std::size_t size = 0;
    if (avahi_string_list_get_pair(found, &k, &v, &size) < 0) return {};
    std::string value = v ? std::string(v, size) : std::string();
    avahi_free(k);
    avahi_free(v);
    return value;
  }

  // Each resolver is used for one answer and freed at the end, whether it found something or
  // failed. Left alive, it would go on reporting changes to the same service.
  static void on_resolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                          const char*, const char*, const char*, const char*, const AvahiAddress* address,
                          uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
    auto* self = static_cast<Browse*>(data);
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
      char text[AVAHI_ADDRESS_STR_MAX] = {};
      avahi_address_snprint(text, sizeof text, address);
      self->arrived.push_back(DiscoveredMaster{txt_value(txt, "venue"), text, port,
                                               parse_epoch(txt_value(txt, "epoch")),
                                               txt_value(txt, "deviceId"), txt_value(txt, "version")});
    }
    avahi_service_resolver_free(r);
  }

  static void on_browse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags, void* data) {
    auto* self = static_cast<Browse*>(data);
    // A browser that failed brings nothing more, so the loop in discover is told to stop.
    if (event == AVAHI_BROWSER_FAILURE) {
      self->closed = true;
      return;
    }
    // Removals are ignored: a service that goes away after it was resolved stays in this browse's
    // result.
    if (event != AVAHI_BROWSER_NEW) return;
    // Only IPv4 addresses are asked for: a master reachable only over IPv6 never resolves.
    if (!avahi_service_resolver_new(self->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                    AvahiLookupFlags(0), &Browse::on_resolved, self))
      util::logger(kDiscoveryLog)->warn("cannot resolve {}: {}", name, avahi_text(avahi_client_errno(self->client)));
  }

  static void on_client(AvahiClient*, AvahiClientState state, void* data) {
    // This may run inside avahi_client_new, before the client is stored, so it touches nothing but
    // the flag.
    if (state == AVAHI_CLIENT_FAILURE) static_cast<Browse*>(data)->closed = true;
  }
};

}  // namespace

// Browses for the given time and returns what was resolved by then; a browse cut short by a
// failure also returns what it has. With 0 the loop is not entered for work and no master is
// collected.
std::expected<std::vector<DiscoveredMaster>, std::string> discover(std::uint64_t browse_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(browse_ms);
  Browse browse;
  browse.poll = avahi_simple_poll_new();
  if (!browse.poll) return std::unexpected("cannot start the mDNS browse");
  int error = 0;
  browse.client = avahi_client_new(avahi_simple_poll_get(browse.poll), AvahiClientFlags(0), &Browse::on_client,
                                   &browse, &error);
  // The client goes before the poll it runs on, and takes with it the resolvers that are still
  // waiting for an answer.
  auto free_all = [&] {
    if (browse.client) avahi_client_free(browse.client);
    avahi_simple_poll_free(browse.poll);
  };
  if (!browse.client) {
    free_all();
    return std::unexpected(fmt::format("cannot reach the mDNS responder: {}", avahi_text(error)));
  }
  AvahiServiceBrowser* browser =
      avahi_service_browser_new(browse.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                std::string(kAvahiServiceType).c_str(), nullptr, AvahiLookupFlags(0),
                                &Browse::on_browse, &browse);
  if (!browser) {
    // The error is read from the client, so the text has to be made before the client is freed.
    std::string text = avahi_text(avahi_client_errno(browse.client));
    free_all();
    return std::unexpected(fmt::format("cannot browse for masters: {}", text));
  }
  while (!browse.closed) {
    // The time left is worked out anew each turn, because a turn can end early. Less than a
    // millisecond rounds down to 0 and ends the browse.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Each turn waits at most for the time left, and returns early for each piece of work.
    if (avahi_simple_poll_iterate(browse.poll, static_cast<int>(std::min<std::int64_t>(left.count(), 1000))) != 0)
      break;
  }
  avahi_service_browser_free(browser);
  free_all();
  // One master can arrive several times, once for each interface and protocol it was seen on, so
  // the raw list is merged before it is returned.
  return dedup_and_sort(std::move(browse.arrived));
}

}  // namespace corvanto::app::discovery
