#pragma once
// A command whose payload is read straight from the text into its kind's record, with no JSON
// value built on the way: the same wire form as Command, byte for byte, and the same rules (a key
// given twice anywhere is refused). For a reader that knows the kind before it reads, as a
// command's own door does.
#include <optional>
#include <string>

#include "records/codec.hpp"
#include "records/command.hpp"

namespace corvanto::records {

template <class P>
struct CommandOf {
  std::string command_id;
  std::string type;
  std::string device_id;
  std::string staff_id;
  std::string issued_at;
  P payload;
  std::optional<bool> arriving;

  bool operator==(const CommandOf&) const = default;
};

template <class P>
constexpr auto describe(Tag<CommandOf<P>>) {
  using C = CommandOf<P>;
  return record<C>("Command", skip_unknown, field("commandId", &C::command_id),
                   field("type", &C::type), field("deviceId", &C::device_id),
                   field("staffId", &C::staff_id), field("issuedAt", &C::issued_at),
                   field("payload", &C::payload),
                   field("arriving", &C::arriving).defaulted().omit_none());
}

template <class P>
inline constexpr bool strict_text<CommandOf<P>> = true;

}  // namespace corvanto::records
