#include "util/digest.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace corvanto::util {

std::string sha256_hex(std::string_view bytes) {
  // Fetched once: the one-shot SHA256() looks the algorithm up again on every call.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  if (!sha256 || EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, sha256, nullptr) != 1)
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string hex_lower(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 0x0f]);
  }
  return out;
}

}  // namespace corvanto::util
