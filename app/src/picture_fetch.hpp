#pragma once
// The pictures the venue needs from the internet, fetched by the back end straight into the image
// cache: each through the pages' own web requests (the same scope, ports, redirects and trust, as
// the asking window), checked and held within 8 MiB as the page would check it, and stored under
// its address. The page asks once for many and hears each picture's key or the reason it has none.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "http_plugin.hpp"
#include "records/codec.hpp"

namespace corvanto::app {

inline constexpr std::size_t kMaxPictureBytes = 8 * 1024 * 1024;
// The most addresses one ask may name: the page asks 20 at a time, and a call holds one of the
// outbound workers until its last picture is answered.
inline constexpr std::size_t kMostPicturesAsked = 64;

struct FetchedPicture {
  std::string url;
  std::optional<std::string> stored;  // the image cache's key of the stored picture
  std::optional<std::string> error;   // why there is none: "HTTP 404", "not an image", "too large", …
  bool operator==(const FetchedPicture&) const = default;
};

constexpr auto describe(records::Tag<FetchedPicture>) {
  using R = FetchedPicture;
  using records::field;
  return records::record<R>("FetchedPicture", records::skip_unknown, field("url", &R::url),
                            field("stored", &R::stored).omit_none(), field("error", &R::error).omit_none());
}

// Stores one fetched picture under its address: none when stored, else why not (for the log).
using PictureStore = std::function<std::optional<std::string>(const std::string& url, const std::string& content_type,
                                                              std::span<const std::uint8_t> bytes)>;

// Each address once, in the order given; a few fetched at a time while the last ones are stored.
// Once the window is dropped, those not yet started fail as cancelled, without being asked for.
std::vector<FetchedPicture> fetch_pictures(HttpRequests& http, const std::string& window,
                                           const std::vector<std::string>& urls, const PictureStore& store);

}  // namespace corvanto::app
