#pragma once
// One device waiting to be let in without a code, as the master keeps it in memory.
#include <chrono>
#include <optional>
#include <string>

namespace corvanto::engine {

struct JoinRequest {
  enum class Status { pending, refused, approved };

  std::string id;  // 64 hexadecimal digits, the asking device's handle on its request
  std::string device_name;
  std::string role;
  std::optional<std::string> platform;
  std::optional<std::string> form_factor;
  std::optional<std::string> install_id;
  std::string cert_sha256;
  std::string address;  // the network address it asked from; empty for a caller without one
  Status status = Status::pending;
  std::string grant;  // set once approved
  bool redeemed = false;
  std::optional<bool> personal;  // the approver's answer, when they gave one
  // The moment of the request, replaced by the moment of the answer.
  std::chrono::steady_clock::time_point stamp;
  // Its install id is on a registry row and it proved it holds that row's token.
  bool rejoining = false;
};

}  // namespace corvanto::engine
