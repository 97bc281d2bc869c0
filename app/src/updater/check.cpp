/*
 * Asks the release feeds whether a newer version exists and keeps the answer for a later install.
 * update_check settles which endpoints to ask; run_check tries them in order until one gives a
 * readable manifest, compares versions and picks the package entry for this platform. The outcome
 * goes to the caller and, under the state's mutex, into its slot. A check that fails leaves the
 * slot as it was.
 */
#include <cstdlib>

#include <fmt/format.h>

#include "app_config.hpp"
#include "updater/manifest.hpp"
#include "outbound/rows.hpp"
#include "updater/transfer.hpp"
#include "updater/updater.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::updater {

namespace {

using Json = nlohmann::json;

auto updater_log() { return util::logger("corvanto_pos_lib::updater"); }

// A feed answer is a small document: the feed's row bounds what a feed can make the check hold,
// and this is what the check says when an answer passes it.
static_assert(outbound::rows::kUpdateFeed.largest == 4u << 20);
// The limit is spelled out in the text, so the assertion above ties the two together: 4u << 20 is
// 4 × 1,048,576 bytes. Changing the row without this message stops the build.
constexpr std::string_view kManifestTooLarge = "the update response is larger than 4 MiB";

#if defined(__x86_64__)
constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "aarch64";
#else
constexpr std::string_view kArch = "unknown";
#endif
constexpr std::string_view kTarget = "linux";

// Control characters, "+" and every byte from 0x80 percent-encoded; the rest as it is.
std::string encoded_version(std::string_view version) {
  std::string out;
  for (const char ch : version) {
    // Where char is signed, a byte such as 0xC3 would be negative; the cast keeps it at 195, so it
    // is written as %C3. A version "1.2.0+5" becomes "1.2.0%2B5".
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '+' || c >= 0x80)
      out += fmt::format("%{:02X}", c);
    else
      out += ch;
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a value that itself contains the pattern is
  // not expanded again and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string filled(std::string address, const UpdaterConfig& config) {
  const std::string version = encoded_version(config.version);
  const std::pair<const char*, std::string_view> values[] = {
      {"current_version", version}, {"target", kTarget}, {"arch", kArch}, {"bundle_type", config.package_kind}};
  // Parsing an address writes the braces of its path as %7B and %7D.
  for (const auto& [name, value] : values) replace_all(address, fmt::format("%7B%7B{}%7D%7D", name), value);
  // Doubled braces are literal to fmt, so this format gives "{{target}}" for the name "target". On
  // x86_64 an address ending in "/{{target}}/{{arch}}" then ends in "/linux/x86_64".
  for (const auto& [name, value] : values) replace_all(address, fmt::format("{{{{{}}}}}", name), value);
  return address;
}

// The most specific key comes first, because run_check takes the first one the manifest has. For
// an "appimage" package on x86_64 the order is "linux-x86_64-appimage", then "linux-x86_64"; an
// "unknown" kind leaves only the second.
std::vector<std::string> platform_keys(const UpdaterConfig& config) {
  std::vector<std::string> keys;
  if (config.package_kind != "unknown") keys.push_back(fmt::format("{}-{}-{}", kTarget, kArch, config.package_kind));
  keys.push_back(fmt::format("{}-{}", kTarget, kArch));
  return keys;
}

std::string release_text(const Manifest& m) {
  return fmt::format("version {} notes {} pub_date {} platforms {}", m.version.text(), m.notes.value_or("none"),
                     m.pub_date.value_or("none"), m.platforms.size());
}

// The release the feed offers that is newer than this program; none when it offers nothing new.
std::expected<std::optional<PendingUpdate>, std::string> run_check(const UpdaterConfig& config,
                                                                   const std::vector<std::string>& endpoints) {
  // Holds the latest transport or manifest failure while further endpoints are tried; a readable
  // manifest clears it. An unsuccessful status does not set it, so when every endpoint answers
  // that way the general message after the loop is returned.
  std::optional<std::string> last_failure;
  std::optional<Manifest> manifest;
  for (const auto& endpoint : endpoints) {
    const auto url = parsed_url(filled(endpoint, config));
    // An endpoint that does not parse ends the whole check; the ones after it are not tried.
    if (!url) return std::unexpected(url.error());
    updater_log()->debug("checking for updates {}", *url);
    std::string body;
    const auto head = get(outbound::rows::kUpdateFeed, *url, "application/json",
                          {.on_head = nullptr,
                           .on_piece = [&](std::string_view piece) -> std::optional<std::string> {
                             body.append(piece);
                             return std::nullopt;
                           },
                           .too_large = std::string(kManifestTooLarge)});
    if (!head) {
      // Only a transport failure moves on to the next endpoint; any other failure of the request
      // is final.
      if (!head.error().transport) return std::unexpected(head.error().description);
      updater_log()->error("failed to check for updates: {}", head.error().description);
      last_failure = head.error().description;
      continue;
    }
    // This answer settles the check as "nothing new", even when an earlier endpoint failed, and
    // later endpoints are not asked.
    if (head->status == 204) {
      updater_log()->debug("update endpoint returned 204 No Content");
      return std::nullopt;
    }
    if (head->status < 200 || head->status >= 300) {
      updater_log()->error("update endpoint did not respond with a successful status code");
      continue;
    }
    const auto value = Json::parse(body, nullptr, false);
    // A body that is not JSON ends the check, whereas JSON that is not a valid manifest only moves
    // on to the next endpoint.
    if (value.is_discarded()) return std::unexpected("error decoding response body: the answer is not JSON");
    updater_log()->debug("update response: {}", util::log_safe(value.dump()));
    auto read = read_manifest(value);
    if (!read) {
      updater_log()->error("failed to deserialize update response: {}", read.error());
      last_failure = read.error();
      continue;
    }
    updater_log()->debug("parsed release response {}", util::log_safe(release_text(*read)));
    last_failure.reset();
    manifest = std::move(*read);
    break;
  }
  if (last_failure) return std::unexpected(*last_failure);
  if (!manifest) return std::unexpected("Could not fetch a valid release JSON from the remote");

  const auto current = util::parse_semver(util::without_v(config.version));
  // The offered version must be strictly newer: 1.4.0 offered to a running 1.4.0 is no update.
  // When the running version cannot be parsed there is nothing to compare, and the offer stands.
  if (current && !(manifest->version > *current)) return std::nullopt;

  // Points into the manifest's own map, so the manifest must stay alive and unchanged until the
  // strings are copied into the result.
  const PackageEntry* entry = nullptr;
  if (manifest->per_platform) {
    const auto keys = platform_keys(config);
    for (const auto& key : keys) {
      updater_log()->debug("Searching for updater target '{}' in release data", key);
      if (const auto found = manifest->platforms.find(key); found != manifest->platforms.end()) {
        entry = &found->second;
        break;
      }
    }
    if (!entry) {
      std::string listed;
      for (const auto& key : keys) listed += fmt::format("{}\"{}\"", listed.empty() ? "" : ", ", key);
      return std::unexpected(fmt::format(
          "None of the fallback platforms `[{}]` were found in the response `platforms` object", listed));
    }
  } else {
    // read_manifest stores exactly one entry, under this same key, whenever it leaves per_platform
    // false, so the lookup finds it.
    entry = &manifest->platforms.at("");
  }
  return PendingUpdate{.version = manifest->version.text(),
                       .notes = manifest->notes,
                       .date = manifest->pub_date,
                       .url = entry->url,
                       .signature = entry->signature,
                       .current_version = config.version};
}

}  // namespace

