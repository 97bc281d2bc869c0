#include "updater/transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include <fmt/format.h>

#include "app_config.hpp"
#include "outbound/client.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::updater {

std::expected<Head, Failure> get(const outbound::Policy& row, const std::string& url, const char* accept,
                                 const Receiver& receiver) {
  outbound::Request request;
  request.url = url;
  request.headers = {{"User-Agent", fmt::format("corvanto-updater/{}", config::kVersion)}, {"Accept", accept}};
  Head head;
  const outbound::Receiver pieces{
      .on_head = [&](long status, std::optional<std::uint64_t> total) -> std::optional<std::string> {
        head.status = status;
        head.total = total;
        return receiver.on_head ? receiver.on_head(head) : std::nullopt;
      },
      .on_piece = [&](std::string_view piece) -> std::optional<std::string> {
        return receiver.on_piece ? receiver.on_piece(piece) : std::nullopt;
      }};
  auto reply = outbound::perform(row, std::move(request), nullptr, &pieces);
  if (!reply) {
    const auto& f = reply.error();
    if (f.fault == outbound::Fault::Stopped) return std::unexpected(Failure{f.detail, false});
    if (f.fault == outbound::Fault::TooLarge)
      return std::unexpected(Failure{receiver.too_large, false});
    std::string description = f.words;
    if (f.fault == outbound::Fault::Silence) description = fmt::format("the feed sent nothing for {} s", row.silence.count() / 1000);
    else if (f.fault == outbound::Fault::Refused || f.fault == outbound::Fault::OutOfReach)
      description = fmt::format("refused: {}", f.detail);
    else if (f.fault == outbound::Fault::Redirect) description = f.detail;
    else if (!f.detail.empty() && f.detail != f.words) description = fmt::format("{}: {}", f.words, f.detail);
    return std::unexpected(Failure{fmt::format("error sending request for url ({}): {}", url, description)});
  }
  head.status = reply->status;
  return head;
}

std::string status_text(long status) {
  static constexpr std::pair<long, const char*> kReasons[] = {
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {408, "Request Timeout"}, {410, "Gone"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}};
  for (const auto& [code, reason] : kReasons)
    if (code == status) return fmt::format("{} {}", status, reason);
  return fmt::format("{} <unknown status code>", status);
}

std::expected<std::string, std::string> parsed_url(std::string_view text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return std::unexpected("the URL parser could not be started");
  const std::string copy(text);
  if (const auto rc = curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(curl_url_strerror(rc));
  char* out = nullptr;
  if (const auto rc = curl_url_get(handle.get(), CURLUPART_URL, &out, 0); rc != CURLUE_OK)
    return std::unexpected(curl_url_strerror(rc));
  std::string written(out);
  curl_free(out);
  return written;
}

std::string scheme_of(const std::string& url) {
  const auto colon = url.find(':');
  return colon == std::string::npos ? std::string() : util::utf8::ascii_lower(url.substr(0, colon));
}

}  // namespace corvanto::app::updater
