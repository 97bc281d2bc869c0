// corvanto: the desktop program. Opens the venue's window as the device's profile says; with
// --stats it prints the venue database's statistics as JSON instead, and with --headless it runs
// the device without a window, commands coming in on standard input.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app_config.hpp"
#include "app_state.hpp"
#include "headless.hpp"
#include "process_entry.hpp"
#include "runtime/install_id.hpp"
#include "server/server.hpp"
#include "startup/startup.hpp"
#include "storage/stamp.hpp"
#include "storage/stats.hpp"
#include "util/log.hpp"
#include "window_shell.hpp"

namespace fs = std::filesystem;
using namespace corvanto;

namespace {

constexpr std::string_view kUsage =
    "Usage: corvanto [--data-dir DIR] [--master] [--stats] [--automation] [--headless]\n"
    "\n"
    "Opens the Corvanto POS window. The device starts in the role its profile (device.json in the\n"
    "data folder) names; without a profile it is not set up yet.\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR  data folder (default: $XDG_DATA_HOME/com.corvanto.pos, else\n"
    "                  ~/.local/share/com.corvanto.pos); created with mode 0700 when missing;\n"
    "                  an existing folder must be empty or this program's\n"
    "  --master        set a device without a profile file up as the venue master; the profile\n"
    "                  is written once the master has started\n"
    "  --automation    let a WebDriver session (WebKitWebDriver) drive the windows; for tests\n"
    "  --stats         open (creating when needed) the venue database corvanto.db in the data\n"
    "                  folder, print its statistics as JSON and exit, without a window\n"
    "  --headless      run the device without a window: one JSON command a line on standard\n"
    "                  input, answers and window events as JSON lines on standard output,\n"
    "                  until standard input ends\n"
    "  -h, --help      show this help and exit\n";

struct Options {
  std::optional<fs::path> data_dir;
  bool master = false;
  bool stats = false;
  bool automation = false;
  bool headless = false;
  bool help = false;
};

int fail(std::string_view message) {
  fmt::print(stderr, "corvanto: {}\n", message);
  return 1;
}

std::optional<std::string> parse_args(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--master") {
      options.master = true;
    } else if (arg == "--stats") {
      options.stats = true;
    } else if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--data-dir") {
      if (i + 1 >= argc) return "--data-dir needs a folder";
      options.data_dir = fs::path(argv[++i]);
    } else if (arg.starts_with("--data-dir=")) {
      options.data_dir = fs::path(arg.substr(std::string_view("--data-dir=").size()));
    } else {
      return fmt::format("unknown argument '{}'", arg);
    }
    if (options.data_dir && options.data_dir->empty()) return "--data-dir needs a folder";
  }
  return std::nullopt;
}


// The data folder holds the venue's data, so only its owner may enter it.
std::optional<std::string> ensure_data_dir(const fs::path& dir) {
  if (auto made = app::make_private_folder(dir); !made)
    return fmt::format("cannot prepare the data folder: {}", made.error());
  return std::nullopt;
}

int print_stats(const fs::path& data_dir) {
  if (auto error = ensure_data_dir(data_dir)) return fail(*error);
  const fs::path db_path = data_dir / "corvanto.db";
  auto conn = startup::open(db_path);
  if (!conn)
    return fail(fmt::format("cannot open the venue database {}: {}", db_path.string(), conn.error()));
  if (auto stamped = storage::stamp_created(*conn, app::now_iso()); !stamped)
    util::logger("corvanto_pos_core::runtime")
        ->warn("could not record the database creation date: {}", stamped.error());
  auto stats = storage::stats(*conn, db_path);
  if (!stats) return fail(fmt::format("cannot read the database statistics: {}", stats.error()));
  // Stored texts may hold bytes that are not UTF-8; they must not stop the report.
  const auto json = storage::to_json(*stats);
  fmt::print("{}\n", json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  app::wait_for_relauncher();
  if (auto plan = app::plan_reexec(app::read_env, [](const std::string& p) { return fs::exists(p); }))
    app::reexec(*plan, argv);

  Options options;
  if (auto error = parse_args(argc, argv, options)) {
    fmt::print(stderr, "corvanto: {}\n\n{}", *error, kUsage);
    return 2;
  }
  if (options.help) {
    fmt::print("{}", kUsage);
    return 0;
  }
  // Whatever the program or its libraries (SQLite, WebKit) create is the owner's alone: files
  // 0600, folders 0700.
  ::umask(077);
  // A master holds a connection per device and stream besides its database and backups; the
  // usual 1,024 handles run out under a crowd of connections long before memory does.
  corvanto::server::raise_handle_limit();
  // WebKit opens a remote inspector, through which anything on this machine could drive the
  // windows and call commands, whenever this variable is set; only a test run asks for that.
  if (!options.automation) ::unsetenv("WEBKIT_INSPECTOR_SERVER");
  auto data_dir = options.data_dir ? options.data_dir : app::runtime::default_data_folder();
  constexpr std::string_view kNoDataDir = "no data folder: HOME is not set; give one with --data-dir";
  if (options.stats) return data_dir ? print_stats(*data_dir) : fail(kNoDataDir);
  // Without a data folder the set-up step cannot run, and says so as it says its other failures.
  if (!data_dir) {
    fmt::print(stderr, "Failed to setup app: {}\n", kNoDataDir);
    return 1;
  }
  // Before any window: the web view makes its own folder inside the data folder.
  if (auto ours = app::refuse_foreign_folder(*data_dir); !ours)
    return fail(fmt::format("cannot use the data folder: {}", ours.error()));
  if (options.headless) return app::run_headless(app::HeadlessOptions{*data_dir, options.master});
  app::ShellOptions shell{*data_dir, std::nullopt, std::nullopt, options.master, options.automation, argv};
  if (auto probe = app::read_env("CORVANTO_WINDOW_PROBE"); probe && !probe->empty()) shell.probe_dir = *probe;
  if (auto probe = app::read_env("CORVANTO_RUNTIME_PROBE"); probe && !probe->empty())
    shell.runtime_probe_dir = *probe;
  return app::run_shell(shell);
}
