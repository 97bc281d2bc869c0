// Pictures: admission, renditions checked by decoding what is stored, the print copy, Base64 and
// the cache table.
#include <gtest/gtest.h>

#include <vips/vips.h>

#include "engine/engine.hpp"
#include "images/cache.hpp"
#include "images/images.hpp"
#include "images/thumbs.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"
#include "util/time.hpp"

using namespace corvanto;
using images::Bytes;

namespace {

// A picture of one flat colour, encoded by libvips itself.
Bytes make_picture(int width, int height, int bands, const char* format, int value = 90) {
  images::decode(Bytes{});  // starts the library
  VipsImage* black = nullptr;
  EXPECT_EQ(vips_black(&black, width, height, "bands", bands, nullptr), 0);
  VipsImage* flat = nullptr;
  // Adds value to a picture of zeros, in each band alike. With four bands the alpha gets it too,
  // so a value of 0 makes a fully transparent black picture.
  EXPECT_EQ(vips_linear1(black, &flat, 1.0, static_cast<double>(value), "uchar", TRUE, nullptr), 0);
  // The result holds its own reference to its input, so the local one can be released before the
  // pixels are computed on saving.
  g_object_unref(black);
  void* buffer = nullptr;
  std::size_t length = 0;
  if (std::string_view(format) == "png")
    EXPECT_EQ(vips_pngsave_buffer(flat, &buffer, &length, nullptr), 0);
  else
    EXPECT_EQ(vips_jpegsave_buffer(flat, &buffer, &length, "Q", 95, nullptr), 0);
  g_object_unref(flat);
  // The bytes are copied out first, because the buffer belongs to GLib's allocator and is released
  // by g_free.
  Bytes out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return out;
}

struct Shape {
  int width;
  int height;
  int bands;
  bool operator==(const Shape&) const = default;
};

// Decoded by libvips directly, not through the code under test.
struct Decoded {
  VipsImage* image = nullptr;
  // libvips reads from the given memory without copying it, so bytes must outlive this object.
  // Data it cannot recognise gives a null image, which shape_of checks for.
  explicit Decoded(const Bytes& bytes)
      : image(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr)) {}
  ~Decoded() {
    if (image) g_object_unref(image);
  }
  double mean() const {
    // Stays at -1 if the average fails, a value no 8-bit picture can have.
    double out = -1;
    vips_avg(image, &out, nullptr);
    return out;
  }
};

Shape shape_of(const Bytes& bytes) {
  Decoded decoded(bytes);
  // An undecodable picture gets a shape of zeros, so a comparison with a real shape fails instead
  // of crashing.
  if (!decoded.image) return {0, 0, 0};
  return {vips_image_get_width(decoded.image), vips_image_get_height(decoded.image),
          vips_image_get_bands(decoded.image)};
}

// The size is tested first, so a short or empty buffer gives false before any byte is read.
bool is_jpeg(const Bytes& b) { return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }
bool is_png(const Bytes& b) { return b.size() > 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N'; }

// The first eight entries of the first quantisation table, as written in the file.
std::vector<int> luma_table_start(const Bytes& jpeg) {
  // Starts behind the two-byte start marker. After FF DB come two length bytes and one byte for
  // precision and table number, so the entries begin at i + 5; the bound keeps i + 13 inside the
  // data.
  for (std::size_t i = 2; i + 13 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB)
      return std::vector<int>(jpeg.begin() + static_cast<long>(i) + 5,
                              jpeg.begin() + static_cast<long>(i) + 13);
  return {};
}

}  // namespace

TEST(ImageAdmission, TypesAndSizes) {
  // A null second entry means the type is admitted. Letter case and parameters after the semicolon
  // don't matter, and what is admitted goes beyond pictures to stylesheets and one font type.
  const std::pair<const char*, const char*> types[] = {
      {"IMAGE/PNG; charset=x", nullptr}, {"image/svg+xml", nullptr}, {"font/woff2", nullptr},
      {"text/css", nullptr},  {"application/pdf", "that is not a picture"},
      {"font/sfnt", "that is not a picture"}, {"", "that is not a picture"}};
  for (const auto& [type, refusal] : types)
    EXPECT_EQ(images::admit(type, 10), refusal ? std::optional<std::string>(refusal) : std::nullopt)
        << type;
  // The limit is inclusive: one more is refused.
  EXPECT_EQ(images::admit("image/png", 11184811), std::nullopt);
  EXPECT_EQ(images::admit("image/png", 11184812), "that picture is too large to keep");
}

