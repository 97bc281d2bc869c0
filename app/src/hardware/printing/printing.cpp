// ESC/POS jobs, the printer query, raw sends and the drawer pulse. No character table is ever
// selected: text goes out as the UTF-8 the page laid out (its folding chose the characters).
#include "hardware/printing/printing.hpp"

#include <algorithm>
#include <cstring>
#include <netdb.h>
#include <arpa/inet.h>

#include <fmt/format.h>

#include "hardware/printing/tcp.hpp"
#include "images/images.hpp"
#include "util/log.hpp"

namespace corvanto::app::printing {

namespace {

// Carries print jobs, status queries, raw bytes and drawer pulses to a printer. print_job opens a
// connection for the target, stage_and_print turns the operations into labelled byte instructions,
// and StagingPrinter::print writes them in order and flushes. Queries and raw sends skip the
// staging and talk to a driver from open_direct. System targets have no transport here, so their
// jobs end in a memory buffer that is emptied before the refusal. The USB opener and the raster
// cache are shared by all callers, each under its own mutex. Most failures become text through
// map_err, which also logs them.
auto printing_log() { return util::logger("corvanto_pos::printing"); }

using std::chrono::milliseconds;
constexpr milliseconds kJobConnect{5000};
constexpr milliseconds kJobWrite{5000};
constexpr milliseconds kRawTimeout{10000};
constexpr milliseconds kDrawerConnect{3000};
constexpr milliseconds kUsbTimeout{8000};
// An exclusive limit: 7089 bytes are accepted, 7090 are refused.
constexpr std::size_t kQrLongest = 7090;
constexpr std::size_t kQueryAnswer = 128;

const Bytes kInit{0x1B, 0x40};
// ESC p for the first drawer pin. The two times count in units of 2 ms: 0x19 is 25, so 50 ms on,
// and 0xFF is 255, so 510 ms off.
const Bytes kPulse{0x1B, 0x70, 0x00, 0x19, 0xFF};

std::mutex usb_opener_mutex;
// Built at the first call, with libusb as the opener until set_usb_opener replaces it. Callers
// hold usb_opener_mutex while they use the reference.
UsbOpener& usb_opener_slot() {
  static UsbOpener opener = open_usb_libusb;
  return opener;
}

// Hands out a copy, so the lock is free again before the opener runs; opening a device can take as
// long as its timeout.
UsbOpener current_usb_opener() {
  std::lock_guard lock(usb_opener_mutex);
  return usb_opener_slot();
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The picture as one GS v 0 raster command: scaled by nearest-neighbour sampling into
// maxWidth × maxWidth when wider, laid over white, black where the luma is at most 128.
PrinterResult<Bytes> decode_raster(const ImageOp& op) {
  auto picture = images::decode(op.picture);
  if (!picture) return std::unexpected(PrinterError::io("the picture does not decode"));
  auto rgba = images::to_rgba(*picture);
  if (!rgba) return std::unexpected(PrinterError::io("the picture could not be converted"));
  // 64-bit arithmetic keeps the products below, such as w * box and sy * w, from overflowing.
  const std::int64_t w = rgba->width;
  const std::int64_t h = rgba->height;
  std::int64_t tw = w;
  std::int64_t th = h;
  // Only the width triggers scaling, but the longer side sets the scale. With maxWidth 384,
  // 800×400 becomes 384×192 and 600×1200 becomes 192×384, while 300×1200 keeps its size.
  if (op.max_width && w > *op.max_width) {
    const std::int64_t box = *op.max_width;
    const std::int64_t longest = std::max(w, h);
    // A very thin picture would round to zero dots, so each side keeps at least one.
    tw = std::max<std::int64_t>(1, w * box / longest);
    th = std::max<std::int64_t>(1, h * box / longest);
  }
  // Both sizes travel as two bytes, low byte first, and would be cut off beyond that.
  if (tw >= 65536 || th >= 65536)
    return std::unexpected(PrinterError::input("bit image width and height must be below 65536"));
  // Rounded up to whole bytes: 100 dots take 13 bytes, the last 4 bits of which are padding.
  const std::int64_t row_bytes = (tw + 7) / 8;
  // The header gives the width in bytes but the height in dots. For 384×192 the four size bytes
  // are 30 00 C0 00.
  Bytes out{0x1D, 0x76, 0x30, 0x00, static_cast<std::uint8_t>(row_bytes & 0xFF),
            static_cast<std::uint8_t>(row_bytes >> 8), static_cast<std::uint8_t>(th & 0xFF),
            static_cast<std::uint8_t>(th >> 8)};
  out.reserve(out.size() + static_cast<std::size_t>(row_bytes * th));
  for (std::int64_t y = 0; y < th; ++y) {
    // Division rounds down, so the source row stays below h: from 400 rows to 192, row 191 reads
    // row 397.
    const std::int64_t sy = y * h / th;
    for (std::int64_t bx = 0; bx < row_bytes; ++bx) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const std::int64_t x = bx * 8 + bit;
        // The padding bits past the right edge stay 0, which prints as white.
        if (x >= tw) break;
        const std::int64_t sx = x * w / tw;
        // Four bytes to a pixel in the order red, green, blue, alpha, with rows following each
        // other without gaps.
        const std::uint8_t* p = rgba->pixels.data() + 4 * (sy * w + sx);
        const unsigned a = p[3];
        // Alpha 0 gives white and 255 the colour itself. Black at alpha 128 comes to 127 and still
        // prints; at alpha 126 it comes to 129 and does not.
        auto over_white = [&](unsigned c) { return (c * a + 255 * (255 - a)) / 255; };
        // The weights add up to 10000, so white comes out as exactly 255.
        const unsigned luma = (2126 * over_white(p[0]) + 7152 * over_white(p[1]) + 722 * over_white(p[2])) / 10000;
        // The leftmost dot is the highest bit: bit 0 sets 0x80 and bit 7 sets 0x01.
        if (luma <= 128) byte |= static_cast<std::uint8_t>(0x80 >> bit);
      }
      out.push_back(byte);
    }
  }
  return out;
}

// The same logo prints on every receipt: its raster is kept by the picture's bytes, so a receipt
// costs no picture decoding after the first.
struct RasterKey {
  // Hash and length stand for the picture, whose bytes are not kept in the cache.
  std::size_t digest = 0;
  std::size_t size = 0;
  // Part of the key because the same picture gives a different raster for another width.
  std::optional<std::uint32_t> max_width;
  bool operator==(const RasterKey&) const = default;
};
constexpr std::size_t kRastersKept = 8;
std::mutex rasters_mutex;
std::vector<std::pair<RasterKey, std::shared_ptr<const Bytes>>> rasters;  // most recent last

// The raster is shared rather than copied out, so one handed to a caller stays valid after the
// cache drops it.
PrinterResult<std::shared_ptr<const Bytes>> raster_command(const ImageOp& op) {
  const std::string_view bytes(reinterpret_cast<const char*>(op.picture.data()), op.picture.size());
  RasterKey key{std::hash<std::string_view>{}(bytes), op.picture.size(), op.max_width};
  {
    std::lock_guard lock(rasters_mutex);
    for (auto it = rasters.begin(); it != rasters.end(); ++it)
      if (it->first == key) {
        // Taken before the rotation, which moves another entry into the place `it` refers to.
        auto kept = it->second;
        // Moves the hit to the end as the most recent: with A, B, C kept, a hit on A leaves B, C,
        // A.
        std::rotate(it, it + 1, rasters.end());
        return kept;
      }
  }
  // Decoded without the lock, so other jobs are not held up by a large picture. Two callers
  // missing the same picture at once both decode it and both add an entry. A failure is not kept,
  // so the next job tries again.
  auto made = decode_raster(op);
  if (!made) return std::unexpected(std::move(made.error()));
  auto shared = std::make_shared<const Bytes>(std::move(*made));
  std::lock_guard lock(rasters_mutex);
  // The front entry is the one unused for longest, since hits and new entries go to the end.
  if (rasters.size() >= kRastersKept) rasters.erase(rasters.begin());
  rasters.emplace_back(key, shared);
  return shared;
}

// Checks an operation before staging its commands, apart from the picture, which is decoded after
// the cancel is staged. Only a cut makes this send anything; the rest waits for print().
PrinterResult<void> stage_op(StagingPrinter& printer, const PrintOp& op) {
  if (const auto* t = std::get_if<TextOp>(&op)) {
    std::uint8_t magnify = 0;
    if (t->size) {
      // Relies on size holding two elements, which read_ops enforces for lists that come from a
      // page.
      const std::uint8_t w = (*t->size)[0];
      const std::uint8_t h = (*t->size)[1];
      if (w < 1 || w > 8) return std::unexpected(PrinterError::input(fmt::format("invalid text_size width: {}", w)));
      if (h < 1 || h > 8) return std::unexpected(PrinterError::input(fmt::format("invalid text_size height: {}", h)));
      // GS ! takes width - 1 in the upper four bits and height - 1 in the lower: width 2 and
      // height 3 give 1 * 16 + 2 = 0x12.
      magnify = static_cast<std::uint8_t>((w - 1) * 16 + (h - 1));
    }
    // The values of Align, 0 to 2, are themselves the operand of ESC a, so the order of that
    // enumeration is part of the protocol.
    if (t->align) printer.stage("align", {0x1B, 0x61, static_cast<std::uint8_t>(*t->align)});
    if (t->size) printer.stage("size", {0x1D, 0x21, magnify});
    printer.stage("bold", {0x1B, 0x45, static_cast<std::uint8_t>(t->bold ? 1 : 0)});
    Bytes line(t->text.begin(), t->text.end());
    // ESC d 1 prints the line and feeds one, so the text needs no line break of its own.
    line.insert(line.end(), {0x1B, 0x64, 0x01});
    printer.stage("text", std::move(line));
    // Each setting made above is put back, so the next operation starts from plain, left-aligned
    // text.
    printer.stage("bold off", {0x1B, 0x45, 0x00});
    if (t->size) printer.stage("size off", {0x1D, 0x21, 0x00});
    if (t->align) printer.stage("align off", {0x1B, 0x61, 0x00});
    return {};
  }
  if (const auto* image = std::get_if<ImageOp>(&op)) {
    if (image->max_width && *image->max_width % 8 != 0)
      return std::unexpected(PrinterError::input("bit image max width must be a multiple of 8"));
    printer.stage("cancel", {0x18});
    auto raster = raster_command(*image);
    if (!raster) return std::unexpected(std::move(raster.error()));
    // Copies the bytes, as the staged instruction owns its data and the cached raster has to stay
    // whole for the next receipt.
    printer.stage("raster", **raster);
    return {};
  }
  if (const auto* qr = std::get_if<QrCodeOp>(&op)) {
    // Without a size the dots are 4 wide; 0 is raised to 1 and 20 is lowered to 15.
    const std::uint8_t module = !qr->size ? 4 : *qr->size == 0 ? 1 : std::min<std::uint8_t>(*qr->size, 15);
    // l, m, q and h become 0x30 to 0x33 by their position in QrEcc; m is used when none is given.
    const std::uint8_t level = static_cast<std::uint8_t>(0x30 + static_cast<int>(qr->correction.value_or(QrEcc::m)));
    if (qr->data.size() >= kQrLongest)
      return std::unexpected(PrinterError::input(fmt::format(
          "QR code data is too long ({}), its length should be smaller than {}", qr->data.size(), kQrLongest)));
    // The length covers the three bytes 31 50 30 in front of the data as well. For 300 bytes of
    // data it is 303, sent as 2F 01.
    const std::size_t stored = qr->data.size() + 3;
    // Model, dot size and level go ahead of the data, and the print command comes last because it
    // draws what has been stored.
    printer.stage("qr model", {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});
    printer.stage("qr size", {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, module});
    printer.stage("qr level", {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, level});
    Bytes store{0x1D, 0x28, 0x6B, static_cast<std::uint8_t>(stored & 0xFF), static_cast<std::uint8_t>(stored >> 8),
                0x31, 0x50, 0x30};
    store.insert(store.end(), qr->data.begin(), qr->data.end());
    printer.stage("qr store", std::move(store));
    printer.stage("qr print", {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    return {};
  }
  if (const auto* feed = std::get_if<FeedOp>(&op)) {
    printer.stage("feed", {0x1B, 0x64, feed->lines});
    return {};
  }
  if (std::holds_alternative<CutOp>(op)) {
    printer.stage("cut", {0x1D, 0x56, 0x41, 0x00});
    // Sends everything staged so far, so each cut ends a part that is already on paper. An
    // operation refused later in the list cannot take it back.
    return printer.print();
  }
  if (std::holds_alternative<DrawerKickOp>(op)) {
    // Staged like the rest, so the drawer opens at its place in the list.
    printer.stage("drawer", kPulse);
    return {};
  }
  // RawOp is the one alternative left here. A new kind of operation needs its own branch above, or
  // std::get throws.
  printer.stage("raw", std::get<RawOp>(op).bytes);
  return {};
}

struct Connected {
  StagingPrinter printer;
  // Null for network and USB printers; print_job tells a system target by its presence.
  std::shared_ptr<PrintBuffer> buffer;  // for system targets
};

// The printer a job runs on, by target kind; resolution failures shown as IO errors.
std::expected<Connected, std::string> connect_job(const PrinterTarget& target) {
  if (const auto* net = std::get_if<NetworkTarget>(&target)) {
    auto endpoint = resolve(net->host, net->port);
    // Unlike connect_bare, this passes a failed name lookup through map_err, so it is logged and
    // reads "IO error: ...".
    if (!endpoint) return std::unexpected(map_err(PrinterError::io(endpoint.error())));
    auto stream = TcpStream::connect(*endpoint, kJobConnect);
    if (!stream) return std::unexpected(map_err(PrinterError::io(stream.error())));
    return Connected{StagingPrinter(std::make_unique<NetworkDriver>(std::move(*stream), kJobWrite)), nullptr};
  }
  if (const auto* usb = std::get_if<UsbTarget>(&target)) {
    printing_log()->info("printing over USB to {:04x}:{:04x}", usb->vendor_id, usb->product_id);
    auto printer = usb_printer(usb->vendor_id, usb->product_id, kUsbTimeout);
    if (!printer) {
      printing_log()->error("USB printer open failed (VID {:04x} PID {:04x}): {}", usb->vendor_id, usb->product_id,
                            printer.error().message);
      return std::unexpected(map_err(printer.error()));
    }
    return Connected{std::move(*printer), nullptr};
  }
  // What is left is a system target: the job is written to memory, and the caller gets the buffer
  // along with the printer.
  auto [printer, buffer] = buffer_printer();
  return Connected{std::move(printer), std::move(buffer)};
}

// A network connection for the query, the raw send and the drawer: resolution failures bare.
std::expected<TcpStream, std::string> connect_bare(const NetworkTarget& net, milliseconds timeout, bool io_prefix) {
  auto endpoint = resolve(net.host, net.port);
  if (!endpoint) return std::unexpected(endpoint.error());
  auto stream = TcpStream::connect(*endpoint, timeout);
  // With io_prefix the failure is logged and prefixed by map_err; without it the caller gets the
  // bare text and nothing is logged.
  if (!stream) return std::unexpected(io_prefix ? map_err(PrinterError::io(stream.error())) : stream.error());
  return std::move(*stream);
}

// Stops at the first piece that fails, with the earlier ones already handed to the driver. Empty
// input writes nothing and only flushes.
PrinterResult<void> send_pieces(Driver& driver, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kRawPiece) {
    if (auto sent = driver.write(bytes.subspan(at, std::min(kRawPiece, bytes.size() - at))); !sent)
      return std::unexpected(std::move(sent.error()));
  }
  return driver.flush();
}

}  // namespace

std::string PrinterError::shown() const {
  switch (kind) {
    case Kind::io: return "IO error: " + message;
    case Kind::input: return "Input error: " + message;
    case Kind::invalid_response: return "Invalid response: " + message;
  }
  // Reached only by a value outside the enumeration; it also gives the compiler a return on every
  // path.
  return message;
}

// Logs at each call, so a failure should pass through here once, at the point where it becomes
// text for the page.
std::string map_err(const PrinterError& error) {
  std::string shown = error.shown();
  printing_log()->error("Printer error: {}", shown);
  return shown;
}

Bytes PrintBuffer::take() {
  std::lock_guard lock(mutex);
  // Leaves an empty buffer behind, in one step under the lock, so no concurrent write is lost or
  // taken twice.
  return std::exchange(bytes, Bytes{});
}

PrinterResult<void> BufferDriver::write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(buffer_->mutex);
  buffer_->bytes.insert(buffer_->bytes.end(), bytes.begin(), bytes.end());
  return {};
}

