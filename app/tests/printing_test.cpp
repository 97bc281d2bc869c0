// Printing, byte for byte, against the project's test printer on 127.0.0.1: the readers of print
// operations and targets, the ESC/POS of every operation, pictures as rasters, the query, the raw
// send and the drawer pulse, USB through its driver seam and recorded descriptors.
#include <vips/vips.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app_test_support.hpp"
#include "fake_printer.hpp"
#include "pictures.hpp"
#include "hardware/printing/ops.hpp"
#include "hardware/printing/printing.hpp"
#include "hardware/usb/usb.hpp"

namespace printing_test {

namespace printing = corvanto::app::printing;
namespace usb = corvanto::app::usb;
using corvanto::tools::FakePrinter;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Appends the parts in the order given, so an expected job can be written as a shared prefix
// followed by the bytes of one operation.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The port is the one this printer reports, so several printers in one test are each reached by
// their own target.
printing::PrinterTarget at(const FakePrinter& printer) { return printing::NetworkTarget{"127.0.0.1", printer.port()}; }

// The operations of `list`, each picture's bytes read from its path as the print command reads
// them from the spool (nothing where the file is missing).
std::vector<printing::PrintOp> ops(const json& list) {
  auto read = printing::read_ops(list);
  // The error is formatted only when the expectation fails, since a list that was read has no
  // error to look at.
  EXPECT_TRUE(read) << list.dump() << ": " << read.error();
  // The failure is already recorded; the empty result keeps the loop below from using a value that
  // is not there.
  if (!read) return {};
  for (auto& op : *read)
    if (auto* image = std::get_if<printing::ImageOp>(&op)) {
      // A file that cannot be opened gives a stream already at its end, so the picture stays empty
      // and it is left to print_job to report the error. The missing picture further down depends
      // on this.
      std::ifstream in(image->path, std::ios::binary);
      image->picture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  return *read;
}

// The bytes the printer received from one job, and the job's outcome.
struct Printed {
  std::expected<void, std::string> outcome;
  Bytes bytes;
};

// Each job gets a fresh printer, so connection 0 is that job's. The bytes are taken after the
// close, when no more can arrive. A job refused before it sends anything has still connected:
// at(0) then gives an empty list, where it would throw if there had been no connection.
Printed print_on_fake(const json& list) {
  FakePrinter printer;
  Printed out{printing::print_job(at(printer), ops(list)), {}};
  EXPECT_TRUE(printer.wait_closed(1));
  out.bytes = printer.connections().at(0);
  return out;
}

// A PNG of `w` × `h` RGBA pixels, each made by `pixel(x, y)`.
std::string png_file(const std::filesystem::path& dir, const std::string& name, int w, int h,
                     const std::function<std::array<std::uint8_t, 4>(int, int)>& pixel) {
  // libvips allows repeated initialisation, so each call makes sure of it and no test depends on
  // another having run first.
  EXPECT_EQ(VIPS_INIT("printing_test"), 0);
  // The cast comes first so that the whole product is computed as size_t and not as int.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto p = pixel(x, y);
      // Pixels lie row by row, four bytes each: in a picture 4 wide, x = 2 and y = 1 start at byte
      // (1 * 4 + 2) * 4 = 24.
      std::copy(p.begin(), p.end(), raw.begin() + (static_cast<std::ptrdiff_t>(y) * w + x) * 4);
    }
  // libvips does not copy this memory. The vector has to outlive the image, which is why the image
  // is saved and released before the function returns.
  VipsImage* image = vips_image_new_from_memory(raw.data(), raw.size(), w, h, 4, VIPS_FORMAT_UCHAR);
  EXPECT_NE(image, nullptr);
  // Bare memory carries no colour space; this marks the four bands as red, green, blue and alpha.
  image->Type = VIPS_INTERPRETATION_sRGB;
  const std::string path = (dir / name).string();
  // The nullptr ends the variable list of save options and cannot be dropped.
  EXPECT_EQ(vips_pngsave(image, path.c_str(), nullptr), 0);
  g_object_unref(image);
  return path;
}

// --- Readers ---------------------------------------------------------------------------------

TEST(PrintReaders, TakeTheShapesAndRefuseWithTheReadersWords) {
  struct Case {
    json value;
    std::string refusal;  // empty: accepted
  };
  // The rows come in contrasting pairs. Null is accepted for align but not for bold, 0 lines pass
  // while 256 do not, and an unknown key beside a cut is ignored. An operation may also be an
  // array: after its name it needs all its fields, so "text", "Hi", true is refused with length 2.
  // An alignment may be a name, an index or an object with the name as its key.
  const Case cases[] = {
      {{{"op", "text"}, {"text", "A"}}, ""},
      {{{"op", "text"}}, "missing field `text`"},
      {{{"op", "image"}, {"data", "x"}}, "missing field `path`"},
      {{{"op", "feed"}, {"lines", 256}}, "invalid value"},
      {{{"op", "feed"}, {"lines", 0}}, ""},
      {{{"op", "text"}, {"text", "x"}, {"size", {2}}}, "invalid length 1"},
      {{{"op", "text"}, {"text", "x"}, {"size", {2, 2, 2}}}, "invalid length 3"},
      {{{"op", "text"}, {"text", "x"}, {"size", {300, 1}}}, "invalid value"},
      {{{"op", "text"}, {"text", "x"}, {"bold", nullptr}}, "invalid type"},
      {{{"op", "text"}, {"text", "x"}, {"align", nullptr}}, ""},
      {{{"op", "qrCode"}, {"data", "x"}, {"size", 0}}, ""},
      {{{"op", "image"}, {"path", "/x.png"}, {"maxWidth", -8}}, "invalid value"},
      {{{"op", "cut"}, {"note", "x"}}, ""},
      {{{"op", "beep"}}, "unknown variant `beep`"},
      {{{"text", "x"}}, "missing field `op`"},
      {json::array({"text", "Hi", true, nullptr, nullptr}), ""},
      {json::array({"text", "Hi", true}), "invalid length 2"},
      {{{"op", "text"}, {"text", "x"}, {"align", 2}}, ""},
      {{{"op", "text"}, {"text", "x"}, {"align", {{"right", nullptr}}}}, ""},
  };
  for (const auto& c : cases) {
    // Each value is read as a list of one, so the list reader is tested along with the operation.
    auto read = printing::read_ops(json::array({c.value}));
    if (c.refusal.empty()) {
      EXPECT_TRUE(read) << c.value.dump() << ": " << read.error();
    } else {
      // This has to stop the test, because the next line reads an error that exists only after a
      // refusal.
      ASSERT_FALSE(read) << c.value.dump();
      // Only part of the message is compared, leaving the reader free to add where the fault lies.
      EXPECT_NE(read.error().find(c.refusal), std::string::npos) << c.value.dump() << ": " << read.error();
    }
  }
  // What is left out stays unset instead of taking a value: the printing code can then tell no
  // alignment from left alignment.
  const auto text = std::get<printing::TextOp>(*printing::read_op({{"op", "text"}, {"text", "A"}}));
  EXPECT_FALSE(text.bold);
  EXPECT_FALSE(text.size || text.align);
  // By position the fields are text, bold, size and align; the null leaves the size unset and
  // index 2 means right.
  EXPECT_EQ(std::get<printing::TextOp>(*printing::read_op(json::array({"text", "x", false, nullptr, 2}))).align,
            printing::Align::right);
  // One bad element refuses the list.
  EXPECT_FALSE(printing::read_ops(json::array({{{"op", "cut"}}, {{"op", "cut"}}, {{"op", "feed"}}})));
}

TEST(PrintReaders, TargetsTakeTheDefaultPortAndNeedBothUsbIds) {
  auto network = printing::read_target({{"kind", "network"}, {"host", "127.0.0.1"}});
  ASSERT_TRUE(network);
  EXPECT_EQ(std::get<printing::NetworkTarget>(*network).port, 9100);
  // 1208 is 0x04b8 in decimal. A vendor alone does not pick out a device, so the target is refused
  // by the name of the missing field.
  auto usb = printing::read_target({{"kind", "usb"}, {"vendorId", 1208}});
  ASSERT_FALSE(usb);
  EXPECT_EQ(usb.error(), "missing field `productId`");
  EXPECT_TRUE(printing::read_target({{"kind", "system"}, {"name", "Office"}}));
  EXPECT_EQ(printing::read_target({{"kind", "serial"}}).error(),
            "unknown variant `serial`, expected one of `network`, `usb`, `system`");
}

// --- Jobs ------------------------------------------------------------------------------------

TEST(PrintJob, EachOperationSendsItsBytes) {
  struct Case {
    json ops;
    Bytes bytes;
  };
  // ESC @ resets the printer. It opens each job, and an empty list of operations sends just this.
  const Bytes init{0x1B, 0x40};
  // A text sets alignment and size only if they are given, but bold in any case; after the text
  // and a feed of one line it undoes them in reverse order, so nothing leaks into the next
  // operation. Size 2 by 2 becomes 0x11, each half holding the factor less one. Empty text still
  // feeds its line. In the QR code a size of 20 is held to 15 (0x0F), and the stored length 5 is
  // the two data bytes plus three parameter bytes.
  const Case cases[] = {
      {json::array(), init},
      {json::array({{{"op", "text"}, {"text", "Hi"}, {"bold", true}, {"align", "center"}}}),
       concat({init, {0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01, 0x48, 0x69, 0x1B, 0x64, 0x01, 0x1B, 0x45, 0x00, 0x1B, 0x61, 0x00}})},
      {json::array({{{"op", "text"}, {"text", "W"}, {"size", {2, 2}}}}),
       concat({init, {0x1D, 0x21, 0x11, 0x1B, 0x45, 0x00, 0x57, 0x1B, 0x64, 0x01, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00}})},
      {json::array({{{"op", "text"}, {"text", ""}}}), concat({init, {0x1B, 0x45, 0x00, 0x1B, 0x64, 0x01, 0x1B, 0x45, 0x00}})},
      {json::array({{{"op", "feed"}, {"lines", 0}}}), concat({init, {0x1B, 0x64, 0x00}})},
      {json::array({{{"op", "cut"}}, {{"op", "drawerKick"}}, {{"op", "raw"}, {"bytes", {1, 2, 255}}}}),
       concat({init, {0x1D, 0x56, 0x41, 0x00, 0x1B, 0x70, 0x00, 0x19, 0xFF, 0x01, 0x02, 0xFF}})},
      {json::array({{{"op", "qrCode"}, {"data", "ab"}, {"size", 20}}}),
       concat({init,
               {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x0F,
                0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31, 0x1D, 0x28, 0x6B, 0x05, 0x00, 0x31, 0x50, 0x30, 'a', 'b',
                0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}})},
  };
  for (const auto& c : cases) {
    // A new printer for each row keeps one operation's bytes from mixing with the next.
    const auto printed = print_on_fake(c.ops);
    EXPECT_TRUE(printed.outcome) << c.ops.dump() << ": " << printed.outcome.error();
    EXPECT_EQ(printed.bytes, c.bytes) << c.ops.dump();
  }
}

TEST(PrintJob, QrModuleSizeAndLevelDefaults) {
  struct Case {
    json op;
    std::uint8_t module;
    std::uint8_t level;
  };
  // A size left out gives 4, while an explicit 0 is raised to 1, so the two must not be treated
  // alike. A correction left out gives 0x31, between l (0x30) and h (0x33).
  const Case cases[] = {{{{"op", "qrCode"}, {"data", "x"}}, 0x04, 0x31},
                        {{{"op", "qrCode"}, {"data", "x"}, {"size", 0}}, 0x01, 0x31},
                        {{{"op", "qrCode"}, {"data", "x"}, {"size", 7}, {"correction", "h"}}, 0x07, 0x33},
                        {{{"op", "qrCode"}, {"data", "x"}, {"correction", "l"}}, 0x04, 0x30}};
  for (const auto& c : cases) {
    const auto bytes = print_on_fake(json::array({c.op})).bytes;
    // The last index read below is 2 + 9 + 8 + 7 = 26, so at least 27 bytes are needed.
    ASSERT_GE(bytes.size(), 27u);
    // Skips the 2 bytes of the reset and the 9 of the model command; the module size is the eighth
    // byte of the command after them, index 18.
    EXPECT_EQ(bytes[2 + 9 + 7], c.module) << c.op.dump();
    // One 8-byte command further on, the level is again the last byte, index 26.
    EXPECT_EQ(bytes[2 + 9 + 8 + 7], c.level) << c.op.dump();
  }
  // The limit itself is refused: 7090 characters are one too many and 7089 would be the longest
  // accepted.
  const auto too_long = print_on_fake(json::array({{{"op", "qrCode"}, {"data", std::string(7090, 'x')}}}));
  EXPECT_EQ(too_long.outcome.error(),
            "Input error: QR code data is too long (7090), its length should be smaller than 7090");
  // Not even the reset went out, because the job collects its bytes and the error comes before
  // they are sent.
  EXPECT_TRUE(too_long.bytes.empty());
}

TEST(PrintJob, AnOperationErrorEndsTheJobAndKeepsWhatACutAlreadySent) {
  // 9 is just above the largest factor of ESC/POS type, which is 8. The connection was made, yet
  // nothing was written.
  const auto wide = print_on_fake(json::array({{{"op", "text"}, {"text", "x"}, {"size", {9, 1}}}}));
  EXPECT_EQ(wide.outcome.error(), "Input error: invalid text_size width: 9");
  EXPECT_TRUE(wide.bytes.empty());
  const auto tall = print_on_fake(json::array({{{"op", "text"}, {"text", "x"}, {"size", {1, 0}}}}));
  EXPECT_EQ(tall.outcome.error(), "Input error: invalid text_size height: 0");

  // A cut sends what has been collected so far. The first ticket is therefore on paper when the
  // second text fails, and that text leaves no byte behind.
  const auto partly = print_on_fake(json::array(
      {{{"op", "text"}, {"text", "A"}}, {{"op", "cut"}}, {{"op", "text"}, {"text", "B"}, {"size", {0, 1}}}}));
  EXPECT_EQ(partly.outcome.error(), "Input error: invalid text_size width: 0");
  // Reset, the whole of "A" with its line feed, and the cut. No alignment appears because none was
  // asked for.
  EXPECT_EQ(partly.bytes, (Bytes{0x1B, 0x40, 0x1B, 0x45, 0x00, 'A', 0x1B, 0x64, 0x01, 0x1B, 0x45, 0x00, 0x1D, 0x56, 0x41, 0x00}));
}

TEST(PrintJob, PicturesAreScaledIntoTheWidthAndThresholdedOverWhite) {
  app_test::ScratchDir dir;
  // An all-black picture makes set bits show exactly where picture dots lie, and clear bits where
  // padding begins.
  auto black = [](int, int) { return std::array<std::uint8_t, 4>{0, 0, 0, 255}; };
  const auto wide = png_file(dir.path(), "wide.png", 1024, 200, black);
  const auto tall = png_file(dir.path(), "tall.png", 300, 900, black);
  const auto big = png_file(dir.path(), "big.png", 600, 1200, black);
  // Grey 128 opaque, grey 129 opaque, black fully transparent, black opaque.
  const auto greys = png_file(dir.path(), "greys.png", 4, 1, [](int x, int) {
    // Two greys on either side of the threshold, then two pixels that are both black in colour and
    // differ only in alpha.
    switch (x) {
      case 0: return std::array<std::uint8_t, 4>{128, 128, 128, 255};
      case 1: return std::array<std::uint8_t, 4>{129, 129, 129, 255};
      case 2: return std::array<std::uint8_t, 4>{0, 0, 0, 0};
      default: return std::array<std::uint8_t, 4>{0, 0, 0, 255};
    }
  });
  // Prints one picture and returns its raster command, header first, without the three bytes ahead
  // of it. Expectations are used here because a fatal assertion cannot be placed in a function
  // that returns a value.
  auto raster = [](const std::string& path, std::optional<int> max_width) {
    json op{{"op", "image"}, {"path", path}};
    // Left out altogether when no width is given, so the last picture also covers a job without a
    // limit.
    if (max_width) op["maxWidth"] = *max_width;
    const auto printed = print_on_fake(json::array({op}));
    EXPECT_TRUE(printed.outcome) << printed.outcome.error();
    // After ESC @ and CAN.
    EXPECT_GE(printed.bytes.size(), 11u);
    EXPECT_EQ(printed.bytes[2], 0x18);
    return Bytes(printed.bytes.begin() + 3, printed.bytes.end());
  };
  const Bytes scaled = raster(wide, 512);
  // Bytes 4 and 5 are the row length in bytes, 6 and 7 the number of rows, low byte first. 1024 by
  // 200 halves to 512 by 100: 64 bytes (0x40) and 100 rows (0x64).
  EXPECT_EQ(Bytes(scaled.begin(), scaled.begin() + 8), (Bytes{0x1D, 0x76, 0x30, 0x00, 0x40, 0x00, 0x64, 0x00}));
  // The 8 header bytes plus 64 * 100 bytes of dots.
  EXPECT_EQ(scaled.size(), 8u + 6400u);
  EXPECT_TRUE(std::all_of(scaled.begin() + 8, scaled.end(), [](std::uint8_t b) { return b == 0xFF; }));

  const Bytes kept = raster(tall, 512);
  // 300 dots fit the width, so the picture is not scaled although its 900 rows exceed 512. A row
  // takes 38 bytes, 37.5 rounded up, and 0x0384 is 900.
  EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 8), (Bytes{0x1D, 0x76, 0x30, 0x00, 38, 0x00, 0x84, 0x03}));
  EXPECT_EQ(kept.size(), 8u + 38u * 900u);
  // 37 full bytes hold 296 dots. The last byte has the remaining 4 in its high bits, and its low
  // bits are white padding.
  for (std::size_t row = 0; row < 900; ++row) EXPECT_EQ(kept[8 + row * 38 + 37], 0xF0) << row;

  const Bytes fitted = raster(big, 512);
  // Too wide, so here the height counts as well: 600 by 1200 is fitted into 512 by 512 and becomes
  // 256 by 512, which is 32 bytes (0x20) and 0x0200 rows.
  EXPECT_EQ(Bytes(fitted.begin(), fitted.begin() + 8), (Bytes{0x1D, 0x76, 0x30, 0x00, 0x20, 0x00, 0x00, 0x02}));

  const Bytes dots = raster(greys, std::nullopt);
  // Grey 128 is black and 129 white; the transparent pixel takes the white behind it and the last
  // is black. That gives the bits 1001, padded on the right to 0x90.
  EXPECT_EQ(dots, (Bytes{0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0x90}));

  // A picture rewritten in place prints as it is now, not as it was kept.
  png_file(dir.path(), "wide.png", 64, 8, black);
  const Bytes rewritten = raster(wide, 512);
  // 64 by 8 gives 8 bytes and 8 rows: the new content is used, and a picture narrower than the
  // limit is not enlarged.
  EXPECT_EQ(Bytes(rewritten.begin(), rewritten.begin() + 8), (Bytes{0x1D, 0x76, 0x30, 0x00, 0x08, 0x00, 0x08, 0x00}));

  // 500 leaves 4 over when divided by 8, and a raster row consists of whole bytes.
  const auto odd = print_on_fake(json::array({{{"op", "image"}, {"path", wide}, {"maxWidth", 500}}}));
  EXPECT_EQ(odd.outcome.error(), "Input error: bit image max width must be a multiple of 8");
  const auto missing = print_on_fake(json::array({{{"op", "image"}, {"path", (dir.path() / "none.png").string()}}}));
  // Only the prefix is compared, because the rest of the message is not this test's concern.
  EXPECT_TRUE(missing.outcome.error().starts_with("IO error: ")) << missing.outcome.error();
}

