#include "b2b/hosts.hpp"

#include <algorithm>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "util/utf8.hpp"

namespace corvanto::app::b2b {

namespace {

std::string url_part(CURLU* handle, CURLUPart which, unsigned flags) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || !value) return {};
  std::string copy = value;
  curl_free(value);
  return copy;
}

}  // namespace

bool host_allowed(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return false;
  // Only an absolute address: without a scheme curl would guess one.
  if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return false;
  if (util::utf8::ascii_lower(url_part(handle.get(), CURLUPART_SCHEME, 0)) != "https") return false;
  const auto host = util::utf8::ascii_lower(url_part(handle.get(), CURLUPART_HOST, CURLU_PUNYCODE));
  return std::find(kRevenueServiceHosts.begin(), kRevenueServiceHosts.end(), host) != kRevenueServiceHosts.end();
}

std::string refusal(std::string_view url) { return fmt::format("refused: {} is not a Revenue Service host", url); }

}  // namespace corvanto::app::b2b
