// The parts of discovery that need no responder: reading a browse, the browse cache and this
// machine's addresses.
#include "discovery/discovery.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <mutex>

#include "util/poison_mutex.hpp"

namespace corvanto::app::discovery {

namespace {

// Matched only at the start of a name, so "br-" with its hyphen takes "br-4f2a" but leaves a
// bridge named "br0" in the list.
constexpr std::array<std::string_view, 8> kHostBridgePrefixes = {
    "docker", "br-", "veth", "virbr", "vboxnet", "vmnet", "podman", "cni",
};

// The instant is on the steady clock, so setting the machine's wall clock does not change the age
// reported later.
struct Remembered {
  std::chrono::steady_clock::time_point at;
  std::vector<DiscoveredMaster> masters;
};

// Built on the first call. An empty optional means nothing has been remembered yet, which differs
// from a remembered browse whose list of masters is empty.
util::PoisonMutex<std::optional<Remembered>>& browse_cache() {
  static util::PoisonMutex<std::optional<Remembered>> cache{
      util::LockRecovery{"browse cache lock", "corvanto_pos_core::discovery"}};
  return cache;
}

std::string dotted(std::uint32_t host_order) {
  in_addr address{htonl(host_order)};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

std::int64_t parse_epoch(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // all_of is true for an empty text, so the empty test is what turns "" or a lone "-" into 0. A
  // second sign, as in "+-5", fails the digit test.
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return 0;
  // Read as unsigned so that the most negative value, whose magnitude has no signed form, fits.
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Digits beyond 64 unsigned bits set an error here.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) return magnitude <= max ? static_cast<std::int64_t>(magnitude) : 0;
  if (magnitude <= max) return -static_cast<std::int64_t>(magnitude);
  // Only -9223372036854775808 gets past 0 here: its magnitude is one above max, so it cannot be
  // cast and negated as on the line before.
  return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : 0;
}

// The first arrival wins even over a later, higher epoch: A/5, B/7, A/9 gives B/7, A/5.
std::vector<DiscoveredMaster> dedup_and_sort(std::vector<DiscoveredMaster> arrived) {
  std::vector<DiscoveredMaster> kept;
  for (auto& master : arrived)
    if (std::ranges::none_of(kept, [&](const auto& k) { return k.device_id == master.device_id; }))
      kept.push_back(std::move(master));
  std::ranges::stable_sort(kept, std::greater<>{}, &DiscoveredMaster::epoch);
  return kept;
}

// The copy is made before the lock is taken, so the lock is held only for the move that replaces
// the previous result.
void remember_at(const std::vector<DiscoveredMaster>& masters, std::chrono::steady_clock::time_point at) {
  Remembered copy{at, masters};
  *browse_cache().lock() = std::move(copy);
}

void remember(const std::vector<DiscoveredMaster>& masters) {
  remember_at(masters, std::chrono::steady_clock::now());
}

// The lock is held until the return value is built, so the age and the masters come from the same
// remembered browse.
std::optional<LastBrowse> last_browse_at(std::chrono::steady_clock::time_point now) {
  auto cache = browse_cache().lock();
  if (!*cache) return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - (*cache)->at).count();
  // An instant earlier than the remembered one counts as 0 seconds, and the upper bound keeps the
  // cast below from wrapping.
  const auto capped = std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::uint32_t>::max());
  return LastBrowse{static_cast<std::uint32_t>(capped), (*cache)->masters};
}

std::optional<LastBrowse> last_browse() { return last_browse_at(std::chrono::steady_clock::now()); }

bool is_host_bridge(std::string_view name) {
  return std::ranges::any_of(kHostBridgePrefixes, [&](std::string_view p) { return name.starts_with(p); });
}

std::vector<std::string> local_addresses_of(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<std::string> texts;
  for (const auto& entry : interfaces) {
    if (!entry.up || !entry.ipv4 || is_host_bridge(entry.name)) continue;
    if ((entry.address >> 24) == 127) continue;             // 127.0.0.0/8
    if ((entry.address >> 16) == ((169u << 8) | 254u)) continue;  // 169.254.0.0/16
    texts.push_back(dotted(entry.address));
  }
  std::ranges::sort(texts);
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

std::vector<std::string> local_addresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::vector<InterfaceAddress> interfaces;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    InterfaceAddress address;
    address.name = entry->ifa_name ? entry->ifa_name : "";
    address.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
    // ifa_addr can be null, so it is tested before its family is read.
    if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
      address.ipv4 = true;
      // Host order is what the shifts in local_addresses_of expect.
      address.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    }
    interfaces.push_back(std::move(address));
  }
  ::freeifaddrs(list);
  // The names were copied into strings, so the system's list can already be freed here.
  return local_addresses_of(interfaces);
}

}  // namespace corvanto::app::discovery
