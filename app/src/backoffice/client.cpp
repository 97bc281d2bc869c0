#include "backoffice/client.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "app_config.hpp"
#include "outbound/client.hpp"
#include "outbound/rows.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::backoffice {

namespace {

// A request's own limit stays under the row's.
constexpr long kWholeLimitMs = outbound::rows::kBackOffice.total->count();

std::optional<std::string> url_part(CURLU* handle, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
  std::string copy = value;
  curl_free(value);
  return copy;
}

bool is_text(const Json& v) { return v.is_string(); }
bool is_filled_text(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }
const Json& member(const Json& object, std::string_view key) {
  static const Json kNone;
  if (!object.is_object()) return kNone;
  auto it = object.find(key);
  return it == object.end() ? kNone : *it;
}
bool has(const Json& object, std::string_view key) { return object.is_object() && object.contains(key); }
bool integer_in(const Json& v, long long low, long long high) {
  if (!v.is_number_integer() && !v.is_number_unsigned()) return false;
  const long long n = v.get<long long>();
  return n >= low && n <= high;
}
bool capitals(const Json& v, std::size_t count) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.size() == count && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}
bool clock_time(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() != 5 || s[2] != ':') return false;
  for (int i : {0, 1, 3, 4})
    if (s[i] < '0' || s[i] > '9') return false;
  return std::stoi(s.substr(0, 2)) <= 23 && std::stoi(s.substr(3, 2)) <= 59;
}
template <class Pred>
bool list_of(const Json& v, Pred&& pred) {
  return v.is_array() && std::all_of(v.begin(), v.end(), pred);
}

// The text a served name map yields: its English text, else its first non-empty one.
std::optional<std::string> name_text(const Json& map) {
  if (!map.is_object()) return std::nullopt;
  if (is_filled_text(member(map, "en"))) return map["en"].get<std::string>();
  for (const auto& [key, value] : map.items())
    if (is_filled_text(value)) return value.get<std::string>();
  return std::nullopt;
}

bool version_one(const Json& served, std::string_view feature) {
  const Json& entry = member(served, feature);
  return integer_in(member(entry, "version"), 1, 1);
}

// The first fault of the served config, in the order the protocol fixes.
std::optional<std::string_view> config_fault(const Json& c) {
  if (!c.is_object()) return "the body is not an object";
  if (has(c, "protocolVersion") && !is_text(c["protocolVersion"])) return "protocolVersion is not a string";
  const Json& identity = member(c, "identity");
  for (const char* key : {"backofficeId", "organizationId", "legalEntityId", "venueId", "installationId"})
    if (!is_filled_text(member(identity, key))) return "identity is missing or incomplete";
  if (!member(identity, "stockLocationIds").is_array()) return "identity.stockLocationIds is not a list";
  if (!member(c, "capabilities").is_object()) return "capabilities is missing";
  const Json& connection = member(c, "connection");
  if (!connection.is_object()) return "connection is missing";
  if (has(connection, "id") && !is_text(connection["id"])) return "connection.id is not a string";
  const Json& venue = member(connection, "venue");
  if (!is_filled_text(member(venue, "name"))) return "connection.venue.name is missing";
  if (!list_of(member(venue, "brands"), [](const Json& b) {
        return b.is_object() && is_filled_text(member(b, "slug")) && (!has(b, "name") || b["name"].is_object());
      }))
    return "connection.venue.brands is not a list of brands";
  if (!is_filled_text(member(c, "timezone"))) return "timezone is missing";
  if (has(c, "country") && !capitals(c["country"], 2)) return "country is not ISO 3166-1 alpha-2";
  if (!capitals(member(c, "currency"), 3)) return "currency is not ISO 4217";
  if (!integer_in(member(c, "currencyDigits"), 0, 4)) return "currencyDigits is not an integer 0–4";
  if (!integer_in(member(c, "vatRateBp"), 0, 10000)) return "vatRateBp is not an integer 0–10000";
  if (!integer_in(member(member(c, "businessDate"), "rolloverHour"), 0, 23))
    return "businessDate.rolloverHour is not an integer 0–23";
  if (!list_of(member(c, "channels"), is_filled_text)) return "channels is not a list of slugs";
  if (!list_of(member(c, "dayparts"), [](const Json& d) {
        return d.is_object() && is_filled_text(member(d, "id")) && clock_time(member(d, "start")) &&
               clock_time(member(d, "end"));
      }))
    return "dayparts is not a list of windows";
  if (has(c, "openingHours") && !list_of(c["openingHours"], [](const Json& h) {
        return h.is_object() && integer_in(member(h, "day"), 0, 6) && clock_time(member(h, "open")) &&
               clock_time(member(h, "close"));
      }))
    return "openingHours is not a list of opening windows";
  if (has(c, "legalEntity") && !c["legalEntity"].is_object()) return "legalEntity is not an object";
  if (has(c, "addresses") && !c["addresses"].is_object()) return "addresses is not an object";
  return std::nullopt;
}