void StagingPrinter::stage(std::string label, Bytes bytes) { staged_.push_back({std::move(label), std::move(bytes)}); }

PrinterResult<void> StagingPrinter::print() {
  // The list is emptied before writing, so a second print(), as after a cut, sends only what was
  // staged since. After a failure the remaining instructions are dropped, not repeated.
  auto staged = std::exchange(staged_, {});
  for (const auto& instruction : staged) {
    if (auto written = driver_->write(instruction.bytes); !written) return written;
  }
  return driver_->flush();
}

std::expected<Endpoint, std::string> resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return std::unexpected(fmt::format("cannot resolve {}: {}", host, ::gai_strerror(rc)));
  const addrinfo* chosen = nullptr;
  // The first IPv4 address wins, wherever it stands in the answer; otherwise the first address of
  // all is taken.
  for (const addrinfo* a = found; a; a = a->ai_next)
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
  if (!chosen) chosen = found;
  if (!chosen) {
    ::freeaddrinfo(found);
    return std::unexpected(fmt::format("{} resolved to no address", host));
  }
  Endpoint out;
  // Copied out because the list that owns the address is released before returning.
  std::memcpy(&out.address, chosen->ai_addr, chosen->ai_addrlen);
  out.length = chosen->ai_addrlen;
  // Sized for the longest IPv6 text, which leaves room for IPv4 too.
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = chosen->ai_family == AF_INET
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
  ::inet_ntop(chosen->ai_family, raw, text, sizeof text);
  out.ip = text;
  ::freeaddrinfo(found);
  return out;
}

