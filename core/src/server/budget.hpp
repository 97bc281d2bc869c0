#pragma once
// How many refused tokens, and wrong pairing codes, one network address may present: 30 within a
// window of 60 whole seconds. One table for the whole process, so a restart of the LAN side does
// not forgive an address. It holds 4096 addresses; a new one takes the place of those whose window
// is over, else of the oldest that is not shut out, so an address shut out stays so until its time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "util/poison_mutex.hpp"

namespace corvanto::server {

inline constexpr std::uint32_t kRefusalsPerWindow = 30;
inline constexpr std::int64_t kRefusalWindowSeconds = 60;
inline constexpr std::size_t kRefusalAddresses = 4096;

class RefusalBudget {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Without a clock, the steady clock.
  explicit RefusalBudget(Clock now = {});

  // The one table of the process.
  static std::shared_ptr<RefusalBudget> shared();

  // Whether the address (an IP address as text) may still present tokens or codes.
  bool allows(const std::string& address);
  // Counts one refusal.
  void record(const std::string& address);

 private:
  struct Window {
    std::chrono::steady_clock::time_point start;
    std::uint32_t refusals = 0;
  };
  bool window_over(const Window& w, std::chrono::steady_clock::time_point now) const;
  bool blocked(const Window& w, std::chrono::steady_clock::time_point now) const;

  Clock now_;
  util::PoisonMutex<std::unordered_map<std::string, Window>> table_;
};

}  // namespace corvanto::server
