#pragma once
// What the test printer's paper would show, as pictures a test compares or a person looks at:
// the raster images of an ESC/POS job, each cut roll drawn whole (text as grey blocks in its size
// and alignment, pictures as printed), and the labels of a TSPL or ZPL job decoded back to dots.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace corvanto::tools {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
  std::size_t width = 0;
  std::size_t height = 0;
  // One byte per dot, row by row: 0 white, 1 black, 2 the grey of a text block.
  std::vector<std::uint8_t> dots;

  Picture() = default;
  Picture(std::size_t w, std::size_t h) : width(w), height(h), dots(w * h, 0) {}
  bool black(std::size_t x, std::size_t y) const { return dots[y * width + x] == 1; }
  void set(std::size_t x, std::size_t y, std::uint8_t v = 1) {
    if (x < width && y < height) dots[y * width + x] = v;
  }
  bool operator==(const Picture&) const = default;
};

// The GS v 0 images of a job, in order.
std::vector<Picture> rasters(const Bytes& job);
// Each stretch of paper up to a cut (and what follows the last cut, when anything does).
std::vector<Picture> rolls(const Bytes& job);

// A label job's labels, one picture per label (copies counted in `copies`). TSPL sizes are in
// millimetres, so its dots need the printer's resolution; ZPL names its size in dots.
struct Label {
  Picture picture;
  int copies = 1;
  // The label's own commands (TSPL TEXT, ZPL ^FO…^FS pieces) that are not its bitmap.
  std::vector<std::string> extra;
};
bool is_tspl(const Bytes& job);
bool is_zpl(const Bytes& job);
std::expected<std::vector<Label>, std::string> tspl_labels(const Bytes& job, int dpi = 203);
std::expected<std::vector<Label>, std::string> zpl_labels(const Bytes& job);

// An 8-bit grey PNG of the picture.
Bytes png(const Picture& picture);

}  // namespace corvanto::tools
