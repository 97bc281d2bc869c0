#pragma once
// The fixed sets a command takes by a member's name, beside Permission (permissions/): the
// dispatcher refuses a name outside its set before the handler runs, and the front end's types
// are written from the same name lists.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"

namespace corvanto::app {

// What the kiosk's maintenance menu may do to the machine.
enum class KioskPower { RestartApp, RestartDevice, ShutDown };

// Given as the name, or as an object whose one member is named by it and holds null.
constexpr auto describe(records::Tag<KioskPower>) {
  return records::variants<KioskPower>("restart_app", "restart_device", "shut_down");
}

// Why `value` is no member of the fixed set `set`, or none when it is one.
std::optional<std::string> fixed_set_refusal(std::string_view set, const nlohmann::json& value);

}  // namespace corvanto::app