Json normalise_legal_entity(const Json& served) {
  Json entity = Json::object();
  if (auto name = name_text(member(served, "name"))) {
    entity["name"] = *name;
    entity["nameI18n"] = served["name"];
  }
  if (is_text(member(served, "companyId"))) entity["companyId"] = served["companyId"];
  entity["vatPayer"] = member(served, "vatPayer").is_boolean() ? served["vatPayer"].get<bool>() : false;
  if (auto address = name_text(member(served, "address"))) {
    entity["address"] = *address;
    entity["addressI18n"] = served["address"];
  }
  if (is_text(member(served, "phone"))) entity["phone"] = served["phone"];
  return entity;
}

// The major number of a served version text, when it starts with digits and a point.
std::optional<std::string> major_of(const Json& version) {
  if (!version.is_string()) return std::nullopt;
  const auto& text = version.get_ref<const std::string&>();
  const auto point = text.find('.');
  const std::string major = text.substr(0, point);
  if (major.empty() || !std::all_of(major.begin(), major.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return major;
}

}  // namespace

std::expected<std::string, std::string> base_address(std::string_view typed) {
  std::string base(util::utf8::trim(typed));
  while (base.ends_with('/')) base.pop_back();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (base.empty() || !handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
    return std::unexpected(std::string(kNotHttps));
  const auto scheme = util::utf8::ascii_lower(url_part(handle.get(), CURLUPART_SCHEME).value_or(""));
  const auto host = util::utf8::ascii_lower(url_part(handle.get(), CURLUPART_HOST).value_or(""));
  // A name and password in the address would be sent to whoever answers there.
  if (url_part(handle.get(), CURLUPART_USER) || url_part(handle.get(), CURLUPART_QUERY) ||
      url_part(handle.get(), CURLUPART_FRAGMENT))
    return std::unexpected(std::string(kNotHttps));
  const bool loopback = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
  if (scheme == "https" || (scheme == "http" && loopback)) return base;
  return std::unexpected(std::string(kNotHttps));
}

std::string host_of(std::string_view base) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  const std::string text(base);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return text;
  auto host = url_part(handle.get(), CURLUPART_HOST).value_or("");
  if (auto port = url_part(handle.get(), CURLUPART_PORT)) host += ":" + *port;
  return host;
}

std::string origin_of(std::string_view base) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  const std::string text(base);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return text;
  return util::utf8::ascii_lower(url_part(handle.get(), CURLUPART_SCHEME).value_or("")) + "://" + host_of(base);
}

Json Pairing::to_json() const {
  Json out = {{"baseUrl", base_url}, {"credential", credential}, {"capabilities", capabilities}};
  const auto put = [&](const char* key, const std::optional<std::string>& value) {
    if (value) out[key] = *value;
  };
  put("connectionId", connection_id);
  put("connectionName", connection_name);
  put("venueName", venue_name);
  put("connectionMismatch", connection_mismatch);
  put("apiVersion", api_version);
  put("purchasingScope", purchasing_scope);
  return out;
}

