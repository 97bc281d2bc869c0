/*
 * Signs in to the label service in two calls: a GET for its RSA public key, then a POST of the
 * account with the password encrypted under that key. Both go through one helper that sorts
 * transport errors, HTTP statuses and the service's own success flag into a LoginFailure, which
 * log_in passes on unchanged. The key is fetched anew for each login and nothing is kept between
 * logins.
 */
#include "shelf_labels/cloud_login.hpp"

#include <memory>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "email/relay.hpp"
#include "images/images.hpp"

namespace corvanto::app::shelf_labels {

namespace {

using Json = records::Json;

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

std::string host_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
    return "the label system";
  // Copied before curl_free, as curl allocated the buffer.
  std::string out = host;
  curl_free(host);
  return out;
}

LoginFailure unreachable(std::string message) { return {"unreachable", std::move(message)}; }

// One call of the service: its `data`, or why not.
std::expected<Json, LoginFailure> call(const std::string& server, std::string method, std::string_view path,
                                       std::optional<Json> body) {
  email::EmailHttpRequest request;
  request.url = server + std::string(path);
  request.method = std::move(method);
  request.headers = {{"Language", "en"}};
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = body->dump();
  }
  request.timeout_ms = kCloudLimitMs;
  auto answer = email::request(request, std::nullopt, nullptr, outbound::rows::kLabelCloud);
  if (!answer) return std::unexpected(unreachable("could not reach " + host_of(server)));
  if (answer->status < 200 || answer->status > 299) {
    std::string text = fmt::format("HTTP {}", answer->status);
    // A 5xx is the service being down; any other status is its answer to this login.
    return std::unexpected(LoginFailure{answer->status >= 500 ? "unreachable" : "refused", std::move(text)});
  }
  // Parsing without exceptions gives a discarded value on bad input, which is not an object and so
  // fails the next check, as does valid JSON such as a bare array.
  const Json parsed = Json::parse(answer->body, nullptr, false);
  if (!parsed.is_object()) return std::unexpected(LoginFailure{"unknown", "the label system's answer is not JSON"});
  // A 2xx status is not enough: the body must also say success, and a missing flag counts as
  // false.
  if (parsed.value("success", false) != true) {
    const Json code = parsed.contains("code") ? parsed["code"] : Json(nullptr);
    // Without a usable message the code stands in as JSON text: 1001 gives "code 1001", and a
    // missing code gives "code null".
    std::string message = parsed.contains("message") && parsed["message"].is_string() && !parsed["message"].get<std::string>().empty()
                              ? parsed["message"].get<std::string>()
                              : "code " + code.dump();
    return std::unexpected(LoginFailure{"refused", std::move(message)});
  }
  // Success without data comes back as null; log_in checks the type of what it gets, so null ends
  // there as a refusal.
  return parsed.contains("data") ? parsed["data"] : Json(nullptr);
}

}  // namespace

std::expected<std::string, std::string> encrypt_password(std::string_view key_base64, std::string_view password) {
  const std::string not_rsa = "not an RSA public key";
  auto der = images::from_base64(key_base64);
  if (!der || der->empty()) return std::unexpected(not_rsa);
  // d2i_PUBKEY advances the pointer it is given, so it gets a copy and the buffer's own start
  // stays untouched.
  const unsigned char* at = der->data();
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(d2i_PUBKEY(nullptr, &at, static_cast<long>(der->size())));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return std::unexpected(not_rsa);
  // PKCS #1 v1.5 padding takes 11 bytes of the modulus.
  const int room = EVP_PKEY_get_size(key.get()) - 11;
  // Counted in bytes, not characters: a 2048-bit key has a 256-byte modulus and leaves 245 bytes,
  // so a password of 246 is turned away here.
  if (static_cast<int>(password.size()) > room) return std::unexpected(std::string("message too long for the key"));
  std::unique_ptr<EVP_PKEY_CTX, ContextDeleter> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
    return std::unexpected(not_rsa);
  const auto* plain = reinterpret_cast<const unsigned char*>(password.data());
  std::size_t size = 0;
  // With no output buffer this call only reports the largest size the result can have; the second
  // call encrypts and sets the actual size, to which the buffer is then cut.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, plain, password.size()) <= 0) return std::unexpected(not_rsa);
  std::vector<std::uint8_t> sealed(size);
  if (EVP_PKEY_encrypt(ctx.get(), sealed.data(), &size, plain, password.size()) <= 0)
    return std::unexpected(std::string("message too long for the key"));
  sealed.resize(size);
  return images::to_base64(sealed);
}

std::expected<CloudSession, LoginFailure> log_in(const LoginRequest& request) {
  if (request.server.empty() || request.account.empty() || request.password.empty())
    return std::unexpected(LoginFailure{"misconfigured", "the label system's server, account or password is missing"});
  // Checked before anything is sent: the key of another server would read the password.
  if (request.server != request.bound_server || request.account != request.bound_account)
    return std::unexpected(LoginFailure{"misconfigured", std::string(kMovedSincePassword)});
  auto key = call(request.server, "GET", kPublicKeyPath, std::nullopt);
  if (!key) return std::unexpected(std::move(key.error()));
  if (!key->is_string()) return std::unexpected(LoginFailure{"refused", "not an RSA public key"});
  auto sealed = encrypt_password(key->get<std::string>(), request.password);
  // Covers a key that cannot be used as well as a password too long for it; the message tells them
  // apart.
  if (!sealed) return std::unexpected(LoginFailure{"misconfigured", std::move(sealed.error())});
  const Json body = {{"account", request.account}, {"password", *sealed}, {"loginType", kLoginType}};
  auto data = call(request.server, "POST", kLoginPath, body);
  if (!data) return std::unexpected(std::move(data.error()));
  if (!data->is_object() || !data->contains("token") || !(*data)["token"].is_string())
    return std::unexpected(LoginFailure{"refused", "the label system gave no session"});
  Json merchant = nullptr;
  // The merchant id is optional: without a currentUser object or its merchantId the login still
  // succeeds, with null in its place. Only the token is required.
  if (data->contains("currentUser") && (*data)["currentUser"].is_object())
    merchant = (*data)["currentUser"].value("merchantId", Json(nullptr));
  return CloudSession{(*data)["token"].get<std::string>(), std::move(merchant)};
}

}  // namespace corvanto::app::shelf_labels
