#pragma once
#include <string>
#include <string_view>

namespace corvanto::util {

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// Each byte as two lower-case hexadecimal digits.
std::string hex_lower(std::string_view bytes);

}  // namespace corvanto::util
