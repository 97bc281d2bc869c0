/*
 * Decides whether a key is a page setting and reads such a key as JSON. A key is compared with the
 * document, scalar and family lists that rows_page.hpp walks, and the value type handed over with
 * the match picks the reader: JSON rows are parsed whole, the others go through a reader that
 * knows their stored form. Callers can tell three outcomes apart: no row for the key, a row with
 * nothing usable stored, and a failed read.
 */
#include "config/rows_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "config/cameras.hpp"
#include "config/roles.hpp"
#include "config/text.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

using Answer = std::optional<records::Json>;

Answer text_answer(const std::optional<std::string>& text) {
  return text ? Answer(records::Json(*text)) : Answer{};
}

Read<Answer> plain_json(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  if (!text || trim(*text).empty()) return Answer{};
  auto parsed = records::parse(*text);
  if (!parsed) return std::unexpected(db::Error::other(unreadable_json(key)));
  return Answer(std::move(*parsed));
}

// A device id is stored as its own text; an older JSON text of one is read as the text it holds.
Read<Answer> host_device(SQLite::Database& db, std::string_view key) {
  const auto text = TRY(value(db, key));
  if (!text) return Answer{};
  std::string id = *text;
  // Only a quoted text such as "cam-1" loses its quotes. An id that happens to parse as something
  // else, such as 1234, is not a string and keeps its stored text.
  if (auto parsed = records::parse(*text); parsed && parsed->is_string()) id = parsed->get<std::string>();
  const auto trimmed = trim(id);
  return trimmed.empty() ? Answer{} : Answer(records::Json(std::string(trimmed)));
}

Read<Answer> own_reader(SQLite::Database& db, std::string_view key) {
  if (key == row::cameras_view_roles.key) {
    const auto roles = TRY(camera_view_roles(db));
    return roles ? Answer(records::Json(*roles)) : Answer{};
  }
  if (key == row::cameras_restreamer_url.key) return text_answer(TRY(venue_restreamer(db)));
  if (key == row::cameras_host_device_id.key) return host_device(db, key);
  // Any other key gives its exact stored text, so a blank one comes back as a blank string, not as
  // nothing.
  return text_answer(TRY(value(db, key)));
}

template <class V>
constexpr bool kPlainJson = std::is_same_v<V, records::Json>;

}  // namespace

std::optional<std::string_view> page_setting_family(std::string_view key) {
  std::optional<std::string_view> found;
  each_page_setting_family([&]<class V>(std::string_view family) {
    if (found || !key.starts_with(family)) return;
    const auto rest = key.substr(family.size());
    const auto dot = rest.rfind('.');
    // Splitting at the last dot lets the venue part hold dots: `a.b.web` gives `a.b` and `web`,
    // while `.web` and `a.` are refused.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return;
    if (std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(dot) + 1, rest.end(),
                    [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; }))
      found = family;
  });
  return found;
}

bool is_page_setting(std::string_view key) {
  bool listed = page_setting_family(key).has_value();
  const auto visit = [&]<class V>(std::string_view k) { listed = listed || k == key; };
  each_page_setting_document([&]<class V, class R>(const Document<V, R>& document) { visit.template operator()<V>(document.key()); });
  each_page_setting_scalar(visit);
  return listed;
}

std::optional<Read<Answer>> read_page_setting(SQLite::Database& db, std::string_view key) {
  // Unset until a row matches; afterwards it says whether that row is read as plain JSON.
  std::optional<bool> plain;
  const auto visit = [&]<class V>(std::string_view k) {
    if (!plain && k == key) plain = kPlainJson<V>;
  };
  each_page_setting_document([&]<class V, class R>(const Document<V, R>& document) { visit.template operator()<V>(document.key()); });
  each_page_setting_scalar(visit);
  // The key's form is already checked here; this second walk only recovers the type that goes with
  // the family.
  if (auto family = page_setting_family(key))
    each_page_setting_family([&]<class V>(std::string_view f) {
      if (f == *family) plain = kPlainJson<V>;
    });
  if (!plain) return std::nullopt;
  return *plain ? plain_json(db, key) : own_reader(db, key);
}

// The write path's rows of the pages' own settings are among the text rows (rows.cpp); none here.
const std::span<const TextRow* const> kPageRows{};

}  // namespace corvanto::config
