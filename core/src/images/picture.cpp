// Decoding, resizing and encoding through libvips. Only the JPEG, PNG and WebP loaders are ever
// used, whatever else the library could read: pictures come from outside addresses.
#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "images/images.hpp"
#include "util/log.hpp"
#include "util/utf8.hpp"

namespace corvanto::images {

// Holds one reference to a libvips image and gives it back on destruction. Copying is forbidden
// because two owners would release the same reference twice; copies of a Picture share one Impl
// through the shared_ptr instead.
struct Picture::Impl {
  VipsImage* image = nullptr;
  explicit Impl(VipsImage* i) : image(i) {}
  ~Impl() {
    if (image) g_object_unref(image);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

namespace {

auto log() { return util::logger("corvanto_pos_core::images"); }

bool start_vips() {
  // Runs once, at the first decode, even when several threads arrive together. A failed start is
  // remembered as well: later calls return false without trying again.
  static const bool started = [] {
    if (VIPS_INIT("corvanto") != 0) return false;
    // Blocks the operations libvips itself marks as unfit for untrusted data; decode narrows the
    // choice further by loader name.
    vips_block_untrusted_set(TRUE);
    // Every picture is decoded once; the operation cache would only hold memory.
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    return true;
  }();
  return started;
}

// Takes ownership of an image a vips call made.
std::optional<Picture> own(VipsImage* image) {
  // Accepting null lets callers pass on the result of a failed call and get nothing back.
  if (!image) return std::nullopt;
  return Picture(std::make_shared<Picture::Impl>(image));
}

// libvips appends its messages to a shared error buffer, so each failure handled here empties it;
// otherwise the text would pile up.
void clear_error() { vips_error_clear(); }

// Drops parameters, surrounding blanks and case: "Image/PNG; q=1" becomes "image/png". Without a
// semicolon the whole text is used.
std::string media_type(std::string_view content_type) {
  auto semicolon = content_type.find(';');
  return util::utf8::ascii_lower(util::utf8::trim_ascii(content_type.substr(0, semicolon)));
}

// Rounded to the nearest pixel, at least 1.
int scaled_side(int side, double scale) {
  // The lower bound matters for very long, thin pictures: a side of 3 pixels scaled by 0.08 would
  // round to 0.
  return std::max(1, static_cast<int>(std::lround(side * scale)));
}

}  // namespace

int Picture::width() const { return vips_image_get_width(impl_->image); }
int Picture::height() const { return vips_image_get_height(impl_->image); }
bool Picture::has_alpha() const { return vips_image_hasalpha(impl_->image); }

// Judges only the declared type and the length, not the data. Fonts and style sheets pass as well
// as images.
std::optional<std::string> admit(std::string_view content_type, std::size_t base64_len) {
  const std::string type = media_type(content_type);
  const bool accepted = type.starts_with("image/") || type == "font/ttf" || type == "font/otf" ||
                        type == "font/woff" || type == "font/woff2" || type == "text/css";
  if (type.empty() || !accepted) return "that is not a picture";
  // The limit itself is refused: 8388606 bytes make 11184808 characters and pass, one byte more
  // makes 11184812 and does not.
  if (base64_len >= kMaxBase64Chars) return "that picture is too large to keep";
  return std::nullopt;
}

// Goes by the declared type, while decode goes by the data, so a PNG declared as JPEG still
// decodes.
bool is_rasterisable(std::string_view content_type) {
  const std::string type = media_type(content_type);
  return type == "image/jpeg" || type == "image/jpg" || type == "image/png" || type == "image/webp";
}

std::optional<Picture> decode(std::span<const std::uint8_t> bytes) {
  if (!start_vips() || bytes.empty()) return std::nullopt;
  // Finds the loader from the leading data and returns its class name, or null when no loader
  // recognises it.
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  clear_error();
  if (!loader) return std::nullopt;
  const std::string_view name(loader);
  // An allow-list: a format libvips could read but that is not named here is turned away before it
  // is opened.
  const bool wanted = name.ends_with("Buffer") &&
                      (name.find("Jpeg") != name.npos || name.find("Png") != name.npos ||
                       name.find("Webp") != name.npos);
  if (!wanted) return std::nullopt;

  // The header alone first: the limits are checked before any pixel is decoded.
  VipsImage* header = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access",
                                                 VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                                 VIPS_FAIL_ON_ERROR, nullptr);
  auto lazy = own(header);
  if (!lazy) {
    clear_error();
    return std::nullopt;
  }
  // 64-bit values keep the product below from overflowing.
  const auto w = static_cast<std::uint64_t>(lazy->width());
  const auto h = static_cast<std::uint64_t>(lazy->height());
  const auto pixel_bytes = static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_PEL(header));
  // Both sides may be within bounds and the whole still too big: 12000 × 12000 at 4 bytes a pixel
  // is 576000000 and is refused, at 3 bytes it is 432000000 and passes.
  if (w > kMaxSide || h > kMaxSide || w * h * pixel_bytes > kMaxDecodeBytes) return std::nullopt;

