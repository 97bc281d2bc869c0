#pragma once
// The one-letter escapes of a JSON string, for the readers that decode strings themselves.
#include <optional>

namespace corvanto::records {

// The character `\<letter>` stands for; none for `u` (four hex digits follow) and for any letter
// JSON does not know.
constexpr std::optional<char> one_letter_escape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return std::nullopt;
  }
}

}  // namespace corvanto::records
