#include "tls/identity.hpp"

#include <sys/stat.h>

#include <memory>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "util/digest.hpp"
#include "util/text_file.hpp"

namespace corvanto::tls {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHostName = "corvanto-master";
// RFC 5280 wants UTCTime up to 2049 and GeneralizedTime from 2050; ASN1_TIME_set_string_X509
// picks the form by the year.
constexpr const char* kNotBefore = "20000101000000Z";
constexpr const char* kNotAfter = "99990101000000Z";

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Freer<GENERAL_NAMES, GENERAL_NAMES_free>>;

// The oldest error OpenSSL queued, or the step's own words when it queued none; the queue is left
// empty for the next caller.
std::string openssl_failure(std::string_view step) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(step);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(step) + ": " + text;
}

std::string pem_of(Bio& bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

IoError generator_failure(std::string_view step) { return IoError{openssl_failure(step)}; }

struct Generated {
  std::string cert_pem;
  std::string key_pem;
  std::string cert_der;
};

std::expected<Generated, IoError> generate_pair() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) return std::unexpected(generator_failure("could not make a P-256 key"));

  Cert cert(X509_new());
  if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1)
    return std::unexpected(generator_failure("could not make a certificate"));
  // A random positive serial: peers do not read it, but two masters should not share one.
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1)
    return std::unexpected(generator_failure("could not draw a serial number"));
  serial[0] &= 0x7f;
  BIGNUM* serial_bn = BN_bin2bn(serial, sizeof serial, nullptr);
  const bool serial_set =
      serial_bn && BN_to_ASN1_INTEGER(serial_bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(serial_bn);
  if (!serial_set) return std::unexpected(generator_failure("could not set the serial number"));

  X509_NAME* subject = X509_get_subject_name(cert.get());
  if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(kHostName.data()),
                                 static_cast<int>(kHostName.size()), -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), subject) != 1)
    return std::unexpected(generator_failure("could not name the certificate"));
  if (ASN1_TIME_set_string_X509(X509_getm_notBefore(cert.get()), kNotBefore) != 1 ||
      ASN1_TIME_set_string_X509(X509_getm_notAfter(cert.get()), kNotAfter) != 1)
    return std::unexpected(generator_failure("could not set the validity"));
  if (X509_set_pubkey(cert.get(), key.get()) != 1)
    return std::unexpected(generator_failure("could not set the public key"));

  Names names(GENERAL_NAMES_new());
  GENERAL_NAME* dns = GENERAL_NAME_new();
  ASN1_IA5STRING* text = ASN1_IA5STRING_new();
  if (!names || !dns || !text ||
      ASN1_STRING_set(text, kHostName.data(), static_cast<int>(kHostName.size())) != 1) {
    GENERAL_NAME_free(dns);
    ASN1_IA5STRING_free(text);
    return std::unexpected(generator_failure("could not make the subject alternative name"));
  }
  GENERAL_NAME_set0_value(dns, GEN_DNS, text);
  if (sk_GENERAL_NAME_push(names.get(), dns) == 0) {
    GENERAL_NAME_free(dns);
    return std::unexpected(generator_failure("could not make the subject alternative name"));
  }
  if (X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) != 1)
    return std::unexpected(generator_failure("could not add the subject alternative name"));

  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
    return std::unexpected(generator_failure("could not sign the certificate"));

  // PEM_write_bio_* write Base64 in lines of 64 characters ended by a line feed; the key as an
  // unencrypted PKCS#8 block.
  Bio cert_out(BIO_new(BIO_s_mem()));
  Bio key_out(BIO_new(BIO_s_mem()));
  if (!cert_out || !key_out || PEM_write_bio_X509(cert_out.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return std::unexpected(generator_failure("could not encode the pair"));

  unsigned char* der = nullptr;
  const int der_size = i2d_X509(cert.get(), &der);
  if (der_size <= 0) return std::unexpected(generator_failure("could not encode the certificate"));
  std::string der_bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(der_size));
  OPENSSL_free(der);
  return Generated{pem_of(cert_out), pem_of(key_out), std::move(der_bytes)};
}