std::optional<Pairing> Pairing::from_json(const Json& stored) {
  if (!is_filled_text(member(stored, "baseUrl")) || !is_filled_text(member(stored, "credential")))
    return std::nullopt;
  Pairing p;
  p.base_url = stored["baseUrl"].get<std::string>();
  p.credential = stored["credential"].get<std::string>();
  const auto get = [&](const char* key) -> std::optional<std::string> {
    if (is_text(member(stored, key))) return stored[key].get<std::string>();
    return std::nullopt;
  };
  p.connection_id = get("connectionId");
  p.connection_name = get("connectionName");
  p.venue_name = get("venueName");
  p.connection_mismatch = get("connectionMismatch");
  p.api_version = get("apiVersion");
  p.purchasing_scope = get("purchasingScope");
  if (member(stored, "capabilities").is_object()) p.capabilities = stored["capabilities"];
  return p;
}

Json Reply::json() const { return Json::parse(body, nullptr, false); }

Client::Client(std::string base, std::optional<std::string> credential)
    : base_(std::move(base)), credential_(std::move(credential)) {}

std::expected<Reply, std::string> Client::send(const Request& request) const {
  outbound::Request out;
  out.method = request.method;
  out.url = base_ + request.path;
  out.body = request.body;
  out.total = std::chrono::milliseconds(std::min(request.limit_ms.value_or(kWholeLimitMs), kWholeLimitMs));
  out.headers = {{"X-Terminal-Version", fmt::format("corvanto/{}", config::kVersion)},
                 {"X-Protocol-Version", std::string(kProtocol)},
                 {"Cache-Control", "no-store"},
                 {"Accept", "application/json"}};
  if (request.body) out.headers.emplace_back("Content-Type", "application/json");
  if (credential_) out.headers.emplace_back("Authorization", fmt::format("Bearer {}", *credential_));
  if (request.etag) out.headers.emplace_back("If-None-Match", *request.etag);
  auto answer = outbound::perform(outbound::rows::kBackOffice, std::move(out));
  if (!answer) {
    if (answer.error().fault == outbound::Fault::TooLarge)
      return std::unexpected(std::string("the backoffice's answer is too large"));
    return std::unexpected(answer.error().detail);
  }
  Reply reply;
  reply.status = answer->status;
  if (answer->content_type) reply.content_type = *answer->content_type;
  reply.body = std::move(answer->body);
  reply.etag = answer->header("etag");
  return reply;
}

std::string error_code(const Reply& reply) {
  const Json body = reply.json();
  const Json& code = member(member(body, "error"), "code");
  if (is_filled_text(code)) return code.get<std::string>();
  return fmt::format("HTTP_{}", reply.status);
}

std::string answer_reason(const Reply& reply) {
  const Json body = reply.json();
  if (body.is_discarded()) return fmt::format("HTTP_{}", reply.status);
  const std::string code = error_code(reply);
  const Json& message = member(member(body, "error"), "message");
  if (!message.is_string()) return code;
  const auto trimmed = util::utf8::trim(message.get_ref<const std::string&>());
  return trimmed.empty() ? code : fmt::format("{}: {}", code, trimmed);
}

std::string read_failure(std::string_view what, const Reply& reply) {
  if (reply.status == 401) return fmt::format("{}: {}{}", what, error_code(reply), kCredentialRefused);
  return fmt::format("{}: {}", what, error_code(reply));
}

