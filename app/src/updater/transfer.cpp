#include "updater/transfer.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include <fmt/format.h>

#include "app_config.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::updater {

namespace {

// OpenSSL's default paths honour SSL_CERT_FILE and SSL_CERT_DIR; libcurl's built-in bundle
// would not.
CURLcode trust_system_paths(CURL*, void* ctx, void*) {
  return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ctx)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::optional<std::uint64_t> content_length(std::string_view value) {
  value = util::utf8::trim_ascii(value);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

struct Exchange {
  CURL* curl;
  const Receiver& receiver;
  Head head;
  std::optional<std::string> total_header;
  std::optional<std::string> stopped;  // a receiver's text
  bool head_done = false;
  bool wrong_status = false;

  long status() const {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t n, void* self_ptr) {
    auto& self = *static_cast<Exchange*>(self_ptr);
    const std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {  // a new answer: a redirect's headers are forgotten
      self.total_header.reset();
      return line.size();
    }
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      if (util::utf8::ascii_lower(line.substr(0, colon)) == "content-length")
        self.total_header = std::string(line.substr(colon + 1));
      return line.size();
    }
    if (util::utf8::trim_ascii(line).empty()) {
      const long code = self.status();
      if (code >= 200 && code < 300 && !self.head_done) {
        self.head_done = true;
        self.head.status = code;
        self.head.total = self.total_header ? content_length(*self.total_header) : std::nullopt;
        if (self.receiver.on_head)
          if (auto stop = self.receiver.on_head(self.head)) {
            self.stopped = std::move(stop);
            return 0;
          }
      }
    }
    return line.size();
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t n, void* self_ptr) {
    auto& self = *static_cast<Exchange*>(self_ptr);
    const long code = self.status();
    if (code < 200 || code >= 300) {
      self.wrong_status = true;
      return 0;
    }
    if (self.receiver.on_piece)
      if (auto stop = self.receiver.on_piece(std::string_view(data, size * n))) {
        self.stopped = std::move(stop);
        return 0;
      }
    return size * n;
  }
};

}  // namespace

std::expected<Head, Failure> get(const std::string& url, const char* accept, const Receiver& receiver) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(Failure{"the HTTP client could not be started"});
  const auto user_agent = fmt::format("corvanto-updater/{}", config::kVersion);
  const auto accept_header = fmt::format("Accept: {}", accept);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, accept_header.c_str()), curl_slist_free_all);
  char error[CURL_ERROR_SIZE] = {};
  Exchange exchange{curl.get(), receiver, {}, {}, {}};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CAINFO, static_cast<char*>(nullptr));
  curl_easy_setopt(c, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, trust_system_paths);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Exchange::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Exchange::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
  const CURLcode code = curl_easy_perform(c);
  if (exchange.stopped) return std::unexpected(Failure{*exchange.stopped, false});
  if (exchange.wrong_status || code == CURLE_OK) {
    Head head = exchange.head;
    head.status = exchange.status();
    return head;
  }
  std::string description = curl_easy_strerror(code);
  if (error[0] != '\0') description = fmt::format("{}: {}", description, error);
  return std::unexpected(Failure{fmt::format("error sending request for url ({}): {}", url, description)});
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
