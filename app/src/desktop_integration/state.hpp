#pragma once
// What the desktop integration of an application image remembers: the state file, its record,
// and the fixed places in the home folder that it writes. Nothing here needs a window.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::app::desktop_integration {

inline constexpr std::uint32_t kSchemaVersion = 2;
inline constexpr std::string_view kFolderName = "corvantopos";
inline constexpr std::string_view kIconName = "corvantopos";
inline constexpr std::string_view kEntryName = "com.corvanto.pos.desktop";
inline constexpr std::string_view kInstalledName = "CorvantoPOS.AppImage";
// The resource in the program's resource folder that becomes the menu's icon.
inline constexpr std::string_view kBundledIcon = "icons/512x512.png";

enum class IntegrationStatus : std::uint8_t { unknown, integrated, declined };

struct IntegrationState {
  std::uint32_t schema_version = 0;
  IntegrationStatus status = IntegrationStatus::unknown;
  std::vector<std::string> installed_files;
  std::optional<std::uint64_t> last_integrated_at;
  std::optional<std::string> installed_version;
  bool operator==(const IntegrationState&) const = default;
};

constexpr auto describe(records::Tag<IntegrationStatus>) {
  return records::variants<IntegrationStatus>("unknown", "integrated", "declined");
}

constexpr auto describe(records::Tag<IntegrationState>) {
  using namespace records;
  using S = IntegrationState;
  return record<S>("IntegrationState", skip_unknown, field("schema_version", &S::schema_version).defaulted(),
                   field("status", &S::status).defaulted(), field("installed_files", &S::installed_files).defaulted(),
                   field("last_integrated_at", &S::last_integrated_at).defaulted(),
                   field("installed_version", &S::installed_version).defaulted());
}

struct Paths {
  std::filesystem::path install_dir;
  std::filesystem::path installed_image;
  std::filesystem::path applications_dir;
  std::filesystem::path entry;
  std::filesystem::path icons_dir;
  std::filesystem::path icon;
  std::filesystem::path icon_theme_dir;
};
Paths paths_of(const std::filesystem::path& home);

std::filesystem::path state_file_path(const std::filesystem::path& home);
std::filesystem::path install_image_path(const std::filesystem::path& home);

// Every member, in the record's order, two-space pretty, no final line feed.
std::string state_text(const IntegrationState& state);
std::expected<IntegrationState, std::string> parse_state(std::string_view text);

std::expected<IntegrationState, std::string> read_state(const std::filesystem::path& path);
std::expected<void, std::string> write_state(const std::filesystem::path& path, const IntegrationState& state);

// Replaces the file's content through ".<name>.tmp.<pid>" beside it and a rename, so a reader
// sees the old content or the new, never a part.
std::expected<void, std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// The menu's entry for the installed copy: eleven lines, each ending in a line feed.
std::string desktop_entry(const std::filesystem::path& installed_image);

// An error under the step that met it: "<outer>: <cause>".
std::string with_context(std::string_view outer, std::string_view cause);

// Component by component, without resolving links.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace corvanto::app::desktop_integration