// True for loopback, unspecified and link-local addresses. Private network ranges such as 10/8 or
// 192.168/16 answer false, as ordinary printer addresses do.
bool is_own_or_neighbour(const Endpoint& endpoint) {
  const auto v4 = [](std::uint32_t host_order) {
    const std::uint32_t a = host_order >> 24;
    return a == 127 || a == 0 || (host_order >> 16) == 0xA9FE;  // 127/8, 0/8, 169.254/16
  };
  if (endpoint.address.ss_family == AF_INET)
    return v4(ntohl(reinterpret_cast<const sockaddr_in*>(&endpoint.address)->sin_addr.s_addr));
  // An address that is neither IPv4 nor IPv6 cannot be judged and counts as own.
  if (endpoint.address.ss_family != AF_INET6) return true;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&endpoint.address)->sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a)) return true;
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    std::uint32_t mapped = 0;
    std::memcpy(&mapped, a.s6_addr + 12, 4);
    return v4(ntohl(mapped));
  }
  return false;
}

std::pair<StagingPrinter, std::shared_ptr<PrintBuffer>> buffer_printer() {
  auto buffer = std::make_shared<PrintBuffer>();
  buffer->bytes.reserve(4096);
  // Driver and caller share the buffer, so the bytes can still be taken out whichever of them goes
  // first.
  return {StagingPrinter(std::make_unique<BufferDriver>(buffer)), buffer};
}

