#include "assets.hpp"

#include <algorithm>
#include <array>

#include <brotli/decode.h>

#include "app_config.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::app {

namespace {

auto asset_log() { return util::logger("corvanto_pos_lib::assets"); }

std::string percent_decode(std::string_view path) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex(path[i + 1]);
      const int lo = hex(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return util::utf8::lossy(out);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> body) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(body.size());
  std::array<std::uint8_t, 4096> chunk{};
  const std::uint8_t* next_in = body.data();
  std::size_t available_in = body.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A stream cut short asks for more input; anything after its end is not part of it either.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
  auto entries = table_.entries;
  auto at = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (at == entries.end() || at->key != key) return std::nullopt;
  return brotli_decompress(at->body);
}

std::vector<std::string_view> EmbeddedAssets::hashes_for(std::string_view key) const {
  std::vector<std::string_view> hashes(table_.script_hashes.begin(), table_.script_hashes.end());
  for (const PageHashes& page : table_.pages)
    if (page.key == key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  return hashes;
}

std::string_view content_type_of(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},    {".json", "application/json"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"},  {".ttf", "font/ttf"},        {".svg", "image/svg+xml"},
      {".png", "image/png"},   {".ico", "image/x-icon"},    {".webp", "image/webp"},
      {".mp4", "video/mp4"},   {".webm", "video/webm"},     {".txt", "text/plain"},
  };
  for (const auto& [suffix, type] : kTypes)
    if (key.ends_with(suffix)) return type;
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const EmbeddedAssets& assets, std::string_view path, std::string_view window) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) decoded = "index.html";
  const std::string key = decoded.starts_with('/') ? decoded : "/" + decoded;

  std::string found_key = key;
  auto body = assets.get(key);
  for (const std::string& fallback : {key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (body) break;
    asset_log()->debug("asset {} not found; trying {}", found_key, fallback);
    found_key = fallback;
    body = assets.get(fallback);
  }
  if (!body) {
    asset_log()->error("the page shell /index.html is missing from the embedded assets");
    return std::nullopt;
  }
  ServedAsset served{found_key, std::move(*body), content_type_of(found_key), std::nullopt};
  if (found_key.ends_with(".html")) {
    auto policy = config::production_policy(window);
    for (auto& [directive, sources] : policy) {
      if (directive != "script-src") continue;
      const auto hashes = assets.hashes_for(found_key);
      if (!hashes.empty() && std::find(sources.begin(), sources.end(), "'self'") == sources.end())
        sources.insert(sources.begin(), "'self'");
      // Files of identical content (the still-empty language tables) share one hash; a policy
      // names it once.
      for (std::string_view hash : hashes)
        if (std::find(sources.begin(), sources.end(), hash) == sources.end()) sources.emplace_back(hash);
    }
    served.policy = config::policy_text(policy);
  }
  return served;
}

}  // namespace corvanto::app
