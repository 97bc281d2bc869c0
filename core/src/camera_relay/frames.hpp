#pragma once
// The master's camera registries, in memory only: the newest still of each camera with the
// cameras some device asked a still of, and the live streams displays want, those the master's
// screen prepared on its restreamer, and the one-use tickets that open them. Keys are compared
// byte for byte and never trimmed or checked here; the callers do that where they need to.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/poison_mutex.hpp"

namespace corvanto::frames {

using Instant = std::chrono::steady_clock::time_point;
// The monotonic clock, injectable so that tests step through the lifetimes.
using Clock = std::function<Instant()>;
Clock steady_clock();

inline constexpr std::size_t kLargestStill = 2 * 1024 * 1024;
inline constexpr std::size_t kCachedCameras = 64;
inline constexpr auto kStillWantLife = std::chrono::seconds(20);
inline constexpr auto kStreamWantLife = std::chrono::seconds(60);
inline constexpr auto kReadyLife = std::chrono::seconds(60);
inline constexpr auto kTicketLife = std::chrono::seconds(30);

struct Still {
  std::string content_type;
  std::string bytes;
  std::uint64_t age_ms = 0;
};

class FrameCache {
 public:
  explicit FrameCache(Clock clock = steady_clock());
  // Refuses a still over 2 MiB before any lock, leaving the old one in place. A new key in a
  // full cache evicts the oldest still; republishing a cached key evicts nothing.
  std::expected<void, std::string> publish(const std::string& key, std::string content_type, std::string bytes);
  // A copy of the still, if any; either way the key is wanted from now on for 20 s, which is how
  // a device makes the master fetch a still it does not have yet.
  std::optional<Still> take(const std::string& key);
  // The keys asked for in the last 20 s, in byte order.
  std::vector<std::string> wanted();

 private:
  struct Cached {
    std::string content_type;
    std::string bytes;
    Instant stored_at;
  };
  Clock clock_;
  util::PoisonMutex<std::map<std::string, Cached>> stills_;
  util::PoisonMutex<std::map<std::string, Instant>> wants_;
};

class LiveRelay {
 public:
  explicit LiveRelay(Clock clock = steady_clock());
  void mark_ready(const std::string& key, std::string base_url);
  // Records the want; the base address of a ready mark under 60 s old, if any.
  std::optional<std::string> want(const std::string& key);
  // 32 random bytes as 64 lower-case hex digits, good once for this key for 30 s.
  std::string issue_ticket(const std::string& key);
  // The key's ready base address (whatever the mark's age) for a live ticket of this key, which
  // is spent; a ticket of another key is left good for its own.
  std::optional<std::string> redeem(const std::string& ticket, const std::string& key);
  // The keys displays asked for in the last 60 s, in byte order.
  std::vector<std::string> wanted();

 private:
  struct Ready {
    std::string base_url;
    Instant marked_at;
  };
  struct Ticket {
    std::string key;
    Instant issued_at;
  };
  Clock clock_;
  util::PoisonMutex<std::map<std::string, Ready>> ready_;
  util::PoisonMutex<std::map<std::string, Instant>> wants_;
  util::PoisonMutex<std::map<std::string, Ticket>> tickets_;
};

// Both registries, as the master holds them beside its engine: built empty, never written to disk,
// each with locks of its own.
class Cameras {
 public:
  FrameCache& frames() { return frames_; }
  LiveRelay& live_streams() { return live_streams_; }

 private:
  FrameCache frames_;
  LiveRelay live_streams_;
};

}  // namespace corvanto::frames
