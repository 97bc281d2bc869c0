#include "updater/signature.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "images/images.hpp"
#include "util/semver.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::updater {

namespace {

constexpr std::string_view kInvalidEncoding = "Invalid encoding in signature data";
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The file's text from its Base64 form, which must decode to UTF-8.
std::expected<std::string, std::string> decoded_text(std::string_view base64_text, std::string_view what) {
  const auto bytes = images::from_base64(util::utf8::trim_ascii(base64_text));
  if (!bytes) return std::unexpected(fmt::format("the {} is not valid Base64 text", what));
  std::string text(bytes->begin(), bytes->end());
  if (!util::utf8::valid(text))
    return std::unexpected(
        fmt::format("the {} \"{}\" cannot be decoded as UTF-8 text", what, util::utf8::lossy(text)));
  return text;
}

// The file's lines without their line ends; a last empty line dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from, std::size_t at) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(at), N, to.begin());
}

bool ed25519_holds(const std::array<std::uint8_t, 32>& key, std::span<const std::uint8_t> signature,
                   std::span<const std::uint8_t> message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 64> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_blake2b512(), nullptr) != 1 ||
      length != digest.size())
    return std::nullopt;
  return digest;
}

}  // namespace

std::expected<PublicKey, std::string> read_public_key(std::string_view base64_text) {
  const auto text = decoded_text(base64_text, "public key");
  if (!text) return std::unexpected(text.error());
  const auto lines = lines_of(*text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::unexpected(std::string(kInvalidEncoding));
  const auto bytes = images::from_base64(lines[1]);
  if (!bytes || bytes->size() != 42) return std::unexpected(std::string(kInvalidEncoding));
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("Unexpected signature algorithm");
  PublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.key, *bytes, 10);
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view base64_text) {
  const auto text = decoded_text(base64_text, "signature");
  if (!text) return std::unexpected(text.error());
  const auto lines = lines_of(*text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected(std::string(kInvalidEncoding));
  const auto bytes = images::from_base64(lines[1]);
  if (!bytes || bytes->size() != 74) return std::unexpected(std::string(kInvalidEncoding));
  Signature sig;
  if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D')
    sig.prehashed = true;
  else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd')
    sig.prehashed = false;
  else
    return std::unexpected("This signature algorithm is not supported by this implementation");
  copy_into(sig.key_id, *bytes, 2);
  copy_into(sig.signature, *bytes, 10);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  const auto global = images::from_base64(lines[3]);
  if (!global || global->size() != 64) return std::unexpected(std::string(kInvalidEncoding));
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& sig,
                                        std::span<const std::uint8_t> package) {
  if (sig.key_id != key.key_id)
    return std::unexpected("The signature was created with a different key than the one provided");
  bool holds = false;
  if (sig.prehashed) {
    const auto digest = blake2b512(package);
    holds = digest && ed25519_holds(key.key, sig.signature, *digest);
  } else {
    holds = ed25519_holds(key.key, sig.signature, package);
  }
  // The global signature binds the trusted comment (and with it the signed version) to the
  // package's signature.
  std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (!holds || !ed25519_holds(key.key, sig.global_signature, signed_comment))
    return std::unexpected("The signature verification failed");
  return {};
}

std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced) {
  std::optional<std::string_view> signed_text;
  for (std::size_t start = 0; start <= trusted_comment.size();) {
    const auto tab = trusted_comment.find('\t', start);
    const auto field = trusted_comment.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (field.starts_with("version:")) {
      signed_text = field.substr(8);
      break;
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // A release always names its version: without one, an old signed package could be offered as
  // any version at all.
  if (!signed_text)
    return std::unexpected(std::string(
        "The update's signature names no version in its trusted comment, so it cannot be matched to the version "
        "the update endpoint announced."));
  const auto a = util::parse_semver(util::without_v(*signed_text));
  const auto b = util::parse_semver(util::without_v(announced));
  const bool same = a && b ? *a == *b : *signed_text == announced;
  if (same) return {};
  return std::unexpected(fmt::format(
      "The update was signed for version {} but the update endpoint announced version {}. The endpoint "
      "response may have been tampered with to force installing a different release.",
      *signed_text, announced));
}

std::expected<void, std::string> verify_package(std::string_view pubkey_text, std::string_view signature_text,
                                                std::span<const std::uint8_t> package,
                                                std::string_view announced_version) {
  const auto key = read_public_key(pubkey_text);
  if (!key) return std::unexpected(key.error());
  const auto sig = read_signature(signature_text);
  if (!sig) return std::unexpected(sig.error());
  if (auto ok = verify(*key, *sig, package); !ok) return ok;
  return check_signed_version(sig->trusted_comment, announced_version);
}

}  // namespace corvanto::app::updater
