/*
 * Defines the purchasing records as plain structs, gives each a key description for the shared
 * codec, and ends with two tagged unions that need codecs of their own. Save, transition and
 * receive commands carry an expected revision and refer to stored documents by id, while orders
 * and receipts hold their supplier data and lines by value. Changes and acknowledgements pulled
 * from the back office arrive in loose types with free-text states; the synced payloads hold their
 * results in the same types that orders and receipts embed. Work going the other way leaves as
 * outbox items.
 */
#pragma once
// Purchasing's documents and the records around them: suppliers, purchase orders with their
// lines, receipts of deliveries booked against an order, the book the front end reads, and what
// crosses to and from the back office.
//
// Every document is written with all its keys, an absent optional value as null. Written as text
// the keys stand in declaration order; turned into a value (an event payload) they sort by bytes,
// and the read tables keep the payload text as it was printed. Suppliers, lines, receive lines and
// the four command payloads refuse keys they do not know; an order, an outcome, a receipt and an
// acknowledgement skip them, so older and newer documents keep reading.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "records/codec.hpp"
#include "records/tagged.hpp"
#include "records/inventory.hpp"
#include "records/tagged.hpp"

namespace corvanto::records {

// Country and kind are free text, so the codec does not limit which pairs occur or stop the same
// pair from appearing twice in a supplier's list.
struct SupplierIdentifier {
  std::string country;
  std::string kind;
  std::string value;
  bool operator==(const SupplierIdentifier&) const = default;
};

// Used both as a document of its own and as a copy inside each purchase order. Changing a member
// changes the stored supplier, the save command and the orders at once.
struct Supplier {
  std::string id;
  std::int64_t revision = 0;
  std::string name;
  std::string email;
  std::string phone;
  std::string address;
  std::vector<SupplierIdentifier> identifiers;
  bool archived = false;
  // Empty and an empty string are different values: the first is written as null, the second as a
  // string.
  std::optional<std::string> owner_scope;
  bool operator==(const Supplier&) const = default;
};

// The expected revision stands beside the supplier, which has a revision of its own. They are two
// separate values, and nothing in the type makes them agree.
struct SupplierSave {
  std::int64_t expected_revision = 0;
  Supplier supplier;
  bool operator==(const SupplierSave&) const = default;
};

// Goes unchanged through the save command, the order and the back office's order change, so all
// three share one strict shape.
struct PurchaseLine {
  std::string id;
  std::string stock_unit_id;
  std::string name;
  std::optional<std::string> supplier_sku;
  std::optional<std::string> measure;
  std::int64_t qty_milli = 0;
  std::optional<std::int64_t> pack_milli;
  // No cost and a cost of 0 must not be mixed up: an unknown cost is written as null, a free item
  // as 0. The same holds for the pack cost.
  std::optional<std::int64_t> unit_cost_minor;
  std::optional<std::int64_t> pack_cost_minor;
  bool operator==(const PurchaseLine&) const = default;
};

// The order of the enumerators is matched by the list of names in the description below. Closed is
// the third here and "closed" the third there, so an enumerator added in the middle needs its name
// at the same place.
enum class PurchaseStatus { Draft, Issued, Closed, Cancelled, Submitted, Approved, Declined };

// The answer to a request, embedded in the order that made it and in the synced payload. The state
// is text, so a state not listed here still reads instead of failing the whole document.
struct RequestOutcome {
  std::string state;  // "received", "approved", "declined"; free text on the wire
  std::optional<std::string> purchase_order_id;
  std::optional<std::string> reason;
  bool operator==(const RequestOutcome&) const = default;
};

struct PurchaseOrder {
  std::string id;
  std::int64_t revision = 0;
  PurchaseStatus status = PurchaseStatus::Draft;
  std::optional<std::string> owner_scope;
  // A copy of the supplier, not a reference: a later edit of the supplier record does not alter an
  // order that already holds its own.
  Supplier supplier;
  std::string buyer_name;
  std::optional<std::string> delivery_addresses;
  std::optional<std::string> closure_note;
  std::string reference;
  std::string note;
  std::string currency;
  std::int64_t currency_digits = 0;
  std::vector<PurchaseLine> lines;
  std::string updated_by_staff_id;
  std::optional<std::string> request_id;
  // Empty means no outcome is recorded on this order, which is not the same as an outcome with an
  // empty state.
  std::optional<RequestOutcome> request_outcome;
  std::optional<std::string> submitted_by_name;
  bool operator==(const PurchaseOrder&) const = default;
};

// Holds only what an editor may enter. Status, currency, buyer name and the supplier's details are
// absent and must come from elsewhere when the order is built; the supplier is given by id alone.
struct PurchaseSave {
  std::string id;
  std::int64_t expected_revision = 0;
  std::string supplier_id;
  std::string reference;
  std::string note;
  // The lines come as one list with their ids, with no way to mark a single line as added or
  // removed; such differences show only by comparing ids with the stored order.
  std::vector<PurchaseLine> lines;
  bool operator==(const PurchaseSave&) const = default;
};

struct PurchaseTransition {
  std::string id;
  std::int64_t expected_revision = 0;
  // Draft is just the starting value of a struct built in code. The description does not default
  // the key, so a command has to name its target status.
  PurchaseStatus status = PurchaseStatus::Draft;
  std::optional<std::string> reason;
  bool operator==(const PurchaseTransition&) const = default;
};

// One delivered line: the order line it answers and the stock delivery line itself, nested.
struct PurchaseReceiveLine {
  // Two lines may name the same order line, for example when one item arrives in two batches; the
  // type does not merge them or forbid it.
  std::string purchase_line_id;
  InventoryReceiveLine delivery;
  bool operator==(const PurchaseReceiveLine&) const = default;
};

struct PurchaseReceive {
  std::string purchase_order_id;
  std::int64_t expected_revision = 0;
  std::optional<std::string> reference;
  std::vector<PurchaseReceiveLine> lines;
  bool operator==(const PurchaseReceive&) const = default;
};

// The back office's verdict on one receipt, without the receipt's id. The flag and the reasons are
// independent members, so a reader should not infer one from the other.
struct ReceiptAck {
  bool needs_reconciliation = false;
  std::vector<std::string> reasons;
  bool operator==(const ReceiptAck&) const = default;
};

// Keeps the lines in the same type as the receive command, so what was booked can be set beside
// what was sent. Currency and digits are stored again here, which lets a receipt be read without
// its order.
struct PurchaseReceipt {
  std::string receive_id;
  std::string purchase_order_id;
  std::int64_t purchase_revision = 0;
  std::optional<std::string> owner_scope;
  std::string currency;
  std::int64_t currency_digits = 0;
  std::optional<std::string> reference;
  std::vector<PurchaseReceiveLine> lines;
  std::string received_by_staff_id;
  // Empty while no acknowledgement is recorded; the key is then written as null, not left out.
  std::optional<ReceiptAck> backoffice;
  bool operator==(const PurchaseReceipt&) const = default;
};

// A receipt as listed: the reversal of its delivery lives on the row, not in the document.
struct PurchaseReceiptView {
  PurchaseReceipt receipt;
  std::string received_at;
  std::string business_date;
  // Kept outside the receipt so that reversing a delivery leaves the receipt document as it was.
  // Code handed only the inner receipt cannot tell that it was reversed.
  bool reversed = false;
  bool operator==(const PurchaseReceiptView&) const = default;
};

// The purchasing book: every supplier, order and receipt.
struct PurchasingView {
  std::vector<Supplier> suppliers;
  std::vector<PurchaseOrder> orders;
  std::vector<PurchaseReceiptView> receipts;
  bool operator==(const PurchasingView&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The back-office exchange. Its records skip keys they do not list and give no member a default.

struct PurchasingSupplierChange {
  // Lacks the owner scope that a stored supplier has, so code applying the change has to supply
  // that value itself.
  std::string id;
  std::int64_t revision = 0;
  std::string name;
  std::string email;
  std::string phone;
  std::string address;
  std::vector<SupplierIdentifier> identifiers;
  bool archived = false;
  bool operator==(const PurchasingSupplierChange&) const = default;
};

struct PurchasingOrderChange {
  std::string id;
  std::int64_t revision = 0;
  // Text instead of the status enum, so a word the enum lacks does not stop the change from
  // decoding.
  std::string status;  // any text; only "issued", "closed" and "cancelled" are acted on
  std::string number;
  std::optional<std::string> request_id;
  // The full supplier record with its strict description: an unknown key is skipped on the change
  // itself but refused inside this object.
  Supplier supplier;
  std::string buyer_name;
  std::string note;
  std::optional<std::string> closure_note;
  std::string currency;
  std::int64_t currency_digits = 0;
  std::vector<PurchaseLine> lines;
  bool operator==(const PurchasingOrderChange&) const = default;
};

struct PurchasingRequestChange {
  // The link back to the order that raised the request. The other three members are the same as
  // those of a request outcome.
  std::string request_id;
  std::string state;  // any text; only "approved" and "declined" are acted on
  std::optional<std::string> purchase_order_id;
  std::optional<std::string> reason;
  bool operator==(const PurchasingRequestChange&) const = default;
};

// One change pulled from the back office, tagged by "kind" beside its own keys.
struct PurchasingSyncChange {
  // A default-built change holds an empty supplier change, the first alternative. The order of the
  // alternatives is also the order of the tag names below, and two changes of different kinds
  // never compare equal.
  std::variant<PurchasingSupplierChange, PurchasingOrderChange, PurchasingRequestChange> change;
  bool operator==(const PurchasingSyncChange&) const = default;
};

// Confirms one request by id and has no state, so any outcome recorded for it has to be put
// together by the receiver.
struct PurchasingRequestAck {
  std::string request_id;
  bool operator==(const PurchasingRequestAck&) const = default;
};

// The same flag and reasons as a receipt acknowledgement, laid flat beside the receipt's id. The
// synced payload nests them under its own key instead.
struct PurchasingReceiptAck {
  std::string receive_id;
  bool needs_reconciliation = false;
  std::vector<std::string> reasons;
  bool operator==(const PurchasingReceiptAck&) const = default;
};

// One acknowledgement of a pushed item, tagged by "kind" like a change.
struct PurchasingAck {
  std::variant<PurchasingRequestAck, PurchasingReceiptAck> ack;
  bool operator==(const PurchasingAck&) const = default;
};

// One item of the push feed; written only.
struct PurchasingOutboxItem {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;
  // A plain string, not a tagged union, so all optional members exist for each kind. The type does
  // not tie the kind to the members that are filled; the code building the item must do that.
  std::string kind;  // "request", "receipt" or "reversal"
  std::string id;
  std::string at;
  std::string business_date;
  std::optional<PurchaseOrder> order;
  std::optional<PurchaseReceipt> receipt;
  std::optional<std::string> receipt_id;
  std::optional<std::string> staff_id;
  std::optional<std::string> staff_name;
  bool operator==(const PurchasingOutboxItem&) const = default;
};

// Pairs a request id with the outcome in the very type an order embeds, so it can be copied over
// without conversion.
struct RequestSyncedPayload {
  std::string request_id;
  RequestOutcome outcome;
  bool operator==(const RequestSyncedPayload&) const = default;
};

// The receipt's counterpart: its acknowledgement has the type of the receipt's backoffice member.
struct ReceiptSyncedPayload {
  std::string receive_id;
  ReceiptAck ack;
  bool operator==(const ReceiptSyncedPayload&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Descriptions.

constexpr auto describe(Tag<SupplierIdentifier>) {
  using R = SupplierIdentifier;
  return record<R>("SupplierIdentifier", refuse_unknown, field("country", &R::country),
                   field("kind", &R::kind), field("value", &R::value));
}
constexpr auto describe(Tag<Supplier>) {
  using R = Supplier;
  // A missing identifiers key reads as an empty list, so a supplier document without it still
  // loads. The other keys carry no such default.
  return record<R>("Supplier", refuse_unknown, field("id", &R::id),
                   field("revision", &R::revision), field("name", &R::name),
                   field("email", &R::email), field("phone", &R::phone),
                   field("address", &R::address),
                   field("identifiers", &R::identifiers).defaulted(),
                   field("archived", &R::archived), field("ownerScope", &R::owner_scope));
}
constexpr auto describe(Tag<SupplierSave>) {
  using R = SupplierSave;
  return record<R>("SupplierSave", refuse_unknown,
                   field("expectedRevision", &R::expected_revision),
                   field("supplier", &R::supplier));
}
constexpr auto describe(Tag<PurchaseLine>) {
  using R = PurchaseLine;
  // None of the optional keys has omit_none, so a line without a pack size or cost still writes
  // them, as null.
  return record<R>("PurchaseLine", refuse_unknown, field("id", &R::id),
                   field("stockUnitId", &R::stock_unit_id), field("name", &R::name),
                   field("supplierSku", &R::supplier_sku), field("measure", &R::measure),
                   field("qtyMilli", &R::qty_milli), field("packMilli", &R::pack_milli),
                   field("unitCostMinor", &R::unit_cost_minor),
                   field("packCostMinor", &R::pack_cost_minor));
}
constexpr auto describe(Tag<PurchaseStatus>) {
  // Names are assigned by position, one for each of the seven enumerators. Swapping two strings
  // would still compile but would silently change the meaning of stored orders.
  return variants<PurchaseStatus>("draft", "issued", "closed", "cancelled", "submitted",
                                  "approved", "declined")
      .without_tagged_form();
}
constexpr auto describe(Tag<RequestOutcome>) {
  using R = RequestOutcome;
  return record<R>("RequestOutcome", skip_unknown, field("state", &R::state),
                   field("purchaseOrderId", &R::purchase_order_id), field("reason", &R::reason));
}
constexpr auto describe(Tag<PurchaseOrder>) {
  using R = PurchaseOrder;
  // Only the order's own level tolerates unknown keys; the supplier and the lines within it follow
  // their refusing descriptions. Moving a field here changes the order of keys in the written
  // text.
  return record<R>(
      "PurchaseOrder", skip_unknown, field("id", &R::id), field("revision", &R::revision),
      field("status", &R::status), field("ownerScope", &R::owner_scope),
      field("supplier", &R::supplier), field("buyerName", &R::buyer_name),
      field("deliveryAddresses", &R::delivery_addresses),
      field("closureNote", &R::closure_note), field("reference", &R::reference),
      field("note", &R::note), field("currency", &R::currency),
      field("currencyDigits", &R::currency_digits), field("lines", &R::lines),
      field("updatedByStaffId", &R::updated_by_staff_id), field("requestId", &R::request_id),
      field("requestOutcome", &R::request_outcome),
      field("submittedByName", &R::submitted_by_name));
}
constexpr auto describe(Tag<PurchaseSave>) {
  using R = PurchaseSave;
  return record<R>("PurchaseSave", refuse_unknown, field("id", &R::id),
                   field("expectedRevision", &R::expected_revision),
                   field("supplierId", &R::supplier_id), field("reference", &R::reference),
                   field("note", &R::note), field("lines", &R::lines));
}
constexpr auto describe(Tag<PurchaseTransition>) {
  using R = PurchaseTransition;
  return record<R>("PurchaseTransition", refuse_unknown, field("id", &R::id),
                   field("expectedRevision", &R::expected_revision),
                   field("status", &R::status), field("reason", &R::reason));
}
constexpr auto describe(Tag<PurchaseReceiveLine>) {
  using R = PurchaseReceiveLine;
  // The delivery is an object under its own key, so its keys cannot clash with those of this line.
  return record<R>("PurchaseReceiveLine", refuse_unknown,
                   field("purchaseLineId", &R::purchase_line_id),
                   field("delivery", &R::delivery));
}
constexpr auto describe(Tag<PurchaseReceive>) {
  using R = PurchaseReceive;
  return record<R>("PurchaseReceive", refuse_unknown,
                   field("purchaseOrderId", &R::purchase_order_id),
                   field("expectedRevision", &R::expected_revision),
                   field("reference", &R::reference), field("lines", &R::lines));
}
constexpr auto describe(Tag<ReceiptAck>) {
  using R = ReceiptAck;
  return record<R>("ReceiptAck", skip_unknown,
                   field("needsReconciliation", &R::needs_reconciliation),
                   field("reasons", &R::reasons));
}
constexpr auto describe(Tag<PurchaseReceipt>) {
  using R = PurchaseReceipt;
  return record<R>("PurchaseReceipt", skip_unknown, field("receiveId", &R::receive_id),
                   field("purchaseOrderId", &R::purchase_order_id),
                   field("purchaseRevision", &R::purchase_revision),
                   field("ownerScope", &R::owner_scope), field("currency", &R::currency),
                   field("currencyDigits", &R::currency_digits),
                   field("reference", &R::reference), field("lines", &R::lines),
                   field("receivedByStaffId", &R::received_by_staff_id),
                   field("backoffice", &R::backoffice));
}
constexpr auto describe(Tag<PurchaseReceiptView>) {
  using R = PurchaseReceiptView;
  return record<R>("PurchaseReceiptView", skip_unknown, field("receipt", &R::receipt),
                   field("receivedAt", &R::received_at),
                   field("businessDate", &R::business_date), field("reversed", &R::reversed));
}
constexpr auto describe(Tag<PurchasingView>) {
  using R = PurchasingView;
  return record<R>("PurchasingView", skip_unknown, field("suppliers", &R::suppliers),
                   field("orders", &R::orders), field("receipts", &R::receipts));
}

constexpr auto describe(Tag<PurchasingSupplierChange>) {
  using R = PurchasingSupplierChange;
  // Here identifiers has no default, unlike in the stored supplier's description.
  return record<R>("PurchasingSupplierChange", skip_unknown, field("id", &R::id),
                   field("revision", &R::revision), field("name", &R::name),
                   field("email", &R::email), field("phone", &R::phone),
                   field("address", &R::address), field("identifiers", &R::identifiers),
                   field("archived", &R::archived));
}
constexpr auto describe(Tag<PurchasingOrderChange>) {
  using R = PurchasingOrderChange;
  return record<R>("PurchasingOrderChange", skip_unknown, field("id", &R::id),
                   field("revision", &R::revision), field("status", &R::status),
                   field("number", &R::number), field("requestId", &R::request_id),
                   field("supplier", &R::supplier), field("buyerName", &R::buyer_name),
                   field("note", &R::note), field("closureNote", &R::closure_note),
                   field("currency", &R::currency),
                   field("currencyDigits", &R::currency_digits), field("lines", &R::lines));
}
constexpr auto describe(Tag<PurchasingRequestChange>) {
  using R = PurchasingRequestChange;
  return record<R>("PurchasingRequestChange", skip_unknown,
                   field("requestId", &R::request_id), field("state", &R::state),
                   field("purchaseOrderId", &R::purchase_order_id), field("reason", &R::reason));
}
constexpr auto describe(Tag<PurchasingRequestAck>) {
  using R = PurchasingRequestAck;
  return record<R>("PurchasingRequestAck", skip_unknown, field("requestId", &R::request_id));
}
constexpr auto describe(Tag<PurchasingReceiptAck>) {
  using R = PurchasingReceiptAck;
  return record<R>("PurchasingReceiptAck", skip_unknown, field("receiveId", &R::receive_id),
                   field("needsReconciliation", &R::needs_reconciliation),
                   field("reasons", &R::reasons));
}
constexpr auto describe(Tag<PurchasingOutboxItem>) {
  using R = PurchasingOutboxItem;
  // Unused members go out as null: an item without an order still has an order key.
  return record<R>("PurchasingOutboxItem", skip_unknown, field("epoch", &R::epoch),
                   field("seq", &R::seq), field("kind", &R::kind), field("id", &R::id),
                   field("at", &R::at), field("businessDate", &R::business_date),
                   field("order", &R::order), field("receipt", &R::receipt),
                   field("receiptId", &R::receipt_id), field("staffId", &R::staff_id),
                   field("staffName", &R::staff_name));
}
constexpr auto describe(Tag<RequestSyncedPayload>) {
  using R = RequestSyncedPayload;
  return record<R>("RequestSyncedPayload", skip_unknown, field("requestId", &R::request_id),
                   field("outcome", &R::outcome));
}
constexpr auto describe(Tag<ReceiptSyncedPayload>) {
  using R = ReceiptSyncedPayload;
  return record<R>("ReceiptSyncedPayload", skip_unknown, field("receiveId", &R::receive_id),
                   field("ack", &R::ack));
}

// Names stand in the order of the variant's alternatives, so a change tagged "order" decodes into
// the second one. A new alternative needs its name at the same position and the count raised from
// 3 to 4.
inline constexpr tagged::Tags<decltype(PurchasingSyncChange::change), 3> kSyncChangeTags{
    "PurchasingSyncChange", {"supplier", "order", "request"}};
// The tags "request" and "receipt" belong to this list alone; in the change list above, "request"
// leads to a different type.
inline constexpr tagged::Tags<decltype(PurchasingAck::ack), 2> kAckTags{"PurchasingAck",
                                                                        {"request", "receipt"}};

// Takes the place of a describe overload, since a tagged union has no fixed set of keys. The
// specialization has to be visible before code first encodes or decodes this type.
template <>
struct Codec<PurchasingSyncChange>
    : tagged::Codec<PurchasingSyncChange, &PurchasingSyncChange::change, kSyncChangeTags> {};
// Built the same way from its own member and tag list; a change and an acknowledgement share the
// mechanism but not their names.
template <>
struct Codec<PurchasingAck> : tagged::Codec<PurchasingAck, &PurchasingAck::ack, kAckTags> {};

}  // namespace corvanto::records
