#include "util/digest.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace corvanto::util {

std::string sha256_hex(std::string_view bytes) {
  // Fetched once: the one-shot SHA256() looks the algorithm up again on every call. The context is
  // kept per thread too: making and freeing one per call cost a tenth of hashing a command.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  struct Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
  };
  thread_local const Context kept;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  if (!sha256 || !kept.ctx || EVP_DigestInit_ex(kept.ctx, sha256, nullptr) != 1 ||
      EVP_DigestUpdate(kept.ctx, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(kept.ctx, digest, &length) != 1)
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string hex_lower(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  // Sized once and written in place: a push per digit cost more than the digest's last block.
  std::string out(2 * bytes.size(), '\0');
  char* at = out.data();
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    *at++ = hex[b >> 4];
    *at++ = hex[b & 0x0f];
  }
  return out;
}

}  // namespace corvanto::util
