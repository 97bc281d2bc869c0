#pragma once
// The venue's printers ("printers"), as the print commands reach them: a printer is named by its
// id, and only what a hardware.write holder saved here is ever a place to send bytes to.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// A label printer's label, as the printers tab sets it up.
struct PrinterLabel {
  std::optional<std::string> language;
  std::optional<double> width_mm, height_mm, gap_mm;
  std::optional<std::int64_t> dpi;
  bool operator==(const PrinterLabel&) const = default;
};

constexpr auto describe(records::Tag<PrinterLabel>) {
  using namespace records;
  using R = PrinterLabel;
  return record<R>("PrinterLabel", skip_unknown, field("language", &R::language), field("widthMm", &R::width_mm),
                   field("heightMm", &R::height_mm), field("gapMm", &R::gap_mm), field("dpi", &R::dpi));
}

struct Printer {
  std::string id;
  std::string name;
  std::string transport;  // "network", "usb", "local" or "document"
  std::optional<std::string> address;
  std::optional<std::uint16_t> port;
  std::optional<std::uint16_t> vendor_id;
  std::optional<std::uint16_t> product_id;
  // What the screens print with and on it: the jobs it takes, its roll, its characters, the lines
  // fed before a cut, the device that drives it, a label printer's label, an office printer's sheet.
  std::optional<std::vector<std::string>> roles;
  std::optional<std::string> paper_width;
  std::optional<std::string> encoding;
  std::optional<std::int64_t> cut_feed_lines;
  std::optional<std::string> owner_device_id;
  std::optional<PrinterLabel> label;
  std::optional<std::string> sheet;
  bool operator==(const Printer&) const = default;
};

constexpr auto describe(records::Tag<Printer>) {
  using namespace records;
  using R = Printer;
  return record<R>("Printer", skip_unknown, field("id", &R::id), field("name", &R::name).defaulted(),
                   field("transport", &R::transport), field("address", &R::address), field("port", &R::port),
                   field("vendorId", &R::vendor_id), field("productId", &R::product_id), field("roles", &R::roles),
                   field("paperWidth", &R::paper_width), field("encoding", &R::encoding),
                   field("cutFeedLines", &R::cut_feed_lines), field("ownerDeviceId", &R::owner_device_id),
                   field("label", &R::label), field("sheet", &R::sheet));
}

// Every saved printer that reads; none when the setting is absent or is not a list. One entry
// that does not read is left out alone (and logged), so that one bad printer never silences the
// others; a member only the screens use that has the wrong form costs that member only.
Read<std::vector<Printer>> printers(SQLite::Database& db);
// The printers of a stored text, as `printers` reads them.
std::vector<Printer> readable_printers(std::string_view text);
// The saved printer of this id, none when there is none.
Read<std::optional<Printer>> printer(SQLite::Database& db, std::string_view id);

// The strict form for the write path: every printer must read in full.
std::expected<std::vector<Printer>, std::string> parse_printers(std::string_view text);

}  // namespace corvanto::config
