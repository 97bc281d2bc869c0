/*
 * Keeps the integration's record on disk and works out the files that belong to an installation.
 * Reading goes from the file's bytes through parse_state to the record codec; writing goes from
 * the record through state_text to write_atomic, which also writes the menu entry. Places are
 * derived from the home folder alone, so a different home moves the whole installation. Failures
 * come back as text, with each layer putting its own step in front through with_context.
 */
#include "desktop_integration/state.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace corvanto::app::desktop_integration {

namespace fs = std::filesystem;

std::string with_context(std::string_view outer, std::string_view cause) { return fmt::format("{}: {}", outer, cause); }

// Builds the paths without touching the disk; the folders may not exist yet. For home /home/a the
// image becomes /home/a/.local/share/corvantopos/CorvantoPOS.AppImage.
Paths paths_of(const fs::path& home) {
  Paths p;
  p.install_dir = home / ".local/share" / kFolderName;
  p.installed_image = p.install_dir / kInstalledName;
  p.applications_dir = home / ".local/share/applications";
  p.entry = p.applications_dir / kEntryName;
  p.icon_theme_dir = home / ".local/share/icons/hicolor";
  p.icons_dir = p.icon_theme_dir / "512x512/apps";
  // The file's name has to be the icon name plus its extension, because the menu entry gives just
  // the name and the desktop looks it up in the icon theme.
  p.icon = p.icons_dir / (std::string(kIconName) + ".png");
  return p;
}

fs::path state_file_path(const fs::path& home) { return home / ".config" / kFolderName / "integration.json"; }
fs::path install_image_path(const fs::path& home) { return paths_of(home).installed_image; }

std::string state_text(const IntegrationState& state) {
  // The codec writes the record's members in their order; the ordered value keeps it through the
  // pretty printer.
  return nlohmann::ordered_json::parse(records::to_text(state)).dump(2);
}

std::expected<IntegrationState, std::string> parse_state(std::string_view text) {
  // The codec also reads a record's array form; this file is an object only.
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text that is empty or blank has no first character and goes on to the codec, which decides
  // about it.
  if (first != std::string_view::npos && text[first] == '[') return std::unexpected("the state is not a JSON object");
  auto state = records::read_text<IntegrationState>(text);
  if (!state) return std::unexpected(state.error().text());
  return *state;
}

// A file that does not exist is reported as an error and not as an empty state; the caller chooses
// what that means.
std::expected<IntegrationState, std::string> read_state(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(with_context("reading state file", std::strerror(errno)));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(with_context("reading state file", "read error"));
  auto state = parse_state(text);
  if (!state) return std::unexpected(with_context("parsing state file", state.error()));
  return state;
}

std::expected<void, std::string> write_state(const fs::path& path, const IntegrationState& state) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(with_context("creating state dir", ec.message()));
  std::string text;
  // The JSON library reports failure by throwing, for example on text that is not valid UTF-8. The
  // exception is turned into an error here, before the old file is touched.
  try {
    text = state_text(state);
  } catch (const std::exception& e) {
    return std::unexpected(with_context("serializing state", e.what()));
  }
  if (auto written = write_atomic(path, text); !written)
    return std::unexpected(with_context("writing state atomically", written.error()));
  return {};
}

std::expected<void, std::string> write_atomic(const fs::path& path, std::string_view bytes) {
  // The temporary name is built from both parts of the path, so a bare file name without a folder
  // is refused too.
  if (!path.has_filename()) return std::unexpected("path has no filename");
  if (!path.has_parent_path()) return std::unexpected("path has no parent");
  const fs::path temp = path.parent_path() / fmt::format(".{}.tmp.{}", path.filename().string(), ::getpid());
  {
    // The inner block closes the stream before the rename. The flush brings out write errors such
    // as a full disk while the old file is still in place.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(with_context("writing temp file", std::strerror(errno)));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) return std::unexpected(with_context("writing temp file", std::strerror(errno)));
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) return std::unexpected(with_context("renaming temp file into place", ec.message()));
  return {};
}

namespace {

// The program's path as one quoted argument of Exec: a home with a space or a quote in its name
// still starts the program. Inside the quotes `"`, `` ` ``, `$` and `\` take a backslash, which the
// file's own string escape doubles; a `%` is doubled as the field codes want.
std::string exec_argument(std::string_view path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    // Three backslashes plus the character itself make four: two for the quoted argument, doubled
    // again by the file's string escape.
    if (c == '\\') quoted += "\\\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// The path is passed as an argument and not as part of the format, so braces in a folder's name
// stay as they are.
std::string desktop_entry(const fs::path& installed_image) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Corvanto POS\n"
      "Comment=Corvanto POS desktop application\n"
      "Exec={} %U\n"
      "Icon={}\n"
      "Terminal=false\n"
      "Categories=Office;\n"
      "StartupWMClass=Pos\n"
      "StartupNotify=true\n",
      exec_argument(installed_image.string()), kIconName);
}

// Both paths have to end together, so /a/b and /a/b/c differ. Repeated slashes do not matter, but
// /a/./b and /a/b count as different, as do a link and its target.
bool same_path(const fs::path& a, const fs::path& b) {
  auto i = a.begin(), j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j)
    if (*i != *j) return false;
  return i == a.end() && j == b.end();
}

}  // namespace corvanto::app::desktop_integration