  // Decoding everything now finds corrupt data here rather than half-way through a resize.
  auto decoded = own(vips_image_copy_memory(header));
  if (!decoded) {
    clear_error();
    return std::nullopt;
  }
  // This copy has its own pixels and may outlive `bytes`; the lazily opened image still reads from
  // the caller's buffer and is released here.
  return decoded;
}

std::optional<Picture> fit(const Picture& picture, int box) {
  const int w = picture.width();
  const int h = picture.height();
  // The smaller ratio makes both sides fit: 4000 × 3000 into 320 gives 0.08 and so 320 × 240. A
  // picture smaller than the box would be enlarged, so callers compare the sizes first.
  const double scale = std::min(static_cast<double>(box) / w, static_cast<double>(box) / h);
  const int tw = scaled_side(w, scale);
  const int th = scaled_side(h, scale);
  VipsImage* out = nullptr;
  // Each axis gets its own factor, worked out from the rounded target, so that the result aims at
  // whole pixels.
  if (vips_resize(picture.impl().image, &out, static_cast<double>(tw) / w, "vscale",
                  static_cast<double>(th) / h, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
    clear_error();
    return std::nullopt;
  }
  auto resized = own(out);
  // The resampler may land a pixel off the rounded size; the box side must be exact.
  if (resized && (resized->width() != tw || resized->height() != th)) {
    VipsImage* cropped = nullptr;
    // If either side is short, the missing pixels repeat the edge; only when neither is short is
    // the surplus cut off. `resized` keeps `out` alive during these calls.
    if (resized->width() < tw || resized->height() < th) {
      if (vips_embed(out, &cropped, 0, 0, tw, th, "extend", VIPS_EXTEND_COPY, nullptr) != 0)
        cropped = nullptr;
    } else if (vips_crop(out, &cropped, 0, 0, tw, th, nullptr) != 0) {
      cropped = nullptr;
    }
    clear_error();
    // After a failed correction `cropped` is null and the caller gets nothing, not a picture of
    // the wrong size.
    return own(cropped);
  }
  return resized;
}

std::optional<std::pair<Bytes, std::string>> encode(const Picture& picture) {
  void* buffer = nullptr;
  std::size_t length = 0;
  std::string type;
  // JPEG cannot hold transparency, so a picture with an alpha channel has to become a PNG.
  if (picture.has_alpha()) {
    if (vips_pngsave_buffer(picture.impl().image, &buffer, &length, nullptr) != 0) {
      clear_error();
      return std::nullopt;
    }
    type = "image/png";
  } else {
    VipsImage* rgb = nullptr;
    // Brings other colour spaces to sRGB and then, below, other sample depths to 8 bits before the
    // JPEG is written. Each intermediate image is owned as soon as it exists, so the early returns
    // release it.
    if (vips_colourspace(picture.impl().image, &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
      clear_error();
      return std::nullopt;
    }
    auto srgb = own(rgb);
    VipsImage* bytes8 = nullptr;
    if (vips_cast_uchar(rgb, &bytes8, nullptr) != 0) {
      clear_error();
      return std::nullopt;
    }
    auto eight = own(bytes8);
    if (vips_jpegsave_buffer(bytes8, &buffer, &length, "Q", kJpegQuality, "strip", TRUE,
                             nullptr) != 0) {
      clear_error();
      return std::nullopt;
    }
    type = "image/jpeg";
  }
  const auto* data = static_cast<const std::uint8_t*>(buffer);
  Bytes out(data, data + length);
  // The buffer was allocated by GLib and belongs to this function, so it is copied out and
  // released with GLib's own call.
  g_free(buffer);
  return std::pair{std::move(out), std::move(type)};
}

// 4000 × 3000 gives a 2560 × 1920 display copy and a 320 × 240 thumbnail; 1000 × 800 keeps its
// fetched bytes and gets a 320 × 256 thumbnail; 300 × 200 keeps its bytes and gets none.
Renditions renditions(std::string_view content_type, std::span<const std::uint8_t> bytes) {
  Renditions as_fetched{std::string(content_type), Bytes(bytes.begin(), bytes.end()), std::nullopt};
  if (!is_rasterisable(content_type)) return as_fetched;
  auto picture = decode(bytes);
  if (!picture) {
    log()->warn("images: {} did not decode; storing as fetched", content_type);
    return as_fetched;
  }
  const int longest = std::max(picture->width(), picture->height());
  Renditions out = as_fetched;
  if (longest > kDisplayBox) {
    auto display = fit(*picture, kDisplayBox);
    auto encoded = display ? encode(*display) : std::nullopt;
    // Without a display copy the fetched picture is kept alone, with no thumbnail tried.
    if (!encoded) return as_fetched;
    out.bytes = std::move(encoded->first);
    out.content_type = std::move(encoded->second);
  }
  if (longest > kThumbBox) {
    // Made from the full picture, not from the display copy, so it is resampled and compressed
    // only once. If it fails, the display copy is still returned.
    auto thumb = fit(*picture, kThumbBox);
    if (auto encoded = thumb ? encode(*thumb) : std::nullopt)
      out.thumb = Thumbnail{std::move(encoded->second), std::move(encoded->first)};
  }
  return out;
}

std::optional<Rgba> to_rgba(const Picture& picture) {
  VipsImage* srgb = nullptr;
  if (vips_colourspace(picture.impl().image, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    clear_error();
    return std::nullopt;
  }
  auto owned_srgb = own(srgb);
  VipsImage* eight = nullptr;
  if (vips_cast_uchar(srgb, &eight, nullptr) != 0) {
    clear_error();
    return std::nullopt;
  }
  auto owned_eight = own(eight);
  // With four bands already present this is only another name for `eight`; `owned_rgba` then stays
  // empty, so the image is not released twice.
  VipsImage* rgba = eight;
  std::optional<Picture> owned_rgba;
  // Adds a fully opaque alpha band, so that callers can count on four bytes a pixel. Any other
  // band count is refused below.
  if (vips_image_get_bands(eight) == 3) {
    if (vips_bandjoin_const1(eight, &rgba, 255.0, nullptr) != 0) {
      clear_error();
      return std::nullopt;
    }
    owned_rgba = own(rgba);
  }
  if (vips_image_get_bands(rgba) != 4) return std::nullopt;
  std::size_t size = 0;
  auto* raw = static_cast<std::uint8_t*>(vips_image_write_to_memory(rgba, &size));
  if (!raw) {
    clear_error();
    return std::nullopt;
  }
  Rgba out{vips_image_get_width(rgba), vips_image_get_height(rgba), Bytes(raw, raw + size)};
  g_free(raw);
  return out;
}

// Lays the picture on white, turns it to grey, picks a threshold from its own histogram and writes
// a PNG of pure black and white. Every failure on the way returns the input with its declared
// type.
std::pair<Bytes, std::string> flatten_for_print(std::string_view content_type,
                                                std::span<const std::uint8_t> bytes) {
  std::pair<Bytes, std::string> unchanged{Bytes(bytes.begin(), bytes.end()),
                                          std::string(content_type)};
  if (!is_rasterisable(content_type)) return unchanged;
  auto picture = decode(bytes);
  if (!picture) return unchanged;

  auto pixels = to_rgba(*picture);
  if (!pixels) return unchanged;
  const int w = pixels->width;
  const int h = pixels->height;
  const std::uint8_t* raw = pixels->pixels.data();
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::uint8_t> grey(n);
  std::array<std::uint64_t, 256> histogram{};
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = raw + 4 * i;
    const unsigned a = p[3];
    // Transparent parts must come out as blank paper: alpha 0 gives 255 whatever the colour, and
    // black at alpha 128 gives 127.
    auto over_white = [&](unsigned c) { return (c * a + (255 - a) * 255) / 255; };
    const float r = static_cast<float>(over_white(p[0]));
    const float g = static_cast<float>(over_white(p[1]));
    const float b = static_cast<float>(over_white(p[2]));
    // The three weights add up to 1, so white stays 255 and black stays 0.
    float y = 0.2126f * r + 0.7152f * g;
    y = y + 0.0722f * b;
    const long rounded = std::lround(y);
    const auto value = static_cast<std::uint8_t>(std::clamp<long>(rounded, 0, 255));
    grey[i] = value;
    ++histogram[value];
    sum += value;
  }

  // Otsu's threshold over the grey histogram.
  int threshold = 128;
  // Tries every level t as the border between dark (up to t) and bright (above t), and keeps the
  // one where group sizes times the squared distance of their means is largest.
  double best = 0;
  int best_level = -1;
  double best_gap = 0;
  std::uint64_t wb = 0;
  std::uint64_t sb = 0;
  for (int t = 0; t < 256; ++t) {
    wb += histogram[t];
    sb += histogram[t] * static_cast<std::uint64_t>(t);
    // No dark pixels yet: the mean below would divide by zero. Once no bright pixels remain, no
    // later level can have any, so the loop ends.
    if (wb == 0) continue;
    const std::uint64_t wf = n - wb;
    if (wf == 0) break;
    const double mb = static_cast<double>(sb) / static_cast<double>(wb);
    const double mf = static_cast<double>(sum - sb) / static_cast<double>(wf);
    const double score = static_cast<double>(wb) * static_cast<double>(wf) * (mb - mf) * (mb - mf);
    // Equal scores keep the lowest level. With one pixel of 0 and one of 200, levels 0 to 199 all
    // score 40000 and 0 is kept.
    if (score > best) {
      best = score;
      best_level = t;
      best_gap = mf - mb;
    }
  }
  // Nearly even pictures keep the fixed middle: greys 200 and 210 are only 10 apart, so both print
  // white instead of one turning black. A single grey leaves best_level at -1 and ends up here
  // too.
  if (best_level >= 0 && best > 0 && best_gap >= 32) threshold = best_level;

  // Strictly greater, because the threshold level itself was counted as dark above.
  for (auto& value : grey) value = value > threshold ? 255 : 0;
  VipsImage* mono = vips_image_new_from_memory_copy(grey.data(), grey.size(), w, h, 1,
                                                    VIPS_FORMAT_UCHAR);
  auto owned_mono = own(mono);
  if (!owned_mono) {
    clear_error();
    return unchanged;
  }
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_pngsave_buffer(mono, &buffer, &length, nullptr) != 0) {
    clear_error();
    return unchanged;
  }
  const auto* data = static_cast<const std::uint8_t*>(buffer);
  Bytes png(data, data + length);
  g_free(buffer);
  return {std::move(png), "image/png"};
}

}  // namespace corvanto::images
