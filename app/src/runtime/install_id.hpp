#pragma once
// The identity of this installation, which a device sends to a master whenever it pairs or asks
// to join, so that the master knows a device it has seen before. It lives in the configuration
// folder, not the data folder: leaving a venue empties the data folder, and the device should
// still be recognised when it comes back.
#include <filesystem>
#include <optional>
#include <string>

namespace corvanto::app::runtime {

inline constexpr const char* kInstallIdFile = "install-id";

// $XDG_CONFIG_HOME (when it is an absolute path), else ~/.config, joined with the application's
// identifier; none when neither can be told.
std::optional<std::filesystem::path> config_folder();

// The id kept in `folder`/install-id, trimmed; a missing, unreadable or blank file is replaced by
// a fresh id (written without a newline). None when the fresh id cannot be stored, so that no
// caller ever sends an id the next call would not repeat.
std::optional<std::string> install_id(const std::filesystem::path& folder);
// The same in this installation's configuration folder.
std::optional<std::string> install_id();

}  // namespace corvanto::app::runtime