TEST(PrintJob, SystemTargetsAndUnreachablePrinters) {
  const printing::PrinterTarget system = printing::SystemTarget{"Office"};
  EXPECT_EQ(printing::print_job(system, ops(json::array({{{"op", "cut"}}}))).error(),
            "System printer printing is only supported on Windows");
  // The same target with a bad operation gives the operation's error: operations are turned into
  // bytes before the target is refused.
  EXPECT_EQ(printing::print_job(system, ops(json::array({{{"op", "text"}, {"text", "x"}, {"size", {0, 1}}}}))).error(),
            "Input error: invalid text_size width: 0");
  // Takes a port that was just in use and lets its printer go at the end of the block, so that
  // connecting is refused at once and no time limit comes into play.
  std::uint16_t closed_port = 0;
  {
    FakePrinter gone;
    closed_port = gone.port();
  }
  const printing::PrinterTarget nobody = printing::NetworkTarget{"127.0.0.1", closed_port};
  EXPECT_EQ(printing::print_job(nobody, {}).error(), "IO error: Connection refused");
  // Unlike the other calls, the drawer reports a network failure without the "IO error: " prefix.
  EXPECT_EQ(printing::open_cash_drawer(nobody).error(), "Connection refused");
  EXPECT_EQ(printing::send_raw(nobody, Bytes{1}).error(), "IO error: Connection refused");
  EXPECT_EQ(printing::query(nobody, Bytes{1}, 100).error(), "IO error: Connection refused");
  // A query has a refusal of its own here, because it needs an answer and not just a way to send.
  EXPECT_EQ(printing::query(system, Bytes{0x10, 0x04, 0x01}, 100).error(),
            "this printer is reached through the OS spooler, which cannot carry a reply");
  EXPECT_EQ(printing::send_raw(system, Bytes{1}).error(), "System printer printing is only supported on Windows");
  EXPECT_EQ(printing::open_cash_drawer(system).error(), "System printer printing is only supported on Windows");
}

