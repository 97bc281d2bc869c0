#pragma once
// The front end carried inside the program: every file of the built front end as one
// Brotli-compressed body under its path key, with the SHA-256 sources of its scripts for the
// content-security policy.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::app {

struct AssetEntry {
  std::string_view key;  // "/index.html", "/assets/index-AbCd1234.js"
  std::span<const std::uint8_t> body;
};

struct PageHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;  // one per inline script, in document order
};

struct AssetTable {
  std::span<const AssetEntry> entries;            // sorted by key, byte for byte
  std::span<const std::string_view> script_hashes;  // one per script file, sorted
  std::span<const PageHashes> pages;
};

// A complete Brotli stream's bytes, or none when it is not one.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> body);

class EmbeddedAssets {
 public:
  explicit EmbeddedAssets(AssetTable table) : table_(table) {}

  // The decompressed bytes, or none for an unknown key or a body that does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const AssetEntry> list() const { return table_.entries; }
  // The script hashes, then the page's own.
  std::vector<std::string_view> hashes_for(std::string_view key) const;

 private:
  AssetTable table_;
};

// The assets built into this program.
const EmbeddedAssets& embedded_assets();

// What the scheme handler sends for one request.
struct ServedAsset {
  std::string key;
  std::vector<std::uint8_t> body;
  std::string_view content_type;
  std::optional<std::string> policy;  // the Content-Security-Policy of an HTML page
};

std::string_view content_type_of(std::string_view key);

// Resolves a request path to an asset, falling back to the page shell for a path that names no
// file; none only when even the page shell is missing.
// `window` is the label of the window that asked, whose page's policy it is.
std::optional<ServedAsset> serve_asset(const EmbeddedAssets& assets, std::string_view path,
                                       std::string_view window = {});

}  // namespace corvanto::app
