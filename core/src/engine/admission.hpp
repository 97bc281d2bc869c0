#pragma once
// Who may issue which command: the claimed actor, and for a command from a paired device, its
// registered role.
#include <optional>
#include <string_view>

#include "engine/engine.hpp"

namespace corvanto::engine::admit {

// The kinds a kitchen screen may issue.
bool kitchen_may(std::string_view kind);

// The actor check every command meets, sender or not.
Result<void> check_actor(const records::Command& command, const std::optional<Sender>& sender);

// The admission of a command that came from a paired device: by kind, then by the sender's role.
// Gives the command to handle (re-stamped with the sender's id) or a refusal.
Result<records::Command> admit(records::Command command, const Sender& sender);

}  // namespace corvanto::engine::admit
