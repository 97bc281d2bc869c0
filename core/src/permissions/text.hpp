#pragma once
// Text from the screens as the staff checks compare it: trimmed of Unicode white space at both
// ends, and labels compared in their Unicode lower-case form.
#include <string>
#include <string_view>

namespace corvanto::permissions {

std::string_view trim(std::string_view text);
std::string lower(std::string_view text);

}  // namespace corvanto::permissions
