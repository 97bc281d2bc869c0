// corvanto: opens the venue database in the data folder (creating and migrating it as needed) and
// prints its statistics as JSON.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>
#include <fmt/format.h>

#include "startup/startup.hpp"
#include "storage/stamp.hpp"
#include "storage/stats.hpp"
#include "util/log.hpp"

namespace fs = std::filesystem;
using namespace corvanto;

namespace {

constexpr std::string_view kUsage =
    "Usage: corvanto [--data-dir DIR]\n"
    "\n"
    "Opens the venue database corvanto.db in the data folder, creating it and bringing it to the\n"
    "current layout when needed, and prints its statistics as JSON.\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR  data folder (default: $XDG_DATA_HOME/corvanto, else\n"
    "                  ~/.local/share/corvanto); created with mode 0700 when missing\n"
    "  -h, --help      show this help and exit\n";

struct Options {
  std::optional<fs::path> data_dir;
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

// XDG_DATA_HOME counts only when it is an absolute path, as the base-directory rules say.
std::optional<fs::path> default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return fs::path(xdg) / "corvanto";
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
    return fs::path(home) / ".local" / "share" / "corvanto";
  return std::nullopt;
}

// The data folder holds the venue's data, so only its owner may enter it.
std::optional<std::string> ensure_data_dir(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return std::nullopt;
  if (dir.has_parent_path()) {
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return fmt::format("cannot create {}: {}", dir.parent_path().string(), ec.message());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fmt::format("cannot create the data folder {}: {}", dir.string(), std::strerror(errno));
  if (!fs::is_directory(dir, ec)) return fmt::format("{} is not a folder", dir.string());
  ::chmod(dir.c_str(), 0700);  // mkdir's mode passes through the umask
  return std::nullopt;
}

std::string now_whole_seconds() {
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return date::format("%FT%TZ", now);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (auto error = parse_args(argc, argv, options)) {
    fmt::print(stderr, "corvanto: {}\n\n{}", *error, kUsage);
    return 2;
  }
  if (options.help) {
    fmt::print("{}", kUsage);
    return 0;
  }
  auto data_dir = options.data_dir ? options.data_dir : default_data_dir();
  if (!data_dir) return fail("no data folder: HOME is not set; give one with --data-dir");
  if (auto error = ensure_data_dir(*data_dir)) return fail(*error);

  const fs::path db_path = *data_dir / "corvanto.db";
  auto conn = startup::open(db_path);
  if (!conn)
    return fail(
        fmt::format("cannot open the venue database {}: {}", db_path.string(), conn.error()));
  if (auto stamped = storage::stamp_created(*conn, now_whole_seconds()); !stamped)
    util::logger("corvanto_pos_core::runtime")
        ->warn("could not record the database creation date: {}", stamped.error());

  auto stats = storage::stats(*conn, db_path);
  if (!stats)
    return fail(fmt::format("cannot read the database statistics: {}", stats.error()));
  // Stored texts may hold bytes that are not UTF-8; they must not stop the report.
  const auto json = storage::to_json(*stats);
  fmt::print("{}\n", json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  return 0;
}
