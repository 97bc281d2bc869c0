#include "app_state.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include <date/date.h>
#include <fmt/format.h>

#include "startup/startup.hpp"
#include "storage/stamp.hpp"
#include "util/log.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;

std::optional<DeviceProfile> load_profile(const fs::path& data_dir) {
  std::ifstream in(data_dir / "device.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  auto profile = records::read_text<DeviceProfile>(text.str());
  if (!profile) return std::nullopt;
  return std::move(*profile);
}

std::string db_file(const DeviceProfile& profile) {
  if (profile.db_file) return *profile.db_file;
  if (profile.role == "master" && !profile.device_id) return "corvanto.db";
  return "replica.db";
}

std::shared_ptr<engine::Engine> master_engine(const AppState& state) {
  if (!state.runtime) return nullptr;
  return std::get<MasterRuntime>(*state.runtime).engine;
}

fs::path db_path(const AppState& state) {
  auto profile = load_profile(state.data_dir);
  return state.data_dir / (profile ? db_file(*profile) : std::string("corvanto.db"));
}

std::string now_iso() {
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return date::format("%FT%TZ", now);
}

std::expected<void, std::string> make_private_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", dir.string(), ec.message()));
  // Owner only on every start, also when the folder was made earlier with wider bits.
  if (::chmod(dir.c_str(), 0700) != 0)
    return std::unexpected(fmt::format("{}: {}", dir.string(), std::strerror(errno)));
  return {};
}

namespace {

std::expected<Runtime, std::string> start_master(const fs::path& data_dir, const std::string& file) {
  const fs::path path = data_dir / file;
  auto conn = startup::open(path);
  if (!conn)
    return std::unexpected(fmt::format("cannot open the venue database {}: {}", path.string(),
                                       conn.error().message));
  if (auto stamped = storage::stamp_created(*conn, now_iso()); !stamped)
    util::logger("corvanto_pos_lib")->warn("could not record the database creation date: {}",
                                           stamped.error());
  auto engine = engine::Engine::create(std::move(*conn));
  if (!engine) return std::unexpected(engine.error().display());
  return MasterRuntime{std::move(*engine), path};
}

std::expected<Runtime, std::string> start_replica(const DeviceProfile& profile) {
  if (!profile.master_url) return std::unexpected("profile has no master url");
  if (!profile.device_token) return std::unexpected("profile has no device token");
  if (!profile.device_id) return std::unexpected("profile has no device id");
  return std::unexpected("this build cannot run a replica yet");
}

}  // namespace

std::expected<std::unique_ptr<AppState>, std::string> set_up_device(const fs::path& data_dir) {
  if (auto made = make_private_folder(data_dir); !made) return std::unexpected(made.error());
  auto profile = load_profile(data_dir);
  if (!profile) return std::make_unique<AppState>(data_dir);
  // Exactly "master", byte for byte: any other role is a replica of some kind.
  auto runtime = profile->role == "master" ? start_master(data_dir, db_file(*profile))
                                           : start_replica(*profile);
  if (!runtime) return std::unexpected(runtime.error());
  return std::make_unique<AppState>(data_dir, std::move(*runtime));
}

}  // namespace corvanto::app
