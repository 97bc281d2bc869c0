#pragma once
// The program's log file: every line the console gets also goes to
// $XDG_STATE_HOME/com.corvanto.pos/logs/corvanto.log (else ~/.local/state/…), the folder 0700 and
// the file 0600. At 8 MiB it is rotated, keeping the two older files beside it (corvanto.1.log,
// corvanto.2.log).
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>

#include <spdlog/sinks/sink.h>

namespace corvanto::app {

inline constexpr std::size_t kLogFileBytes = 8u << 20;
inline constexpr std::size_t kLogFilesKept = 2;

// The log folder of this user, or none without a home.
std::optional<std::filesystem::path> log_folder();

// Adds the file to the console's lines from now on: its output (for close_log_file), or why it
// could not be.
std::expected<std::shared_ptr<spdlog::sinks::sink>, std::string> open_log_file(
    const std::filesystem::path& folder, std::size_t max_bytes = kLogFileBytes);
void close_log_file(const std::shared_ptr<spdlog::sinks::sink>& file);

}  // namespace corvanto::app
