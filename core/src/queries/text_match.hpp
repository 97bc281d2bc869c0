#pragma once
// What a typed search text becomes before the database compares it with LIKE.
#include <string>
#include <string_view>

namespace corvanto::queries {

// The text trimmed of Unicode white space and lower-cased in full ("İ" gives "i̇", a word-final
// "Σ" gives "ς"), wrapped in "%" on both sides. Nothing is escaped: a typed "%" or "_" stays a
// wildcard. An empty or blank text gives "%%".
std::string like_pattern(std::string_view typed);

// Full lower-casing alone, as `like_pattern` applies it.
std::string full_lower(std::string_view text);

}  // namespace corvanto::queries
