#pragma once
// The identity of this installation, which a device sends to a master whenever it pairs or asks
// to join, so that the master knows a device it has seen before. A device is its data folder, so
// each data folder has an id of its own; the ids live in the configuration folder, not the data
// folder: leaving a venue empties the data folder, and the device should still be recognised
// when it comes back.
#include <filesystem>
#include <optional>
#include <string>

namespace corvanto::app::runtime {

inline constexpr const char* kInstallIdFile = "install-id";
// One file per data folder under this folder of the configuration folder.
inline constexpr const char* kInstallIdsFolder = "install-ids";
// Written once a data folder has taken over the id of the time when one id served every folder.
inline constexpr const char* kInstallIdAdoptedFile = "install-id.adopted";

// $XDG_CONFIG_HOME (when it is an absolute path), else ~/.config, joined with the application's
// identifier; none when neither can be told.
std::optional<std::filesystem::path> config_folder();
// $XDG_DATA_HOME (when it is an absolute path), else ~/.local/share, joined with the
// application's identifier; none when neither can be told.
std::optional<std::filesystem::path> default_data_folder();

// The id kept in `folder`/install-id, trimmed; a missing, unreadable or blank file is replaced by
// a fresh id (written without a newline). None when the fresh id cannot be stored, so that no
// caller ever sends an id the next call would not repeat.
std::optional<std::string> install_id(const std::filesystem::path& folder);

// The id of the device whose data folder is `data_dir`, kept in the configuration folder under
// a name drawn from the folder's path. A folder asking for the first time takes over the one id
// that older builds kept for every folder, once, when it was what this folder registered with (it
// holds a device profile) or it is the default data folder; otherwise it gets a fresh id.
std::optional<std::string> install_id_of_data_folder(const std::filesystem::path& data_dir);

}  // namespace corvanto::app::runtime
