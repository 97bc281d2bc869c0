// Build step: turns the built front end (a dist folder) into the program's embedded assets.
//
//   corvanto_embed_assets DIST OUTDIR [QUALITY]
//
// Writes OUTDIR/assets.bin (every file as one Brotli stream with a 22-bit window, one after the
// other), OUTDIR/assets_blob.S (which carries assets.bin into the program) and
// OUTDIR/assets_index.cpp (keys, body positions and the scripts' SHA-256 sources).
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as they are, which the hashes and body lengths depend on. A
// file that cannot be opened reads as empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes only when the content changed, so that the program is not relinked for nothing.
void write_file(const fs::path& path, const std::string& content) {
  // The existence check matters for empty content: read_file() returns an empty string for a
  // missing file too, so without it an empty file would never be created.
  if (fs::exists(path) && read_file(path) == content) return;
  std::ofstream(path, std::ios::binary) << content;
}

std::string compress(const std::string& data, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 1024);
  // Goes in as the room available and comes back as the length actually written, which cuts the
  // result to size.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// Gives a script's hash in the form a Content-Security-Policy expects, single quotes included. The
// 32 digest bytes become 44 base64 characters and a closing zero byte, which fits the 64-byte
// buffer and ends the string built from it.
std::string sha256_source(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char base64[64];
  EVP_EncodeBlock(base64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

std::string hex_digest(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  // Each byte gives two digits, high half first: 0xaf gives 10 and 15, so "af". A whole digest is
  // 64 characters.
  for (unsigned i = 0; i < length; ++i) hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
  return hex;
}

// The text of each script element without a source attribute, in document order.
std::vector<std::string> inline_scripts(const std::string& html) {
  // A plain text search, not an HTML parser: tag names must be in lower case, and an unclosed tag
  // or element ends the search with what was found so far.
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = html.find("<script", at)) != std::string::npos) {
    const std::size_t tag_end = html.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::string tag = html.substr(at, tag_end - at);
    const std::size_t close = html.find("</script>", tag_end);
    if (close == std::string::npos) break;
    // The leading space keeps an attribute such as data-src from counting as a source. The text is
    // taken untrimmed, because browsers hash exactly what stands between the tags. In
    // <script>a()</script> the tag ends at 7 and the close starts at 11, so 3 characters are taken
    // from position 8.
    if (tag.find(" src=") == std::string::npos)
      scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    // Steps over the 9 characters of the closing tag.
    at = close + 9;
  }
  return scripts;
}

