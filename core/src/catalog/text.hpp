#pragma once
// Codes as scanned and indexed: every Unicode white-space character removed, wherever it stands.
#include <string>
#include <string_view>

namespace corvanto::catalog {

// The text without any character of the Unicode White_Space property. Bytes that are not
// well-formed UTF-8 are kept as they are.
std::string without_white_space(std::string_view text);

}  // namespace corvanto::catalog
