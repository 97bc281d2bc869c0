#pragma once
// Purchasing's commands: suppliers and purchase orders saved as whole revisioned documents, an
// order moved through its states, and deliveries booked against an issued order into stock. Each
// handler reads, checks in a fixed order and returns the drafts carrying the whole new document;
// the purchasing projection files them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/context.hpp"
#include "engine/error.hpp"
#include "permissions/permission.hpp"
#include "records/purchasing.hpp"

namespace corvanto::engine::purchasing {

// The actor holds `permission`, then "inventory.enabled" and "purchasing.enabled" are each
// exactly "true", in that order.
Result<void> enabled(SQLite::Database& conn, const std::string& actor, Permission permission);

// The venue currency (three capital letters) and its minor-unit digits (0 to 4).
struct Money {
  std::string currency;
  std::int64_t digits = 0;
};
Result<Money> money(SQLite::Database& conn);

// The expected revision names the stored one (0 when none is stored) and leaves room for the next.
Result<void> revision(std::int64_t expected, std::int64_t stored);

Result<records::PurchaseOrder> require_order(SQLite::Database& conn, const std::string& id,
                                             std::int64_t expected_revision);
Result<records::Supplier> active_supplier(SQLite::Database& conn, const std::string& id);

// The amounts a purchase or a delivery line may name.
Result<void> bounded_quote(std::int64_t qty_milli, std::optional<std::int64_t> unit_cost_minor,
                           std::optional<std::int64_t> pack_milli,
                           std::optional<std::int64_t> pack_cost_minor);

// Normalises the lines of an order being saved, issued or submitted in place (supplier codes
// trimmed, names from their stock units) and refuses the first that is not valid.
Result<void> validate_lines(SQLite::Database& conn, std::vector<records::PurchaseLine>& lines);

// The one draft carrying a document.
Drafts draft(const records::Supplier& supplier);
Drafts draft(projection::TypeCarrying<records::PurchaseOrder> type,
             const records::PurchaseOrder& order);
Drafts draft(const records::PurchaseReceipt& receipt);
// A pulled supplier, drafted on the master's own account.
records::EventDraft system(projection::TypeCarrying<records::Supplier> type,
                           const records::Supplier& supplier);

// Run before the payload is read: the actor's "purchasing.write" and both switches; a receive
// asks for "purchasing.read" (its stock side asks for "inventory.write").
Result<void> require_writer(Context& ctx);
Result<void> require_reader(Context& ctx);
// Before the payload too: a supplier is not saved here while the back office owns purchasing.
Result<void> require_supplier_writer(Context& ctx);

Result<Drafts> supplier_save(Context& ctx, const records::SupplierSave& payload);
Result<Drafts> order_save(Context& ctx, const records::PurchaseSave& payload);
Result<Drafts> order_transition(Context& ctx, const records::PurchaseTransition& payload);
Result<Drafts> receive(Context& ctx, const records::PurchaseReceive& payload);

// The exchange with the back office (feed.cpp). In log order and strictly after the cursor, at
// most `limit`: the requests submitted to the scope, the deliveries booked against its orders and
// their reversals. A limit below 1 answers nothing.
Result<std::vector<records::PurchasingOutboxItem>> outbox(SQLite::Database& conn, const std::string& scope,
                                                          std::int64_t after_epoch, std::int64_t after_seq,
                                                          std::int64_t limit);
// The drafts of the pulled suppliers, orders and answers to requests that are newer than what is
// stored for the scope; and of the acknowledgements that change what is stored.
Result<Drafts> pulled_drafts(SQLite::Database& conn, const std::string& scope,
                             const std::vector<records::PurchasingSyncChange>& changes);
Result<Drafts> acknowledged_drafts(SQLite::Database& conn, const std::vector<records::PurchasingAck>& acks);

}  // namespace corvanto::engine::purchasing