// The DER of the first certificate block; other blocks before it are passed over, text outside
// blocks is ignored, and the end of the text or a malformed block before a certificate is none.
std::optional<std::string> first_certificate_der(std::string_view pem) {
  Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!in) return std::nullopt;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    if (PEM_read_bio(in.get(), &name, &header, &data, &size) != 1) {
      ERR_clear_error();
      return std::nullopt;
    }
    const bool certificate = std::string_view(name) == "CERTIFICATE";
    std::optional<std::string> der;
    // A block whose bytes are no X.509 certificate is as malformed as bad Base64.
    const unsigned char* p = data;
    if (certificate && Cert(d2i_X509(nullptr, &p, size)) && p == data + size)
      der.emplace(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    ERR_clear_error();
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (certificate) return der;
  }
}

// Whether the key text holds the private key of the certificate. A pair that does not belong
// together would fail every handshake while looking healthy to the master.
bool key_belongs(std::string_view cert_der, std::string_view key_pem) {
  const auto* p = reinterpret_cast<const unsigned char*>(cert_der.data());
  Cert cert(d2i_X509(nullptr, &p, static_cast<long>(cert_der.size())));
  Bio in(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())));
  Key key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
  const bool belongs = cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
  ERR_clear_error();
  return belongs;
}

std::expected<void, IoError> store(const fs::path& target, std::string_view text) {
  fs::path temp = target;
  temp += ".tmp";
  // Both files are the master's alone; the key must never be readable by others, not even while
  // it is being written.
  auto written = util::replace_file(target, temp, text, 0600);
  if (!written) return std::unexpected(IoError{std::move(written).error()});
  return {};
}

bool status_readable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::mutex& creation_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void install_provider() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loading fails only when a provider cannot be found; OpenSSL then falls back to its own
    // default, which is what is wanted.
    if (!OSSL_PROVIDER_available(nullptr, "default")) OSSL_PROVIDER_load(nullptr, "default");
    ERR_clear_error();
  });
}

std::string fingerprint_of_der(std::string_view der) { return util::sha256_hex(der); }

std::expected<TlsIdentity, IoError> TlsIdentity::load_or_generate(const fs::path& data_dir) {
  install_provider();
  const fs::path cert_path = data_dir / std::string(kCertFile);
  const fs::path key_path = data_dir / std::string(kKeyFile);
  // Two first starts at once would each write a pair, and the files could end up from different
  // pairs.
  std::lock_guard serialised(creation_lock());

  if (status_readable(cert_path) && status_readable(key_path)) {
    auto cert_pem = util::read_text_file(cert_path);
    if (!cert_pem) return std::unexpected(IoError{std::move(cert_pem).error()});
    auto key_pem = util::read_text_file(key_path);
    if (!key_pem) return std::unexpected(IoError{std::move(key_pem).error()});
    auto der = first_certificate_der(*cert_pem);
    if (!der) return std::unexpected(IoError{"lan-cert.pem holds no certificate"});
    if (!key_belongs(*der, *key_pem))
      return std::unexpected(IoError{"lan-key.pem does not belong to lan-cert.pem"});
    return TlsIdentity{std::move(*cert_pem), std::move(*key_pem), std::move(*der)};
  }

  auto pair = generate_pair();
  if (!pair) return std::unexpected(std::move(pair).error());
  // Key first, so that a certificate is never on disk before the key it was made for.
  if (auto stored = store(key_path, pair->key_pem); !stored) return std::unexpected(stored.error());
  if (auto stored = store(cert_path, pair->cert_pem); !stored)
    return std::unexpected(stored.error());
  return TlsIdentity{std::move(pair->cert_pem), std::move(pair->key_pem), std::move(pair->cert_der)};
}

}  // namespace corvanto::tls