std::expected<Paired, std::string> pair(const Client& client, std::string_view code) {
  auto info = client.send({"GET", "/v2/info", std::nullopt, std::nullopt});
  if (!info)
    return std::unexpected(fmt::format(
        "PROBE_FAILED: could not ask the backoffice which protocol it speaks ({}); the code was not used", info.error()));
  if (info->status == 404)
    return std::unexpected(std::string(
        "PROTOCOL_UNSUPPORTED: this backoffice does not speak protocol 2 — it needs updating before this terminal can pair"));
  if (!info->ok())
    return std::unexpected(fmt::format(
        "PROBE_FAILED: the backoffice answered HTTP {} when asked its protocol; the code was not used", info->status));
  const Json probe = info->json();
  if (probe.is_discarded())
    return std::unexpected(std::string(
        "PROBE_FAILED: could not ask the backoffice which protocol it speaks (no answer); the code was not used"));
  const Json& versions = member(probe, "protocolVersions");
  if (!versions.is_array())
    return std::unexpected(
        std::string("PROBE_FAILED: the backoffice did not say which protocol it speaks; the code was not used"));
  const std::string wanted = std::string(kProtocol.substr(0, kProtocol.find('.')));
  if (std::none_of(versions.begin(), versions.end(), [&](const Json& v) { return major_of(v) == wanted; })) {
    std::string served;
    for (const Json& v : versions) {
      if (!served.empty()) served += ", ";
      served += v.is_string() ? v.get<std::string>() : v.dump();
    }
    return std::unexpected(fmt::format(
        "PROTOCOL_UNSUPPORTED: this backoffice speaks {}, not protocol 2 — it needs updating before this terminal can pair",
        served));
  }
  auto answer = client.send({"POST", "/v2/pair", Json{{"code", code}}.dump(), std::nullopt});
  if (!answer) return std::unexpected(fmt::format("pair: {}", answer.error()));
  if (answer->status == 410)
    return std::unexpected(std::string("PAIRING_INVALID: code is used, expired, or unknown — ask for a fresh one"));
  if (!answer->ok()) return std::unexpected(fmt::format("pair: {}", error_code(*answer)));
  const Json body = answer->json();
  const Json& connection = member(body, "connection");
  const Json& venue = member(connection, "venue");
  if (!is_filled_text(member(body, "credential")) || !connection.is_object())
    return std::unexpected(std::string("pair: SCHEMA_MISMATCH"));
  Paired paired;
  paired.credential = body["credential"].get<std::string>();
  if (is_filled_text(member(connection, "id"))) paired.connection_id = connection["id"].get<std::string>();
  if (is_text(member(connection, "name"))) paired.connection_name = connection["name"].get<std::string>();
  nlohmann::ordered_json brands = nlohmann::ordered_json::array();
  if (member(venue, "brands").is_array())
    for (const Json& b : venue["brands"])
      if (b.is_object() && is_filled_text(member(b, "slug")))
        brands.push_back(nlohmann::ordered_json::parse(normalise_brand(b).dump()));
  const auto text_or_null = [](const Json& v) { return v.is_string() ? nlohmann::ordered_json(v) : nullptr; };
  paired.venue_identity = {{"name", text_or_null(member(venue, "name"))},
                           {"installationId", text_or_null(member(body, "installationId"))},
                           {"connectionId", text_or_null(member(connection, "id"))},
                           {"connectionName", text_or_null(member(connection, "name"))},
                           {"venueId", text_or_null(member(venue, "id"))},
                           {"brands", brands}};
  return paired;
}

Json normalise_brand(const Json& served) {
  const std::string slug = served["slug"].get<std::string>();
  Json brand = {{"slug", slug}, {"name", name_text(member(served, "name")).value_or(slug)}};
  if (member(served, "name").is_object() && !served["name"].empty()) brand["nameI18n"] = served["name"];
  const Json& logos = member(served, "logos");
  if (is_filled_text(member(logos, "wordmark"))) {
    brand["logoUrl"] = logos["wordmark"];
    brand["logos"] = logos;
  }
  return brand;
}

