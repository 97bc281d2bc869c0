#include "app_state.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <date/date.h>
#include <fmt/format.h>

#include "commands/cameras.hpp"
#include "runtime/replica.hpp"
#include "util/overloaded.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;

std::shared_ptr<engine::Engine> master_engine(const AppState& state) {
  if (!state.runtime) return nullptr;
  return std::visit(util::Overloaded{[](const runtime::MasterRuntime& master) { return master.engine; },
                                     [](const runtime::ReplicaRuntime&) { return std::shared_ptr<engine::Engine>(); }},
                    *state.runtime);
}

std::shared_ptr<runtime::ReplicaSide> replica_side(const AppState& state) {
  if (!state.runtime) return nullptr;
  if (const auto* replica = std::get_if<runtime::ReplicaRuntime>(&*state.runtime)) return replica->side;
  return nullptr;
}

void replace_runtime(AppState& state, std::optional<Runtime> runtime) {
  std::optional<Runtime> old;
  {
    std::unique_lock lock(state.runtime_lock);
    old = std::exchange(state.runtime, std::move(runtime));
    state.sign_ins.clear();
  }
  // The old role stops outside the lock: its forwarders may still be emitting.
  old.reset();
}

fs::path db_path(const AppState& state) {
  auto profile = runtime::load_profile(state.data_dir);
  return state.data_dir / (profile ? runtime::db_file(*profile) : std::string("corvanto.db"));
}

std::string now_iso() {
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return date::format("%FT%TZ", now);
}

namespace {

// What the program itself puts into a data folder first: a folder holding none of these but
// something else is another program's or the user's, and is not taken over.
constexpr std::string_view kOwnEntries[] = {"corvanto.db", "replica.db", runtime::kProfileFile,
                                             "pos-storage.json", "secrets.json", "webview"};

bool ours_or_empty(const fs::path& dir) {
  std::error_code ec;
  bool empty = true;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    empty = false;
    const std::string name = entry.path().filename().string();
    for (std::string_view own : kOwnEntries)
      if (name == own) return true;
  }
  return empty && !ec;
}

}  // namespace

std::expected<void, std::string> refuse_foreign_folder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec) && !ours_or_empty(dir))
    return std::unexpected(fmt::format(
        "{} is a folder of something else (it holds files but no corvanto.db or device.json); give an empty or "
        "new folder with --data-dir",
        dir.string()));
  return {};
}

std::expected<void, std::string> make_private_folder(const fs::path& dir) {
  if (auto ours = refuse_foreign_folder(dir); !ours) return ours;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", dir.string(), ec.message()));
  // Owner only on every start, also when the folder was made earlier with wider bits.
  if (::chmod(dir.c_str(), 0700) != 0)
    return std::unexpected(fmt::format("{}: {}", dir.string(), std::strerror(errno)));
  return {};
}

std::expected<std::unique_ptr<AppState>, std::string> set_up_device(Shell& shell, const fs::path& data_dir,
                                                                    bool master_if_unset) {
  if (auto made = make_private_folder(data_dir); !made) return std::unexpected(made.error());
  auto profile = runtime::load_profile(data_dir);
  // Only a missing file makes a new master; a damaged one is left for someone to look at.
  std::error_code ec;
  const bool make_master =
      !profile && master_if_unset && !fs::exists(data_dir / runtime::kProfileFile, ec) && !ec;
  if (make_master) profile = runtime::DeviceProfile{.role = "master"};
  if (!profile) return std::make_unique<AppState>(data_dir);
  // Exactly "master", byte for byte: any other role is a replica of some kind.
  std::expected<Runtime, std::string> started = std::unexpected(std::string());
  if (profile->role == "master") {
    started = runtime::start_master(shell, data_dir, runtime::db_file(*profile));
  } else if (auto replica = runtime::start_replica(shell, data_dir, *profile)) {
    started = Runtime(std::move(*replica));
  } else {
    started = std::unexpected(std::move(replica.error()));
  }
  if (!started) return std::unexpected(started.error());
  if (make_master)
    if (auto saved = runtime::save_profile(data_dir, *profile); !saved)
      return std::unexpected(fmt::format("could not save profile: {}", saved.error()));
  auto state = std::make_unique<AppState>(data_dir, std::move(*started));
  // A login an earlier build kept in the venue restreamer's address goes to the secret store.
  commands::tidy_restreamer_login(*state);
  return state;
}

}  // namespace corvanto::app
