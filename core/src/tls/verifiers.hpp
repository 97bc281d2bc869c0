#pragma once
// How a device checks the master's certificate. The master has no certificate from an authority:
// its identity is the fingerprint of its self-signed certificate, so no check here looks at host
// names, validity dates or issuers. The handshake signature is still OpenSSL's own check against
// the presented certificate's key, so a server without that key fails under every check.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <openssl/ssl.h>

#include "util/poison_mutex.hpp"

namespace corvanto::tls {

inline constexpr std::string_view kPinMismatch =
    "master certificate does not match the pinned identity — if the master was reset, re-pair "
    "this device";

// The fingerprint of the last certificate a recording check saw, shared with its caller.
class SeenCertificate {
 public:
  std::optional<std::string> get() const { return *slot_.lock(); }
  void put(std::string fingerprint) { *slot_.lock() = std::move(fingerprint); }

 private:
  mutable util::PoisonMutex<std::optional<std::string>> slot_{
      util::LockRecovery{"seen certificate lock", "corvanto_pos_core::tls"}};
};

// Once a device knows the master: only a certificate with exactly this fingerprint.
struct PinnedVerifier {
  std::string pin_hex;
};
// First contact: any certificate, its fingerprint handed back in `seen`.
struct RecordingVerifier {
  std::shared_ptr<SeenCertificate> seen;
};
// No fingerprint known yet: any certificate.
struct TrustingVerifier {};

using ServerCertificateCheck = std::variant<PinnedVerifier, RecordingVerifier, TrustingVerifier>;

// "PinnedVerifier { pin_hex: \"…\" }", "RecordingVerifier { seen: … }", "TrustingVerifier".
std::string describe(const ServerCertificateCheck& check);

// A TLS client configuration: TLS 1.3 preferred, 1.2 allowed, no client certificate, the
// signature schemes in the one order every device offers, and the check, which the SSL_CTX itself
// keeps alive (it outlives this handle when OpenSSL holds more references to it).
class ClientConfig {
 public:
  SSL_CTX* native() const { return ctx_.get(); }
  const ServerCertificateCheck& check() const { return *check_; }

 private:
  friend ClientConfig config_with(std::shared_ptr<const ServerCertificateCheck>);
  ClientConfig(std::shared_ptr<SSL_CTX> ctx, std::shared_ptr<const ServerCertificateCheck> check)
      : ctx_(std::move(ctx)), check_(std::move(check)) {}
  std::shared_ptr<SSL_CTX> ctx_;
  std::shared_ptr<const ServerCertificateCheck> check_;
};

// OpenSSL fails to make a context only when memory runs out, which is thrown as std::bad_alloc.
ClientConfig config_with(std::shared_ptr<const ServerCertificateCheck> check);
// The pin with A to Z lowered; any other character is kept, so a malformed pin matches nothing.
ClientConfig pinned_client_config(std::string_view fingerprint);
// The configuration and the slot its check fills, empty until a handshake.
std::pair<ClientConfig, std::shared_ptr<SeenCertificate>> recording_client_config();

// Why the configuration's check refused a failed handshake's certificate (the pin mismatch);
// none when the check did not refuse it and the failure is OpenSSL's own.
std::optional<std::string> refusal_of(const SSL* ssl);

}  // namespace corvanto::tls