TEST(PrintJob, ResolvingPrefersIpv4) {
  auto localhost = printing::resolve("localhost", 9100);
  ASSERT_TRUE(localhost) << localhost.error();
  EXPECT_EQ(localhost->ip, "127.0.0.1");
  // The preference does not exclude IPv6: an address with no IPv4 form is still returned.
  auto v6 = printing::resolve("::1", 9100);
  ASSERT_TRUE(v6) << v6.error();
  EXPECT_EQ(v6->ip, "::1");
}

// --- Query, raw send and drawer -------------------------------------------------------------

TEST(PrinterTalk, TheDrawerPulseIsFiveBytesAndNothingElse) {
  FakePrinter printer;
  ASSERT_TRUE(printing::open_cash_drawer(at(printer)));
  ASSERT_TRUE(printer.wait_closed(1));
  // Over the network the pulse goes without a reset before it; over USB, further down, one
  // precedes it.
  EXPECT_EQ(printer.connections().at(0), (Bytes{0x1B, 0x70, 0x00, 0x19, 0xFF}));
}

TEST(PrinterTalk, AQueryTakesOneReadOfAtMost128BytesAndASilentPrinterAnswersNothing) {
  FakePrinter printer;
  // The answer is longer than one read may take, so that the cut at 128 bytes can be seen.
  printer.answer({0x1D, 0x49, 0x43}, Bytes(200, 'M'));
  printer.answer({0x10, 0x04, 0x01}, Bytes{0x16});
  const auto model = printing::query(at(printer), Bytes{0x1D, 0x49, 0x43}, 1500);
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(*model, Bytes(128, 'M'));
  EXPECT_EQ(*printing::query(at(printer), Bytes{0x10, 0x04, 0x01}, 1500), Bytes{0x16});
  // No answer was set for this request. Silence counts as success with an empty reply, not as an
  // error.
  const auto silent = printing::query(at(printer), Bytes{0x10, 0x04, 0x04}, 0);
  ASSERT_TRUE(silent) << silent.error();
  EXPECT_TRUE(silent->empty());
  ASSERT_TRUE(printer.wait_closed(3));
  // Each query has its own connection, so the third holds the unanswered request and shows that it
  // was sent all the same.
  EXPECT_EQ(printer.connections().at(2), (Bytes{0x10, 0x04, 0x04}));
}

