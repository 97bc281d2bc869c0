#pragma once
// The sign-in of a shelf-label connection to the cloud label service, done by the back end so
// that the password never reaches a page: the service's public key is fetched, the password is
// encrypted under it (RSAES-PKCS1-v1_5) and the login posted through the relay. The page gets
// only the session token and the merchant id.
#include <expected>
#include <string>

#include "records/codec.hpp"

namespace corvanto::app::shelf_labels {

// The wire forms of the cloud label service's login.
inline constexpr std::string_view kPublicKeyPath = "/zk/user/getErpPublicKey";
inline constexpr std::string_view kLoginPath = "/zk/user/login";
inline constexpr int kLoginType = 3;
inline constexpr std::uint32_t kCloudLimitMs = 30000;

inline constexpr std::string_view kMovedSincePassword =
    "the label system's address or account changed since its password was set — type the password again";

struct CloudSession {
  std::string token;
  records::Json merchant_id;  // as the service gives it (a number)
  bool operator==(const CloudSession&) const = default;
};

constexpr auto describe(records::Tag<CloudSession>) {
  using namespace records;
  return record<CloudSession>("ShelfLabelCloudSession", skip_unknown, field("token", &CloudSession::token),
                              field("merchantId", &CloudSession::merchant_id));
}

// Why a login failed, as the label service classifies a connection's problem: "misconfigured",
// "refused" (the service said no) or "unreachable"; `message` is the sentence staff read.
struct LoginFailure {
  std::string problem;
  std::string message;
};

// Where to sign in and with what. The password was set for `bound_server` and `bound_account`.
struct LoginRequest {
  std::string server;  // trimmed, without trailing "/"
  std::string account;
  std::string password;
  std::string bound_server;
  std::string bound_account;
};

std::expected<CloudSession, LoginFailure> log_in(const LoginRequest& request);

// The password encrypted under a Base64 DER SubjectPublicKeyInfo, in Base64; "not an RSA public
// key" or "message too long for the key" otherwise.
std::expected<std::string, std::string> encrypt_password(std::string_view key_base64, std::string_view password);

}  // namespace corvanto::app::shelf_labels
