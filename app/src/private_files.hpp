#pragma once
// Files the program writes into its data folder are its owner's alone: made with mode 0600 from
// the start, never widened afterwards.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvanto::app {

// Replaces `target` with `text` through a temporary file beside it (mode 0600, synced, renamed,
// the folder synced), so a crash leaves the old content or the new, never a truncated file.
std::expected<void, std::string> write_private_file(const std::filesystem::path& target, std::string_view text);

}  // namespace corvanto::app
