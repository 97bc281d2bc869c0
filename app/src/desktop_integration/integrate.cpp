/*
 * Runs once at start-up and decides what a program started from an application image does about
 * its installed copy. run finds the image and the home folder, then decide_and_act loads the saved
 * state and either asks, takes over the install, or repairs it and starts the installed copy. The
 * state is passed by reference through the steps, changed in memory by integrate, and written to
 * disk after the files are in place, so a failed step leaves the old record for the next start.
 * Questions, process starts, exit and clock go through Host.
 */
#include "desktop_integration/integrate.hpp"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "app_config.hpp"
#include "process_entry.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::app::desktop_integration {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> integration_log() { return util::logger(kLogger); }

// The environment as a vector of "NAME=value" texts and the pointer list posix_spawn takes.
struct ChildEnvironment {
  // Owns the texts that pointers() points into, so this object has to outlive the spawn call that
  // uses the list.
  std::vector<std::string> entries = child_environment();
  // Call this once the entries are final: adding to or changing them afterwards can move the
  // characters and leave the pointers dangling. The closing null is how posix_spawn finds the end
  // of the list.
  std::vector<char*> pointers() {
    std::vector<char*> out;
    for (auto& e : entries) out.push_back(e.data());
    out.push_back(nullptr);
    return out;
  }
};

// An empty HOME counts as unset, and the password database is asked next. With neither source the
// result is nullopt, and run gives up.
std::optional<fs::path> home_folder(const Env& env) {
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked. The
  // folder's text lies in the local buffer, which is why it is copied into a path before
  // returning.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

// The installed copy is written beside itself and renamed over: a copy cut half-way must leave
// the menu starting the old program, and a running installed copy keeps its own file.
std::expected<void, std::string> install_copy(const fs::path& source, const fs::path& installed) {
  // The temporary file sits in the target's own folder because a rename replaces a file in one
  // step only within one file system. The process id keeps two programs installing at once from
  // writing to the same temporary file.
  const fs::path temp = installed.parent_path() / fmt::format(".{}.tmp.{}", installed.filename().string(), ::getpid());
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(with_context("copying application image to install dir", ec.message()));
  // The mode is set before the rename, so the installed name never points to a copy that cannot be
  // executed yet.
  fs::permissions(temp, fs::perms(0755), fs::perm_options::replace, ec);
  if (ec) return std::unexpected(ec.message());
  fs::rename(temp, installed, ec);
  if (ec) return std::unexpected(with_context("copying application image to install dir", ec.message()));
  return {};
}

// Installs the running image over the installed one and then saves the state. There is no relaunch
// here: the running program is what was just installed, so it carries on. If integrate fails, the
// state file keeps the old version and the next start reaches the same decision again.
std::expected<void, std::string> adopt(const Host& host, IntegrationState& state, const fs::path& home,
                                       const fs::path& state_file, const fs::path& image) {
  integration_log()->info("application image integration: taking over the install at {} with v{}", install_image_path(home).string(),
              host.running_version.text());
  if (auto done = integrate(host, state, home, image); !done)
    return std::unexpected(with_context("taking over the install", done.error()));
  return write_state(state_file, state);
}

// Repairs first, so that there is an installed copy to start, and saves the state before the
// relaunch, because that step may end this process. The state is written even when nothing was
// missing, which also stores a raised schema version.
std::expected<void, std::string> hand_off(const Host& host, IntegrationState& state, const fs::path& home,
                                          const fs::path& state_file, const fs::path& image) {
  TRY(verify_and_repair(host, state, home, image));
  TRY(write_state(state_file, state));
  return relaunch_if_outside_install_path(host, home, image);
}

// Works out the case from the saved state: a newer schema or an earlier refusal ends the task, an
// unknown status asks the user, and an integrated one goes on to the version comparison.
std::expected<void, std::string> decide_and_act(const Host& host, const fs::path& home, const fs::path& image) {
  const fs::path state_file = state_file_path(home);
  IntegrationState state;
  // A missing file is an error here like a damaged one. Both leave the default state, schema 0
  // with status unknown, so the user is asked as on a first start.
  if (auto read = read_state(state_file); read) {
    state = std::move(*read);
  } else {
    integration_log()->warn("integration state unreadable ({}); treating as fresh", read.error());
  }
  // A record from a newer program may hold meanings this one would lose when writing it back, so
  // neither the file nor the installation is touched.
  if (state.schema_version > kSchemaVersion) {
    integration_log()->warn("integration state schema v{} is newer than this app understands (v{}); leaving it alone",
                state.schema_version, kSchemaVersion);
    return {};
  }
  // The version field of an older record is not relied on. A schema 1 record with status
  // integrated loses its version here, and Adoption::decide then answers Adopt. The change is in
  // memory until a later branch writes the state.
  if (state.schema_version < kSchemaVersion) {
    state.installed_version.reset();
    state.schema_version = kSchemaVersion;
  }
  switch (state.status) {
    case IntegrationStatus::declined:
      return {};
    case IntegrationStatus::unknown:
      if (host.ask(install_question())) {
        if (auto done = integrate(host, state, home, image); !done)
          return std::unexpected(with_context("integration failed", done.error()));
        // Saved before the relaunch, so that the installed copy finds status integrated and does
        // not ask again.
        TRY(write_state(state_file, state));
        return relaunch_if_outside_install_path(host, home, image);
      }
      // The refusal is remembered: the next start ends at the declined case without asking.
      state.status = IntegrationStatus::declined;
      state.schema_version = kSchemaVersion;
      return write_state(state_file, state);
    case IntegrationStatus::integrated:
      break;
  }
  const Adoption adoption = Adoption::decide(state, host.running_version);
  switch (adoption.kind) {
    case Adoption::Kind::Adopt:
      return adopt(host, state, home, state_file, image);
    case Adoption::Kind::HandOff:
      return hand_off(host, state, home, state_file, image);
    case Adoption::Kind::Downgrade:
      // Dereferencing is valid because decide fills in the installed version whenever it answers
      // Downgrade. A "no" keeps the installed copy and hands over to it.
      if (host.ask(downgrade_question(host.running_version, *adoption.installed)))
        return adopt(host, state, home, state_file, image);
      return hand_off(host, state, home, state_file, image);
  }
  return {};
}

}  // namespace