// Only quotes and backslashes are escaped, so the text must not contain line breaks.
std::string c_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  // The shipped program's front end is compressed at Brotli's best; a build for the tests only may
  // ask for less (quality 9 is 4% larger and twenty times faster).
  int quality = BROTLI_MAX_QUALITY;
  if (argc == 4) quality = std::atoi(argv[3]);
  // Wrong usage exits with 2, a missing index.html with 1.
  if ((argc != 3 && argc != 4) || quality < BROTLI_MIN_QUALITY || quality > BROTLI_MAX_QUALITY) {
    std::cerr << "usage: corvanto_embed_assets DIST OUTDIR [QUALITY]\n";
    return 2;
  }
  const fs::path dist = argv[1];
  const fs::path out = argv[2];
  if (!fs::is_regular_file(dist / "index.html")) {
    std::cerr << "corvanto_embed_assets: " << (dist / "index.html").string() << " is missing\n";
    return 1;
  }
  fs::create_directories(out);

  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist))
    if (entry.is_regular_file())
      files.emplace_back("/" + fs::relative(entry.path(), dist).generic_string(), entry.path());
  // Directory order is not fixed. Sorting gives the same output for the same input, without which
  // write_file() would see changes where there are none.
  std::sort(files.begin(), files.end());

  std::string blob;
  std::ostringstream entries;
  std::vector<std::string> script_hashes;
  std::ostringstream pages;
  std::ostringstream page_arrays;
  int page_count = 0;
  for (const auto& [key, path] : files) {
    const std::string data = read_file(path);
    const std::string body = compress(data, quality);
    // The offset is the blob's size before this body is appended, so this has to come before the
    // append. Bodies of 100 and 40 bytes are listed at offsets 0 and 100.
    entries << "    {" << c_literal(key) << ", {corvanto_asset_blob + " << blob.size() << ", "
            << body.size() << "}},\n";
    blob += body;
    // Hashed before compression, since a browser checks the script it has decoded.
    if (key.ends_with(".js")) script_hashes.push_back(sha256_source(data));
    if (key.ends_with(".html")) {
      auto scripts = inline_scripts(data);
      // A page without inline scripts gets no entry, and page_count does not move, so the kPage
      // arrays are numbered without gaps.
      if (scripts.empty()) continue;
      page_arrays << "const std::string_view kPage" << page_count << "[] = {\n";
      for (const auto& script : scripts) page_arrays << "    " << c_literal(sha256_source(script)) << ",\n";
      page_arrays << "};\n";
      pages << "    {" << c_literal(key) << ", kPage" << page_count << "},\n";
      ++page_count;
    }
  }
  std::sort(script_hashes.begin(), script_hashes.end());

  std::ostringstream index;
  index << "// Generated by corvanto_embed_assets from the front end's dist folder.\n"
        << "#include <cstdint>\n#include <string_view>\n\n#include \"assets.hpp\"\n\n"
        << "extern \"C\" const std::uint8_t corvanto_asset_blob[];\n\n"
        << "namespace corvanto::app {\n\nnamespace {\n\n"
        << "const AssetEntry kEmbeddedEntries[] = {\n" << entries.str() << "};\n\n";
  index << "const std::string_view kEmbeddedScriptHashes[] = {\n";
  for (const auto& hash : script_hashes) index << "    " << c_literal(hash) << ",\n";
  // C++ has no arrays of length zero, so an empty list gets one placeholder element, and the
  // .first(0) written further down hides it again. The pages list below works the same way.
  if (script_hashes.empty()) index << "    \"\",\n";
  // The kPage arrays must be defined before kEmbeddedPages, which refers to them by name; that is
  // why they are collected in a stream of their own.
  index << "};\n\n" << page_arrays.str();
  index << "const PageHashes kEmbeddedPages[] = {\n" << pages.str();
  if (page_count == 0) index << "    {\"\", {}},\n";
  index << "};\n\n}  // namespace\n\n"
        << "const EmbeddedAssets& embedded_assets() {\n"
        << "  static const EmbeddedAssets assets(AssetTable{\n"
        << "      kEmbeddedEntries,\n"
        << "      std::span<const std::string_view>(kEmbeddedScriptHashes)" << (script_hashes.empty() ? ".first(0)" : "") << ",\n"
        << "      std::span<const PageHashes>(kEmbeddedPages)" << (page_count == 0 ? ".first(0)" : "") << "});\n"
        << "  return assets;\n}\n\n}  // namespace corvanto::app\n";

  // The digest in the assembly text makes a compiler cache see a changed blob.
  std::ostringstream assembly;
  // The path after .incbin is absolute, so the assembler finds the blob whatever folder it runs
  // in. The last section tells the linker that this object needs no executable stack.
  assembly << "/* Generated by corvanto_embed_assets. */\n"
           << "  .section .rodata.corvanto_assets,\"a\",@progbits\n"
           << "  .balign 16\n  .global corvanto_asset_blob\n  .type corvanto_asset_blob, @object\n"
           << "corvanto_asset_blob:\n  .incbin \"" << fs::absolute(out / "assets.bin").string() << "\"\n"
           << "  .size corvanto_asset_blob, " << blob.size() << "\n"
           << "  .global corvanto_asset_blob_digest\n"
           << "corvanto_asset_blob_digest:\n  .ascii \"" << hex_digest(blob) << "\"\n"
           << "  .section .note.GNU-stack,\"\",@progbits\n";

  // The three files belong together: the offsets in the index and the size and digest in the
  // assembly describe exactly this blob.
  write_file(out / "assets.bin", blob);
  write_file(out / "assets_index.cpp", index.str());
  write_file(out / "assets_blob.S", assembly.str());
  return 0;
}
