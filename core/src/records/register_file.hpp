#pragma once
// A register the master keeps as one JSON document beside the venue database (ended device
// tokens, erased guests): it outlives a restored backup, so it is read leniently and written so
// that a power cut never leaves it empty.
#include <expected>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "util/log.hpp"
#include "util/text_file.hpp"

namespace corvanto::records {

// "<name>.json" → "<name>.json.<suffix>", beside it.
inline std::filesystem::path register_beside(const std::filesystem::path& path,
                                             std::string_view suffix) {
  std::filesystem::path other = path;
  other.replace_extension(fmt::format("json.{}", suffix));
  return other;
}

// The file's content, or nothing when there is none to read. A file that is missing or not text
// is left where it is (the first write replaces it); one that does not decode is logged as
// `what` under `log_target` and moved aside as "<name>.json.unreadable".
template <class File>
std::optional<File> read_register_file(const std::filesystem::path& path,
                                       std::string_view log_target, std::string_view what) {
  auto text = util::read_text_file(path);
  if (!text) return std::nullopt;
  auto file = read_text<File>(*text);
  if (!file) {
    util::logger(std::string(log_target))
        ->error("{} could not be read ({}); keeping it aside", what, file.error().text());
    std::error_code ignored;
    std::filesystem::rename(path, register_beside(path, "unreadable"), ignored);
    return std::nullopt;
  }
  return std::move(*file);
}

// Rewrites the whole file through "<name>.json.tmp", synced and renamed: two blanks per level,
// members in the record's order, no line break at the end.
template <class File>
std::expected<void, std::string> write_register_file(const std::filesystem::path& path,
                                                     const File& file) {
  return util::replace_file(path, register_beside(path, "tmp"),
                            nlohmann::ordered_json::parse(to_text(file)).dump(2), 0600);
}

}  // namespace corvanto::records