void set_usb_opener(UsbOpener opener) {
  std::lock_guard lock(usb_opener_mutex);
  // An empty opener restores libusb, so the slot always holds something that can be called.
  usb_opener_slot() = opener ? std::move(opener) : UsbOpener(open_usb_libusb);
}

PrinterResult<StagingPrinter> usb_printer(std::uint16_t vendor_id, std::uint16_t product_id,
                                          std::chrono::milliseconds timeout) {
  auto driver = current_usb_opener()(vendor_id, product_id, timeout);
  // Passed on without logging; the callers do that through map_err.
  if (!driver) return std::unexpected(std::move(driver.error()));
  return StagingPrinter(std::move(*driver));
}

PrinterResult<void> stage_and_print(StagingPrinter& printer, const std::vector<PrintOp>& ops) {
  // Comes first so that settings left over from an earlier job do not carry into this one.
  printer.stage("initialise", kInit);
  for (const auto& op : ops) {
    // Returning here leaves the staged instructions unsent, except for the parts a cut has already
    // printed.
    if (auto staged = stage_op(printer, op); !staged) return staged;
  }
  return printer.print();
}

std::expected<void, std::string> print_job(const PrinterTarget& target, const std::vector<PrintOp>& ops) {
  // The connection is opened before any operation is looked at, so an unreachable printer is
  // reported ahead of a bad operation.
  auto connected = connect_job(target);
  if (!connected) return std::unexpected(std::move(connected.error()));
  if (auto printed = stage_and_print(connected->printer, ops); !printed) return std::unexpected(map_err(printed.error()));
  // A system target gets this far only if its operations staged without error, so a mistake in
  // them is reported before the refusal.
  if (connected->buffer) {
    connected->buffer->take();
    return std::unexpected(std::string(kNoSystemPrinting));
  }
  return {};
}

