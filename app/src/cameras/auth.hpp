#pragma once
// Answering a camera's Basic or Digest challenge, for HTTP and RTSP alike. Credentials are never
// sent up front: only a 401's challenges are read, and the second attempt carries the answer.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvanto::camera_auth {

struct BasicChallenge {
  bool operator==(const BasicChallenge&) const = default;
};
struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::optional<std::string> opaque;
  std::optional<std::string> algorithm;  // echoed only; the answer is always plain MD5
  std::optional<std::string> qop;        // raw, possibly a list
  bool operator==(const DigestChallenge&) const = default;
};
using Challenge = std::variant<BasicChallenge, DigestChallenge>;

// Digest wins over Basic whatever their order; the first Digest value wins.
std::optional<Challenge> parse_challenge(const std::vector<std::string>& values);
std::string authorization(const Challenge& challenge, std::string_view username,
                          std::string_view password, std::string_view method, std::string_view uri);
std::string md5_hex(std::string_view bytes);
// 16 hex digits from the clock and a process-wide counter, so two made at once still differ.
std::string client_nonce();

}  // namespace corvanto::camera_auth
