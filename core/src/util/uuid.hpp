#pragma once
// Identifiers: UUID version 7 for everything the system mints (event ids, command ids, device ids),
// version 4 for a device's install identity, version 5 (name-based) for rows every node must derive
// alike from one event. Lower-case hyphenated text.
#include <string>
#include <string_view>

namespace corvanto::util {

std::string uuid_v7();
std::string uuid_v4();
// The SHA-1 name-based id of `name` in the namespace given as UUID text; the same inputs give the
// same id everywhere. A namespace that is not UUID text is a programming error (it throws).
std::string uuid_v5(std::string_view namespace_uuid, std::string_view name);
// Whether `text` is UUID text as clients send it: hyphenated 8-4-4-4-12 hexadecimal digits of
// either case, nothing around it.
bool is_uuid_text(std::string_view text);

}  // namespace corvanto::util
