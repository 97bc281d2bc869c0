#pragma once
// The names people give things the screens show and the printers print: a person, a table, a
// station, a device. A name is kept trimmed and short, and never holds a character that moves
// or hides text around it (a control character, a bidirectional embedding, override or
// isolate), since a name sits in lists, receipts and log lines beside other people's text.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace corvanto::util {

inline constexpr std::size_t kNameMaxChars = 80;

// C0 and C1 controls and DEL.
bool is_control_character(char32_t code_point);
// U+202A..U+202E (embeddings, pop, overrides) and U+2066..U+2069 (isolates).
bool is_bidi_control(char32_t code_point);

// The name trimmed of white space, or the refusal naming `field`:
//   "<field> is required"                                      nothing left after trimming
//   "<field> is longer than 80 characters"
//   "<field> holds a control or bidirectional-override character"
//   "<field> is not valid UTF-8 text"
std::expected<std::string, std::string> checked_name(std::string_view field, std::string_view text);

}  // namespace corvanto::util
