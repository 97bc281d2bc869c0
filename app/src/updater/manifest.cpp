/*
 * Turns a feed's JSON into a Manifest, or into a message about the first thing wrong with it.
 * Packages come in two shapes: a `platforms` object with an entry per key, or a single address and
 * signature beside the version. Reading is strict: one malformed platform entry rejects the whole
 * manifest, even when it is meant for another platform.
 */
#include "updater/manifest.hpp"

#include <fmt/format.h>

#include "updater/transfer.hpp"

namespace corvanto::app::updater {

namespace {

using Json = nlohmann::json;

std::string type_name(const Json& v) { return v.type_name(); }

std::expected<std::string, std::string> text_member(const Json& object, const char* key) {
  // at() throws for an absent key, so callers test contains() first.
  const auto& v = object.at(key);
  if (!v.is_string())
    return std::unexpected(fmt::format("invalid type: {} for `{}`, expected a string", type_name(v), key));
  return v.get<std::string>();
}

// The two texts let each manifest shape report a missing field in its own words.
std::expected<PackageEntry, std::string> entry_of(const Json& object, const char* url_missing,
                                                  const char* signature_missing) {
  if (!object.contains("url")) return std::unexpected(url_missing);
  if (!object.contains("signature")) return std::unexpected(signature_missing);
  auto url = text_member(object, "url");
  if (!url) return std::unexpected(url.error());
  // Parsing here only tests the address; the entry keeps it as the feed wrote it.
  if (auto parsed = parsed_url(*url); !parsed)
    return std::unexpected(fmt::format("the package address `{}` is not a URL: {}", *url, parsed.error()));
  auto signature = text_member(object, "signature");
  if (!signature) return std::unexpected(signature.error());
  return PackageEntry{std::move(*url), std::move(*signature)};
}

bool digits(std::string_view s, std::size_t at, std::size_t n) {
  // A range running past the end is simply not digits, so callers may ask before they know the
  // text is long enough.
  if (at + n > s.size()) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Does no checking itself: digits() must have passed for the same range. With four digits at most,
// the int cannot overflow.
int number(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

// Checks the shape first, then the ranges, and returns one spelling: "2024-05-01 09:30:00z"
// becomes "2024-05-01T09:30:00Z". An offset such as +02:00 is kept, not converted to UTC.
std::optional<std::string> rfc3339(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  if (!digits(t, 0, 4) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2) ||
      (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) ||
      t[16] != ':' || !digits(t, 17, 2))
    return std::nullopt;
  const int year = number(t, 0, 4), month = number(t, 5, 2), day = number(t, 8, 2);
  // By this rule 2000 and 2024 are leap years and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes the table, which keeps the index within 0 to 11.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  // A second of 60 is let through, as RFC 3339 has it for leap seconds.
  if (number(t, 11, 2) > 23 || number(t, 14, 2) > 59 || number(t, 17, 2) > 60) return std::nullopt;
  // The date and time up to the seconds take 19 characters, so a fraction or the zone starts here.
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    const auto start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    // A dot must be followed by at least one digit.
    if (at == start) return std::nullopt;
  }
  std::string out(t.substr(0, at));
  out[10] = 'T';
  const auto zone = t.substr(at);
  if (zone == "Z" || zone == "z") return out + "Z";
  // The zone is all the text that is left, so anything trailing a valid offset makes the length
  // differ from 6 and refuses the date.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2) || zone[3] != ':' ||
      !digits(zone, 4, 2) || number(zone, 1, 2) > 23 || number(zone, 4, 2) > 59)
    return std::nullopt;
  return out + std::string(zone);
}

std::expected<Manifest, std::string> read_manifest(const Json& value) {
  if (!value.is_object())
    return std::unexpected(fmt::format("invalid type: {}, expected a release manifest object", type_name(value)));
  Manifest m;
  // `version` wins when both are present; `name` is not tried if `version` then turns out to be
  // unusable.
  const char* version_key = value.contains("version") ? "version" : value.contains("name") ? "name" : nullptr;
  if (!version_key) return std::unexpected("missing field `version`");
  auto version_text = text_member(value, version_key);
  if (!version_text) return std::unexpected(version_text.error());
  auto version = util::parse_semver(util::without_v(*version_text));
  if (!version)
    return std::unexpected(fmt::format("the version `{}` is not a semantic version: {}", *version_text, version.error()));
  m.version = std::move(*version);
  // A null is treated like an absent member, here and for the date below.
  if (value.contains("notes") && !value.at("notes").is_null()) {
    auto notes = text_member(value, "notes");
    if (!notes) return std::unexpected(notes.error());
    m.notes = std::move(*notes);
  }
  if (value.contains("pub_date") && !value.at("pub_date").is_null()) {
    auto date = text_member(value, "pub_date");
    if (!date) return std::unexpected(date.error());
    m.pub_date = rfc3339(*date);
    // The date is optional, but one that is given and malformed rejects the manifest.
    if (!m.pub_date)
      return std::unexpected(fmt::format("the `pub_date` `{}` is not an RFC 3339 date-time", *date));
  }
  if (value.contains("platforms")) {
    const auto& platforms = value.at("platforms");
    if (!platforms.is_object())
      return std::unexpected(fmt::format("invalid type: {} for `platforms`, expected an object", type_name(platforms)));
    // Set even when the object is empty, so run_check then reports that no platform matched and
    // does not look for a single package.
    m.per_platform = true;
    for (const auto& [key, entry] : platforms.items()) {
      if (!entry.is_object())
        return std::unexpected(fmt::format("invalid type: {} for platform `{}`, expected an object", type_name(entry), key));
      auto read = entry_of(entry, "missing field `url`", "missing field `signature`");
      if (!read) return std::unexpected(read.error());
      m.platforms.emplace(key, std::move(*read));
    }
    return m;
  }
  auto entry = entry_of(value, "the `url` field was not set on the updater response",
                        "the `signature` field was not set on the updater response");
  if (!entry) return std::unexpected(entry.error());
  // run_check looks up this same key when per_platform is false, so the two must change together.
  m.platforms.emplace("", std::move(*entry));
  return m;
}

}  // namespace corvanto::app::updater
