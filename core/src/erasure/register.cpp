/*
 * Keeps the list of erased guests in memory as read from its file and writes the whole list back
 * whenever a guest is added. When the read gives nothing, the list starts out empty.
 */
#include "erasure/register.hpp"

#include <algorithm>

#include "records/register_file.hpp"

namespace corvanto::erasure {

namespace fs = std::filesystem;

Register Register::in_dir(const fs::path& dir) { return open(dir / std::string(kRegisterFile)); }

Register Register::open(fs::path path) {
  auto file = records::read_register_file<RegisterFile>(path, "corvanto_pos_core::erasure",
                                                        "the erasure register");
  if (!file) return Register(std::move(path), {});
  return Register(std::move(path), std::move(file->erasures));
}

std::expected<void, std::string> Register::record(RegisterEntry entry) {
  const bool already = std::any_of(entries_.begin(), entries_.end(), [&](const RegisterEntry& e) {
    return e.customer_id == entry.customer_id;
  });
  // A guest already listed keeps the first entry, with its time and origin; nothing is written.
  if (already) return {};
  entries_.push_back(std::move(entry));
  return records::write_register_file(path_, RegisterFile{1, entries_});
}

}  // namespace corvanto::erasure
