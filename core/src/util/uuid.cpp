#include "util/uuid.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include <openssl/rand.h>

namespace corvanto::util {
namespace {

std::array<uint8_t, 16> random_bytes() {
  std::array<uint8_t, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
    throw std::runtime_error("the system random source failed");
  return b;
}

std::string format(const std::array<uint8_t, 16>& b) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 0x0f]);
  }
  return out;
}

}  // namespace

std::string uuid_v7() {
  // Ids minted in the same millisecond by this process still sort in minting order: the 12 bits
  // after the version hold a counter that restarts from a random value each new millisecond.
  static std::mutex mutex;
  static uint64_t last_ms = 0;
  static uint16_t counter = 0;

  auto b = random_bytes();
  uint64_t ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  uint16_t seq;
  {
    std::lock_guard lock(mutex);
    if (ms <= last_ms) {
      ms = last_ms;
      if (++counter > 0x0fff) {  // counter exhausted: borrow the next millisecond
        ++ms;
        counter = static_cast<uint16_t>(b[6] & 0x03);
      }
    } else {
      counter = static_cast<uint16_t>(((b[6] << 8) | b[7]) & 0x01ff);  // leave head-room
    }
    last_ms = ms;
    seq = counter;
  }
  for (int i = 0; i < 6; ++i) b[i] = static_cast<uint8_t>(ms >> (40 - 8 * i));
  b[6] = static_cast<uint8_t>(0x70 | ((seq >> 8) & 0x0f));
  b[7] = static_cast<uint8_t>(seq & 0xff);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  return format(b);
}

std::string uuid_v4() {
  auto b = random_bytes();
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  return format(b);
}

}  // namespace corvanto::util
