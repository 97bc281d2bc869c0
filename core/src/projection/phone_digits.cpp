/*
 * Compares each character with the range '0' to '9' itself, so the result does not depend on the
 * locale.
 */
#include "projection/phone_digits.hpp"

namespace corvanto::projection {

std::optional<std::string> phone_digits(std::optional<std::string_view> phone) {
  if (!phone) return std::nullopt;
  std::string digits;
  for (char c : *phone)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.empty()) return std::nullopt;
  return digits;
}

}  // namespace corvanto::projection
