#include "config/cameras.hpp"

#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {

Read<std::optional<std::string>> venue_restreamer(SQLite::Database& db) {
  const auto stored = TRY(value(db, "cameras.restreamerUrl"));
  if (!stored) return std::optional<std::string>{};
  std::string_view text = util::utf8::trim(*stored);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(text);
}

}  // namespace corvanto::config
