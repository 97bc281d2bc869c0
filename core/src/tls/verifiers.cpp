#include "tls/verifiers.hpp"

#include <new>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include "tls/identity.hpp"
#include "util/overloaded.hpp"
#include "util/utf8.hpp"

namespace corvanto::tls {

namespace {

// The schemes every device offers, in this order (RFC 8446 names).
constexpr const char* kSignatureSchemes =
    "ecdsa_secp384r1_sha384:ecdsa_secp256r1_sha256:ed25519:rsa_pss_rsae_sha512:"
    "rsa_pss_rsae_sha384:rsa_pss_rsae_sha256:rsa_pkcs1_sha512:rsa_pkcs1_sha384:rsa_pkcs1_sha256";

// The index of the check an SSL_CTX owns; its free callback ends the check with the context.
int check_index() {
  static const int index = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* held, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<std::shared_ptr<const ServerCertificateCheck>*>(held);
      });
  return index;
}

std::string presented_fingerprint(X509* leaf) {
  unsigned char* der = nullptr;
  const int size = i2d_X509(leaf, &der);
  if (size <= 0) return {};
  std::string fingerprint =
      fingerprint_of_der(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size)));
  OPENSSL_free(der);
  return fingerprint;
}

// Takes the place of OpenSSL's chain verification: only the end-entity certificate counts, and
// the answer is the check's alone (intermediates, names, dates and stapled status are ignored).
int check_server_certificate(X509_STORE_CTX* store, void* arg) {
  const auto& check = *static_cast<const ServerCertificateCheck*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (!leaf) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_UNSPECIFIED);
    return 0;
  }
  return std::visit(
      util::Overloaded{
          [&](const PinnedVerifier& pinned) {
            if (presented_fingerprint(leaf) == pinned.pin_hex) {
              X509_STORE_CTX_set_error(store, X509_V_OK);
              return 1;
            }
            // Read back by refusal_of through the connection's verify result.
            X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
            return 0;
          },
          [&](const RecordingVerifier& recording) {
            recording.seen->put(presented_fingerprint(leaf));
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
          },
          [&](const TrustingVerifier&) {
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
          }},
      check);
}

}  // namespace

std::string describe(const ServerCertificateCheck& check) {
  return std::visit(
      util::Overloaded{
          [](const PinnedVerifier& p) { return fmt::format("PinnedVerifier {{ pin_hex: \"{}\" }}", p.pin_hex); },
          [](const RecordingVerifier& r) {
            const auto seen = r.seen ? r.seen->get() : std::nullopt;
            return fmt::format("RecordingVerifier {{ seen: {} }}",
                               seen ? fmt::format("Some(\"{}\")", *seen) : std::string("None"));
          },
          [](const TrustingVerifier&) { return std::string("TrustingVerifier"); }},
      check);
}

ClientConfig config_with(std::shared_ptr<const ServerCertificateCheck> check) {
  install_provider();
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!ctx) {
    ERR_clear_error();
    throw std::bad_alloc();
  }
  auto* owned = new std::shared_ptr<const ServerCertificateCheck>(check);
  if (SSL_CTX_set_ex_data(ctx.get(), check_index(), owned) != 1) {
    delete owned;
    ERR_clear_error();
    throw std::bad_alloc();
  }
  // TLS 1.3 and 1.2, 1.3 preferred (OpenSSL's default order once 1.2 is the floor).
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  // The scheme list is fixed text OpenSSL knows; it cannot fail short of memory.
  SSL_CTX_set1_sigalgs_list(ctx.get(), kSignatureSchemes);
  // The mode makes a refusal end the handshake; the callback replaces the chain verification.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx.get(), check_server_certificate,
                                   const_cast<ServerCertificateCheck*>(owned->get()));
  ERR_clear_error();
  return ClientConfig(std::move(ctx), std::move(check));
}

ClientConfig pinned_client_config(std::string_view fingerprint) {
  return config_with(std::make_shared<const ServerCertificateCheck>(
      PinnedVerifier{util::utf8::ascii_lower(fingerprint)}));
}

std::pair<ClientConfig, std::shared_ptr<SeenCertificate>> recording_client_config() {
  auto seen = std::make_shared<SeenCertificate>();
  return {config_with(std::make_shared<const ServerCertificateCheck>(RecordingVerifier{seen})), seen};
}

std::optional<std::string> refusal_of(const SSL* ssl) {
  if (SSL_get_verify_result(ssl) == X509_V_ERR_APPLICATION_VERIFICATION)
    return std::string(kPinMismatch);
  return std::nullopt;
}

}  // namespace corvanto::tls
