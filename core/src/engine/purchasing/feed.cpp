// The purchasing exchange with the back office: the push feed read from the event log, and the
// pulled changes and the acknowledgements checked against the stored documents.
#include <algorithm>
#include <optional>

#include <SQLiteCpp/SQLiteCpp.h>

#include "engine/event_rows.hpp"
#include "engine/payload.hpp"
#include "engine/purchasing/purchasing.hpp"
#include "queries/purchasing/purchasing.hpp"
#include "util/try.hpp"

namespace corvanto::engine::purchasing {

namespace {

using records::PurchaseOrder;
using records::PurchaseReceipt;
using records::PurchaseStatus;

// The payload as its document, or the decoder's own sentence as an INVARIANT refusal.
template <class T>
Result<T> decoded(const records::Event& event) {
  auto read = records::read<T>(records::Json(event.payload));
  if (!read) return std::unexpected(invariant(read.error().text()));
  return std::move(*read);
}

Result<records::PurchasingOutboxItem> outbox_item(const records::Event& event) {
  records::PurchasingOutboxItem item;
  item.epoch = event.epoch;
  item.seq = event.seq;
  item.at = event.created_at;
  item.business_date = event.business_date;
  if (event.type == "purchasing.received") {
    item.kind = "receipt";
    item.receipt = TRY(decoded<PurchaseReceipt>(event));
    item.id = item.receipt->receive_id;
  } else if (event.type == "purchasing.order_transitioned") {
    item.kind = "request";
    item.order = TRY(decoded<PurchaseOrder>(event));
    item.id = item.order->id;
    item.staff_id = event.actor_staff_id.value_or("");
    item.staff_name = item.order->submitted_by_name.value_or(*item.staff_id);
  } else {
    item.kind = "reversal";
    item.id = event.event_id;
    const auto receive_id = event.payload.is_object() ? event.payload.find("receiveId") : event.payload.end();
    if (event.payload.is_object() && receive_id != event.payload.end() && receive_id->is_string())
      item.receipt_id = receive_id->get<std::string>();
  }
  return item;
}


// Whether a stored document of the scope is older than the pulled revision; one made on the
// venue, or of another scope, is never overwritten.
bool pulled_is_newer(const std::optional<std::string>& stored_scope, std::int64_t stored_revision,
                     const std::string& scope, std::int64_t revision) {
  return stored_scope == scope && stored_revision < revision;
}

std::optional<PurchaseStatus> pulled_status(const std::string& status) {
  if (status == "issued") return PurchaseStatus::Issued;
  if (status == "closed") return PurchaseStatus::Closed;
  if (status == "cancelled") return PurchaseStatus::Cancelled;
  return std::nullopt;
}

}  // namespace

Result<std::vector<records::PurchasingOutboxItem>> outbox(SQLite::Database& conn, const std::string& scope,
                                                          std::int64_t after_epoch, std::int64_t after_seq,
                                                          std::int64_t limit) {
  std::vector<records::PurchasingOutboxItem> items;
  const auto events = TRY(select_events_after(
      conn,
      "SELECT e.epoch, e.seq, e.event_id, e.command_id, e.business_date, e.type, e.v, e.order_id, e.payload, "
      "e.created_at, e.actor_staff_id, e.device_id FROM order_events e "
      "WHERE (e.epoch, e.seq) > (?1, ?2) AND ("
      "(e.type = 'purchasing.order_transitioned' AND json_extract(e.payload, '$.status') = 'submitted' "
      "AND json_extract(e.payload, '$.ownerScope') = ?4) "
      "OR (e.type = 'purchasing.received' AND json_extract(e.payload, '$.ownerScope') = ?4) "
      "OR (e.type = 'inventory.receive_reversed' AND EXISTS (SELECT 1 FROM purchase_receipts r "
      "WHERE r.receive_id = json_extract(e.payload, '$.receiveId') "
      "AND json_extract(r.document, '$.ownerScope') = ?4))) "
      "ORDER BY e.epoch, e.seq LIMIT ?3",
      after_epoch, after_seq, limit,
      [&](SQLite::Statement& q) { q.bind(4, scope); }));
  for (const auto& event : events) items.push_back(TRY(outbox_item(event)));
  return items;
}

Result<Drafts> pulled_drafts(SQLite::Database& conn, const std::string& scope,
                             const std::vector<records::PurchasingSyncChange>& changes) {
  Drafts drafts;
  for (const auto& change : changes) {
    if (const auto* s = std::get_if<records::PurchasingSupplierChange>(&change.change)) {
      const auto stored = TRY(::corvanto::purchasing::supplier(conn, s->id));
      if (stored && !pulled_is_newer(stored->owner_scope, stored->revision, scope, s->revision)) continue;
      drafts.push_back(::corvanto::engine::draft("purchasing.supplier_synced", std::nullopt,
                             records::Supplier{s->id, s->revision, s->name, s->email, s->phone, s->address,
                                               s->identifiers, s->archived, scope}));
    } else if (const auto* o = std::get_if<records::PurchasingOrderChange>(&change.change)) {
      const auto status = pulled_status(o->status);
      if (!status) continue;
      const auto stored = TRY(::corvanto::purchasing::order(conn, o->id));
      if (stored && !pulled_is_newer(stored->owner_scope, stored->revision, scope, o->revision)) continue;
      PurchaseOrder order;
      order.id = o->id;
      order.revision = o->revision;
      order.status = *status;
      order.owner_scope = scope;
      order.supplier = o->supplier;
      order.supplier.owner_scope = scope;
      order.buyer_name = o->buyer_name;
      order.closure_note = o->closure_note;
      order.reference = o->number;
      order.note = o->note;
      order.currency = o->currency;
      order.currency_digits = o->currency_digits;
      order.lines = o->lines;
      order.updated_by_staff_id = "system";
      order.request_id = o->request_id;
      drafts.push_back(::corvanto::engine::draft("purchasing.order_synced", std::nullopt, order));
    } else {
      const auto& r = std::get<records::PurchasingRequestChange>(change.change);
      if (r.state != "approved" && r.state != "declined") continue;
      const auto stored = TRY(::corvanto::purchasing::order(conn, r.request_id));
      if (!stored || stored->owner_scope != scope) continue;
      records::RequestOutcome outcome{r.state, r.purchase_order_id, r.reason};
      if (stored->request_outcome == outcome) continue;
      drafts.push_back(::corvanto::engine::draft(std::nullopt, records::RequestSyncedPayload{r.request_id, std::move(outcome)}));
    }
  }
  return drafts;
}

Result<Drafts> acknowledged_drafts(SQLite::Database& conn, const std::vector<records::PurchasingAck>& acks) {
  Drafts drafts;
  for (const auto& ack : acks) {
    if (const auto* r = std::get_if<records::PurchasingRequestAck>(&ack.ack)) {
      const auto stored = TRY(::corvanto::purchasing::order(conn, r->request_id));
      if (!stored || !stored->owner_scope || stored->request_outcome) continue;
      drafts.push_back(::corvanto::engine::draft(std::nullopt, records::RequestSyncedPayload{r->request_id, {"received", {}, {}}}));
    } else {
      const auto& taken = std::get<records::PurchasingReceiptAck>(ack.ack);
      const auto receipts = TRY(::corvanto::purchasing::receipts(conn, std::nullopt));
      const auto found = std::ranges::find(receipts, taken.receive_id,
                                           [](const auto& view) { return view.receipt.receive_id; });
      if (found == receipts.end() || !found->receipt.owner_scope) continue;
      records::ReceiptAck answer{taken.needs_reconciliation, taken.reasons};
      if (found->receipt.backoffice == answer) continue;
      drafts.push_back(::corvanto::engine::draft(std::nullopt, records::ReceiptSyncedPayload{taken.receive_id, std::move(answer)}));
    }
  }
  return drafts;
}

}  // namespace corvanto::engine::purchasing
