// Reading print operations and printer targets with the record codec's words, so that a page
// learns exactly which key or value was refused.
#include "hardware/printing/ops.hpp"

#include <array>
#include <string_view>

namespace corvanto::app::printing {

// Turns JSON from the pages into typed print operations and printer targets. The describe
// overloads tell the record codec each struct's keys and their order; untag splits the variant's
// tag from its fields, number_to_name rewrites numbered enumerations, and fields_as runs the codec
// and wraps the result in the variant. read_op and read_target chain these steps, and read_ops
// repeats read_op over a list. The tag arrays, the switches and the field positions are matched by
// plain numbers, so they have to change together. Failures travel back as text, without exceptions
// of this code's own.
constexpr auto describe(records::Tag<TextOp>) {
  using namespace records;
  // The order of the fields counts as well as their names: in the array form text is element 0
  // after the tag, then bold, size and align. read_op relies on align being at position 3.
  return record<TextOp>("TextOp", skip_unknown, field("text", &TextOp::text),
                        field("bold", &TextOp::bold).defaulted(), field("size", &TextOp::size),
                        field("align", &TextOp::align));
}
constexpr auto describe(records::Tag<ImageOp>) {
  using namespace records;
  // The picture member is left out on purpose of the described fields: a page can only name a
  // path, and the bytes are filled in elsewhere.
  return record<ImageOp>("ImageOp", skip_unknown, field("path", &ImageOp::path),
                         field("maxWidth", &ImageOp::max_width));
}
constexpr auto describe(records::Tag<QrCodeOp>) {
  using namespace records;
  // correction is the third field, which is the position 2 that read_op passes to number_to_name.
  return record<QrCodeOp>("QrCodeOp", skip_unknown, field("data", &QrCodeOp::data),
                          field("size", &QrCodeOp::size), field("correction", &QrCodeOp::correction));
}
constexpr auto describe(records::Tag<FeedOp>) {
  using namespace records;
  return record<FeedOp>("FeedOp", skip_unknown, field("lines", &FeedOp::lines));
}
constexpr auto describe(records::Tag<RawOp>) {
  using namespace records;
  return record<RawOp>("RawOp", skip_unknown, field("bytes", &RawOp::bytes));
}
constexpr auto describe(records::Tag<NetworkTarget>) {
  using namespace records;
  // A page may leave the port out; NetworkTarget then keeps its initial 9100.
  return record<NetworkTarget>("NetworkTarget", skip_unknown, field("host", &NetworkTarget::host),
                               field("port", &NetworkTarget::port).defaulted());
}
constexpr auto describe(records::Tag<UsbTarget>) {
  using namespace records;
  return record<UsbTarget>("UsbTarget", skip_unknown, field("vendorId", &UsbTarget::vendor_id),
                           field("productId", &UsbTarget::product_id));
}
constexpr auto describe(records::Tag<SystemTarget>) {
  using namespace records;
  return record<SystemTarget>("SystemTarget", skip_unknown, field("name", &SystemTarget::name));
}

namespace {

// The position in this list is the index read_op switches on, and 0 and 2 are also tested there
// for the enumerations. A tag inserted in the middle shifts every later case.
constexpr std::array<std::string_view, 7> kOpTags{"text", "image", "qrCode", "feed", "cut", "drawerKick", "raw"};
// Same order as the cases of read_target, whose default takes the last one, "system".
constexpr std::array<std::string_view, 3> kTargetKinds{"network", "usb", "system"};

// The tag and the fields of a tagged value, in either form: an object with the tag under
// `tag_key`, or an array whose first element is the tag.
struct Tagged {
  // Position of the matched tag in the list given to untag.
  std::size_t index = 0;
  // A copy of the value without its tag, in the form it arrived in, object or array; it can be
  // changed without touching the page's value.
  Json fields;
};

// `what` only words the refusal when the value is neither an object nor a non-empty array. An
// empty array is refused the same way, since it has no element to be the tag.
template <std::size_t N>
std::expected<Tagged, std::string> untag(const Json& value, std::string_view tag_key,
                                         const std::array<std::string_view, N>& tags, std::string_view what) {
  const Json* tag = nullptr;
  Json fields;
  if (value.is_object()) {
    auto it = value.find(std::string(tag_key));
    if (it == value.end()) return std::unexpected(records::words::missing_field(tag_key));
    // The pointer goes into `value`, not into the copy, so erasing the key from the copy below
    // does not invalidate it.
    tag = &*it;
    fields = value;
    fields.erase(std::string(tag_key));
  } else if (value.is_array() && !value.empty()) {
    tag = &value[0];
    fields = Json::array();
    // Positions move down by one: ["feed", 3] leaves [3], so lines is element 0.
    for (std::size_t i = 1; i < value.size(); ++i) fields.push_back(value[i]);
  } else {
    return std::unexpected(records::words::invalid_type(records::words::found(value), what));
  }
  if (!tag->is_string())
    return std::unexpected(records::words::invalid_type(records::words::found(*tag), "variant identifier"));
  const auto& name = tag->get_ref<const std::string&>();
  // The match is exact, capitals included: "qrCode" is found, "qrcode" is refused with the list of
  // known tags.
  for (std::size_t i = 0; i < N; ++i)
    if (tags[i] == name) return Tagged{i, std::move(fields)};
  return std::unexpected(records::words::unknown_variant(name, tags));
}

// An enumeration may also be written as its position number: that becomes its name here, so the
// codec reads it as it reads the name. Out-of-range numbers are left for the codec to refuse.
template <std::size_t N>
void number_to_name(Json& fields, std::string_view key, std::size_t position, const std::array<std::string_view, N>& names) {
  // Stays null when the field is absent or the array too short, and then nothing is changed.
  Json* slot = nullptr;
  if (fields.is_object()) {
    auto it = fields.find(std::string(key));
    if (it != fields.end()) slot = &*it;
  } else if (fields.is_array() && fields.size() > position) {
    slot = &fields[position];
  }
  // With three names, 0 to 2 are replaced and 3 or -1 stay as they are. For ["text", "Hi", true,
  // [2, 2], 1] the fields are ["Hi", true, [2, 2], 1], and the 1 at position 3 becomes "center".
  if (slot && slot->is_number_integer() && slot->get<std::int64_t>() >= 0 && slot->get<std::int64_t>() < std::int64_t{N})
    *slot = std::string(names[slot->get<std::size_t>()]);
}

// These names repeat the order of Align and QrEcc and the words their describe functions accept; a
// difference would turn a number into the wrong value.
constexpr std::array<std::string_view, 3> kAlignNames{"left", "center", "right"};
constexpr std::array<std::string_view, 4> kQrEccNames{"l", "m", "q", "h"};

// T is the struct to read and Variant the union it is returned in, so that each case of a switch
// has the same return type.
template <class T, class Variant>
std::expected<Variant, std::string> fields_as(const Json& fields) {
  auto read = records::read<T>(fields);
  if (!read) return std::unexpected(read.error().text());
  return Variant(std::move(*read));
}

}  // namespace

std::expected<PrintOp, std::string> read_op(const Json& value) {
  auto tagged = untag(value, "op", kOpTags, "internally tagged enum PrintOp");
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  // A reference, so the renaming below changes the very fields the codec reads afterwards.
  Json& f = tagged->fields;
  if (tagged->index == 0) number_to_name(f, "align", 3, kAlignNames);
  if (tagged->index == 2) number_to_name(f, "correction", 2, kQrEccNames);
  switch (tagged->index) {
    case 0: return fields_as<TextOp, PrintOp>(f);
    case 1: return fields_as<ImageOp, PrintOp>(f);
    case 2: return fields_as<QrCodeOp, PrintOp>(f);
    case 3: return fields_as<FeedOp, PrintOp>(f);
    // Cut and drawerKick carry no data, so whatever other fields came along are not looked at.
    case 4: return PrintOp(CutOp{});
    case 5: return PrintOp(DrawerKickOp{});
    default: break;
  }
  // Index 6, "raw", is the one left over by the switch.
  return fields_as<RawOp, PrintOp>(f);
}

std::expected<std::vector<PrintOp>, std::string> read_ops(const Json& value) {
  if (!value.is_array()) return std::unexpected(records::words::invalid_type(records::words::found(value), "a sequence"));
  std::vector<PrintOp> ops;
  ops.reserve(value.size());
  for (const Json& element : value) {
    auto op = read_op(element);
    if (!op) return std::unexpected(std::move(op.error()));
    // The codec takes size as a list of any length, so the pair is enforced here. stage_op reads
    // elements 0 and 1 without a check and depends on this.
    if (const auto* text = std::get_if<TextOp>(&*op); text && text->size && text->size->size() != 2)
      return std::unexpected(records::words::invalid_length(text->size->size(), "an array of 2 integers"));
    ops.push_back(std::move(*op));
  }
  return ops;
}

std::expected<PrinterTarget, std::string> read_target(const Json& value) {
  auto tagged = untag(value, "kind", kTargetKinds, "internally tagged enum PrinterTarget");
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0: return fields_as<NetworkTarget, PrinterTarget>(tagged->fields);
    case 1: return fields_as<UsbTarget, PrinterTarget>(tagged->fields);
    default: return fields_as<SystemTarget, PrinterTarget>(tagged->fields);
  }
}

std::expected<std::vector<SystemPrinterInfo>, std::string> list_system_printers() {
  // Copied into a string because the constant is a string_view and the error type owns its text.
  return std::unexpected(std::string(kNoSystemPrinterListing));
}

// Written by hand beside the describe functions: a key added or made optional there has to be
// changed here too, or the pages' types no longer match what is read.
const char* const kPrintOpTs =
    "{ op: \"text\"; text: string; bold?: boolean; size?: [number, number] | null; align?: Align | null }"
    " | { op: \"image\"; path: string; maxWidth?: number | null }"
    " | { op: \"qrCode\"; data: string; size?: number | null; correction?: QrEcc | null }"
    " | { op: \"feed\"; lines: number } | { op: \"cut\" } | { op: \"drawerKick\" }"
    " | { op: \"raw\"; bytes: number[] }";
const char* const kPrinterTargetTs =
    "{ kind: \"network\"; host: string; port?: number } | { kind: \"usb\"; vendorId: number; productId: number }"
    " | { kind: \"system\"; name: string }";

}  // namespace corvanto::app::printing