Json normalise_capabilities(const Json& c) {
  Json caps = Json::object();
  const Json one = {{"version", 1}};
  const bool customers = version_one(c, "customers");
  const bool loyalty = version_one(c, "loyalty") && customers;
  if (version_one(c, "catalogImport")) caps["catalogImport"] = one;
  if (customers) caps["customers"] = one;
  if (version_one(c, "customerOrders") && customers) caps["customerOrders"] = one;
  if (loyalty) caps["loyalty"] = one;
  if (version_one(c, "loyaltyLink") && loyalty) caps["loyaltyLink"] = one;
  for (const char* feature : {"labour", "shelfLabels", "labelStyle"})
    if (version_one(c, feature)) caps[feature] = one;
  if (version_one(c, "purchasing") && member(c["purchasing"], "authority") == "backoffice")
    caps["purchasing"] = {{"version", 1}, {"authority", "backoffice"}};
  return caps;
}

std::expected<Json, std::string> normalise_config(const Json& c) {
  if (auto fault = config_fault(c)) return std::unexpected(fmt::format("config: SCHEMA_MISMATCH — {}", *fault));
  const Json& identity = c["identity"];
  const Json& connection = c["connection"];
  Json out = Json::object();
  if (has(c, "protocolVersion")) out["apiVersion"] = c["protocolVersion"];
  if (has(connection, "id")) out["connectionId"] = connection["id"];
  out["installationId"] = identity["installationId"];
  out["capabilities"] = normalise_capabilities(c["capabilities"]);
  if (out["capabilities"].contains("purchasing"))
    out["purchasingScope"] =
        identity["backofficeId"].get<std::string>() + "/" + identity["organizationId"].get<std::string>();
  if (out["capabilities"].contains("loyalty") && member(member(c["capabilities"], "loyalty"), "programs").is_array())
    out["loyaltyPrograms"] = c["capabilities"]["loyalty"]["programs"];
  const Json& skin = member(c, "skin");
  if (is_filled_text(member(skin, "id")) && member(member(skin, "colors"), "light").is_object() &&
      member(member(skin, "colors"), "dark").is_object()) {
    out["skin"] = skin["id"];
    out["skinDocument"] = skin;
  }
  // A kiosk skin is named by where to fetch it and the digest it must have: an https address
  // without white space and 64 lower-case hexadecimal digits; anything else is none.
  const Json& kiosk = member(c, "kioskSkin");
  const Json& url = member(kiosk, "url");
  const Json& digest = member(kiosk, "sha256");
  if (url.is_string() && url.get_ref<const std::string&>().starts_with("https://") &&
      url.get_ref<const std::string&>().size() > 8 &&
      url.get_ref<const std::string&>().find_first_of(" \t\r\n\f\v") == std::string::npos && digest.is_string() &&
      digest.get_ref<const std::string&>().size() == 64 &&
      digest.get_ref<const std::string&>().find_first_not_of("0123456789abcdef") == std::string::npos)
    out["kioskSkin"] = kiosk;
  out["venueName"] = connection["venue"]["name"];
  out["timezone"] = c["timezone"];
  if (has(c, "country")) out["country"] = c["country"];
  out["currency"] = c["currency"];
  out["currencyDigits"] = c["currencyDigits"];
  out["vatRateBp"] = c["vatRateBp"];
  if (has(c, "legalEntity")) out["legalEntity"] = normalise_legal_entity(c["legalEntity"]);
  if (has(c, "addresses")) out["addresses"] = c["addresses"];
  Json brands = Json::array();
  for (const Json& b : connection["venue"]["brands"]) brands.push_back(normalise_brand(b));
  out["brands"] = brands;
  out["channels"] = c["channels"];
  Json dayparts = Json::array();
  for (const Json& d : c["dayparts"]) dayparts.push_back({{"id", d["id"]}, {"start", d["start"]}, {"end", d["end"]}});
  out["dayparts"] = dayparts;
  out["businessDateRolloverHour"] = c["businessDate"]["rolloverHour"];
  if (has(c, "openingHours")) out["openingHours"] = c["openingHours"];
  return out;
}

}  // namespace corvanto::app::backoffice