TEST(PrinterTalk, RawSendsGoInPiecesOf16KiB) {
  FakePrinter printer;
  Bytes job(40000);
  // The pattern runs through all 256 byte values, command bytes included; at i = 37 the product
  // 259 wraps to 3. The job has to arrive unaltered whatever it contains.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(printing::send_raw(at(printer), job));
  // An empty send still connects and closes, which is why two connections are awaited.
  ASSERT_TRUE(printing::send_raw(at(printer), Bytes{}));
  ASSERT_TRUE(printer.wait_closed(2));
  // A TCP stream does not keep the borders between writes, so only the content is compared here;
  // the USB test below counts the pieces.
  EXPECT_EQ(printer.connections().at(0), job);
  EXPECT_TRUE(printer.connections().at(1).empty());
}

// A USB printer as the driver seam sees it: every transfer recorded.
struct UsbStandIn {
  // Shared with the opener and its drivers, because send_raw and the others own the driver they
  // open while the test reads the list afterwards.
  std::shared_ptr<std::vector<Bytes>> transfers = std::make_shared<std::vector<Bytes>>();
  std::uint16_t vendor = 0x04b8;
  std::uint16_t product = 0x0e15;

  // Adds one entry for each write, so the list shows how the caller divided its data and not just
  // the bytes.
  class Recorder final : public printing::Driver {
   public:
    explicit Recorder(std::shared_ptr<std::vector<Bytes>> t) : t_(std::move(t)) {}
    printing::PrinterResult<void> write(std::span<const std::uint8_t> bytes) override {
      // The span only borrows the caller's bytes, so they are copied.
      t_->emplace_back(bytes.begin(), bytes.end());
      return {};
    }
    // The size asked for is ignored; one fixed byte is enough to show that a query returns what
    // the driver read.
    printing::PrinterResult<Bytes> read(std::size_t) override { return Bytes{0x12}; }