Adoption Adoption::decide(const IntegrationState& state, const util::SemVer& running) {
  if (!state.installed_version) {
    integration_log()->info("application image integration: installed version unknown (pre-v2 state); adopting v{}", running.text());
    return {Kind::Adopt, std::nullopt};
  }
  auto installed = util::parse_semver(*state.installed_version);
  if (!installed) {
    integration_log()->warn("application image integration: installed version \"{}\" unparseable ({}); handing off",
                util::log_safe(*state.installed_version), installed.error());
    return {Kind::HandOff, std::nullopt};
  }
  const auto order = running <=> *installed;
  if (order > 0) return {Kind::Adopt, std::nullopt};
  if (order == 0) return {Kind::HandOff, std::nullopt};
  return {Kind::Downgrade, std::move(*installed)};
}

// The folder named in the message is spelled out here and built separately in paths_of, so a
// change of the install place has to be made in both.
Question install_question() {
  const std::string_view p = config::kProductName;
  return {fmt::format("Install {}", p),
          fmt::format("Install {0} to your Applications menu?\n\nThis will copy {0} to ~/.local/share/{1}/ and add it "
                      "to your applications menu. Future updates will replace this copy automatically.\n\nYou can "
                      "decline and still use the app from this file.",
                      p, kFolderName),
          "Install", "Not now"};
}

// The first button is the downgrade and the second opens the installed copy, matching
// decide_and_act, which adopts on true. Swapping the two arguments would turn the meaning of every
// sentence around.
Question downgrade_question(const util::SemVer& running, const util::SemVer& installed) {
  const std::string r = running.text(), i = installed.text();
  return {fmt::format("Open the older {}?", config::kProductName),
          fmt::format("You are opening {} v{}, but v{} is installed.\n\nReplacing the installed version with this "
                      "older one is a downgrade. Do that only if you were asked to \u2014 it will not undo changes an "
                      "upgrade already made to this device's database.\n\nOtherwise, open the installed v{}.",
                      config::kProductName, r, i, i),
          fmt::format("Downgrade to v{}", r), fmt::format("Open v{}", i)};
}

