#pragma once
// The master's one pairing slot. It lives in memory only: a restart forgets the live code.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace corvanto::engine {

struct PairingCode {
  std::string code;                           // six decimal digits
  std::optional<std::string> actor_staff_id;  // an assistant's code: the person it acts for
  std::chrono::steady_clock::time_point expires_at;
};

struct PairingState {
  std::optional<PairingCode> live;
  // Wrong, expired or absent codes offered since the last minting or successful use, by the
  // address they came from: one guesser withdraws the code from itself, not from the venue.
  std::map<std::string, std::uint32_t, std::less<>> wrong_attempts;
};

}  // namespace corvanto::engine