   private:
    std::shared_ptr<std::vector<Bytes>> t_;
  };

  UsbStandIn() {
    // The opener is set for the whole program and captures this object by address, so the object
    // must stay where it is until the destructor removes the opener.
    printing::set_usb_opener([this, t = transfers](std::uint16_t v, std::uint16_t p, std::chrono::milliseconds)
                                 -> printing::PrinterResult<std::unique_ptr<printing::Driver>> {
      // The ids are compared at each opening, which lets a test reach the absent device simply by
      // using others.
      if (v != vendor || p != product) return std::unexpected(printing::PrinterError::io("USB device not found"));
      return std::make_unique<Recorder>(t);
    });
  }
  // Without this, a later USB job would call an opener whose object is gone.
  ~UsbStandIn() { printing::set_usb_opener(nullptr); }
};

TEST(PrinterTalk, UsbTransfersAndTheAbsentDevice) {
  UsbStandIn bus;
  const printing::PrinterTarget usb = printing::UsbTarget{bus.vendor, bus.product};
  ASSERT_TRUE(printing::send_raw(usb, Bytes(40000, 0x55)));
  // Must hold before the entries are indexed: 40000 bytes are two pieces of 16384 and a rest of
  // 7232.
  ASSERT_EQ(bus.transfers->size(), 3u);
  EXPECT_EQ((*bus.transfers)[0].size(), 16384u);
  EXPECT_EQ((*bus.transfers)[1].size(), 16384u);
  EXPECT_EQ((*bus.transfers)[2].size(), 7232u);
  // Empties the record so that the drawer's transfer stands alone in the comparison.
  bus.transfers->clear();
  ASSERT_TRUE(printing::open_cash_drawer(usb));
  // Reset and pulse travel together in a single transfer.
  EXPECT_EQ(*bus.transfers, (std::vector<Bytes>{{0x1B, 0x40, 0x1B, 0x70, 0x00, 0x19, 0xFF}}));
  EXPECT_EQ(*printing::query(usb, Bytes{0x10, 0x04, 0x01}, 100), Bytes{0x12});

  const printing::PrinterTarget other = printing::UsbTarget{0x1234, 0x5678};
  EXPECT_EQ(printing::print_job(other, {}).error(), "IO error: USB device not found");
  EXPECT_EQ(printing::send_raw(other, Bytes{1}).error(), "IO error: USB device not found");
  EXPECT_EQ(printing::open_cash_drawer(other).error(), "IO error: USB device not found");
}

