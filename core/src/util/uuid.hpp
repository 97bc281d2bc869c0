#pragma once
// Identifiers: UUID version 7 for everything the system mints (event ids, command ids, device ids),
// version 4 for a device's install identity. Lower-case hyphenated text.
#include <string>

namespace corvanto::util {

std::string uuid_v7();
std::string uuid_v4();

}  // namespace corvanto::util
