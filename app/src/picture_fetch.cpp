#include "picture_fetch.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <future>
#include <memory>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::app {

namespace {

namespace utf8 = util::utf8;

// Fetched while the one before is stored: enough to keep the store busy, few enough to leave a
// window most of its open requests.
constexpr std::size_t kAtOnce = 4;
constexpr std::array<std::string_view, 4> kFontTypes{"font/woff2", "font/woff", "font/ttf", "font/otf"};

std::optional<std::string> header(const Json& headers, std::string_view name) {
  for (const Json& h : headers)
    if (h.is_array() && h.size() == 2 && h[0] == name && h[1].is_string()) return h[1].get<std::string>();
  return std::nullopt;
}

// "Image/PNG; charset=x" is "image/png".
std::string media_type(const Json& headers) {
  const std::string value = header(headers, "content-type").value_or("");
  return utf8::ascii_lower(utf8::trim_ascii(std::string_view(value).substr(0, value.find(';'))));
}

bool accepted_type(std::string_view type) {
  return type.starts_with("image/") || std::find(kFontTypes.begin(), kFontTypes.end(), type) != kFontTypes.end();
}

// Before a byte of the body is read: the status, the type, and a length announced past the limit.
std::optional<std::string> judge(long status, const Json& headers) {
  if (status < 200 || status > 299) return fmt::format("HTTP {}", status);
  if (!accepted_type(media_type(headers))) return "not an image";
  if (auto declared = header(headers, "content-length")) {
    const std::string_view text = utf8::trim_ascii(*declared);
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if ((ec == std::errc() && end == text.data() + text.size() && length > kMaxPictureBytes) ||
        ec == std::errc::result_out_of_range)
      return "too large";
  }
  return std::nullopt;
}

using Fetched = std::expected<WholeAnswer, std::string>;

}  // namespace

std::vector<FetchedPicture> fetch_pictures(HttpRequests& http, const std::string& window,
                                           const std::vector<std::string>& urls, const PictureStore& store) {
  std::vector<std::string> unique;
  std::set<std::string_view> seen;
  for (const auto& url : urls)
    if (seen.insert(url).second) unique.push_back(url);
  // Once the window reloads or closes, the rest of the batch is its page's no more: none of it starts.
  const HttpRequests::WholeRules rules{
      .largest = kMaxPictureBytes, .too_large = "too large", .check = judge, .since = http.drops(window)};
  struct InFlight {
    std::string url;
    std::future<Fetched> answer;
  };
  std::deque<InFlight> flight;
  std::size_t next = 0;
  std::vector<FetchedPicture> out;
  out.reserve(unique.size());
  while (next < unique.size() || !flight.empty()) {
    while (next < unique.size() && flight.size() < kAtOnce) {
      auto promise = std::make_shared<std::promise<Fetched>>();
      flight.push_back({unique[next], promise->get_future()});
      http.fetch_whole(unique[next++], window, rules, [promise](Fetched got) { promise->set_value(std::move(got)); });
    }
    InFlight first = std::move(flight.front());
    flight.pop_front();
    Fetched got = first.answer.get();
    // Judged again whole, so that no answer is stored that the checks on the way did not see.
    if (got)
      if (auto refusal = got->body.size() > kMaxPictureBytes ? std::optional<std::string>("too large")
                                                              : judge(got->status, got->headers))
        got = std::unexpected(std::move(*refusal));
    FetchedPicture picture{.url = first.url};
    if (!got) {
      picture.error = std::move(got.error());
    } else {
      const std::span bytes(reinterpret_cast<const std::uint8_t*>(got->body.data()), got->body.size());
      if (auto failed = store(first.url, media_type(got->headers), bytes)) {
        util::logger("corvanto_pos_lib::pictures")->warn("a fetched picture could not be stored: {}", *failed);
        picture.error = "could not be stored";
      } else {
        picture.stored = first.url;
      }
    }
    out.push_back(std::move(picture));
  }
  return out;
}

}  // namespace corvanto::app