TEST(UsbRules, EndpointsClassAndDescription) {
  using usb::AltSetting;
  // A composite device: HID first, then a printer setting with two bulk OUT endpoints.
  const std::vector<AltSetting> composite{
      {0, 0, 3, {{0x81, false}}},
      {1, 0, 7, {{0x01, true}, {0x82, true}, {0x03, true}, {0x84, false}}},
      {2, 0, 7, {{0x05, true}, {0x86, true}}},
  };
  const auto chosen = usb::choose_endpoints(composite);
  // The first setting with both directions on bulk endpoints wins, so interface 2 is not reached.
  // Of its two bulk outputs the later, 0x03, is taken. The high bit marks an input: 0x82 is
  // chosen, since 0x84 is not bulk.
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->interface_number, 1);
  EXPECT_EQ(chosen->out_endpoint, 0x03);
  EXPECT_EQ(chosen->in_endpoint, 0x82);
  // An output alone is not enough; without an input nothing is chosen.
  EXPECT_FALSE(usb::choose_endpoints({{0, 0, 7, {{0x01, true}}}}));
  // Device class 0 leaves the class to the interfaces, so one of class 7 makes it a printer. A
  // device class of 7 needs no interfaces, and another class such as 3 is not overruled by them.
  EXPECT_TRUE(usb::is_printer(0, composite));
  EXPECT_TRUE(usb::is_printer(7, {}));
  EXPECT_FALSE(usb::is_printer(3, composite));
  EXPECT_FALSE(usb::is_printer(0, {composite[0]}));
  EXPECT_EQ(usb::describe_printer("Maker", "Model", 1, 2), "Maker Model");
  EXPECT_EQ(usb::describe_printer("Maker", "", 1, 2), "Maker");
  // With neither name the ids stand in, as four lowercase hexadecimal digits each: 0x0C3D keeps
  // its leading zero.
  EXPECT_EQ(usb::describe_printer("", "", 0x1A2B, 0x0C3D), "USB Printer (1a2b:0c3d)");
}

TEST(UsbRules, TheRealBusHasNoSuchPrinter) {
  // Through libusb itself: no printer is attached here, whatever else the bus holds.
  const auto opened = printing::open_usb_libusb(0xfffe, 0xfffd, std::chrono::milliseconds(100));
  ASSERT_FALSE(opened);
  // Machines differ in whether libusb can be used at all, so any message that is not empty is
  // accepted.
  EXPECT_TRUE(opened.error().message == "USB device not found" || !opened.error().message.empty());
  const auto listed = usb::list_usb_devices();
  // A list that succeeds may hold anything; only the wording of a failure is fixed.
  if (!listed) {
    EXPECT_TRUE(listed.error().starts_with("USB is not reachable here: ") ||
                listed.error().starts_with("Failed to enumerate USB devices: "));
  }
}

