#pragma once
// Files the pages save for the user (receipts and bills as PDF) go into the user's Downloads
// folder and nowhere else, and never over a file that is already there.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace corvanto::app {

// The folder XDG_DOWNLOAD_DIR names in the user's user-dirs.dirs, else ~/Downloads.
std::filesystem::path downloads_folder();

// Writes `bytes` to `name`, a path relative to `folder`, creating the folder when missing. A name
// that is empty, absolute, has a ".." part or reaches outside the folder through a link is
// refused and nothing is written. A name already taken becomes "stem (2).ext", "stem (3).ext", ...
// Answers the path written.
std::expected<std::filesystem::path, std::string> write_download(const std::filesystem::path& folder,
                                                                 std::string_view name,
                                                                 std::span<const std::uint8_t> bytes);

// The saved file `path` names (as the write answered it, or relative to `folder`), to be opened:
// refused unless it is an existing regular file that really lies inside the folder and is the very
// file `write_download` wrote there in this run.
std::expected<std::filesystem::path, std::string> download_to_open(const std::filesystem::path& folder,
                                                                   std::string_view path);

}  // namespace corvanto::app
