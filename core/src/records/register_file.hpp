#pragma once
// A register the master keeps as one JSON document beside the venue database (ended device
// tokens, erased guests): it outlives a restored backup, so it is read leniently and written so
// that a power cut never leaves it empty.
#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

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

// A register's file: any version is read, 1 is written; its `Kind::Entry`s under the key
// `Kind::entries_key`.
template <class Kind>
struct RegisterFile {
  std::uint32_t version = 1;
  std::vector<typename Kind::Entry> entries;
  bool operator==(const RegisterFile&) const = default;
};

template <class Kind>
constexpr auto describe(Tag<RegisterFile<Kind>>) {
  using F = RegisterFile<Kind>;
  return record<F>("RegisterFile", skip_unknown, field("version", &F::version),
                   field(Kind::entries_key, &F::entries));
}

// One such register, read once and rewritten whole on each new entry. `Kind` names its file, its
// entry and the key listing them, where a failed read is logged, and which entries count as the
// same one (`Kind::same`).
template <class Kind>
class Register {
 public:
  using Entry = typename Kind::Entry;
  using File = RegisterFile<Kind>;

  // The register of `Kind::file_name` in `dir`.
  static Register in_dir(const std::filesystem::path& dir) {
    return open(dir / std::string(Kind::file_name));
  }
  // Never fails: a missing or unreadable file is an empty register; a file that does not decode
  // is logged and moved aside as "<name>.json.unreadable".
  static Register open(std::filesystem::path path) {
    auto file = read_register_file<File>(path, Kind::log_target, Kind::what);
    if (!file) return Register(std::move(path), {});
    return Register(std::move(path), std::move(file->entries));
  }

  // Lists the entry and rewrites the whole file (through "<name>.json.tmp", synced, renamed, so a
  // power cut never leaves an empty register). An entry already listed changes nothing. On a
  // write failure the entry stays listed in memory and reaches the file with the next write.
  std::expected<void, std::string> record(Entry entry) {
    if (std::ranges::any_of(entries_, [&](const Entry& e) { return Kind::same(e, entry); })) return {};
    entries_.push_back(std::move(entry));
    File file;
    file.entries = entries_;
    return write_register_file(path_, file);
  }

  const std::filesystem::path& path() const { return path_; }
  // In file order, oldest first.
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  Register(std::filesystem::path path, std::vector<Entry> entries)
      : path_(std::move(path)), entries_(std::move(entries)) {}

  std::filesystem::path path_;
  std::vector<Entry> entries_;
};

}  // namespace corvanto::records