TEST(FakePrinterTranscript, ReadsEscPosBack) {
  const Bytes job = concat({{0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}, {'H', 'i'}, {0x1B, 0x64, 0x01},
                            {0x1B, 0x45, 0x00, 0x1B, 0x61, 0x00, 0x1B, 0x64, 0x03, 0x1D, 0x56, 0x41, 0x00},
                            {0x1B, 0x70, 0x00, 0x19, 0xFF, 0x1B, 0x42, 0x02, 0x02}});
  // Style commands are folded into the text they apply to, and so is the single feed that ends its
  // line, leaving only the feed of 3. A command the transcript does not know is shown in
  // hexadecimal and not dropped.
  EXPECT_EQ(corvanto::tools::transcript(job), (std::vector<std::string>{"init", "text \"Hi\" bold center", "feed 3",
                                                                          "cut", "drawer 0 25 255", "hex 1b 42 02 02"}));
}


// A picture printed on the fake printer comes back as the picture: the raster's dots, a roll per
// cut, and a PNG that reads back to the same dots.
TEST(FakePrinterPictures, RastersRollsAndPngsShowWhatWasPrinted) {
  namespace tools = corvanto::tools;
  app_test::ScratchDir dir;
  // A checker of 3-dot squares, 20 × 9, with a transparent column at x = 19.
  const auto checker = png_file(dir.path(), "checker.png", 20, 9, [](int x, int y) {
    if (x == 19) return std::array<std::uint8_t, 4>{0, 0, 0, 0};
    // The squares alternate by the sum of their indices: (0, 0) gives 0 and is black, (3, 0) gives
    // 1 and is white, (3, 3) gives 2 and is black again.
    const std::uint8_t v = ((x / 3 + y / 3) % 2) ? 255 : 0;
    return std::array<std::uint8_t, 4>{v, v, v, 255};
  });
  const auto printed = print_on_fake(json::array({
      {{"op", "text"}, {"text", "Hi"}, {"align", "center"}, {"bold", true}},
      {{"op", "image"}, {"path", checker}},
      {{"op", "cut"}},
      {{"op", "text"}, {"text", "second"}, {"size", {2, 2}}},
      {{"op", "cut"}},
  }));
  ASSERT_TRUE(printed.outcome) << printed.outcome.error();
  const auto images = tools::rasters(printed.bytes);
  ASSERT_EQ(images.size(), 1u);
  ASSERT_EQ(images[0].width, 24u);  // rows of whole bytes
  ASSERT_EQ(images[0].height, 9u);
  for (std::size_t y = 0; y < 9; ++y)
    for (std::size_t x = 0; x < 24; ++x)
      EXPECT_EQ(images[0].black(x, y), x < 19 && (x / 3 + y / 3) % 2 == 0) << x << "," << y;

  const auto paper = tools::rolls(printed.bytes);
  // Text leaves no raster, but it does appear on the rolls. The final cut ends the second roll and
  // does not start a third.
  ASSERT_EQ(paper.size(), 2u);
  // Roll 1: "Hi" centred (two 10-dot cells in 512, bold so black), then the picture at the left.
  EXPECT_EQ(paper[0].width, 512u);
  // One line of type 24 dots high, then the 9 rows of the picture.
  EXPECT_EQ(paper[0].height, 24u + 9u);
  // The text is 20 dots wide and starts at (512 - 20) / 2 = 246; 5 further is the middle of the
  // first cell. Column 240 lies before it and stays blank.
  EXPECT_TRUE(paper[0].black(246 + 5, 12));
  EXPECT_FALSE(paper[0].black(240, 12));
  EXPECT_TRUE(paper[0].black(0, 24));
  // Roll 2: one line of double-size type, grey (not bold), from the left edge.
  EXPECT_EQ(paper[1].height, 48u);
  // A dot is 0 for blank, 1 for black and 2 for grey. Column 10 is the middle of the first cell,
  // which is 20 wide at double size.
  EXPECT_EQ(paper[1].dots[24 * 512 + 10], 2);
  // Six letters of 20 dots end at column 120, so column 130 is past the word.
  EXPECT_EQ(paper[1].dots[24 * 512 + 6 * 20 + 10], 0);

  const auto file = dir.path() / "raster.png";
  const auto bytes = tools::png(images[0]);
  // The temporary stream closes at the end of this statement, so the file is complete before
  // libvips opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  VipsImage* back = vips_image_new_from_file(file.c_str(), nullptr);
  ASSERT_NE(back, nullptr) << vips_error_buffer();
  std::size_t size = 0;
  auto* pixels = static_cast<std::uint8_t*>(vips_image_write_to_memory(back, &size));
  // One byte for each dot: the PNG reads back as a single grey band, without colour or alpha.
  ASSERT_EQ(size, 24u * 9u);
  // The scales run opposite ways: a black pixel is 0 in the PNG and 1 in the dots.
  for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(pixels[i] == 0, images[0].dots[i] == 1) << i;
  // The pixels are a buffer of their own that the caller has to free, apart from the image.
  g_free(pixels);
  g_object_unref(back);
}