TEST(ImageRenditions, ALargeJpegIsFittedAndGetsAThumbnail) {
  auto r = images::renditions("image/jpeg", make_picture(4000, 3000, 3, "jpeg"));
  EXPECT_EQ(r.content_type, "image/jpeg");
  ASSERT_TRUE(is_jpeg(r.bytes));
  // The longer side is brought to 2560, a factor of 0.64, so 3000 becomes 1920. The thumbnail goes
  // to 320 by a factor of 0.08, which gives 240.
  EXPECT_EQ(shape_of(r.bytes), (Shape{2560, 1920, 3}));
  // libjpeg's base luminance table at quality 82 (scale 36%), in zigzag order.
  EXPECT_EQ(luma_table_start(r.bytes), (std::vector<int>{6, 4, 4, 5, 4, 4, 6, 5}));
  ASSERT_TRUE(r.thumb);
  EXPECT_EQ(r.thumb->content_type, "image/jpeg");
  EXPECT_EQ(shape_of(r.thumb->bytes), (Shape{320, 240, 3}));
  EXPECT_EQ(luma_table_start(r.thumb->bytes), (std::vector<int>{6, 4, 4, 5, 4, 4, 6, 5}));
}

TEST(ImageRenditions, APngWithAlphaKeepsItsBytesAndGetsAPngThumbnail) {
  const Bytes png = make_picture(1000, 500, 4, "png");
  auto r = images::renditions("Image/PNG", png);
  // The main copy keeps the type just as it was given, capitals included, while the thumbnail gets
  // a lower-case type of its own.
  EXPECT_EQ(r.content_type, "Image/PNG");
  EXPECT_EQ(r.bytes, png);
  ASSERT_TRUE(r.thumb);
  EXPECT_EQ(r.thumb->content_type, "image/png");
  ASSERT_TRUE(is_png(r.thumb->bytes));
  // Four bands show that the thumbnail keeps its alpha; JPEG could not hold it.
  EXPECT_EQ(shape_of(r.thumb->bytes), (Shape{320, 160, 4}));
}

TEST(ImageRenditions, SmallUnknownAndBrokenPicturesAreKeptAsFetched) {
  auto small = images::renditions("image/png", make_picture(300, 300, 3, "png"));
  // At 300 by 300 the picture already fits the 320 limit, so there is nothing to shrink.
  EXPECT_FALSE(small.thumb);

  util::LogCapture logs;
  const Bytes svg = {'<', 's', 'v', 'g', '/', '>'};
  EXPECT_EQ(images::renditions("image/svg+xml", svg), (images::Renditions{"image/svg+xml", svg, {}}));
  // An SVG is passed through without a decoding attempt being logged, unlike the two pictures
  // below.
  EXPECT_TRUE(logs.messages().empty());

  // Just 48,004 pixels in all, so it is the width and not the area that keeps this valid picture
  // from being processed.
  const Bytes wide = make_picture(12001, 4, 3, "jpeg");
  EXPECT_EQ(images::renditions("image/jpeg", wide), (images::Renditions{"image/jpeg", wide, {}}));
  Bytes corrupt = make_picture(800, 600, 3, "jpeg");
  // The header survives the cut but most of the pixel data is gone. A half-read picture must count
  // as a failure and not yield a partly grey thumbnail.
  corrupt.resize(corrupt.size() / 3);
  EXPECT_EQ(images::renditions("image/jpeg", corrupt).thumb, std::nullopt);
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{"images: image/jpeg did not decode; storing as fetched",
                                                        "images: image/jpeg did not decode; storing as fetched"}));
}

TEST(ImagePrintCopy, TransparentIsWhiteAndAFlatPictureThresholdsAt128) {
  auto [clear, type] = images::flatten_for_print("image/png", make_picture(4, 4, 4, "png", 0));
  EXPECT_EQ(type, "image/png");
  // One band: the print copy is a single grey channel, without colour or alpha.
  EXPECT_EQ(shape_of(clear), (Shape{4, 4, 1}));
  EXPECT_EQ(Decoded(clear).mean(), 255.0);  // fully transparent black over white is white
  const Bytes dark = images::flatten_for_print("image/jpeg", make_picture(4, 4, 3, "jpeg", 100)).first;
  EXPECT_EQ(Decoded(dark).mean(), 0.0);  // a flat 100 is below the default 128
  const Bytes text = {'h', 'i'};
  // Content that is not a picture comes back with its bytes and type unchanged.
  EXPECT_EQ(images::flatten_for_print("text/css", text), (std::pair<Bytes, std::string>{text, "text/css"}));
}

