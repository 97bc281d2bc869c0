/*
 * Looks commands up in the generated tables: by id as a direct index, by name through a binary
 * search over kByName, which holds positions in kCommands.
 */
#include "command_table.hpp"

#include <algorithm>
#include <array>

namespace corvanto::app {

#include "command_table.inc"

static_assert(std::size(generated::kCommands) == kCommandCount);
static_assert(std::size(generated::kByName) == kCommandCount);

std::span<const CommandEntry> all_commands() { return generated::kCommands; }

// The id is not range-checked; it must be below kCommandCount.
const CommandEntry& entry_of(CommandId id) {
  return generated::kCommands[static_cast<std::size_t>(id)];
}

std::span<const ArgDecl> args_of(const CommandEntry& entry) {
  return std::span<const ArgDecl>(generated::kArgs).subspan(entry.first_arg, entry.arg_count);
}

const CommandEntry* find_command(std::string_view name) {
  const auto* first = std::begin(generated::kByName);
  const auto* last = std::end(generated::kByName);
  const auto* at = std::lower_bound(first, last, name, [](std::uint16_t index, std::string_view n) {
    return generated::kCommands[index].name < n;
  });
  // lower_bound gives the first name not less than the one asked, so a near miss must still be
  // rejected.
  if (at == last || generated::kCommands[*at].name != name) return nullptr;
  return &generated::kCommands[*at];
}

}  // namespace corvanto::app