// Both label languages decoded back into dots: TSPL's bitmaps (0 = black, bytes that happen to be
// CR or LF inside them) at the printer's resolution, ZPL's compressed hexadecimal rows.
TEST(FakePrinterPictures, LabelLanguagesDecodeToTheirDots) {
  namespace tools = corvanto::tools;
  auto text = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
  const Bytes tspl = concat({text("SIZE 2 mm,1 mm\r\nGAP 3 mm,0 mm\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\nCLS\r\nBITMAP 0,1,2,1,0,"),
                             {0x0A, 0xFF}, text("\r\nTEXT 5,3,\"3\",0,2,2,\"TSPL\"\r\nPRINT 1,3\r\n")});
  const auto labels = tools::tspl_labels(tspl, 203);
  ASSERT_TRUE(labels) << labels.error();
  ASSERT_EQ(labels->size(), 1u);
  const auto& label = labels->front();
  // 2 mm are 15.98 dots and 1 mm is 7.99; both are rounded down.
  EXPECT_EQ(label.picture.width, 15u);  // 2 mm at 203 dpi
  EXPECT_EQ(label.picture.height, 7u);
  EXPECT_EQ(label.copies, 3);
  // Text is not drawn into the picture but kept as the command that asked for it.
  EXPECT_EQ(label.extra, (std::vector<std::string>{"TEXT 5,3,\"3\",0,2,2,\"TSPL\""}));
  std::string row;
  for (std::size_t x = 0; x < 15; ++x) row += label.picture.black(x, 1) ? '#' : '.';
  // Row 1, because the bitmap starts at y = 1. 0x0A is 00001010 and a 0 prints, giving "####.#.#";
  // 0xFF is blank, and its eighth dot falls outside the 15. Splitting the job at line feeds would
  // have lost the first byte.
  EXPECT_EQ(row, "####.#.#.......");
  EXPECT_EQ(tools::transcript(tspl), (std::vector<std::string>{"tspl label 15x7 copies 3 | TEXT 5,3,\"3\",0,2,2,\"TSPL\""}));

  // Rows: F000 (written "F,"), the same again (":"), all black ("!"), 20 F then 4 zeros ("gFJ0", 12 bytes).
  const auto zpl = tools::zpl_labels(text("^XA^PW16^LL3^LH0,0^FO0,0^GFA,6,6,2,F,:!^FS^PQ2^XZ\r\n^XA^PW96^LL1^LH0,0^FO0,0^GFA,12,12,12,gFJ0^FS^FO32,0^A0N,60,60^FDZPL^FS^PQ1^XZ\r\n"));
  ASSERT_TRUE(zpl) << zpl.error();
  ASSERT_EQ(zpl->size(), 2u);
  const auto& first = (*zpl)[0].picture;
  EXPECT_EQ((*zpl)[0].copies, 2);
  for (std::size_t y = 0; y < 3; ++y)
    for (std::size_t x = 0; x < 16; ++x) EXPECT_EQ(first.black(x, y), y == 2 || x < 4) << x << "," << y;
  const auto& second = (*zpl)[1].picture;
  // 20 digits of 4 dots make 80 black dots, and the 4 zeros leave the last 16 blank.
  for (std::size_t x = 0; x < 96; ++x) EXPECT_EQ(second.black(x, 0), x < 80) << x;
  EXPECT_EQ((*zpl)[1].extra, (std::vector<std::string>{"^FO32,0", "^A0N,60,60", "^FDZPL"}));
  // Six digits are 3 bytes where the field declares 2, so the whole job is refused.
  EXPECT_FALSE(tools::zpl_labels(text("^XA^PW8^LL1^GFA,2,2,1,FFFFFF^FS^XZ")));
}
}  // namespace printing_test

namespace printing_test {

// The default port is 9100: a target without one reaches a printer listening there. The printer
// binds 127.0.0.1:9100 in a network namespace of this test's own, so no port of the machine is
// taken: the test runs itself again inside `unshare -n`, where the case below does the work.
TEST(PrintJob, ATargetWithoutAPortReachesPort9100) {
  // Set only for the inner run, which does the real work and returns before it could start another
  // run.
  if (std::getenv("CORVANTO_PRINTING_NETNS")) {
    FakePrinter printer(9100);
    auto target = printing::read_target({{"kind", "network"}, {"host", "127.0.0.1"}});
    ASSERT_TRUE(target);
    ASSERT_TRUE(printing::print_job(*target, {}));
    ASSERT_TRUE(printer.wait_closed(1));
    EXPECT_EQ(printer.connections().at(0), (Bytes{0x1B, 0x40}));
    return;
  }
  // Tries out both needs beforehand, the ip tool and the right to make a namespace, so that a
  // machine without them skips the test and does not fail it.
  if (std::system("command -v ip >/dev/null && unshare -n true 2>/dev/null") != 0) GTEST_SKIP() << "no network namespace can be made here";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string inside = "unshare -n sh -c 'ip link set lo up && CORVANTO_PRINTING_NETNS=1 exec \"" + self +
                             "\" --gtest_filter=PrintJob.ATargetWithoutAPortReachesPort9100 >/dev/null'";
  // The inner run exits with 0 only if its assertions held, and that status comes back through the
  // shell.
  EXPECT_EQ(std::system(inside.c_str()), 0) << "the case inside the namespace failed";
}

}  // namespace printing_test
