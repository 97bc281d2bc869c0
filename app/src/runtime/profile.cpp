#include "runtime/profile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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

std::string os_error(std::string_view what, const fs::path& path, int error) {
  return fmt::format("{} {}: {}", what, path.string(), std::strerror(error));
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
  return std::move(*profile);
}

std::string profile_text(const DeviceProfile& profile) {
  // The compact text already has the members in their order; ordered_json keeps it.
  return nlohmann::ordered_json::parse(records::to_text(profile))
      .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> save_profile(const fs::path& data_dir, const DeviceProfile& profile) {
  const std::string text = profile_text(profile);
  const fs::path target = data_dir / kProfileFile;
  std::string temp = (data_dir / ".device.json.XXXXXX").string();
  // mkstemp makes the file with mode 0600: the token is never readable by others, not even
  // for a moment.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(os_error("cannot create a file in", data_dir, errno));
  const auto fail = [&](std::string_view what) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(os_error(what, target, error));
  };
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot sync");
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(os_error("cannot write", target, error));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(os_error("cannot replace", target, error));
  }
  // The rename itself is durable only once the folder is.
  if (const int dir = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::string db_file(const DeviceProfile& profile) {
  if (profile.db_file) return *profile.db_file;
  if (profile.role == "master" && !profile.device_id) return "corvanto.db";
  return "replica.db";
}

}  // namespace corvanto::app::runtime