namespace {

// A driver to a printer the program reaches itself, over USB or the network (never the OS
// spooler's), with `timeout` for each step.
std::expected<std::unique_ptr<Driver>, std::string> open_direct(const PrinterTarget& target, milliseconds timeout) {
  if (const auto* usb = std::get_if<UsbTarget>(&target)) {
    auto opened = current_usb_opener()(usb->vendor_id, usb->product_id, timeout);
    if (!opened) return std::unexpected(map_err(opened.error()));
    return std::unique_ptr<Driver>(std::move(*opened));
  }
  auto stream = connect_bare(std::get<NetworkTarget>(target), timeout, true);
  if (!stream) return std::unexpected(std::move(stream.error()));
  return std::unique_ptr<Driver>(std::make_unique<NetworkDriver>(std::move(*stream), timeout));
}

}  // namespace

std::expected<Bytes, std::string> query(const PrinterTarget& target, std::span<const std::uint8_t> payload,
                                        std::uint64_t timeout_ms) {
  // Kept between 100 ms and 10 s: 50 becomes 100 and 60000 becomes 10000.
  const milliseconds t(std::clamp<std::uint64_t>(timeout_ms, 100, 10000));
  if (std::holds_alternative<SystemTarget>(target))
    return std::unexpected(std::string("this printer is reached through the OS spooler, which cannot carry a reply"));
  auto opened = open_direct(target, t);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto& driver = *opened;
  // Gathers write, flush and read into one result, so a failure in any of them is handled in one
  // place.
  auto answered = [&]() -> PrinterResult<Bytes> {
    if (auto written = driver->write(payload); !written) return std::unexpected(std::move(written.error()));
    if (auto flushed = driver->flush(); !flushed) return std::unexpected(std::move(flushed.error()));
    return driver->read(kQueryAnswer);
  }();
  // A printer that was reached but stays silent or breaks off gives empty bytes, not an error.
  // Callers get an error only for a system target or a failed opening.
  if (!answered) {
    printing_log()->info("printer query returned nothing: {}", answered.error().shown());
    return Bytes{};
  }
  return std::move(*answered);
}

