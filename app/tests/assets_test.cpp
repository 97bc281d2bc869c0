// The embedded front end as the scheme handler serves it, checked against the dist folder the
// build embedded, and the fallbacks over a small table of our own.
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "assets.hpp"

namespace assets_test {

namespace app = corvanto::app;
namespace fs = std::filesystem;

const fs::path kDist = CORVANTO_WEB_DIST;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string sha256_source_of(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char base64[64];
  EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

// The sources of one directive of a policy text.
std::vector<std::string> sources_of(const std::string& policy, std::string_view directive) {
  std::vector<std::string> sources;
  std::istringstream parts(policy);
  std::string part;
  while (std::getline(parts, part, ';')) {
    std::istringstream words(part);
    std::string name, word;
    words >> name;
    if (name != directive) continue;
    while (words >> word) sources.push_back(word);
  }
  return sources;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(EmbeddedAssets, ServeThePageShellWithOneHashPerScript) {
  const auto& assets = app::embedded_assets();
  std::set<std::string> script_files;
  std::size_t inline_scripts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kDist))
    if (entry.path().extension() == ".js") script_files.insert(sha256_source_of(file_text(entry.path())));
  const std::string index = file_text(kDist / "index.html");
  for (std::size_t at = 0; (at = index.find("<script", at)) != std::string::npos; ++at)
    if (index.substr(at, index.find('>', at) - at).find(" src=") == std::string::npos) ++inline_scripts;
  ASSERT_FALSE(script_files.empty());

  for (const char* path : {"/", "", "/orders/12", "/settings/devices/", "/index.html"}) {
    auto served = app::serve_asset(assets, path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->key, "/index.html") << path;
    EXPECT_EQ(served->content_type, "text/html");
    EXPECT_EQ(text_of(served->body), index);
    ASSERT_TRUE(served->policy) << path;
    const auto scripts = sources_of(*served->policy, "script-src");
    ASSERT_FALSE(scripts.empty());
    EXPECT_EQ(scripts[0], "'self'");
    std::set<std::string> hashes(scripts.begin() + 1, scripts.end());
    EXPECT_EQ(hashes.size(), scripts.size() - 1) << "a hash given twice";
    EXPECT_EQ(hashes.size(), script_files.size() + inline_scripts);
    for (const auto& file_hash : script_files) EXPECT_TRUE(hashes.contains(file_hash)) << file_hash;
    EXPECT_EQ(sources_of(*served->policy, "style-src"),
              (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(sources_of(*served->policy, "object-src"), (std::vector<std::string>{"'none'"}));
  }
  // Each window connects only where it needs: the camera views' windows to their relay on
  // 127.0.0.1, every other window (one the shell cannot name too) to no loopback port at all.
  const auto connect_of = [&](std::string_view window) {
    return sources_of(*app::serve_asset(assets, "/", window)->policy, "connect-src");
  };
  const std::vector<std::string> own = {"'self'", "ipc:", "http://ipc.localhost"};
  auto cameras = own;
  cameras.emplace_back("ws://127.0.0.1:*");
  for (const char* window : {"main", "display-cameras"}) EXPECT_EQ(connect_of(window), cameras) << window;
  for (const char* window : {"kds", "display-order", "display-pickup", "kiosk", "kiosk-preview", "", "mainx", "my-window"})
    EXPECT_EQ(connect_of(window), own) << window;
}

TEST(EmbeddedAssets, ServeFilesWithTheirTypesAndNoPolicy) {
  const auto& assets = app::embedded_assets();
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".html") continue;
    const std::string key = "/" + fs::relative(entry.path(), kDist).generic_string();
    for (const std::string& path : {key, key + "/"}) {
      auto served = app::serve_asset(assets, path);
      ASSERT_TRUE(served) << path;
      EXPECT_EQ(served->key, key);
      EXPECT_EQ(text_of(served->body), file_text(entry.path()));
      EXPECT_FALSE(served->policy) << path;
    }
  }
  EXPECT_EQ(app::content_type_of("/assets/index-AbCd1234.js"), "text/javascript");
  EXPECT_EQ(app::content_type_of("/assets/manrope-latin-400-normal-AbCd1234.woff2"), "font/woff2");
  EXPECT_EQ(app::content_type_of("/assets/FiraGO-Regular-AbCd1234.ttf"), "font/ttf");
  EXPECT_EQ(app::content_type_of("/assets/index-AbCd1234.css"), "text/css");
  EXPECT_EQ(app::content_type_of("/assets/splash-AbCd1234.svg"), "image/svg+xml");
}

// Every body is a plain Brotli stream: the Debian tool decompresses it to the dist file.
TEST(EmbeddedAssets, BodiesDecompressWithTheBrotliTool) {
  app_test::ScratchDir scratch;
  std::size_t checked = 0;
  for (const auto& entry : app::embedded_assets().list()) {
    const fs::path compressed = scratch.path() / "body.br";
    std::ofstream(compressed, std::ios::binary)
        .write(reinterpret_cast<const char*>(entry.body.data()), static_cast<std::streamsize>(entry.body.size()));
    const std::string command = "brotli -d -c '" + compressed.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    ASSERT_EQ(::pclose(pipe), 0) << entry.key;
    EXPECT_EQ(out, file_text(kDist / std::string(entry.key.substr(1)))) << entry.key;
    ++checked;
  }
  EXPECT_GT(checked, 1u);
}

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, FallBackThroughPagesAndSkipBrokenBodies) {
  const auto shell = brotli("<p>shell</p>");
  const auto about = brotli("<p>about</p>");
  const auto settings = brotli("<p>settings</p>");
  const auto module = brotli("export const x = 1;");
  auto cut = brotli("export const y = 2; // long enough to be cut");
  cut.resize(cut.size() / 2);
  const app::AssetEntry entries[] = {
      {"/about.html", about},           {"/assets/a b-AbCd1234.js", module},
      {"/assets/cut-AbCd1234.js", cut}, {"/index.html", shell},
      {"/settings/index.html", settings},
  };
  const app::EmbeddedAssets assets(app::AssetTable{entries, {}, {}});
  struct Case {
    const char* path;
    const char* key;
  };
  const Case cases[] = {
      {"/about", "/about.html"},
      {"/settings", "/settings/index.html"},
      {"/assets/a%20b-AbCd1234.js", "/assets/a b-AbCd1234.js"},
      {"/assets/cut-AbCd1234.js", "/index.html"},  // a body that does not decompress counts as absent
      {"/ABOUT", "/index.html"},
  };
  for (const Case& c : cases) {
    auto served = app::serve_asset(assets, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
  }
  EXPECT_FALSE(assets.get("/assets/cut-AbCd1234.js"));

  const app::AssetEntry no_shell[] = {{"/about.html", about}};
  EXPECT_FALSE(app::serve_asset(app::EmbeddedAssets(app::AssetTable{no_shell, {}, {}}), "/x"));
}

}  // namespace assets_test
