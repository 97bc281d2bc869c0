#include "revocations/register.hpp"

#include <algorithm>

#include "records/register_file.hpp"

namespace corvanto::revocations {

namespace fs = std::filesystem;

Register Register::in_dir(const fs::path& dir) { return open(dir / std::string(kRegisterFile)); }

Register Register::open(fs::path path) {
  auto file = records::read_register_file<RegisterFile>(path, "corvanto_pos_core::revocations",
                                                        "the revoked-device register");
  if (!file) return Register(std::move(path), {});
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
  return records::write_register_file(path_, RegisterFile{1, entries_});
}

}  // namespace corvanto::revocations
