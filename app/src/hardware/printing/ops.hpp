#pragma once
// What the pages hand the print commands: where a printer is (PrinterTarget) and what to print
// on it, in order (a list of PrintOp). Both are tagged values: the key "op" or "kind" names the
// variant, or, in the short form, the first element of an array followed by the fields in order.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"

namespace corvanto::app::printing {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

enum class Align : std::uint8_t { left, center, right };
enum class QrEcc : std::uint8_t { l, m, q, h };

constexpr auto describe(records::Tag<Align>) { return records::variants<Align>("left", "center", "right"); }
constexpr auto describe(records::Tag<QrEcc>) { return records::variants<QrEcc>("l", "m", "q", "h"); }

struct TextOp {
  std::string text;
  bool bold = false;
  std::optional<std::vector<std::uint8_t>> size;  // [width, height] when given
  std::optional<Align> align;
};
struct ImageOp {
  std::string path;
  std::optional<std::uint32_t> max_width;
  // The picture's bytes, read by the command layer from the print asset `path` names; a job
  // never opens a path itself.
  Bytes picture;
};
struct QrCodeOp {
  std::string data;
  std::optional<std::uint8_t> size;
  std::optional<QrEcc> correction;
};
struct FeedOp {
  std::uint8_t lines = 0;
};
struct CutOp {};
struct DrawerKickOp {};
struct RawOp {
  Bytes bytes;
};

using PrintOp = std::variant<TextOp, ImageOp, QrCodeOp, FeedOp, CutOp, DrawerKickOp, RawOp>;

struct NetworkTarget {
  std::string host;
  std::uint16_t port = 9100;
};
struct UsbTarget {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
};
struct SystemTarget {
  std::string name;
};

using PrinterTarget = std::variant<NetworkTarget, UsbTarget, SystemTarget>;

// An operating-system printer as the listing answers it.
struct SystemPrinterInfo {
  std::string name;
  std::string driver_name;
  std::string port_name;
  bool is_default = false;
};

constexpr auto describe(records::Tag<SystemPrinterInfo>) {
  using namespace records;
  return record<SystemPrinterInfo>("SystemPrinterInfo", skip_unknown, field("name", &SystemPrinterInfo::name),
                                   field("driverName", &SystemPrinterInfo::driver_name),
                                   field("portName", &SystemPrinterInfo::port_name),
                                   field("isDefault", &SystemPrinterInfo::is_default));
}

// The reader's refusal text ("missing field `text`", "unknown variant `beep`, expected ...");
// a list is refused as a whole at its first bad element.
std::expected<PrintOp, std::string> read_op(const Json& value);
std::expected<std::vector<PrintOp>, std::string> read_ops(const Json& value);
std::expected<PrinterTarget, std::string> read_target(const Json& value);

// The TypeScript forms of the two tagged values, for the pages' record types.
extern const char* const kPrintOpTs;
extern const char* const kPrinterTargetTs;

// Always fails on this platform, as the listing of system printers does.
inline constexpr std::string_view kNoSystemPrinterListing = "System printer listing is only supported on Windows";
std::expected<std::vector<SystemPrinterInfo>, std::string> list_system_printers();

}  // namespace corvanto::app::printing
