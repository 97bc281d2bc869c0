#include "command_table.hpp"

#include <algorithm>
#include <array>

namespace corvanto::app {

#include "command_table.inc"

static_assert(std::size(generated::kCommands) == kCommandCount);
static_assert(std::size(generated::kByName) == kCommandCount);

std::span<const CommandSpec> all_commands() { return generated::kCommands; }

const CommandSpec& spec_of(CommandId id) {
  return generated::kCommands[static_cast<std::size_t>(id)];
}

std::span<const ArgSpec> args_of(const CommandSpec& spec) {
  return std::span<const ArgSpec>(generated::kArgs).subspan(spec.first_arg, spec.arg_count);
}

const CommandSpec* find_command(std::string_view name) {
  const auto* first = std::begin(generated::kByName);
  const auto* last = std::end(generated::kByName);
  const auto* at = std::lower_bound(first, last, name, [](std::uint16_t index, std::string_view n) {
    return generated::kCommands[index].name < n;
  });
  if (at == last || generated::kCommands[*at].name != name) return nullptr;
  return &generated::kCommands[*at];
}

}  // namespace corvanto::app
