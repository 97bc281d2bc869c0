#pragma once
// Pictures: which may be kept, their display copy and thumbnail, the black-and-white copy for
// receipt printers, and the system's Base64.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::images {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMaxBase64Chars = 11184812;  // refused from this length on
inline constexpr int kDisplayBox = 2560;
inline constexpr int kThumbBox = 320;
inline constexpr int kJpegQuality = 82;
inline constexpr int kMaxSide = 12000;
inline constexpr std::uint64_t kMaxDecodeBytes = 536870912;

struct Thumbnail {
  std::string content_type;
  Bytes bytes;
  bool operator==(const Thumbnail&) const = default;
};

// What is stored for one picture.
struct Renditions {
  std::string content_type;  // of the display copy
  Bytes bytes;
  std::optional<Thumbnail> thumb;
  bool operator==(const Renditions&) const = default;
};

// Nothing when a picture of this type and base64 length may be kept, else the refusal:
// "that is not a picture" or "that picture is too large to keep".
std::optional<std::string> admit(std::string_view content_type, std::size_t base64_len);

// JPEG, PNG and WebP are decoded; every other type is kept as fetched.
bool is_rasterisable(std::string_view content_type);

// A decoded picture (opaque; owns its pixels).
class Picture {
 public:
  struct Impl;
  explicit Picture(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  int width() const;
  int height() const;
  bool has_alpha() const;
  Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

// Recognises the format from the data; nothing when it is unknown, corrupt, wider or taller
// than 12000 pixels or would take more than 512 MiB.
std::optional<Picture> decode(std::span<const std::uint8_t> bytes);
// JPEG of quality 82 without an alpha channel, PNG with one; nothing when encoding fails.
std::optional<std::pair<Bytes, std::string>> encode(const Picture& picture);
// Fitted into box × box keeping the aspect ratio (Lanczos, radius 3).
std::optional<Picture> fit(const Picture& picture, int box);

// 8-bit RGBA pixels, row by row; nothing when the picture cannot be converted.
struct Rgba {
  int width = 0;
  int height = 0;
  Bytes pixels;
};
std::optional<Rgba> to_rgba(const Picture& picture);

// The display copy (fitted into 2560 when larger) and the thumbnail (fitted into 320 when
// larger). A picture that does not decode is kept as fetched, with a warning.
Renditions renditions(std::string_view content_type, std::span<const std::uint8_t> bytes);

// A one-bit picture (PNG, grey 0 or 255) for receipt printers; the input unchanged when it is not
// a picture that decodes.
std::pair<Bytes, std::string> flatten_for_print(std::string_view content_type,
                                                std::span<const std::uint8_t> bytes);

// RFC 4648 standard alphabet with "=" padding, strict in both directions.
std::string to_base64(std::span<const std::uint8_t> bytes);
std::optional<Bytes> from_base64(std::string_view text);

}  // namespace corvanto::images
