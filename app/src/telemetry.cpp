/*
 * Reads the installation's id and creation time from the data folder, or mints and stores a new
 * pair when they cannot be used. A stored pair is returned without any write. The operating system
 * and architecture come from the constants below and are not stored, so the file holds two members
 * only.
 */
#include "telemetry.hpp"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "private_files.hpp"
#include "util/log.hpp"
#include "util/uuid.hpp"

namespace corvanto::app::telemetry {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBuildOs = "linux";
constexpr const char* kBuildArch = "x86_64";

bool hex_digits(std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// A UUID in any of its usual spellings: hyphenated, 32 bare digits, in braces or as a URN; the
// id is kept as it was written.
bool is_uuid_text(std::string_view text) {
  // The prefix is nine characters and must be lower case. What is left after unwrapping must be 32
  // or 36 characters, so 32 bare digits in braces pass too.
  if (text.starts_with("urn:uuid:")) text.remove_prefix(9);
  else if (text.size() > 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
  if (text.size() == 32) return hex_digits(text);
  if (text.size() != 36) return false;
  // With hyphens at 8, 13, 18 and 23, the groups of 8, 4, 4, 4 and 12 digits start at 0, 9, 14, 19
  // and 24.
  for (const std::size_t dash : {8u, 13u, 18u, 23u})
    if (text[dash] != '-') return false;
  return hex_digits(text.substr(0, 8)) && hex_digits(text.substr(9, 4)) && hex_digits(text.substr(14, 4)) &&
         hex_digits(text.substr(19, 4)) && hex_digits(text.substr(24));
}

// The stored id and time, or none when the file is missing or unusable; `existed` tells which.
std::optional<std::pair<std::string, std::string>> stored_identity(const fs::path& file, bool& existed) {
  std::ifstream in(file, std::ios::binary);
  // Set before parsing, so a file that opens but holds nothing usable is warned about, while one
  // that does not open is replaced silently.
  existed = static_cast<bool>(in);
  if (!in) return std::nullopt;
  // The last argument turns exceptions off: malformed text gives a discarded value, which the
  // object test below refuses.
  const auto parsed = nlohmann::json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto id = parsed.find("installId");
  const auto at = parsed.find("createdAt");
  if (id == parsed.end() || !id->is_string() || !is_uuid_text(id->get_ref<const std::string&>())) return std::nullopt;
  if (at == parsed.end() || !at->is_string() || at->get_ref<const std::string&>().empty()) return std::nullopt;
  return std::pair{id->get<std::string>(), at->get<std::string>()};
}

}  // namespace

std::expected<InstallIdentity, std::string> install_identity(const fs::path& data_dir) {
  const fs::path file = data_dir / kInstallFile;
  bool existed = false;
  if (auto kept = stored_identity(file, existed)) return InstallIdentity{kept->first, kept->second, kBuildOs, kBuildArch};
  if (existed)
    util::logger("corvanto_pos_lib::telemetry")
        ->warn("{}, was unreadable \u2014 minting a new install id", kInstallFile);
  InstallIdentity fresh{util::uuid_v4(), now_iso(), kBuildOs, kBuildArch};
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return std::unexpected(ec.message());
  const nlohmann::ordered_json doc = {{"installId", fresh.install_id}, {"createdAt", fresh.created_at}};
  // The new identity is returned only once it is written, so a caller is not handed an id that was
  // never stored.
  if (auto written = write_private_file(file, doc.dump(2)); !written) return std::unexpected(written.error());
  return fresh;
}

}  // namespace corvanto::app::telemetry