UpdaterConfig built_in() {
  UpdaterConfig config;
  for (const auto endpoint : config::kUpdateEndpoints) config.endpoints.emplace_back(endpoint);
  config.pubkey = std::string(config::update_pubkey());
  config.version = std::string(config::kVersion);
  config.package_kind = std::string(config::package_kind());
  // The AppImage runtime sets this variable to the path of the image file. When it is missing or
  // blank, config.image stays unset and install() refuses to replace anything.
  if (config.package_kind == "appimage")
    if (const char* image = std::getenv("APPIMAGE"); image && *image) config.image = image;
  return config;
}

std::string baked_endpoint(const UpdaterConfig& config) {
  return config.endpoints.empty() ? std::string() : config.endpoints.front();
}

std::expected<UpdateCheck, std::string> update_check(const UpdaterConfig& config, UpdaterState& state,
                                                     const std::optional<std::string>& endpoint) {
  UpdateCheck result{.current_version = config.version};
  std::vector<std::string> endpoints = config.endpoints;
  // An endpoint of nothing but white space counts as not given, and the configured list is used.
  const auto given = endpoint ? util::utf8::trim(*endpoint) : std::string_view{};
  if (!given.empty()) {
    const auto url = parsed_url(given);
    if (!url) return std::unexpected(fmt::format("update endpoint is not a URL: {}", url.error()));
    if (scheme_of(*url) != "https")
      return std::unexpected(
          "update endpoint refused: The configured updater endpoint must use a secure protocol like `https`.");
    // A given endpoint replaces the whole configured list, so there is no fallback to the built-in
    // ones. The request uses the parsed address, while the result reports the trimmed text as it
    // was given.
    endpoints = {*url};
    result.endpoint = std::string(given);
  } else {
    result.endpoint = baked_endpoint(config);
  }
  if (endpoints.empty()) return std::unexpected("updater: Updater does not have any endpoints set.");

  auto found = run_check(config, endpoints);
  if (!found) {
    updater_log()->warn("update check against {} failed: {}", result.endpoint, found.error());
    return std::unexpected(fmt::format("update check failed: {}", found.error()));
  }
  // An empty optional is a successful check that found nothing; the result then carries only the
  // current version and the endpoint.
  if (*found) {
    result.available = (*found)->version;
    result.notes = (*found)->notes;
    result.published_at = (*found)->date;
  }
  std::lock_guard lock(state.mutex);
  // Stored even when empty, so an update found by an earlier check is dropped once the feed no
  // longer offers it. This has to follow the copying above, since the move takes the strings away.
  state.slot = std::move(*found);
  return result;
}

}  // namespace corvanto::app::updater
