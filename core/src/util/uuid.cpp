#include "util/uuid.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <cstring>
#include <stdexcept>

#include <pthread.h>

#include <openssl/rand.h>
#include <openssl/sha.h>

namespace corvanto::util {
namespace {

// Drawn from the generator a block at a time: one draw per id costs more than the rest of the id.
// A forked child draws afresh, so parent and child never hand out the same bytes. A fork is told
// by a count the child bumps, not by asking the process id, which is a system call on every id.
std::atomic<unsigned> forks{0};

void count_fork() { forks.fetch_add(1, std::memory_order_relaxed); }

std::array<uint8_t, 16> random_bytes() {
  static const bool watching = pthread_atfork(nullptr, nullptr, count_fork) == 0;
  thread_local std::array<uint8_t, 1024> block{};
  thread_local std::size_t used = block.size();
  thread_local unsigned drawn_at = 0;
  const unsigned now = forks.load(std::memory_order_relaxed);
  if (used == block.size() || drawn_at != now || !watching) {
    if (RAND_bytes(block.data(), static_cast<int>(block.size())) != 1)
      throw std::runtime_error("the system random source failed");
    used = 0;
    drawn_at = now;
  }
  std::array<uint8_t, 16> b{};
  std::memcpy(b.data(), block.data() + used, b.size());
  // Handed-out bytes do not stay in memory.
  std::memset(block.data() + used, 0, b.size());
  used += b.size();
  return b;
}

std::string format(const std::array<uint8_t, 16>& b) {
  static constexpr char hex[] = "0123456789abcdef";
  // Written in place into a string of its final size.
  std::string out(36, '-');
  char* at = out.data();
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
    *at++ = hex[b[i] >> 4];
    *at++ = hex[b[i] & 0x0f];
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

std::string uuid_v5(std::string_view namespace_uuid, std::string_view name) {
  std::string bytes;
  bytes.reserve(16 + name.size());
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int high = -1;
  for (char c : namespace_uuid) {
    if (c == '-') continue;
    int v = nibble(c);
    if (v < 0) throw std::invalid_argument("namespace is not a UUID");
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<char>((high << 4) | v));
      high = -1;
    }
  }
  if (bytes.size() != 16 || high >= 0) throw std::invalid_argument("namespace is not a UUID");
  bytes.append(name);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::array<uint8_t, 16> b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = digest[i];
  b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x50);
  b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
  return format(b);
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace corvanto::util
