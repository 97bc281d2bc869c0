#pragma once
// Whole text files read and replaced the way the data folder's own files are: a replacement goes
// through a temporary file beside the target (created afresh with the given mode, synced, renamed,
// the folder synced), so a crash leaves the old content or the new, never a truncated file.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace corvanto::util {

// The whole file as UTF-8 text; the error names the path and the system's reason, or says the
// bytes are not UTF-8.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// Writes `text` to `temp` (any earlier file there removed first, so the new one has `mode` from
// its first byte), syncs it and renames it onto `target`. On a failure the temporary file may
// remain; `target` is either untouched or replaced whole.
std::expected<void, std::string> replace_file(const std::filesystem::path& target,
                                              const std::filesystem::path& temp,
                                              std::string_view text, mode_t mode);

}  // namespace corvanto::util
