#pragma once
#include <string>
#include <string_view>

namespace corvanto::util {

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

}  // namespace corvanto::util
