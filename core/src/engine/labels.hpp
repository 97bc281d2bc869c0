#pragma once
// Price-label runs and shelf-label bindings: the handlers of "price_label.record",
// "shelf_label.bind" and "shelf_label.unbind". Each checks its command against the settings, the
// catalog and (for shelf labels) what the label shows now, and returns event drafts; the event
// payloads are the projection's records (projection/payloads.hpp).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "projection/payloads.hpp"
#include "records/codec.hpp"
#include "records/command.hpp"

namespace corvanto::engine {

using projection::PriceLabelHow;
using projection::PriceLabelPrint;
using projection::PriceLabelPrintedPayload;
using projection::ShelfLabelBoundPayload;
using projection::ShelfLabelItemRef;
using projection::ShelfLabelSplit;
using projection::ShelfLabelUnboundPayload;

// ---------------------------------------------------------------------------------------------
// Command payloads: unknown keys ignored, a repeated key refused.

struct PriceLabelRecordPayload {
  PriceLabelHow how = PriceLabelHow::printed;
  std::optional<std::string> sheet;  // none for a marked run
  std::vector<PriceLabelPrint> labels;
  bool operator==(const PriceLabelRecordPayload&) const = default;
};

constexpr auto describe(records::Tag<PriceLabelRecordPayload>) {
  using namespace records;
  using P = PriceLabelRecordPayload;
  return record<P>("PriceLabelRecordPayload", skip_unknown, field("how", &P::how),
                   field("sheet", &P::sheet), field("labels", &P::labels));
}

struct ShelfLabelBindPayload {
  std::string connection_id;
  std::string code;  // as the user gave it
  std::string brand;
  std::string item_id;
  std::optional<std::string> layout_id;
  std::optional<ShelfLabelSplit> split;
  std::optional<ShelfLabelItemRef> second;
  bool operator==(const ShelfLabelBindPayload&) const = default;
};

constexpr auto describe(records::Tag<ShelfLabelBindPayload>) {
  using namespace records;
  using P = ShelfLabelBindPayload;
  return record<P>("ShelfLabelBindPayload", skip_unknown,
                   field("connectionId", &P::connection_id), field("code", &P::code),
                   field("brand", &P::brand), field("itemId", &P::item_id),
                   field("layoutId", &P::layout_id).defaulted(),
                   field("split", &P::split).defaulted(), field("second", &P::second).defaulted());
}

struct ShelfLabelUnbindPayload {
  std::string connection_id;
  std::string code;
  bool operator==(const ShelfLabelUnbindPayload&) const = default;
};

constexpr auto describe(records::Tag<ShelfLabelUnbindPayload>) {
  using namespace records;
  using P = ShelfLabelUnbindPayload;
  return record<P>("ShelfLabelUnbindPayload", skip_unknown,
                   field("connectionId", &P::connection_id), field("code", &P::code));
}

using LabelDrafts = std::vector<records::EventDraft>;

namespace price_labels {

inline constexpr std::size_t kMaxLabels = 1000;

// Exactly one "price_label.printed" draft, or a refusal.
Result<LabelDrafts> record(SQLite::Database& conn, const records::Command& command);

}  // namespace price_labels

namespace shelf_labels {

// What a label shows now.
struct Held {
  ShelfLabelItemRef first;
  std::optional<std::string> layout_id;
  std::optional<ShelfLabelItemRef> second;
  std::optional<ShelfLabelSplit> split;  // stacked or sideBySide, only with a second item
  bool operator==(const Held&) const = default;
};

// None or one "shelf_label.bound" draft (none when nothing would change), or a refusal.
Result<LabelDrafts> bind(SQLite::Database& conn, const records::Command& command);
// Exactly one "shelf_label.unbound" draft, or a refusal.
Result<LabelDrafts> unbind(SQLite::Database& conn, const records::Command& command);

Result<std::optional<Held>> held(SQLite::Database& conn, const std::string& connection_id,
                                 const std::string& code);
Result<void> require_shelf_labels_on(SQLite::Database& conn);
Result<void> require_connection(SQLite::Database& conn, const std::string& connection_id);
// Trimmed and upper-cased (full Unicode mapping); 1 to 64 of A-Z, a-z, 0-9, "-" and "_".
Result<std::string> normalize_label_code(std::string_view code);
Result<void> require_item(SQLite::Database& conn, const std::string& brand,
                          const std::string& item_id);

}  // namespace shelf_labels

}  // namespace corvanto::engine
