#pragma once
// Price-label runs and shelf-label bindings: the handlers of "price_label.record",
// "shelf_label.bind" and "shelf_label.unbind". Each checks its command against the settings, the
// catalog and (for shelf labels) what the label shows now, and returns event drafts; the event
// payloads are declared with the records (records/labels.hpp).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/labels.hpp"

namespace corvanto::engine::labels {

using records::PriceLabelHow;
using records::PriceLabelPrint;
using records::PriceLabelPrintedPayload;
using records::ShelfLabelBoundPayload;
using records::ShelfLabelItemRef;
using records::ShelfLabelSplit;
using records::ShelfLabelUnboundPayload;
using records::PriceLabelRecordPayload;
using records::ShelfLabelBindPayload;
using records::ShelfLabelUnbindPayload;

namespace price_labels {

inline constexpr std::size_t kMaxLabels = 1000;

// Run before the payload is read: the actor's right to change the catalog, then the module.
Result<void> may_record(Context& ctx);
// Exactly one "price_label.printed" draft, or a refusal.
Result<Drafts> record(Context& ctx, const PriceLabelRecordPayload& payload);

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

// Run before the payload is read: the actor's right to change the catalog, then the module.
Result<void> may_change(Context& ctx);
// None or one "shelf_label.bound" draft (none when nothing would change), or a refusal.
Result<Drafts> bind(Context& ctx, const ShelfLabelBindPayload& payload);
// Exactly one "shelf_label.unbound" draft, or a refusal.
Result<Drafts> unbind(Context& ctx, const ShelfLabelUnbindPayload& payload);

Result<std::optional<Held>> held(SQLite::Database& conn, const std::string& connection_id,
                                 const std::string& code);
Result<void> require_shelf_labels_on(SQLite::Database& conn);
Result<void> require_connection(SQLite::Database& conn, const std::string& connection_id);
// Trimmed and upper-cased (full Unicode mapping); 1 to 64 of A-Z, a-z, 0-9, "-" and "_".
Result<std::string> normalize_label_code(std::string_view code);
Result<void> require_item(SQLite::Database& conn, const std::string& brand,
                          const std::string& item_id);

}  // namespace shelf_labels

}  // namespace corvanto::engine::labels
