// The purchasing tables follow the purchasing events: suppliers, orders and receipts keep the
// payload text as their document; an outcome or an acknowledgement rewrites the document from its
// record.
#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"
#include "projection/arms.hpp"
#include "queries/purchasing/purchasing.hpp"

namespace corvanto::purchasing {

namespace {

// Why a purchasing event could not be applied: its payload does not read as its document, or a
// statement failed.
struct ProjectFault {
  std::variant<records::ReadError, db::Error> cause;
};

using Projected = std::expected<void, ProjectFault>;

std::unexpected<ProjectFault> fault(records::ReadError error) {
  return std::unexpected(ProjectFault{std::move(error)});
}
std::unexpected<ProjectFault> fault(db::Error error) {
  return std::unexpected(ProjectFault{std::move(error)});
}

template <records::Codable T>
std::expected<T, ProjectFault> read_payload(std::string_view text) {
  auto read = records::read_text<T>(text);
  if (!read) return fault(std::move(read).error());
  return std::move(*read);
}

Projected ran(db::Result<void> result) {
  if (!result) return fault(std::move(result).error());
  return {};
}

// The document is the payload text itself, so a later event for the same id replaces it whole.
Projected file_supplier(SQLite::Database& conn, std::string_view text) {
  const auto supplier = TRY(read_payload<Supplier>(text));
  return ran(db::guard([&] {
    db::KeptStatement kept(conn,
                           "INSERT INTO purchasing_suppliers (id, document) VALUES (?1, ?2) "
                           "ON CONFLICT(id) DO UPDATE SET document = excluded.document");
    auto& q = *kept;
    q.bind(1, supplier.id);
    q.bindNoCopy(2, text.data(), static_cast<int>(text.size()));
    q.exec();
  }));
}

Projected file_order(SQLite::Database& conn, const records::Event& event, std::string_view text) {
  const auto order = TRY(read_payload<PurchaseOrder>(text));
  return ran(db::guard([&] {
    db::KeptStatement kept(conn,
                           "INSERT INTO purchase_orders (id, document, updated_at) "
                           "VALUES (?1, ?2, ?3) ON CONFLICT(id) DO UPDATE SET "
                           "document = excluded.document, updated_at = excluded.updated_at");
    auto& q = *kept;
    q.bind(1, order.id);
    q.bindNoCopy(2, text.data(), static_cast<int>(text.size()));
    q.bindNoCopy(3, event.created_at);
    q.exec();
  }));
}

// Inserted once: a second receipt with the same receive id, or one for an order without a row,
// fails on its key.
Projected file_receipt(SQLite::Database& conn, const records::Event& event, std::string_view text) {
  const auto receipt = TRY(read_payload<PurchaseReceipt>(text));
  return ran(db::guard([&] {
    db::KeptStatement kept(conn,
                           "INSERT INTO purchase_receipts (receive_id, purchase_order_id, document, "
                           "received_at, business_date, reversed) VALUES (?1, ?2, ?3, ?4, ?5, 0)");
    auto& q = *kept;
    q.bind(1, receipt.receive_id);
    q.bind(2, receipt.purchase_order_id);
    q.bindNoCopy(3, text.data(), static_cast<int>(text.size()));
    q.bindNoCopy(4, event.created_at);
    q.bindNoCopy(5, event.business_date);
    q.exec();
  }));
}

// The back office's answer to a submitted order: the revision stays, so commands that name it
// keep working.
Projected record_outcome(SQLite::Database& conn, const records::Event& event,
                         std::string_view text) {
  const auto synced = TRY(read_payload<records::RequestSyncedPayload>(text));
  auto stored = order(conn, synced.request_id);
  if (!stored) return fault(std::move(stored).error());
  if (!*stored) return {};
  auto& document = **stored;
  if (synced.outcome.state == "approved") {
    document.status = records::PurchaseStatus::Approved;
  } else if (synced.outcome.state == "declined") {
    document.status = records::PurchaseStatus::Declined;
    document.closure_note = synced.outcome.reason;
  }
  document.request_outcome = synced.outcome;
  const std::string rewritten = records::to_text(document);
  return ran(db::guard([&] {
    db::KeptStatement kept(conn,
                           "UPDATE purchase_orders SET document = ?2, updated_at = ?3 WHERE id = ?1");
    auto& q = *kept;
    q.bind(1, document.id);
    q.bindNoCopy(2, rewritten);
    q.bindNoCopy(3, event.created_at);
    q.exec();
  }));
}

Projected record_ack(SQLite::Database& conn, std::string_view text) {
  const auto synced = TRY(read_payload<records::ReceiptSyncedPayload>(text));
  auto stored = db::guard([&]() -> std::optional<std::string> {
    db::KeptStatement kept(conn, "SELECT document FROM purchase_receipts WHERE receive_id = ?1");
    auto& q = *kept;
    q.bind(1, synced.receive_id);
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
  if (!stored) return fault(std::move(stored).error());
  if (!*stored) return {};
  auto receipt = decode<PurchaseReceipt>(**stored);
  if (!receipt) return fault(std::move(receipt).error());
  receipt->backoffice = synced.ack;
  const std::string rewritten = records::to_text(*receipt);
  return ran(db::guard([&] {
    db::KeptStatement kept(conn, "UPDATE purchase_receipts SET document = ?2 WHERE receive_id = ?1");
    auto& q = *kept;
    q.bind(1, synced.receive_id);
    q.bindNoCopy(2, rewritten);
    q.exec();
  }));
}

// `payload_text` is the payload as stored, when the replay has it; otherwise it is printed here.
Projected project(SQLite::Database& conn, const records::Event& event,
                  std::optional<std::string_view> payload_text) {
  std::string printed;
  if (!payload_text) {
    printed = records::write_text(event.payload);
    payload_text = printed;
  }
  const std::string_view text = *payload_text;
  const std::string_view type = event.type;
  if (type == "purchasing.supplier_saved" || type == "purchasing.supplier_synced")
    return file_supplier(conn, text);
  if (type == "purchasing.order_saved" || type == "purchasing.order_transitioned" ||
      type == "purchasing.order_synced")
    return file_order(conn, event, text);
  if (type == "purchasing.received") return file_receipt(conn, event, text);
  if (type == "purchasing.request_synced") return record_outcome(conn, event, text);
  if (type == "purchasing.receipt_synced") return record_ack(conn, text);
  return {};
}

}  // namespace

}  // namespace corvanto::purchasing

namespace corvanto::projection::arms {

Applied purchasing_event(Replay& replay, const records::Event& event, bool) {
  // The text the payload is stored as, which becomes the filed document.
  std::optional<std::string_view> text = replay.stored_payload();
  if (!text) text = replay.written_payload();
  auto projected = corvanto::purchasing::project(replay.conn(), event, text);
  if (projected) return {};
  if (auto* read = std::get_if<records::ReadError>(&projected.error().cause))
    return std::unexpected(
        ProjectionError::Payload{event.type, event.epoch, event.seq, std::move(*read)});
  return std::unexpected(ProjectionError(std::get<db::Error>(std::move(projected.error().cause))));
}

}  // namespace corvanto::projection::arms
