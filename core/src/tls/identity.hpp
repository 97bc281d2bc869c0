#pragma once
// The master's TLS identity: a self-signed certificate and its private key, made once and kept in
// "lan-cert.pem" and "lan-key.pem" in the data folder. Devices know the master by the certificate's
// fingerprint alone, so a new pair orphans every device pinned to the old one: a pair is replaced
// only when a file of it is missing, never because it looks wrong.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvanto::tls {

inline constexpr std::string_view kCertFile = "lan-cert.pem";
inline constexpr std::string_view kKeyFile = "lan-key.pem";

// A failure to read, make or write the identity files; the message is shown as it is.
struct IoError {
  std::string message;
};

// Installs the default cryptographic provider for the whole process, once; later calls change
// nothing.
void install_provider();

// The SHA-256 of DER bytes as 64 lower-case hexadecimal digits.
std::string fingerprint_of_der(std::string_view der);

struct TlsIdentity {
  std::string cert_pem;  // "lan-cert.pem" as read, or as just generated
  std::string key_pem;   // "lan-key.pem" as read, or as just generated
  std::string cert_der;  // the first certificate block's DER bytes

  // Loads the pair when both files exist (the key must belong to the certificate); otherwise
  // generates a new pair and stores it, key first, each through a synced temporary file. First
  // creation is serialised within the process.
  static std::expected<TlsIdentity, IoError> load_or_generate(const std::filesystem::path& data_dir);

  // The SHA-256 of the certificate's DER (not of its PEM text), 64 lower-case hexadecimal digits.
  std::string fingerprint() const { return fingerprint_of_der(cert_der); }
};

}  // namespace corvanto::tls
