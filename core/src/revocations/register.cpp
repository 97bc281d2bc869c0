#include "revocations/register.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "util/log.hpp"
#include "util/text_file.hpp"

namespace corvanto::revocations {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "corvanto_pos_core::revocations";

// "revoked-devices.json" → "revoked-devices.json.<suffix>", beside it.
fs::path beside(const fs::path& path, std::string_view suffix) {
  fs::path other = path;
  other.replace_extension(fmt::format("json.{}", suffix));
  return other;
}

// Two blanks per level, members in the record's order, no line break at the end.
std::string pretty_text(const RegisterFile& file) {
  return nlohmann::ordered_json::parse(records::to_text(file)).dump(2);
}

}  // namespace

Register Register::in_dir(const fs::path& dir) { return open(dir / std::string(kRegisterFile)); }

Register Register::open(fs::path path) {
  // A file that is missing or not text is left where it is: the first recorded entry replaces it.
  auto text = util::read_text_file(path);
  if (!text) return Register(std::move(path), {});
  auto file = records::read_text<RegisterFile>(*text);
  if (!file) {
    util::logger(kLogTarget)
        ->error("the revoked-device register could not be read ({}); keeping it aside",
                file.error().text());
    std::error_code ignored;
    fs::rename(path, beside(path, "unreadable"), ignored);
    return Register(std::move(path), {});
  }
  return Register(std::move(path), std::move(file->ended));
}

std::expected<void, std::string> Register::record(RegisterEntry entry) {
  const bool listed = std::any_of(entries_.begin(), entries_.end(), [&](const RegisterEntry& e) {
    return e.token_hash == entry.token_hash;
  });
  if (listed) return {};
  entries_.push_back(std::move(entry));
  return write();
}

std::expected<void, std::string> Register::write() const {
  return util::replace_file(path_, beside(path_, "tmp"), pretty_text(RegisterFile{1, entries_}),
                            0600);
}

}  // namespace corvanto::revocations
