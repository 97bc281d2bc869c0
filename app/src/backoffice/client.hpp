#pragma once
// The venue's back office as the master reaches it: protocol 2 over HTTPS (plain http only to
// this machine's loopback names, which the test fake uses), one request per call, no redirect
// followed, no retry. The back end alone holds the pairing and its credential, in the secret
// file; a page asks the back end to send what it builds and never sees the credential.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvanto::app::backoffice {

using Json = nlohmann::json;

inline constexpr std::string_view kProtocol = "2.3.0";
inline constexpr std::string_view kPathPrefix = "/v2/";
// The secret file's key of the pairing record.
inline constexpr const char* kPairingKey = "sync_credential";
inline constexpr std::string_view kNotHttps = "The address has to start with https://.";

// The typed address trimmed and without a trailing "/", when it is https or plain http to
// "localhost", "127.0.0.1" or "[::1]"; else kNotHttps.
std::expected<std::string, std::string> base_address(std::string_view typed);
// The host (and port) of an address, as the tab shows it; its origin as a page's URL names it.
std::string host_of(std::string_view base);
std::string origin_of(std::string_view base);

// What pairing left behind, kept whole in the secret file; the marks of the last pull ride with it.
struct Pairing {
  std::string base_url;
  std::string credential;
  std::optional<std::string> connection_id;
  std::optional<std::string> connection_name;
  std::optional<std::string> venue_name;
  // Of the last pull: the connection it answered as when another, the served version, the
  // normalised capabilities and the purchasing scope.
  std::optional<std::string> connection_mismatch;
  std::optional<std::string> api_version;
  Json capabilities = Json::object();
  std::optional<std::string> purchasing_scope;

  Json to_json() const;
  static std::optional<Pairing> from_json(const Json& stored);
};

struct Reply {
  long status = 0;
  std::string body;
  std::optional<std::string> etag;
  std::string content_type;
  bool ok() const { return status >= 200 && status < 300; }
  // The parsed body, or a discarded value when it is not JSON.
  Json json() const;
};

struct Request {
  std::string method;
  std::string path;  // starts with "/v2/"
  std::optional<std::string> body;
  std::optional<std::string> etag;
  // Less than the usual wait, for an answer someone at the till is waiting for.
  std::optional<long> limit_ms;
};

class Client {
 public:
  Client(std::string base, std::optional<std::string> credential);
  // The answer, or the network failure's message.
  std::expected<Reply, std::string> send(const Request& request) const;
  const std::string& base() const { return base_; }

 private:
  std::string base_;
  std::optional<std::string> credential_;
};

// "error.code" of a failed answer's body, else "HTTP_" + the status.
std::string error_code(const Reply& reply);
// The reason of a failed answer: the code, then ": " and the error's message when it has one;
// "HTTP_" + the status when the body is not JSON.
std::string answer_reason(const Reply& reply);

// Pairing: the protocol probe, then the code. The credential and the venue identity
// {name, installationId, connectionId, connectionName, venueId, brands}.
struct Paired {
  std::string credential;
  std::optional<std::string> connection_id;
  std::optional<std::string> connection_name;
  nlohmann::ordered_json venue_identity;
};
std::expected<Paired, std::string> pair(const Client& client, std::string_view code);

// The served configuration checked in its fixed order ("config: SCHEMA_MISMATCH — " + the first
// fault) and normalised.
std::expected<Json, std::string> normalise_config(const Json& served);
Json normalise_capabilities(const Json& served);
Json normalise_brand(const Json& served);

// A read that must succeed, by what it reads ("config", "staff", "catalog", "label style"): a 401
// is the credential-refused text; any other failure what + ": " + the code.
std::string read_failure(std::string_view what, const Reply& reply);
inline constexpr std::string_view kCredentialRefused = " — this terminal's credential was refused";

}  // namespace corvanto::app::backoffice
