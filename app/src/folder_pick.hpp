#pragma once
// What the folder chooser's answer means: a chosen folder comes back as a path, or on some
// desktops as a URL.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::app {

// The local folder a "file:" URL names when it has no host or the host "localhost", its
// segments percent-decoded; none for any other URL (another host, another scheme).
std::optional<std::filesystem::path> local_folder_of(std::string_view url);

// A chosen folder as the page receives it: its path as text, bytes that are not UTF-8 replaced.
std::string folder_text(const std::filesystem::path& folder);

}  // namespace corvanto::app
