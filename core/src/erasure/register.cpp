#include "erasure/register.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/log.hpp"
#include "util/text_file.hpp"

namespace corvanto::erasure {

namespace fs = std::filesystem;

namespace {

// "erasures.json" → "erasures.json.<suffix>", beside it.
fs::path register_beside(const fs::path& path, std::string_view suffix) {
  fs::path other = path;
  other.replace_extension(fmt::format("json.{}", suffix));
  return other;
}

// Two blanks per level, members in the record's order, no line break at the end.
std::string register_text(const RegisterFile& file) {
  return nlohmann::ordered_json::parse(records::to_text(file)).dump(2);
}

}  // namespace

Register Register::in_dir(const fs::path& dir) { return open(dir / std::string(kRegisterFile)); }

Register Register::open(fs::path path) {
  auto text = util::read_text_file(path);
  if (!text) return Register(std::move(path), {});
  auto file = records::read_text<RegisterFile>(*text);
  if (!file) {
    util::logger("corvanto_pos_core::erasure")
        ->error("the erasure register could not be read ({}); keeping it aside",
                file.error().text());
    std::error_code ignored;
    fs::rename(path, register_beside(path, "unreadable"), ignored);
    return Register(std::move(path), {});
  }
  return Register(std::move(path), std::move(file->erasures));
}

std::expected<void, std::string> Register::record(RegisterEntry entry) {
  const bool already = std::any_of(entries_.begin(), entries_.end(), [&](const RegisterEntry& e) {
    return e.customer_id == entry.customer_id;
  });
  if (already) return {};
  entries_.push_back(std::move(entry));
  return util::replace_file(path_, register_beside(path_, "tmp"),
                            register_text(RegisterFile{1, entries_}), 0600);
}

}  // namespace corvanto::erasure
