#include "runtime/profile.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "private_files.hpp"
#include "util/log.hpp"

namespace corvanto::app::runtime {

namespace fs = std::filesystem;

namespace {

auto profile_log() { return util::logger("corvanto_pos_lib::runtime"); }

// The reader's message names values it found (a token among them); only its kind is logged.
std::string_view fault_kind(const records::ReadError& error) {
  const std::string_view m = error.message;
  if (m.starts_with("missing field")) return "a required member is missing";
  if (m.starts_with("duplicate field")) return "a member is given twice";
  if (m.starts_with("invalid type") || m.starts_with("invalid value") || m.starts_with("invalid length"))
    return "a member has the wrong type";
  return "it is not JSON";
}

// The database must be a file of the data folder itself: a name with a separator, or one that
// names the folder or its parent, would lead out of it.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

DeviceProfile DeviceProfile::public_form() const {
  DeviceProfile copy = *this;
  copy.device_token.reset();
  return copy;
}

std::optional<DeviceProfile> load_profile(const fs::path& data_dir) {
  const fs::path file = data_dir / kProfileFile;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (fs::exists(file, ec)) profile_log()->warn("{} cannot be read; the device counts as not set up", file.string());
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string body = text.str();
  // The reader would also take the array form; a profile is an object.
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || body[first] != '{') {
    profile_log()->warn("{} is not a profile ({}); the device counts as not set up", file.string(),
                        first == std::string::npos ? "it is empty" : "it is not a JSON object");
    return std::nullopt;
  }
  auto profile = records::read_text<DeviceProfile>(body);
  if (!profile) {
    profile_log()->warn("{} is not a profile ({}); the device counts as not set up", file.string(),
                        fault_kind(profile.error()));
    return std::nullopt;
  }
  if (profile->db_file && !plain_file_name(*profile->db_file)) {
    profile_log()->warn("{} is not a profile (dbFile is not a file name in the data folder); the device counts "
                        "as not set up", file.string());
    return std::nullopt;
  }
  return std::move(*profile);
}

std::string profile_text(const DeviceProfile& profile) {
  // The compact text already has the members in their order; ordered_json keeps it.
  return nlohmann::ordered_json::parse(records::to_text(profile))
      .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> save_profile(const fs::path& data_dir, const DeviceProfile& profile) {
  return write_private_file(data_dir / kProfileFile, profile_text(profile));
}

std::string db_file(const DeviceProfile& profile) {
  if (profile.db_file) return *profile.db_file;
  if (profile.role == "master" && !profile.device_id) return "corvanto.db";
  return "replica.db";
}

}  // namespace corvanto::app::runtime