// Puts image, icon and menu entry in place and then fills in the state, which the caller has to
// save. Each failure returns before the state is changed. It may be run again over an existing
// installation, as both adoption and repair do.
std::expected<void, std::string> integrate(const Host& host, IntegrationState& state, const fs::path& home,
                                           const fs::path& source) {
  const Paths p = paths_of(home);
  std::error_code ec;
  const std::pair<const fs::path*, const char*> folders[] = {{&p.install_dir, "creating install dir"},
                                                             {&p.applications_dir, "creating applications dir"},
                                                             {&p.icons_dir, "creating icons dir"}};
  for (const auto& [folder, what] : folders) {
    fs::create_directories(*folder, ec);
    if (ec) return std::unexpected(with_context(what, ec.message()));
  }
  // When the source is the installed image itself, as in a repair or a start from the install
  // place, there is nothing to copy and just the icon and entry are renewed.
  if (!same_path(source, p.installed_image)) TRY(install_copy(source, p.installed_image));
  auto icon = host.bundled_icon();
  if (!icon) return std::unexpected(with_context("resolving bundled icon path", icon.error()));
  fs::copy_file(*icon, p.icon, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(with_context("copying icon", ec.message()));
  // The entry comes after the image and icon it refers to, so on a first install the menu does not
  // offer a program that is not there yet.
  if (auto written = write_atomic(p.entry, desktop_entry(p.installed_image)); !written)
    return std::unexpected(with_context("writing .desktop entry", written.error()));
  // This list is what verify_and_repair checks on later starts; a file added to the installation
  // is repaired only if it is listed here too.
  state.installed_files = {p.installed_image.string(), p.entry.string(), p.icon.string()};
  state.status = IntegrationStatus::integrated;
  state.schema_version = kSchemaVersion;
  state.installed_version = host.running_version.text();
  state.last_integrated_at = host.now_seconds();
  // The caches are refreshed last, when the files they index exist. Neither call can make the
  // integration fail.
  host.run_and_wait("update-desktop-database", {p.applications_dir.string()});
  host.run_and_wait("gtk-update-icon-cache", {"-q", "-t", p.icon_theme_dir.string()});
  return {};
}

// Looks for each recorded file and runs the whole integration again if even one is gone. An empty
// list counts as nothing missing.
std::expected<void, std::string> verify_and_repair(const Host& host, IntegrationState& state, const fs::path& home,
                                                   const fs::path& running_image) {
  std::size_t missing = 0;
  for (const auto& file : state.installed_files) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link left in a file's place counts as present
    // even if its target is gone. A file that cannot be examined counts as missing.
    if (!fs::exists(fs::symlink_status(file, ec)) || ec) ++missing;
  }
  if (missing == 0) return {};
  integration_log()->info("{} integration file(s) missing; re-integrating to repair", missing);
  const fs::path installed = install_image_path(home);
  std::error_code ec;
  // An installed image that is still there serves as its own source, so integrate leaves it alone;
  // the running image fills in only when the installed one is gone.
  const bool have_installed = fs::exists(installed, ec) && !ec;
  return integrate(host, state, home, have_installed ? installed : running_image);
}

std::expected<void, std::string> relaunch_if_outside_install_path(const Host& host, const fs::path& home,
                                                                  const fs::path& running_image) {
  const fs::path installed = install_image_path(home);
  // A program already running from the install path stops here, which keeps the installed copy
  // from starting itself over and over.
  if (same_path(running_image, installed)) return {};
  std::error_code ec;
  if (!fs::exists(installed, ec) || ec) return {};
  // The exit follows only a successful start, so a failed relaunch leaves the user with the
  // running program.
  if (auto started = host.start_detached(installed); !started)
    return std::unexpected(with_context("relaunching from install path", started.error()));
  host.exit_program();
  return {};
}

// The members bundled_icon, ask and exit_program stay empty here. Calling an empty std::function
// throws, so the caller has to set them before run.
Host system_host(util::SemVer running_version) {
  Host host;
  host.running_version = std::move(running_version);
  host.run_and_wait = [](const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken after the last insertion, since growing argv_text would move the
    // strings.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildEnvironment env;
    auto envp = env.pointers();
    pid_t child = 0;
    // A program that cannot be started, for example because it is not on the PATH, is passed over
    // in silence.
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return;
    int status = 0;
    // Waiting also collects the child's exit status, so no zombie stays behind; a wait broken off
    // by a signal is taken up again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  };
  host.start_detached = [](const fs::path& program) -> std::expected<void, std::string> {
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    ChildEnvironment env;
    auto envp = env.pointers();
    // Its own session, so that the new program outlives this one's ending and its terminal.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno, so the message is made from
    // the returned value.
    const int failed = ::posix_spawn(&child, path.c_str(), nullptr, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
    return {};
  };
  // A clock set before 1970 gives no time at all, since a negative count would turn into a huge
  // unsigned one.
  host.now_seconds = []() -> std::optional<std::uint64_t> {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  };
  return host;
}

// Without APPIMAGE the program was not started from an image and the task ends silently, as it
// does when the named file no longer exists.
void run(const Host& host, const Env& env) {
  const auto image_text = env("APPIMAGE");
  if (!image_text) return;
  const fs::path image(*image_text);
  std::error_code ec;
  if (!fs::exists(image, ec) || ec) return;
  const auto home = home_folder(env);
  if (!home) {
    integration_log()->warn("application image integration: could not resolve $HOME");
    return;
  }
  if (auto done = decide_and_act(host, *home, image); !done)
    integration_log()->warn("application image integration: {}", done.error());
}

}  // namespace corvanto::app::desktop_integration