std::expected<void, std::string> send_raw(const PrinterTarget& target, std::span<const std::uint8_t> bytes) {
  if (std::holds_alternative<SystemTarget>(target)) return std::unexpected(std::string(kNoSystemPrinting));
  auto opened = open_direct(target, kRawTimeout);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto& driver = *opened;
  if (auto sent = send_pieces(*driver, bytes); !sent) return std::unexpected(map_err(sent.error()));
  return {};
}

std::expected<void, std::string> open_cash_drawer(const PrinterTarget& target) {
  if (const auto* net = std::get_if<NetworkTarget>(&target)) {
    // The false keeps connection failures bare and unlogged, and the pulse goes straight to the
    // stream without the initialise command.
    auto stream = connect_bare(*net, kDrawerConnect, false);
    if (!stream) return std::unexpected(std::move(stream.error()));
    if (auto written = stream->write_all(kPulse, kDrawerConnect); !written) return std::unexpected(written.error());
    return {};
  }
  if (const auto* usb = std::get_if<UsbTarget>(&target)) {
    auto printer = usb_printer(usb->vendor_id, usb->product_id, kUsbTimeout);
    if (!printer) return std::unexpected(map_err(printer.error()));
    // Initialise and pulse are joined into a single write that bypasses the staging.
    if (auto sent = printer->driver().write(cat({kInit, kPulse})); !sent) return std::unexpected(map_err(sent.error()));
    return {};
  }
  auto [printer, buffer] = buffer_printer();
  printer.stage("initialise", kInit);
  printer.stage("drawer", kPulse);
  (void)printer.print();
  // Throws the pulse away, since nothing can carry it to a system printer.
  buffer->take();
  return std::unexpected(std::string(kNoSystemPrinting));
}

}  // namespace corvanto::app::printing
