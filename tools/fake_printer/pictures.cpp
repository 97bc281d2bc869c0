/*
 * Draws captured print jobs as dot pictures and encodes them as PNG. ESC/POS bytes go through
 * `rasters`, which picks out the images alone, or `rolls`, which collects blocks of text, image
 * and feed and has `draw` paint them at each cut. Label jobs go through `tspl_labels` or
 * `zpl_labels`, which return an error text at the first malformed part instead of a partial list.
 * Nothing is kept between calls, and `png` takes a picture from any of these paths.
 */
#include "pictures.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include <zlib.h>

namespace corvanto::tools {

namespace {

// Low byte first: 0x90 0x01 is 400. The caller must have checked that i + 1 is inside the buffer.
std::size_t le16(const Bytes& b, std::size_t i) { return b[i] | (static_cast<std::size_t>(b[i + 1]) << 8); }

// A GS v 0 image starting at i (mode, width in bytes, height, then the packed rows, 1 = black).
Picture raster_at(const Bytes& b, std::size_t i, std::size_t* end) {
  const std::size_t row = le16(b, i + 4);
  const std::size_t rows = le16(b, i + 6);
  Picture p(row * 8, rows);
  const std::size_t data = i + 8;
  for (std::size_t y = 0; y < rows; ++y)
    for (std::size_t x = 0; x < row * 8; ++x) {
      // The highest bit is the leftmost dot: x = 10 is byte 1 of the row, mask 0x20. Rows missing
      // from a cut-off job are left unset, and `end` may then lie past the buffer, which simply
      // ends the callers' loops.
      const std::size_t at = data + y * row + x / 8;
      if (at < b.size() && (b[at] & (0x80 >> (x % 8)))) p.set(x, y);
    }
  *end = data + row * rows;
  return p;
}

// Asks for the whole eight-byte header, which is what lets `raster_at` read both sizes without
// checks of its own. The rows themselves need not be complete.
bool is_raster(const Bytes& b, std::size_t i) {
  return i + 7 < b.size() && b[i] == 0x1D && b[i + 1] == 0x76 && b[i + 2] == 0x30;
}

}  // namespace

std::vector<Picture> rasters(const Bytes& b) {
  std::vector<Picture> out;
  for (std::size_t i = 0; i < b.size();) {
    if (is_raster(b, i)) {
      std::size_t end = 0;
      out.push_back(raster_at(b, i, &end));
      // Jumps over the image data, so bytes inside it that look like a header do not start another
      // picture.
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

namespace {

// A roll being drawn: 512 dots across (an 80 mm head), a line of type 24 dots high and a
// character 10 dots wide at size 1 × 1 (48 columns).
constexpr std::size_t kRollWidth = 512;
constexpr std::size_t kLine = 24;
constexpr std::size_t kColumn = 10;

// A block is one of three things, tested in this order by `draw`: a feed, a picture or a text run.
// Setting both feed and picture would make the measured height differ from the painted one.
struct Block {
  Picture picture;  // a raster, or empty for a text run
  std::size_t chars = 0;
  int width = 1, height = 1, align = 0;
  bool bold = false;
  std::size_t feed = 0;  // dots of paper with nothing on them
};

Picture draw(const std::vector<Block>& blocks) {
  std::size_t width = kRollWidth;
  std::size_t height = 0;
  // First pass: measures the paper, widening it when a picture is broader than the head. Its
  // heights must match the steps of `y` in the second pass, or blocks would be painted outside the
  // roll.
  for (const auto& k : blocks) {
    width = std::max(width, k.picture.width);
    height += k.feed + (k.picture.width ? k.picture.height : (k.feed ? 0 : kLine * static_cast<std::size_t>(k.height)));
  }
  // A cut with nothing before it still gives a roll, one dot high.
  Picture roll(width, std::max<std::size_t>(height, 1));
  std::size_t y = 0;
  for (const auto& k : blocks) {
    if (k.feed) {
      y += k.feed;
      continue;
    }
    if (k.picture.width) {
      // Align 1 centres and 2 sets right: a 384-dot picture on 512 dots starts at 64 or 128.
      const std::size_t left = k.align == 1 ? (width - k.picture.width) / 2 : k.align == 2 ? width - k.picture.width : 0;
      for (std::size_t py = 0; py < k.picture.height; ++py)
        for (std::size_t px = 0; px < k.picture.width; ++px)
          if (k.picture.black(px, py)) roll.set(left + px, y + py);
      y += k.picture.height;
      continue;
    }
    const std::size_t cell = kColumn * static_cast<std::size_t>(k.width);
    // Capped at the roll's width so the subtraction for `left` cannot wrap below zero. Text too
    // long is cut, not wrapped: 30 characters at double width need 600 dots, and 25 of them are
    // drawn.
    const std::size_t run = std::min(width, k.chars * cell);
    const std::size_t left = k.align == 1 ? (width - run) / 2 : k.align == 2 ? width - run : 0;
    // At size 1 × 1 the mark covers 6 × 16 dots of its 10 × 24 cell.
    const std::size_t tall = kLine * static_cast<std::size_t>(k.height);
    // Each character a grey block (black when bold), leaving a gap around it as type does.
    for (std::size_t c = 0; c < k.chars && left + (c + 1) * cell <= width; ++c)
      for (std::size_t py = tall / 6; py < tall - tall / 6; ++py)
        for (std::size_t px = cell / 5; px < cell - cell / 5; ++px) roll.set(left + c * cell + px, y + py, k.bold ? 1 : 2);
    y += tall;
  }
  return roll;
}

}  // namespace

// Gives one picture per cut, plus one for whatever follows the last cut. It steps through the same
// commands as `transcript`, so a command added to one with its length usually belongs in the other
// too.
std::vector<Picture> rolls(const Bytes& b) {
  std::vector<Picture> out;
  std::vector<Block> blocks;
  int width = 1, height = 1, align = 0;
  bool bold = false;
  std::string text;
  // An empty run still becomes a block and takes up a line's height, which is how a bare line feed
  // moves the paper. A run made only of spaces does the same, while spaces inside other text are
  // drawn like any character.
  auto print_text = [&] {
    Block k;
    k.chars = text.size();
    k.width = width;
    k.height = height;
    k.align = align;
    k.bold = bold;
    // Spaces count for alignment but leave no mark.
    if (!text.empty() && text.find_first_not_of(' ') == std::string::npos) k.chars = 0;
    blocks.push_back(k);
    text.clear();
  };
  const std::size_t n = b.size();
  for (std::size_t i = 0; i < n;) {
    const int c = b[i];
    const int next = i + 1 < n ? b[i + 1] : -1;
    if (c == 0x1B && next == 0x40) {
      width = height = 1;
      align = 0;
      bold = false;
      i += 2;
    } else if (c == 0x1B && next == 0x61 && i + 2 < n) {
      align = b[i + 2];
      i += 3;
    } else if (c == 0x1B && next == 0x45 && i + 2 < n) {
      bold = b[i + 2] != 0;
      i += 3;
    } else if (c == 0x1D && next == 0x21 && i + 2 < n) {
      width = (b[i + 2] >> 4) + 1;
      height = (b[i + 2] & 0x0F) + 1;
      i += 3;
    } else if (c == 0x1B && next == 0x64 && i + 2 < n) {
      std::size_t lines = b[i + 2];
      if (!text.empty() || lines >= 1) {
        // Text uses up one line of the feed: with n = 4 it is followed by 3 × 24 = 72 empty dots.
        // With no text, n = 1 is a blank line at the current character height.
        if (!text.empty() || lines == 1) {
          print_text();
          // With n = 0 the pending text is still printed, and the test keeps the unsigned count
          // from wrapping.
          lines = lines ? lines - 1 : 0;
        }
        if (lines) blocks.push_back(Block{.feed = lines * kLine});
      }
      i += 3;
    } else if (c == 0x0A) {
      print_text();
      i += 1;
    } else if (c == 0x1D && next == 0x56 && i + 3 < n) {
      if (!text.empty()) print_text();
      out.push_back(draw(blocks));
      // Only the blocks are dropped; size, alignment and bold carry over to the next roll until
      // ESC @ resets them.
      blocks.clear();
      i += 4;
    } else if (is_raster(b, i)) {
      std::size_t end = 0;
      Block k;
      k.picture = raster_at(b, i, &end);
      k.align = align;
      blocks.push_back(std::move(k));
      i = end;
    } else if (c == 0x1D && next == 0x28 && i + 6 < n && b[i + 2] == 0x6B) {
      const std::size_t length = le16(b, i + 3);
      // The QR code is drawn as its place on the paper: a framed square.
      if (b[i + 6] == 0x51) {
        Block k;
        k.picture = Picture(150, 150);
        for (std::size_t p = 0; p < 150; ++p)
          for (std::size_t t = 0; t < 6; ++t) {
            k.picture.set(p, t);
            k.picture.set(p, 149 - t);
            k.picture.set(t, p);
            k.picture.set(149 - t, p);
          }
        k.align = align;
        blocks.push_back(std::move(k));
      }
      i += 5 + length;
    } else if (c == 0x1B && next == 0x70) {
      // Takes the pulse bytes along with the command, since values from 0x20 up would otherwise be
      // drawn as text.
      i += 5;
    } else if ((c == 0x1B || c == 0x1D || c == 0x10) && i + 1 < n) {
      i += 2;
    } else if (c >= 0x20) {
      text += static_cast<char>(c);
      i += 1;
    } else {
      i += 1;
    }
  }
  if (!text.empty()) print_text();
  if (!blocks.empty()) out.push_back(draw(blocks));
  return out;
}

namespace {

bool starts(const Bytes& b, std::string_view word) {
  return b.size() >= word.size() && std::equal(word.begin(), word.end(), b.begin());
}

// Reads the number at the front and ignores what follows, so " 50 mm" gives 50. Text that does not
// start with a number gives nothing.
std::optional<double> number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

// Keeps empty pieces: "a,,b" gives three, and an empty text gives one. The pieces are views, so
// they are valid only as long as the text behind them.
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> out;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(by, from);
    out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return out;
}

}  // namespace

// Both tests look only at the first bytes, so a job with anything in front of these words is not
// taken for a label job.
bool is_tspl(const Bytes& b) { return starts(b, "SIZE "); }
bool is_zpl(const Bytes& b) { return starts(b, "^XA"); }

// SIZE sets the dimensions, CLS opens a label, BITMAP draws on it and PRINT closes it. The
// dimensions outlast PRINT, so later labels need only their own CLS.
std::expected<std::vector<Label>, std::string> tspl_labels(const Bytes& b, int dpi) {
  std::vector<Label> out;
  std::size_t width = 0, height = 0;
  std::optional<Label> open;
  for (std::size_t i = 0; i < b.size();) {
    // A bitmap's rows may hold CR or LF bytes: it is read by its sizes, not up to a line end.
    const std::string_view rest(reinterpret_cast<const char*>(b.data() + i), b.size() - i);
    if (rest.starts_with("BITMAP ")) {
      // BITMAP x,y,row bytes,rows,mode, then the rows (0 = black) and CR LF.
      const std::size_t comma_end = [&] {
        std::size_t commas = 0, k = i;
        while (k < b.size() && commas < 5) commas += b[k++] == ',';
        // One past the fifth comma, where the raw rows begin.
        return k;
      }();
      // Leaves out "BITMAP " in front and the fifth comma behind: for "BITMAP 0,0,50,239,0,"
      // `comma_end` is i + 20 and the view is 12 characters long.
      const auto fields = split(std::string_view(reinterpret_cast<const char*>(b.data() + i + 7), comma_end - i - 8), ',');
      if (fields.size() < 5 || !open) return std::unexpected("a BITMAP outside a label");
      const auto x = number(fields[0]), y = number(fields[1]), row = number(fields[2]), rows = number(fields[3]);
      if (!x || !y || !row || !rows) return std::unexpected("a BITMAP with unreadable numbers");
      const auto r = static_cast<std::size_t>(*row), h = static_cast<std::size_t>(*rows);
      // Must come before the loops, which index the rows without further checks.
      if (comma_end + r * h > b.size()) return std::unexpected("a BITMAP shorter than its size");
      // Bits that are 1 are passed over rather than painted white, so a second bitmap adds to the
      // first where they overlap.
      for (std::size_t py = 0; py < h; ++py)
        for (std::size_t px = 0; px < r * 8; ++px)
          if (!(b[comma_end + py * r + px / 8] & (0x80 >> (px % 8))))
            open->picture.set(static_cast<std::size_t>(*x) + px, static_cast<std::size_t>(*y) + py);
      i = comma_end + r * h;
      while (i < b.size() && (b[i] == '\r' || b[i] == '\n')) ++i;
      continue;
    }
    std::size_t eol = i;
    while (eol < b.size() && b[eol] != '\r' && b[eol] != '\n') ++eol;
    const std::string_view line = rest.substr(0, eol - i);
    if (line.starts_with("SIZE ")) {
      const auto parts = split(line.substr(5), ',');
      const auto w = parts.size() == 2 ? number(parts[0]) : std::nullopt;
      const auto h = parts.size() == 2 ? number(parts[1]) : std::nullopt;
      if (!w || !h) return std::unexpected("a SIZE without its two lengths");
      // Part dots are dropped: 50 mm at 203 dpi is 399.6, so 399. The small addition keeps a
      // length that comes out exactly whole, such as 25.4 mm, from falling one dot short through
      // rounding.
      width = static_cast<std::size_t>(std::floor(*w / 25.4 * dpi + 1e-9));
      height = static_cast<std::size_t>(std::floor(*h / 25.4 * dpi + 1e-9));
    } else if (line == "CLS") {
      // Takes the size in force now, so a SIZE after CLS affects the next label only. A label
      // still open is dropped.
      open = Label{Picture(width, height), 1, {}};
    } else if (line.starts_with("PRINT ")) {
      if (!open) return std::unexpected("a PRINT without CLS");
      const auto parts = split(line.substr(6), ',');
      // The second number is the copies: "PRINT 1,3" gives 3, and a lone "PRINT 2" counts as one
      // copy.
      const auto copies = parts.size() == 2 ? number(parts[1]) : std::nullopt;
      open->copies = copies ? static_cast<int>(*copies) : 1;
      out.push_back(std::move(*open));
      // Moving the label out leaves the optional filled, so it is this reset that makes a second
      // PRINT without CLS an error.
      open.reset();
    } else if (open && !line.empty()) {
      // Commands not drawn are kept as text in their order, so they show up in the transcript.
      // Those outside a label are dropped.
      open->extra.emplace_back(line);
    }
    i = eol;
    while (i < b.size() && (b[i] == '\r' || b[i] == '\n')) ++i;
  }
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ZPL's ASCII compression of a graphic field back to its hexadecimal rows.
std::expected<std::vector<std::string>, std::string> inflate_zpl(std::string_view data, std::size_t row_bytes, std::size_t total) {
  const std::size_t digits = row_bytes * 2;
  std::vector<std::string> rows;
  std::string row;
  std::size_t count = 0;
  auto end_row = [&](char fill) {
    // The subtraction cannot wrap, because a row is closed as soon as it is full. A fill mark
    // right after a full row therefore makes a whole further row.
    row.append(digits - row.size(), fill);
    rows.push_back(row);
    row.clear();
  };
  for (const char c : data) {
    if (c >= 'G' && c <= 'Y') {
      // Repeat counts: G to Y stand for 1 to 19, g to z for 20 to 400 in steps of 20. They add up
      // until a digit comes, so "hKF" is 40 + 5 = 45 times F.
      count += static_cast<std::size_t>(c - 'G' + 1);
    } else if (c >= 'g' && c <= 'z') {
      count += static_cast<std::size_t>(c - 'g' + 1) * 20;
    } else if (c == ',') {
      end_row('0');
    } else if (c == '!') {
      end_row('F');
    } else if (c == ':') {
      if (rows.empty()) return std::unexpected("a ':' before any row");
      rows.push_back(rows.back());
    } else if (hex_value(c) >= 0) {
      // A digit with no count in front stands for itself once.
      row.append(std::max<std::size_t>(count, 1), static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      count = 0;
      // A repeat may fill a row exactly but not run on into the next.
      if (row.size() > digits) return std::unexpected("a row longer than its bytes");
      if (row.size() == digits) {
        rows.push_back(row);
        row.clear();
      }
    } else {
      return std::unexpected(std::string("an unknown character '") + c + "' in the graphic field");
    }
  }
  if (!row.empty()) end_row('0');
  // Catches lost or extra rows: 239 rows of 50 bytes must match a stated total of 11950.
  if (rows.size() * row_bytes != total) return std::unexpected("a graphic field whose rows do not add up to its bytes");
  return rows;
}

}  // namespace

std::expected<std::vector<Label>, std::string> zpl_labels(const Bytes& b) {
  const std::string_view all(reinterpret_cast<const char*>(b.data()), b.size());
  std::vector<Label> out;
  for (std::size_t from = all.find("^XA"); from != std::string_view::npos; from = all.find("^XA", from)) {
    const std::size_t to = all.find("^XZ", from);
    if (to == std::string_view::npos) return std::unexpected("a label without ^XZ");
    const std::string_view label = all.substr(from + 3, to - from - 3);
    Label got;
    std::size_t width = 0, height = 0;
    for (const auto& command : split(label, '^')) {
      // The text before the first '^' comes out as an empty piece.
      if (command.empty()) continue;
      if (command.starts_with("PW")) width = static_cast<std::size_t>(number(command.substr(2)).value_or(0));
      else if (command.starts_with("LL")) height = static_cast<std::size_t>(number(command.substr(2)).value_or(0));
      else if (command.starts_with("PQ")) got.copies = static_cast<int>(number(command.substr(2)).value_or(1));
      else if (command.starts_with("GFA,")) {
        const auto fields = split(command.substr(4), ',');
        // Commas in the data make further pieces, so there may be more than four but never fewer.
        if (fields.size() < 4) return std::unexpected("a ^GFA without its sizes");
        const auto total = number(fields[0]), row = number(fields[2]);
        if (!total || !row || *row <= 0) return std::unexpected("a ^GFA with unreadable sizes");
        // The data is everything after the third comma; its own commas end rows.
        std::size_t start = 0;
        // Ends one past the third comma, which the count of pieces above guarantees is there: for
        // "GFA,11950,11950,50," it is 15, so the data starts at 19.
        for (int commas = 0; commas < 3; ++start) commas += command.substr(4)[start] == ',';
        const auto rows = inflate_zpl(command.substr(4 + start), static_cast<std::size_t>(*row), static_cast<std::size_t>(*total));
        if (!rows) return std::unexpected(rows.error());
        // The picture gets its size here, so ^PW and ^LL must come before the graphic. A second
        // ^GFA in the label replaces the first picture.
        got.picture = Picture(width, height);
        for (std::size_t y = 0; y < rows->size(); ++y)
          for (std::size_t d = 0; d < (*rows)[y].size(); ++d) {
            // Each digit is four dots, highest bit leftmost: an A as digit 3 sets dots 12 and 14.
            const int v = hex_value((*rows)[y][d]);
            for (int bit = 0; bit < 4; ++bit)
              if (v & (8 >> bit)) got.picture.set(d * 4 + static_cast<std::size_t>(bit), y);
          }
      } else if (command != "LH0,0" && command != "FO0,0" && command != "FS") {
        got.extra.emplace_back("^" + std::string(command));
      }
    }
    // A label without a graphic still gets an empty picture of its stated size.
    if (got.picture.width == 0) got.picture = Picture(width, height);
    out.push_back(std::move(got));
    from = to + 3;
  }
  return out;
}

namespace {

// Highest byte first, as PNG stores its numbers.
void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the checksum covers the type and the data but not
  // the length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

Bytes png(const Picture& p) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32(header, static_cast<std::uint32_t>(p.width));
  put32(header, static_cast<std::uint32_t>(p.height));
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
  chunk(out, "IHDR", header);
  Bytes raw;
  raw.reserve((p.width + 1) * p.height);
  for (std::size_t y = 0; y < p.height; ++y) {
    // Each PNG row starts with a filter byte, 0 for none, hence the width + 1 reserved above.
    raw.push_back(0);
    for (std::size_t x = 0; x < p.width; ++x) {
      const std::uint8_t d = p.dots[y * p.width + x];
      // Dot value 1 is black and 2 the grey of normal type; anything else is white paper.
      raw.push_back(d == 1 ? 0 : d == 2 ? 150 : 255);
    }
  }
  // `size` goes in as the room for the worst case and comes back as the bytes really written, to
  // which the buffer is then cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace corvanto::tools