TEST(Base64, FollowsTheStandardStrictly) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  // Checks both directions on each pair. Lengths of one to six bytes cover the cases of two, one
  // and no padding signs, and the last pair covers a slash in the output.
  for (const auto& [plain, encoded] : vectors) {
    const Bytes bytes(plain.begin(), plain.end());
    EXPECT_EQ(images::to_base64(bytes), encoded);
    EXPECT_EQ(images::from_base64(encoded), bytes);
  }
  // Besides wrong padding, line breaks and the URL-safe alphabet, this has Zh==, whose unused low
  // bits are not zero. A lenient decoder would read it as the same byte as Zg==.
  for (const char* bad : {"Zg", "Zg=", "Zm9v\nYmFy", "Zh==", "Zm8=Zm8=", "Z===", "Zm-v", "Zg==="})
    EXPECT_EQ(images::from_base64(bad), std::nullopt) << bad;
}

TEST(ImageCache, StoresReadsPrunesAndDigests) {
  support::Venue venue;
  // Set before anything is stored, as the instant appears in the expected JSON below.
  venue.clock.set("2026-03-14T12:00:00.000Z");
  engine::Engine* engine = &venue.start_engine();
  auto on_conn = [&](auto&& work) { return engine->with_conn(work); };
  // The digest is wrapped in a result that is dereferenced unchecked, so a failing query shows up
  // here and not in a comparison.
  auto digest = [&] { return *on_conn([](SQLite::Database& c) { return images::cache_digest(c); }); };

  const std::string empty_digest = digest();
  EXPECT_EQ(empty_digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const Bytes photo = make_picture(640, 480, 3, "jpeg");
  ASSERT_TRUE(engine->cache().cache_image("https://x/photo.jpg", "image/jpeg", photo));
  const Bytes css = {'a', '{', '}'};
  ASSERT_TRUE(engine->cache().cache_image("https://x/site.css", "text/css", css));
  const std::string two = digest();
  EXPECT_NE(two, empty_digest);

  // An ASSERT that fails in here leaves just this lambda; the rest of the test still runs.
  on_conn([&](SQLite::Database& c) {
    auto thumb = *images::get_thumb(c, "https://x/photo.jpg");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(shape_of(thumb->bytes), (Shape{320, 240, 3}));
    EXPECT_EQ((*images::get(c, "https://x/photo.jpg"))->bytes, photo);
    EXPECT_EQ((*images::get_thumb(c, "https://x/site.css"))->bytes, css);  // no thumbnail
    // Of the four entries, the cached one, the blank one and the repeat drop out, which leaves one
    // address to fetch.
    EXPECT_EQ(*images::missing(c, {"https://x/site.css", "", "https://x/new", "https://x/new"}),
              (std::vector<std::string>{"https://x/new"}));
    // Repeats, blanks and unknown addresses are dropped here too, so four entries give one result.
    auto thumbs = *images::get_thumbs(c, {"https://x/site.css", "https://x/site.css", "", "nope"});
    ASSERT_EQ(thumbs.size(), 1u);
    auto listed = *images::list(c);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].to_json_text(),
              R"({"url":"https://x/site.css","contentType":"text/css","fetchedAt":"2026-03-14T12:00:00.000Z","bytesLen":3,"thumbBytesLen":null})");
    // Sums the photo, its thumbnail and the 3 bytes of the stylesheet, which has no thumbnail to
    // add.
    EXPECT_EQ(*images::total_bytes(c), listed[0].bytes_len + *listed[0].thumb_bytes_len + 3);

    // Thumbnail backfill replaces bytes without changing the digest.
    c.exec("UPDATE image_cache SET thumb_bytes = NULL, thumb_content_type = NULL");
    // Both rows lack a thumbnail at this point, but the stylesheet cannot have one, so the count
    // is 1.
    EXPECT_EQ(*images::backfill_thumbs(c), 1);
  });
  EXPECT_EQ(digest(), two);

  // Without this step the second store would have the same instant and the same bytes, leaving
  // nothing to change the digest.
  venue.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(engine->cache().cache_image("https://x/site.css", "text/css", css));
  EXPECT_NE(digest(), two);  // stored again: a new fetched_at
  // The list names what to keep, and the result is the number removed: the photo.
  EXPECT_EQ(engine->cache().prune_images({"https://x/site.css"}), 1);
  EXPECT_EQ(engine->cache().delete_image("https://x/site.css"), true);
  // Deleting a missing entry is not an error; false just says that nothing was there.
  EXPECT_EQ(engine->cache().delete_image("https://x/site.css"), false);
  EXPECT_EQ(digest(), empty_digest);
}
