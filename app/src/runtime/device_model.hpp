#pragma once
#include <optional>
#include <string>

namespace corvanto::app::runtime {

// The machine's host name as the device's model: bytes that are not UTF-8 replaced, trimmed;
// none when it is empty or cannot be read.
std::optional<std::string> device_model();

}  // namespace corvanto::app::runtime
