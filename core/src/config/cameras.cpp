/*
 * Reads the camera settings: the restreamer's address and the list of saved providers. The
 * provider functions share two helpers, addresses_of and accepts_own_certificate, so asking for
 * one provider by id and listing them all interpret an entry alike. Missing or unreadable settings
 * come back as none, false or an empty list, not as an error.
 */
#include "config/cameras.hpp"
#include "config/rows.hpp"

#include "records/json_text.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {

Read<std::optional<std::string>> venue_restreamer(SQLite::Database& db) {
  const auto stored = TRY(value(db, row::cameras_restreamer_url.key));
  if (!stored) return std::optional<std::string>{};
  std::string_view text = util::utf8::trim(*stored);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(text);
}

namespace {

// The saved provider with the id, none when there is none or the list is unreadable.
Read<std::optional<records::Json>> saved_provider(SQLite::Database& db, std::string_view provider_id) {
  const auto stored = TRY(value(db, row::cameras_providers.key));
  if (!stored) return std::nullopt;
  const auto parsed = records::parse(*stored);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  for (const auto& provider : *parsed) {
    if (!provider.is_object()) continue;
    const auto id = provider.find("id");
    // The first entry with the id wins. Entries that are no object or have no text id are passed
    // over, so one bad entry does not hide the others.
    if (id != provider.end() && id->is_string() && id->get_ref<const std::string&>() == provider_id) return provider;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Only a stored boolean false turns this off; a missing member or the text "false" still counts as
// accepting.
bool accepts_own_certificate(const records::Json& provider) {
  const auto insecure = provider.find("insecureTls");
  return insecure == provider.end() || !insecure->is_boolean() || insecure->get<bool>();
}

std::vector<std::string> addresses_of(const records::Json& provider) {
  std::vector<std::string> out;
  if (const auto host = provider.find("host"); host != provider.end() && host->is_string()) {
    // As the console's driver makes its base address: no scheme of its own, one "/" less.
    std::string_view text = util::utf8::trim(host->get_ref<const std::string&>());
    for (const std::string_view scheme : {"http://", "https://"})
      if (text.starts_with(scheme)) text.remove_prefix(scheme.size());
    if (text.ends_with("/")) text.remove_suffix(1);
    if (!text.empty()) out.push_back("https://" + std::string(text));
  }
  // Unlike the host, these two keep their own scheme and slashes and are only trimmed. They follow
  // the host in the order url, snapshotUrl, and repeats are not removed.
  if (const auto settings = provider.find("settings"); settings != provider.end() && settings->is_object())
    for (const char* key : {"url", "snapshotUrl"})
      if (const auto field = settings->find(key); field != settings->end() && field->is_string())
        if (!util::utf8::trim(field->get_ref<const std::string&>()).empty())
          out.emplace_back(util::utf8::trim(field->get_ref<const std::string&>()));
  return out;
}

}  // namespace

Read<bool> camera_provider_accepts_own_certificate(SQLite::Database& db, std::string_view provider_id) {
  const auto provider = TRY(saved_provider(db, provider_id));
  // An unknown id gives false, although a known provider without the member gives true.
  return provider && accepts_own_certificate(*provider);
}

Read<std::vector<std::string>> camera_provider_addresses(SQLite::Database& db, std::string_view provider_id) {
  const auto found = TRY(saved_provider(db, provider_id));
  if (!found) return std::vector<std::string>{};
  return addresses_of(*found);
}

Read<std::vector<SavedCameraProvider>> saved_camera_providers(SQLite::Database& db) {
  std::vector<SavedCameraProvider> out;
  const auto stored = TRY(value(db, row::cameras_providers.key));
  if (!stored) return out;
  const auto parsed = records::parse(*stored);
  if (!parsed || !parsed->is_array()) return out;
  for (const auto& provider : *parsed) {
    if (!provider.is_object()) continue;
    const auto id = provider.find("id");
    if (id == provider.end() || !id->is_string()) continue;
    // Entries sharing an id are each listed here, whereas a lookup by id sees only the first. A
    // provider with no usable address is still listed, with an empty list.
    out.push_back({id->get<std::string>(), addresses_of(provider), accepts_own_certificate(provider)});
  }
  return out;
}

}  // namespace corvanto::config
