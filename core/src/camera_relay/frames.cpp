/*
 * Keeps stills, wants, ready marks and tickets in maps stamped from one injected clock, and
 * applies each lifetime when a map is used, with no timer behind it. A want is stamped by `take`
 * or `want` and read back by `wanted`, which also removes the old ones. A stream opens through
 * `redeem`, which needs both a ticket from `issue_ticket` and an address left by `mark_ready`.
 * Each map has a lock of its own.
 */
#include "camera_relay/frames.hpp"

#include <array>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/rand.h>

namespace corvanto::frames {
namespace {

constexpr const char* kLogTarget = "corvanto_pos_core::frames";

util::LockRecovery named(const char* name) { return {name, kLogTarget}; }

// Truncates, so 1999.7 ms gives 1999. The first test matters because `take` reads its clock before
// it locks the stills: a `publish` in between can store a later instant, and the negative
// difference would turn into a huge unsigned age.
std::uint64_t whole_ms(Instant from, Instant to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// Drops what is `life` old or more and gives the rest's keys; a map's keys come in byte order.
std::vector<std::string> live_keys(std::map<std::string, Instant>& wants, Instant now, std::chrono::seconds life) {
  std::vector<std::string> keys;
  for (auto it = wants.begin(); it != wants.end();) {
    if (now - it->second >= life) {
      it = wants.erase(it);
    } else {
      keys.push_back(it->first);
      ++it;
    }
  }
  return keys;
}

}  // namespace

Clock steady_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

FrameCache::FrameCache(Clock clock)
    : clock_(std::move(clock)), stills_(named("frame cache lock")), wants_(named("frame wants lock")) {}

std::expected<void, std::string> FrameCache::publish(const std::string& key, std::string content_type,
                                                    std::string bytes) {
  if (bytes.size() > kLargestStill)
    return std::unexpected(fmt::format("frame is {} bytes — too large to cache", bytes.size()));
  const Instant now = clock_();
  auto stills = stills_.lock();
  // A full cache makes room under the same lock as the insert, so the map stays at 64 entries or
  // fewer. Age counts from publishing, whatever was taken since; of two equally old stills the
  // first in byte order goes.
  if (stills->size() >= kCachedCameras && !stills->contains(key)) {
    auto oldest = stills->begin();
    for (auto it = stills->begin(); it != stills->end(); ++it)
      if (it->second.stored_at < oldest->second.stored_at) oldest = it;
    stills->erase(oldest);
  }
  (*stills)[key] = Cached{std::move(content_type), std::move(bytes), now};
  return {};
}

std::optional<Still> FrameCache::take(const std::string& key) {
  const Instant now = clock_();
  wants_.with([&](auto& wants) { wants[key] = now; });
  auto stills = stills_.lock();
  const auto found = stills->find(key);
  if (found == stills->end()) return std::nullopt;
  return Still{found->second.content_type, found->second.bytes, whole_ms(found->second.stored_at, now)};
}

std::vector<std::string> FrameCache::wanted() {
  const Instant now = clock_();
  return wants_.with([&](auto& wants) { return live_keys(wants, now, kStillWantLife); });
}

LiveRelay::LiveRelay(Clock clock)
    : clock_(std::move(clock)),
      ready_(named("live ready lock")),
      wants_(named("live wants lock")),
      tickets_(named("ticket lock")) {}

void LiveRelay::mark_ready(const std::string& key, std::string base_url) {
  const Instant now = clock_();
  ready_.with([&](auto& ready) { ready[key] = Ready{std::move(base_url), now}; });
}

std::optional<std::string> LiveRelay::want(const std::string& key) {
  const Instant now = clock_();
  wants_.with([&](auto& wants) { wants[key] = now; });
  auto ready = ready_.lock();
  const auto found = ready->find(key);
  // A stale mark stays: the next mark refreshes it.
  if (found == ready->end() || now - found->second.marked_at >= kReadyLife) return std::nullopt;
  return found->second.base_url;
}

std::string LiveRelay::issue_ticket(const std::string& key) {
  std::array<unsigned char, 32> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
    throw std::runtime_error("no random bytes for a camera ticket");
  static constexpr char digits[] = "0123456789abcdef";
  std::string ticket;
  for (const unsigned char byte : random) {
    // High half first: the byte 0xA7 becomes "a7", so 32 bytes give 64 digits.
    ticket.push_back(digits[byte >> 4]);
    ticket.push_back(digits[byte & 0xF]);
  }
  const Instant now = clock_();
  auto tickets = tickets_.lock();
  // Expired tickets leave the map here, at the next issue; `redeem` refuses them but does not
  // erase them.
  std::erase_if(*tickets, [&](const auto& entry) { return now - entry.second.issued_at >= kTicketLife; });
  (*tickets)[ticket] = Ticket{key, now};
  return ticket;
}

std::optional<std::string> LiveRelay::redeem(const std::string& ticket, const std::string& key) {
  const Instant now = clock_();
  // The one nesting of these locks: the ticket lock, then the ready lock.
  auto tickets = tickets_.lock();
  const auto found = tickets->find(ticket);
  if (found == tickets->end() || found->second.key != key || now - found->second.issued_at >= kTicketLife)
    return std::nullopt;
  // The check and the erase share one hold of the lock, so two calls with the same ticket cannot
  // both pass. The ticket is spent even if no ready mark is found below.
  tickets->erase(found);
  auto ready = ready_.lock();
  const auto mark = ready->find(key);
  if (mark == ready->end()) return std::nullopt;
  return mark->second.base_url;
}

std::vector<std::string> LiveRelay::wanted() {
  const Instant now = clock_();
  return wants_.with([&](auto& wants) { return live_keys(wants, now, kStreamWantLife); });
}

}  // namespace corvanto::frames
